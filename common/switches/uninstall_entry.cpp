/*
 * Writes the five REG_SZ values of an installed-program entry through a writer that can be swapped
 * out. WriteUninstallEntry binds that writer to HKLM, and WriteUninstallEntryWith builds the key
 * and the values and combines the results.
 */
#include "common/switches/uninstall_entry.h"

#include <string>
#include <utility>

#include "os/file/path.h"
#include "os/registry/registry.h"
#include "platform/registry_values.h"

namespace {
constexpr wchar_t kUninstallRoot[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
}

bool WriteUninstallEntry(std::wstring_view name, std::wstring_view uninstall_command, std::wstring_view icon_path,
                         std::wstring_view display_name, std::wstring_view version, std::wstring_view publisher) {
  // The lambda only forwards to RegWriteString, with HKLM as the root.
  return WriteUninstallEntryWith(
      [](std::wstring_view key, std::wstring_view value_name, std::wstring_view text) {
        return RegWriteString(os::HKEY_LOCAL_MACHINE, key, value_name, text);
      },
      name, uninstall_command, icon_path, display_name, version, publisher);
}

bool WriteUninstallEntryWith(const RegStringWriter& write, std::wstring_view name, std::wstring_view uninstall_command,
                             std::wstring_view icon_path, std::wstring_view display_name, std::wstring_view version,
                             std::wstring_view publisher) {
  const std::wstring key = os::wpath::Join(kUninstallRoot, name);
  const std::pair<const wchar_t*, std::wstring_view> values[] = {{L"DisplayIcon", icon_path},
                                                                 {L"DisplayName", display_name},
                                                                 {L"DisplayVersion", version},
                                                                 {L"Publisher", publisher},
                                                                 {L"UninstallString", uninstall_command}};
  bool all = true;
  // The write comes before the && so that it runs even when all is already false. With the
  // operands swapped, the first failure would skip every later value.
  for (const auto& [value_name, text] : values) all = write(key, value_name, text) && all;
  return all;
}
