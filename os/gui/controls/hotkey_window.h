// The window procedure of the built-in "msctls_hotkey32" class: a field
// that holds one key combination, a virtual-key code and the modifier flags
// HOTKEYF_SHIFT, HOTKEYF_CONTROL and HOTKEYF_ALT.
//
// A key pressed in the field (WM_KEYDOWN or WM_SYSKEYDOWN) that is not
// itself Shift, Ctrl or Alt becomes the value together with the modifiers
// held at that moment; Backspace without modifiers clears the value;
// Return, Tab and Escape without modifiers are left to the default
// handling. Every change sends the parent WM_COMMAND with EN_CHANGE. Typed
// characters are swallowed. HKM_SETHOTKEY (wParam: MAKEWORD(code, flags))
// sets the value without a notification, HKM_GETHOTKEY returns it the same
// way; HKM_SETRULES is accepted and has no effect. WM_SETFONT and
// WM_GETFONT keep the font. The field paints white with the key names
// joined by " + " in black.
//
// Unlike the platform's control it does not mark extended keys with a flag
// of their own, and holding only modifiers shows nothing until a key joins
// them. Window thread only.
#pragma once
#include "os/gui/window/structs.h"

namespace os::gui {

LRESULT HotKeyWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace os::gui
