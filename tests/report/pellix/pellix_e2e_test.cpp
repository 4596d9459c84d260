// The analytics client end to end: an event reported through the API reaches
// the local collector over the real transport, with every fixed key, the
// common parameters and the getters in their order of precedence, and its
// row leaves the request database.
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "os/file/host_path.h"
#include "os/file/path.h"
#include "os/net/network.h"
#include "platform/service_hosts.h"
#include "report/pellix/pellix_client.h"
#include "report/utils/sdk_folders.h"
#include "tests/report/wire/collector_support.h"
#include "tests/support/test_machine.h"
#include "tests/support/wait.h"

namespace {

using nlohmann::json;

using testing_support::WaitUntil;

TEST(PellixEndToEnd, OneEventArrivesWithEveryKeyAndItsRowIsGone) {
  testing_support::TempDir dir;
  wire_test::Collector collector(dir.path(), "ok", 120);
  ASSERT_NE(collector.port(), 0);
  // Points the report host's port 8081 at the local collector, so the client's own transport
  // delivers to it without any change to the client.
  ASSERT_TRUE(os::SetNetworkMapping(hosts::kReport, 8081, "127.0.0.1", collector.port()));

  PellixConfig config;
  config.app_key = "E2EKEY";
  config.database_dir = "C:\\pellix_e2e";
  // The request database goes under database_dir; its file name, opened below, is built from this
  // app key.
  PellixClient::InitSDK(config);
  PellixClient::set_common_params({{"common_only", "c"}, {"shared", "common"}, {"platform", "common"}});
  PellixClient::set_common_param_getters({{"shared", [] { return std::string("getter"); }},
                                          {"A99", [] { return std::string("getter-A99"); }},
                                          {"getter_only", [] { return std::string("g"); }}});
  // The caller's "shared" and "A34" are overridden by later steps: the getter wins for "shared",
  // and the fixed event time wins for "A34".
  PellixClient::Report("e2e_event", {{"caller_only", "x"}, {"shared", "caller"}, {"A34", "caller"}});

  // Report returns before the event is sent, so the test polls the collector for up to 30 s.
  ASSERT_TRUE(WaitUntil([&] { return !collector.Events().empty(); }, std::chrono::seconds(30)));
  const std::vector<json> events = collector.Events();
  ASSERT_EQ(events.size(), 1u);
  const json& e = events[0];
  ASSERT_FALSE(e.contains("error")) << e.dump();
  EXPECT_EQ(e["app_key"], "E2EKEY");
  EXPECT_EQ(e["event_code"], "e2e_event");
  const json& p = e["params"];
  const std::string time = p["event_time"];
  // The top-level event_time is a JSON number, while the one in params is a string; the two must
  // match.
  EXPECT_EQ(std::to_string(e["event_time"].get<long long>()), time);
  const std::string id = PellixClient::PellixDeviceId();
  // "A100" is 1 because the counter starts with no stored value, and "A88" is 0 because no time
  // stamp is stored.
  const std::pair<const char*, std::string> want[] = {
      {"caller_only", "x"},
      {"common_only", "c"},
      {"shared", "getter"},
      {"platform", "win"},
      {"A34", time},
      {"A99", "getter-A99"},
      {"getter_only", "g"},
      {"event_code", "e2e_event"},
      {"seq", "0"},
      {"log_version", "1.1.2.3"},
      {"report_count", "0"},
      {"A3", id},
      {"A50", id},
      {"A100", "1"},
      {"A67", "pellix_e2e_test"},
      {"A88", "0"},
  };
  // value() with a default makes a missing key fail the check with "(absent)" instead of throwing.
  for (const auto& [key, value] : want) EXPECT_EQ(p.value(key, "(absent)"), value) << key;
  EXPECT_EQ(p["log_id"].get<std::string>().size(), 36u);

  SQLite::Database db(os::ToHostPath(L"C:\\pellix_e2e\\px_E2EKEY_0e.db").string(), SQLite::OPEN_READONLY);
  // The row is deleted only after delivery, so this polls for the table to empty.
  EXPECT_TRUE(WaitUntil([&] { return db.execAndGet("SELECT count(*) FROM pellix_events").getInt() == 0; },
                        std::chrono::seconds(10)));
  PellixClient::UninitSDK();
}

}  // namespace
