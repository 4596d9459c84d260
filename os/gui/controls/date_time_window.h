// The window procedure of the built-in "SysDateTimePick32" class: a field
// that shows a date and time in a format and lets the keys change it.
//
// The format takes the tokens yyyy, yy, MM, M, dd, d, HH, H, mm, m, ss and
// s, and text in single quotes; everything else shows as it stands (the
// default format is "yyyy-MM-dd HH:mm:ss"). One token is selected: Left
// and Right select the one before or after, Up and Down step it by one
// within its range (a minute after 59 is 0; a day stays within its month,
// and a month or year change pulls the day into the new month). F4 or
// Alt+Down opens the drop-down (DTN_DROPDOWN); while it is open Left and
// Right step the day, Up and Down the week, and Return or Escape close it
// (DTN_CLOSEUP). Every change of the value sends the parent WM_NOTIFY with
// DTN_DATETIMECHANGE (an NMDATETIMECHANGE holding the new value).
// DTM_SETSYSTEMTIME (GDT_VALID) sets the value without a notification,
// DTM_GETSYSTEMTIME reads it (GDT_VALID), DTM_SETFORMATW sets the format
// (null: the default). WM_SETFONT and WM_GETFONT keep the font. It paints
// white with the formatted text in black.
//
// The platform shows a month calendar in a popup while the drop-down is
// open; this stand-in has none: the open state steps by day and week in
// the field itself, and the focus stays in the field. Window thread only.
#pragma once
#include <string>

#include "os/base/local_time.h"
#include "os/gui/window/structs.h"

namespace os::gui {

LRESULT DateTimeWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The text of a time in a format of the tokens above.
std::wstring FormatDateTime(const SYSTEMTIME& time, const std::wstring& format);

}  // namespace os::gui
