// The silent front end's run and stop rules: shortcuts and the store only
// after a completed run; a stop ends Exec within the stop's 3 s, marks a run
// that looked fine as 103, and leaves a detached engine to finish on its own
// without touching freed memory (ASan watches the engine's last steps).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "global_config/global_config.h"
#include "ipc/packet/ipc.h"
#include "platform/multi_inst.h"
#include "tests/impl/install/engine_test_support.h"
#include "tests/impl/install/peer_process.h"
#include "wrapper/frontend/install_silent.h"

namespace {

using namespace engine_test;
using namespace std::chrono_literals;

constexpr char kFakeSdk[] = KELVARS_FAKE_SDK;

// The fake SDK asks the installer to stop.
int Send() { return RunPeer(kFakeSdk, {"send", "10008", "50002", R"({"code":2})"}); }

enum class Outcome { kComplete, kFail, kCancelOnStop };

// An engine that ends as told; kCancelOnStop runs until cancelled.
class ScriptedEngine : public InstallImpl {
 public:
  ScriptedEngine(const std::shared_ptr<IInstallNotify>& notify, Outcome outcome)
      : InstallImpl(notify), outcome_(outcome) {}
  std::int32_t Run() override {
    NotifyStart();
    SetState(InstallState::kDownloading);
    switch (outcome_) {
      case Outcome::kComplete:
        NotifyComplete();
        return 0;
      case Outcome::kFail:
        return BadExit("install comps fail", {.exit_code = 5});
      case Outcome::kCancelOnStop: {
        std::unique_lock lock(mu_);
        wake_.wait(lock, [this] { return Cancelled(); });
        lock.unlock();
        return BadExit("cancelled", {.exit_code = 102});
      }
    }
    return 0;
  }
  void Cancel() override {
    std::lock_guard lock(mu_);
    SetRunControl(RunControl::kCancelled);
    wake_.notify_all();
  }
  void Pause() override {}
  void Resume() override {}

