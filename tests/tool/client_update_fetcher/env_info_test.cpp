// The environment record: its defaults and JSON form, and what the least
// collection fills from the machine.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>
#include <string>

#include "common/env_info/collect_env_info.h"
#include "common/env_info/vt_driver_check.h"
#include "os/base/machine.h"
#include "os/base/system.h"
#include "os/file/file.h"
#include "os/registry/driver_device.h"
#include "os/registry/service.h"
#include "platform/multi_inst.h"
#include "platform/registry_values.h"
#include "report/pellix/pellix_client.h"
#include "tests/support/test_machine.h"

using nlohmann::json;

namespace {

TEST(EnvInfo, DefaultRecordWritesEveryKey) {
  const json j = EnvInfo{};
  ASSERT_EQ(j.size(), 29u);
  std::size_t empty_texts = 0;
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (it.value().is_string()) {
      EXPECT_EQ(it.value(), "") << it.key();
      ++empty_texts;
    }
  }
  EXPECT_EQ(empty_texts, 17u);
  EXPECT_EQ(j["client_type"], -1);
  EXPECT_EQ(j["vt_state"], -2);
  EXPECT_EQ(j["hyperv_state"], -2);
  EXPECT_EQ(j["is_support_hyperv"], 1);
  for (const char* key : {"oem_type", "cpu_core_number", "physical_memory", "is_auto_pre_download", "is_open_market",
                          "max_disk_size", "vxq_install_time", "vxq_open_time"})
    EXPECT_EQ(j[key], 0) << key;
}

class CollectEnvInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    os::SetElevatedOverride(true);
    MultiInst::Instance().Init(L"Kelvars");
  }
  void TearDown() override { os::SetElevatedOverride(std::nullopt); }
};

TEST_F(CollectEnvInfoTest, FillsWhatTheMachineTells) {
  const MultiInst& inst = MultiInst::Instance();
  ASSERT_TRUE(SetClientType(7));
  ASSERT_TRUE(
      RegWriteString(os::HKEY_LOCAL_MACHINE, inst.GetRegistryKey(ComponentType::kStore), L"Version", L"5.2.0.1"));
  ASSERT_TRUE(RegWriteQword(os::HKEY_LOCAL_MACHINE, inst.product_key(), L"ChannelId", 4294967297ull + 2000));

  EnvInfo info;
  CollectEnvInfo(info);
  EXPECT_EQ(info.client_type, 7);
  EXPECT_EQ(info.kelvars_version, "5.2.0.1");
  EXPECT_EQ(info.kvbox_version, "1.0.0.0");
  EXPECT_EQ(info.main_version, "1.0.0.0");
  EXPECT_EQ(info.media_channel, "2001");
  EXPECT_EQ(info.guid, PellixClient::PellixDeviceId());
  EXPECT_GT(info.cpu_core_number, 0);
  EXPECT_GT(info.physical_memory, 0);
  EXPECT_FALSE(info.architecture.empty());
  EXPECT_FALSE(info.cpu_vendor.empty());
  EXPECT_FALSE(info.system_version.empty());
  EXPECT_FALSE(info.locale.empty());
  for (char c : info.region) EXPECT_FALSE(c >= 'a' && c <= 'z') << info.region;
  EXPECT_EQ(info.oem_type, 0);
  EXPECT_EQ(info.is_support_hyperv, 1);
  EXPECT_TRUE(info.hyperv_state == 0 || info.hyperv_state == 1);
  EXPECT_EQ(info.dravi, "");

  // The platform part is read again; the hardware part is kept.
  ASSERT_TRUE(RegWriteString(os::HKEY_LOCAL_MACHINE, inst.GetRegistryKey(ComponentType::kStore), L"Version", L"5.3"));
  EnvInfo again;
  again.cpu_model = "overwritten";
  CollectEnvInfo(again);
  EXPECT_EQ(again.kelvars_version, "5.3");
  EXPECT_EQ(again.cpu_model, info.cpu_model);
  EXPECT_EQ(again.max_disk_size, info.max_disk_size);
  EXPECT_EQ(again.guid, info.guid);
}

TEST_F(CollectEnvInfoTest, PerCallFieldsFollowTheRegistry) {
  const MultiInst& inst = MultiInst::Instance();
  EnvInfo first;
  CollectEnvInfo(first);
  EXPECT_EQ(first.is_auto_pre_download, 1) << "the defaults table";
  EXPECT_EQ(first.vxq_install_time, 0u) << "no install folder yet";
  ASSERT_TRUE(RegWriteQword(os::HKEY_CURRENT_USER, inst.GetStoreSettingsKey(), L"PreDownloadSwitch", 0));
  ASSERT_TRUE(RegWriteString(os::HKEY_LOCAL_MACHINE, inst.product_key(), L"InstallPath", L"C:\\KelvarsHere"));
  const auto before = std::chrono::system_clock::now();
  ASSERT_TRUE(os::CreateDirectoryW(inst.GetInstallPath()));
  const auto after = std::chrono::system_clock::now();
  EnvInfo second;
  CollectEnvInfo(second);
  EXPECT_EQ(second.is_auto_pre_download, 0);
  const auto seconds = [](auto t) {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count());
  };
  EXPECT_GE(second.vxq_install_time + 1, seconds(before));
  EXPECT_LE(second.vxq_install_time, seconds(after) + 1);
}

