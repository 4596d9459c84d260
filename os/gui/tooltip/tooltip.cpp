/*
 * Implements the tooltip window class for a single tool. Its window procedure keeps a TooltipState
 * as a window property from WM_NCCREATE to WM_NCDESTROY. The TTM_ messages store, query or drop
 * the tool, switch tracking and activity, and set the track point, maximum width and initial
 * delay. Show sizes the window with Measure (DrawTextW with DT_CALCRECT) and moves it topmost
 * without activating it, and WM_PAINT draws the text on the info background in the default GUI
 * font. InitCommonControls registers the class.
 */
#include "os/gui/tooltip/tooltip.h"

#include <algorithm>
#include <string>

#include "os/gui/raster/dc.h"
#include "os/gui/raster/draw.h"
#include "os/gui/raster/objects.h"
#include "os/gui/text/text_out.h"
#include "os/gui/window/system_classes.h"
#include "os/gui/window/window_api.h"

namespace os {
namespace {

constexpr wchar_t kStateProp[] = L"kelvars.tooltip";
constexpr int kMargin = 3;
constexpr COLORREF kInfoBackground = RGB(255, 255, 225);

struct TooltipState {
  bool has_tool = false;
  TOOLINFOW tool;  // lpszText points into text
  std::wstring text;
  // Values of 0 or below turn wrapping off in Measure and Paint.
  int max_width = -1;
  int initial_delay = -1;  // -1: the double-click time
  bool active = true;
  bool tracking = false;
  POINT track_point{};
  bool track_point_set = false;
};

TooltipState* State(HWND hwnd) { return static_cast<TooltipState*>(GetPropW(hwnd, kStateProp)); }

void StoreTool(TooltipState& s, const TOOLINFOW& tool) {
  s.tool = tool;
  s.text = tool.lpszText ? tool.lpszText : L"";
  // The stored tool points at the state's own copy of the text, so the caller's string need not
  // outlive the message.
  s.tool.lpszText = s.text.data();
  s.has_tool = true;
}

bool SameTool(const TooltipState& s, const TOOLINFOW* tool) {
  // A tool is identified only by its owner window and uId.
  return s.has_tool && tool && tool->hwnd == s.tool.hwnd && tool->uId == s.tool.uId;
}

// The text's size inside the margins, wrapped at the maximum width.
SIZE Measure(HWND hwnd, const TooltipState& s) {
  SIZE size{};
  HDC dc = GetDC(hwnd);
  if (!dc) return size;
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  // Without a maximum width the text is measured against a 10000-wide rectangle and not wrapped.
  // For example, an 80 by 16 text gives an 86 by 22 window.
  RECT r{0, 0, s.max_width > 0 ? s.max_width : 10000, 0};
  const UINT format = DT_CALCRECT | DT_NOPREFIX | (s.max_width > 0 ? DT_WORDBREAK : 0u);
  DrawTextW(dc, s.text.c_str(), -1, &r, format);
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  size.cx = r.right - r.left + 2 * kMargin;
  size.cy = r.bottom - r.top + 2 * kMargin;
  return size;
}

void Show(HWND hwnd, TooltipState& s) {
  if (!s.active || !s.has_tool || s.text.empty()) return;
  POINT at = s.track_point;
  if (!s.track_point_set) {
    GetCursorPos(&at);
    at.y += 20;  // below the cursor
  }
  const SIZE size = Measure(hwnd, s);
  // The size is kept at least 1 by 1, and the window is shown topmost without taking activation.
  SetWindowPos(hwnd, HWND_TOPMOST, at.x, at.y, std::max<int>(size.cx, 1), std::max<int>(size.cy, 1),
               SWP_NOACTIVATE | SWP_SHOWWINDOW);
  InvalidateRect(hwnd, nullptr, TRUE);
}

void Paint(HWND hwnd, const TooltipState& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (dc) {
    RECT client{};
    GetClientRect(hwnd, &client);
    HBRUSH brush = CreateSolidBrush(kInfoBackground);
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    // The text rectangle is the client area inset by the same margin Measure added.
    RECT text{client.left + kMargin, client.top + kMargin, client.right - kMargin, client.bottom - kMargin};
    DrawTextW(dc, s.text.c_str(), -1, &text, DT_NOPREFIX | (s.max_width > 0 ? DT_WORDBREAK : 0u));
    SelectObject(dc, old);
  }
  // EndPaint runs even when BeginPaint gave no DC.
  EndPaint(hwnd, &ps);
}

LRESULT TooltipProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    SetPropW(hwnd, kStateProp, new TooltipState);
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  TooltipState* s = State(hwnd);
  if (msg == WM_NCDESTROY) {
    delete static_cast<TooltipState*>(RemovePropW(hwnd, kStateProp));
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  // Messages that arrive before WM_NCCREATE or after the state is removed fall through to
  // DefWindowProcW.
  if (!s) return DefWindowProcW(hwnd, msg, wParam, lParam);
  // lParam is read as a TOOLINFOW pointer for every message but used only by the tool messages.
  auto* tool = reinterpret_cast<TOOLINFOW*>(lParam);
  switch (msg) {
    case TTM_ADDTOOLW:
      // A new tool replaces any stored one.
      if (!tool) return FALSE;
      StoreTool(*s, *tool);
      return TRUE;
    case TTM_SETTOOLINFOW:
      if (SameTool(*s, tool)) StoreTool(*s, *tool);
      if (s->tracking && IsWindowVisible(hwnd)) Show(hwnd, *s);
      return 0;
    case TTM_GETTOOLINFOW:
      if (!SameTool(*s, tool)) return FALSE;
      {
        // The caller's lpszText buffer survives the struct copy and receives the text, so it must
        // hold the text and its NUL.
        wchar_t* buffer = tool->lpszText;
        *tool = s->tool;
        tool->lpszText = buffer;
        if (buffer) std::wcscpy(buffer, s->text.c_str());
      }
      return TRUE;
    case TTM_DELTOOLW:
      if (SameTool(*s, tool)) {
        s->has_tool = false;
        ShowWindow(hwnd, SW_HIDE);
      }
      return 0;
    case TTM_TRACKACTIVATE:
      s->tracking = wParam != 0;
      if (s->tracking) {
        Show(hwnd, *s);
      } else {
        ShowWindow(hwnd, SW_HIDE);
      }
      return 0;
    case TTM_TRACKPOSITION:
      // The coordinates are read as signed 16-bit halves, so positions left of or above the origin
      // are kept.
      s->track_point = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      s->track_point_set = true;
      // A new point moves a visible tracking tip at once; otherwise it is used at the next show.
      if (s->tracking && IsWindowVisible(hwnd)) Show(hwnd, *s);
      return 0;
    case TTM_ACTIVATE:
      s->active = wParam != 0;
      if (!s->active) ShowWindow(hwnd, SW_HIDE);
      return 0;
    case TTM_SETMAXTIPWIDTH: {
      const int old = s->max_width;
      s->max_width = static_cast<int>(lParam);
      return old;
    }
    case TTM_GETMAXTIPWIDTH:
      return s->max_width;
    case TTM_SETDELAYTIME:
      // Both kinds set the same initial delay from the low word, and only TTM_GETDELAYTIME reads
      // it.
      if (wParam == TTDT_INITIAL || wParam == TTDT_AUTOMATIC) s->initial_delay = static_cast<int>(LOWORD(lParam));
      return 0;
    case TTM_GETDELAYTIME:
      if (wParam == TTDT_INITIAL) {
        return s->initial_delay >= 0 ? s->initial_delay : static_cast<LRESULT>(GetDoubleClickTime());
      }
      return 0;
    case WM_NCHITTEST:
      // Mouse hit-testing passes through the tip to the windows beneath it.
      return HTTRANSPARENT;
    case WM_PAINT:
      Paint(hwnd, *s);
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

void InitCommonControls() {
  // Registers the class unless it is there (a later call finds the name
  // taken and changes nothing, not even the last error), so it is back
  // after the classes were reset.
  WNDCLASSEXW wc;
  wc.lpfnWndProc = TooltipProc;
  wc.lpszClassName = TOOLTIPS_CLASSW;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  const DWORD error = LastError();
  if (gui::RegisterSystemClass(wc) == 0) SetLastError(error);
}

}  // namespace os
