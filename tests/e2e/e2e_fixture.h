// The whole install through the real RuzivivEzodidori.exe: a machine with the
// reg and wmic tools where the installer and the fake setups look for them,
// the three fake component archives of tools/fake_components, the services
// stand-in serving them, and a check of everything an install leaves.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/test_machine.h"
#include "tests/tools/services/services_stand_in.h"

namespace engine_test {

inline constexpr wchar_t kProductKey[] = L"SOFTWARE\\Mirelta\\Kelvars";
inline constexpr wchar_t kUninstallKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kelvars";
inline const std::vector<std::string> kSilentInstall = {"--mode", "2", "--engine-type", "1"};

// Runs the installer elevated with the arguments to its end; nothing when it
// did not end within the limit (it is killed then). With a console file its
// standard output and error go there.
std::optional<int> RunInstaller(const std::vector<std::string>& args,
                                std::chrono::seconds limit = std::chrono::seconds(240),
                                const std::filesystem::path& console = {});

// The installer started elevated under a reaper process of its own
// (kelvars_test_reaper), which adopts whatever the installer leaves running
// (a setup, the store) and ends only when all of it has ended, so a test
// knows when nothing of a run is left on the machine.
class InstallerRun {
 public:
  explicit InstallerRun(const std::vector<std::string>& args);
  ~InstallerRun();
  InstallerRun(const InstallerRun&) = delete;
  InstallerRun& operator=(const InstallerRun&) = delete;

  // True when the installer ended within the time (its code then in code()).
  bool WaitFor(std::chrono::milliseconds limit);
  // SIGKILL to the installer alone; what it started runs on.
  void Kill();
  // Asks a store it started to end, then waits until nothing of the run is
  // left; false when that took longer than the limit (all is killed then).
  bool WaitAllEnded(std::chrono::seconds limit);
  // The installer's exit code; -2 when a signal ended it; -1 while it runs.
  int code() const { return code_; }

 private:
  std::unique_ptr<testing_support::ChildProcess> reaper_;
  int installer_ = -1;
  int code_ = -1;
};

class InstallE2ETest : public ::testing::Test {
 protected:
  void SetUp() override;
  // Ends the peers the installer started (the store) before the machine
  // root goes, so that none outlives the test.
  void TearDown() override;

  // The program the store's archive carries as "DurarorEdava.exe": the fake
  // store of tools/peers.
  virtual std::string StoreExe();
  // The reg and wmic tools into the machine's System32 (again for a new
  // machine root).
  static void PrepareMachine();
  // The scenario of the three fake components; a change may be applied and
  // more files served beside them. The stand-in ends after max_life_s.
  void StartServices(const std::function<void(nlohmann::json&)>& change = {}, double max_life_s = 600,
                     const std::map<std::string, std::string>& more_files = {});
  static std::string Log();
  // The fake setups' records, one per run of a Setup.exe, in order.
  static std::vector<nlohmann::json> SetupLog();
  // Every observable of a finished install of the fake components in the
  // given main version: files of each component, product keys, component
  // versions, uninstall entry and URL protocol, no unfinished-install mark,
  // each archive in the download folder with its MD5.
  void ExpectInstalled(const std::wstring& version = L"5.1.20.1001") const;

  testing_support::TempDir components_;
  nlohmann::json manifest_;
  std::unique_ptr<testing_support::ServicesStandIn> services_;
};

}  // namespace engine_test
