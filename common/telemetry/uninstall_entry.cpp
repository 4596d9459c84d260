/*
 * Writes registry entries outside the platform's own product keys: the uninstall entry shown in
 * the system's program list, and the store auto-start DWORD, which is checked by reading it back.
 */
#include "common/telemetry/uninstall_entry.h"

#include <cstdint>
#include <cstring>

#include "os/file/path.h"
#include "os/registry/registry.h"
#include "platform/component_type.h"
#include "platform/multi_inst.h"
#include "platform/registry_values.h"

namespace {
constexpr wchar_t kUninstallRoot[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
}

bool WriteUninstallEntry(std::wstring_view name, std::wstring_view uninstall_command, std::wstring_view icon_path,
                         std::wstring_view display_name, std::wstring_view version, std::wstring_view publisher) {
  const std::wstring key = os::wpath::Join(kUninstallRoot, name);
  // Each write comes before "&& ok", so all five are attempted even after a failure; ok ends true
  // only if none failed.
  bool ok = RegWriteString(os::HKEY_LOCAL_MACHINE, key, L"DisplayIcon", icon_path);
  ok = RegWriteString(os::HKEY_LOCAL_MACHINE, key, L"DisplayName", display_name) && ok;
  ok = RegWriteString(os::HKEY_LOCAL_MACHINE, key, L"DisplayVersion", version) && ok;
  ok = RegWriteString(os::HKEY_LOCAL_MACHINE, key, L"Publisher", publisher) && ok;
  ok = RegWriteString(os::HKEY_LOCAL_MACHINE, key, L"UninstallString", uninstall_command) && ok;
  return ok;
}

bool SetAppStoreAutoStartSwitch(bool on) {
  const std::wstring key = os::wpath::Join(MultiInst::Instance().GetRegistryKey(ComponentType::kOther), L"Settings");
  const std::uint32_t value = on ? 1 : 0;
  char bytes[sizeof value];
  // Copies the host bytes of value; REG_DWORD data is 4 little-endian bytes, so 1 becomes 01 00 00
  // 00.
  std::memcpy(bytes, &value, sizeof value);  // REG_DWORD is little-endian, as the host
  const std::string_view data(bytes, sizeof bytes);
  if (os::RegPutValue(os::HKEY_LOCAL_MACHINE, key, L"AppStoreAutoStartSwitch", os::REG_DWORD, data) !=
      os::ERROR_SUCCESS)
    return false;
  // Reading back means a write that reported success but left a different type or different bytes
  // still returns false.
  const auto stored = os::RegGetValue(os::HKEY_LOCAL_MACHINE, key, L"AppStoreAutoStartSwitch");
  return stored && stored->type == os::REG_DWORD && stored->data == data;
}
