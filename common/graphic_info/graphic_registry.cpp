/*
 * Stores the graphics cache under the product's environment key, one subkey per tool, in both user
 * and machine hives. Reads prefer the user hive.
 */
#include "common/graphic_info/graphic_registry.h"

#include "os/base/text.h"
#include "platform/multi_inst.h"
#include "platform/registry_values.h"

std::wstring GraphicInfoKey(bool dxdiag) {
  return MultiInst::Instance().GetEnvKey() + L"\\GraphicInfo\\" + (dxdiag ? kDxdiagToolName : kOpenglProbeExeName);
}

void GraphicRegWriteString(const std::wstring& name, bool dxdiag, const std::string& value) {
  const std::wstring key = GraphicInfoKey(dxdiag);
  const std::wstring wide = os::Utf8ToWide(value);
  RegWriteString(os::HKEY_CURRENT_USER, key, name, wide);
  // The same value goes to both hives, so a read falls back to the machine copy when the user one
  // is absent.
  RegWriteString(os::HKEY_LOCAL_MACHINE, key, name, wide);
}

void GraphicRegWriteQword(const std::wstring& name, bool dxdiag, std::uint64_t value) {
  const std::wstring key = GraphicInfoKey(dxdiag);
  RegWriteQword(os::HKEY_CURRENT_USER, key, name, value);
  RegWriteQword(os::HKEY_LOCAL_MACHINE, key, name, value);
}

std::string GraphicRegReadString(const std::wstring& name, bool dxdiag) {
  const std::wstring key = GraphicInfoKey(dxdiag);
  std::wstring value = RegReadString(os::HKEY_CURRENT_USER, key, name, L"");
  // Empty user text counts as absent, so a stored empty string in HKEY_CURRENT_USER still yields
  // the HKEY_LOCAL_MACHINE value; 0 is treated the same way for qwords.
  if (value.empty()) value = RegReadString(os::HKEY_LOCAL_MACHINE, key, name, L"");
  return os::WideToUtf8(value);
}

std::uint64_t GraphicRegReadQword(const std::wstring& name, bool dxdiag) {
  const std::wstring key = GraphicInfoKey(dxdiag);
  const std::uint64_t value = RegReadQword(os::HKEY_CURRENT_USER, key, name, 0);
  return value != 0 ? value : RegReadQword(os::HKEY_LOCAL_MACHINE, key, name, 0);
}
