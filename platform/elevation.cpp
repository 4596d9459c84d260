/*
 * Reports the rights and account the process runs with: privilege changes are accepted and
 * ignored, elevation comes from the os layer, and the system account is recognised by its roaming
 * application-data path.
 */
#include "platform/elevation.h"

#include <optional>
#include <string>

#include "os/base/system.h"
#include "os/shell/shell.h"
#include "platform/known_folders.h"
#include "platform/path_checks.h"

void SetPrivilege(bool enable, std::wstring_view privilege_name) {
  (void)enable;
  (void)privilege_name;
}

void DisablePrivilege(std::wstring_view privilege_name) { SetPrivilege(false, privilege_name); }

bool IsProcessElevated() { return os::IsElevated(); }

bool IsSystemProfile() {
  // The lookup strips CSIDL_FLAG_CREATE and maps CSIDL_APPDATA to the roaming folder; no folder
  // means false.
  auto folder = GetKnownFolderPath(os::CSIDL_APPDATA | os::CSIDL_FLAG_CREATE);
  if (!folder) return false;
  EnsureDirectory(*folder);
  return folder->find(L"config\\systemprofile") != std::wstring::npos;
}
