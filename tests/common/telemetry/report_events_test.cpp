// The installer's events on their whole road: a builder, the installer's
// reporter, the analytics client, the transport and the local collector.
// Every event carries its own keys, the stable and report-time common
// parameters and the client's fixed keys, nothing else, and the report-time
// getters run once per event.
#include "common/telemetry/report_events.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <string>

#include "global_config/global_config.h"
#include "os/net/network.h"
#include "platform/report/reporter.h"
#include "platform/service_hosts.h"
#include "report/pellix/pellix_client.h"
#include "tests/report/wire/collector_support.h"
#include "tests/support/test_machine.h"
#include "tests/support/wait.h"

namespace {

using nlohmann::json;

const std::set<std::string> kFixedKeys = {"event_time",   "event_code", "seq", "log_version", "log_id",
                                          "report_count", "platform",   "A3",  "A34",         "A99",
                                          "A100",         "A50",        "A67", "A88"};

TEST(InstallerEvents, CarryTheCommonParametersOnceThroughTheClient) {
  testing_support::TempDir dir;
  wire_test::Collector collector(dir.path(), "ok", 120);
  ASSERT_NE(collector.port(), 0);
  ASSERT_TRUE(os::SetNetworkMapping(hosts::kReport, 8081, "127.0.0.1", collector.port()));

  g_global_config->options.rid = "rid-1";
  g_global_config->SetExpId("exp-7");
  InitAnalytics();
  // The installer's own getter, counted, and one that fails.
  const auto installed = PellixClient::common_param_getters();
  ASSERT_EQ(installed.size(), 1u);
  const auto exp_id = installed.at("exp_id");
  std::atomic<int> calls{0};
  PellixClient::set_common_param_getters({{"exp_id",
                                           [&] {
                                             ++calls;
                                             return exp_id();
                                           }},
                                          {"broken", []() -> std::string { throw std::runtime_error("no"); }}});

  ReportInstallerStage(0, true, 0, 0);
  ReportInstallerUpdate(0, 1);
  ReportInstallEvent("common_action", {{"state", "start"}, {"rid", "own"}});
  ReportInstallError({{"extra", "x"}});
  ASSERT_TRUE(kelvars_report::Reporter::GetInstance()->WaitIdle(std::chrono::seconds(10)));
  ASSERT_TRUE(testing_support::WaitUntil([&] { return collector.Events().size() >= 4; }, std::chrono::seconds(30)));
  EXPECT_EQ(calls.load(), 4) << "the report-time getters run once per event";

  const InstallParams params = g_global_config->Params();
  const std::map<std::string, std::string> common = {
      {"channel_id", std::to_string(params.channel_id.value_or(0))},
      {"version", params.version.value_or("")},
      {"rid", "rid-1"},  // a common parameter wins over the event's own key
      {"device_id", PellixClient::PellixDeviceId()},
      {"exp_id", "exp-7"},
  };
  const std::map<std::string, std::set<std::string>> own = {
      {"installer_stage", {"state", "begin", "type", "duration"}},
      {"installer_update", {"update_step", "result"}},
      {"common_action", {"state", "rid"}},
      {"dt_error",
       {"page_id", "card_id", "current_component", "error_code", "detail_code_0", "detail_code_1", "detail_code_2",
        "detail_code_3", "error_message", "error_message_1", "error_message_2", "duration_time", "extra"}},
  };
  std::set<std::string> seen;
  for (const json& e : collector.Events()) {
    ASSERT_FALSE(e.contains("error")) << e.dump();
    const std::string code = e["event_code"];
    seen.insert(code);
    ASSERT_TRUE(own.contains(code)) << code;
    EXPECT_EQ(e["app_key"], "kelvars_installer");
    std::set<std::string> want = kFixedKeys;
    want.insert(own.at(code).begin(), own.at(code).end());
    for (const auto& [key, value] : common) {
      want.insert(key);
      EXPECT_EQ(e["params"].value(key, "(absent)"), value) << code << " " << key;
    }
    std::set<std::string> keys;
    for (const auto& [key, value] : e["params"].items()) keys.insert(key);
    EXPECT_EQ(keys, want) << code;
  }
  EXPECT_EQ(seen.size(), 4u);
  PellixClient::UninitSDK();
}

}  // namespace
