/*
 * Checks only the record's size, then registers the built-in classes whatever control flags are
 * given.
 */
#include "os/gui/controls/builtin_classes.h"
#include "os/gui/controls/ip_address_defs.h"

namespace os {

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
  if (!init || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
  gui::RegisterBuiltInClasses();
  return TRUE;
}

}  // namespace os
