/*
 * Starts a Python test server as a child process through LocalServer, learns its listener ports
 * from the JSON line it prints first, and reads back the JSON-lines request log it writes to a
 * file owned by this instance. Certificates are made once per process in one temporary folder, and
 * every server with TLS uses that folder. The remaining helpers serve the tests: one pulls header
 * values out of log entries, one holds a loopback port that refuses connections, and one generates
 * the deterministic bytes that tests compare downloaded files against.
 */
#include "tests/transfer/http/test_server.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "os/base/text.h"
#include "os/net/network.h"
#include "tests/support/child_process.h"
#include "tests/support/local_server.h"
#include "tests/support/test_machine.h"
#include "tests/support/wait.h"

namespace testing_support {
namespace {

struct CertDirHolder {
  TempDir dir;
  // The TempDir member already exists when this body runs makecerts into it. A failure throws, so
  // the function-local static in CertDir stays uninitialised and the next call tries again.
  CertDirHolder() {
    if (Run(KELVARS_PYTHON3, {KELVARS_TESTSERVER, "makecerts", dir.path().string()}).exit_code() != 0)
      throw std::runtime_error("making test certificates failed");
  }
};

}  // namespace

const std::filesystem::path& TestServer::CertDir() {
  // This is a function-local static: it is built once per process with thread-safe initialisation
  // and lives until exit, so the folder outlives every server that uses it.
  static CertDirHolder holder;
  return holder.dir.path();
}

void TestServer::TrustTestCa() { os::AddTrustedCertificate(CertDir() / "ca.pem", "kelvars-test-ca.pem"); }

TestServer::TestServer(std::string cert, double max_life_s) {
  std::vector<std::string> args = {"serve"};
  // An empty cert passes no --cert or --key option. Otherwise the name picks a pair in CertDir;
  // for example, "server" gives server.pem and server.key.
  if (!cert.empty()) {
    args.push_back("--cert");
    args.push_back((CertDir() / (cert + ".pem")).string());
    args.push_back("--key");
    args.push_back((CertDir() / (cert + ".key")).string());
  }
  Start(KELVARS_TESTSERVER, std::move(args), max_life_s);
}

TestServer::TestServer(const std::string& script, std::vector<std::string> args, double max_life_s) {
  Start(script, std::move(args), max_life_s);
}

void TestServer::Start(const std::string& script, std::vector<std::string> script_args, double max_life_s) {
  // The process id plus this object's address keeps log names apart, both for two servers in one
  // process and for parallel test processes.
  log_path_ = std::filesystem::temp_directory_path() /
              fmt::format("kelvars-testserver-{}-{}.log", getpid(), reinterpret_cast<std::uintptr_t>(this));
  std::vector<std::string> args = {script};
  args.insert(args.end(), script_args.begin(), script_args.end());
  args.insert(args.end(), {"--log", log_path_.string(), "--max-life", fmt::format("{}", max_life_s)});
  // The server ends when its stdin closes; its first line names the ports.
  server_ = std::make_unique<LocalServer>(KELVARS_PYTHON3, args);
  const std::string& line = server_->report();
  auto ports = nlohmann::json::parse(line, nullptr, false);
  // An unreadable first line returns with every port still 0, so ok() is false and the test stops
  // at its ASSERT instead of here.
  if (ports.is_discarded() || !ports.is_object()) return;
  // A missing or non-numeric key reads as 0. For example, {"http":8080} gives an http port of 8080
  // and leaves https, proxy and drop at 0.
  auto get = [&](const char* key) -> std::uint16_t {
    return ports.contains(key) && ports[key].is_number() ? ports[key].get<std::uint16_t>() : 0;
  };
  https_port_ = get("https");
  proxy_port_ = get("proxy");
  drop_port_ = get("drop");
  http_port_ = get("http");
}

TestServer::~TestServer() {
  // The server is released before its log is removed. The error_code overload keeps a missing log
  // file from throwing in the destructor.
  server_.reset();
  std::error_code ec;
  std::filesystem::remove(log_path_, ec);
}

std::string TestServer::HttpUrl(const std::string& path) const {
  return fmt::format("http://127.0.0.1:{}{}", http_port_, path);
}

std::string TestServer::HttpsUrl(const std::string& path) const {
  return fmt::format("https://127.0.0.1:{}{}", https_port_, path);
}

std::vector<nlohmann::json> TestServer::Log() const {
  std::vector<nlohmann::json> out;
  std::ifstream in(log_path_);
  std::string line;
  // Each call rereads the whole file. A line that does not parse, such as a partly written last
  // line, is skipped and can appear in a later call.
  while (std::getline(in, line)) {
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_discarded()) out.push_back(std::move(j));
  }
  return out;
}

std::vector<nlohmann::json> TestServer::Log(const std::string& listener) const {
  std::vector<nlohmann::json> out;
  for (auto& e : Log())
    if (e.value("listener", "") == listener) out.push_back(e);
  return out;
}

std::vector<nlohmann::json> TestServer::WaitLog(const std::string& listener, std::size_t count,
                                                double timeout_s) const {
  std::vector<nlohmann::json> entries;
  // Polls every 20 ms until the timeout (20 s by default, which is 20000 ms). entries keeps the
  // last read, so on timeout the shorter list comes back and the caller must check its size.
  WaitUntil([&] { return (entries = Log(listener)).size() >= count; },
            std::chrono::milliseconds(static_cast<long long>(timeout_s * 1000)), std::chrono::milliseconds(20));
  return entries;
}

std::vector<std::string> HeaderValues(const nlohmann::json& entry, const std::string& name) {
  std::vector<std::string> out;
  if (!entry.contains("headers")) return out;
  // Entries hold headers as [name, value] pairs. A header sent twice adds two values, in log
  // order.
  for (const auto& h : entry["headers"])
    if (os::EqualsNoCaseA(h[0].get<std::string>(), name)) out.push_back(h[1].get<std::string>());
  return out;
}

ClosedPort::ClosedPort() {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // sin_port stays 0 from the zero-initialisation, so bind takes any free port and getsockname
  // reads which one. Without listen() the port refuses connections while fd_ is held. If bind
  // fails, port_ stays 0.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return;
  socklen_t len = sizeof addr;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
}

ClosedPort::~ClosedPort() {
  if (fd_ >= 0) close(fd_);
}

std::string GeneratedBytes(std::uint64_t seed, std::size_t size) {
  constexpr std::size_t kBlock = 1 << 20;
  std::string block(kBlock, '\0');
  // Seeds whose product wraps to a sum of 0 are moved to 1, because the shift-and-xor steps below
  // would keep 0 at 0 and the block would be all zero bytes.
  std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  if (x == 0) x = 1;
  for (std::size_t i = 0; i < kBlock / 8; ++i) {
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    std::uint64_t v = x * 0x2545F4914F6CDD1Dull;
    for (int b = 0; b < 8; ++b) block[i * 8 + b] = static_cast<char>((v >> (8 * b)) & 0xFF);
  }
  std::string out(size, '\0');
  // The 1 MiB block repeats, and each repeat is xored with the low 8 bits of its MiB index. For
  // example, byte 1048581 is block[5] ^ 1, so equal MiB-sized pieces of a file still differ.
  for (std::size_t i = 0; i < size; ++i)
    out[i] = static_cast<char>(static_cast<unsigned char>(block[i % kBlock]) ^ ((i >> 20) & 0xFF));
  return out;
}

}  // namespace testing_support
