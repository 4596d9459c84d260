// The installer's firewall rule against the machine's rule list.
#include "os/net/firewall.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "os/base/com.h"
#include "os/base/system.h"
#include "platform/shell_integration.h"

namespace {

// The rule name that AddOrUpdateFirewallRule manages in every test.
constexpr const wchar_t* kRule = L"Kelvars Installer";
constexpr const wchar_t* kExe = L"C:\\Users\\me\\Downloads\\RuzivivEzodidori.exe";

// A null app leaves the application unset, which the "no application" row needs; profiles default
// to all.
os::FirewallRule Rule(const wchar_t* name, const wchar_t* app, bool enabled,
                      std::int32_t profiles = os::NET_FW_PROFILE2_ALL) {
  os::FirewallRule r;
  r.name = name;
  if (app) r.application = app;
  r.enabled = enabled;
  r.profiles = profiles;
  return r;
}

// A rule on the public profile only, listed in the rows so each one shows that a foreign rule is
// left as it was.
const os::FirewallRule kOther = Rule(L"Other Program", L"C:\\other.exe", true, os::NET_FW_PROFILE2_PUBLIC);

// Each row lists the rules before the call and the full rule list after it, in order.
TEST(FirewallRule, AddOrUpdateTable) {
  const os::FirewallRule expected_new = Rule(kRule, kExe, true);
  struct Row {
    const char* name;
    std::vector<os::FirewallRule> before;
    std::vector<os::FirewallRule> after;
  };
  // An existing rule keeps what is not checked (here: profiles).
  const Row rows[] = {
      {"no rule: a new one", {kOther}, {kOther, expected_new}},
      {"existing and correct: unchanged", {Rule(kRule, kExe, true, 1), kOther}, {Rule(kRule, kExe, true, 1), kOther}},
      {"other application: updated, not duplicated",
       {Rule(kRule, L"C:\\old\\RuzivivEzodidori.exe", true, 1)},
       {Rule(kRule, kExe, true, 1)}},
      {"path differing in case only: updated",
       {Rule(kRule, L"c:\\users\\me\\downloads\\ruzivivezodidori.exe", true)},
       {Rule(kRule, kExe, true)}},
      {"no application: set", {Rule(kRule, nullptr, true)}, {Rule(kRule, kExe, true)}},
      {"disabled: enabled", {kOther, Rule(kRule, kExe, false, 2)}, {kOther, Rule(kRule, kExe, true, 2)}},
  };
  // Every row starts from an empty list, and ComInitCount must be back to 0 afterward, so the call
  // undoes any COM start it made.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    for (const auto& r : os::FirewallEnumRules()) os::FirewallRemoveRule(r.name);
    for (const auto& r : row.before) ASSERT_EQ(os::FirewallAddRule(r), os::S_OK);
    AddOrUpdateFirewallRule(kRule, kExe);
    // The comparison is in order: a new rule is appended at the end, and an updated rule keeps its
    // place.
    EXPECT_EQ(os::FirewallEnumRules(), row.after);
    EXPECT_EQ(os::ComInitCount(), 0);
  }
}

TEST(FirewallRule, NewRuleAllowsInboundOnAllProfiles) {
  AddOrUpdateFirewallRule(kRule, kExe);
  os::FirewallRule rule;
  // The lookup is done with a lower-case name, so names are matched without regard to case.
  ASSERT_EQ(os::FirewallGetRule(L"kelvars installer", &rule), os::S_OK);
  EXPECT_EQ(rule.action, os::NET_FW_ACTION_ALLOW);
  EXPECT_EQ(rule.profiles, os::NET_FW_PROFILE2_ALL);
  EXPECT_EQ(rule.direction, os::NET_FW_RULE_DIR_IN);
  EXPECT_EQ(rule.protocol, os::NET_FW_IP_PROTOCOL_ANY);
  EXPECT_TRUE(rule.enabled);
}

TEST(FirewallRule, WorksWhenComIsUpInAnotherModel) {
  // COM is already started single-threaded, and the rule calls still work.
  ASSERT_EQ(os::CoInitializeEx(nullptr, os::COINIT_APARTMENTTHREADED), os::S_OK);
  AddOrUpdateFirewallRule(kRule, kExe);
  EXPECT_EQ(os::FirewallEnumRules().size(), 1u);
  RemoveFirewallRule(kRule);
  EXPECT_TRUE(os::FirewallEnumRules().empty());
  EXPECT_EQ(os::ComInitCount(), 1);  // the caller's own start is left alone
  os::CoUninitialize();
}

TEST(FirewallRule, Remove) {
  ASSERT_EQ(os::FirewallAddRule(kOther), os::S_OK);
  RemoveFirewallRule(kRule);  // missing: no-op
  EXPECT_EQ(os::FirewallEnumRules(), std::vector<os::FirewallRule>{kOther});
  AddOrUpdateFirewallRule(kRule, kExe);
  RemoveFirewallRule(kRule);
  EXPECT_EQ(os::FirewallEnumRules(), std::vector<os::FirewallRule>{kOther});
  EXPECT_EQ(os::ComInitCount(), 0);
}

// Without elevation nothing changes: the installer neither adds its rule
// nor takes away or rewrites one that the administrator made.
TEST(FirewallRule, ChangesNeedElevation) {
  ASSERT_EQ(os::FirewallAddRule(kOther), os::S_OK);
  // Forces the unelevated path, whatever the real process has.
  os::SetElevatedOverride(false);
  EXPECT_FALSE(AddOrUpdateFirewallRule(kRule, kExe));
  // The rule list itself refuses to add, update or remove any rule without elevation.
  EXPECT_EQ(os::FirewallAddRule(Rule(kRule, kExe, true)), os::E_ACCESSDENIED);
  os::FirewallRule changed = kOther;
  changed.enabled = false;
  EXPECT_EQ(os::FirewallUpdateRule(changed), os::E_ACCESSDENIED);
  EXPECT_EQ(os::FirewallRemoveRule(kOther.name), os::E_ACCESSDENIED);
  // RemoveFirewallRule returns nothing, so the list check after the override is cleared shows that
  // it left kOther in place.
  RemoveFirewallRule(kOther.name);
  // Clearing the override returns the elevation check to the real process.
  os::SetElevatedOverride(std::nullopt);
  EXPECT_EQ(os::FirewallEnumRules(), std::vector<os::FirewallRule>{kOther});
}

// Only the call that made the rule reports it as its own.
TEST(FirewallRule, AddedOnlyWhenNoneWasThere) {
  // It returns true only when it made the rule; a later call that rewrites the application still
  // returns false, and the list keeps a single rule.
  EXPECT_TRUE(AddOrUpdateFirewallRule(kRule, kExe));
  EXPECT_FALSE(AddOrUpdateFirewallRule(kRule, kExe));
  EXPECT_FALSE(AddOrUpdateFirewallRule(kRule, L"C:\\other\\RuzivivEzodidori.exe"));
  EXPECT_EQ(os::FirewallEnumRules().size(), 1u);
}

}  // namespace
