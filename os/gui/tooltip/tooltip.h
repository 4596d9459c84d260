// The built-in "tooltips_class32" window class: one tracking tool per
// tooltip window, shown next to the cursor on TTM_TRACKACTIVATE and hidden
// again, its text wrapped at the maximum tip width. A window procedure on
// the window system's façade; InitCommonControls registers the class.
//
// Messages handled: TTM_ADDTOOLW, TTM_SETTOOLINFOW, TTM_GETTOOLINFOW,
// TTM_DELTOOLW (the tool with the same hwnd and uId), TTM_TRACKACTIVATE
// (wParam TRUE shows, FALSE hides), TTM_TRACKPOSITION (screen point in
// lParam), TTM_SETMAXTIPWIDTH / TTM_GETMAXTIPWIDTH (-1: no limit),
// TTM_SETDELAYTIME / TTM_GETDELAYTIME (the initial delay defaults to the
// double-click time), TTM_ACTIVATE (FALSE hides and keeps it hidden).
// Texts are copied. Threads: the window's thread.
#pragma once
#include "os/gui/window/defs.h"

namespace os {

inline constexpr const wchar_t* TOOLTIPS_CLASSW = L"tooltips_class32";

inline constexpr DWORD TTS_ALWAYSTIP = 0x01;
inline constexpr DWORD TTS_NOPREFIX = 0x02;
inline constexpr UINT TTF_IDISHWND = 0x0001;
inline constexpr UINT TTF_TRACK = 0x0020;

inline constexpr UINT TTM_ACTIVATE = WM_USER + 1;
inline constexpr UINT TTM_SETDELAYTIME = WM_USER + 3;
inline constexpr UINT TTM_TRACKACTIVATE = WM_USER + 17;
inline constexpr UINT TTM_TRACKPOSITION = WM_USER + 18;
inline constexpr UINT TTM_GETDELAYTIME = WM_USER + 21;
inline constexpr UINT TTM_SETMAXTIPWIDTH = WM_USER + 24;
inline constexpr UINT TTM_GETMAXTIPWIDTH = WM_USER + 25;
inline constexpr UINT TTM_ADDTOOLW = WM_USER + 50;
inline constexpr UINT TTM_DELTOOLW = WM_USER + 51;
inline constexpr UINT TTM_GETTOOLINFOW = WM_USER + 53;
inline constexpr UINT TTM_SETTOOLINFOW = WM_USER + 54;

inline constexpr WPARAM TTDT_AUTOMATIC = 0;
inline constexpr WPARAM TTDT_RESHOW = 1;
inline constexpr WPARAM TTDT_AUTOPOP = 2;
inline constexpr WPARAM TTDT_INITIAL = 3;

struct TOOLINFOW {
  UINT cbSize = sizeof(TOOLINFOW);
  UINT uFlags = 0;
  HWND hwnd = nullptr;
  std::uintptr_t uId = 0;
  RECT rect{};
  HINSTANCE hinst = nullptr;
  wchar_t* lpszText = nullptr;
  LPARAM lParam = 0;
  void* lpReserved = nullptr;
};

// Registers the common control classes of the stand-in (the tooltip);
// idempotent.
void InitCommonControls();

}  // namespace os
