// The window procedure of the built-in "SysIPAddress32" class: four numbers
// of an IPv4 address, typed into one field after another.
//
// The platform's control is four edit children; here one child window of a
// private class holds the keyboard focus for the whole field and hands its
// keys (WM_KEYDOWN, WM_KEYUP, WM_CHAR) to the address window, so a
// superclass sees them as it would see the platform's. When that child
// loses the focus the address window's parent gets WM_COMMAND with
// EN_KILLFOCUS from the address window, as the platform's children report
// it, once the focus has moved (so GetFocus tells where it went). Focusing
// the address window focuses its child.
//
// Digits type into the current number (the third digit moves on; above 255
// is 255); '.', Right and Space move on, Left goes back, Backspace removes
// the last digit. IPM_SETADDRESS sets all four numbers (lParam, first octet
// in the high byte), IPM_GETADDRESS writes them to the DWORD lParam points
// to and returns how many are not blank, IPM_CLEARADDRESS blanks them.
// WM_SETFONT and WM_GETFONT keep the font. It paints white with the numbers
// between dots in black. Window thread only.
#pragma once
#include "os/gui/window/structs.h"

namespace os::gui {

LRESULT IpAddressWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT IpAddressFieldProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace os::gui
