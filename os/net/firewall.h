// The machine's firewall: a list of rules kept under the machine root
// (<root>/firewall/rules.json), shared by every process of the machine.
// Each change is one locked read-modify-write of the list. Rule names compare
// without case; several rules may share a name (the first one is "the" rule
// of that name, as the platform's rule collection answers).
//
// Changing the list (add, update, remove) needs elevation, as writes under
// HKEY_LOCAL_MACHINE do (os::IsElevated); without it the call fails with
// E_ACCESSDENIED and the rules stay as they were. Reading needs nothing.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/base/com.h"

namespace os {

inline constexpr std::int32_t NET_FW_ACTION_BLOCK = 0;
inline constexpr std::int32_t NET_FW_ACTION_ALLOW = 1;
inline constexpr std::int32_t NET_FW_RULE_DIR_IN = 1;
inline constexpr std::int32_t NET_FW_RULE_DIR_OUT = 2;
inline constexpr std::int32_t NET_FW_IP_PROTOCOL_TCP = 6;
inline constexpr std::int32_t NET_FW_IP_PROTOCOL_UDP = 17;
inline constexpr std::int32_t NET_FW_IP_PROTOCOL_ANY = 256;
inline constexpr std::int32_t NET_FW_PROFILE2_DOMAIN = 0x1;
inline constexpr std::int32_t NET_FW_PROFILE2_PRIVATE = 0x2;
inline constexpr std::int32_t NET_FW_PROFILE2_PUBLIC = 0x4;
inline constexpr std::int32_t NET_FW_PROFILE2_ALL = 0x7FFFFFFF;

// A rule as a new rule object starts: inbound, any protocol, allow, all
// profiles, disabled, no application.
struct FirewallRule {
  std::wstring name;
  std::optional<std::wstring> application;
  bool enabled = false;
  std::int32_t action = NET_FW_ACTION_ALLOW;
  std::int32_t profiles = NET_FW_PROFILE2_ALL;
  std::int32_t direction = NET_FW_RULE_DIR_IN;
  std::int32_t protocol = NET_FW_IP_PROTOCOL_ANY;
  bool operator==(const FirewallRule&) const = default;
};

// All rules in the order they were added.
std::vector<FirewallRule> FirewallEnumRules();
// The first rule of that name; HRESULT of ERROR_FILE_NOT_FOUND when there is
// none.
HRESULT FirewallGetRule(std::wstring_view name, FirewallRule* rule);
// Appends a rule (E_INVALIDARG for an empty name).
HRESULT FirewallAddRule(const FirewallRule& rule);
// Replaces the first rule of rule.name; ERROR_FILE_NOT_FOUND when missing.
HRESULT FirewallUpdateRule(const FirewallRule& rule);
// Removes every rule of that name; S_OK also when there is none.
HRESULT FirewallRemoveRule(std::wstring_view name);

}  // namespace os
