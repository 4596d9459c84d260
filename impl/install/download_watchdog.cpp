/*
 * Turns the downloader's speed reports into stall handling and limits how often progress is
 * reported. StallWatchdog counts zero-speed reports in a row and raises a shared progress bonus.
 * At a stall it pauses and resumes the transfer, and after too many stalls it stops the transfer
 * for a restart. ProgressThrottle lets a report through only once its interval has passed since
 * the last one. Each class has a process-wide instance held as a function-local static.
 */
#include "impl/install/download_watchdog.h"

#include "platform/logger.h"

bool StallWatchdog::OnSpeed(std::int64_t speed, bool user_paused, std::atomic<double>& bonus,
                            const WatchdogActions& actions) {
  if (user_paused) {
    zero_count_ = 0;
    last_speed_ = 0;
    return false;
  }
  // A zero right after a non-zero report only records last_speed_ as 0: in 7, 0, 0 it is the
  // second zero that makes zero_count_ 1.
  if (speed != 0 || last_speed_ != 0) {
    zero_count_ = 0;
    last_speed_ = speed;
    return false;
  }
  ++zero_count_;
  if (zero_count_ % limits_.bonus_every == 0) {
    double expected = bonus.load();
    // compare_exchange_weak reloads expected when it fails, so the add retries until it lands on
    // the current bonus.
    while (!bonus.compare_exchange_weak(expected, expected + 1.0)) {
    }
  }
  if (zero_count_ >= limits_.stall_reports) {
    ++resume_count_;
    // With resumes_before_restart at 3, stalls one to three pause and resume the transfer; the
    // fourth stops it.
    if (resume_count_ > limits_.resumes_before_restart) {
      KLOG("restart teemo");
      if (actions.stop) actions.stop();
      resume_count_ = 0;
      zero_count_ = 0;
      last_speed_ = 0;
      return true;
    }
    KLOG("resume teemo {} times", resume_count_);
    const auto user_paused_now = [&actions] { return actions.user_paused && actions.user_paused(); };
    if (actions.pause) actions.pause();
    if (actions.sleep) actions.sleep(limits_.resume_pause);
    // The user may have paused meanwhile, seeing a paused transfer that
    // needed no pausing: the transfer stays paused then, also when the
    // pause came just as it was resumed.
    if (!user_paused_now() && actions.resume) {
      actions.resume();
      if (user_paused_now() && actions.pause) actions.pause();
    }
    zero_count_ = 0;
  }
  last_speed_ = speed;
  return false;
}

StallWatchdog& ProcessStallWatchdog() {
  static StallWatchdog watchdog;
  return watchdog;
}

ProgressThrottle::ProgressThrottle(Clock clock) : clock_(std::move(clock)) {}

bool ProgressThrottle::ShouldReport() {
  const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(clock_().time_since_epoch()).count();
  if (!started_.exchange(true)) {
    last_ns_.store(now);
    return false;
  }
  std::int64_t last = last_ns_.load();
  const std::int64_t interval = std::chrono::duration_cast<std::chrono::nanoseconds>(kInterval).count();
  // One caller wins the slot; a report racing with it is dropped.
  while (now - last >= interval) {
    // On failure last is reloaded, and the loop ends once a newer stored time leaves less than
    // kInterval.
    if (last_ns_.compare_exchange_weak(last, now)) return true;
  }
  return false;
}

ProgressThrottle& ProcessProgressThrottle() {
  static ProgressThrottle throttle;
  return throttle;
}
