// Crash safety of the whole install: the real RuzivivEzodidori.exe is
// killed with SIGKILL at a random moment of a silent install against the
// services stand-in (the moments spread over a whole run: start-up, the
// update request, downloads, unpacking, setups, registry steps), on a fresh
// machine each time. Whatever the kill leaves must not count as installed
// unless it is the whole install, and a rerun must then end installed and
// consistent. Prints the kills by the step they hit.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "os/base/machine.h"
#include "platform/multi_inst.h"
#include "tests/e2e/e2e_fixture.h"

namespace engine_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

// The step a run had reached, from the last of these lines in its log (the
// log is written asynchronously, so a kill may take the last lines with it).
std::string StepReached(const std::string& log) {
  static const std::array<std::pair<const char*, const char*>, 9> kMarks = {{
      {"request compinfo success", "download"},
      {"start download", "download"},
      {"set pre registery success", "unpack"},
      {"start install", "unpack"},
      {"extract file success", "setup"},
      {"execute setup success", "setup"},
      {"install comps success", "registry"},
      {"set post registery success", "registry"},
      {"report event: installer_install_complete", "end"},
  }};
  std::size_t best = std::string::npos;
  std::string step = "start-up";
  for (const auto& [line, name] : kMarks) {
    const std::size_t at = log.rfind(line);
    if (at != std::string::npos && (best == std::string::npos || at > best)) {
      best = at;
      step = name;
    }
  }
  return step;
}

class InstallKillTest : public InstallE2ETest {
 protected:
  // The store's payload is a small script here: the kills are about the
  // install, and a smaller archive makes each run shorter.
  std::string StoreExe() override {
    const auto store = components_.path() / "small-store.sh";
    testing_support::WriteFile(store, "#!/bin/sh\nexit 0\n");
    return store.string();
  }

  // A fresh machine root for one kill and its rerun, with the network
  // set-up of the services stand-in (which keeps running) copied in. A new
  // root each time: this process keeps its registry connection per root.
  struct FreshMachine {
    explicit FreshMachine(const std::filesystem::path& network) {
      std::filesystem::copy(network, root.path() / "network", std::filesystem::copy_options::recursive);
      MultiInst::Instance().Init(L"Kelvars");
      PrepareMachine();
    }
    testing_support::TempMachineRoot root;
  };

  // One whole run to its end; true when it ended with 0.
  bool InstallToTheEnd() {
    InstallerRun run(kSilentInstall);
    EXPECT_TRUE(run.WaitFor(240s));
    EXPECT_EQ(run.code(), 0) << Log();
    EXPECT_TRUE(run.WaitAllEnded(60s));
    return run.code() == 0;
  }
};

TEST_F(InstallKillTest, EveryKillIsFollowedByARerunThatEndsInstalled) {
  const int kills = std::max(EnvInt("KELVARS_KILLS", 20), 1);
  const unsigned seed = static_cast<unsigned>(EnvInt("KELVARS_KILL_SEED", static_cast<int>(std::random_device{}())));
  std::mt19937 random(seed);

  StartServices({}, 3600);
  const std::filesystem::path network = os::MachineRoot() / "network";
  // A run without a kill sets the span the kills are spread over.
  Clock::duration whole;
  {
    const auto begin = Clock::now();
    ASSERT_TRUE(InstallToTheEnd());
    whole = Clock::now() - begin;
    ExpectInstalled();
  }
  ASSERT_FALSE(HasFailure());

  std::map<std::string, int> by_step;
  int installed_after_kill = 0;
  int reruns_installed = 0;
  const auto start = Clock::now();
  for (int i = 0; i < kills && !HasFailure(); ++i) {
    // One moment in each of `kills` equal slices of the run, at random in it.
    const double at = (i + std::uniform_real_distribution<double>(0, 1)(random)) / kills;
    const auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(whole * at);
    SCOPED_TRACE(fmt::format("kill {} at {} ms (seed {})", i, delay.count(), seed));
    FreshMachine machine(network);
    {
      const auto begin = Clock::now();
      InstallerRun run(kSilentInstall);
      // A run that ends before its moment is a whole install: the span
      // shrinks to it, so that later moments fall inside a run again.
      if (run.WaitFor(delay))
        whole = std::min(whole, Clock::now() - begin);
      else
        run.Kill();
      ASSERT_TRUE(run.WaitFor(30s));
      ASSERT_TRUE(run.WaitAllEnded(60s));
    }
    const std::string step = StepReached(Log());
    ++by_step[step];
    // Installed after a kill only when the whole install is there.
    if (MultiInst::Instance().IsInstalled()) {
      ++installed_after_kill;
      ExpectInstalled();
    }
    if (InstallToTheEnd() && MultiInst::Instance().IsInstalled()) ++reruns_installed;
    ExpectInstalled();
  }
  std::string steps;
  for (const auto& [step, n] : by_step) steps += fmt::format(" {} {},", step, n);
  EXPECT_EQ(reruns_installed, kills);
  std::printf(
      "kills: %d (seed %u), spread over %lld ms; by the step reached:%s installed right after the kill: %d; "
      "reruns that ended installed: %d; %lld s in all\n",
      kills, seed, static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(whole).count()),
      steps.c_str(), installed_after_kill, reruns_installed,
      static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count()));
}

}  // namespace
}  // namespace engine_test
