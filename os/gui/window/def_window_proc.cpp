// DefWindowProcW: the default handling that windows rely on.
#include <algorithm>
#include <cstring>

#include "os/gui/backend/backend.h"
#include "os/gui/window/icons.h"
#include "os/gui/window/raster_hooks.h"
#include "os/gui/window/window_api.h"
#include "os/gui/window/window_state.h"

namespace os {
namespace {

using namespace gui::detail;

// Maps a sizing-border hit code to its resize cursor; opposite corners share one, since they move
// along the same diagonal. Every other code, caption included, gets the arrow.
HCURSOR SizeCursor(LRESULT ht) {
  switch (ht) {
    case HTLEFT:
    case HTRIGHT:
      return LoadCursorW(nullptr, IDC_SIZEWE);
    case HTTOP:
    case HTBOTTOM:
      return LoadCursorW(nullptr, IDC_SIZENS);
    case HTTOPLEFT:
    case HTBOTTOMRIGHT:
      return LoadCursorW(nullptr, IDC_SIZENWSE);
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
      return LoadCursorW(nullptr, IDC_SIZENESW);
    default:
      return LoadCursorW(nullptr, IDC_ARROW);
  }
}

// Keeps the icon of a WM_SETICON and shows it through the back end (a
// top-level window's only); returns the icon it replaces.
HICON SetWindowIcon(Window& w, bool big, HICON icon) {
  // slot refers to the stored field itself, so the assignment updates the window record directly.
  HICON& slot = big ? w.icon_big : w.icon_small;
  HICON previous = slot;
  slot = icon;
  gui::Backend* backend = gui::CurrentBackend();
  // Only windows without a parent reach the back end; a child's icon is stored but not passed on.
  // A null icon, or one whose image cannot be read, is reported to the back end as null.
  if (backend && !w.parent) {
    gui::ImageView image;
    const bool shown = icon && gui::IconImage(icon, &image);
    backend->IconChanged(w.handle, big, shown ? &image : nullptr);
  }
  return previous;
}

}  // namespace

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Without a record from OwnedWindow, every message returns 0.
  Window* w = OwnedWindow(hwnd, "DefWindowProcW");
  if (!w) return 0;
  switch (msg) {
    case WM_NCCREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      if (cs && cs->lpszName) w->text = cs->lpszName;
      return 1;
    }
    case WM_NCCALCSIZE:
      return 0;  // no frame: the client area is the window
    case WM_NCHITTEST: {
      const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      const RECT r = WindowRectOnScreen(*w);
      // With no frame the whole window rectangle is client area; the right and bottom edges are
      // exclusive, so a point exactly on them gets HTNOWHERE.
      return (pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom) ? HTCLIENT : HTNOWHERE;
    }
    case WM_NCACTIVATE:
      return 1;
    case WM_ACTIVATE:
      // Focus follows activation, except while the window is minimized.
      if (LOWORD(wParam) != WA_INACTIVE && !(w->style & WS_MINIMIZE)) SetFocus(hwnd);
      return 0;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SETTEXT:
      // A null text clears the window text instead of being read.
      w->text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"";
      return 1;
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<LPWSTR>(lParam);
      if (!buffer || wParam == 0) return 0;
      // wParam counts the terminator, so at most wParam - 1 characters are copied: a 5-character
      // text with wParam 3 copies 2 and returns 2.
      const std::size_t n = std::min<std::size_t>(w->text.size(), wParam - 1);
      w->text.copy(buffer, n);
      buffer[n] = L'\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->text.size());
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      const auto& hooks = gui::CurrentRasterHooks();
      HBRUSH brush = w->cls->background;
      // Nothing is erased without a class brush, a device context in wParam and the raster layer's
      // fill hook; the result 0 then reports the background as not erased.
      if (!brush || !wParam || !hooks.fill_rect) return 0;
      RECT client;
      GetClientRect(hwnd, &client);
      return hooks.fill_rect(reinterpret_cast<HDC>(wParam), client, brush) ? 1 : 0;
    }
    case WM_WINDOWPOSCHANGED: {
      const auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (!wp) return 0;
      // Client rectangle, window rectangle and style are copied before any message is sent,
      // because the WM_SIZE handler may change the window or destroy it.
      const RECT client = w->client;
      const RECT rect = w->rect;
      const DWORD style = w->style;
      if (!(wp->flags & SWP_NOSIZE)) {
        // Minimized wins over maximized when choosing the size kind.
        const WPARAM kind = (style & WS_MINIMIZE)   ? SIZE_MINIMIZED
                            : (style & WS_MAXIMIZE) ? SIZE_MAXIMIZED
                                                    : SIZE_RESTORED;
        SendMessageW(hwnd, WM_SIZE, kind, MAKELPARAM(client.right - client.left, client.bottom - client.top));
      }
      // WM_MOVE carries the window's origin offset by the client origin: a window at (100, 50)
      // with client origin (0, 0) sends (100, 50).
      if (!(wp->flags & SWP_NOMOVE) && IsWindow(hwnd)) {
        SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(rect.left + client.left, rect.top + client.top));
      }
      return 0;
    }
    case WM_SETCURSOR: {
      // A child asks its parent first; the parent's answer TRUE ends it.
      if (w->parent && SendMessageW(w->parent, WM_SETCURSOR, wParam, lParam)) return 1;
      // Past the parent, only the window named in wParam sets the cursor; a parent asked on a
      // child's behalf returns 0 here so the child goes on.
      if (reinterpret_cast<HWND>(wParam) != hwnd) return 0;
      // The record is looked up again because the parent's handler may have destroyed this window.
      w = FindWindowRecord(hwnd);
      if (!w) return 0;
      // The hit code is read as a signed low word, so HTERROR stays -2 instead of becoming 65534.
      const LRESULT ht = static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(lParam)));
      if (ht == HTERROR) return 0;
      if (ht == HTCLIENT) {
        // In the client area the class cursor is applied when there is one; otherwise the current
        // cursor is left alone.
        if (w->cls->cursor) SetCursor(w->cls->cursor);
        return 0;
      }
      SetCursor(SizeCursor(ht));
      return 0;
    }
    case WM_MOUSEWHEEL:
      // Unhandled wheel turns go up to the parent.
      return w->parent ? SendMessageW(w->parent, msg, wParam, lParam) : 0;
    case WM_RBUTTONUP: {
      // A right click asks the window for its context menu, at the screen point.
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // lParam holds client coordinates, while WM_CONTEXTMENU carries screen coordinates.
      ClientToScreen(hwnd, &pt);
      SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(pt.x, pt.y));
      return 0;
    }
    case WM_CONTEXTMENU:
      // Unhandled requests go up to the parent.
      return w->parent ? SendMessageW(w->parent, msg, wParam, lParam) : 0;
    case WM_NCLBUTTONDOWN: {
      const auto ht = static_cast<LRESULT>(wParam);
      const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (ht == HTCAPTION) {
        SendMessageW(hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, MAKELPARAM(pt.x, pt.y));
      } else if (ht >= HTLEFT && ht <= HTBOTTOMRIGHT) {
        // Border hits map onto SC_SIZE plus an edge from 1 to 8 in WMSZ_ order: HTLEFT (10) gives
        // SC_SIZE + 1 and HTBOTTOMRIGHT (17) gives SC_SIZE + 8.
        SendMessageW(hwnd, WM_SYSCOMMAND, SC_SIZE + static_cast<WPARAM>(ht - HTLEFT + 1), MAKELPARAM(pt.x, pt.y));
      }
      return 0;
    }
    case WM_NCLBUTTONDBLCLK:
      // Double-clicking the caption toggles between maximized and restored, but only when the
      // style has a maximize box.
      if (static_cast<LRESULT>(wParam) == HTCAPTION && (w->style & WS_MAXIMIZEBOX)) {
        SendMessageW(hwnd, WM_SYSCOMMAND, (w->style & WS_MAXIMIZE) ? SC_RESTORE : SC_MAXIMIZE, lParam);
      }
      return 0;
    case WM_SETICON:
      // Only ICON_BIG and ICON_SMALL can be set; any other kind, ICON_SMALL2 included, returns 0
      // and changes nothing.
      if (wParam != ICON_BIG && wParam != ICON_SMALL) return 0;
      return reinterpret_cast<LRESULT>(SetWindowIcon(*w, wParam == ICON_BIG, reinterpret_cast<HICON>(lParam)));
    case WM_GETICON:
      if (wParam == ICON_BIG) return reinterpret_cast<LRESULT>(w->icon_big);
      if (wParam == ICON_SMALL) return reinterpret_cast<LRESULT>(w->icon_small);
      // ICON_SMALL2 falls back to the big icon when no small one is set.
      if (wParam == ICON_SMALL2) return reinterpret_cast<LRESULT>(w->icon_small ? w->icon_small : w->icon_big);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits are masked off, so SC_MOVE | HTCAPTION and SC_SIZE + 8 still match
      // SC_MOVE and SC_SIZE.
      switch (wParam & 0xFFF0) {
        case SC_MOVE:
        case SC_SIZE:
          // MoveSizeLoop gets the unmasked wParam so that the edge in its low bits is kept.
          MoveSizeLoop(hwnd, wParam, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
          return 0;
        case SC_MINIMIZE:
          ShowWindow(hwnd, SW_MINIMIZE);
          return 0;
        case SC_MAXIMIZE:
          ShowWindow(hwnd, SW_MAXIMIZE);
          return 0;
        case SC_RESTORE:
          ShowWindow(hwnd, SW_RESTORE);
          return 0;
        case SC_CLOSE:
          // Closing goes through WM_CLOSE, so the window's own handler can decline; this
          // procedure's default there destroys the window.
          SendMessageW(hwnd, WM_CLOSE, 0, 0);
          return 0;
        default:
          return 0;
      }
    default:
      return 0;
  }
}

}  // namespace os
