// The recall service client and the support-group configuration built on
// it, against the services stand-in.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "common/data/feedback_config_fetcher.h"
#include "common/data/vxq_recall_fetcher.h"
#include "platform/multi_inst.h"
#include "tests/tools/services/services_stand_in.h"

using nlohmann::json;
using testing_support::ServicesStandIn;

namespace {

// Wraps a content value as the service sends it: the content is serialized to a JSON string under
// "content", so the fetcher has to parse it a second time. For example {{{"kx_number",1}}} is an
// array holding one object, and it travels as {"content":"[{\"kx_number\":1}]"}.
json RecallItem(const json& content) { return {{"content", content.dump()}}; }

// Serves the item for the command RecallBbsFeedbackCfg on the "recall" service. A non-null fault
// is added under faults.recall; the null default adds no "faults" key at all.
json Scenario(const json& item, json fault = nullptr) {
  json scenario = {{"recall", {{"RecallBbsFeedbackCfg", item}}}};
  if (!fault.is_null()) scenario["faults"]["recall"] = std::move(fault);
  return scenario;
}

// Every test in this fixture starts with MultiInst initialised for "Kelvars".
class RecallTest : public ::testing::Test {
 protected:
  void SetUp() override { MultiInst::Instance().Init(L"Kelvars"); }
};

TEST(RecallReplyItem, FollowsQueueItemsFieldS) {
  const json item = {{"content", "x"}};
  // The item is found at queue[0].items[0].fieldS and comes back unchanged.
  EXPECT_EQ(RecallReplyItem({{"queue", {{{"items", {{{"fieldS", item}}}}}}}}), item);
  // A missing, null or empty step anywhere on that path gives a null result, not an exception.
  const json absent[] = {json::object(),
                         json(nullptr),
                         json::parse(R"({"queue":[]})"),
                         json::parse(R"({"queue":[{}]})"),
                         json::parse(R"({"queue":[{"items":[]}]})"),
                         json::parse(R"({"queue":[{"items":[{}]}]})"),
                         json::parse(R"({"queue":null})")};
  for (const auto& reply : absent) EXPECT_TRUE(RecallReplyItem(reply).is_null()) << reply.dump();
  // Steps that are present but have the wrong JSON type throw json::type_error, so callers must
  // either catch it or check the shape first. The cases are an object or string where an array is
  // expected, a number where an object is expected, and a top-level array.
  const json wrong[] = {json::parse(R"({"queue":{}})"),
                        json::parse(R"({"queue":[5]})"),
                        json::parse(R"({"queue":[{"items":{}}]})"),
                        json::parse(R"({"queue":[{"items":[7]}]})"),
                        json::parse("[1]"),
                        json::parse(R"({"queue":"q"})")};
  // The dumped reply in the message shows which shape broke.
  for (const auto& reply : wrong) EXPECT_THROW(RecallReplyItem(reply), json::type_error) << reply.dump();
}

// Here content is an array holding one object. The number arrives as the JSON integer 123 and is
// returned as the text "123".
TEST_F(RecallTest, GroupConfigFromTheServiceAndItsRequest) {
  ServicesStandIn services(Scenario(RecallItem({{{"kx_number", 123}, {"kx_group_link", "https://join.example/L"}}})));
  ASSERT_TRUE(services.ok());
  const SupportGroupConfig config = FetchKXGroupCfg("");
  EXPECT_EQ(config.group_number, "123");
  EXPECT_EQ(config.join_link, "https://join.example/L");

  // One fetch sends exactly one request to "recall".
  const auto log = services.Requests("recall");
  ASSERT_EQ(log.size(), 1u);
  const std::string body = testing_support::RequestBody(log[0]);
  const json sent = json::parse(body);
  // The request id differs on every call, so it is read back from the sent body and spliced into
  // the expected text; only its length of 36 is checked.
  const std::string request_id = sent["reqHead"]["requestId"];
  EXPECT_EQ(request_id.size(), 36u);
  // The body is compared byte for byte, so the key order, the bid and the one-element repStr
  // arrays all matter.
  EXPECT_EQ(
      body,
      R"({"condition":{"bid":"vxqpcclient","listS":{"error_code":{"repStr":["0"]},"scene":{"repStr":["unkown"]}}},)"
      R"("reqHead":{"cmd":"RecallBbsFeedbackCfg","requestId":")" +
          request_id + "\"}}");
  // The business id header carries the same value as "bid" in the body.
  EXPECT_EQ(testing_support::HeaderValues(log[0], "Content-Type"), std::vector<std::string>{"application/json"});
  EXPECT_EQ(testing_support::HeaderValues(log[0], "Zuz-Access-Businessid"), std::vector<std::string>{"vxqpcclient"});
  // Content-Length must equal the body's size in bytes.
  EXPECT_EQ(testing_support::HeaderValues(log[0], "Content-Length"),
            std::vector<std::string>{std::to_string(body.size())});
}

