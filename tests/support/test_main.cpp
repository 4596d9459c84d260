// Test entry: every test works on a fresh machine root of its own, made when
// the test starts and removed when it ends (kept with KELVARS_KEEP_ROOT=1),
// so a test binary passes whole, shuffled and repeated as well as one test
// at a time. The working folder and the environment are put back after each
// test, and the process-wide state that a process builds once goes back to
// what a new process finds (os/base/process_state.h) before each test and
// after it, while the test's root is still there. No process that a test
// started outlives it (tests/support/leftovers.h). What runs outside a test
// (static set-up, the end of the process) has a root of the process's own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>

#include "os/base/process_state.h"
#include "tests/support/leftovers.h"
#include "tests/support/test_machine.h"

namespace {

extern "C" char** environ;

std::map<std::string, std::string> Environment() {
  std::map<std::string, std::string> vars;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string entry(*e);
    const auto eq = entry.find('=');
    if (eq != std::string::npos) vars.emplace(entry.substr(0, eq), entry.substr(eq + 1));
  }
  return vars;
}

// Puts the environment back as it was: variables a test set (such as
// KELVARS_ELEVATED) go, changed ones get their old values.
void RestoreEnvironment(const std::map<std::string, std::string>& saved) {
  const std::map<std::string, std::string> now = Environment();
  for (const auto& [name, value] : now) {
    if (!saved.contains(name)) unsetenv(name.c_str());
  }
  for (const auto& [name, value] : saved) {
    const auto it = now.find(name);
    if (it == now.end() || it->second != value) setenv(name.c_str(), value.c_str(), 1);
  }
}

class FreshMachineRootPerTest : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo&) override {
    std::error_code ec;
    env_ = Environment();
    cwd_ = std::filesystem::current_path(ec);
    os::ResetProcessState();
    root_ = std::make_unique<testing_support::TempMachineRoot>();
  }
  // A test that entered a folder of its root leaves it before the root goes.
  // Nothing the test started may outlive it: what is still running after a
  // grace time is killed, and the test fails. (Listeners hear of a test's
  // end last to first, so the failure comes before the test's result is
  // printed.)
  void OnTestEnd(const testing::TestInfo&) override {
    os::ResetProcessState();
    for (const auto& process : testing_support::EndProcessesOfRoot(root_->path(), std::chrono::seconds(5))) {
      ADD_FAILURE() << "a process the test started outlived it (killed now): " << process;
    }
    std::error_code ec;
    if (!cwd_.empty()) std::filesystem::current_path(cwd_, ec);
    root_.reset();
    RestoreEnvironment(env_);
  }

 private:
  std::map<std::string, std::string> env_;
  std::filesystem::path cwd_;
  std::unique_ptr<testing_support::TempMachineRoot> root_;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  auto process_root = std::make_unique<testing_support::TempMachineRoot>();
  testing::UnitTest::GetInstance()->listeners().Append(new FreshMachineRootPerTest);
  return RUN_ALL_TESTS();
}
