// The messages that the built-in fields drawn whole by the stand-in (the
// hot-key field, the date-time picker and the IP address field) answer
// alike: their font, no background erase (their paint covers the client
// area) and the paint cycle.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "os/gui/raster/dc.h"
#include "os/gui/raster/draw.h"
#include "os/gui/raster/objects.h"
#include "os/gui/text/text_out.h"
#include "os/gui/window/window_api.h"

namespace os::gui {

// Answers WM_SETFONT, WM_GETFONT, WM_ERASEBKGND and WM_PAINT for a field
// whose font is `font` and which draws itself with paint(dc); nullopt for
// any other message, which the field's own procedure handles.
template <typename PaintFn>
std::optional<LRESULT> FieldCommonMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, HFONT& font,
                                          PaintFn&& paint) {
  switch (msg) {
    case WM_SETFONT:
      font = reinterpret_cast<HFONT>(wParam);
      if (LOWORD(static_cast<std::uintptr_t>(lParam))) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(font);
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      if (HDC dc = BeginPaint(hwnd, &ps)) paint(dc);
      if (IsWindow(hwnd)) EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      return std::nullopt;
  }
}

// The fields' whole paint: a white client area and their text in black, in
// their font, drawn with the DrawTextW flags given.
inline void PaintFieldText(HWND hwnd, HDC dc, HFONT font, const std::wstring& text, UINT flags) {
  RECT rc{};
  GetClientRect(hwnd, &rc);
  HBRUSH white = CreateSolidBrush(0x00FFFFFF);
  FillRect(dc, &rc, white);
  DeleteObject(white);
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, 0);
  DrawTextW(dc, text.c_str(), -1, &rc, flags);
  if (old) SelectObject(dc, old);
}

}  // namespace os::gui
