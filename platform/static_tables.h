// Process-wide constant tables that several parts of the program consult.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// Defaults of the per-user store settings (REG_QWORD values of the same name
// under MultiInst::GetStoreSettingsKey() in HKEY_CURRENT_USER), used when
// the registry value is absent.
extern const std::unordered_map<std::string, std::int64_t> g_user_setting_defaults;
// The default of one setting; throws std::out_of_range for a name that is
// not in the table (a caller's mistake).
std::int64_t UserSettingDefault(const std::string& name);

// Vendors of security software as they occur in the display names of
// antivirus products, each with a distinct power of ten, in table order.
struct SecuritySoftwareCode {
  std::wstring_view vendor;
  std::int32_t code;
};
extern const std::array<SecuritySoftwareCode, 5> g_security_software_codes;
// The code of the first vendor, in table order, whose name the display name
// contains; 0 when none does. Table order (not hash order) makes the choice
// the same on every run when a name contains several vendors.
std::int32_t FindSecuritySoftwareCode(std::wstring_view display_name);
// The sum of the distinct codes found for the products' display names (each
// vendor counted once), the value stored as "SecuritySoftwareType".
std::int32_t SumSecuritySoftwareCodes(const std::vector<std::wstring>& display_names);
