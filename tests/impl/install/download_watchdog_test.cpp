// The stall watchdog and the progress throttle on virtual clocks: what a
// run of speed reports makes the watchdog do to the transfer, and which
// progress reports get through.
#include "impl/install/download_watchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Feeds reports and records the actions, with virtual sleeps.
struct WatchdogRun {
  StallWatchdog watchdog;
  std::atomic<double> bonus{0.0};
  std::vector<std::string> actions;
  std::chrono::milliseconds slept{0};
  WatchdogActions hooks{[this] { actions.push_back("pause"); }, [this] { actions.push_back("resume"); },
                        [this] { actions.push_back("stop"); }, [this](std::chrono::milliseconds d) { slept += d; },
                        nullptr};

  // Returns how many reports returned true (restarts).
  int Feed(std::int64_t speed, int times, bool user_paused = false) {
    int restarts = 0;
    for (int i = 0; i < times; ++i) restarts += watchdog.OnSpeed(speed, user_paused, bonus, hooks) ? 1 : 0;
    return restarts;
  }
};

TEST(StallWatchdog, ZeroReportsAfterProgressRearmThenCountAndRaiseTheBonus) {
  WatchdogRun run;
  run.Feed(1000, 3);
  run.Feed(0, 1);  // the first zero after progress only re-arms
  EXPECT_EQ(run.watchdog.zero_count(), 0);
  run.Feed(0, 30);
  EXPECT_EQ(run.watchdog.zero_count(), 30);
  EXPECT_DOUBLE_EQ(run.bonus.load(), 6.0);  // +1.0 at every 5th zero report
  EXPECT_TRUE(run.actions.empty());
  run.Feed(500, 1);  // progress again: the count starts afresh, the bonus stays
  EXPECT_EQ(run.watchdog.zero_count(), 0);
  EXPECT_DOUBLE_EQ(run.bonus.load(), 6.0);
}

TEST(StallWatchdog, ThirtyOneZeroReportsPauseAndResumeAndTheFourthStallRestarts) {
  WatchdogRun run;
  run.Feed(1000, 1);
  run.Feed(0, 1);
  EXPECT_EQ(run.Feed(0, 31), 0);
  EXPECT_EQ(run.actions, (std::vector<std::string>{"pause", "resume"}));
  EXPECT_EQ(run.slept, 1000ms);
  EXPECT_EQ(run.watchdog.resume_count(), 1);
  EXPECT_EQ(run.Feed(0, 31 * 2), 0);
  EXPECT_EQ(run.watchdog.resume_count(), 3);
  EXPECT_EQ(run.Feed(0, 30), 0);
  EXPECT_EQ(run.Feed(0, 1), 1);  // the fourth stall stops the transfer
  EXPECT_EQ(run.actions.back(), "stop");
  EXPECT_EQ(run.actions.size(), 7u);  // three pause/resume pairs and the stop
  EXPECT_EQ(run.watchdog.resume_count(), 0);
  EXPECT_EQ(run.watchdog.zero_count(), 0);
}

// A user's pause makes every report zero: none of them counts, nothing is
// resumed behind the user's back, and the count starts afresh afterwards.
TEST(StallWatchdog, NeverActsWhileTheUserHasPaused) {
  WatchdogRun run;
  run.Feed(1000, 1);
  run.Feed(0, 20);
  EXPECT_EQ(run.Feed(0, 300, /*user_paused=*/true), 0);
  EXPECT_TRUE(run.actions.empty());
  EXPECT_EQ(run.watchdog.zero_count(), 0);
  EXPECT_DOUBLE_EQ(run.bonus.load(), 3.0);  // from the 19 counted before the pause
  run.Feed(0, 30);                          // resumed and still stalled: counted from zero
  EXPECT_TRUE(run.actions.empty());
  run.Feed(0, 1);
  EXPECT_EQ(run.actions, (std::vector<std::string>{"pause", "resume"}));
}

// The user pauses while the watchdog holds the transfer paused (during its
// sleep, or just as it resumes): the transfer is left paused for the user.
TEST(StallWatchdog, AUserPauseDuringItsOwnPauseIsKept) {
  for (const bool at_resume : {false, true}) {
    WatchdogRun run;
    bool user_paused = false;
    run.hooks.user_paused = [&user_paused] { return user_paused; };
    if (at_resume) {
      run.hooks.resume = [&run, &user_paused] {
        run.actions.push_back("resume");
        user_paused = true;
      };
    } else {
      run.hooks.sleep = [&user_paused](std::chrono::milliseconds) { user_paused = true; };
    }
    run.Feed(1000, 1);
    run.Feed(0, 1);
    EXPECT_EQ(run.Feed(0, 31), 0);
    const std::vector<std::string> expected =
        at_resume ? std::vector<std::string>{"pause", "resume", "pause"} : std::vector<std::string>{"pause"};
    EXPECT_EQ(run.actions, expected) << at_resume;
  }
}

TEST(ProgressThrottle, FirstCallStartsTheClockThenOneReportPerHalfSecond) {
  auto now = std::chrono::steady_clock::time_point{} + 10s;
  ProgressThrottle throttle([&now] { return now; });
  struct Step {
    std::chrono::milliseconds advance;
    bool reported;
  };
  const Step steps[] = {{0ms, false},   {499ms, false}, {1ms, true}, {0ms, false}, {100ms, false},
                        {399ms, false}, {1ms, true},    {5s, true},  {1ms, false}};
  int i = 0;
  for (const Step& s : steps) {
    now += s.advance;
    EXPECT_EQ(throttle.ShouldReport(), s.reported) << "step " << i;
    ++i;
  }
}

}  // namespace
