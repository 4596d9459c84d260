/*
 * Always returns an inactive guard and ignores the root key.
 */
#include "platform/console_user.h"

ConsoleUserImpersonation ImpersonateConsoleUserForHive(os::HKEY root) {
  (void)root;
  return ConsoleUserImpersonation();
}
