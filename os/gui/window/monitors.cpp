// One monitor, the back end's screen, at 96 DPI; system metrics.
#include "os/gui/backend/backend.h"
#include "os/gui/window/window_api.h"
#include "os/gui/window/window_state.h"

namespace os {
namespace {

// The single monitor handle; every lookup returns it or null, and GetMonitorInfoW accepts no other
// value.
HMONITOR const kPrimary = reinterpret_cast<HMONITOR>(std::uintptr_t{1});

// Without an installed back end this falls back to a value-initialised ScreenInfo.
gui::ScreenInfo Screen() {
  gui::Backend* backend = gui::CurrentBackend();
  return backend ? backend->Screen() : gui::ScreenInfo{};
}

// Strict comparisons, so rects that only share an edge do not intersect: (0,0,10,10) and
// (10,0,20,10) give false.
bool Intersects(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
  gui::detail::Window* w = gui::detail::OwnedWindow(hwnd, "MonitorFromWindow");
  if (!w) return nullptr;
  // Any flag but MONITOR_DEFAULTTONULL gets the primary monitor without a position test; only the
  // null default checks the window rect against the screen.
  if (flags != MONITOR_DEFAULTTONULL) return kPrimary;
  return Intersects(gui::detail::WindowRectOnScreen(*w), Screen().screen) ? kPrimary : nullptr;
}

HMONITOR MonitorFromPoint(POINT pt, DWORD flags) {
  const RECT s = Screen().screen;
  // Half-open test: with screen right 1920, x = 1920 is outside and MONITOR_DEFAULTTONULL yields
  // null.
  const bool inside = pt.x >= s.left && pt.x < s.right && pt.y >= s.top && pt.y < s.bottom;
  return (inside || flags != MONITOR_DEFAULTTONULL) ? kPrimary : nullptr;
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info) {
  // A cbSize larger than MONITORINFO passes, but only the base fields are filled.
  if (monitor != kPrimary || !info || info->cbSize < sizeof(MONITORINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const gui::ScreenInfo s = Screen();
  info->rcMonitor = s.screen;
  info->rcWork = s.work_area;
  info->dwFlags = MONITORINFOF_PRIMARY;
  return 1;
}

int GetSystemMetrics(int index) {
  const gui::ScreenInfo s = Screen();
  const int sw = s.screen.right - s.screen.left, sh = s.screen.bottom - s.screen.top;
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN:
      return sw;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
      return sh;
    case SM_CXFULLSCREEN:
      return s.work_area.right - s.work_area.left;
    case SM_CYFULLSCREEN:
      // The work-area height less the 23-pixel caption that SM_CYCAPTION reports.
      return s.work_area.bottom - s.work_area.top - 23;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
      return 17;
    case SM_CYCAPTION:
      return 23;
    case SM_CXICON:
    case SM_CYICON:
      return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG:
      return 4;
    case SM_CMONITORS:
      return 1;
    // Unknown indices give 0.
    default:
      return 0;
  }
}

// Only COLOR_WINDOW is defined (white); every other index gives black.
COLORREF GetSysColor(int index) { return index == COLOR_WINDOW ? RGB(255, 255, 255) : 0; }

}  // namespace os
