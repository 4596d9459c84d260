/*
 * Runs a Python test server as a child process and gives tests its ports, URLs and request log,
 * plus helpers for header lookup, a refused loopback port and reproducible payloads. Certificates
 * are made once per process in a temporary folder by the server script's makecerts command. A
 * server given a certificate name is started with that name's .pem and .key from that folder.
 * Start wires the child's stdin and stdout to pipes, reads one JSON line naming its listeners'
 * ports, and keeps the stdin end open for the object's lifetime. The child writes a JSON-lines log
 * that Log, Log(listener) and WaitLog re-read from disk on every call, and the destructor ends the
 * child and deletes that log.
 */
#include "tests/http/test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

#include "os/network.h"
#include "os/text.h"
#include "tests/support/test_machine.h"

extern char** environ;

namespace testing_support {
namespace {

// Spawns args[0] with the remaining elements as its arguments and this process's environment,
// waits for it, and returns its exit status; a failed spawn or a child ended by a signal gives -1.
int Run(std::vector<std::string> args) {
  std::vector<char*> argv;
  // argv holds pointers into args' own strings, so args is taken by value and must stay alive
  // until posix_spawn returns; the trailing null ends the list.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct CertDirHolder {
  TempDir dir;
  // TempDir is built first as a member, so makecerts writes into an existing folder; a non-zero
  // exit throws out of the constructor.
  CertDirHolder() {
    if (Run({KELVARS_PYTHON3, KELVARS_TESTSERVER, "makecerts", dir.path().string()}) != 0)
      throw std::runtime_error("making test certificates failed");
  }
};

}  // namespace

const std::filesystem::path& TestServer::CertDir() {
  // As a function-local static, the certificates are made on the first call only and the folder
  // lives until the process exits; if the constructor throws, the language retries construction on
  // the next call.
  static CertDirHolder holder;
  return holder.dir.path();
}

void TestServer::TrustTestCa() { os::AddTrustedCertificate(CertDir() / "ca.pem", "kelvars-test-ca.pem"); }

TestServer::TestServer(std::string cert, double max_life_s) {
  std::vector<std::string> args = {"serve"};
  // An empty cert name starts the server without --cert and --key; for cert "host" the arguments
  // are --cert <CertDir>/host.pem --key <CertDir>/host.key.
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
  // The log name carries the process id and this object's address, so servers of one process, or
  // of parallel test processes, do not share a file.
  log_path_ = std::filesystem::temp_directory_path() /
              fmt::format("kelvars-testserver-{}-{}.log", getpid(), reinterpret_cast<std::uintptr_t>(this));
  std::vector<std::string> args = {KELVARS_PYTHON3, script};
  args.insert(args.end(), script_args.begin(), script_args.end());
  // --log and --max-life follow the caller's arguments; max_life_s uses fmt's default formatting,
  // so 2.5 becomes "2.5".
  args.insert(args.end(), {"--log", log_path_.string(), "--max-life", fmt::format("{}", max_life_s)});
  int in_pipe[2], out_pipe[2];
  // On a pipe failure no child is started and this returns before any port member is assigned.
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child reads stdin from in_pipe and writes stdout into out_pipe; dup2 clears close-on-exec
  // on the duplicates, so only these copies survive the exec.
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes the child's ends at once; its own copy of out_pipe's write end would
  // otherwise keep the read below from ever seeing end of file.
  close(in_pipe[0]);
  close(out_pipe[1]);
  // stdin_fd_ is kept even when the spawn fails, so the destructor still closes it.
  stdin_fd_ = in_pipe[1];
  if (rc != 0) {
    pid_ = -1;
    close(out_pipe[0]);
    return;
  }
  // The first line of its output names the ports.
  std::string line;
  // Reads until a newline arrives, the child closes stdout, or 30 s pass; the 200 ms poll keeps
  // the deadline checked while the child is silent.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{out_pipe[0], POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char buf[512];
    ssize_t n = read(out_pipe[0], buf, sizeof buf);
    // Zero means stdout closed before a full line, and a negative value is a read error; either
    // ends the wait with what was read so far.
    if (n <= 0) break;
    line.append(buf, static_cast<std::size_t>(n));
  }
  close(out_pipe[0]);
  // Only the text before the first newline is parsed, without exceptions; a partial line, non-JSON
  // or a non-object leaves all four ports unassigned.
  auto ports = nlohmann::json::parse(line.substr(0, line.find('\n')), nullptr, false);
  if (ports.is_discarded() || !ports.is_object()) return;
  // A missing or non-numeric member gives port 0, so a server that reports no "drop" listener
  // leaves drop_port_ at 0.
  auto get = [&](const char* key) -> std::uint16_t {
    return ports.contains(key) && ports[key].is_number() ? ports[key].get<std::uint16_t>() : 0;
  };
  https_port_ = get("https");
  proxy_port_ = get("proxy");
  drop_port_ = get("drop");
  http_port_ = get("http");
}

