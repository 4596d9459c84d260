// Popup menus: a list of command items and separators, shown at a point by
// TrackPopupMenu as a window of the window system with a modal loop of its
// own.
//
// Contract
// - Menus are handles of a per-process table, never reused; DestroyMenu
//   frees one. Items are MF_STRING (a text whose "&x" marks the access key,
//   drawn underlined) or MF_SEPARATOR; MF_GRAYED and MF_DISABLED items are
//   shown but never chosen (grayed ones in gray).
// - TrackPopupMenu shows the menu with its top-left at the point, flipped to
//   the left or upwards where it would leave the work area of the point's
//   monitor, owned by the owner window, topmost, without activation, and
//   captures the mouse. Its loop takes: the pointer over an item (hot
//   item), the left button released over an enabled item (also the right
//   button with TPM_RIGHTBUTTON), Up and Down (next enabled item), Enter
//   (the hot item), Escape and a button pressed outside the menu (nothing
//   chosen); every other message is dispatched as usual, and a WM_QUIT ends
//   the menu and is posted again. A chosen item posts WM_COMMAND (the id in
//   wParam, lParam 0) to the owner unless TPM_NONOTIFY; with TPM_RETURNCMD
//   the id is returned (0 for nothing), else non-zero when an item was
//   chosen.
// - While a menu shows, its window ("#32768") answers MN_GETHMENU with the
//   menu.
// - UI thread only; a menu is used by one thread.
#pragma once
#include <cstdint>

#include "os/gui/window/defs.h"

namespace os {

inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_SEPARATOR = 0x0800;
inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;
inline constexpr UINT TPM_NONOTIFY = 0x0080;
inline constexpr UINT TPM_RETURNCMD = 0x0100;
inline constexpr UINT MN_GETHMENU = 0x01E1;

HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);
BOOL AppendMenuW(HMENU menu, UINT flags, std::uintptr_t id, const wchar_t* text);
int GetMenuItemCount(HMENU menu);
// The item's MF_ flags (by command or position); -1 (as UINT) when there is
// no such item.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* ignored);

}  // namespace os
