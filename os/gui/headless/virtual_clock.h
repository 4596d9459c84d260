// The window clock of tests: time moves only when the test says so, and a
// message loop with nothing to do runs the test's next idle step instead of
// waiting; with no step left it waits a bounded real time for a post from
// another thread and then reports a stall and ends the loop (GetMessageW
// returns 0), so a test that would hang fails instead.
#pragma once
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "os/gui/window/clock.h"

namespace os::gui {

class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(std::uint64_t start_ms = 1'000'000) : now_(start_ms) {}

  std::uint64_t Now() override { return now_.load(); }
  bool WaitIdle(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, std::uint64_t deadline) override;

  // Any thread.
  void Advance(std::uint64_t ms) { now_ += ms; }
  void Set(std::uint64_t ms) { now_ = ms; }

  // UI thread: a step for the next idle wait of a nested loop.
  void WhenIdle(std::function<void()> step);
  bool HasIdleSteps() const;
  // Called with a description when a loop has nothing to do and no step.
  void SetStallHandler(std::function<void(const std::string&)> handler) { stall_ = std::move(handler); }
  // How long an idle loop without steps waits for another thread's post.
  void SetStallTimeout(std::chrono::milliseconds timeout) { stall_timeout_ = timeout; }

 private:
  std::atomic<std::uint64_t> now_;
  mutable std::mutex steps_mutex_;
  std::deque<std::function<void()>> steps_;
  std::function<void(const std::string&)> stall_;
  std::chrono::milliseconds stall_timeout_{10'000};
};

}  // namespace os::gui
