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
#include <set>
#include <sstream>
#include <thread>

#include "common/db/oem_table.h"
#include "os/base/machine.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "os/registry/registry.h"
#include "platform/multi_inst.h"
#include "platform/registry_values.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/impl/install/peer_process.h"

namespace engine_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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
  // Its standard streams caught in a file: a successful run writes nothing
  // there.
  const fs::path console = os::MachineRoot() / "installer-console.txt";
  const auto code = RunInstaller(kSilentInstall, std::chrono::seconds(240), console);
  ASSERT_TRUE(code.has_value()) << "the installer did not end\n" << Log();
  EXPECT_EQ(*code, 0) << Log();
  EXPECT_EQ(testing_support::ReadFile(console), "");

  // Every archive was fetched from the download host and installed.
  EXPECT_EQ(services_->Requests("client_update").size(), 1u);
  EXPECT_FALSE(services_->Requests("component").empty());
  ExpectInstalled();
  EXPECT_EQ(RegReadString(os::HKEY_LOCAL_MACHINE, kProductKey, L"ExperimentId", L""), L"exp-7");
  EXPECT_EQ(RegReadQword(os::HKEY_LOCAL_MACHINE, kProductKey, L"ClientType", 9), 0u);

  // Each setup ran once with the exact switches.
  const auto setups = SetupLog();
  ASSERT_EQ(setups.size(), 3u);
  for (const auto& s : setups)
    EXPECT_EQ(s["argv"], json({"--install", "1", "--no-create-desktop-link", "1", "--no-create-start-menu-link", "1"}));

  // The SDK process saw the run's statuses in order, the last download
  // report at 100 percent of the total.
  const auto packets = sdk.Packets(80001);
  EXPECT_EQ(Statuses(packets),
            (std::vector<std::string>{"INIT", "active", "complete", "BeginInstall", "Installing", "Installed"}));
  bool full = false;
  for (const auto& p : packets)
    full |= p["data"]["status"] == "active" && p["data"]["percent"] == "100.000000" &&
            p["data"]["completedLength"] == p["data"]["totalLength"];
  EXPECT_TRUE(full);
  EXPECT_TRUE(fs::exists(os::ToHostPath(MultiInst::Instance().GetAppDataSubdir(4)) / "install_states.db"));
  const std::string log = Log();
  for (const char* line :
       {"update api try 1 of 15: http code 200, error code 0", "request compinfo success", "download success store",
        "install success subsystem", "set post registery success", "report event: installer_install_complete"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  // The SDK process listens on its global channel only: the statuses sent to
  // its local one find no receiver, which the log notes once per channel.
  std::vector<std::string> notes;
  std::string line_text;
  for (std::istringstream lines(log); std::getline(lines, line_text);) {
    const auto at = line_text.find("]: send: no receiver on channel ");
    if (at != std::string::npos) notes.push_back(line_text.substr(at));
  }
  EXPECT_FALSE(notes.empty()) << log;
  EXPECT_EQ(std::set<std::string>(notes.begin(), notes.end()).size(), notes.size()) << log;
  EXPECT_EQ(log.find("compare magic failed"), std::string::npos);
  EXPECT_NE(log.find("no parameter block stamped on this program; using defaults"), std::string::npos);

  // The second run finds the platform installed, completes at once and
  // asks nothing of the services.
  const auto again = RunInstaller({"--mode", "2", "--engine-type", "1"});
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, 0);
  EXPECT_EQ(services_->Requests("client_update").size(), 1u);
  EXPECT_NE(Log().find("[startup] platform installed"), std::string::npos);
  // Both runs opened the store: the first started it with its URL, the
  // second started it again or handed the URL to the running one (10003).
  const auto store_opened = [] {
    int opened = 0;
    for (bool global : {false, true}) {
      for (const auto& e : engine_test::PeerRecord(10001, global)) {
        if (e.at("event") == "start" && e.at("argv").dump().find("--pseudo-protocol") != std::string::npos) ++opened;
      }
      opened += static_cast<int>(engine_test::PeerPackets(10001, global, 10003).size());
    }
    return opened;
  };
  EXPECT_TRUE(testing_support::WaitUntil([&] { return store_opened() >= 2; }, std::chrono::seconds(20)))
      << store_opened();
}

