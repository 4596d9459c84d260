// kelvars-collector: a local analytics collector for tests, the demo and
// people. It listens on 127.0.0.1, takes one upload per connection, checks
// the frame and the protocol header, RSA-decrypts the session key with its
// private key, AES-decrypts and strictly un-pads the body, gunzips it (the
// gzip stream must end exactly at the end), decodes the request and its
// event record, and appends the event as one JSON line. It answers each
// connection as its behaviour script says. Every step uses OpenSSL EVP, the
// test side's gzip (tools/test_gzip) and its own decoder, apart from the
// client's code.
//
//   kelvars-collector --private-key <pem> --events <file.jsonl>
//                     [--port <n>] [--port-file <file>] [--stats <file>]
//                     [--behaviours b1,b2,...] [--lifetime <seconds>]
//
// Behaviours, one per connection in order (the last one repeats; default
// "ok"): ok (result 0), result1, fail (result -1), close (no answer),
// garbage (bytes that are no reply), silent (never answers, holds the
// connection until the collector ends), reset (a TCP reset), drip (a valid
// reply one byte a second), pieces (a valid reply in small pieces),
// reset-now (a TCP reset before the request is read).
//
// An event line: {"connection": n, "app_key", "event_code", "event_time",
// "params": {...}, "log_id", "report_count"}; an upload that fails a check
// gives {"connection": n, "error": "..."} instead. The stats file holds
// {"connections": n, "max_open": m}, rewritten after every connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tools/collector/wire_reader.h"
#include "tools/test_gzip/gzip.h"

namespace {

using collector::Field;
using collector::Fields;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// Command-line settings. behaviours defaults to a single "ok", port 0 lets the kernel pick a free
// port, and lifetime_s bounds how long main accepts connections.
struct Options {
  std::string private_key;
  std::string events;
  std::string port_file;
  std::string stats;
  std::vector<std::string> behaviours{"ok"};
  int port = 0;
  int lifetime_s = 300;
};

// Serialises every write to the events file and the stats file, which worker threads make
// concurrently.
std::mutex g_out_mu;
// g_open counts connections being served now and g_max_open keeps its peak for the stats.
// g_connections numbers connections from 0 in accept order, and g_ending tells workers that hold a
// connection open to stop.
std::atomic<int> g_open{0};
std::atomic<int> g_max_open{0};
std::atomic<int> g_connections{0};
std::atomic<bool> g_ending{false};

// The seven header entries must appear in exactly this order. A null value means the value is not
// compared; this is the case only for pel_key at index 4, whose value is taken as the encrypted
// session key instead.
const char* kHeaderKeys[] = {"sdk_platform", "encr_type", "version", "cmd", "pel_key", "wup_version", "TYPE_COMPRESS"};
const char* kHeaderValues[] = {"2", "rsapost", "v2", "request_v2", nullptr, "3.0", "2"};

// out is sized to the input, which always covers the decoded length.
std::string Base64Decode(const std::string& text) {
  std::string out(text.size(), '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) throw std::runtime_error("pel_key is not base64");
  std::size_t len = static_cast<std::size_t>(n);
  // EVP_DecodeBlock counts the zero bytes produced by '=' padding, so this loop drops one byte per
  // trailing '=': 172 characters ending in "==" decode to 129 bytes and keep 127.
  for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) --len;
  out.resize(len);
  return out;
}

// Decrypts with PKCS#1 v1.5 padding in two EVP calls. The first, with no output buffer, gives an
// upper bound for n; the second writes the plaintext and sets n to its real length. The context is
// freed on both paths before any failure is thrown.
std::string RsaDecrypt(EVP_PKEY* key, const std::string& cipher) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
  std::string out;
  std::size_t n = 0;
  bool ok =
      ctx && EVP_PKEY_decrypt_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
      EVP_PKEY_decrypt(ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(cipher.data()), cipher.size()) == 1;
  if (ok) {
    out.resize(n);
    ok = EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                          reinterpret_cast<const unsigned char*>(cipher.data()), cipher.size()) == 1;
    out.resize(n);
  }
  EVP_PKEY_CTX_free(ctx);
  if (!ok) throw std::runtime_error("pel_key does not decrypt");
  return out;
}

