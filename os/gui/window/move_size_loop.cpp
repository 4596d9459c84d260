// The caption move and border size loops of DefWindowProcW: the window
// takes the capture and runs its own message loop until the button comes up
// (or Escape restores the start, or Return ends it), moving or sizing the
// window with each pointer move; other messages are dispatched as usual.
#include <algorithm>

#include "os/gui/backend/backend.h"
#include "os/gui/window/window_api.h"
#include "os/gui/window/window_state.h"

namespace os::gui::detail {
namespace {

// Moves only the edges that edge names, clamping each so the size stays in the track range while
// the opposite edge holds. Example: left 100, right 400, min width 150, max 500, WMSZ_LEFT with dx
// 200 gives left = clamp(300, -100, 250) = 250, width 150.
RECT Tracked(const RECT& start, WPARAM edge, int dx, int dy, const MINMAXINFO& mmi) {
  RECT r = start;
  const bool left = edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT;
  const bool right = edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOMRIGHT;
  const bool top = edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT;
  const bool bottom = edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT || edge == WMSZ_BOTTOMRIGHT;
  // The maximum is raised to at least the minimum, since std::clamp needs its low bound not above
  // its high bound.
  const int min_w = mmi.ptMinTrackSize.x, max_w = std::max(min_w, static_cast<int>(mmi.ptMaxTrackSize.x));
  const int min_h = mmi.ptMinTrackSize.y, max_h = std::max(min_h, static_cast<int>(mmi.ptMaxTrackSize.y));
  if (left) r.left = std::clamp(start.left + dx, start.right - max_w, start.right - min_w);
  if (right) r.right = std::clamp(start.right + dx, start.left + min_w, start.left + max_w);
  if (top) r.top = std::clamp(start.top + dy, start.bottom - max_h, start.bottom - min_h);
  if (bottom) r.bottom = std::clamp(start.bottom + dy, start.top + min_h, start.top + max_h);
  return r;
}

}  // namespace

void MoveSizeLoop(HWND hwnd, WPARAM command, POINT start) {
  Window* w = FindWindowRecord(hwnd);
  // Minimised or maximised windows are neither moved nor sized.
  if (!w || (w->style & (WS_MINIMIZE | WS_MAXIMIZE))) return;
  const bool moving = (command & 0xFFF0) == SC_MOVE;
  // For SC_SIZE the low four bits carry the WMSZ edge.
  const WPARAM edge = command & 0x0F;
  const RECT start_rect = w->rect;  // parent coordinates (screen for top-level windows)

  MINMAXINFO mmi;
  // The maximum track size defaults to the screen plus 24 each way; WM_GETMINMAXINFO is asked only
  // when sizing, since moving never reads mmi.
  ScreenInfo screen = CurrentBackend() ? CurrentBackend()->Screen() : ScreenInfo{};
  mmi.ptMaxTrackSize =
      POINT{screen.screen.right - screen.screen.left + 24, screen.screen.bottom - screen.screen.top + 24};
  if (!moving) SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));

  // Taking the capture routes the pointer messages fetched below to this window; losing it ends
  // the loop.
  SetCapture(hwnd);
  SendMessageW(hwnd, WM_ENTERSIZEMOVE, 0, 0);
  RECT current = start_rect;
  POINT last = start;
  auto apply = [&](POINT pt) {
    // A repeated point is ignored, so no WM_MOVING or WM_SIZING is sent without motion.
    if (pt.x == last.x && pt.y == last.y) return;
    last = pt;
    const int dx = pt.x - start.x, dy = pt.y - start.y;
    RECT r;
    if (moving) {
      r = RECT{start_rect.left + dx, start_rect.top + dy, start_rect.right + dx, start_rect.bottom + dy};
      // The window procedure may adjust r through the pointer before it is applied.
      SendMessageW(hwnd, WM_MOVING, 0, reinterpret_cast<LPARAM>(&r));
    } else {
      r = Tracked(start_rect, edge, dx, dy, mmi);
      SendMessageW(hwnd, WM_SIZING, edge, reinterpret_cast<LPARAM>(&r));
    }
    // The WM_MOVING or WM_SIZING handler may have destroyed the window.
    if (!IsWindow(hwnd)) return;
    if (r.left != current.left || r.top != current.top || r.right != current.right || r.bottom != current.bottom) {
      current = r;
      SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOZORDER | SWP_NOACTIVATE | (moving ? SWP_NOSIZE : 0u));
    }
  };

  MSG m;
  for (;;) {
    if (!GetMessageW(&m, nullptr, 0, 0)) {
      // GetMessageW consumed WM_QUIT; posting it again lets the caller's loop end with the same
      // code.
      PostQuitMessage(static_cast<int>(m.wParam));  // the outer loop ends too
      break;
    }
    // A destroyed window or a lost capture ends the loop, but the message just fetched is still
    // dispatched normally.
    if (!IsWindow(hwnd) || GetCapture() != hwnd) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
      break;
    }
    if (m.message == WM_MOUSEMOVE || m.message == WM_NCMOUSEMOVE) {
      apply(m.pt);
    } else if (m.message == WM_LBUTTONUP || m.message == WM_NCLBUTTONUP) {
      apply(m.pt);
      break;
    } else if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) {
      // Escape puts back the starting rect; Return below keeps the current one.
      SetWindowPos(hwnd, nullptr, start_rect.left, start_rect.top, start_rect.right - start_rect.left,
                   start_rect.bottom - start_rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
      break;
    } else if (m.message == WM_KEYDOWN && m.wParam == VK_RETURN) {
      break;
    } else if ((m.message >= WM_MOUSEMOVE && m.message <= WM_MBUTTONDBLCLK) ||
               (m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCMBUTTONDBLCLK) || m.message == WM_KEYUP) {
      // Other pointer input belongs to the loop.
    } else {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
  // Released only if still held here, so a capture taken by another window is left alone.
  if (GetCapture() == hwnd) ReleaseCapture();
  if (IsWindow(hwnd)) SendMessageW(hwnd, WM_EXITSIZEMOVE, 0, 0);
}

}  // namespace os::gui::detail
