// The Wi-Fi name through the WLAN stand-in's table: the last connected
// interface wins, empty and non-UTF-8 SSIDs, failures, and one log line per
// kind of failure in a process, not one per event.
#include "common/telemetry/wifi_ssid.h"

#include <gtest/gtest.h>

#include <string>

#include "os/file/host_path.h"
#include "os/net/wlan.h"
#include "platform/logger.h"
#include "tests/support/test_machine.h"

namespace {

// One table row: a label printed on failure, the scripted WLAN source, and the SSID that WifiSsid
// must return.
struct Case {
  const char* name;
  os::WlanSource source;
  std::string want;
};

TEST(WifiSsid, Table) {
  // std::nullopt marks an interface that is not connected. Byte 0xE9 alone is not valid UTF-8 and
  // comes back as the three bytes of U+FFFD. A full 32-byte SSID passes through whole.
  const Case cases[] = {
      {"no wireless interface", {os::ERROR_SERVICE_NOT_ACTIVE, 0, {}}, ""},
      {"none connected", {0, 0, {{"wlan0", std::nullopt, 0}}}, ""},
      {"one connected", {0, 0, {{"wlan0", "Home", 0}}}, "Home"},
      {"two connected: the second", {0, 0, {{"wlan0", "First", 0}, {"wlan1", "Second", 0}}}, "Second"},
      {"a failing query is skipped", {0, 0, {{"wlan0", "First", 0}, {"wlan1", "Second", 87}}}, "First"},
      {"empty SSID", {0, 0, {{"wlan0", std::string(), 0}}}, ""},
      {"Latin-1 SSID", {0, 0, {{"wlan0", std::string("Caf\xE9", 4), 0}}}, "Caf\xEF\xBF\xBD"},
      {"a 32-byte SSID", {0, 0, {{"wlan0", std::string(32, 'x'), 0}}}, std::string(32, 'x')},
      {"enumeration fails", {0, 1062, {{"wlan0", "Home", 0}}}, ""},
  };
  for (const auto& c : cases) {
    os::SetWlanSourceForTesting(c.source);
    EXPECT_EQ(WifiSsid(), c.want) << c.name;
  }
  // Unsets the scripted source so it does not carry into later tests.
  os::SetWlanSourceForTesting(std::nullopt);
}

TEST(WifiSsid, AMachineWithoutWifiLogsOnceNotPerEvent) {
  Logger::Instance().Init("wifi_test", std::ios::trunc);
  os::SetWlanSourceForTesting(os::WlanSource{os::ERROR_SERVICE_NOT_ACTIVE, 0, {}});
  // Twenty calls that hit the same failure must still leave only one matching log line.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(WifiSsid(), "");
  os::SetWlanSourceForTesting(std::nullopt);
  // The logger is shut down first so that the whole log is in the file before it is read.
  Logger::Instance().Shutdown();
  const std::string log = testing_support::ReadFile(os::ToHostPath(Logger::Instance().LogPath()));
  std::size_t count = 0;
  for (std::size_t at = log.find("WlanOpenHandle failed with error: 1062"); at != std::string::npos;
       at = log.find("WlanOpenHandle failed with error: 1062", at + 1))
    ++count;
  EXPECT_EQ(count, 1u) << log;
}

}  // namespace
