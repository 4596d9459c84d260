// The update request against the services stand-in: the reply rules and exit
// codes, the exact request body, the retries with the WinHTTP fallback, and
// requests that meet a server that never answers.
#include "tool/client_update_fetcher/client_update_request.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>

#include "global_config/global_config.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "platform/logger.h"
#include "platform/multi_inst.h"
#include "platform/registry_values.h"
#include "report/pellix/pellix_client.h"
#include "tests/tools/services/services_stand_in.h"
#include "tool/client_update_fetcher/retry_call.h"
#include "transfer/http/http_request.h"

using nlohmann::json;
using testing_support::RequestBody;
using testing_support::ServicesStandIn;

namespace {

// Pause passed to PostClientUpdateRequest between tries. It is kept short so that 16 tries end
// well under the 60 s the tests allow.
constexpr std::int32_t kShortPause = 10;

// File bodies the service serves; their lengths, 1000 and 2500, come back as the components'
// sizes.
const std::map<std::string, std::string> kFiles = {{"store.7z", std::string(1000, 's')},
                                                   {"engine.7z", std::string(2500, 'e')}};

// Two components in the order the reply must keep. Replies given in faults go under
// faults.client_update.
json Scenario(json faults = json::object()) {
  return {{"version", "5.2.0.1"},
          {"exp_id", "exp-7"},
          {"components",
           {{{"name", "store"}, {"type", 1}, {"file", "store.7z"}, {"version", "5.2.0.1"}},
            {{"name", "engine"}, {"type", 2}, {"file", "engine.7z"}, {"version", "3.1"}}}},
          {"faults", {{"client_update", std::move(faults)}}}};
}

// A reply whose data has one component with the given members changed.
json ReplyWith(const json& component_patch) {
  // A patch member set to null removes that key, and any other value replaces it. For example,
  // {"md5", nullptr} gives a component with no md5.
  json component = {{"size", 1000}, {"type", 1},     {"name", "store"}, {"url", "https://dl.kelvars.example/s.7z"},
                    {"md5", "ab"},  {"version", "1"}};
  for (auto it = component_patch.begin(); it != component_patch.end(); ++it) {
    if (it.value().is_null())
      component.erase(it.key());
    else
      component[it.key()] = it.value();
  }
  return {{"code", 0}, {"data", {{"version", "5"}, {"components", {component}}}}};
}

class ClientUpdateRequestTest : public ::testing::Test {
 protected:
  void SetUp() override { MultiInst::Instance().Init(L"Kelvars"); }