// AES-128-CBC in either direction, with the 16-byte session key also used as the IV, so a reply
// encrypted here decrypts with the key alone. out has one spare block because encryption with
// padding adds up to 16 bytes.
std::string Aes(const std::string& in, const std::string& key, bool encrypt) {
  if (key.size() != 16) throw std::runtime_error("session key is not 16 bytes");
  // Decryption needs at least one whole block, so an empty or ragged body is refused before
  // OpenSSL sees it.
  if (!encrypt && (in.empty() || in.size() % 16 != 0)) throw std::runtime_error("body is not whole AES blocks");
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  const auto* k = reinterpret_cast<const unsigned char*>(key.data());
  std::string out(in.size() + 16, '\0');
  int n = 0, tail = 0;
  // Padding on: a bad PKCS#7 pad fails the final step.
  bool ok = EVP_CipherInit_ex(ctx, EVP_aes_128_cbc(), nullptr, k, k, encrypt ? 1 : 0) == 1 &&
            EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                             reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size())) == 1 &&
            EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &tail) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) throw std::runtime_error(encrypt ? "encryption failed" : "body padding is wrong");
  out.resize(static_cast<std::size_t>(n + tail));
  return out;
}

// Looks up a required field by tag and throws "missing <what>" when it is absent, so each failed
// check in ReadUpload ends in one error text for the events file.
const Field& Need(const Fields& fields, int tag, const char* what) {
  const Field* f = collector::Find(fields, tag);
  if (!f) throw std::runtime_error(std::string("missing ") + what);
  return *f;
}

// Checks and decodes one framed upload; the event record and the session key.
json ReadUpload(const std::string& frame, EVP_PKEY* key, std::string* session_key) {
  // A frame is a two-byte big-endian total length, the socket package, and CR LF. The length
  // counts all of it, so a 300-byte frame starts with 0x01 0x2C. Only the bytes between the length
  // and the CR LF are decoded.
  if (frame.size() < 4) throw std::runtime_error("frame too short");
  const std::size_t total = static_cast<unsigned char>(frame[0]) << 8 | static_cast<unsigned char>(frame[1]);
  if (total != frame.size())
    throw std::runtime_error("frame length " + std::to_string(total) + " for " + std::to_string(frame.size()) +
                             " bytes");
  if (frame.compare(frame.size() - 2, 2, "\r\n") != 0) throw std::runtime_error("frame does not end with CR LF");
  const auto socket = collector::Decode(std::string_view(frame).substr(2, frame.size() - 4));
  if (!socket) throw std::runtime_error("socket package does not decode");
  const Field& header = Need(*socket, 0, "header");
  // The header must be a map (type 8) of seven key/value pairs, which the decoder stores as 14
  // alternating items.
  if (header.type != 8 || header.items.size() != 14) throw std::runtime_error("header is not a map of 7 entries");
  std::string pel_key;
  for (int i = 0; i < 7; ++i) {
    if (header.items[2 * i].bytes != kHeaderKeys[i])
      throw std::runtime_error("header key " + std::to_string(i) + " is " + header.items[2 * i].bytes);
    const std::string& value = header.items[2 * i + 1].bytes;
    if (kHeaderValues[i] && value != kHeaderValues[i])
      throw std::runtime_error(std::string("header ") + kHeaderKeys[i] + " is " + value);
    if (i == 4) pel_key = value;
  }
  // The encrypted key must be exactly 172 base64 characters. The session key is stored through the
  // pointer before the body is checked, so an upload that fails later still leaves Serve a key to
  // answer with.
  if (pel_key.size() != 172) throw std::runtime_error("pel_key is not 172 characters");
  *session_key = RsaDecrypt(key, Base64Decode(pel_key));
  const Field& body = Need(*socket, 1, "body");
  if (body.type != 13) throw std::runtime_error("body is not a byte list");
  // The body must be a byte list (type 13). It is decrypted, then gunzipped, then decoded as the
  // request, and each step throws on bad input.
  const auto request = collector::Decode(test_gzip::Gunzip(Aes(body.bytes, *session_key, false)));
  if (!request) throw std::runtime_error("request package does not decode");
  if (Need(*request, 0, "version").integer != 2) throw std::runtime_error("request version is not 2");
  const Field& events = Need(*request, 4, "events");
  // events must be a list (type 9) holding exactly one nested structure.
  if (events.type != 9 || events.items.size() != 1 || !events.items[0].body)
    throw std::runtime_error("events is not one record");
  const Fields& event = *events.items[0].body;
  json out;
  out["app_key"] = Need(*request, 1, "appKey").bytes;
  out["sdk_version"] = Need(*request, 3, "sdkVersion").bytes;
  out["event_code"] = Need(event, 3, "eventCode").bytes;
  out["event_time"] = Need(event, 7, "eventTime").integer;
  json params = json::object();
  // params is optional. Its map items alternate key and value, and the i + 1 bound skips a
  // trailing key with no value.
  if (const Field* p = collector::Find(event, 5)) {
    for (std::size_t i = 0; i + 1 < p->items.size(); i += 2) params[p->items[i].bytes] = p->items[i + 1].bytes;
  }
  out["params"] = params;
  // log_id and report_count are copied from params and are empty strings when params lacks them.
  out["log_id"] = params.value("log_id", "");
  out["report_count"] = params.value("report_count", "");
  return out;
}

