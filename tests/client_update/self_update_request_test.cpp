// The self-update policy request against the services stand-in: it carries
// the collected environment record, and a stalled policy service ends the
// libcurl try so that the WinHTTP try is made.
#include <gtest/gtest.h>

#include <chrono>

#include <nlohmann/json.hpp>

#include "tool/self_update/self_update.h"
#include "platform/multi_inst.h"
#include "tests/services/services_stand_in.h"

using nlohmann::json;
using testing_support::ServicesStandIn;

namespace {

const json kPolicy = {{"need_update", 1}, {"policy_id", 7}, {"supply_id", 3}, {"download_url", "U"}};

class SelfUpdateRequestTest : public ::testing::Test {
 protected:
  void SetUp() override { MultiInst::Instance().Init(L"Kelvars"); }
};

TEST_F(SelfUpdateRequestTest, PolicyRequestCarriesTheEnvironmentRecord) {
  ServicesStandIn services(json{{"policy", kPolicy}});
  ASSERT_TRUE(services.ok());
  EXPECT_TRUE(IsNeedSelfUpdate());
  // Exactly one request is expected here: with no faults, the first try answers and no second try
  // is made.
  const auto log = services.Requests("downloader_policy");
  ASSERT_EQ(log.size(), 1u);
  const json body = json::parse(testing_support::RequestBody(log[0]));
  // Exactly three top-level keys: env_info, report_data and version, each checked below.
  EXPECT_EQ(body.size(), 3u) << body.dump();
  EXPECT_EQ(body["env_info"].size(), 29u);
  EXPECT_EQ(body["env_info"]["is_support_hyperv"], 1);
  EXPECT_FALSE(body["env_info"]["guid"].get<std::string>().empty());
  EXPECT_TRUE(body["report_data"].is_string());
  EXPECT_TRUE(body["version"].is_string());
}

TEST_F(SelfUpdateRequestTest, StalledPolicyServiceEndsTheTry) {
  // Shortens the low-speed limit so the stalled first try ends well inside the 30 s bound checked
  // below.
  testing_support::UseShortLowSpeedTime();
  // The stall applies to one request only ("times": 1), so the second try gets the policy.
  ServicesStandIn services(json{{"policy", kPolicy}, {"faults", {{"downloader_policy", {{"mode", "stall"}, {"times", 1}}}}}});
  ASSERT_TRUE(services.ok());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(IsNeedSelfUpdate()) << "the WinHTTP try gets the answer";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  // Two requests: the stalled libcurl try and the WinHTTP try that answered.
  EXPECT_EQ(services.Requests("downloader_policy").size(), 2u);
}

}  // namespace
