// The rights and the account the process runs with.
#pragma once
#include <string_view>

// Token privileges do not exist on this machine: both are silent no-ops.
void SetPrivilege(bool enable, std::wstring_view privilege_name);
void DisablePrivilege(std::wstring_view privilege_name);
// Whether the process runs elevated (euid 0 or the machine's test switch).
bool IsProcessElevated();
// True when the roaming application-data folder contains
// "config\systemprofile" (the process runs as the system account).
bool IsSystemProfile();