// Builds a reply from the inside out. First a structure holding result, then a one-entry map from
// "detail" to that structure as a byte list, then a field run wrapping the map. A four-byte length
// prefix follows, then gzip and AES with the session key into the outer package, and finally the
// two-byte frame length and CR LF.
std::string Reply(int result, const std::string& session_key) {
  std::string detail;
  collector::PutHead(detail, 10, 0);
  collector::PutInt(detail, result, 0);
  collector::PutString(detail, "", 1);
  collector::PutInt(detail, 0, 2);
  collector::PutString(detail, "", 3);
  collector::PutHead(detail, 11, 0);
  std::string payload;
  collector::PutHead(payload, 8, 0);
  collector::PutInt(payload, 1, 0);
  collector::PutString(payload, "detail", 0);
  collector::PutByteList(payload, detail, 1);
  std::string fields;
  collector::PutInt(fields, 3, 1);
  collector::PutInt(fields, 0, 4);
  collector::PutString(fields, "", 5);
  collector::PutString(fields, "", 6);
  collector::PutByteList(fields, payload, 7);
  std::string plain;
  // The prefix is big-endian and counts its own four bytes, so 30 bytes of fields give 00 00 00
  // 22.
  const std::uint32_t n = static_cast<std::uint32_t>(fields.size() + 4);
  for (int i = 3; i >= 0; --i) plain.push_back(static_cast<char>(n >> (8 * i)));
  plain += fields;
  std::string package;
  collector::PutInt(package, 0, 0);
  collector::PutHead(package, 8, 1);
  collector::PutInt(package, 0, 0);
  collector::PutByteList(package, Aes(test_gzip::Gzip(plain), session_key, true), 2);
  std::string frame;
  // This is the framing ReadUpload checks: the length covers the two length bytes and the CR LF as
  // well as the package.
  const std::size_t total = package.size() + 4;
  frame.push_back(static_cast<char>(total >> 8));
  frame.push_back(static_cast<char>(total & 0xFF));
  return frame + package + "\r\n";
}

// Opens the file, appends one line and closes it on every call under the output lock, so lines
// from concurrent connections never mix.
void Append(const std::string& file, const json& line) {
  std::lock_guard lock(g_out_mu);
  std::ofstream(file, std::ios::app) << line.dump() << "\n";
}

