// Process-wide tables of the window system, the thread check, delivery to
// window procedures and the installable clock, back end and raster hooks.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "os/gui/backend/backend.h"
#include "os/gui/window/clock.h"
#include "os/gui/window/loop_state.h"
#include "os/gui/window/raster_hooks.h"
#include "os/gui/window/spy.h"
#include "os/gui/window/window_api.h"
#include "os/gui/window/window_state.h"

namespace os::gui {
namespace {

class SteadyClock final : public Clock {
 public:
  std::uint64_t Now() override {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
  }
  bool WaitIdle(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, std::uint64_t deadline) override {
    if (deadline == UINT64_MAX) {
      cv.wait(lock);
    } else {
      const std::uint64_t now = Now();
      if (deadline > now) cv.wait_for(lock, std::chrono::milliseconds(deadline - now));
    }
    return true;
  }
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

Clock& RealClock() {
  static SteadyClock clock;
  return clock;
}
void SetClock(Clock* clock) { g_clock.store(clock); }
Clock& CurrentClock() {
  Clock* c = g_clock.load();
  return c ? *c : RealClock();
}

void SetBackend(Backend* backend) { g_backend.store(backend); }
Backend* CurrentBackend() { return g_backend.load(); }

void SetRasterHooks(const RasterHooks& hooks) { g_hooks = hooks; }
const RasterHooks& CurrentRasterHooks() { return g_hooks; }

void SetMessageSpy(std::function<void(const SpyRecord&)> spy) { Spy() = std::move(spy); }

namespace detail {

Registry& Reg() {
  static Registry* reg = new Registry;  // outlives every thread's last call
  return *reg;
}

InputState& Input() {
  static InputState state;
  return state;
}

std::shared_ptr<ThreadQueue> MyQueue() {
  thread_local std::shared_ptr<ThreadQueue> queue = std::make_shared<ThreadQueue>();
  return queue;
}

std::uint64_t Now() { return CurrentClock().Now(); }

Window* FindWindowRecord(HWND hwnd) {
  Registry& reg = Reg();
  std::lock_guard lock(reg.mutex);
  auto it = reg.windows.find(reinterpret_cast<std::uintptr_t>(hwnd));
  if (it == reg.windows.end()) {
    os::SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return it->second.get();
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
  Window* w = FindWindowRecord(hwnd);
  if (!w) return nullptr;
  if (w->thread != std::this_thread::get_id()) {
    RefuseForeignThread(call);
    return nullptr;
  }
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

int CurrentCursorId() {
  return static_cast<int>(reinterpret_cast<std::uintptr_t>(detail::Input().cursor_handle));
}

}  // namespace os::gui

namespace os {

DWORD GetTickCount() { return static_cast<DWORD>(gui::CurrentClock().Now()); }

}  // namespace os
