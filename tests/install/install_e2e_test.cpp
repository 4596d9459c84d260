// The whole install through the real RuzivivEzodidori.exe: the services
// stand-in serves the update reply and the three fake component archives,
// the fake SDK process records the installer's 80001 messages, the fake
// setups record their command lines. A silent install on a fresh machine,
// then a second run that finds the platform installed; and the rows of the
// failure table that only the whole program shows.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "os/base/machine.h"
#include "os/file/path.h"
#include "os/registry/registry.h"
#include "platform/multi_inst.h"
#include "platform/registry.h"
#include "tests/engine/peer_process.h"
#include "tests/services/services_stand_in.h"
#include "tests/support/test_machine.h"

namespace engine_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr wchar_t kProductKey[] = L"SOFTWARE\\Mirelta\\Kelvars";
constexpr wchar_t kUninstallKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kelvars";

// Runs the installer elevated with the arguments to its end.
std::optional<int> RunInstaller(const std::vector<std::string>& args) {
  const int code = RunPeer(KELVARS_INSTALLER_EXE, args, true, std::chrono::seconds(240));
  if (code < 0) return std::nullopt;
  return code;
}

class InstallE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    MultiInst::Instance().Init(L"Kelvars");
    const fs::path system32 = os::ToHostPath(L"C:\\Windows\\System32");
    fs::create_directories(system32);
    fs::copy_file(KELVARS_REG_EXE, system32 / "reg", fs::copy_options::overwrite_existing);
    fs::copy_file(KELVARS_WMIC_EXE, system32 / "wmic", fs::copy_options::overwrite_existing);
    const std::string command = fmt::format("python3 '{}' '{}' --store-exe '{}' > /dev/null", KELVARS_FAKE_COMPONENTS,
                                            components_.path().string(), KELVARS_STORE_EXE);
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(components_.path() / "components.json");
    manifest_ = nlohmann::json::parse(in);
  }

  // The scenario of the three fake components; a change may be applied.
  void StartServices(const std::function<void(nlohmann::json&)>& change = {}) {
    nlohmann::json scenario = {{"version", "5.1.20.1001"}, {"exp_id", "exp-7"}, {"components", nlohmann::json::array()}};
    std::map<std::string, std::string> files;
    for (const auto& c : manifest_) {
      scenario["components"].push_back(
          {{"name", c["name"]}, {"type", c["type"]}, {"file", c["file"]}, {"version", c["version"]}});
      files[c["file"]] = testing_support::ReadFile(components_.path() / c["file"].get<std::string>());
    }
    if (change) change(scenario);
    services_ = std::make_unique<testing_support::ServicesStandIn>(scenario, files, 600);
    ASSERT_TRUE(services_->ok());
  }

  static std::string Log() {
    return testing_support::ReadFile(os::ToHostPath(GetMakerTempDir() + L"\\Kelvars\\varorud_idarova.log"));
  }

  testing_support::TempDir components_;
  nlohmann::json manifest_;
  std::unique_ptr<testing_support::ServicesStandIn> services_;
};

std::vector<std::string> Statuses(const std::vector<json>& packets) {
  std::vector<std::string> out;
  for (const auto& p : packets) {
    const std::string s = p["data"]["status"];
    if (out.empty() || out.back() != s) out.push_back(s);
  }
  return out;
}

