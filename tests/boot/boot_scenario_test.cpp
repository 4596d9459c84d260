// The start-up and shut-down sequence of the real RuzivivEzodidori.exe, one
// scenario per row, each in the fresh machine root of its test process: the
// exit code, the log lines that matter, every shut-down step in order, the
// firewall rule present during the run and gone after it, "svid" in the
// registry and the "install-resources" folder.
//
// The downloader-policy host is mapped to a socket of the test. The
// installer's first request holds it at a known point of start-up (after the
// firewall rule, before the single-instance test); the test looks at the
// machine then and closes the connection, so the self-update check fails
// the way an unreachable service makes it fail.
//
// The program carries the installer's skin (ZIPRES 102), which start-up
// opens as the UI library's skin zip. No display is given: a start that
// would show the main window ends before anything starts.
#include <SQLiteCpp/SQLiteCpp.h>
#include <arpa/inet.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "os/base/text.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "os/net/firewall.h"
#include "os/net/network.h"
#include "os/registry/registry.h"
#include "platform/component_type.h"
#include "platform/multi_inst.h"
#include "platform/registry_values.h"
#include "platform/service_hosts.h"
#include "platform/shell_integration.h"
#include "tests/support/child_process.h"
#include "tests/support/test_machine.h"
#include "tests/support/wait.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {

constexpr char kInstaller[] = KELVARS_INSTALLER_EXE;
constexpr char kHolder[] = KELVARS_MUTEX_HOLDER;
constexpr char kWmic[] = KELVARS_WMIC_EXE;

// A listening socket on 127.0.0.1 that the policy host is mapped to.
class PolicyListener {
 public:
  PolicyListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return;
    port_ = ntohs(addr.sin_port);
  }
  ~PolicyListener() {
    if (fd_ >= 0) ::close(fd_);
  }
  std::uint16_t port() const { return port_; }
  // The next connection, or -1 when none came within the time.
  int Accept(std::chrono::milliseconds timeout) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) != 1) return -1;
    return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// A child holding an installer mutex until the object goes.
class MutexHolder {
 public:
  MutexHolder(const std::string& name, bool global) {
    const fs::path ready = fs::temp_directory_path() / fmt::format("boot-holder-{}", ::getpid());
    fs::remove(ready);
    holder_ = std::make_unique<testing_support::ChildProcess>(
        kHolder, std::vector<std::string>{name, global ? "1" : "0", ready.string()});
    testing_support::WaitUntil([&] { return fs::exists(ready); }, std::chrono::seconds(10));
    state_ = ReadFile(ready);
    fs::remove(ready);
  }
  const std::string& state() const { return state_; }

 private:
  std::unique_ptr<testing_support::ChildProcess> holder_;
  std::string state_;
};

// The "device_id" of the events the run left in its request database
// (those reported before the analytics set-up have none).
std::set<std::string> QueuedDeviceIds() {
  const std::wstring db =
      os::GetKnownFolder(os::KnownFolder::kRoamingAppData) + L"\\Mirelta\\pellix\\px_kelvars_installer_0e.db";
  SQLite::Database database(os::ToHostPath(db).string(), SQLite::OPEN_READONLY);
  SQLite::Statement rows(database, "SELECT event_content FROM pellix_events");
  std::set<std::string> ids;
  while (rows.executeStep()) ids.insert(nlohmann::json::parse(rows.getColumn(0).getString()).value("device_id", ""));
  ids.erase("");
  return ids;
}

enum class Setup {
  kNone,
  kHoldNormal,
  kHoldDownloadOnlyLocal,
  kPlatformInstalled,
  kPlatformNeedsRepair,
  kFirstInstallerRuns,  // a first installer holds the mutex and has added its firewall rule
};

