// The app-detail fetcher against the services stand-in: its JSON form, the
// process cache, the record in "Configs.db" that a later process falls back
// to, and the test host.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/db/config_table.h"
#include "os/file/path.h"
#include "platform/multi_inst.h"
#include "platform/registry_values.h"
#include "tests/support/child_process.h"
#include "tests/tools/services/services_stand_in.h"
#include "tool/app_detail_fetcher/app_detail_fetcher.h"

using nlohmann::json;
using testing_support::ServicesStandIn;

namespace {

// All six members; developer is the only one AppDetail may lack, and game_type is an integer.
const json kGame = {{"pkg_name", "com.example.game"},       {"app_name", "游戏"}, {"icon", "https://i/1.png"},
                    {"downloader_icon", "https://i/2.png"}, {"game_type", 2},     {"developer", "Studio"}};

// The service knows only com.example.game. Replies given in faults go under faults.app_detail, and
// null means none.
json Scenario(json faults = nullptr) {
  json scenario = {{"app_details", {{"com.example.game", kGame}}}};
  if (!faults.is_null()) scenario["faults"]["app_detail"] = std::move(faults);
  return scenario;
}

// Reads the record from Configs.db in app data subdirectory 4, under the key AppDetailRecordKey
// gives.
std::optional<ConfigRecord> StoredRecord(const std::string& package) {
  config_table::ConfigTable table(os::wpath::Join(MultiInst::Instance().GetAppDataSubdir(4), L"Configs.db"));
  return table.Get(AppDetailRecordKey(package));
}

// GetAppDetail in a process of its own (a fresh memory cache): the app name
// it printed.
std::string DetailInOtherProcess(const std::string& package) {
  // The child prints the app name or "none". Exit code 2 would mean a wrong argument count.
  testing_support::PipedChild child(APP_DETAIL_CHILD, {package});
  std::string line = child.ReadLine();
  EXPECT_EQ(child.Wait(), 0);
  return line;
}

class AppDetailTest : public ::testing::Test {
 protected:
  // Clears the memory cache so the first call in each test sends a request.
  void SetUp() override {
    MultiInst::Instance().Init(L"Kelvars");
    ClearAppDetailCacheForTesting();
  }
};

// The round trip must give back kGame exactly. A missing developer stays absent on writing. Each
// of the five other keys is required, and a member of the wrong JSON type throws.
TEST(AppDetailJson, ReadsAndWritesItsMembers) {
  const AppDetail detail = kGame.get<AppDetail>();
  EXPECT_EQ(detail.app_name, "游戏");
  EXPECT_EQ(detail.game_type, 2);
  EXPECT_EQ(detail.developer, "Studio");
  EXPECT_EQ(json(detail), kGame);

  json no_developer = kGame;
  no_developer.erase("developer");
  const AppDetail without = no_developer.get<AppDetail>();
  EXPECT_FALSE(without.developer.has_value());
  EXPECT_FALSE(json(without).contains("developer"));

  for (const char* key : {"pkg_name", "app_name", "icon", "downloader_icon", "game_type"}) {
    json missing = kGame;
    missing.erase(key);
    EXPECT_THROW(missing.get<AppDetail>(), json::exception) << key;
  }
  for (const auto& [key, value] : {std::pair<const char*, json>{"game_type", "2"}, {"icon", 1}, {"developer", 3}}) {
    json wrong = kGame;
    wrong[key] = value;
    EXPECT_THROW(wrong.get<AppDetail>(), json::exception) << key;
  }
}

// One request for two calls, since the second is answered from the process cache. The reply is
// also stored unencrypted under a key built from the package name.
TEST_F(AppDetailTest, GoodReplyIsCachedAndStored) {
  ServicesStandIn services(Scenario());
  ASSERT_TRUE(services.ok());
  const auto first = GetAppDetail("com.example.game");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, kGame.get<AppDetail>());
  EXPECT_EQ(GetAppDetail("com.example.game"), first);
  EXPECT_EQ(services.Requests("app_detail").size(), 1u) << "the second call is answered from memory";

