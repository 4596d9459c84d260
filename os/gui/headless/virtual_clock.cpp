/*
 * Idle steps from the test wait in a deque under their own mutex, kept apart from the queue lock
 * that WaitIdle receives. Each WaitIdle call runs at most one step; with none left it waits a
 * bounded real time on the queue's condition variable and then reports a stall.
 */
#include "os/gui/headless/virtual_clock.h"

#include <cstdio>
#include <cstdlib>

namespace os::gui {

void VirtualClock::WhenIdle(std::function<void()> step) {
  std::lock_guard lock(steps_mutex_);
  steps_.push_back(std::move(step));
}

bool VirtualClock::HasIdleSteps() const {
  std::lock_guard lock(steps_mutex_);
  return !steps_.empty();
}

bool VirtualClock::WaitIdle(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, std::uint64_t deadline) {
  std::function<void()> step;
  {
    std::lock_guard steps_lock(steps_mutex_);
    if (!steps_.empty()) {
      step = std::move(steps_.front());
      steps_.pop_front();
    }
  }
  if (step) {
    // The step runs with the queue lock released, so it can post or deliver input; returning true
    // makes the loop look at its queue again.
    lock.unlock();
    step();
    lock.lock();
    return true;
  }
  // Any wake before the timeout returns true and lets the loop check again.
  if (cv.wait_for(lock, stall_timeout_) == std::cv_status::no_timeout) return true;
  const std::string what = deadline == UINT64_MAX
                               ? "a message loop waits with nothing to do and no idle step left"
                               : "a message loop waits for virtual time that no idle step advances (next deadline in " +
                                     std::to_string(deadline - Now()) + " ms)";
  lock.unlock();
  if (stall_) {
    stall_(what);
  } else {
    std::fprintf(stderr, "headless window system: %s\n", what.c_str());
    std::abort();
  }
  lock.lock();
  // false after a stall is what ends the loop.
  return false;
}

}  // namespace os::gui