// Each field falls back to its default on its own when it cannot be read.
TEST_F(RecallTest, GroupConfigKeepsDefaultsForWhatCannotBeRead) {
  const SupportGroupConfig defaults = DefaultSupportGroupConfig();
  EXPECT_EQ(defaults.group_number.size(), 9u);
  EXPECT_EQ(defaults.join_link.rfind("https://", 0), 0u) << "the join link carries a token: never plain http";

  // Builds a "json" fault whose reply has code 0 and the item at queue/items/fieldS, the same path
  // RecallReplyItem follows.
  auto reply = [](const json& item) {
    return json{{"mode", "json"}, {"reply", {{"code", 0}, {"queue", {{{"items", {{{"fieldS", item}}}}}}}}}};
  };
  // For example, 1.9 with no link gives "1" plus the default link; 42 with link 5 keeps "42" but
  // the link falls back. A text "123" is refused even though its link "L" is valid.
  struct Case {
    const char* name;
    json fault;
    std::string want_number, want_link;
  } cases[] = {
      {"empty content array", reply(RecallItem(json::array())), defaults.group_number, defaults.join_link},
      {"number as text", reply(RecallItem({{{"kx_number", "123"}, {"kx_group_link", "L"}}})), defaults.group_number,
       defaults.join_link},
      {"number as float, no link", reply(RecallItem({{{"kx_number", 1.9}}})), "1", defaults.join_link},
      {"good number, bad link", reply(RecallItem({{{"kx_number", 42}, {"kx_group_link", 5}}})), "42",
       defaults.join_link},
      {"negative number", reply(RecallItem({{{"kx_number", -3}}})), defaults.group_number, defaults.join_link},
      {"content not JSON", reply({{"content", "{"}}), defaults.group_number, defaults.join_link},
      {"content not text", reply({{"content", json::array()}}), defaults.group_number, defaults.join_link},
      {"no queue", {{"mode", "json"}, {"reply", {{"code", 0}}}}, defaults.group_number, defaults.join_link},
      {"queue of the wrong kind",
       {{"mode", "json"}, {"reply", {{"queue", {{"a", 1}}}}}},
       defaults.group_number,
       defaults.join_link},
      {"status 404", {{"mode", "status"}, {"status", 404}}, defaults.group_number, defaults.join_link},
      {"empty body", {{"mode", "body"}, {"body", ""}}, defaults.group_number, defaults.join_link},
  };
  // The loop below expects the nth recall request to receive the nth fault in this list.
  json faults = json::array();
  for (const auto& c : cases) faults.push_back(c.fault);
  ServicesStandIn services(json{{"faults", {{"recall", faults}}}});
  ASSERT_TRUE(services.ok());
  std::size_t sent = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SupportGroupConfig config = FetchKXGroupCfg("");
    EXPECT_EQ(config.group_number, c.want_number);
    EXPECT_EQ(config.join_link, c.want_link);
    // Every fetch adds exactly one request, failed ones included: a bad reply is not retried.
    EXPECT_EQ(services.Requests("recall").size(), ++sent);
  }
}

TEST_F(RecallTest, StalledServiceEndsTheRequest) {
  // Set before the service starts and before the fetch, so the request picks it up.
  testing_support::UseShortLowSpeedTime();
  ServicesStandIn services(Scenario(RecallItem({{{"kx_number", 1}}}), {{"mode", "stall"}}));
  ASSERT_TRUE(services.ok());
  const auto start = std::chrono::steady_clock::now();
  // A stalled service gives an empty optional instead of blocking the caller.
  EXPECT_FALSE(FetchVxqRecall("RecallBbsFeedbackCfg", "vxqpcclient", json::object()).has_value());
  // Thirty seconds bounds how long the stalled request may take.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

}  // namespace
