// Messages and flags of the built-in "msctls_hotkey32" class, with the
// platform's values.
#pragma once
#include "os/gui/types.h"
#include "os/gui/window/defs.h"

namespace os {

inline constexpr UINT HKM_SETHOTKEY = WM_USER + 1;
inline constexpr UINT HKM_GETHOTKEY = WM_USER + 2;
inline constexpr UINT HKM_SETRULES = WM_USER + 3;

inline constexpr BYTE HOTKEYF_SHIFT = 0x01;
inline constexpr BYTE HOTKEYF_CONTROL = 0x02;
inline constexpr BYTE HOTKEYF_ALT = 0x04;

}  // namespace os
