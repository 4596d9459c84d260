/*
 * Emulates the WinHTTP handle API on libcurl. Sessions, connects and requests are heap objects
 * kept in a global set, and each HINTERNET is checked against it. A request is driven
 * synchronously on the caller's thread: SendRequest builds a Transfer (an easy handle in its own
 * multi handle) and pumps until a connection is ready. WriteData feeds the upload through a
 * pausing read callback, ReceiveResponse pumps until the final header block, and ReadData and
 * QueryDataAvailable drain a body buffer that pauses libcurl at 1 MiB. The proxy comes from the
 * request or the session. The network map is applied to the origin when no proxy is used, and to
 * the proxy otherwise.
 */
#include "os/net/winhttp.h"

#include <curl/curl.h>
#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "os/base/text.h"
#include "os/net/network.h"

namespace os {

// Lookup compares this tag before casting, so a handle of the wrong kind fails with
// ERROR_WINHTTP_INCORRECT_HANDLE_TYPE.
enum class WinHttpKind { kSession, kConnect, kRequest };

// The virtual destructor lets WinHttpCloseHandle delete through the base pointer and still run
// Request's cleanup of its Transfer.
struct WinHttpObject {
  explicit WinHttpObject(WinHttpKind k) : kind(k) {}
  virtual ~WinHttpObject() = default;
  WinHttpKind kind;
};

namespace {

// At most this much response body is buffered before the transfer is paused
// until the caller reads.
constexpr std::size_t kMaxBufferedBody = 1 << 20;
// Shared by requests and proxy-script downloads.
constexpr long kMaxRedirects = 10;

// Shared by a Session, its Connects and their Requests, so a later WinHttpSetTimeouts or proxy
// change on the session reaches requests not yet sent. A request also keeps these settings after
// its session handle is closed. A time-out of 0 means no limit.
struct SessionState {
  std::string agent;
  DWORD access_type = WINHTTP_ACCESS_TYPE_DEFAULT_PROXY;
  std::wstring proxy;
  std::wstring proxy_bypass;
  int connect_ms = 60000;
  int receive_ms = 30000;
};

struct Session : WinHttpObject {
  Session() : WinHttpObject(WinHttpKind::kSession), state(std::make_shared<SessionState>()) {}
  std::shared_ptr<SessionState> state;
};

// Holds only the target; no network activity happens until a request is sent.
struct Connect : WinHttpObject {
  Connect() : WinHttpObject(WinHttpKind::kConnect) {}
  std::shared_ptr<SessionState> session;
  std::wstring host;
  INTERNET_PORT port = 0;
};

struct HeaderField {
  std::string name;
  std::string value;
};

// One exchange on the wire: the libcurl handles and what the callbacks saw.
struct Transfer {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  CurlNetworkSetup net;
  curl_slist* header_list = nullptr;

  // upload_pos is the first byte libcurl has not taken yet. upload_total is the declared body
  // length and upload_taken counts what libcurl has consumed, so total minus taken minus the
  // queued bytes is what the caller may still write.
  std::string upload;  // bytes written by the caller, not yet taken by libcurl
  std::size_t upload_pos = 0;
  std::uint64_t upload_total = 0;
  std::uint64_t upload_taken = 0;
  // Set when ReadCallback paused the send side for lack of bytes; cleared through Unpause.
  bool send_paused = false;

  std::string body;  // received, not yet read by the caller
  // Buffered() is body.size() minus body_pos, the unread part.
  std::size_t body_pos = 0;
  // Set when WriteCallback refused a chunk; WaitForBody unpauses once the caller has drained the
  // buffer.
  bool recv_paused = false;

  std::string block;  // header lines of the response being received
  // Parsed from the status line of the block being received; 0 when no status line was seen.
  int block_status = 0;
  bool block_has_location = false;
  // The last block that was neither a 1xx nor a followed redirect, which is the response the
  // caller queries.
  std::string final_headers;
  int final_status = 0;
  std::string final_status_text;
  bool headers_done = false;

  bool follow_redirects = true;
  // Set by PrereqCallback; WinHttpSendRequest pumps until this or the headers arrive.
  bool connected = false;
  // Set by Pump, together with result, once libcurl reports CURLMSG_DONE or the multi handle
  // fails.
  bool done = false;
  CURLcode result = CURLE_OK;