  // Builds the request from this machine's data and posts it with the short pause.
  static ClientUpdateReply Request() { return PostClientUpdateRequest(BuildClientUpdateRequest(), kShortPause); }
};

TEST_F(ClientUpdateRequestTest, ValidReplyGivesTheComponentsInOrder) {
  ServicesStandIn services(Scenario(), kFiles);
  ASSERT_TRUE(services.ok());
  const auto reply = Request();
  ASSERT_TRUE(reply.info.has_value());
  EXPECT_TRUE(reply.result.ok());
  const auto& info = reply.info;
  EXPECT_EQ(info->version, "5.2.0.1");
  EXPECT_EQ(info->exp_id, "exp-7");
  ASSERT_EQ(info->components.size(), 2u);
  EXPECT_EQ(info->components[0].name, "store");
  EXPECT_EQ(info->components[0].size, 1000);
  // The url is built from the component's file name on the download host.
  EXPECT_EQ(info->components[0].url, "https://dl.kelvars.example/components/store.7z");
  // Type 2 becomes kVirtualization.
  EXPECT_EQ(info->components[1].type, ComponentType::kVirtualization);
  EXPECT_EQ(info->components[1].size, 2500);
  EXPECT_EQ(services.Requests("client_update").size(), 1u);
}

// Exit 6 means the reply was unusable. The code must be the number 0, so text, null or 1 are
// refused, while 0.0 is accepted. A float size is accepted and cut to an integer (12.9 gives 12),
// but a negative size is refused.
TEST_F(ClientUpdateRequestTest, ReplyTable) {
  struct Case {
    const char* name;
    json fault;
    int want_exit;
  } cases[] = {
      {"code 1", {{"mode", "code"}, {"code", 1}}, 6},
      {"code as text", {{"mode", "code"}, {"code", "0"}}, 6},
      {"code null", {{"mode", "code"}, {"code", nullptr}}, 6},
      {"code 0.0", {{"mode", "code"}, {"code", 0.0}}, 0},
      {"not JSON", {{"mode", "not_json"}}, 6},
      {"not an object", {{"mode", "json"}, {"reply", json::array({0})}}, 6},
      {"no code", {{"mode", "json"}, {"reply", {{"data", ReplyWith({})["data"]}}}}, 6},
      {"no data", {{"mode", "json"}, {"reply", {{"code", 0}}}}, 6},
      {"empty component list", {{"mode", "empty_list"}}, 6},
      {"type as text", {{"mode", "json"}, {"reply", ReplyWith({{"type", "1"}})}}, 6},
      {"size as float", {{"mode", "json"}, {"reply", ReplyWith({{"size", 12.9}})}}, 0},
      {"no md5", {{"mode", "json"}, {"reply", ReplyWith({{"md5", nullptr}})}}, 6},
      {"negative size", {{"mode", "json"}, {"reply", ReplyWith({{"size", -1}})}}, 6},
  };
  // One stand-in answers the cases in turn.
  json faults = json::array();
  // The service answers the n-th request with the n-th entry.
  for (const auto& c : cases) faults.push_back(c.fault);
  ServicesStandIn services(Scenario(faults), kFiles);
  ASSERT_TRUE(services.ok());
  std::size_t sent = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reply = Request();
    EXPECT_EQ(reply.info.has_value(), c.want_exit == 0);
    EXPECT_EQ(reply.result.exit_code, c.want_exit);
    // Exactly one request per case: a reply that arrives is never retried, whether it is accepted
    // or refused.
    EXPECT_EQ(services.Requests("client_update").size(), ++sent) << "a usable answer is never asked again";
    if (std::string(c.name) == "size as float" && reply.info) {
      EXPECT_EQ(reply.info->components[0].size, 12);
    }
  }
}

// Unset members keep their defaults: -1 for client_type, -2 for vt_state and hyperv_state, 1 for
// is_support_hyperv. env_info's own guid stays empty even though the top-level guid is set.
TEST_F(ClientUpdateRequestTest, BodyIsCompactWithKeysInByteOrder) {
  ServicesStandIn services(Scenario(), kFiles);
  ASSERT_TRUE(services.ok());
  ClientUpdateRequest request;
  request.guid = "0123456789abcdef0123456789abcdef";
  request.supply_channel = 2000;
  request.env_info.cpu_model = "Intel® Core™ i7";
  request.env_info.locale = "zh-CN";
  request.env_info.max_disk_size = 5000000000;
  ASSERT_TRUE(PostClientUpdateRequest(request, kShortPause).info.has_value());

  const auto log = services.Requests("client_update");
  ASSERT_EQ(log.size(), 1u);
  // No spaces, keys sorted by byte, and non-ASCII text written as raw UTF-8 rather than escaped.
  const std::string golden =
      R"({"env_info":{"architecture":"","client_type":-1,"cpu_core_number":0,"cpu_model":"Intel® Core™ i7",)"
      R"("cpu_vendor":"","dravi":"","graphics_model":"","graphics_vendor":"","guid":"","hyperv_state":-2,)"
      R"("image_version":"","is_auto_pre_download":0,"is_open_market":0,"is_support_hyperv":1,)"
      R"("kelvars_version":"","kvbox_version":"","locale":"zh-CN","login_openid":"","login_type":"",)"
      R"("main_version":"","max_disk_size":5000000000,"media_channel":"","oem_type":0,"physical_memory":0,)"
      R"("region":"","system_version":"","vt_state":-2,"vxq_install_time":0,"vxq_open_time":0},)"
      R"("guid":"0123456789abcdef0123456789abcdef","oem_type":0,"scene":2,"supply_channel":2000})";
  EXPECT_EQ(RequestBody(log[0]), golden);
  EXPECT_EQ(log[0]["method"], "POST");
  EXPECT_EQ(testing_support::HeaderValues(log[0], kBusinessIdHeader), std::vector<std::string>{kBusinessId});
  // The request sends no Content-Type header, and Content-Length is the byte length of the body.
  EXPECT_TRUE(testing_support::HeaderValues(log[0], "Content-Type").empty());
  EXPECT_EQ(testing_support::HeaderValues(log[0], "Content-Length"),
            std::vector<std::string>{std::to_string(golden.size())});
  EXPECT_EQ(testing_support::HeaderValues(log[0], "Host"), std::vector<std::string>{"api.kelvars.example"});
}