  const auto record = StoredRecord("com.example.game");
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->key, "kelvars.com.example.game.fetcher.cache.app_detail");
  EXPECT_EQ(json::parse(record->value), kGame);
  EXPECT_FALSE(record->encrypt);
  EXPECT_EQ(record->json_data, "");

  const auto log = services.Requests("app_detail");
  const json body = json::parse(testing_support::RequestBody(log[0]));
  EXPECT_EQ(body["pkg_name"], "com.example.game");
  // env_info carries 29 members, the same count the client update request checks.
  EXPECT_EQ(body["env_info"].size(), 29u);
  EXPECT_EQ(testing_support::HeaderValues(log[0], "Host"), std::vector<std::string>{"api.kelvars.example"});
}

// The first child stores the record. Each later child has a fresh memory cache, so each one sends
// a request and takes the next scripted reply.
TEST_F(AppDetailTest, LaterProcessFallsBackToTheRecordButNotAfterAFailedRequest) {
  {
    ServicesStandIn services(Scenario());
    ASSERT_TRUE(services.ok());
    EXPECT_EQ(DetailInOtherProcess("com.example.game"), "游戏");
  }
  // The service now answers without the package: each reply shape falls
  // back to the stored record; a failed request gives nothing.
  const json apps_array = {{"mode", "json"}, {"reply", {{"code", 0}, {"data", {{"apps", json::array()}}}}}};
  const json bad_entry = {{"mode", "json"},
                          {"reply", {{"code", 0}, {"data", {{"apps", {{"com.example.game", {{"icon", 1}}}}}}}}}};
  ServicesStandIn services(json{
      {"faults",
       {{"app_detail",
         {json::object(), apps_array, bad_entry, {{"mode", "not_json"}}, {{"mode", "status"}, {"status", 500}}}}}}});
  ASSERT_TRUE(services.ok());
  // An empty object, an empty apps list, an entry whose icon is a number, and a body that is not
  // JSON each fall back to the stored record.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(DetailInOtherProcess("com.example.game"), "游戏") << i;
  // The 500 status is a failed request, which gives nothing even though a record exists.
  EXPECT_EQ(DetailInOtherProcess("com.example.game"), "none");
  // Another package has no stored record to fall back to.
  EXPECT_EQ(DetailInOtherProcess("com.example.other"), "none");
}

// The service has no app details, so both calls are answered from the stored record. Each still
// sends a request, because the record's answer is not put in the memory cache.
TEST_F(AppDetailTest, RecordIsNotCachedInMemory) {
  {
    ServicesStandIn services(Scenario());
    ASSERT_TRUE(services.ok());
    EXPECT_EQ(DetailInOtherProcess("com.example.game"), "游戏");
  }
  ServicesStandIn services(json::object());
  ASSERT_TRUE(services.ok());
  EXPECT_TRUE(GetAppDetail("com.example.game").has_value());
  EXPECT_TRUE(GetAppDetail("com.example.game").has_value());
  EXPECT_EQ(services.Requests("app_detail").size(), 2u);
}

TEST_F(AppDetailTest, TestHostWhenApiDebugModeIsSetAndStallsEnd) {
  // api_debug_mode set to 1 under the product key sends requests to the test host.
  ASSERT_TRUE(RegWriteQword(os::HKEY_CURRENT_USER, MultiInst::Instance().product_key(), L"api_debug_mode", 1));
  testing_support::UseShortLowSpeedTime();
  // With the short low-speed time, the one stalled reply ends the first request with nothing. The
  // second request gets the normal answer.
  ServicesStandIn services(Scenario(json::array({{{"mode", "stall"}}})));
  ASSERT_TRUE(services.ok());
  EXPECT_FALSE(GetAppDetail("com.example.game").has_value()) << "a stalled request ends and gives nothing";
  EXPECT_TRUE(GetAppDetail("com.example.game").has_value());
  const auto log = services.Requests("app_detail");
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(testing_support::HeaderValues(log[1], "Host"), std::vector<std::string>{"api-test.kelvars.example"});
}

}  // namespace
