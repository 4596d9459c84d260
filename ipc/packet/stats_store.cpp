/*
 * Reads, deletes and writes the statistics texts as registry string values under the current
 * user's product key. That key comes from MultiInst, or from the default constant when MultiInst
 * returns an empty key. A value is read first and then deleted while impersonating the console
 * user for the hive.
 */
#include "ipc/packet/stats_store.h"

#include "os/base/text.h"
#include "os/registry/registry.h"
#include "platform/console_user.h"
#include "platform/multi_inst.h"
#include "platform/registry_values.h"

namespace ipc {

std::wstring StatsRegistryKey() {
  std::wstring key = MultiInst::Instance().GetRegistryKey(ComponentType::kOther);
  return key.empty() ? std::wstring(kDefaultProductRegistryKey) : key;
}

std::string TakeStoredStats(const wchar_t* value_name) {
  const std::wstring key = StatsRegistryKey();
  std::string text = os::WideToUtf8(RegReadString(os::HKEY_CURRENT_USER, key, value_name, L"DEFAULT_VALUE"));
  {
    auto guard = ImpersonateConsoleUserForHive(os::HKEY_CURRENT_USER);
    os::HKEY handle = nullptr;
    if (os::RegOpenKeyExW(os::HKEY_CURRENT_USER, key, 0, os::KEY_ALL_ACCESS, &handle) == os::ERROR_SUCCESS) {
      os::ScopedKey owner(handle);
      // ScopedKey closes the handle, and the impersonation ends when this block exits, before the
      // text is returned.
      os::RegDeleteValueW(handle, value_name);
    }
  }
  return text;
}

void StoreStats(const wchar_t* value_name, const std::string& utf8_text) {
  RegWriteString(os::HKEY_CURRENT_USER, StatsRegistryKey(), value_name, os::Utf8ToWide(utf8_text));
}

}  // namespace ipc
