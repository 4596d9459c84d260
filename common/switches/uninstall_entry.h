// The platform's entry in the system's list of installed programs.
#pragma once
#include <functional>
#include <string_view>

// HKLM "SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\<name>": the
// REG_SZ values DisplayIcon, DisplayName, DisplayVersion, Publisher and
// UninstallString, in this order. Every write is attempted even when an
// earlier one failed; true only when all five succeeded.
bool WriteUninstallEntry(std::wstring_view name, std::wstring_view uninstall_command, std::wstring_view icon_path,
                         std::wstring_view display_name, std::wstring_view version, std::wstring_view publisher);

// The same through a given writer of one REG_SZ value under HKLM (key,
// name, text; true on success).
using RegStringWriter = std::function<bool(std::wstring_view key, std::wstring_view name, std::wstring_view text)>;
bool WriteUninstallEntryWith(const RegStringWriter& write, std::wstring_view name, std::wstring_view uninstall_command,
                             std::wstring_view icon_path, std::wstring_view display_name, std::wstring_view version,
                             std::wstring_view publisher);
