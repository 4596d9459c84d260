// Control timers on the manager's window, and invalidation.
#include <algorithm>

#include "os/gui/window/rects.h"
#include "os/gui/window/window_api.h"
#include "ui/core/control.h"
#include "ui/core/paint_manager.h"

namespace DuiLib {
namespace {

// Window timer ids of the controls cycle through 0..239.
constexpr os::UINT kTimerIdCycle = 240;

}  // namespace

// If control already has a record with this id on this window, a running timer refuses with false
// and a killed one restarts under its old window id. Only otherwise is a new window id taken.
bool CPaintManagerUI::SetTimer(CControlUI* control, os::UINT id, os::UINT elapse) {
  const os::HWND window = GetPaintWindow();
  for (int i = 0; i < timers_.GetSize(); ++i) {
    auto* timer = static_cast<TimerInfo*>(timers_[i]);
    if (timer->pSender != control || timer->hWnd != window || timer->nLocalID != id) continue;
    if (!timer->bKilled) return false;
    if (os::SetTimer(window, timer->uWinTimer, elapse, nullptr) == 0) return false;
    timer->bKilled = false;
    return true;
  }
  // The next id of the cycle that no timer of this window holds (running or
  // kept for reuse): after a wrap-around an id may still be live.
  os::UINT window_id = last_timer_id_;
  // Example: with last_timer_id_ 239 the search tries 0, then 1, and so on. If all 240 ids are
  // held, free stays false and no timer starts.
  bool free = false;
  for (os::UINT tries = 0; tries < kTimerIdCycle && !free; ++tries) {
    window_id = (window_id + 1) % kTimerIdCycle;
    free = true;
    for (int i = 0; i < timers_.GetSize() && free; ++i) {
      auto* timer = static_cast<TimerInfo*>(timers_[i]);
      free = !(timer->hWnd == window && timer->uWinTimer == window_id);
    }
  }
  if (!free) return false;
  if (os::SetTimer(window, window_id, elapse, nullptr) == 0) return false;
  last_timer_id_ = window_id;
  // The record is created only after os::SetTimer succeeds, and if storing it fails the window
  // timer is killed, so no timer runs without a record.
  auto* timer = new TimerInfo;
  timer->pSender = control;
  timer->nLocalID = id;
  timer->hWnd = window;
  timer->uWinTimer = window_id;
  if (!timers_.Add(timer)) {
    os::KillTimer(window, window_id);
    delete timer;
    return false;
  }
  return true;
}

// Only stops the window timer and marks the record killed. The record keeps its window id
// reserved, so SetTimer can restart it.
bool CPaintManagerUI::KillTimer(CControlUI* control, os::UINT id) {
  const os::HWND window = GetPaintWindow();
  for (int i = 0; i < timers_.GetSize(); ++i) {
    auto* timer = static_cast<TimerInfo*>(timers_[i]);
    if (timer->pSender != control || timer->hWnd != window || timer->nLocalID != id || timer->bKilled) continue;
    if (os::IsWindow(window)) os::KillTimer(window, timer->uWinTimer);
    timer->bKilled = true;
    return true;
  }
  return false;
}

// Precondition: index is within timers_.
void CPaintManagerUI::DeleteTimer(int index) {
  auto* timer = static_cast<TimerInfo*>(timers_[index]);
  if (!timer->bKilled && os::IsWindow(timer->hWnd)) os::KillTimer(timer->hWnd, timer->uWinTimer);
  delete timer;
  timers_.Remove(index);
}

// Walks backward because DeleteTimer removes entries, and removing while walking forward would
// skip the entry that shifts into place.
void CPaintManagerUI::KillTimer(CControlUI* control) {
  const os::HWND window = GetPaintWindow();
  for (int i = timers_.GetSize() - 1; i >= 0; --i) {
    auto* timer = static_cast<TimerInfo*>(timers_[i]);
    if (timer->pSender == control && timer->hWnd == window) DeleteTimer(i);
  }
}

void CPaintManagerUI::RemoveAllTimers() {
  // Records of an earlier window go too: nothing can fire them any more.
  for (int i = timers_.GetSize() - 1; i >= 0; --i) DeleteTimer(i);
  timers_.Empty();
}

// Clamps to non-negative coordinates and to zero size rather than negative size: {-5, 10, -2, 20}
// becomes {0, 10, 0, 20}. The rect also joins layered_update_, which a layered window's OnPaint
// adds to its paint area.
void CPaintManagerUI::Invalidate(const os::RECT& rc) {
  os::RECT r = rc;
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::max(r.right, r.left);
  r.bottom = std::max(r.bottom, r.top);
  os::UnionRect(&layered_update_, &layered_update_, &r);
  if (const os::HWND window = GetPaintWindow()) os::InvalidateRect(window, &r, os::FALSE);
}

// Without a window nothing changes, not even layered_update_.
void CPaintManagerUI::Invalidate() {
  const os::HWND window = GetPaintWindow();
  if (!window) return;
  os::RECT client{};
  os::GetClientRect(window, &client);
  os::UnionRect(&layered_update_, &layered_update_, &client);
  os::InvalidateRect(window, nullptr, os::FALSE);
}

}  // namespace DuiLib
