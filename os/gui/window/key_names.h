// The keyboard's names for keys, as one fixed layout (US English, the only
// layout of this machine): the scan code of a virtual key and the name of a
// scan code, in the platform's calls.
//
// The platform asks the installed keyboard driver; here a table of the
// 101/102-key board's set-1 scan codes stands in for it. Keys the table
// does not hold map to scan code 0 and have no name (GetKeyNameTextW
// returns 0), as unknown keys do on the platform.
//
//   MapVirtualKeyExW(VK_F5, MAPVK_VK_TO_VSC, layout)  -> 0x3F
//   GetKeyNameTextW(0x3F << 16, ...)                  -> "F5"
//   GetKeyNameTextW((0x148 << 16), ...)               -> "Up"     (extended bit set)
//   GetKeyNameTextW((0x48 << 16), ...)                -> "Num 8"
#pragma once
#include "os/gui/types.h"
#include "os/gui/window/defs.h"

namespace os {

struct HKL__;
using HKL = HKL__*;

inline constexpr UINT MAPVK_VK_TO_VSC = 0;

// The layout of a thread (every thread: the one layout).
HKL GetKeyboardLayout(DWORD thread_id);
// Only MAPVK_VK_TO_VSC is known; other map types, and keys without a scan
// code, give 0. Keys that share a scan code with a numeric-pad key (the
// arrows, Home, End, Page Up/Down, Insert, Delete) give the pad's code: the
// caller adds the extended bit 0x100 for them.
UINT MapVirtualKeyExW(UINT code, UINT map_type, HKL layout);
// lParam as WM_KEYDOWN carries it: scan code in bits 16 to 23, the extended
// bit in bit 24. Copies the name (cut to size - 1 characters) with a NUL
// and returns its length; 0 for an unknown key or no room.
int GetKeyNameTextW(LONG lParam, wchar_t* buffer, int size);

}  // namespace os