  // The easy handle leaves the multi before either is cleaned up, and the header list is freed
  // last because libcurl refers to it until cleanup.
  ~Transfer() {
    if (multi && easy) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    if (header_list) curl_slist_free_all(header_list);
  }
  std::size_t Buffered() const { return body.size() - body_pos; }
};

struct Request : WinHttpObject {
  Request() : WinHttpObject(WinHttpKind::kRequest) {}
  std::shared_ptr<SessionState> session;
  std::wstring host;
  INTERNET_PORT port = 0;
  bool secure = false;
  std::string verb;
  std::string object;  // path and query
  std::vector<HeaderField> headers;
  DWORD security_flags = 0;
  // Bounds WinHttpReceiveResponse as a whole.
  DWORD receive_response_ms = 0;    // 0: no limit
  // Bounds each wait for body bytes in WaitForBody.
  std::optional<DWORD> receive_ms;  // the session's when not set; 0: no limit
  std::optional<WINHTTP_PROXY_INFO> proxy;
  // Replaced on every WinHttpSendRequest, so a resend starts a fresh exchange.
  std::unique_ptr<Transfer> transfer;
  // Set by a successful WinHttpReceiveResponse; header and data queries require it.
  bool received = false;
};

// Every entry point checks a handle against this set before reading its kind, so a closed or
// unknown pointer is rejected with ERROR_INVALID_HANDLE.
std::mutex g_handles_mutex;
std::unordered_set<WinHttpObject*> g_handles;

HINTERNET Register(WinHttpObject* object) {
  std::lock_guard lock(g_handles_mutex);
  g_handles.insert(object);
  return object;
}

template <class T>
T* Lookup(HINTERNET handle, WinHttpKind kind) {
  std::lock_guard lock(g_handles_mutex);
  if (!handle || !g_handles.count(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (handle->kind != kind) {
    SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  return static_cast<T*>(handle);
}

// Returns false so callers can write return Fail(code).
bool Fail(DWORD code) {
  SetLastError(code);
  return false;
}

// Any code not listed becomes ERROR_WINHTTP_INTERNAL_ERROR.
DWORD MapCurlError(CURLcode code) {
  switch (code) {
    case CURLE_OK:
      return ERROR_SUCCESS;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return ERROR_WINHTTP_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
      return ERROR_WINHTTP_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
      return ERROR_WINHTTP_TIMEOUT;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return ERROR_WINHTTP_SECURE_FAILURE;
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
      return ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
    case CURLE_TOO_MANY_REDIRECTS:
      return ERROR_WINHTTP_REDIRECT_FAILED;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return ERROR_WINHTTP_UNRECOGNIZED_SCHEME;
    case CURLE_URL_MALFORMAT:
      return ERROR_WINHTTP_INVALID_URL;
    case CURLE_ABORTED_BY_CALLBACK:
      return ERROR_WINHTTP_OPERATION_CANCELLED;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return ERROR_WINHTTP_CONNECTION_ERROR;
    default:
      return ERROR_WINHTTP_INTERNAL_ERROR;
  }
}

// Printable ASCII other than space and the HTTP separators; used for header names and verbs.
bool IsTokenChar(char c) { return c > 32 && c < 127 && !std::strchr("()<>@,;:\\\"/[]?={}", c); }

// Also strips trailing CR and LF, so lines from HeaderCallback or CRLF-separated input lose their
// ends.
std::string_view TrimView(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

HeaderField* FindHeader(std::vector<HeaderField>& headers, std::string_view name) {
  for (auto& h : headers)
    if (EqualsNoCaseA(h.name, name)) return &h;
  return nullptr;
}

// Adds CR LF separated header lines to a request with the given modifiers.
bool AddHeaders(Request* request, std::wstring_view text, DWORD modifiers) {
  std::string utf8 = WideToUtf8(text);
  std::string_view rest = utf8;
  bool any = false;
  while (!rest.empty()) {
    auto eol = rest.find('\n');
    std::string_view line = rest.substr(0, eol);
    rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
    line = TrimView(line);
    if (line.empty()) continue;
    auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return Fail(ERROR_WINHTTP_INVALID_HEADER);
    std::string_view name = line.substr(0, colon);
    if (!std::all_of(name.begin(), name.end(), IsTokenChar)) return Fail(ERROR_WINHTTP_INVALID_HEADER);
    std::string value(TrimView(line.substr(colon + 1)));
    any = true;
    HeaderField* existing = FindHeader(request->headers, name);
    if (modifiers & WINHTTP_ADDREQ_FLAG_REPLACE) {
      std::erase_if(request->headers, [&](const HeaderField& h) { return EqualsNoCaseA(h.name, name); });
      if (!value.empty()) request->headers.push_back({std::string(name), value});
    } else if (existing && (modifiers & WINHTTP_ADDREQ_FLAG_COALESCE_WITH_SEMICOLON)) {
      existing->value += "; " + value;
    } else if (existing && (modifiers & WINHTTP_ADDREQ_FLAG_COALESCE_WITH_COMMA)) {
      existing->value += ", " + value;
    } else if (existing && (modifiers & WINHTTP_ADDREQ_FLAG_ADD_IF_NEW)) {
      return Fail(ERROR_WINHTTP_INVALID_HEADER);
    } else {
      request->headers.push_back({std::string(name), value});
    }
  }
  // Text made only of blank lines fails, as on Windows.
  if (!any && !text.empty()) return Fail(ERROR_WINHTTP_INVALID_HEADER);
  return true;
}

// ---- libcurl callbacks ----------------------------------------------------

int PrereqCallback(void* userdata, char*, char*, int, int) {
  // libcurl calls this once a connection is ready and before the request goes out, which is how
  // SendRequest knows the connect step is over.
  static_cast<Transfer*>(userdata)->connected = true;
  return CURL_PREREQFUNC_OK;
}

// Hands queued bytes to libcurl. When the queue is empty but fewer than upload_total bytes were
// taken, it pauses the send side until WinHttpWriteData adds more. It returns 0, the end of the
// body, only at the declared length. For example, with a total of 10 and 4 bytes written, the next
// call pauses; after 6 more are written and taken, the following call returns 0.
size_t ReadCallback(char* buffer, size_t size, size_t nitems, void* userdata) {
  auto* t = static_cast<Transfer*>(userdata);
  std::size_t room = size * nitems;
  std::size_t avail = t->upload.size() - t->upload_pos;
  if (avail == 0) {
    if (t->upload_taken >= t->upload_total) return 0;
    t->send_paused = true;
    return CURL_READFUNC_PAUSE;
  }
  std::size_t n = std::min(room, avail);
  std::memcpy(buffer, t->upload.data() + t->upload_pos, n);
  t->upload_pos += n;
  t->upload_taken += n;
  if (t->upload_pos == t->upload.size()) {
    t->upload.clear();
    t->upload_pos = 0;
  }
  return n;
}

// Any body byte also marks the headers as done. At 1 MiB unread the chunk is refused with a pause,
// and libcurl delivers it again after the unpause. Because the check comes before appending, the
// buffer can exceed 1 MiB by one chunk.
size_t WriteCallback(char* data, size_t size, size_t nmemb, void* userdata) {
  auto* t = static_cast<Transfer*>(userdata);
  std::size_t n = size * nmemb;
  t->headers_done = true;
  if (t->Buffered() >= kMaxBufferedBody) {
    t->recv_paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  if (t->body_pos == t->body.size()) {
    t->body.clear();
    t->body_pos = 0;
  } else if (t->body_pos > kMaxBufferedBody) {
    t->body.erase(0, t->body_pos);
    t->body_pos = 0;
  }
  t->body.append(data, n);
  return n;
}

// libcurl calls this for every header line of every response, including 1xx replies and the
// redirects it follows. A status line starts a new block and a blank line ends it. The status is
// the number after the first space: "HTTP/1.1 302 Found" gives 302.
size_t HeaderCallback(char* data, size_t size, size_t nmemb, void* userdata) {
  auto* t = static_cast<Transfer*>(userdata);
  std::size_t n = size * nmemb;
  std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {
    t->block.clear();
    t->block_status = 0;
    t->block_has_location = false;
    auto sp = line.find(' ');
    if (sp != std::string_view::npos) {
      std::string_view rest = line.substr(sp + 1);
      std::from_chars(rest.data(), rest.data() + rest.size(), t->block_status);
    }
  }
  std::string_view trimmed = TrimView(line);
  if (trimmed.empty()) {
    t->block += "\r\n";
    bool interim = t->block_status >= 100 && t->block_status < 200;
    // A 3xx counts as followed only with a Location header, because libcurl follows only those. A
    // 3xx without one becomes the final response.
    bool redirect = t->follow_redirects && t->block_status >= 300 && t->block_status < 400 && t->block_has_location;
    if (!interim && !redirect) {
      // Lines are stored trimmed and re-ended with CR LF, so final_headers ends with an empty
      // line, as WinHTTP's raw CRLF headers do.
      t->final_headers = t->block;
      t->final_status = t->block_status;
      t->headers_done = true;
    }
    return n;
  }
  // More than the 9 characters of "location:" are needed after trimming, so an empty Location does
  // not make the block a redirect.
  if (trimmed.size() > 9 && EqualsNoCaseA(trimmed.substr(0, 9), "location:")) t->block_has_location = true;
  t->block.append(trimmed);
  t->block += "\r\n";
  return n;
}

// ---- proxy lists ----------------------------------------------------------

std::vector<std::wstring> SplitList(std::wstring_view text) {
  std::vector<std::wstring> out;
  std::wstring cur;
  for (wchar_t c : text) {
    if (c == L';' || c == L' ' || c == L'\t' || c == L',') {
      if (!cur.empty()) out.push_back(std::move(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

// '?' matches one character and the match is case-sensitive, so callers lower-case both sides. On
// a mismatch the last '*' absorbs one more character and matching resumes: "*.test" matches
// "api.test" but not "test".
bool GlobMatch(std::wstring_view pattern, std::wstring_view text) {
  // '*' matches any run; iterative with one back-track point.
  std::size_t p = 0, t = 0, star = std::wstring_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == text[t] || pattern[p] == L'?')) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == L'*') {
      star = p++;
      mark = t;
    } else if (star != std::wstring_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}

// "<local>" matches any name without a dot. A scheme prefix on an entry is dropped before the glob
// match.
bool Bypassed(std::wstring_view bypass, std::wstring_view host) {
  std::wstring h = ToLowerW(host);
  for (const auto& entry : SplitList(bypass)) {
    std::wstring e = ToLowerW(entry);
    if (e == L"<local>") {
      if (h.find(L'.') == std::wstring::npos) return true;
      continue;
    }
    if (auto scheme = e.find(L"://"); scheme != std::wstring::npos) e = e.substr(scheme + 3);
    if (GlobMatch(e, h)) return true;
  }
  return false;
}

// The proxy URL for a request of the given scheme from a proxy list, or empty.
std::string PickProxy(std::wstring_view list, bool secure) {
  std::wstring fallback;
  for (const auto& entry : SplitList(list)) {
    std::wstring e = entry;
    auto eq = e.find(L'=');
    if (eq != std::wstring::npos) {
      std::wstring scheme = ToLowerW(e.substr(0, eq));
      if (scheme == (secure ? L"https" : L"http")) return WideToUtf8(e.substr(eq + 1));
      continue;
    }
    if (fallback.empty()) fallback = e;
  }
  return WideToUtf8(fallback);
}

// "http://host:port" of a proxy entry, with the network map applied to it.
std::string ProxyUrl(std::string proxy) {
  if (proxy.empty()) return proxy;
  if (auto scheme = proxy.find("://"); scheme != std::string::npos) proxy = proxy.substr(scheme + 3);
  if (auto slash = proxy.find('/'); slash != std::string::npos) proxy.resize(slash);
  std::string host = proxy;
  unsigned port = 80;
  if (auto colon = proxy.rfind(':'); colon != std::string::npos && proxy.find(']', colon) == std::string::npos) {
    host = proxy.substr(0, colon);
    std::string_view digits = std::string_view(proxy).substr(colon + 1);
    auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (ec != std::errc() || port == 0 || port > 65535) port = 80;
  }
  Endpoint to = ResolveEndpoint(host, static_cast<std::uint16_t>(port));
  return fmt::format("http://{}:{}", to.address, to.port);
}

// ---- driving a transfer ---------------------------------------------------

// Runs libcurl until the predicate holds or the transfer has ended.
template <class Pred>
void Pump(Transfer* t, Pred pred) {
  while (!t->done && !pred()) {
    int running = 0;
    CURLMcode mc = curl_multi_perform(t->multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(t->multi, &left)) {
      if (msg->msg == CURLMSG_DONE) {
        t->done = true;
        t->result = msg->data.result;
      }
    }
    if (mc != CURLM_OK && !t->done) {
      t->done = true;
      t->result = CURLE_FAILED_INIT;
    }
    if (t->done || pred()) break;
    // Both directions paused by us: nothing can move until the caller acts.
    if (t->send_paused && t->upload.size() == t->upload_pos && (t->recv_paused || !t->headers_done)) break;
    curl_multi_poll(t->multi, nullptr, 0, 100, nullptr);
  }
}

// curl_easy_pause takes the whole set of directions to keep paused, so the other direction's pause
// is passed again. For example, unpausing send while receive is paused calls it with
// CURLPAUSE_RECV.
void Unpause(Transfer* t, bool send, bool recv) {
  if (send) t->send_paused = false;
  if (recv) t->recv_paused = false;
  int still = (t->send_paused ? CURLPAUSE_SEND : 0) | (t->recv_paused ? CURLPAUSE_RECV : 0);
  curl_easy_pause(t->easy, still);
}

// The whole trimmed text must be a number; anything else gives 0, which means no length was
// declared.
std::uint64_t ParseLength(std::string_view text) {
  text = TrimView(text);
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size()) return 0;
  return v;
}

// The object name as it goes on the request line: a blank, a control
// character and every byte of a non-ASCII character (UTF-8) written as %XX,
// as WinHTTP escapes them by default; everything else, '%' included, as is.
std::string EscapeObjectName(std::string_view name) {
  std::string out;
  for (unsigned char c : name) {
    if (c <= 0x20 || c >= 0x7F)
      out += fmt::format("%{:02X}", c);
    else
      out += static_cast<char>(c);
  }
  return out;
}

// Returns null when any handle or the network map cannot be set up; WinHttpSendRequest reports
// that as ERROR_NOT_ENOUGH_MEMORY.
std::unique_ptr<Transfer> StartTransfer(Request* request, std::uint64_t body_length) {
  auto t = std::make_unique<Transfer>();
  t->easy = curl_easy_init();
  t->multi = curl_multi_init();
  if (!t->easy || !t->multi) return nullptr;
  CURL* e = t->easy;
  const SessionState& s = *request->session;

  std::string host = WideToUtf8(request->host);
  if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
  bool default_port = request->port == (request->secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
  std::string url = fmt::format("{}://{}{}{}", request->secure ? "https" : "http", host,
                                default_port ? std::string() : fmt::format(":{}", request->port),
                                request->object.empty() ? "/" : request->object);
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  // Keeps libcurl from using signals for its time-outs, which a multithreaded program needs.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  if (!s.agent.empty()) curl_easy_setopt(e, CURLOPT_USERAGENT, s.agent.c_str());

  t->net.ApplyTrustStore(e);
  // Set after the trust store so that these security flags override its verification settings.
  if (request->security_flags & SECURITY_FLAG_IGNORE_UNKNOWN_CA) curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 0L);
  if (request->security_flags & SECURITY_FLAG_IGNORE_CERT_CN_INVALID) curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L);
  // The receive time-out becomes a low-speed abort: below 1 byte/s for the time-out rounded up to
  // whole seconds. 30000 ms gives 30 s and 1500 ms gives 2 s.
  if (s.connect_ms > 0) curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.connect_ms));
  if (s.receive_ms > 0) {
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>((s.receive_ms + 999) / 1000));
  }

  // Proxy: the request's own setting, else the session's; never the host's
  // environment.
  std::string proxy;
  // The request's WINHTTP_OPTION_PROXY wins even when it says no proxy. The session's setting
  // counts only when it names a proxy, so a default-proxy session goes direct.
  const WINHTTP_PROXY_INFO* info = request->proxy ? &*request->proxy : nullptr;
  WINHTTP_PROXY_INFO session_info;
  if (!info && s.access_type == WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
    session_info = {WINHTTP_ACCESS_TYPE_NAMED_PROXY, s.proxy, s.proxy_bypass};
    info = &session_info;
  }
  if (info && info->access_type == WINHTTP_ACCESS_TYPE_NAMED_PROXY && !Bypassed(info->proxy_bypass, request->host))
    proxy = ProxyUrl(PickProxy(info->proxy, request->secure));
  // Through a proxy, the proxy resolves the origin; the network map then
  // applies to the proxy's own address only.
  // Without the map the request would go to the real host: fail closed.
  if (proxy.empty() && !t->net.ApplyNetworkMap(e)) return nullptr;
  // An empty string turns off every proxy, including any taken from environment variables.
  curl_easy_setopt(e, CURLOPT_PROXY, proxy.c_str());
  // Keeps the proxy's CONNECT reply out of HeaderCallback, so it is never taken for a response
  // block.
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

  t->follow_redirects = true;
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
  // No redirect from https down to http.
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, request->secure ? "https" : "http,https");

  // Headers exactly as the caller added them; libcurl's own defaults
  // (Accept, Expect, a form Content-Type) are not sent.
  for (const auto& h : request->headers) {
    // In libcurl, "Name;" sends a header with an empty value, while "Name:" would remove it.
    std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
    t->header_list = curl_slist_append(t->header_list, line.c_str());
  }
  // Blank overrides stop libcurl from adding its own Accept, Expect and Content-Type unless the
  // caller set them.
  for (const char* name : {"Accept", "Expect", "Content-Type"})
    if (!FindHeader(request->headers, name))
      t->header_list = curl_slist_append(t->header_list, fmt::format("{}:", name).c_str());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->header_list);

  t->upload_total = body_length;
  const std::string& verb = request->verb;
  if (verb == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (verb == "POST" || body_length > 0) {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    if (verb != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, verb.c_str());
    if (body_length == 0) {
      // An empty POST gets empty fields so that libcurl sends Content-Length: 0 without calling
      // the read callback.
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, "");
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    } else {
      curl_easy_setopt(e, CURLOPT_READFUNCTION, ReadCallback);
      curl_easy_setopt(e, CURLOPT_READDATA, t.get());
      // The size is known in advance, so the body is sent with Content-Length rather than chunked.
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_length));
    }
  } else {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    if (verb != "GET") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, verb.c_str());
  }

  curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, PrereqCallback);
  // The callbacks keep this raw pointer. It stays valid after the unique_ptr moves into the
  // Request, because only the pointer moves.
  curl_easy_setopt(e, CURLOPT_PREREQDATA, t.get());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, WriteCallback);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, HeaderCallback);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());

  // Adding the handle starts nothing yet; work happens only inside Pump.
  if (curl_multi_add_handle(t->multi, e) != CURLM_OK) return nullptr;
  return t;
}

// Copies a wide text into a caller's buffer with the Windows size rules.
bool ReturnText(const std::wstring& text, void* buffer, DWORD* buffer_length) {
  if (!buffer_length) return Fail(ERROR_INVALID_PARAMETER);
  std::size_t need = (text.size() + 1) * sizeof(wchar_t);
  if (!buffer || *buffer_length < need) {
    *buffer_length = static_cast<DWORD>(need);
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(buffer, text.c_str(), need);
  *buffer_length = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  return true;
}

// Skips the status line, compares names without case and returns the index-th match. With two
// Set-Cookie lines, index 1 gives the second.
std::optional<std::string> FindResponseHeader(const std::string& block, std::string_view name, DWORD index) {
  std::string_view rest = block;
  bool first = true;
  DWORD seen = 0;
  while (!rest.empty()) {
    auto eol = rest.find("\r\n");
    std::string_view line = rest.substr(0, eol);
    rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 2);
    if (first) {
      first = false;
      continue;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    if (!EqualsNoCaseA(TrimView(line.substr(0, colon)), name)) continue;
    if (seen++ == index) return std::string(TrimView(line.substr(colon + 1)));
  }
  return std::nullopt;
}

// A blocking download with the full network setup. It fails on any transfer error or a status
// outside 2xx.
bool FetchScript(const std::string& url, std::string* out) {
  CURL* e = curl_easy_init();
  if (!e) return false;
  CurlNetworkSetup net;
  net.Apply(e);
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(
      e, CURLOPT_WRITEFUNCTION, +[](char* d, size_t s, size_t n, void* u) -> size_t {
        auto* str = static_cast<std::string*>(u);
        // Returning less than was given makes libcurl abort with a write error, so a script over 1
        // MiB fails.
        if (str->size() + s * n > (1u << 20)) return 0;  // a proxy script is small
        str->append(d, s * n);
        return s * n;
      });
  curl_easy_setopt(e, CURLOPT_WRITEDATA, out);
  CURLcode rc = curl_easy_perform(e);
  long status = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(e);
  return rc == CURLE_OK && status >= 200 && status < 300;
}

// The answer of a constant FindProxyForURL: the first returned "PROXY ..."
// or "DIRECT" text.
bool EvaluateScript(const std::string& script, WINHTTP_PROXY_INFO* info) {
  std::size_t pos = 0;
  while ((pos = script.find("return", pos)) != std::string::npos) {
    pos += 6;
    std::size_t q = script.find_first_not_of(" \t\r\n(", pos);
    if (q == std::string::npos || (script[q] != '"' && script[q] != '\'')) continue;
    std::size_t end = script.find(script[q], q + 1);
    if (end == std::string::npos) return false;
    std::string value = script.substr(q + 1, end - q - 1);
    std::string first = value.substr(0, value.find(';'));
    std::string_view v = TrimView(first);
    if (v == "DIRECT") {
      *info = {WINHTTP_ACCESS_TYPE_NO_PROXY, {}, {}};
      return true;
    }
    if (v.starts_with("PROXY ")) {
      *info = {WINHTTP_ACCESS_TYPE_NAMED_PROXY, Utf8ToWide(TrimView(v.substr(6))), {}};
      return true;
    }
  }
  return false;
}

}  // namespace

