// The installer's events on their whole road: a builder, the installer's
// reporter, the analytics client, the transport and the local collector.
// Every event carries its own keys, the eleven install common parameters,
// the 18 stable parameters, the 39 report-time parameters and the client's
// fixed keys, nothing else, and the report-time getters run once per event.
#include "common/telemetry/report_events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "global_config/global_config.h"
#include "os/net/network.h"
#include "platform/multi_inst.h"
#include "platform/report/reporter.h"
#include "platform/service_hosts.h"
#include "report/pellix/pellix_client.h"
#include "tests/report/wire/collector_support.h"
#include "tests/support/test_machine.h"
#include "tests/support/wait.h"

namespace {

using nlohmann::json;

// Keys the analytics client adds to every event by itself; each event's expected key set starts
// from these 14 and adds the other sets below.
const std::set<std::string> kFixedKeys = {"event_time",   "event_code", "seq", "log_version", "log_id",
                                          "report_count", "platform",   "A3",  "A34",         "A99",
                                          "A100",         "A50",        "A67", "A88"};
// Install common parameters. The config values set below give most of them a distinct value, which
// the common map then checks.
const std::set<std::string> kInstallCommon = {
    "appid",       "apptype", "channel_id",  "build_id",    "installer_version", "from_source",
    "new_install", "exp_id",  "sdk_product", "engine_type", "brand_code"};
// Parameters that stay fixed for the process; session_id among them must be the same in all five
// events.
const std::set<std::string> kStable = {"architecture",
                                       "biz_id",
                                       "cpu_core_number",
                                       "logic_cpu_core_number",
                                       "windows_manufacturer",
                                       "locale",
                                       "system_type",
                                       "system_version",
                                       "physical_memory",
                                       "session_id",
                                       "install_source",
                                       "cpu_vendor",
                                       "cpu_model",
                                       "laptop",
                                       "ac_status",
                                       "power_strategy",
                                       "opengl_demo_enable",
                                       "image_type"};
// Report-time parameters, one getter each; the installed getter map must hold exactly 39 entries.
const std::set<std::string> kGetters = {"main_version",
                                        "kvbox_version",
                                        "applet_version",
                                        "kelvars_version",
                                        "image_version",
                                        "client_type",
                                        "hyperv_enable",
                                        "vt_enable",
                                        "media_channel",
                                        "dpi",
                                        "screen_inch",
                                        "resolution",
                                        "imei",
                                        "login_openid",
                                        "login_type",
                                        "region",
                                        "memory_avail_phys",
                                        "graphics_type",
                                        "graphics_vendor",
                                        "opengl_version",
                                        "graphics_driver_version",
                                        "graphics_driver_publish_date",
                                        "graphics_card_count",
                                        "second_graphics_type",
                                        "second_graphics_vendor",
                                        "second_graphics_driver_version",
                                        "second_graphics_driver_publish_date",
                                        "vdi_disc_type",
                                        "vdi_disk_bus_type",
                                        "cpu_special_instruction",
                                        "security_software_type",
                                        "d36",
                                        "guid",
                                        "wexo40",
                                        "wexo32",
                                        "is_system_tray_mode",
                                        "image_boot_count",
                                        "virtual_engine_type",
                                        "wifi"};

TEST(InstallerEvents, CarryEveryCommonParameterOnceThroughTheClient) {
  // std::set drops duplicates, so a name listed twice would shrink a set and fail here, instead of
  // quietly weakening the exact key comparison further down.
  ASSERT_EQ(kStable.size(), 18u);
  ASSERT_EQ(kGetters.size(), 39u);
  ASSERT_EQ(kInstallCommon.size(), 11u);
  testing_support::TempDir dir;
  wire_test::Collector collector(dir.path(), "ok", 120);
  ASSERT_NE(collector.port(), 0);
  // Sends traffic for the report host's port 8081 to the local collector, so the transport's
  // uploads land where the test can read them.
  ASSERT_TRUE(os::SetNetworkMapping(hosts::kReport, 8081, "127.0.0.1", collector.port()));

  MultiInst::Instance().Init(L"Kelvars");
  g_global_config->options.params.Update([](InstallParams& p) {
    p.app_id = "com.example.game";
    p.app_type = 3;
    p.channel_id = 4100;
    p.build_id = 77;
    p.version = "2.1.0.5";
  });
  g_global_config->options.report_source = R"({"channel_id":4100})";
  g_global_config->options.engine_type = 1;
  g_global_config->options.sdk_product = "Sarnu";
  g_global_config->SetExpId("exp-7");
  // InitAnalytics installs the report-time getters; the copy taken right after it is the baseline
  // that gets wrapped.
  InitAnalytics();
  const auto installed = PellixClient::common_param_getters();
  EXPECT_EQ(installed.size(), 39u);
  // The report-time getters reach the client once, through the reporter:
  // count one of them.
  auto counted = installed;
  // The getter may run on a reporter thread rather than the test thread, so the counter is atomic
  // and is read only after the queue is idle.
  std::atomic<int> calls{0};
  counted["region"] = [&] {
    ++calls;
    return std::string("CN");
  };
  // The whole map is replaced, but only region is wrapped, so the other 38 getters behave as
  // installed.
  PellixClient::set_common_param_getters(counted);

  // Five calls give five events in this order. exit_code is set before the fourth call, and the
  // download-complete event then reports it as error_code "7" with result "-1".
  ReportInstallerStage(0, true, 0, 0);
  ReportInstallerUpdate(0, true);
  ReportInstallEvent("common_action", {{"state", "start"}, {"appid", "own"}});
  g_global_config->error.exit_code = 7;
  ReportStageFailed(3);
  ReportInstallError();
  // WaitIdle empties the reporter's queue into the client. Uploads are still asynchronous after
  // that, so the collector is polled separately. If more than five events arrive, the own-key
  // lookup fails.
  ASSERT_TRUE(kelvars_report::Reporter::GetInstance()->WaitIdle(std::chrono::seconds(10)));
  ASSERT_TRUE(testing_support::WaitUntil([&] { return collector.Events().size() >= 5; }, std::chrono::seconds(30)));
  // Five events with one region call each gives 5. A second call per event, or a cached value,
  // would change the count.
  EXPECT_EQ(calls.load(), 5) << "the report-time getters run once per event";

  // Expected values for a subset of keys. The event passed appid "own", but the common value must
  // replace it. new_install "1" and brand_code "0" are not set by this test.
  const std::map<std::string, std::string> common = {
      {"appid", "com.example.game"},  // the common parameter wins over the event's own key
      {"apptype", "3"},
      {"channel_id", "4100"},
      {"build_id", "77"},
      {"installer_version", "2.1.0.5"},
      {"from_source", R"({"channel_id":4100})"},
      {"new_install", "1"},
      {"exp_id", "exp-7"},
      {"sdk_product", "Sarnu"},
      {"engine_type", "1"},
      {"brand_code", "0"},
      {"biz_id", "Kelvars"},
      {"system_type", "windows"},
      {"power_strategy", "0"},
      {"region", "CN"},
      {"imei", ""},
      {"wexo40", ""},
      {"guid", PellixClient::PellixDeviceId()},
  };
  // common_action lists only "state" because its appid merges into the common key of the same
  // name.
  const std::map<std::string, std::set<std::string>> own = {
      {"installer_stage", {"state", "begin", "type", "duration"}},
      {"installer_update", {"update_step", "result"}},
      {"common_action", {"state"}},
      {"installer_download_complete", {"error_code", "result"}},
      {"dt_error",
       {"page_id", "card_id", "current_component", "error_code", "detail_code_0", "detail_code_1", "detail_code_2",
        "detail_code_3", "error_message", "error_message_1", "error_message_2", "duration_time"}},
  };
  std::vector<std::string> order;
  std::set<std::string> session_ids;
  std::vector<json> events = collector.Events();
  // Upload workers run side by side: the client's sequence gives the order.
  std::sort(events.begin(), events.end(), [](const json& a, const json& b) {
    // seq arrives as a string in params; a missing seq sorts as 0, and a non-numeric one makes
    // std::stoll throw.
    return std::stoll(a["params"].value("seq", "0")) < std::stoll(b["params"].value("seq", "0"));
  });
  for (const json& e : events) {
    ASSERT_FALSE(e.contains("error")) << e.dump();
    const std::string code = e["event_code"];
    order.push_back(code);
    ASSERT_TRUE(own.contains(code)) << code;
    EXPECT_EQ(e["app_key"], "7QTB6LXPX6SEBN1T");
    std::set<std::string> want = kFixedKeys;
    want.insert(own.at(code).begin(), own.at(code).end());
    want.insert(kInstallCommon.begin(), kInstallCommon.end());
    want.insert(kStable.begin(), kStable.end());
    want.insert(kGetters.begin(), kGetters.end());
    // The "(absent)" default turns a missing key into a readable mismatch instead of a json lookup
    // error.
    for (const auto& [key, value] : common) EXPECT_EQ(e["params"].value(key, "(absent)"), value) << code << " " << key;
    std::set<std::string> keys;
    for (const auto& [key, value] : e["params"].items()) keys.insert(key);
    // Exact equality, so any extra or missing key fails. For installer_update the expected count
    // is 14 + 2 + 11 + 18 + 39 = 84 keys, with no overlaps between the sets.
    EXPECT_EQ(keys, want) << code;
    session_ids.insert(e["params"].value("session_id", ""));
    if (code == "installer_download_complete") {
      EXPECT_EQ(e["params"]["result"], "-1");
      EXPECT_EQ(e["params"]["error_code"], "7");
    }
  }
  // After sorting by seq, this shows that the client numbered the events in call order.
  EXPECT_EQ(order, (std::vector<std::string>{"installer_stage", "installer_update", "common_action",
                                             "installer_download_complete", "dt_error"}));
  EXPECT_EQ(session_ids.size(), 1u) << "one session id per process";
  // The reporter is stopped before the client that it hands events to is shut down.
  kelvars_report::Reporter::GetInstance()->Stop();
  PellixClient::UninitSDK();
}

}  // namespace