// Does nothing when --stats was not given. Otherwise it writes a .tmp file and renames it over the
// stats file, so a reader sees the old or the new content, never a partial write.
void WriteStats(const Options& o) {
  if (o.stats.empty()) return;
  std::lock_guard lock(g_out_mu);
  const std::string tmp = o.stats + ".tmp";
  std::ofstream(tmp) << json{{"connections", g_connections.load()}, {"max_open", g_max_open.load()}}.dump() << "\n";
  std::rename(tmp.c_str(), o.stats.c_str());
}

// Sends bytes in pieces of at most piece bytes, pausing after each. It gives up when the collector
// is ending, so a drip reply does not hold up shutdown, or when send fails. MSG_NOSIGNAL turns a
// closed peer into a failed send instead of SIGPIPE.
bool SendSlowly(int fd, const std::string& bytes, std::size_t piece, std::chrono::milliseconds pause) {
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    if (g_ending) return false;
    if (::send(fd, bytes.data() + at, std::min(piece, bytes.size() - at), MSG_NOSIGNAL) <= 0) return false;
    std::this_thread::sleep_for(pause);
  }
  return true;
}

// Handles one accepted connection on its own thread: reads the upload, logs the event or the
// error, then acts out the behaviour and closes fd.
void Serve(int fd, int number, const std::string& behaviour, const Options& o, EVP_PKEY* key) {
  // SO_LINGER with a zero timeout makes close abort the connection with a reset instead of a
  // normal close.
  if (behaviour == "reset-now") {
    // A reset before reading anything: the client is still sending.
    linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(fd);
    return;
  }
  // The request: until the client half-closes, within 10 s and 1 MiB.
  std::string request;
  // Polling in 200 ms steps lets the 10 s deadline be checked even while the client sends nothing.
  // recv returning 0 marks the half-close and ends the read, as does an error.
  const auto until = Clock::now() + std::chrono::seconds(10);
  while (request.size() < (1u << 20) && Clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    request.append(buf, static_cast<std::size_t>(n));
  }
  // session_key stays empty when the upload fails before its key is decrypted. Then only silent,
  // reset and garbage do anything, and every other behaviour just closes.
  std::string session_key;
  try {
    json event = ReadUpload(request, key, &session_key);
    event["connection"] = number;
    Append(o.events, event);
  } catch (const std::exception& e) {
    Append(o.events, json{{"connection", number}, {"error", e.what()}});
  }
  // silent holds the socket until main sets g_ending at the end of the lifetime.
  if (behaviour == "silent") {
    while (!g_ending) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } else if (behaviour == "reset") {
    // The zero linger turns the close after this chain into a reset, sent after the request was
    // read.
    linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  } else if (behaviour == "garbage") {
    SendSlowly(fd, "\x00\x09garbage!\r\n", 64, std::chrono::milliseconds(0));
  } else if (behaviour != "close" && !session_key.empty()) {
    // fail gives -1 and result1 gives 1. Every other name reaching here, including ok, drip,
    // pieces and an unknown one, gives 0.
    const int result = behaviour == "fail" ? -1 : behaviour == "result1" ? 1 : 0;
    const std::string reply = Reply(result, session_key);
    // drip sends one byte a second, so a reply of n bytes takes about n seconds. pieces sends
    // seven bytes every 20 ms, and any other behaviour sends the reply in one piece.
    if (behaviour == "drip") {
      SendSlowly(fd, reply, 1, std::chrono::milliseconds(1000));
    } else if (behaviour == "pieces") {
      SendSlowly(fd, reply, 7, std::chrono::milliseconds(20));
    } else {
      SendSlowly(fd, reply, reply.size(), std::chrono::milliseconds(0));
    }
  }
  ::close(fd);
}

