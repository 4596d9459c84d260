// Process-wide tables of the window system, the thread check, delivery to
// window procedures and the installable clock, back end and raster hooks.
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "os/base/process_state.h"
#include "os/gui/backend/backend.h"
#include "os/gui/window/clock.h"
#include "os/gui/window/loop_state.h"
#include "os/gui/window/raster_hooks.h"
#include "os/gui/window/spy.h"
#include "os/gui/window/window_api.h"
#include "os/gui/window/window_state.h"

namespace os::gui {
namespace {

// The monotonic clock at tick resolution (CLOCK_MONOTONIC_COARSE, 1 to 4
// ms; GetTickCount itself only promises 10 to 16 ms). Every posted message
// reads it, and the precise clock costs several times more per read.
class TickClock final : public Clock {
 public:
  TickClock() {
    timespec res{};
    clock_getres(CLOCK_MONOTONIC_COARSE, &res);
    resolution_ms_ =
        static_cast<std::uint64_t>(res.tv_sec) * 1000 + static_cast<std::uint64_t>(res.tv_nsec + 999'999) / 1'000'000;
  }
  std::uint64_t Now() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1'000'000;
  }
  bool WaitIdle(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, std::uint64_t deadline) override {
    if (deadline == UINT64_MAX) {
      cv.wait(lock);
    } else {
      // One tick more, so that the coarse clock has reached the deadline
      // when the wait ends and the loop does not wake twice for it.
      const std::uint64_t now = Now();
      if (deadline > now) cv.wait_for(lock, std::chrono::milliseconds(deadline - now + resolution_ms_));
    }
    return true;
  }

