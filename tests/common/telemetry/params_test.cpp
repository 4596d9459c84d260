// The rules of the analytics parameters and the registry switches, as
// tables: the debug flag's value types, the report-time getters' registry
// rules, their values kept until another process writes, "no screen"
// values, the instruction-set flags from injected CPUID bits, the
// pre-download and auto-start switches (also in the form earlier runs
// wrote) and the uninstall entry with a failing write.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/switches/registry_switches.h"
#include "common/switches/uninstall_entry.h"
#include "common/telemetry/analytics_setup.h"
#include "common/telemetry/registry_cached.h"
#include "common/telemetry/volatile_params.h"
#include "os/base/machine.h"
#include "os/base/text.h"
#include "os/file/path.h"
#include "os/gui/backend/backend.h"
#include "os/gui/headless/headless_backend.h"
#include "os/probes/probes.h"
#include "os/registry/registry.h"
#include "platform/component_type.h"
#include "platform/multi_inst.h"
#include "platform/registry_values.h"
#include "platform/system_probes.h"
#include "tests/support/child_process.h"
#include "tests/support/test_machine.h"

namespace {

// Copies the object's bytes as they lie in memory, giving the raw payload for RegPutValue.
std::string Bytes(const void* data, std::size_t size) { return std::string(static_cast<const char*>(data), size); }

class ParamsTest : public ::testing::Test {
 protected:
  // Each test gets freshly built getters, keyed by parameter name.
  void SetUp() override {
    MultiInst::Instance().Init(L"Kelvars");
    param::InitVolatileParams(getters);
  }
  // at() throws for a name the getters do not define.
  std::string Get(const std::string& key) { return getters.at(key)(); }
  std::wstring ProductKey() { return MultiInst::Instance().GetRegistryKey(ComponentType::kOther); }
  std::wstring PlatformKey() { return MultiInst::Instance().GetRegistryKey(ComponentType::kStore); }
  param::Getters getters;
};

// Debug is on only for a REG_QWORD holding exactly 1; a DWORD 1 or a QWORD 2 leaves it off.
TEST_F(ParamsTest, DebugFlagOnlyFromAQwordOfOne) {
  struct Case {
    const char* name;
    os::DWORD type;
    std::uint64_t value;
    bool debug;
  } const cases[] = {
      {"absent", 0, 0, false},
      {"REG_DWORD 1", os::REG_DWORD, 1, false},
      {"REG_QWORD 1", os::REG_QWORD, 1, true},
      {"REG_QWORD 2", os::REG_QWORD, 2, false},
  };
  for (const auto& c : cases) {
    // Deleted first so a value from the previous row cannot leak into this one.
    RegDeleteValue(os::HKEY_LOCAL_MACHINE, ProductKey(), L"DEV_enable_pellix_debug");
    if (c.type == os::REG_DWORD) {
      const auto v = static_cast<std::uint32_t>(c.value);
      ASSERT_EQ(os::RegPutValue(os::HKEY_LOCAL_MACHINE, ProductKey(), L"DEV_enable_pellix_debug", os::REG_DWORD,
                                Bytes(&v, 4)),
                os::ERROR_SUCCESS);
    } else if (c.type == os::REG_QWORD) {
      ASSERT_TRUE(RegWriteQword(os::HKEY_LOCAL_MACHINE, ProductKey(), L"DEV_enable_pellix_debug", c.value));
    }
    PellixConfig config;
    FillPellixConfig(config);
    EXPECT_EQ(config.debug, c.debug) << c.name;
    // These fields do not depend on the flag and are checked in every row.
    EXPECT_EQ(config.app_key, "7QTB6LXPX6SEBN1T");
    EXPECT_EQ(config.database_dir, os::WideToUtf8(MultiInst::Instance().GetAppDataSubdir(4)));
    EXPECT_EQ(config.upload_mode, 1) << "kept";
  }
}

TEST_F(ParamsTest, RegistryGettersAndTheirAbsentValues) {
  EXPECT_EQ(Get("hyperv_enable"), "") << "absent";
  EXPECT_EQ(Get("vt_enable"), "");
  EXPECT_EQ(Get("is_system_tray_mode"), "-1");
  EXPECT_EQ(Get("image_boot_count"), "0");
  EXPECT_EQ(Get("virtual_engine_type"), "0");
  EXPECT_EQ(Get("media_channel"), "2000");
  EXPECT_EQ(Get("main_version"), "1.0.0.0");
  EXPECT_EQ(Get("client_type"), "") << "not stored";
  EXPECT_EQ(Get("region"), "CN");
  for (const char* key : {"imei", "login_openid", "login_type", "wexo40", "wexo32"}) EXPECT_EQ(Get(key), "") << key;

  ASSERT_TRUE(RegWriteQword(os::HKEY_LOCAL_MACHINE, ProductKey(), L"HyperVState", 0));
  // All ones as unsigned reads back as -1, so the value is taken as signed.
  ASSERT_TRUE(RegWriteQword(os::HKEY_LOCAL_MACHINE, ProductKey(), L"VtState", static_cast<std::uint64_t>(-1)));
  // 4294967297 is 2^32 + 1; its low 32 bits are 1, which the channel getter reports.
  ASSERT_TRUE(RegWriteQword(os::HKEY_LOCAL_MACHINE, ProductKey(), L"ChannelId", 4294967297ull));
  ASSERT_TRUE(RegWriteQword(os::HKEY_CURRENT_USER, PlatformKey(), L"is_system_tray_mode", 1));
  // The boot count comes from the env key under HKEY_CURRENT_USER, unlike the product values under
  // HKEY_LOCAL_MACHINE.
  ASSERT_TRUE(RegWriteQword(os::HKEY_CURRENT_USER, MultiInst::Instance().GetEnvKey(), L"ImageBootCount", 12));
  EXPECT_EQ(Get("hyperv_enable"), "0");
  EXPECT_EQ(Get("vt_enable"), "-1") << "signed";
  EXPECT_EQ(Get("media_channel"), "1") << "the low 32 bits";
  EXPECT_EQ(Get("is_system_tray_mode"), "1");
  EXPECT_EQ(Get("image_boot_count"), "12");
  // Available memory is reported with an MB suffix.
  EXPECT_NE(Get("memory_avail_phys").find("MB"), std::string::npos) << Get("memory_avail_phys");
}

// A registry value is kept from event to event until the registry changes:
// what another process writes between two events is in the next one.
TEST_F(ParamsTest, RegistryValuesAreKeptUntilAnyProcessWrites) {
  int computed = 0;
  // Wraps a computation so its result is reused until the registry changes.
  const auto counted = param::UntilRegistryChanges([&computed] { return std::to_string(++computed); });
  EXPECT_EQ(counted(), "1");
  EXPECT_EQ(counted(), "1") << "kept";
  EXPECT_EQ(Get("is_system_tray_mode"), "-1");
  EXPECT_EQ(Get("is_system_tray_mode"), "-1");

  // The write happens in a separate reg tool process, so this process sees the change without
  // writing anything itself.
  const auto r = testing_support::Run(REG_TOOL, {"add", "HKCU\\" + os::WideToUtf8(PlatformKey()), "/v",
                                                 "is_system_tray_mode", "/t", "REG_QWORD", "/d", "1", "/f"});
  ASSERT_EQ(r.exit_code(), 0) << r.out;
  EXPECT_EQ(Get("is_system_tray_mode"), "1");
  // The counter recomputes even though its computation reads no registry value: the write
  // invalidates kept results beyond the value that changed.
  EXPECT_EQ(counted(), "2");
  EXPECT_EQ(counted(), "2");
}

TEST_F(ParamsTest, ScreenValues) {
  // No screen: the values of a session without a display device context.
  ASSERT_EQ(os::gui::CurrentBackend(), nullptr);
  EXPECT_EQ(Get("dpi"), "0.00");
  EXPECT_EQ(Get("screen_inch"), "-1");
  EXPECT_EQ(Get("resolution"), "0x0");
  // A stored DPI text always wins.
  ASSERT_TRUE(RegWriteString(os::HKEY_CURRENT_USER, PlatformKey(), L"CurrentDpi", L"1.5"));
  EXPECT_EQ(Get("dpi"), "1.5");

  os::gui::ScreenInfo screen;
  screen.screen = {0, 0, 1366, 768};
  screen.width_mm = 344;
  screen.height_mm = 194;
  // The diagonal of 344 x 194 mm is sqrt(155972), about 394.9 mm. Divided by 25.4 that is about
  // 15.55 in, shown with one decimal as 15.5.
  os::gui::HeadlessBackend backend(screen);
  os::gui::SetBackend(&backend);
  EXPECT_EQ(Get("resolution"), "1366x768");
  EXPECT_EQ(Get("screen_inch"), "15.5");
  // Reset so later tests again run without a screen.
  os::gui::SetBackend(nullptr);

  struct Case {
    const char* stored;
    std::int32_t dpi;
    const char* want;
  } const dpis[] = {{"", 96, "1.00"}, {"", 120, "1.25"}, {"", 144, "1.50"}, {"2", 144, "2"}};
  for (const auto& c : dpis) {
    param::ScreenMetrics m;
    m.logical_dpi_x = c.dpi;
    EXPECT_EQ(param::DpiText(c.stored, m), c.want) << c.dpi;
  }
  // Default metrics give no physical size, which reads as -1.
  param::ScreenMetrics unknown_size;
  EXPECT_EQ(param::ScreenInchText(unknown_size), "-1") << "a display that does not give its size";
}

TEST_F(ParamsTest, SpecialInstructionsFromCpuidBits) {
  struct Case {
    std::uint32_t max_leaf, ecx1, ebx7;
    std::uint32_t want;
  } const cases[] = {
      {7, 0, 0, 0},
      {7, 1u << 28, 0, 1},
      {7, 0, 1u << 5, 10},
      {7, 1u << 25, 0, 100},
      {7, 1u << 22, 0, 1000},
      {7, (1u << 28) | (1u << 25) | (1u << 22), 1u << 5, 1111},
      {1, 1u << 28, 1u << 5, 1},  // no leaf 7: its bits are not read
  };
  for (const auto& c : cases) {
    // The injected source reports the highest leaf for leaf 0, ECX for leaf 1 and EBX for leaf 7;
    // every other register keeps its default.
    os::SetCpuidSourceForTesting([c](std::uint32_t leaf, std::uint32_t) {
      os::CpuidRegisters r;
      if (leaf == 0) r.eax = c.max_leaf;
      if (leaf == 1) r.ecx = c.ecx1;
      if (leaf == 7) r.ebx = c.ebx7;
      return r;
    });
    // Each detected bit adds one decimal digit. Leaf 1 ECX bits 28, 25 and 22 give 1, 100 and
    // 1000, and leaf 7 EBX bit 5 gives 10, so all four give 1111.
    EXPECT_EQ(param::CpuSpecialInstruction(), c.want) << c.want;
  }
  // The getter keeps the first answer for the process.
  const std::string first = Get("cpu_special_instruction");
  // A source that reports nothing changes no later answer, because the getter keeps its first
  // value.
  os::SetCpuidSourceForTesting([](std::uint32_t, std::uint32_t) { return os::CpuidRegisters{}; });
  EXPECT_EQ(Get("cpu_special_instruction"), first);
  // Clears the injected source.
  os::SetCpuidSourceForTesting({});
}

TEST_F(ParamsTest, VirtualizationProbeWritesNothingOnWindows7) {
  // With major 6 and minor 1 the probe stores neither value.
  testing_support::WriteFile(os::MachineRoot() / "system.json",
                             R"({"windows": {"major": 6, "minor": 1, "build": 7601}})");
  ProbeVirtualizationState();
  EXPECT_FALSE(HklmQwordValueExists(ProductKey(), L"HyperVState"));
  EXPECT_FALSE(HklmQwordValueExists(ProductKey(), L"VtState"));
  // An empty description no longer matches, so the probe stores its values.
  testing_support::WriteFile(os::MachineRoot() / "system.json", "{}");
  ProbeVirtualizationState();
  EXPECT_TRUE(HklmQwordValueExists(ProductKey(), L"HyperVState"));
  EXPECT_EQ(Get("hyperv_enable"), std::to_string(DetectHyperV())) << "read back by the getter";
}

TEST_F(ParamsTest, PreDownloadSwitchTakesOnlyAQword) {
  const std::wstring key = MultiInst::Instance().GetStoreSettingsKey();
  EXPECT_EQ(ReadPreDownloadSwitch(), 1) << "absent: the defaults table";
  const std::uint32_t zero = 0;
  // A DWORD 0 is ignored: only a QWORD value replaces the default.
  ASSERT_EQ(os::RegPutValue(os::HKEY_CURRENT_USER, key, L"PreDownloadSwitch", os::REG_DWORD, Bytes(&zero, 4)),
            os::ERROR_SUCCESS);
  EXPECT_EQ(ReadPreDownloadSwitch(), 1) << "a DWORD is not the setting";
  ASSERT_TRUE(RegWriteQword(os::HKEY_CURRENT_USER, key, L"PreDownloadSwitch", 0));
  EXPECT_EQ(ReadPreDownloadSwitch(), 0);
}

TEST_F(ParamsTest, AutoStartSwitchMovesToAQwordUnderTheStoreSettings) {
  // Earlier runs kept the switch as a DWORD under the product's Settings subkey in
  // HKEY_LOCAL_MACHINE.
  const std::wstring old_key = os::wpath::Join(ProductKey(), L"Settings");
  const std::uint32_t one = 1;
  ASSERT_EQ(os::RegPutValue(os::HKEY_LOCAL_MACHINE, old_key, L"AppStoreAutoStartSwitch", os::REG_DWORD, Bytes(&one, 4)),
            os::ERROR_SUCCESS);
  EXPECT_EQ(ReadAppStoreAutoStartSwitch(), 1) << "an earlier run's value";
  // Setting the switch writes the QWORD under the store settings key and deletes the old DWORD.
  SetAppStoreAutoStartSwitch(0);
  const auto stored =
      os::RegGetValue(os::HKEY_LOCAL_MACHINE, MultiInst::Instance().GetStoreSettingsKey(), L"AppStoreAutoStartSwitch");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->type, os::REG_QWORD);
  EXPECT_EQ(stored->data, std::string(8, '\0')) << "the 8-byte value 0";
  EXPECT_FALSE(os::RegGetValue(os::HKEY_LOCAL_MACHINE, old_key, L"AppStoreAutoStartSwitch")) << "the old form goes";
  EXPECT_EQ(ReadAppStoreAutoStartSwitch(), 0);
}

