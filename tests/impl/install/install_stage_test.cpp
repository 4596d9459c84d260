// The install stage of a real engine with the fake components: every
// observable of a successful install, the failure table with the state a
// failure leaves and a clean rerun after it, cancel and the time limit of a
// setup, refused component names, and the small pure steps.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "global_config/global_config.h"
#include "os/base/machine.h"
#include "os/file/path.h"
#include "os/registry/registry.h"
#include "platform/multi_inst.h"
#include "platform/registry_values.h"
#include "tests/impl/install/engine_fixture.h"
#include "tests/support/test_machine.h"
#include "tests/support/wait.h"

namespace engine_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr wchar_t kProductKey[] = L"SOFTWARE\\Mirelta\\Kelvars";
constexpr wchar_t kUninstallKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kelvars";
const std::vector<std::string> kSetupArgv = {
    "--install", "1", "--no-create-desktop-link", "1", "--no-create-start-menu-link", "1"};

std::wstring ReadSz(os::HKEY root, const std::wstring& key, const std::wstring& name) {
  return RegReadString(root, key, name, L"<missing>");
}

class InstallStageTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    g_global_config->options.params.Update([](InstallParams& p) { p.kelvars_main_version = "5.1.20.1001"; });
  }
  // A whole run (download and install) of the components, their archives
  // already in the download folder with the right MD5.
  std::int32_t RunWith(const std::vector<FakeComponent>& components) {
    PlaceArchives(components);
    engine_ = MakeEngine();
    engine_->SetComponents(Records(components));
    return engine_->Run();
  }
  void ExpectInstalled() {
    EXPECT_EQ(engine_->state(), 8);
    const fs::path app = InstallRoot() / "Application";
    for (const char* f : {"Uninstall.exe", "ZeruzudEzererod.exe", "resources/icon/apk.ico",
                          "5.1.20.1001/DurarorEdava.exe", "5.1.20.1001/Kelvars.exe", "5.1.20.1001/store_ui_dll.dll"})
      EXPECT_TRUE(fs::exists(app / f)) << f;
    EXPECT_TRUE(MultiInst::Instance().IsInstalled());
    EXPECT_EQ(ReadSz(os::HKEY_LOCAL_MACHINE, kProductKey, L"Version"), L"5.1.20.1001");
    EXPECT_EQ(ReadSz(os::HKEY_CURRENT_USER, kProductKey, L"Version"), L"5.1.20.1001");
  }
  std::unique_ptr<Install> engine_;
};