struct Scenario {
  const char* name;
  std::vector<std::string> args;
  const char* elevated;  // KELVARS_ELEVATED of the installer
  Setup setup;
  int exit_code;
  bool front_end_runs;  // start-up went through (svid, front end, install-resources removed)
  bool policy_request;
  bool svid_hklm;
  std::vector<std::string> log_has;
  std::vector<std::string> log_lacks;
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

const std::vector<std::string> kShutdownSteps = {
    "[Uninitialize]: [shutdown] 1/7 stage report", "[Uninitialize]: [shutdown] 2/7 ipc",
    "[Uninitialize]: [shutdown] 3/7 com",          "[Uninitialize]: [shutdown] 4/7 ",
    "[Uninitialize]: [shutdown] 5/7 reporter",     "[Uninitialize]: [shutdown] 6/7 analytics transport",
    "[Uninitialize]: [shutdown] 7/7 log end",      "]  log end\n"};

const Scenario kScenarios[] = {
    {"SilentRunOnFreshMachine",
     {"--mode", "2"},
     "1",
     Setup::kNone,
     1,
     true,
     true,
     true,
     {"[cmd]: ",
      "--mode 2",
      "[startup] firewall rule \"Kelvars Installer\" added for ",
      "report event: installer_stage {\"begin\": \"1\", \"duration\": \"0\", \"state\": \"0\", \"type\": \"0\"}",
      "[IsNeedSelfUpdate]: http request fail, error_code: ",
      "[startup] ipc client type 10008",
      "[startup] single-instance mutex: Global\\RuzivivEzodidori.exe\n",
      "front end: silent",
      "engine: Install",
      "report event: common_action",
      "\"state\": \"start\"",
      "[NotifyStart]: NotifyStart",
      "[BadExit]: request compinfo fail",
      "report event: dt_error",
      "\"error_code\": \"1\"",
      "install_task exit, success",
      "the run did not complete; no shortcuts are created",
      "report event: installer_stage {\"begin\": \"0\"",
      "report event: env_status",
      "\"source\": \"RuzivivEzodidori.exe\""},
     {"cannot run [wmic", "self update, exit...", "fatal: CoInitializeEx fail", "another installer is running"}},
    {"WindowedStartWithoutDisplayStartsNothing",
     {},
     "0",
     Setup::kNone,
     105,
     false,
     false,
     false,
     {"the installer window needs a display (DISPLAY is not set). Nothing was installed.", "--mode 2"},
     {"front end:", "NotifyStart", "single-instance mutex", "firewall rule \"Kelvars Installer\" added",
      "IsNeedSelfUpdate"}},
    {"SdkWindowWithoutDisplayStartsNothing",
     {"--sdk-product", "Sarnu", "--install-ui", "1"},
     "0",
     Setup::kHoldNormal,
     105,
     false,
     false,
     false,
     {"the installer window needs a display (DISPLAY is not set)"},
     {"front end:", "single-instance mutex", "another installer is running"}},
    {"SecondInstanceSilent",
     {"--mode", "2"},
     "1",
     Setup::kHoldNormal,
     0,
     false,
     true,
     false,
     {"another installer is running; this one ends (exit code stored: 101)", "\"error_code\": \"101\""},
     {"[message box]", "can be brought", "front end:"}},
    {"PlatformInstalledSkipsTheMutex",
     {"--mode", "2"},
     "1",
     Setup::kPlatformInstalled,
     0,
     true,
     true,
     true,
     {"[startup] platform installed: no single-instance test", "front end: silent", "engine: Install",
      "\"state\": \"start\"", "\"state\": \"complete\"",
      "open store \"kelvars://client/windowActive?vxq_downloader_channel_id="},
     {"single-instance mutex", "NotifyStart", "report event: dt_error", "start-menu shortcut"}},
    {"SilentRepairFallsThroughToTheWindowThatNeedsADisplay",
     {"--mode", "2"},
     "0",
     Setup::kPlatformNeedsRepair,
     105,
     false,
     false,
     false,
     {"the installer window needs a display (DISPLAY is not set)"},
     {"front end:", "engine: Reinstall", "[BadExit]"}},
    {"DownloadOnlyElevated",
     {"--mode", "2", "--install-action", "1"},
     "1",
     Setup::kHoldNormal,  // a normal installer runs: no collision
     1,
     true,
     true,
     true,
     {"[startup] ipc client type 10011", "[startup] single-instance mutex: Global\\RuzivivEzodidori.exe-2000",
      "front end: silent", "[BadExit]: request compinfo fail"},
     {"another installer is running", "CreateLinksAfterInstall"}},
    {"DownloadOnlyNotElevated",
     {"--mode", "2", "--install-action", "1"},
     "0",
     Setup::kNone,
     1,
     true,
     true,
     false,
     {"[startup] ipc client type 10011", "[startup] single-instance mutex: RuzivivEzodidori.exe-2000",
      "front end: silent"},
     {"Global\\RuzivivEzodidori.exe-2000", "another installer is running"}},
    {"SecondDownloadOnlyNotElevated",
     {"--mode", "2", "--install-action", "1"},
     "0",
     Setup::kHoldDownloadOnlyLocal,
     0,
     false,
     true,
     false,
     {"[startup] single-instance mutex: RuzivivEzodidori.exe-2000",
      "another installer is running; this one ends (exit code stored: 101)"},
     {"front end:", "[message box]"}},
    {"SecondInstanceKeepsTheFirstInstallersRule",
     {"--mode", "2"},
     "1",
     Setup::kFirstInstallerRuns,
     0,
     false,
     true,
     false,
     {"another installer is running; this one ends (exit code stored: 101)",
      "[startup] firewall rule \"Kelvars Installer\" kept for ",
      "[shutdown] 4/7 no firewall rule of this process to remove"},
     {"firewall rule \"Kelvars Installer\" removed"}},
    {"DisableSelfUpdate",
     {"--mode", "2", "--disable-self-update", "1"},
     "1",
     Setup::kNone,
     1,
     true,
     false,
     true,
     {"[startup] self-update check skipped (disable-self-update)", "front end: silent"},
     {"http request fail", "installer_update"}},
};

class BootScenario : public testing::TestWithParam<Scenario> {};

bool IsHex32(const std::wstring& s) {
  if (s.size() != 32) return false;
  for (wchar_t c : s)
    if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'))) return false;
  return true;
}

TEST_P(BootScenario, RunsStartUpAndShutDown) {
  const Scenario& s = GetParam();
  ::setenv("KELVARS_ELEVATED", "1", 1);
  MultiInst& inst = MultiInst::Instance();
  inst.Init(L"Kelvars");

  // Our "wmic" stand-in in the machine's System32, for the board probe.
  const fs::path system32 = os::ToHostPath(os::GetKnownFolder(os::KnownFolder::kSystem));
  fs::create_directories(system32);
  fs::copy_file(kWmic, system32 / "wmic", fs::copy_options::overwrite_existing);

  // A stale working folder from an earlier run.
  const fs::path resources = os::ToHostPath(inst.GetInstallerTempDir(2));
  WriteFile(resources / "7za.dll", "stale");

  std::optional<MutexHolder> holder;
  const std::wstring program = os::FromHostPath(fs::path(kInstaller));
  if (s.setup == Setup::kHoldNormal || s.setup == Setup::kFirstInstallerRuns) {
    holder.emplace("RuzivivEzodidori.exe", true);
    ASSERT_EQ(holder->state(), "taken");
    if (s.setup == Setup::kFirstInstallerRuns) {
      ASSERT_TRUE(AddOrUpdateFirewallRule(L"Kelvars Installer", program));
    }
  } else if (s.setup == Setup::kHoldDownloadOnlyLocal) {
    holder.emplace("RuzivivEzodidori.exe-2000", false);
    ASSERT_EQ(holder->state(), "taken");
  } else if (s.setup == Setup::kPlatformInstalled || s.setup == Setup::kPlatformNeedsRepair) {
    const std::wstring key = inst.GetRegistryKey(ComponentType::kStore);
    ASSERT_TRUE(RegWriteString(os::HKEY_CURRENT_USER, key, L"Version", L"5.2.0.1"));
    // Brand 10 without its store UI library: the platform needs repair.
    if (s.setup == Setup::kPlatformNeedsRepair) {
      ASSERT_TRUE(RegWriteQword(os::HKEY_CURRENT_USER, key, L"BrandCode", 10));
    }
    const fs::path dir = os::ToHostPath(inst.GetComponentInstallDir(ComponentType::kStore));
    WriteFile(dir / "DurarorEdava.exe", "x");
    WriteFile(dir / "Kelvars.exe", "x");
    ASSERT_TRUE(inst.IsInstalled());
    // Another installer runs too: an installed platform takes no mutex.
    holder.emplace("RuzivivEzodidori.exe", true);
  }

  PolicyListener listener;
  ASSERT_NE(listener.port(), 0);
  ASSERT_TRUE(os::SetNetworkMapping(hosts::kApi, 443, "127.0.0.1", listener.port()));

  testing_support::ChildProcess installer(
      kInstaller, s.args,
      testing_support::ChildOptions().Env({std::string("KELVARS_ELEVATED=") + s.elevated, "DISPLAY=", "KELVARS_GUI="}));
  ASSERT_GT(installer.pid(), 0);

  // The run adds its own rule when elevated and no installer has one yet.
  const bool adds_rule = std::string(s.elevated) == "1" && s.setup != Setup::kFirstInstallerRuns;
  const bool rule_during_run = adds_rule || s.setup == Setup::kFirstInstallerRuns;
  if (s.policy_request) {
    const int conn = listener.Accept(std::chrono::seconds(60));
    ASSERT_GE(conn, 0) << "no downloader-policy request";
    // The installer waits on its request: the rule is there now (without
    // elevation the machine's rules stay as they were).
    os::FirewallRule rule;
    if (rule_during_run) {
      EXPECT_EQ(os::FirewallGetRule(L"Kelvars Installer", &rule), os::S_OK);
      EXPECT_TRUE(rule.enabled);
      ASSERT_TRUE(rule.application.has_value());
      EXPECT_TRUE(os::wpath::Equal(*rule.application, program));
    } else {
      EXPECT_NE(os::FirewallGetRule(L"Kelvars Installer", &rule), os::S_OK);
    }
    ::close(conn);
  }
  // Later requests (the fallback client) are closed the same way until the
  // installer has ended.
  std::atomic<bool> ended{false};
  std::atomic<int> later_requests{0};
  std::thread closer([&] {
    while (!ended) {
      const int fd = listener.Accept(std::chrono::milliseconds(50));
      if (fd >= 0) {
        ++later_requests;
        ::close(fd);
      }
    }
  });
  // The exit code, or nothing when the installer did not end in time.
  const auto exit = installer.WaitExit(std::chrono::seconds(90));
  const std::optional<int> code = exit ? std::optional<int>(exit->code()) : std::nullopt;
  ended = true;
  closer.join();
  ASSERT_TRUE(code.has_value()) << "the installer did not end";
  EXPECT_EQ(*code, s.exit_code);
  // The same host serves the update service: once the engine runs, its
  // requests (15 and the fallback) reach the listener too.
  if (!s.policy_request && !s.front_end_runs) {
    EXPECT_EQ(later_requests, 0) << "unexpected policy request";
  }

  const std::string log = ReadFile(os::ToHostPath(GetMakerTempDir() + L"\\Kelvars\\varorud_idarova.log"));
  for (const auto& line : s.log_has) EXPECT_NE(log.find(line), std::string::npos) << "missing: " << line << "\n" << log;
  for (const auto& line : s.log_lacks)
    EXPECT_EQ(log.find(line), std::string::npos) << "present: " << line << "\n" << log;
  EXPECT_EQ(log.find("Crash!!!"), std::string::npos);

  // Every shut-down step, once each, in order, as the last lines.
  std::size_t at = log.find("[Uninitialize]: [shutdown] 1/7");
  ASSERT_NE(at, std::string::npos) << log;
  for (const auto& step : kShutdownSteps) {
    const std::size_t found = log.find(step, at);
    ASSERT_NE(found, std::string::npos) << "step out of order or missing: " << step << "\n" << log;
    EXPECT_EQ(log.find(step, found + 1), std::string::npos) << "twice: " << step;
    at = found;
  }

  const std::string rule_step = adds_rule ? "[shutdown] 4/7 firewall rule \"Kelvars Installer\" removed"
                                          : "[shutdown] 4/7 no firewall rule of this process to remove";
  EXPECT_NE(log.find(rule_step), std::string::npos) << log;
  // The run's own rule is gone again; a first installer's stays.
  os::FirewallRule rule;
  if (s.setup == Setup::kFirstInstallerRuns) {
    EXPECT_EQ(os::FirewallGetRule(L"Kelvars Installer", &rule), os::S_OK);
  } else {
    EXPECT_NE(os::FirewallGetRule(L"Kelvars Installer", &rule), os::S_OK);
  }

  const std::wstring env_key = inst.GetEnvKey();
  const std::wstring hklm = RegReadString(os::HKEY_LOCAL_MACHINE, env_key, L"svid", L"");
  const std::wstring hkcu = RegReadString(os::HKEY_CURRENT_USER, env_key, L"svid", L"");
  if (s.front_end_runs) {
    EXPECT_TRUE(IsHex32(hkcu)) << os::WideToUtf8(hkcu);
    // The same id as the events carry (no collector here: they wait in the
    // request database).
    EXPECT_EQ(QueuedDeviceIds(), std::set<std::string>{os::WideToUtf8(hkcu)});
    if (s.svid_hklm) {
      EXPECT_EQ(hklm, hkcu);
    } else {
      EXPECT_EQ(hklm, L"") << "HKLM needs elevation";
    }
    EXPECT_FALSE(fs::exists(resources));
  } else {
    // Start-up ended early: no svid, and the working folder is untouched.
    EXPECT_EQ(hkcu, L"");
    EXPECT_EQ(hklm, L"");
    EXPECT_TRUE(fs::exists(resources / "7za.dll"));
  }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, BootScenario, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

}  // namespace
