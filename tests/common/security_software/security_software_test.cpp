// Security-software codes from the security center's product names, and
// what is stored for the other processes.
#include "common/security_software/security_software.h"

#include <gtest/gtest.h>

#include "os/base/machine.h"
#include "platform/multi_inst.h"
#include "platform/registry_values.h"
#include "tests/support/test_machine.h"

namespace {

TEST(SecuritySoftware, CodeTable) {
  const std::pair<std::vector<std::wstring>, std::uint64_t> cases[] = {
      {{}, 0},
      {{L"360安全卫士", L"360杀毒"}, 10},  // one product counted once
      {{L"金山毒霸 360 edition"}, 100},    // the first row in table order wins
      {{L"360 Total Security", L"火绒安全"}, 10010},
      {{L"Tarnik PC Manager", L"瑞星杀毒", L"Unknown AV"}, 1001},
      {{L"tarnik lower case"}, 0},  // fragments keep their case
  };
  for (const auto& [names, code] : cases) EXPECT_EQ(SecuritySoftwareCodeOf(names), code);
}

class SecuritySoftwareStore : public ::testing::Test {
 protected:
  void SetUp() override { MultiInst::Instance().Init(L"Kelvars"); }
  static std::uint64_t Stored() {
    return RegReadQword(os::HKEY_LOCAL_MACHINE, MultiInst::Instance().product_key(), L"SecuritySoftwareType", 77777);
  }
};

TEST_F(SecuritySoftwareStore, FailedQueryKeepsTheStoredCode) {
  testing_support::WriteFile(os::MachineRoot() / "system.json", R"({"security_products": ["360安全卫士", "火绒"]})");
  EXPECT_TRUE(DetectSecuritySoftware());
  EXPECT_EQ(Stored(), 10010u);
  testing_support::WriteFile(os::MachineRoot() / "system.json", R"({"security_products": "fail"})");
  EXPECT_FALSE(DetectSecuritySoftware());
  EXPECT_EQ(Stored(), 10010u);
  // No products at all is a result: 0 is stored.
  testing_support::WriteFile(os::MachineRoot() / "system.json", R"({})");
  EXPECT_TRUE(DetectSecuritySoftware());
  EXPECT_EQ(Stored(), 0u);
}

// The test program is not the store: it only reads, and keeps the first
// value it found.
TEST_F(SecuritySoftwareStore, OtherProcessesReadTheStoredValue) {
  EXPECT_EQ(GetSecuritySoftwareType(), 0);
  EXPECT_EQ(Stored(), 77777u);  // nothing detected here
  RegWriteQword(os::HKEY_LOCAL_MACHINE, MultiInst::Instance().product_key(), L"SecuritySoftwareType", 1010);
  EXPECT_EQ(GetSecuritySoftwareType(), 1010);
  RegWriteQword(os::HKEY_LOCAL_MACHINE, MultiInst::Instance().product_key(), L"SecuritySoftwareType", 1);
  EXPECT_EQ(GetSecuritySoftwareType(), 1010);
}

}  // namespace
