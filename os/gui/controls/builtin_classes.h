// The built-in window classes of the stand-in, written as ordinary window
// procedures on the window system and registered as system classes (found
// by any instance, superclassed through GetClassInfoExW(nullptr, ...)):
//
// "Edit": a single-line edit field. Caret and selection by keys (arrows,
// Home, End with Shift), mouse (click, drag, double click on a word) and
// EM_SETSEL; Backspace and Delete; Ctrl+A, Ctrl+C, Ctrl+X, Ctrl+V through
// the machine's clipboard (no copy out of a password field, the pasted text
// ends at its first line break). Styles ES_PASSWORD, ES_NUMBER (typed and
// pasted text must be digits), ES_READONLY, ES_CENTER, ES_RIGHT and
// ES_AUTOHSCROLL (without it, text that would not fit the width is refused)
// are read when used, so SetWindowLongW changes them. Messages EM_SETSEL,
// EM_GETSEL, EM_LIMITTEXT, EM_GETLIMITTEXT, EM_SETMODIFY, EM_GETMODIFY,
// EM_SETREADONLY, EM_SETPASSWORDCHAR, EM_GETPASSWORDCHAR, EM_SETMARGINS,
// WM_SETTEXT, WM_GETTEXT, WM_GETTEXTLENGTH, WM_SETFONT and WM_GETFONT.
// Every change of the text (typing, deleting, cutting, pasting, WM_SETTEXT)
// sends the parent WM_COMMAND with EN_UPDATE and then EN_CHANGE, once per
// change; a key that changes nothing sends nothing. Painting asks the
// parent for its brush and colours with WM_CTLCOLOREDIT, or
// WM_CTLCOLORSTATIC when the edit is read-only or disabled (a null answer
// paints white with black text); the text starts at the top of the client
// area, the caret is a one-pixel bar in the text colour while the edit has
// the focus, and the selection shows only then.
//
// "msctls_hotkey32": a field holding one key combination (hotkey_window.h).
// "SysDateTimePick32": a date and time in a format (date_time_window.h).
// "SysIPAddress32": the four numbers of an IPv4 address, with the private
// child class "KelvarsIPAddressField" that holds its focus
// (ip_address_window.h).
#pragma once

namespace os::gui {

// Registers the built-in classes; later calls do nothing. The module table
// calls it when "User32.dll" is loaded; start-up and tests may call it.
void RegisterBuiltInClasses();

}  // namespace os::gui