// The policy service answers as it usually does, naming no digest: the new
// installer from the maker's download host (over verified TLS) is started
// with self-update off, and this one ends at once with 0, installing
// nothing.
TEST_F(InstallE2ETest, SelfUpdateHandsOverToTheNewInstallerFromTheMakersHost) {
  StartServices(
      [](json& s) {
        s["installer"] = {{"file", "new.exe"}};
      },
      600, {{"new.exe", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$KELVARS_MACHINE_ROOT/new_installer.txt\"\n"}});
  const auto code = RunInstaller(kSilentInstall);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0) << Log();
  const fs::path record = os::MachineRoot() / "new_installer.txt";
  EXPECT_TRUE(testing_support::WaitUntil([&] { return !testing_support::ReadFile(record).empty(); })) << Log();
  EXPECT_EQ(testing_support::ReadFile(record), "--disable-self-update\n1\n");
  EXPECT_NE(Log().find("self update, exit..."), std::string::npos) << Log();
  EXPECT_EQ(services_->Requests("installer").size(), 1u);
  EXPECT_TRUE(services_->Requests("client_update").empty());
}

// A user's start (no --mode) on a machine where the platform is installed,
// with the maker's services down: the window front end finds the platform
// installed and complete, runs no engine and changes nothing of the install.
TEST_F(InstallE2ETest, AnOfflineRerunWithoutOptionsKeepsTheInstalledState) {
  StartServices();
  const auto code = RunInstaller(kSilentInstall);
  ASSERT_TRUE(code.has_value());
  ASSERT_EQ(*code, 0) << Log();
  const auto exported = [] {
    std::wstring all;
    for (os::HKEY root : {os::HKEY_LOCAL_MACHINE, os::HKEY_CURRENT_USER}) {
      for (const wchar_t* key : {kProductKey, kUninstallKey}) {
        std::wstring text;
        os::RegExportKey(root, key, &text);
        // The IPC delivery counters ("ipc_send_analysis", ...) count the
        // store's opening, which a rerun does; they are no install state.
        std::wistringstream lines(text);
        for (std::wstring line; std::getline(lines, line);)
          if (!line.starts_with(L"\"ipc_")) all += line + L"\n";
      }
    }
    return all;
  };
  const std::wstring before = exported();
  services_.reset();  // every service and the download host are gone

  const auto again = RunInstaller({});
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, 0) << Log();
  EXPECT_EQ(exported(), before);
  ExpectInstalled();
  EXPECT_NE(Log().find("kelvars already install"), std::string::npos);
  EXPECT_EQ(Log().find("request compinfo fail"), std::string::npos);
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

// Every try of the update request fails to get an answer (15 with libcurl,
// 2 s apart, then the WinHTTP fallback, whose client makes three attempts
// at a dropped connection): exit code 1, nothing fetched.
TEST_F(InstallE2ETest, ServiceUnreachableEndsWithOneAfterEveryTry) {
  StartServices([](nlohmann::json& s) { s["faults"]["client_update"] = {{"mode", "close"}}; });
  const auto code = RunInstaller(kSilentInstall);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 1) << Log();
  EXPECT_EQ(services_->Requests("client_update").size(), 18u);
  EXPECT_TRUE(services_->Requests("component").empty());
  EXPECT_FALSE(MultiInst::Instance().IsInstalled());
  const std::string log = Log();
  EXPECT_NE(log.find("curl post error"), std::string::npos) << log;
  EXPECT_NE(log.find("winhttp post error"), std::string::npos) << log;
  EXPECT_NE(log.find("[BadExit]: request compinfo fail"), std::string::npos) << log;
}