bool WinHttpCrackUrl(std::wstring_view url, URL_COMPONENTS* components) {
  if (!components) return Fail(ERROR_INVALID_PARAMETER);
  auto sep = url.find(L"://");
  if (sep == std::wstring_view::npos || sep == 0) return Fail(ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
  URL_COMPONENTS c;
  c.scheme_name = std::wstring(url.substr(0, sep));
  std::wstring scheme = ToLowerW(c.scheme_name);
  if (scheme == L"http") {
    c.scheme = INTERNET_SCHEME_HTTP;
    c.port = INTERNET_DEFAULT_HTTP_PORT;
  } else if (scheme == L"https") {
    c.scheme = INTERNET_SCHEME_HTTPS;
    c.port = INTERNET_DEFAULT_HTTPS_PORT;
  } else {
    return Fail(ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
  }
  std::wstring_view rest = url.substr(sep + 3);
  auto path_start = rest.find_first_of(L"/?#");
  std::wstring_view authority = rest.substr(0, path_start);
  std::wstring_view tail = path_start == std::wstring_view::npos ? std::wstring_view() : rest.substr(path_start);
  if (auto at = authority.rfind(L'@'); at != std::wstring_view::npos) {
    std::wstring_view user = authority.substr(0, at);
    auto colon = user.find(L':');
    c.user_name = std::wstring(user.substr(0, colon));
    if (colon != std::wstring_view::npos) c.password = std::wstring(user.substr(colon + 1));
    authority = authority.substr(at + 1);
  }
  std::wstring_view host = authority;
  if (!authority.empty() && authority.front() == L'[') {
    auto close = authority.find(L']');
    if (close == std::wstring_view::npos) return Fail(ERROR_WINHTTP_INVALID_URL);
    host = authority.substr(1, close - 1);
    authority = authority.substr(close + 1);
    if (!authority.empty() && authority.front() != L':') return Fail(ERROR_WINHTTP_INVALID_URL);
  } else {
    auto colon = authority.find(L':');
    host = authority.substr(0, colon);
    authority = colon == std::wstring_view::npos ? std::wstring_view() : authority.substr(colon);
  }
  if (!authority.empty()) {  // ":port"
    std::wstring_view digits = authority.substr(1);
    unsigned port = 0;
    if (digits.empty() || digits.size() > 5) return Fail(ERROR_WINHTTP_INVALID_URL);
    for (wchar_t ch : digits) {
      if (ch < L'0' || ch > L'9') return Fail(ERROR_WINHTTP_INVALID_URL);
      port = port * 10 + static_cast<unsigned>(ch - L'0');
    }
    if (port == 0 || port > 65535) return Fail(ERROR_WINHTTP_INVALID_URL);
    c.port = static_cast<INTERNET_PORT>(port);
  }
  if (host.empty()) return Fail(ERROR_WINHTTP_INVALID_URL);
  for (wchar_t ch : host)
    if (ch <= L' ' || ch == L'/' || ch == L'\\') return Fail(ERROR_WINHTTP_INVALID_URL);
  c.host_name = std::wstring(host);
  auto extra = tail.find_first_of(L"?#");
  c.url_path = std::wstring(tail.substr(0, extra));
  if (extra != std::wstring_view::npos) c.extra_info = std::wstring(tail.substr(extra));
  if (c.url_path.empty()) c.url_path = L"/";
  *components = std::move(c);
  return true;
}

// A named proxy needs a non-empty proxy list; the flags argument is not used.
HINTERNET WinHttpOpen(const wchar_t* agent, DWORD access_type, const wchar_t* proxy, const wchar_t* proxy_bypass,
                      DWORD) {
  if (access_type != WINHTTP_ACCESS_TYPE_DEFAULT_PROXY && access_type != WINHTTP_ACCESS_TYPE_NO_PROXY &&
      access_type != WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (access_type == WINHTTP_ACCESS_TYPE_NAMED_PROXY && (!proxy || !*proxy)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* session = new Session;
  session->state->agent = agent ? WideToUtf8(agent) : std::string();
  session->state->access_type = access_type;
  if (proxy) session->state->proxy = proxy;
  if (proxy_bypass) session->state->proxy_bypass = proxy_bypass;
  SetLastError(ERROR_SUCCESS);
  return Register(session);
}

// -1 means no limit and is stored as 0. Values below -1 fail. Only the connect and receive times
// are kept.
bool WinHttpSetTimeouts(HINTERNET handle, int resolve_ms, int connect_ms, int send_ms, int receive_ms) {
  auto* session = Lookup<Session>(handle, WinHttpKind::kSession);
  if (!session) return false;
  if (resolve_ms < -1 || connect_ms < -1 || send_ms < -1 || receive_ms < -1) return Fail(ERROR_INVALID_PARAMETER);
  session->state->connect_ms = connect_ms < 0 ? 0 : connect_ms;
  session->state->receive_ms = receive_ms < 0 ? 0 : receive_ms;
  return true;
}

// Creates no connection; the handle keeps the session's shared settings.
HINTERNET WinHttpConnect(HINTERNET handle, const wchar_t* server, INTERNET_PORT port, DWORD) {
  auto* session = Lookup<Session>(handle, WinHttpKind::kSession);
  if (!session) return nullptr;
  if (!server || !*server) {
    SetLastError(ERROR_WINHTTP_INVALID_URL);
    return nullptr;
  }
  auto* c = new Connect;
  c->session = session->state;
  c->host = server;
  c->port = port;
  return Register(c);
}

// The verb defaults to GET and must be a token. The object is escaped and gets a leading '/', so
// "a b" becomes "/a%20b". A default port takes the scheme's port.
HINTERNET WinHttpOpenRequest(HINTERNET handle, const wchar_t* verb, const wchar_t* object_name, const wchar_t*,
                             const wchar_t*, const wchar_t* const*, DWORD flags) {
  auto* c = Lookup<Connect>(handle, WinHttpKind::kConnect);
  if (!c) return nullptr;
  std::string v = verb && *verb ? WideToUtf8(verb) : std::string("GET");
  if (!std::all_of(v.begin(), v.end(), IsTokenChar)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* r = new Request;
  r->session = c->session;
  r->host = c->host;
  r->secure = (flags & WINHTTP_FLAG_SECURE) != 0;
  r->port = c->port != INTERNET_DEFAULT_PORT ? c->port
                                             : (r->secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
  r->verb = v;
  r->object = EscapeObjectName(object_name && *object_name ? WideToUtf8(object_name) : std::string("/"));
  if (r->object.front() != '/') r->object.insert(r->object.begin(), '/');
  return Register(r);
}

bool WinHttpSetOption(HINTERNET handle, DWORD option, const void* buffer, DWORD length) {
  if (!buffer) return Fail(ERROR_INVALID_PARAMETER);
  // Proxy settings are accepted on a request or a session, so this branch does its own handle
  // check instead of using Lookup for one kind.
  if (option == WINHTTP_OPTION_PROXY) {
    if (length < sizeof(WINHTTP_PROXY_INFO)) return Fail(ERROR_INSUFFICIENT_BUFFER);
    const auto* info = static_cast<const WINHTTP_PROXY_INFO*>(buffer);
    if (info->access_type == WINHTTP_ACCESS_TYPE_NAMED_PROXY && info->proxy.empty())
      return Fail(ERROR_INVALID_PARAMETER);
    {
      std::lock_guard lock(g_handles_mutex);
      if (!handle || !g_handles.count(handle)) return Fail(ERROR_INVALID_HANDLE);
    }
    if (handle->kind == WinHttpKind::kRequest) {
      static_cast<Request*>(handle)->proxy = *info;
      return true;
    }
    if (handle->kind == WinHttpKind::kSession) {
      auto& s = *static_cast<Session*>(handle)->state;
      // Replaces the session's access type as well, so setting a no-proxy value here also switches
      // off a named proxy.
      s.access_type = info->access_type;
      s.proxy = info->proxy;
      s.proxy_bypass = info->proxy_bypass;
      return true;
    }
    return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
  }
  // These three options are accepted only on request handles.
  if (option == WINHTTP_OPTION_SECURITY_FLAGS || option == WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT ||
      option == WINHTTP_OPTION_RECEIVE_TIMEOUT) {
    auto* r = Lookup<Request>(handle, WinHttpKind::kRequest);
    if (!r) return false;
    if (length < sizeof(DWORD)) return Fail(ERROR_INSUFFICIENT_BUFFER);
    DWORD value = 0;
    std::memcpy(&value, buffer, sizeof(DWORD));
    if (option == WINHTTP_OPTION_SECURITY_FLAGS)
      r->security_flags = value;
    else if (option == WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT)
      r->receive_response_ms = value;
    else
      r->receive_ms = value;
    return true;
  }
  return Fail(ERROR_WINHTTP_INVALID_OPTION);
}

bool WinHttpQueryOption(HINTERNET handle, DWORD option, void* buffer, DWORD* buffer_length) {
  if (option != WINHTTP_OPTION_URL) return Fail(ERROR_WINHTTP_INVALID_OPTION);
  auto* r = Lookup<Request>(handle, WinHttpKind::kRequest);
  if (!r) return false;
  std::string url;
  char* effective = nullptr;
  // After a response, this is libcurl's effective URL after any redirects; before one, the URL is
  // rebuilt from the request.
  if (r->received && r->transfer &&
      curl_easy_getinfo(r->transfer->easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) {
    url = effective;
  } else {
    const INTERNET_PORT default_port = r->secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
    url = fmt::format("{}://{}{}{}", r->secure ? "https" : "http", WideToUtf8(r->host),
                      r->port == default_port ? std::string() : fmt::format(":{}", r->port), r->object);
  }
  return ReturnText(Utf8ToWide(url), buffer, buffer_length);
}

bool WinHttpAddRequestHeaders(HINTERNET handle, const wchar_t* headers, DWORD length, DWORD modifiers) {
  auto* r = Lookup<Request>(handle, WinHttpKind::kRequest);
  if (!r) return false;
  if (!headers) return Fail(ERROR_INVALID_PARAMETER);
  std::wstring_view text =
      length == static_cast<DWORD>(-1) ? std::wstring_view(headers) : std::wstring_view(headers, length);
  return AddHeaders(r, text, modifiers);
}

bool WinHttpSendRequest(HINTERNET handle, const wchar_t* headers, DWORD headers_length, const void* optional,
                        DWORD optional_length, DWORD total_length, std::uintptr_t) {
  auto* r = Lookup<Request>(handle, WinHttpKind::kRequest);
  if (!r) return false;
  if (headers && headers_length != 0) {
    std::wstring_view text = headers_length == static_cast<DWORD>(-1) ? std::wstring_view(headers)
                                                                      : std::wstring_view(headers, headers_length);
    if (!AddHeaders(r, text, WINHTTP_ADDREQ_FLAG_ADD)) return false;
  }
  // Drops any earlier exchange; its handles are cleaned up before a new one starts.
  r->transfer.reset();
  r->received = false;

  // The body length is total_length, else the Content-Length header, else optional_length. With 0,
  // no Content-Length and 12 optional bytes, it is 12.
  std::uint64_t body_length = total_length;
  if (body_length == 0) {
    if (HeaderField* cl = FindHeader(r->headers, "Content-Length")) body_length = ParseLength(cl->value);
  }
  if (body_length == 0 && optional) body_length = optional_length;

  auto t = StartTransfer(r, body_length);
  if (!t) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  // Queued before the first Pump, so libcurl's first read finds these bytes.
  if (optional && optional_length) t->upload.assign(static_cast<const char*>(optional), optional_length);
  Transfer* tp = t.get();
  // Returns once connected, so a caller can then stream the rest of the body with
  // WinHttpWriteData. It fails only if the transfer ended in error before any headers came.
  Pump(tp, [tp] { return tp->connected || tp->headers_done; });
  if (tp->done && tp->result != CURLE_OK && !tp->headers_done) return Fail(MapCurlError(tp->result));
  r->transfer = std::move(t);
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool WinHttpWriteData(HINTERNET handle, const void* buffer, DWORD length, DWORD* written) {
  auto* r = Lookup<Request>(handle, WinHttpKind::kRequest);
  if (!r) return false;
  if (!buffer && length) return Fail(ERROR_INVALID_PARAMETER);
  Transfer* t = r->transfer.get();
  if (!t || r->received) return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  if (written) *written = 0;
  // Accepts no more than the declared body still needs. With a total of 10, 4 taken and none
  // queued, an 8-byte write accepts 6 bytes, and *written reports 6.
  std::uint64_t room =
      t->upload_total - std::min(t->upload_total, t->upload_taken + (t->upload.size() - t->upload_pos));
  DWORD n = static_cast<DWORD>(std::min<std::uint64_t>(length, room));
  t->upload.append(static_cast<const char*>(buffer), n);
  if (t->send_paused) Unpause(t, true, false);
  // Waits until libcurl has taken every queued byte or the server has already answered.
  Pump(t, [t] { return t->upload_pos == t->upload.size() || t->headers_done; });
  if (t->done && t->result != CURLE_OK) return Fail(MapCurlError(t->result));
  if (written) *written = n;
  return true;
}

bool WinHttpReceiveResponse(HINTERNET handle, void*) {
  auto* r = Lookup<Request>(handle, WinHttpKind::kRequest);
  if (!r) return false;
  Transfer* t = r->transfer.get();
  if (!t) return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  // Sending must be complete first, unless the server already answered or the transfer has ended.
  bool upload_pending = t->upload_taken + (t->upload.size() - t->upload_pos) < t->upload_total;
  if (upload_pending && !t->headers_done && !t->done) return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  if (t->send_paused) Unpause(t, true, false);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(r->receive_response_ms);
  auto late = [&] { return r->receive_response_ms != 0 && std::chrono::steady_clock::now() >= deadline; };
  Pump(t, [&] { return t->headers_done || late(); });
  // On a time-out the exchange is dropped; a receive_response_ms of 0 waits without limit.
  if (!t->headers_done && !t->done && late()) {
    r->transfer.reset();
    return Fail(ERROR_WINHTTP_TIMEOUT);
  }
  if (!t->headers_done) {
    if (t->done && t->result != CURLE_OK) return Fail(MapCurlError(t->result));
    if (!t->done) return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
    // A transfer that ended cleanly without a final block takes its last block as the response.
    if (t->final_headers.empty()) t->final_headers = t->block;
    t->final_status = t->block_status;
    t->headers_done = true;
  }
  // A status of 0 means no status line was ever parsed.
  if (t->final_status == 0) return Fail(ERROR_WINHTTP_INVALID_SERVER_RESPONSE);
  r->received = true;
  return true;
}

bool WinHttpQueryHeaders(HINTERNET handle, DWORD info_level, const wchar_t* name, void* buffer, DWORD* buffer_length,
                         DWORD* index) {
  auto* r = Lookup<Request>(handle, WinHttpKind::kRequest);
  if (!r) return false;
  Transfer* t = r->transfer.get();
  if (!t || !r->received) return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  bool as_number = (info_level & WINHTTP_QUERY_FLAG_NUMBER) != 0;
  // The low 16 bits select the query; WINHTTP_QUERY_FLAG_NUMBER asks for the value parsed into a
  // DWORD.
  DWORD level = info_level & 0xFFFF;
  DWORD idx = index ? *index : 0;
  std::optional<std::string> value;
  switch (level) {
    case WINHTTP_QUERY_RAW_HEADERS_CRLF:
      value = t->final_headers;
      break;
    case WINHTTP_QUERY_STATUS_CODE:
      value = std::to_string(t->final_status);
      break;
    case WINHTTP_QUERY_STATUS_TEXT: {
      std::string_view first(t->final_headers);
      first = first.substr(0, first.find("\r\n"));
      auto sp1 = first.find(' ');
      auto sp2 = sp1 == std::string_view::npos ? sp1 : first.find(' ', sp1 + 1);
      // The text after the second space: "HTTP/1.1 404 Not Found" gives "Not Found".
      value = sp2 == std::string_view::npos ? std::string() : std::string(first.substr(sp2 + 1));
      break;
    }
    case WINHTTP_QUERY_CONTENT_TYPE:
      value = FindResponseHeader(t->final_headers, "Content-Type", idx);
      break;
    case WINHTTP_QUERY_CONTENT_LENGTH:
      value = FindResponseHeader(t->final_headers, "Content-Length", idx);
      break;
    case WINHTTP_QUERY_LOCATION:
      value = FindResponseHeader(t->final_headers, "Location", idx);
      break;
    case WINHTTP_QUERY_CUSTOM:
      if (!name) return Fail(ERROR_INVALID_PARAMETER);
      value = FindResponseHeader(t->final_headers, WideToUtf8(name), idx);
      break;
    default:
      return Fail(ERROR_WINHTTP_INVALID_OPTION);
  }
  if (!value) return Fail(ERROR_WINHTTP_HEADER_NOT_FOUND);
  if (as_number) {
    if (!buffer_length) return Fail(ERROR_INVALID_PARAMETER);
    if (!buffer || *buffer_length < sizeof(DWORD)) {
      *buffer_length = sizeof(DWORD);
      return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    DWORD v = 0;
    auto [p, ec] = std::from_chars(value->data(), value->data() + value->size(), v);
    if (ec != std::errc()) return Fail(ERROR_INVALID_DATA);
    std::memcpy(buffer, &v, sizeof v);
    *buffer_length = sizeof(DWORD);
  } else if (!ReturnText(Utf8ToWide(*value), buffer, buffer_length)) {
    return false;
  }
  // Advancing the index on success lets a caller loop through repeated headers.
  if (index) ++*index;
  return true;
}

namespace {

// Waits until body bytes are buffered or the transfer is done; false when
// the receive time-out passed first (the transfer is then abandoned, as
// Windows closes the connection).
bool WaitForBody(Request* r, Transfer* t) {
  if (t->Buffered() > 0 || t->done) return true;
  if (t->recv_paused) Unpause(t, false, true);
  // The request's receive time-out, else the session's; 0 waits without limit.
  const DWORD limit_ms = r->receive_ms ? *r->receive_ms : static_cast<DWORD>(r->session->receive_ms);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  auto late = [&] { return limit_ms != 0 && std::chrono::steady_clock::now() >= deadline; };
  Pump(t, [&] { return t->Buffered() > 0 || late(); });
  if (t->Buffered() == 0 && !t->done && late()) {
    // Clearing received makes later reads fail with ERROR_WINHTTP_INCORRECT_HANDLE_STATE.
    r->transfer.reset();
    r->received = false;
    return false;
  }
  return true;
}

}  // namespace

bool WinHttpQueryDataAvailable(HINTERNET handle, DWORD* available) {
  auto* r = Lookup<Request>(handle, WinHttpKind::kRequest);
  if (!r) return false;
  Transfer* t = r->transfer.get();
  if (!t || !r->received) return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  if (!WaitForBody(r, t)) return Fail(ERROR_WINHTTP_TIMEOUT);
  // An empty buffer after an error reports the error; after a clean end, it reports 0 bytes
  // available.
  if (t->Buffered() == 0 && t->done && t->result != CURLE_OK) return Fail(MapCurlError(t->result));
  // Capped at 0x7FFFFFFF to fit the DWORD.
  if (available) *available = static_cast<DWORD>(std::min<std::size_t>(t->Buffered(), 0x7FFFFFFF));
  return true;
}

bool WinHttpReadData(HINTERNET handle, void* buffer, DWORD to_read, DWORD* read) {
  auto* r = Lookup<Request>(handle, WinHttpKind::kRequest);
  if (!r) return false;
  if (!buffer && to_read) return Fail(ERROR_INVALID_PARAMETER);
  Transfer* t = r->transfer.get();
  if (!t || !r->received) return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  if (read) *read = 0;
  // A zero-byte read succeeds at once without waiting.
  if (to_read == 0) return true;
  if (!WaitForBody(r, t)) return Fail(ERROR_WINHTTP_TIMEOUT);
  // At the clean end of the body the call succeeds with *read set to 0.
  if (t->Buffered() == 0 && t->done && t->result != CURLE_OK) return Fail(MapCurlError(t->result));
  std::size_t n = std::min<std::size_t>(to_read, t->Buffered());
  std::memcpy(buffer, t->body.data() + t->body_pos, n);
  t->body_pos += n;
  // Resetting the buffer once fully read keeps WriteCallback appending from the start.
  if (t->body_pos == t->body.size()) {
    t->body.clear();
    t->body_pos = 0;
  }
  if (read) *read = static_cast<DWORD>(n);
  return true;
}

bool WinHttpCloseHandle(HINTERNET handle) {
  {
    std::lock_guard lock(g_handles_mutex);
    // The handle leaves the set under the lock and is deleted after it. Any session settings stay
    // alive while requests still hold them.
    if (!handle || !g_handles.erase(handle)) return Fail(ERROR_INVALID_HANDLE);
  }
  delete handle;
  return true;
}

bool WinHttpGetIEProxyConfigForCurrentUser(WINHTTP_CURRENT_USER_IE_PROXY_CONFIG* config) {
  if (!config) return Fail(ERROR_INVALID_PARAMETER);
  auto stored = ReadUserProxyConfig();
  // An absent file yields defaults; only an unreadable file fails here.
  if (!stored) return Fail(ERROR_FILE_NOT_FOUND);
  config->auto_detect = stored->auto_detect;
  config->auto_config_url = stored->auto_config_url;
  config->proxy = stored->proxy;
  config->proxy_bypass = stored->proxy_bypass;
  return true;
}

bool WinHttpGetProxyForUrl(HINTERNET handle, const wchar_t* url, const WINHTTP_AUTOPROXY_OPTIONS* options,
                           WINHTTP_PROXY_INFO* proxy_info) {
  if (!Lookup<Session>(handle, WinHttpKind::kSession)) return false;
  if (!url || !options || !proxy_info) return Fail(ERROR_INVALID_PARAMETER);
  if (!(options->flags & (WINHTTP_AUTOPROXY_AUTO_DETECT | WINHTTP_AUTOPROXY_CONFIG_URL)))
    return Fail(ERROR_INVALID_PARAMETER);
  // No proxy auto-discovery service exists on the emulated machine.
  if (!(options->flags & WINHTTP_AUTOPROXY_CONFIG_URL) || options->auto_config_url.empty())
    return Fail(ERROR_WINHTTP_AUTODETECTION_FAILED);
  std::string script;
  if (!FetchScript(WideToUtf8(options->auto_config_url), &script)) return Fail(ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT);
  WINHTTP_PROXY_INFO info;
  if (!EvaluateScript(script, &info)) return Fail(ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT);
  *proxy_info = std::move(info);
  return true;
}

}  // namespace os