 private:
  Outcome outcome_;
  std::mutex mu_;
  std::condition_variable wake_;
};

struct RunCase {
  const char* name;
  Outcome outcome;
  bool stop_over_ipc;
  std::int32_t exit_code;
  bool links_and_store;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class SilentRun : public testing::TestWithParam<RunCase> {};

TEST_P(SilentRun, LinksAndStoreOnlyAfterACompletedRun) {
  const RunCase& c = GetParam();
  MultiInst::Instance().Init(L"Kelvars");
  Logger::Instance().Init("varorud_idarova");
  ipc::Init(ipc::kClientInstaller);
  auto sink = std::make_shared<EventSink>();
  kelvars_report::Reporter::GetInstance()->AddSink(sink);
  auto front = std::make_shared<InstallSilent>();
  front->SetEngine(std::make_unique<ScriptedEngine>(front, c.outcome));
  ASSERT_TRUE(front->InitIpc());
  std::thread stopper;
  if (c.stop_over_ipc) {
    stopper = std::thread([&] {
      WaitUntil([&] { return front->engine()->state() == 3; });
      EXPECT_EQ(Send(), 0);
    });
  }
  front->Exec();
  if (stopper.joinable()) stopper.join();
  ipc::Uninit();
  EXPECT_EQ(g_global_config->error.exit_code.load(), c.exit_code);
  ASSERT_TRUE(kelvars_report::Reporter::GetInstance()->WaitIdle(10s));
  bool launch_reported = false;
  for (const auto& [event, params] : sink->Copy()) launch_reported |= event == "installer_launch_store";
  const std::string log = LogText();
  EXPECT_EQ(launch_reported, c.links_and_store);
  EXPECT_EQ(log.find("open store \"kelvars://client/windowActive?") != std::string::npos, c.links_and_store) << log;
  EXPECT_EQ(log.find("start-menu shortcut") != std::string::npos, c.links_and_store) << log;
}

INSTANTIATE_TEST_SUITE_P(Cases, SilentRun,
                         testing::Values(RunCase{"Completes", Outcome::kComplete, false, 0, true},
                                         RunCase{"Fails", Outcome::kFail, false, 5, false},
                                         RunCase{"StoppedOverIpc", Outcome::kCancelOnStop, true, 102, false}),
                         [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// ---- A stop that the engine does not heed ----

std::mutex g_mu;
std::condition_variable g_cv;
bool g_release = false;
bool g_engine_gone = false;

// Ignores Cancel during its long step; completes when released, then is
// destroyed by the last owner: the detached install thread.
class StubbornEngine : public InstallImpl {
 public:
  using InstallImpl::InstallImpl;
  ~StubbornEngine() override {
    std::lock_guard lock(g_mu);
    g_engine_gone = true;
    g_cv.notify_all();
  }
  std::int32_t Run() override {
    NotifyStart();
    SetState(InstallState::kDownloading);
    {
      std::unique_lock lock(g_mu);
      g_cv.wait_for(lock, 30s, [] { return g_release; });
    }
    // Every step the engine still takes after its front end went.
    NotifyInstallStart();
    NotifyInstalling(0, 1);
    NotifyInstallEnd();
    NotifyComplete();
    return 0;
  }
  void Cancel() override { SetRunControl(RunControl::kCancelled); }
  void Pause() override {}
  void Resume() override {}
};

void ReleaseEngine() {
  {
    std::lock_guard lock(g_mu);
    g_release = true;
  }
  g_cv.notify_all();
}

// true: the engine completes while the front end still exists (it must not
// open the store after the stop); false: the front end is gone first.
class SilentStop : public testing::TestWithParam<bool> {};

TEST_P(SilentStop, IpcStopEndsExecWithinTheStopsDeadlineAndTheEngineOutlivesTheFrontEnd) {
  const bool completes_before_front_end_goes = GetParam();
  {
    // An earlier case released and ended its own engine.
    std::lock_guard lock(g_mu);
    g_release = false;
    g_engine_gone = false;
  }
  MultiInst::Instance().Init(L"Kelvars");
  Logger::Instance().Init("varorud_idarova");
  ipc::Init(ipc::kClientInstaller);
  auto front = std::make_shared<InstallSilent>();
  front->SetEngine(std::make_unique<StubbornEngine>(front));
  ASSERT_TRUE(front->InitIpc());
  std::atomic<Clock::time_point> sent{};
  std::thread stopper([&] {
    ASSERT_TRUE(WaitUntil([&] { return front->engine()->state() == 3; }));
    sent = Clock::now();
    EXPECT_EQ(Send(), 0);
  });
  front->Exec();
  const auto returned = Clock::now();
  stopper.join();
  const auto waited = returned - sent.load();
  EXPECT_GE(waited, 2900ms);  // the stop gave the engine its 3 s
  EXPECT_LT(waited, 10s);
  EXPECT_EQ(g_global_config->error.exit_code.load(), 103);
  ipc::Uninit();

  if (completes_before_front_end_goes) {
    ReleaseEngine();
    ASSERT_TRUE(WaitUntil([&] { return front->engine()->state() == 8; }));
  }
  front.reset();  // start-up's end: the front end goes, a detached engine runs on
  ReleaseEngine();
  {
    std::unique_lock lock(g_mu);
    ASSERT_TRUE(g_cv.wait_for(lock, 20s, [] { return g_engine_gone; }));
  }
  // The engine's late completion keeps the stop's 103.
  EXPECT_EQ(g_global_config->error.exit_code.load(), 103);
  const std::string log = LogText();
  EXPECT_NE(log.find("[user-ctrl] stop"), std::string::npos) << log;
  EXPECT_NE(log.find("install_task exit, error_code: 0"), std::string::npos) << log;
  EXPECT_NE(log.find("the run did not complete; no shortcuts are created"), std::string::npos) << log;
  EXPECT_EQ(log.find("start-menu shortcut"), std::string::npos) << log;
  EXPECT_EQ(log.find("open store"), std::string::npos) << log;
  EXPECT_EQ(log.find("the run completed after a stop; the store is not opened") != std::string::npos,
            completes_before_front_end_goes)
      << log;
}

INSTANTIATE_TEST_SUITE_P(Order, SilentStop, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
  return info.param ? "EngineCompletesFirst" : "FrontEndGoesFirst";
});

}  // namespace