TEST_F(ParamsTest, UninstallEntryAttemptsAllFiveWrites) {
  const std::wstring key = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kelvars";
  std::vector<std::wstring> attempted;
  // Records every attempted name and fails only DisplayName, passing the rest to the real
  // registry.
  const auto writer = [&](std::wstring_view k, std::wstring_view name, std::wstring_view value) {
    attempted.emplace_back(name);
    if (name == L"DisplayName") return false;
    return RegWriteString(os::HKEY_LOCAL_MACHINE, k, name, value);
  };
  // One failed write makes the whole call false, yet the writes after it are still attempted.
  EXPECT_FALSE(WriteUninstallEntryWith(writer, L"Kelvars", L"uninstall", L"icon", L"Kelvars", L"1.2", L"Maker"));
  // The names are attempted in this fixed order.
  EXPECT_EQ(attempted, (std::vector<std::wstring>{L"DisplayIcon", L"DisplayName", L"DisplayVersion", L"Publisher",
                                                  L"UninstallString"}));
  // Values whose writes succeeded stay in place even though the call failed.
  EXPECT_EQ(RegReadString(os::HKEY_LOCAL_MACHINE, key, L"UninstallString", L"-"), L"uninstall");
  EXPECT_EQ(RegReadString(os::HKEY_LOCAL_MACHINE, key, L"DisplayName", L"-"), L"-");
  // The real writer fills in DisplayName too.
  EXPECT_TRUE(WriteUninstallEntry(L"Kelvars", L"uninstall", L"icon", L"Kelvars", L"1.2", L"Maker"));
  EXPECT_EQ(RegReadString(os::HKEY_LOCAL_MACHINE, key, L"DisplayName", L"-"), L"Kelvars");
}

}  // namespace
