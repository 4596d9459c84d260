// Window timers on the window clock: WM_TIMER is made when a due timer is
// fetched, so a late loop gets one message, not a burst.
#include <algorithm>

#include "os/gui/window/window_api.h"
#include "os/gui/window/window_state.h"

namespace os {

using gui::detail::MyQueue;
using gui::detail::Timer;

std::uintptr_t SetTimer(HWND hwnd, std::uintptr_t id, UINT elapse, void*) {
  if (!gui::detail::OwnedWindow(hwnd, "SetTimer")) return 0;
  elapse = std::clamp<UINT>(elapse, USER_TIMER_MINIMUM, 0x7FFFFFFF);
  const std::uint64_t due = gui::detail::Now() + elapse;
  auto& timers = MyQueue()->timers;
  auto it = std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it != timers.end()) {
    it->elapse = elapse;
    it->due = due;
  } else {
    timers.push_back(Timer{hwnd, id, elapse, due});
  }
  return id ? id : 1;  // success must be non-zero, also for id 0
}

BOOL KillTimer(HWND hwnd, std::uintptr_t id) {
  if (!gui::detail::OwnedWindow(hwnd, "KillTimer")) return 0;
  auto& timers = MyQueue()->timers;
  auto it = std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == timers.end()) return 0;
  timers.erase(it);
  return 1;
}

namespace gui::detail {

void RemoveTimers(HWND hwnd) {
  std::erase_if(MyQueue()->timers, [&](const Timer& t) { return t.hwnd == hwnd; });
}

}  // namespace gui::detail
}  // namespace os