// The install time is the UTC birth time, whatever the local zone's
// daylight-saving state at that time.
TEST(InstallTime, SummerAndWinterUnderADaylightSavingZone) {
  const char* old_tz = std::getenv("TZ");
  const std::string saved = old_tz ? old_tz : "";
  ::setenv("TZ", "Europe/Berlin", 1);
  ::tzset();
  constexpr std::uint64_t kEpochAsFileTime = 116444736000000000ull;
  for (const std::uint64_t unix_seconds :
       {1719835200ull /* 2024-07-01 12:00 UTC */, 1705320000ull /* 2024-01-15 12:00 UTC */}) {
    const std::uint64_t ticks = unix_seconds * 10000000 + kEpochAsFileTime + 1234567;
    const os::FILETIME time{static_cast<os::DWORD>(ticks), static_cast<os::DWORD>(ticks >> 32)};
    EXPECT_EQ(FileTimeToUnixSeconds(time), unix_seconds);
  }
  EXPECT_EQ(FileTimeToUnixSeconds(os::FILETIME{0, 0}), 0u) << "before 1970";
  if (old_tz)
    ::setenv("TZ", saved.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

TEST(MemoryRounding, InstalledElseTotalRoundedUp) {
  constexpr std::uint64_t kGiB = 1ull << 30;
  EXPECT_EQ(MemoryGiB(16ull << 20, 15 * kGiB), 16) << "installed kilobytes win";
  EXPECT_EQ(MemoryGiB(std::nullopt, static_cast<std::uint64_t>(15.8 * kGiB)), 16) << "15.8 GiB usable";
  EXPECT_EQ(MemoryGiB(0, 8 * kGiB), 8) << "an installed size of 0 is not known";
  EXPECT_EQ(MemoryGiB(std::nullopt, 8 * kGiB + 1), 9);
  EXPECT_EQ(MemoryGiB(std::nullopt, std::nullopt), 0);
}

// Windows 7: the driver check through the service manager and the driver's
// device; the "GET_VT" service never stays behind.
class DriverCheckTest : public CollectEnvInfoTest {
 protected:
  void SetUp() override {
    CollectEnvInfoTest::SetUp();
    testing_support::WriteFile(os::MachineRoot() / "system.json",
                               R"({"windows": {"major": 6, "minor": 1, "build": 7601}})");
    ASSERT_TRUE(RegWriteString(os::HKEY_LOCAL_MACHINE, MultiInst::Instance().GetRegistryKey(ComponentType::kStore),
                               L"Version", L"5.2.0.1"));
  }
  void TearDown() override {
    os::DeclareDriverDevice(L"InfoDriver", L"GET_VT", nullptr);
    CollectEnvInfoTest::TearDown();
  }
  static bool ServiceExists() {
    return RegReadString(os::HKEY_LOCAL_MACHINE, std::wstring(os::kServicesKey) + L"\\GET_VT", L"ImagePath", L"-") !=
           L"-";
  }
  static std::int64_t VtState() {
    return static_cast<std::int64_t>(
        RegReadQword(os::HKEY_LOCAL_MACHINE, MultiInst::Instance().product_key(), L"VtState", 77));
  }
};

TEST_F(DriverCheckTest, AnswerIsWrittenAndKeptForTheProcess) {
  int asked = 0;
  std::string input;
  os::DeclareDriverDevice(L"InfoDriver", L"GET_VT", [&](os::DWORD code, std::string_view in, std::string* out) {
    ++asked;
    input.assign(in);
    if (code != 0x222000) return false;
    const std::uint32_t answer = 0x1000;
    out->assign(reinterpret_cast<const char*>(&answer), 4);
    return true;
  });
  EXPECT_EQ(CheckVtByDriver(), 0);
  EXPECT_EQ(asked, 1);
  const std::uint32_t query = 0x000FF998;
  EXPECT_EQ(input, std::string(reinterpret_cast<const char*>(&query), 4));
  EXPECT_EQ(VtState(), 0);
  EXPECT_FALSE(ServiceExists());
  EXPECT_EQ(CheckVtByDriver(), 0);
  EXPECT_EQ(asked, 1) << "not loaded again";
}

TEST_F(DriverCheckTest, ADriverWithoutItsDeviceLeavesNoService) {
  EXPECT_EQ(CheckVtByDriver(), -1);
  EXPECT_EQ(VtState(), -1) << "-1 is written too";
  EXPECT_FALSE(ServiceExists()) << "the service is removed on the failing path as well";
  EXPECT_EQ(CheckVtByDriver(), -1);
}

TEST_F(DriverCheckTest, AnOddAnswerIsUnknown) {
  os::DeclareDriverDevice(L"InfoDriver", L"GET_VT", [](os::DWORD, std::string_view, std::string* out) {
    const std::uint32_t answer = 0x3000;
    out->assign(reinterpret_cast<const char*>(&answer), 4);
    return true;
  });
  EXPECT_EQ(CheckVtByDriver(), -1);
  EXPECT_EQ(VtState(), -1);
  EXPECT_FALSE(ServiceExists());
}

}  // namespace
