/*
 * Runs a callable up to a bounded number of times, pausing on the steady clock after each false
 * result.
 */
#include "tool/client_update_fetcher/retry_call.h"

#include <chrono>
#include <thread>

namespace {

void PauseFor(std::int32_t pause_ms) {
  if (pause_ms <= 0) return;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point now = Clock::now();
  const auto pause = std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(pause_ms));
  // When now + pause would pass the clock's largest time point, the deadline is clamped to that
  // point instead of overflowing.
  const Clock::time_point deadline = Clock::time_point::max() - now < pause ? Clock::time_point::max() : now + pause;
  std::this_thread::sleep_until(deadline);
}

}  // namespace

bool RetryCall(std::function<bool()> fn, std::int32_t tries, std::int32_t pause_ms) {
  // Moving fn into a local ties its captures to this frame, so they end before RetryCall returns.
  const std::function<bool()> call = std::move(fn);
  for (std::int32_t i = 0; i < tries; ++i) {
    if (call()) return true;
    PauseFor(pause_ms);
  }
  return false;
}
