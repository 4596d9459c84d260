// Where the delivery statistics are kept: REG_SZ values under the current
// user's product key.
#pragma once
#include <string>

namespace ipc {

// The product key used while MultiInst has not been given the product yet.
inline constexpr wchar_t kDefaultProductRegistryKey[] = L"SOFTWARE\\Mirelta\\Kelvars";

// The product key below HKEY_CURRENT_USER.
std::wstring StatsRegistryKey();

// Reads the value (UTF-8; "DEFAULT_VALUE" when it is missing or not a
// well-formed string) and deletes it. Failures are ignored.
std::string TakeStoredStats(const wchar_t* value_name);
// Writes the value as REG_SZ. Failures are ignored.
void StoreStats(const wchar_t* value_name, const std::string& utf8_text);

}  // namespace ipc
