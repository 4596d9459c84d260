// Messages of the built-in "SysIPAddress32" class and the common-controls
// start-up, with the platform's values.
#pragma once
#include "os/gui/types.h"
#include "os/gui/window/defs.h"

namespace os {

inline constexpr UINT IPM_CLEARADDRESS = WM_USER + 100;
inline constexpr UINT IPM_SETADDRESS = WM_USER + 101;
inline constexpr UINT IPM_GETADDRESS = WM_USER + 102;

inline constexpr DWORD ICC_INTERNET_CLASSES = 0x00000800;
inline constexpr DWORD ICC_DATE_CLASSES = 0x00000100;
inline constexpr DWORD ICC_HOTKEY_CLASS = 0x00000040;

struct INITCOMMONCONTROLSEX {
  DWORD dwSize = sizeof(INITCOMMONCONTROLSEX);
  DWORD dwICC = 0;
};

// Registers the built-in classes; FALSE for a null record or a wrong size.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);

}  // namespace os