// An install killed after the store's setup wrote its version is not
// taken for an installed platform: the next run installs everything again.
TEST_F(InstallE2ETest, KilledAfterTheStoreSetupIsNotInstalledAndTheRerunInstalls) {
  StartServices();
  ::setenv("KELVARS_FAKE_SETUP_SLEEP_engine", "60", 1);
  {
    InstallerRun run(kSilentInstall);
    ASSERT_TRUE(WaitUntil([] { return SetupLog().size() == 2; }, 120s)) << Log();
    run.Kill();
    ASSERT_TRUE(run.WaitFor(10s));
    ::kill(SetupLog()[1]["pid"].get<int>(), SIGKILL);  // the engine's setup, left waiting
    EXPECT_TRUE(run.WaitAllEnded(30s));
  }
  ::unsetenv("KELVARS_FAKE_SETUP_SLEEP_engine");
  const std::wstring store_key = std::wstring(kProductKey) + L"\\Kelvars";
  EXPECT_EQ(RegReadString(os::HKEY_LOCAL_MACHINE, store_key, L"Version", L""), L"5.1.20.1001");
  EXPECT_TRUE(MultiInst::Instance().InstallUnfinished());
  EXPECT_FALSE(MultiInst::Instance().IsInstalled());

  const auto code = RunInstaller(kSilentInstall);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0) << Log();
  ExpectInstalled();
  EXPECT_EQ(SetupLog().size(), 5u);  // the two of the killed run, then all three
  EXPECT_EQ(services_->Requests("client_update").size(), 2u);
}

// With an SDK product the component list is also stored per channel. The
// service's list wins over a stored one, which it replaces; the stored list
// is used only when the service gives none.
class OemListTest : public InstallE2ETest {
 protected:
  static constexpr std::uint64_t kChannel = 2000;
  // A list of the fake components in another main version, stored for the
  // channel before the run.
  void StoreList(const std::string& version, bool downloadable) {
    nlohmann::json list = {{"version", version}, {"exp_id", "stored"}, {"components", nlohmann::json::array()}};
    for (const auto& c : manifest_) {
      nlohmann::json record = c;
      record.erase("file");
      record["url"] = "https://dl.kelvars.example/components/" +
                      (downloadable ? c["file"].get<std::string>() : std::string("gone.7z"));
      list["components"].push_back(record);
    }
    oem::OemTable().SetClientUpdateInfoJson(kChannel, list);
  }
  static std::string StoredVersion() {
    const auto stored = oem::OemTable().GetClientUpdateInfoJson(kChannel);
    return stored ? stored->value("version", "") : "<none>";
  }
  const std::vector<std::string> args_ = {"--mode", "2", "--engine-type", "1", "--sdk-product", "kxsdk"};
};

TEST_F(OemListTest, TheServiceListWinsAndReplacesTheStoredOne) {
  StoreList("5.0.9.1", false);
  StartServices();
  const auto code = RunInstaller(args_);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0) << Log();
  EXPECT_EQ(services_->Requests("client_update").size(), 1u);
  ExpectInstalled(L"5.1.20.1001");
  EXPECT_EQ(StoredVersion(), "5.1.20.1001");
}

TEST_F(OemListTest, TheStoredListStandsInWhenTheServiceGivesNone) {
  StoreList("5.0.9.1", true);
  StartServices([](nlohmann::json& s) { s["faults"]["client_update"] = {{"mode", "code"}, {"code", 5}}; });
  const auto code = RunInstaller(args_);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0) << Log();
  EXPECT_EQ(services_->Requests("client_update").size(), 1u);
  ExpectInstalled(L"5.0.9.1");
  EXPECT_EQ(StoredVersion(), "5.0.9.1");
}

}  // namespace
}  // namespace engine_test
