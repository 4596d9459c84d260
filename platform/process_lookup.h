// Running processes found by their executable name. Never throws.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "os/base/handle.h"

// Handles of every running process whose executable name equals name
// without case (a script counts by its own file name). The caller closes
// them. Empty for an empty name.
std::vector<os::HANDLE> OpenProcessesByName(const std::wstring& name);
// The id of the first such process (lowest id), 0 when none.
std::uint32_t FindProcessIdByName(const std::wstring& name);
