// The window clock: the time that timers, hover tracking, double clicks,
// GetTickCount and MSG::time read, and the wait of a message loop that has
// nothing to do. The program runs on the real clock; tests install a virtual
// one (os/gui/headless/virtual_clock.h) so that time only moves when they
// say so.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace os::gui {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds; any thread.
  virtual std::uint64_t Now() = 0;
  // Called by GetMessageW on its own thread with its queue's lock held when
  // the queue has nothing to deliver. Returns true when `cv` is notified (a
  // post from another thread), when `deadline` (a Now() value, UINT64_MAX
  // for none) has passed, or when the clock wants the loop to look again.
  // Returns false when nothing can ever arrive (a virtual clock whose test
  // has nothing more to do): GetMessageW then ends the loop with a WM_QUIT
  // of code 0 instead of waiting for ever. The real clock never does.
  virtual bool WaitIdle(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, std::uint64_t deadline) = 0;
};

// The monotonic system clock at tick resolution; the default.
Clock& RealClock();

// Installs a clock for the whole process (null restores the real clock).
// Call it before windows exist or while no loop waits; the clock must
// outlive its use.
void SetClock(Clock* clock);
Clock& CurrentClock();

}  // namespace os::gui