TestServer::~TestServer() {
  if (stdin_fd_ >= 0) close(stdin_fd_);  // the server ends when its stdin closes
  if (pid_ > 0) {
    int status = 0;
    // Gives the child up to 100 checks 50 ms apart, about 5 s, to exit after its stdin closes;
    // WNOHANG keeps each check from blocking.
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // A child still running after the wait is killed and reaped, so no zombie is left.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
  }
  std::error_code ec;
  // The error_code overload keeps a missing log file from throwing out of the destructor.
  std::filesystem::remove(log_path_, ec);
}

std::string TestServer::HttpUrl(const std::string& path) const {
  return fmt::format("http://127.0.0.1:{}{}", http_port_, path);
}

std::string TestServer::HttpsUrl(const std::string& path) const {
  return fmt::format("https://127.0.0.1:{}{}", https_port_, path);
}

// Re-reads the whole file on each call, one JSON value per line, and skips lines that do not
// parse, such as one the server has not finished writing; a missing file gives an empty list.
std::vector<nlohmann::json> TestServer::Log() const {
  std::vector<nlohmann::json> out;
  std::ifstream in(log_path_);
  std::string line;
  while (std::getline(in, line)) {
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_discarded()) out.push_back(std::move(j));
  }
  return out;
}

std::vector<nlohmann::json> TestServer::Log(const std::string& listener) const {
  // Entries without a "listener" member compare as the empty string, so Log("") returns them.
  std::vector<nlohmann::json> out;
  for (auto& e : Log())
    if (e.value("listener", "") == listener) out.push_back(e);
  return out;
}

std::vector<nlohmann::json> TestServer::WaitLog(const std::string& listener, std::size_t count,
                                                double timeout_s) const {
  // Polls Log(listener) every 20 ms; it checks at least once even for a zero timeout, and at the
  // deadline it returns what it has even when that is fewer than count.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  for (;;) {
    auto entries = Log(listener);
    if (entries.size() >= count || std::chrono::steady_clock::now() >= deadline) return entries;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::vector<std::string> HeaderValues(const nlohmann::json& entry, const std::string& name) {
  std::vector<std::string> out;
  if (!entry.contains("headers")) return out;
  // "headers" is read as a list of [name, value] pairs; names match case-insensitively and every
  // matching value is returned in log order, so a repeated header gives several values.
  for (const auto& h : entry["headers"])
    if (os::EqualsNoCaseA(h[0].get<std::string>(), name)) out.push_back(h[1].get<std::string>());
  return out;
}

ClosedPort::ClosedPort() {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The zeroed address asks for port 0, letting the kernel pick a free loopback port; the socket
  // is bound but never listens, so connections to port_ are refused while this object holds it. If
  // bind fails, port_ is not assigned.
  if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return;
  socklen_t len = sizeof addr;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
}

ClosedPort::~ClosedPort() {
  if (fd_ >= 0) close(fd_);
}

std::string GeneratedBytes(std::uint64_t seed, std::size_t size) {
  // Output byte i is the block's byte at i mod 2^20, XORed with the low 8 bits of i >> 20: byte
  // 1048581 is block[5] ^ 1. Bytes depend only on seed and index, so GeneratedBytes(s, n) is a
  // prefix of GeneratedBytes(s, m) whenever m > n.
  constexpr std::size_t kBlock = 1 << 20;
  std::string block(kBlock, '\0');
  std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  // A zero state would stay zero under the shift-and-XOR steps below and fill the block with
  // zeros.
  if (x == 0) x = 1;
  for (std::size_t i = 0; i < kBlock / 8; ++i) {
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    std::uint64_t v = x * 0x2545F4914F6CDD1Dull;
    // Each 64-bit value is stored low byte first into eight consecutive bytes of the block.
    for (int b = 0; b < 8; ++b) block[i * 8 + b] = static_cast<char>((v >> (8 * b)) & 0xFF);
  }
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    out[i] = static_cast<char>(static_cast<unsigned char>(block[i % kBlock]) ^ ((i >> 20) & 0xFF));
  return out;
}

}  // namespace testing_support
