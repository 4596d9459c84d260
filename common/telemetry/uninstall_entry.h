// The platform's entries outside its own product keys: the uninstall entry
// that the system's program list shows, and the store's auto-start switch in
// the platform's common settings.
#pragma once
#include <string>
#include <string_view>

// HKLM "SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\<name>": the
// REG_SZ values DisplayIcon, DisplayName, DisplayVersion, Publisher and
// UninstallString. True only when all five writes succeeded.
bool WriteUninstallEntry(std::wstring_view name, std::wstring_view uninstall_command, std::wstring_view icon_path,
                         std::wstring_view display_name, std::wstring_view version, std::wstring_view publisher);

// The DWORD "AppStoreAutoStartSwitch" (1 on, 0 off) under the platform's
// common settings key in HKLM (the product key's "Settings"), read back:
// true when the stored value is the one written.
bool SetAppStoreAutoStartSwitch(bool on);
