// The environment record: its defaults and JSON form, and what the least
// collection fills from the machine.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/env_info/collect_env_info.h"
#include "os/base/system.h"
#include "platform/multi_inst.h"
#include "platform/registry_values.h"
#include "report/pellix/pellix_client.h"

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
}

}  // namespace