TEST_F(ClientUpdateRequestTest, CollectedRequestCarriesEveryEnvKeyWithItsType) {
  ServicesStandIn services(Scenario(), kFiles);
  ASSERT_TRUE(services.ok());
  ASSERT_TRUE(Request().info.has_value());
  const auto log = services.Requests("client_update");
  ASSERT_EQ(log.size(), 1u);
  const json body = json::parse(RequestBody(log[0]));
  EXPECT_EQ(body["guid"], PellixClient::PellixDeviceId());
  EXPECT_EQ(body["scene"], 2);
  EXPECT_EQ(body["supply_channel"], 2000);
  EXPECT_EQ(body["oem_type"], 0);
  const json& env = body["env_info"];
  // 9 signed integers, 17 strings and 3 unsigned integers make up the 29 members.
  ASSERT_EQ(env.size(), 29u) << env.dump();
  for (const char* key : {"client_type", "oem_type", "cpu_core_number", "physical_memory", "is_auto_pre_download",
                          "is_open_market", "vt_state", "hyperv_state", "is_support_hyperv"})
    EXPECT_TRUE(env.contains(key) && env[key].is_number_integer()) << key;
  for (const char* key : {"kvbox_version", "kelvars_version", "architecture", "cpu_vendor", "cpu_model",
                          "graphics_model", "graphics_vendor", "guid", "image_version", "locale", "login_openid",
                          "login_type", "main_version", "media_channel", "dravi", "region", "system_version"})
    EXPECT_TRUE(env.contains(key) && env[key].is_string()) << key;
  for (const char* key : {"max_disk_size", "vxq_install_time", "vxq_open_time"})
    EXPECT_TRUE(env.contains(key) && env[key].is_number_unsigned()) << key;
}

// Text that is not valid UTF-8 cannot be serialized. The request ends with exit 104, and nothing
// is sent.
TEST_F(ClientUpdateRequestTest, TextThatIsNotUtf8FailsBeforeSending) {
  ServicesStandIn services(Scenario(), kFiles);
  ASSERT_TRUE(services.ok());
  ClientUpdateRequest request = BuildClientUpdateRequest();
  request.env_info.cpu_model = "Intel\xff\xfe";
  const auto reply = PostClientUpdateRequest(request, kShortPause);
  EXPECT_FALSE(reply.info.has_value());
  EXPECT_EQ(reply.result.exit_code, 104);
  EXPECT_TRUE(services.Requests("client_update").empty());
}

TEST_F(ClientUpdateRequestTest, TestHostWhenApiDebugModeIsSet) {
  ASSERT_TRUE(RegWriteQword(os::HKEY_CURRENT_USER, MultiInst::Instance().product_key(), L"api_debug_mode", 1));
  ServicesStandIn services(Scenario(), kFiles);
  ASSERT_TRUE(services.ok());
  ASSERT_TRUE(Request().info.has_value());
  const auto log = services.Requests("client_update");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(testing_support::HeaderValues(log[0], "Host"), std::vector<std::string>{"api-test.kelvars.example"});
}

TEST_F(ClientUpdateRequestTest, ChannelIdBeyond32BitsSendsItsLowBitsAndSaysSo) {
  Logger::Instance().Init("client_update_test");
  // 4294967297 is 2^32 + 1, so its low 32 bits are 1.
  g_global_config->options.params.Update([](InstallParams& p) { p.channel_id = 4294967297ull; });
  EXPECT_EQ(BuildClientUpdateRequest().supply_channel, 1u);
  const std::filesystem::path log = os::ToHostPath(Logger::Instance().LogPath());
  // The logger is shut down before its file is read.
  Logger::Instance().Shutdown();
  EXPECT_NE(testing_support::ReadFile(log).find(
                "channel id 4294967297 does not fit supply_channel, sending its low 32 bits 1"),
            std::string::npos);
}

