// The records of menu items: the check state the application's check map
// keeps per item name, and the command record a click on a leaf item posts
// to the application's window as WM_USER + 3 (wParam the record, lParam the
// item). The receiver owns the record and takes it with TakeMenuCommand.
#pragma once
#include <memory>

#include "os/gui/types.h"

namespace DuiLib {

inline constexpr os::UINT kMenuCommandMessage = 0x0400 + 3;  // WM_USER + 3

struct MenuCheckInfo {
  wchar_t szName[256] = {};
  bool bChecked = false;
};

struct MenuCommand {
  wchar_t szName[256] = {};
  wchar_t szUserData[1024] = {};
  wchar_t szText[1024] = {};
  os::BOOL bChecked = 0;
};

// Takes ownership of the record a kMenuCommandMessage carries in wParam.
inline std::unique_ptr<MenuCommand> TakeMenuCommand(os::WPARAM wParam) {
  return std::unique_ptr<MenuCommand>(reinterpret_cast<MenuCommand*>(wParam));
}

}  // namespace DuiLib
