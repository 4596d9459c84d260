// The header every WM_NOTIFY record starts with.
#pragma once
#include <cstdint>

#include "os/gui/types.h"

namespace os {

struct NMHDR {
  HWND hwndFrom = nullptr;
  std::uintptr_t idFrom = 0;
  UINT code = 0;
};

}  // namespace os
