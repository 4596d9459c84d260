// The console user's identity around registry and shell-folder access.
#pragma once
#include "os/registry/registry.h"

// The guard that every registry operation and GetKnownFolderPath hold. The
// machine has one session user and no console-user impersonation, so the
// guard does nothing: all operations run as the process itself.
class ConsoleUserImpersonation {
 public:
  ConsoleUserImpersonation() = default;
  ConsoleUserImpersonation(const ConsoleUserImpersonation&) = default;
  ~ConsoleUserImpersonation() {}  // would revert an impersonation
  bool impersonating() const { return false; }
};
ConsoleUserImpersonation ImpersonateConsoleUserForHive(os::HKEY root);
