// Embedded resources written out as files.
#pragma once
#include <cstdint>
#include <string>

#include "os/kernel/resources.h"

// Writes resource <type>/<name> of module to target (the parent folder is
// created when missing; an existing file is replaced as a whole, so a
// program that still maps the old file keeps reading the old bytes).
// 0 on success, else a Windows error code, and never 0 for a failure:
// ERROR_INVALID_PARAMETER for a missing argument,
// ERROR_RESOURCE_TYPE_NOT_FOUND / ERROR_RESOURCE_NAME_NOT_FOUND for a missing
// resource, ERROR_RESOURCE_DATA_NOT_FOUND for an empty one, the file
// system's error for the file. Never throws.
std::int32_t ExtractResourceToFile(os::HMODULE module, const os::ResourceName& name, const std::wstring& target,
                                   const std::wstring& type);