TEST_F(InstallStageTest, InstallsEveryComponentAndWritesThePlatformState) {
  const auto components = MakeComponents();
  EXPECT_EQ(0, RunWith(components));
  EXPECT_EQ(g_global_config->error.exit_code.load(), 0);
  ExpectInstalled();

  // Each component unpacked into its folder under the data root and set up
  // once with the exact switches.
  for (const char* name : {"store", "engine", "subsystem"})
    EXPECT_TRUE(fs::exists(DataRoot() / "Component" / name / "Setup.exe")) << name;
  const auto setups = SetupLog();
  ASSERT_EQ(setups.size(), 3u);
  EXPECT_EQ(setups[0]["component"], "store");
  EXPECT_EQ(setups[2]["component"], "subsystem");
  for (const auto& s : setups) EXPECT_EQ(s["argv"].get<std::vector<std::string>>(), kSetupArgv) << s.dump();

  // Registry values of the stage.
  EXPECT_EQ(ReadSz(os::HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath"), g_global_config->folders.install_root.Get());
  EXPECT_EQ(ReadSz(os::HKEY_LOCAL_MACHINE, kProductKey, L"DorudizAvav"), L"C:\\DorudizAvav");
  EXPECT_EQ(RegReadQword(os::HKEY_CURRENT_USER, L"SOFTWARE\\Mirelta\\Kelvars\\Kelvars", L"BrandCode", 7), 0u);
  EXPECT_EQ(RegReadQword(os::HKEY_LOCAL_MACHINE, kProductKey, L"ClientType", 7), 0u);  // engine and subsystem
  EXPECT_EQ(RegReadQword(os::HKEY_LOCAL_MACHINE, L"SOFTWARE\\Mirelta\\Kelvars\\Settings\\DurarorEdava",
                         L"KelvarsAutoStartSwitch", 7),
            1u);
  const std::wstring app = g_global_config->folders.install_root.Get() + L"\\Application";
  EXPECT_EQ(ReadSz(os::HKEY_LOCAL_MACHINE, kUninstallKey, L"UninstallString"),
            L"\"" + app + L"\\Uninstall.exe\" --oem-uninstall=0");
  EXPECT_EQ(ReadSz(os::HKEY_LOCAL_MACHINE, kUninstallKey, L"DisplayIcon"), app + L"\\Uninstall.exe");
  EXPECT_EQ(ReadSz(os::HKEY_LOCAL_MACHINE, kUninstallKey, L"DisplayName"), L"Mirelta Vexqo");
  EXPECT_EQ(ReadSz(os::HKEY_LOCAL_MACHINE, kUninstallKey, L"DisplayVersion"), L"5.1.20.1001");
  EXPECT_EQ(ReadSz(os::HKEY_CLASSES_ROOT, L"Kelvars", L""), L"Kelvars class");
  EXPECT_NE(ReadSz(os::HKEY_CLASSES_ROOT, L"Kelvars\\shell\\open\\command", L"").find(app + L"\\ZeruzudEzererod.exe"),
            std::wstring::npos);

  // The front end saw the start, the install stage with one record per
  // component, its end and the completion.
  EXPECT_EQ(Kinds(*front_), (std::vector<int>{1, 5, 6, 7, 8}));
  std::vector<double> percents;
  for (const auto& s : front_->Copy(front_->states))
    if (s.kind == 6) {
      EXPECT_EQ(s.component_count, 3u);
      percents.push_back(*s.percent);
    }
  ASSERT_EQ(percents.size(), 3u);
  EXPECT_NEAR(percents[0], 33.33, 0.01);
  EXPECT_NEAR(percents[2], 100.0, 0.01);
}

TEST_F(InstallStageTest, AutoStartMarketZeroAddsNoCreateServiceAndTurnsTheSwitchOff) {
  g_global_config->options.params.Update([](InstallParams& p) { p.auto_start_market = 0; });
  EXPECT_EQ(
      SetupCommandLine(0),
      L"--install \"1\" --no-create-desktop-link \"1\" --no-create-service \"\" --no-create-start-menu-link \"1\" ");
  EXPECT_EQ(SetupCommandLine(1), L"--install \"1\" --no-create-desktop-link \"1\" --no-create-start-menu-link \"1\" ");
  EXPECT_EQ(0, RunWith(MakeComponents()));
  const auto setups = SetupLog();
  ASSERT_EQ(setups.size(), 3u);
  EXPECT_EQ(setups[1]["argv"].get<std::vector<std::string>>(),
            (std::vector<std::string>{"--install", "1", "--no-create-desktop-link", "1", "--no-create-service", "",
                                      "--no-create-start-menu-link", "1"}));
  EXPECT_EQ(RegReadQword(os::HKEY_LOCAL_MACHINE, L"SOFTWARE\\Mirelta\\Kelvars\\Settings\\DurarorEdava",
                         L"KelvarsAutoStartSwitch", 7),
            0u);
}

// One row per failure of the stage: its exit code and detail, the state it
// leaves (run failed, product keys gone so the platform does not count as
// installed), then a rerun with the cause removed installs cleanly.
TEST_F(InstallStageTest, FailureTableAndACleanRerunAfterEachFailure) {
  struct Row {
    const char* name;
    std::string fake_args;
    std::function<void()> break_it;
    std::function<void()> mend_it;
    int exit_code;
    int detail_code_0;  // -1: not checked
    const char* error_message;
  };
  const fs::path resources = Host(MultiInst::Instance().GetInstallerTempDir(2));
  const Row rows[] = {
      {"corrupt archive with the right md5", "--corrupt engine", nullptr, nullptr, 5, -1, nullptr},
      {"type 1 without apk.ico", "--omit-apk-ico", nullptr, nullptr, 9, -1, "apk.ico"},
      {"setup exits 3", "", [] { ::setenv("KELVARS_FAKE_SETUP_EXIT_engine", "3", 1); },
       [] { ::unsetenv("KELVARS_FAKE_SETUP_EXIT_engine"); }, 3, 3, nullptr},
      {"setup missing", "--no-setup subsystem", nullptr, nullptr, 3, 2, nullptr},
      {"codec library not writable", "",
       [&] {
         fs::remove_all(resources);
         fs::create_directories(resources.parent_path());
         testing_support::WriteFile(resources, "a file where the folder belongs");
       },
       [&] { fs::remove(resources); }, 8, -1, nullptr},
      {"registry step fails", "", [] { ::setenv("KELVARS_ELEVATED", "0", 1); },
       [] { ::setenv("KELVARS_ELEVATED", "1", 1); }, 4, -1, nullptr},
  };
  const auto good = MakeComponents();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    g_global_config->error.exit_code = 0;
    g_global_config->error.detail_code_0 = 0;
    if (row.break_it) row.break_it();
    const auto broken = row.fake_args.empty() ? good : MakeComponents(row.fake_args);
    EXPECT_NE(0, RunWith(broken));
    if (row.mend_it) row.mend_it();
    EXPECT_EQ(engine_->state(), 100);
    EXPECT_EQ(g_global_config->error.exit_code.load(), row.exit_code);
    if (row.detail_code_0 >= 0) {
      EXPECT_EQ(g_global_config->error.detail_code_0.load(), row.detail_code_0);
    }
    if (row.error_message) {
      EXPECT_EQ(g_global_config->error.error_message.Get(), std::string(row.error_message));
    }
    EXPECT_EQ(ReadSz(os::HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath"), L"<missing>");
    EXPECT_FALSE(MultiInst::Instance().IsInstalled());

    g_global_config->error.exit_code = 0;
    EXPECT_EQ(0, RunWith(good));
    EXPECT_EQ(g_global_config->error.exit_code.load(), 0);
    ExpectInstalled();
    // Uninstalled again for the next row: the product keys go.
    DeleteRegKeyTree(os::HKEY_LOCAL_MACHINE, kProductKey);
    DeleteRegKeyTree(os::HKEY_CURRENT_USER, kProductKey);
  }
}

// A setup that hangs is ended: by Cancel (102, the run cancelled) or by the
// time limit (3, with ERROR_TIMEOUT). Either way its process is gone.
TEST_F(InstallStageTest, SlowSetupEndsOnCancelAndAtTheTimeLimit) {
  const auto components = MakeComponents();
  ::setenv("KELVARS_FAKE_SETUP_SLEEP_store", "120", 1);
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "cancel" : "time limit");
    g_global_config->error.exit_code = 0;
    fs::remove(os::MachineRoot() / "fake-components" / "setup.log");
    timings_.setup.limit = cancel ? 120s : 5s;
    auto run = std::async(std::launch::async, [&] { return RunWith(components); });
    testing_support::WaitUntil([&] { return !SetupLog().empty(); }, 60s, 20ms);
    ASSERT_EQ(SetupLog().size(), 1u);
    const int pid = SetupLog()[0]["pid"];
    const auto start = std::chrono::steady_clock::now();
    if (cancel) engine_->Cancel();
    ASSERT_EQ(run.wait_for(30s), std::future_status::ready);
    EXPECT_NE(run.get(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
    EXPECT_NE(::kill(pid, 0), 0) << "the setup still runs";
    EXPECT_EQ(engine_->state(), cancel ? 101 : 100);
    EXPECT_EQ(g_global_config->error.exit_code.load(), cancel ? 102 : 3);
    if (!cancel) {
      EXPECT_EQ(g_global_config->error.detail_code_0.load(), 1460);
    }
  }
  ::unsetenv("KELVARS_FAKE_SETUP_SLEEP_store");
}

// A name that is not one plain path element would make the engine remove
// or write outside its folders: the list is refused before anything runs.
TEST_F(InstallStageTest, ComponentNamesThatLeaveTheirFolderAreRefused) {
  const fs::path victim = Host(L"C:\\victim");
  fs::create_directories(victim);
  testing_support::WriteFile(victim / "keep.txt", "must survive");
  fs::create_directories(DataRoot() / "Component");
  testing_support::WriteFile(DataRoot() / "keep.txt", "must survive");
  const char* names[] = {"..", "..\\..\\victim", "../../victim", "C:\\victim", "/victim", "Z:\\tmp", "", "a:b"};
  auto components = MakeComponents();
  PlaceArchives(components);
  for (const char* name : names) {
    SCOPED_TRACE(name);
    g_global_config->error.exit_code = 0;
    auto list = Records(components);
    list[0].name = name;
    auto engine = MakeEngine();
    engine->SetComponents(list);
    EXPECT_NE(engine->Run(), 0);
    EXPECT_EQ(g_global_config->error.exit_code.load(), 6);
    EXPECT_EQ(engine->state(), 100);
  }
  EXPECT_EQ(testing_support::ReadFile(victim / "keep.txt"), "must survive");
  EXPECT_EQ(testing_support::ReadFile(DataRoot() / "keep.txt"), "must survive");
  EXPECT_TRUE(SetupLog().empty());
  for (const char* ok : {"store", "Kelvars 5.1", "engine.v2", "..x", "组件"})
    EXPECT_TRUE(IsSafeComponentName(ok)) << ok;
}

// Install only (action 2) without a list to install is a failure, not a
// success with nothing done.
TEST_F(InstallStageTest, InstallOnlyWithoutAListFails) {
  g_global_config->options.install_action = 2;
  auto engine = MakeEngine();
  EXPECT_NE(engine->Run(), 0);
  EXPECT_EQ(engine->state(), 100);
  EXPECT_EQ(g_global_config->error.exit_code.load(), 6);
  EXPECT_NE(LogText().find("request compinfo fail"), std::string::npos);
}

// The unpack removes what an earlier run left in the folder, keeps the
// execute bits of the archive, and returns its result: the error record
// (an exit code from before) is not its to touch.
TEST_F(InstallStageTest, UnpackReplacesTheFolderKeepsModesAndReturnsItsResult) {
  const auto components = MakeComponents();
  PlaceArchives(components);
  ASSERT_TRUE(ReleaseUnzipTool(UnzipToolPath()).ok());
  const std::wstring folder = ComponentFolder(components[0].record);
  testing_support::WriteFile(Host(folder) / "stale.txt", "left by an earlier run");
  g_global_config->error.exit_code = 1;
  EXPECT_TRUE(UnzipComponent(components[0].record, folder, UnzipToolPath()).ok());
  EXPECT_FALSE(fs::exists(Host(folder) / "stale.txt"));
  const auto perms = fs::status(Host(folder) / "Setup.exe").permissions();
  EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);

  const auto corrupt = MakeComponents("--corrupt store");
  PlaceArchives(corrupt);
  const StepResult failed = UnzipComponent(corrupt[0].record, folder, UnzipToolPath());
  EXPECT_EQ(failed.exit_code, 5);
  EXPECT_NE(failed.detail_code_0.value_or(0), 0);
  EXPECT_EQ(g_global_config->error.exit_code.load(), 1);
  EXPECT_EQ(g_global_config->error.detail_code_0.load(), 0);
}

}  // namespace
}  // namespace engine_test
