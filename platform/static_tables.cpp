/*
 * Defines the constant tables declared in the header, and two lookups that map antivirus display
 * names to vendor codes.
 */
#include "platform/static_tables.h"

#include <set>

const std::unordered_map<std::string, std::int64_t> g_user_setting_defaults = {
    {"KelvarsUpgradeOption", 1}, {"NotificationOption", 1},
    {"AppStoreCloseOption", 0},  {"BossKey", 0},
    {"AiHotKeyOption", 1},       {"BossKeyHideTaskbarTray", 0},
    {"CreateAppShortcut", 1},    {"AutoSilentUpdate", 1},
    {"AppNotification", 1},      {"DefaultReplaceLocalApk", 1},
    {"PreDownloadSwitch", 1},    {"PermanentlyQuitAiAssistant", 0},
    {"EnableAiAssistant", 0},    {"EnableOpenVfsOnMarketStart", 0},
};

// at() throws for an unknown name instead of inserting or inventing a default.
std::int64_t UserSettingDefault(const std::string& name) { return g_user_setting_defaults.at(name); }

const std::array<SecuritySoftwareCode, 5> g_security_software_codes = {{
    {L"Tarnik", 1},
    {L"360", 10},
    {L"金山", 100},
    {L"瑞星", 1000},
    {L"火绒", 10000},
}};

std::int32_t FindSecuritySoftwareCode(std::wstring_view display_name) {
  // A plain substring match, tried in array order; the first vendor found wins even when a later
  // one also matches.
  for (const auto& entry : g_security_software_codes) {
    if (display_name.find(entry.vendor) != std::wstring_view::npos) return entry.code;
  }
  return 0;
}

std::int32_t SumSecuritySoftwareCodes(const std::vector<std::wstring>& display_names) {
  // A set counts each vendor once. For example, names matching codes 10, 10 and 1000 sum to 1010.
  // Since each code is a distinct power of ten, every decimal digit of the sum is 0 or 1.
  std::set<std::int32_t> found;
  for (const auto& name : display_names) {
    if (std::int32_t code = FindSecuritySoftwareCode(name)) found.insert(code);
  }
  std::int32_t sum = 0;
  for (std::int32_t code : found) sum += code;
  return sum;
}
