// The download stage's two helpers that run on the downloader's own threads:
// the stall watchdog fed by the speed reports, and the throttle that lets at
// most one progress report through every half second.
//
// Both keep their counters for the whole process (one transfer runs at a
// time, and its speed reports come from one loop of the downloader); the
// engine uses the process-wide instances, tests make their own with a clock
// and actions of their choosing.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

// What the watchdog does to the downloader. sleep waits the given time (the
// engine: a plain sleep on the speed thread; tests: a virtual clock).
// user_paused tells whether the user has paused the download by now.
struct WatchdogActions {
  std::function<void()> pause;
  std::function<void()> resume;
  std::function<void()> stop;
  std::function<void(std::chrono::milliseconds)> sleep;
  std::function<bool()> user_paused;
};

// Watches the speed reports (about one a second) of the running transfer.
//  - A non-zero report, or the first zero report after a non-zero one,
//    re-arms the count of zero reports.
//  - Every 5th zero report in a row adds 1.0 to the progress bonus (so a
//    stalled transfer still shows some movement, up to 98 %).
//  - The 31st zero report in a row pauses the transfer, waits
//    kResumePause and resumes it (a fresh set of connections); the fourth
//    such stall instead stops the transfer so that the retry loop starts a
//    new attempt, and OnSpeed returns true.
//  - While the user has paused the download the reports are expected to be
//    zero: they do not count, and the transfer is never resumed behind the
//    user's back (the count starts afresh once the user resumes). A pause
//    by the user while the watchdog's own pause lasts is kept: the watchdog
//    leaves the transfer paused for the user's Resume.
// Threads: OnSpeed runs on the downloader's speed thread only; the bonus is
// shared with the progress thread and updated atomically.
class StallWatchdog {
 public:
  struct Limits {
    int bonus_every = 5;
    int stall_reports = 31;
    int resumes_before_restart = 3;
    std::chrono::milliseconds resume_pause{1000};
  };

  StallWatchdog() = default;
  explicit StallWatchdog(const Limits& limits) : limits_(limits) {}

  // One speed report (bytes since the previous one). True when the
  // transfer was stopped for a restart.
  bool OnSpeed(std::int64_t speed, bool user_paused, std::atomic<double>& bonus, const WatchdogActions& actions);

  int zero_count() const { return zero_count_; }
  int resume_count() const { return resume_count_; }

 private:
  Limits limits_;
  int zero_count_ = 0;
  int resume_count_ = 0;
  std::int64_t last_speed_ = 0;
};

// The engine's watchdog, shared by every component and attempt of the
// process.
StallWatchdog& ProcessStallWatchdog();

// Lets a progress report through when at least kInterval has passed since
// the last one that went through. The first call only starts the clock (it
// is never reported). Safe from any thread.
class ProgressThrottle {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::milliseconds kInterval{500};

  explicit ProgressThrottle(Clock clock = [] { return std::chrono::steady_clock::now(); });
  bool ShouldReport();

 private:
  Clock clock_;
  std::atomic<std::int64_t> last_ns_{0};
  std::atomic<bool> started_{false};
};

// The engine's throttle: one for the whole process, whichever engine or
// component reports.
ProgressThrottle& ProcessProgressThrottle();