// Splits on commas and drops empty items, so "ok,,fail," gives two behaviours and "," gives none,
// which main refuses.
std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string item; std::getline(in, item, ',');)
    if (!item.empty()) out.push_back(item);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  // Options are read in pairs, and a lone trailing argument is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i], v = argv[i + 1];
    if (k == "--private-key")
      o.private_key = v;
    else if (k == "--events")
      o.events = v;
    else if (k == "--port")
      o.port = std::stoi(v);
    else if (k == "--port-file")
      o.port_file = v;
    else if (k == "--stats")
      o.stats = v;
    else if (k == "--behaviours")
      o.behaviours = Split(v);
    else if (k == "--lifetime")
      o.lifetime_s = std::stoi(v);
    else {
      std::cerr << "kelvars-collector: unknown option " << k << "\n";
      return 2;
    }
  }
  if (o.private_key.empty() || o.events.empty() || o.behaviours.empty()) {
    std::cerr << "usage: kelvars-collector --private-key <pem> --events <file> [--port n] [--port-file f] "
                 "[--stats f] [--behaviours b1,b2,...] [--lifetime s]\n";
    return 2;
  }
  // The PEM file is closed right after reading. A missing file and an unreadable key give the same
  // message and exit code 2.
  FILE* pem = std::fopen(o.private_key.c_str(), "r");
  EVP_PKEY* key = pem ? PEM_read_PrivateKey(pem, nullptr, nullptr, nullptr) : nullptr;
  if (pem) std::fclose(pem);
  if (!key) {
    std::cerr << "kelvars-collector: cannot read the private key " << o.private_key << "\n";
    return 2;
  }
  // SO_REUSEADDR lets a restarted collector bind a port still in TIME_WAIT. Only the loopback
  // address is bound, and getsockname reads back the port the kernel chose when --port is 0.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(o.port));
  socklen_t len = sizeof addr;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 64) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    std::perror("kelvars-collector: listen");
    return 1;
  }
  const int port = ntohs(addr.sin_port);
  // The port is written to a .tmp file and renamed, so a test polling for the port file never
  // reads a partial number.
  if (!o.port_file.empty()) {
    const std::string tmp = o.port_file + ".tmp";
    std::ofstream(tmp) << port << "\n";
    std::rename(tmp.c_str(), o.port_file.c_str());
  }
  std::cout << "kelvars-collector: listening on 127.0.0.1:" << port << std::endl;
  WriteStats(o);

  std::vector<std::thread> workers;
  const auto end = Clock::now() + std::chrono::seconds(o.lifetime_s);
  // The 100 ms poll timeout lets the loop notice the end of the lifetime when no client connects.
  // Connections accepted before then are still served to completion.
  while (Clock::now() < end) {
    pollfd p{listener, POLLIN, 0};
    if (::poll(&p, 1, 100) != 1) continue;
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Post-increment numbers connections from 0. The behaviour list is indexed by that number and
    // its last entry is reused once the list runs out: with "ok,close", connections 0, 1 and 2 get
    // ok, close and close.
    const int number = g_connections++;
    const std::string behaviour = o.behaviours[std::min<std::size_t>(number, o.behaviours.size() - 1)];
    const int open = ++g_open;
    // Raises g_max_open to open unless another thread already recorded a higher value. A failed
    // compare_exchange_weak reloads m, and the loop ends once m is at least open.
    for (int m = g_max_open; open > m && !g_max_open.compare_exchange_weak(m, open);) {
    }
    // Each worker uses o by reference and key by pointer. Both outlive the workers because main
    // joins them all before freeing the key.
    workers.emplace_back([fd, number, behaviour, &o, key] {
      Serve(fd, number, behaviour, o, key);
      --g_open;
      WriteStats(o);
    });
  }
  // Setting g_ending before joining makes silent connections and slow senders finish. The final
  // WriteStats records the totals after every worker has ended.
  g_ending = true;
  ::close(listener);
  for (auto& w : workers) w.join();
  WriteStats(o);
  EVP_PKEY_free(key);
  return 0;
}
