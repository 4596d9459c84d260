// Driver of the local test server (tools/testserver/testserver.py): starts it
// on 127.0.0.1, reads its ports and its request log, stops it.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/local_server.h"

namespace testing_support {

class TestServer {
 public:
  // cert: "" (no https listener), "server" (the test CA, right names),
  // "wrongname" (the test CA, another host name) or "untrusted" (unknown CA).
  explicit TestServer(std::string cert = "server", double max_life_s = 120);
  // Another local server program that keeps the test server's conventions
  // (options --log and --max-life, ends when its stdin closes, prints its
  // ports as one JSON line first), started with python3 and its own args.
  TestServer(const std::string& script, std::vector<std::string> args, double max_life_s);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  bool ok() const { return http_port_ != 0; }
  std::uint16_t http_port() const { return http_port_; }
  std::uint16_t https_port() const { return https_port_; }
  std::uint16_t proxy_port() const { return proxy_port_; }
  std::uint16_t drop_port() const { return drop_port_; }

  std::string HttpUrl(const std::string& path) const;
  std::string HttpsUrl(const std::string& path) const;

  // Every log entry so far, in order.
  std::vector<nlohmann::json> Log() const;
  // Entries of one listener ("http", "https", "proxy", "drop").
  std::vector<nlohmann::json> Log(const std::string& listener) const;
  // Waits (bounded) until a listener has logged at least count entries; for
  // entries the server writes after the client has gone (TLS failures).
  std::vector<nlohmann::json> WaitLog(const std::string& listener, std::size_t count, double timeout_s = 20) const;

  // The folder of the certificates (made once per process).
  static const std::filesystem::path& CertDir();
  // Installs the test CA into the machine's trusted certificates.
  static void TrustTestCa();

 private:
  void Start(const std::string& script, std::vector<std::string> args, double max_life_s);

  std::unique_ptr<LocalServer> server_;
  std::filesystem::path log_path_;
  std::uint16_t http_port_ = 0, https_port_ = 0, proxy_port_ = 0, drop_port_ = 0;
};

// Values of a request header in a log entry (name without case).
std::vector<std::string> HeaderValues(const nlohmann::json& entry, const std::string& name);

// A port on 127.0.0.1 that refuses connections (bound, never listening).
class ClosedPort {
 public:
  ClosedPort();
  ~ClosedPort();
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// The server's deterministic body for a seed.
std::string GeneratedBytes(std::uint64_t seed, std::size_t size);

}  // namespace testing_support