 private:
  std::uint64_t resolution_ms_ = 1;
};

std::atomic<Clock*> g_clock{nullptr};
std::atomic<Backend*> g_backend{nullptr};
RasterHooks g_hooks;
// UI thread only.
std::function<void(const SpyRecord&)>& Spy() {
  static std::function<void(const SpyRecord&)> spy;
  return spy;
}

}  // namespace

namespace {
TickClock g_tick_clock;
}  // namespace

Clock& RealClock() { return g_tick_clock; }
void SetClock(Clock* clock) { g_clock.store(clock); }
Clock& CurrentClock() {
  Clock* c = g_clock.load(std::memory_order_acquire);
  return c ? *c : g_tick_clock;
}

void SetBackend(Backend* backend) { g_backend.store(backend); }
Backend* CurrentBackend() { return g_backend.load(); }

void SetRasterHooks(const RasterHooks& hooks) { g_hooks = hooks; }
const RasterHooks& CurrentRasterHooks() { return g_hooks; }

void SetMessageSpy(std::function<void(const SpyRecord&)> spy) { Spy() = std::move(spy); }

namespace detail {

Registry& Reg() {
  static Registry* reg = [] {
    auto* made = new Registry;  // outlives every thread's last call
    // A new process has no classes of its own (those without windows go),
    // no input state, and an empty queue on the thread that resets.
    os::AddProcessStateReset([made] {
      {
        std::lock_guard lock(made->mutex);
        std::erase_if(made->classes, [](const std::shared_ptr<WindowClass>& c) { return c->windows == 0; });
      }
      Input() = InputState();
      ThreadQueue& queue = *MyQueue();
      std::lock_guard lock(queue.mutex);
      queue.posted.clear();
      queue.input.clear();
      queue.quit = false;
      queue.quit_code = 0;
      queue.paint_pending.clear();
      queue.timers.clear();
    });
    return made;
  }();
  return *reg;
}

InputState& Input() {
  static InputState state;
  return state;
}

namespace {
// The owner is made on first use; the plain pointer beside it is constant
// initialised, so the common path reads it without a guard.
thread_local std::shared_ptr<ThreadQueue>* t_queue = nullptr;
const std::shared_ptr<ThreadQueue>& MakeQueue() {
  thread_local std::shared_ptr<ThreadQueue> queue = std::make_shared<ThreadQueue>();
  t_queue = &queue;
  return queue;
}
}  // namespace

const std::shared_ptr<ThreadQueue>& MyQueue() { return t_queue ? *t_queue : MakeQueue(); }

std::uint64_t Now() { return CurrentClock().Now(); }

namespace {
// Only windows of this thread are remembered: only this thread destroys
// them, and it forgets them first.
thread_local HWND t_last_hwnd = nullptr;
thread_local Window* t_last_window = nullptr;

// Registry mutex held.
Window* FindLocked(Registry& reg, HWND hwnd) {
  auto it = reg.windows.find(reinterpret_cast<std::uintptr_t>(hwnd));
  if (it == reg.windows.end()) {
    os::SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return it->second.get();
}

void Remember(HWND hwnd, Window* w) {
  t_last_hwnd = hwnd;
  t_last_window = w;
}
}  // namespace

Window* CachedWindow(HWND hwnd) { return hwnd && hwnd == t_last_hwnd ? t_last_window : nullptr; }

Window* FindWindowRecord(HWND hwnd) {
  if (Window* w = CachedWindow(hwnd)) return w;
  Registry& reg = Reg();
  std::lock_guard lock(reg.mutex);
  Window* w = FindLocked(reg, hwnd);
  if (w && w->thread == std::this_thread::get_id()) Remember(hwnd, w);
  return w;
}

std::shared_ptr<ThreadQueue> QueueOf(HWND hwnd, std::thread::id* owner) {
  Registry& reg = Reg();
  std::lock_guard lock(reg.mutex);
  Window* w = FindLocked(reg, hwnd);
  if (!w) return nullptr;
  if (owner) *owner = w->thread;
  return w->queue;
}

DWORD ThreadIdOf(HWND hwnd) {
  Registry& reg = Reg();
  std::lock_guard lock(reg.mutex);
  const Window* w = FindLocked(reg, hwnd);
  return w ? w->thread_id : 0;
}

void ForgetLookups() {
  t_last_hwnd = nullptr;
  t_last_window = nullptr;
}

void RefuseForeignThread(const char* call) {
#ifndef NDEBUG
  std::fprintf(stderr, "window system: %s called on a window of another thread\n", call);
  std::abort();
#else
  (void)call;
  os::SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
#endif
}

Window* OwnedWindow(HWND hwnd, const char* call) {
  if (Window* w = CachedWindow(hwnd)) return w;
  bool foreign = false;
  Window* w = nullptr;
  {
    Registry& reg = Reg();
    std::lock_guard lock(reg.mutex);
    w = FindLocked(reg, hwnd);
    // The owner is read under the lock: another thread's window may go at any time.
    if (w && w->thread != std::this_thread::get_id()) {
      foreign = true;
      w = nullptr;
    } else if (w) {
      Remember(hwnd, w);
    }
  }
  if (foreign) RefuseForeignThread(call);
  return w;
}

LRESULT Deliver(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool posted) {
  Window* w = OwnedWindow(hwnd, posted ? "DispatchMessageW" : "SendMessageW");
  if (!w || !w->proc) return 0;
  if (auto& spy = Spy()) spy(SpyRecord{hwnd, msg, wParam, lParam, posted});
  return w->proc(hwnd, msg, wParam, lParam);
}

}  // namespace detail

std::uint64_t NextDeadline() {
  using namespace detail;
  std::uint64_t next = UINT64_MAX;
  for (const Timer& t : MyQueue()->timers) next = std::min(next, t.due);
  const Tracking& tr = Input().tracking;
  if (tr.hover && tr.hwnd) {
    Window* w = FindWindowRecord(tr.hwnd);
    if (w && w->thread == std::this_thread::get_id()) next = std::min(next, tr.hover_due);
  }
  return next;
}

int CurrentCursorId() { return static_cast<int>(reinterpret_cast<std::uintptr_t>(detail::Input().cursor_handle)); }

}  // namespace os::gui

namespace os {

DWORD GetTickCount() { return static_cast<DWORD>(gui::CurrentClock().Now()); }

}  // namespace os
