#include "tests/tools/services/services_stand_in.h"

#include "os/base/machine.h"

namespace testing_support {

ServicesStandIn::ServicesStandIn(const nlohmann::json& scenario, const std::map<std::string, std::string>& files,
                                 double max_life_s) {
  for (const auto& [name, content] : files) WriteFile(dir_.path() / name, content);
  const std::filesystem::path scenario_path = dir_.path() / "scenario.json";
  WriteFile(scenario_path, scenario.dump(2));
  const std::filesystem::path& certs = TestServer::CertDir();
  server_ = std::make_unique<TestServer>(
      KELVARS_SERVICES,
      std::vector<std::string>{"--scenario", scenario_path.string(), "--stdin", "--cert",
                               (certs / "server.pem").string(), "--key", (certs / "server.key").string(), "--ca",
                               (certs / "ca.pem").string()},
      max_life_s);
}

std::vector<nlohmann::json> ServicesStandIn::Requests(const std::string& endpoint) const {
  std::vector<nlohmann::json> out;
  for (auto& entry : server_->Log())
    if (entry.value("endpoint", "") == endpoint) out.push_back(std::move(entry));
  return out;
}

// Bytes below 0x80 are copied as they are, and each two-byte UTF-8 sequence is folded back into
// one byte. For example, C3 A9 gives ((0xC3 & 0x1F) << 6) | (0xA9 & 0x3F) = 0xE9. A lead byte in
// the last position is dropped.
std::string RequestBody(const nlohmann::json& entry) {
  // The log keeps the body decoded as Latin-1: one code point per byte.
  std::string bytes;
  const std::string text = entry.value("body", "");
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      bytes.push_back(static_cast<char>(c));
    } else if (i + 1 < text.size()) {
      bytes.push_back(static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F)));
      ++i;
    }
  }
  return bytes;
}

void UseShortLowSpeedTime() {
  // Besides the one-second low-speed limit, the file sets a 5000 ms connect timeout.
  WriteFile(os::MachineRoot() / "network" / "timeouts.txt", "low_speed_time_s=1\nconnect_timeout_ms=5000\n");
}

}  // namespace testing_support
