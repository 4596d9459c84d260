// The local collector as a child process of a test, and reading its key.
#pragma once
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/text_utils.h"
#include "tests/support/local_server.h"

namespace wire_test {

// RSA-decrypts base64 text with the collector's private key (PKCS#1 v1.5).
inline std::string DecryptWithCollectorKey(const std::string& base64) {
  FILE* f = std::fopen(KELVARS_COLLECTOR_KEY, "r");
  if (!f) return "no key";
  EVP_PKEY* key = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
  std::fclose(f);
  const auto cipher = Base64Decode(base64);
  std::string out(512, '\0');
  std::size_t n = out.size();
  EVP_PKEY_CTX* ctx = key ? EVP_PKEY_CTX_new(key, nullptr) : nullptr;
  const bool ok = ctx && cipher && EVP_PKEY_decrypt_init(ctx) == 1 &&
                  EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
                  EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                                   reinterpret_cast<const unsigned char*>(cipher->data()), cipher->size()) == 1;
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(key);
  if (!ok) return "no decryption";
  out.resize(n);
  return out;
}

// The collector writes its port into a file once it listens; it is killed
// at the end (it keeps no state that a stop would save).
class Collector {
 public:
  // port 0: any free port.
  Collector(const std::filesystem::path& dir, const std::string& behaviours, int lifetime_s = 60, int port = 0)
      : dir_(dir),
        server_(KELVARS_COLLECTOR,
                {"--port", std::to_string(port), "--private-key", KELVARS_COLLECTOR_KEY, "--events", events().string(),
                 "--port-file", (dir / "port").string(), "--stats", (dir / "stats.json").string(), "--behaviours",
                 behaviours, "--lifetime", std::to_string(lifetime_s)},
                Options(dir)) {}
  std::uint16_t port() const { return server_.port(); }
  std::filesystem::path events() const { return dir_ / "events.jsonl"; }
  std::vector<nlohmann::json> Events() const {
    std::vector<nlohmann::json> out;
    std::ifstream in(events());
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
  }

 private:
  static testing_support::LocalServerOptions Options(const std::filesystem::path& dir) {
    testing_support::LocalServerOptions options;
    options.port_file = dir / "port";
    options.start_timeout = std::chrono::seconds(10);
    options.stop_timeout = std::chrono::milliseconds(0);
    return options;
  }

  std::filesystem::path dir_;
  testing_support::LocalServer server_;
};

}  // namespace wire_test
