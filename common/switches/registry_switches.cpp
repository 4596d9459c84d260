/*
 * Reads and writes the store's registry switches and the virtualization state under MultiInst's
 * keys. The auto-start reader falls back to the earlier DWORD location, and the writer removes
 * that location once the new value is written.
 */
#include "common/switches/registry_switches.h"

#include <cstring>
#include <string>

#include "os/file/path.h"
#include "os/registry/registry.h"
#include "platform/component_type.h"
#include "platform/multi_inst.h"
#include "platform/registry_values.h"
#include "platform/static_tables.h"

namespace {

constexpr wchar_t kAutoStartName[] = L"AppStoreAutoStartSwitch";
constexpr wchar_t kPreDownloadName[] = L"PreDownloadSwitch";

// Where runs of earlier versions kept the auto-start switch.
std::wstring OldSettingsKey() {
  return os::wpath::Join(MultiInst::Instance().GetRegistryKey(ComponentType::kOther), L"Settings");
}

}  // namespace

void SetAppStoreAutoStartSwitch(std::int32_t on) {
  const MultiInst& inst = MultiInst::Instance();
  // The old value is deleted only after the new write succeeds, so a failed write leaves the
  // reader's fallback in place. The double cast sign-extends: -1 is stored as 0xFFFFFFFFFFFFFFFF.
  if (RegWriteQword(os::HKEY_LOCAL_MACHINE, inst.GetStoreSettingsKey(), kAutoStartName,
                    static_cast<std::uint64_t>(static_cast<std::int64_t>(on))))
    RegDeleteValue(os::HKEY_LOCAL_MACHINE, OldSettingsKey(), kAutoStartName);
}

std::optional<std::int64_t> ReadAppStoreAutoStartSwitch() {
  const MultiInst& inst = MultiInst::Instance();
  const auto current = os::RegGetValue(os::HKEY_LOCAL_MACHINE, inst.GetStoreSettingsKey(), kAutoStartName);
  // A value of any other type or size falls through to the old location.
  if (current && current->type == os::REG_QWORD && current->data.size() == 8) {
    std::int64_t value = 0;
    std::memcpy(&value, current->data.data(), 8);
    return value;
  }
  const auto old = os::RegGetValue(os::HKEY_LOCAL_MACHINE, OldSettingsKey(), kAutoStartName);
  if (old && old->type == os::REG_DWORD && old->data.size() == 4) {
    std::uint32_t value = 0;
    std::memcpy(&value, old->data.data(), 4);
    // The DWORD is zero-extended, so 0xFFFFFFFF reads as 4294967295.
    return value;
  }
  return std::nullopt;
}

std::int32_t ReadPreDownloadSwitch() {
  const std::int64_t fallback = UserSettingDefault("PreDownloadSwitch");
  const std::uint64_t value = RegReadQword(os::HKEY_CURRENT_USER, MultiInst::Instance().GetStoreSettingsKey(),
                                           kPreDownloadName, static_cast<std::uint64_t>(fallback));
  // Only the low 32 bits are kept.
  return static_cast<std::int32_t>(value);
}

bool WriteVtState(std::int32_t state) {
  // The value is sign-extended like the auto-start switch, so -1 (unknown) is stored with all bits
  // set.
  return RegWriteQword(os::HKEY_LOCAL_MACHINE, MultiInst::Instance().GetRegistryKey(ComponentType::kOther),
                       L"VtState", static_cast<std::uint64_t>(static_cast<std::int64_t>(state)));
}