TEST_F(InstallE2ETest, SilentInstallOnAFreshMachineThenTheSecondRunFindsThePlatform) {
  StartServices();
  ListeningPeer sdk(KELVARS_FAKE_SDK, 20001, true);
  ASSERT_TRUE(sdk.ready());
  const auto code = RunInstaller({"--mode", "2", "--engine-type", "1"});
  ASSERT_TRUE(code.has_value()) << "the installer did not end\n" << Log();
  EXPECT_EQ(*code, 0) << Log();

  // Every archive was fetched from the download host and installed.
  EXPECT_EQ(services_->Requests("client_update").size(), 1u);
  EXPECT_FALSE(services_->Requests("component").empty());
  EXPECT_TRUE(MultiInst::Instance().IsInstalled());
  const fs::path app = os::ToHostPath(MultiInst::Instance().GetComponentDir(ComponentType::kStore));
  for (const char* f : {"Uninstall.exe", "ZeruzudEzererod.exe", "resources/icon/apk.ico",
                        "5.1.20.1001/DurarorEdava.exe", "5.1.20.1001/Kelvars.exe", "5.1.20.1001/store_ui_dll.dll"})
    EXPECT_TRUE(fs::exists(app / f)) << f;

  // Registry state, uninstall entry and URL protocol.
  EXPECT_EQ(RegReadString(os::HKEY_LOCAL_MACHINE, kProductKey, L"Version", L""), L"5.1.20.1001");
  EXPECT_EQ(RegReadString(os::HKEY_CURRENT_USER, kProductKey, L"Version", L""), L"5.1.20.1001");
  EXPECT_EQ(RegReadString(os::HKEY_LOCAL_MACHINE, kProductKey, L"ExperimentId", L""), L"exp-7");
  EXPECT_EQ(RegReadQword(os::HKEY_LOCAL_MACHINE, kProductKey, L"ClientType", 9), 0u);
  EXPECT_EQ(RegReadString(os::HKEY_LOCAL_MACHINE, kUninstallKey, L"DisplayVersion", L""), L"5.1.20.1001");
  EXPECT_NE(RegReadString(os::HKEY_LOCAL_MACHINE, kUninstallKey, L"UninstallString", L"").find(L"--oem-uninstall=0"),
            std::wstring::npos);
  EXPECT_EQ(RegReadString(os::HKEY_CLASSES_ROOT, L"Kelvars", L"", L""), L"Kelvars class");

  // Each setup ran once with the exact switches.
  std::vector<json> setups;
  {
    std::ifstream in(os::MachineRoot() / "fake-components" / "setup.log");
    for (std::string line; std::getline(in, line);) setups.push_back(json::parse(line));
  }
  ASSERT_EQ(setups.size(), 3u);
  for (const auto& s : setups)
    EXPECT_EQ(s["argv"], json({"--install", "1", "--no-create-desktop-link", "1", "--no-create-start-menu-link", "1"}));

  // The SDK process saw the run's statuses in order, the last download
  // report at 100 percent of the total.
  const auto packets = sdk.Packets(80001);
  EXPECT_EQ(Statuses(packets), (std::vector<std::string>{"INIT", "active", "complete", "BeginInstall", "Installing",
                                                          "Installed"}));
  bool full = false;
  for (const auto& p : packets)
    full |= p["data"]["status"] == "active" && p["data"]["percent"] == "100.000000" &&
            p["data"]["completedLength"] == p["data"]["totalLength"];
  EXPECT_TRUE(full);
  EXPECT_TRUE(fs::exists(os::ToHostPath(MultiInst::Instance().GetAppDataSubdir(4)) / "install_states.db"));
  const std::string log = Log();
  for (const char* line : {"request compinfo success", "download success store", "install success subsystem",
                           "set post registery success", "report event: installer_install_complete"})
    EXPECT_NE(log.find(line), std::string::npos) << line;

  // The second run finds the platform installed, completes at once and
  // asks nothing of the services.
  const auto again = RunInstaller({"--mode", "2", "--engine-type", "1"});
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, 0);
  EXPECT_EQ(services_->Requests("client_update").size(), 1u);
  EXPECT_NE(Log().find("[startup] platform installed"), std::string::npos);
}

// The failures only the whole program shows: the update service answers
// badly, or a component's archive is not on the download host.
TEST_F(InstallE2ETest, UnusableReplyEndsWithSixAndNothingInstalled) {
  StartServices([](nlohmann::json& s) { s["faults"]["client_update"] = {{"mode", "code"}, {"code", 5}}; });
  const auto code = RunInstaller({"--mode", "2", "--engine-type", "1"});
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 6);
  EXPECT_TRUE(services_->Requests("component").empty());
  EXPECT_FALSE(MultiInst::Instance().IsInstalled());
  EXPECT_NE(Log().find("[BadExit]: request compinfo fail"), std::string::npos);
}

TEST_F(InstallE2ETest, MissingArchiveEndsWithTwoAfterTheFallback) {
  StartServices([](nlohmann::json& s) {
    s["components"][1]["url"] = "https://dl.kelvars.example/components/not-there.7z";
    s["components"][1]["size"] = 1000;
    s["components"][1]["md5"] = "00000000000000000000000000000000";
  });
  const auto code = RunInstaller({"--mode", "2", "--engine-type", "1"});
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 2);
  EXPECT_FALSE(MultiInst::Instance().IsInstalled());
  const std::string log = Log();
  EXPECT_NE(log.find("download 15 times"), std::string::npos) << log;
  EXPECT_NE(log.find("winhttp download error, httpcode 404"), std::string::npos) << log;
}

}  // namespace
}  // namespace engine_test
