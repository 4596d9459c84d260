// The time of the last run of a periodic job.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "os/registry/registry.h"

// Kept as REG_QWORD <name> under the product key's "Duration" sub-key in
// HKEY_CURRENT_USER.
struct IntervalRecord {
  std::wstring name;
  std::wstring registry_key;  // empty when name is empty
  std::int64_t last_time = 0;
  os::HKEY root = os::HKEY_CURRENT_USER;
};
IntervalRecord MakeIntervalRecord(std::wstring_view name);
