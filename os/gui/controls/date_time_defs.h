// Messages, notifications and records of the built-in "SysDateTimePick32"
// class, with the platform's values.
#pragma once
#include <cstdint>

#include "os/base/local_time.h"
#include "os/gui/controls/nmhdr.h"
#include "os/gui/types.h"

namespace os {

inline constexpr UINT DTM_GETSYSTEMTIME = 0x1001;
inline constexpr UINT DTM_SETSYSTEMTIME = 0x1002;
inline constexpr UINT DTM_SETFORMATW = 0x1032;
inline constexpr WPARAM GDT_VALID = 0;
inline constexpr WPARAM GDT_NONE = 1;

inline constexpr UINT DTN_CLOSEUP = 0u - 753;
inline constexpr UINT DTN_DROPDOWN = 0u - 754;
inline constexpr UINT DTN_DATETIMECHANGE = 0u - 759;

struct NMDATETIMECHANGE {
  NMHDR nmhdr;
  DWORD dwFlags = 0;
  SYSTEMTIME st;
};

}  // namespace os
