/*
 * Keeps one-time flags as REG_QWORD values under the product's Mark key in HKEY_CURRENT_USER: Set
 * writes 1, and IsSet treats a missing value as unset.
 */
#include "platform/registry_mark.h"

#include <utility>

#include "platform/multi_inst.h"
#include "platform/registry_values.h"

RegistryMark::RegistryMark(std::wstring name)
    : name_(std::move(name)), key_(MultiInst::Instance().GetRegistryKey(ComponentType::kOther) + L"\\Mark") {}

bool RegistryMark::IsSet() const { return RegReadQword(os::HKEY_CURRENT_USER, key_, name_, 0) != 0; }

bool RegistryMark::Set() const { return RegWriteQword(os::HKEY_CURRENT_USER, key_, name_, 1); }
