// One-time flags kept in the registry.
#pragma once
#include <string>

// A one-time flag: REG_QWORD <name> under <product key>\Mark in
// HKEY_CURRENT_USER (the product key of MultiInst, taken at construction);
// set means non-zero.
class RegistryMark {
 public:
  explicit RegistryMark(std::wstring name);
  bool IsSet() const;
  bool Set() const;
  const std::wstring& name() const { return name_; }
  const std::wstring& key() const { return key_; }

 private:
  std::wstring name_;
  std::wstring key_;
};