TEST_F(ClientUpdateRequestTest, FailuresThenAnAnswerSucceed) {
  // Three 500 replies and then the answer, so four libcurl tries.
  ServicesStandIn services(Scenario({{"mode", "status"}, {"status", 500}, {"times", 3}}), kFiles);
  ASSERT_TRUE(services.ok());
  const auto reply = Request();
  ASSERT_TRUE(reply.info.has_value());
  EXPECT_TRUE(reply.result.ok());
  EXPECT_FALSE(reply.result.detail_code_0.has_value()) << "a libcurl try answered: nothing to keep";
  EXPECT_EQ(services.Requests("client_update").size(), 4u);
}

// Every try gets 503. The details keep the 503 status in codes 0 and 2, and 0 in codes 1 and 3.
TEST_F(ClientUpdateRequestTest, NoAnswerEndsWithExitOneAfterTheWinHttpTry) {
  ServicesStandIn services(Scenario({{"mode", "status"}, {"status", 503}}), kFiles);
  ASSERT_TRUE(services.ok());
  const auto start = std::chrono::steady_clock::now();
  const auto reply = Request();
  EXPECT_FALSE(reply.info.has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  EXPECT_EQ(reply.result.exit_code, 1);
  EXPECT_EQ(reply.result.detail_code_0, 503);
  EXPECT_EQ(reply.result.detail_code_1, 0);
  EXPECT_EQ(reply.result.detail_code_2, 503);
  EXPECT_EQ(reply.result.detail_code_3, 0);
  EXPECT_EQ(g_global_config->error.exit_code, 0) << "the request stores nothing: the engine's failure exit does";
  // The WinHTTP try comes only after all 15 libcurl tries have failed.
  EXPECT_EQ(services.Requests("client_update").size(), 16u) << "15 libcurl tries and one WinHTTP try";
}

TEST_F(ClientUpdateRequestTest, WinHttpAnswerAfterFifteenFailuresIsASuccess) {
  // All 15 libcurl tries have their connection closed, and the 16th request, over WinHTTP, is
  // answered.
  ServicesStandIn services(Scenario({{"mode", "close"}, {"times", 15}}), kFiles);
  ASSERT_TRUE(services.ok());
  const auto reply = Request();
  ASSERT_TRUE(reply.info.has_value());
  EXPECT_EQ(reply.info->components.size(), 2u);
  EXPECT_TRUE(reply.result.ok());
  EXPECT_NE(reply.result.detail_code_1.value_or(0), 0) << "the libcurl failure is kept in the details";
  EXPECT_FALSE(reply.result.detail_code_2.has_value());
  EXPECT_EQ(services.Requests("client_update").size(), 16u);
}

TEST_F(ClientUpdateRequestTest, StalledServerFailsTheTryAndTheRetriesGoOn) {
  // Each stalled reply ends its try after the shortened low-speed time. The third request gets the
  // answer.
  testing_support::UseShortLowSpeedTime();
  ServicesStandIn services(Scenario({{"mode", "stall"}, {"times", 2}}), kFiles);
  ASSERT_TRUE(services.ok());
  const auto start = std::chrono::steady_clock::now();
  const auto reply = Request();
  ASSERT_TRUE(reply.info.has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  EXPECT_TRUE(reply.result.ok());
  EXPECT_EQ(services.Requests("client_update").size(), 3u);
}

// With 3 tries that all fail, there are 3 calls and at least 300 ms of pauses, so the pause
// follows every failure, including the last one.
TEST(RetryCall, CallsUntilTrueAndPausesAfterEveryFailure) {
  int calls = 0;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(RetryCall([&] { return ++calls, false; }, 3, 100));
  EXPECT_EQ(calls, 3);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));

  calls = 0;
  // A true result stops the calls at once.
  EXPECT_TRUE(RetryCall([&] { return ++calls == 2; }, 5, 1));
  EXPECT_EQ(calls, 2);

  calls = 0;
  // A try count of 0 or less makes no call and returns false.
  EXPECT_FALSE(RetryCall([&] { return ++calls, true; }, 0, 1));
  EXPECT_FALSE(RetryCall([&] { return ++calls, true; }, -1, 1));
  EXPECT_EQ(calls, 0);

  auto token = std::make_shared<int>(0);
  // A success returns without waiting the maximum pause. The captured copy of token must be
  // destroyed by the time RetryCall returns.
  EXPECT_TRUE(RetryCall([held = token] { return true; }, 1, std::numeric_limits<std::int32_t>::max()));
  EXPECT_EQ(token.use_count(), 1) << "the function object is gone when RetryCall returns";
}

}  // namespace
