// One-time flags kept in the registry.
#include "platform/multi_inst.h"
#include "platform/process_helpers.h"
#include "platform/registry.h"

RegistryMark::RegistryMark(std::wstring name)
    : name_(std::move(name)), key_(MultiInst::Instance().GetRegistryKey(ComponentType::kOther) + L"\\Mark") {}

bool RegistryMark::IsSet() const { return RegReadQword(os::HKEY_CURRENT_USER, key_, name_, 0) != 0; }

bool RegistryMark::Set() const { return RegWriteQword(os::HKEY_CURRENT_USER, key_, name_, 1); }
