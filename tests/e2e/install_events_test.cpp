// The analytics record of whole installs of the real program at the local
// collector: a silent install on a fresh machine and a second run, every
// install-flow event in order with the stable, report-time and install
// common parameters of that run; and failing installs with their stage
// result and "dt_error", a stop from the SDK process among them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "os/net/network.h"
#include "platform/service_hosts.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/impl/install/peer_process.h"
#include "tests/report/wire/collector_support.h"
#include "tests/support/wait.h"

namespace engine_test {
namespace {

using nlohmann::json;

// The event codes kept as a run's install-flow events; every other event at the collector is still
// checked for the stable keys in Runs but takes no part in the order checks.
const std::set<std::string> kFlowEvents = {"installer_stage",
                                           "installer_update",
                                           "installer_request_start",
                                           "installer_download_start",
                                           "installer_download_complete",
                                           "installer_install_start",
                                           "installer_install_complete",
                                           "engine_install",
                                           "engine_installed",
                                           "engine_install_failed",
                                           "installer_launch_store",
                                           "common_action",
                                           "dt_error"};
// ExpectCommon asserts that each of these eleven keys is on every flow event of a run, whatever
// its stage.
const std::vector<std::string> kInstallCommon = {
    "appid",       "apptype", "channel_id",  "build_id",    "installer_version", "from_source",
    "new_install", "exp_id",  "sdk_product", "engine_type", "brand_code"};
// Runs checks each distinct event it reads for every one of these keys, flow events and the others
// alike.
const std::vector<std::string> kStableAndGetters = {"architecture",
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
                                                    "image_type",
                                                    "main_version",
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

// Both runs of SilentInstallThenASecondRun and every failing case use these arguments, which is
// why ExpectCommon can fix appid at "com.example.game" and channel_id at "4100".
const std::vector<std::string> kRunArgs = {
    "--mode",          "2",    "--engine-type", "1", "--app-id", "com.example.game",
    "--force-channel", "4100", "--pullup-type", "0"};

// One run's install-flow events in the order the client numbered them.
using RunEvents = std::vector<json>;

class InstallEventsTest : public InstallE2ETest {
 protected:
  void SetUp() override {
    InstallE2ETest::SetUp();
    // The collector must exist before the mapping below, since the mapping needs the port it
    // listens on.
    collector_ = std::make_unique<wire_test::Collector>(dir_.path(), "ok", 900);
    // With port 0 the mapping would point the report host at no listener, so the fixture stops
    // here.
    ASSERT_NE(collector_->port(), 0);
    // Connections the installer makes to the report host's port 8081 go to the collector on
    // loopback instead, so its reports land where Runs reads them.
    ASSERT_TRUE(os::SetNetworkMapping(hosts::kReport, 8081, "127.0.0.1", collector_->port()));
  }

  // Waits until the collector holds the run's last event (the process's
  // "installer_stage" end), then gives each run's install-flow events,
  // runs in the order of their start.
  std::vector<RunEvents> Runs(std::size_t count) {
    // Counts process-end events (installer_stage with state 0 and begin 0); each run ends with
    // one, so count of them means every run's last report has arrived.
    const auto ended = [&] {
      std::size_t ends = 0;
      for (const json& e : collector_->Events())
        if (e.value("event_code", "") == "installer_stage" && e["params"]["state"] == "0" &&
            e["params"]["begin"] == "0")
          ++ends;
      return ends >= count;
    };
    // An EXPECT rather than an ASSERT: on a timeout the events that did arrive are still grouped,
    // and the size check at the end reports the shortfall.
    EXPECT_TRUE(testing_support::WaitUntil(ended, std::chrono::seconds(60)));
    // Runs are told apart by session_id; the map orders them by that string, not by time, which is
    // why they are sorted again below.
    std::map<std::string, RunEvents> by_session;
    std::set<std::string> log_ids;
    for (const json& e : collector_->Events()) {
      EXPECT_FALSE(e.contains("error")) << e.dump();
      // Events are deduplicated by log_id, so a report delivered twice counts once; an event
      // carrying "error" fails the test and is dropped.
      if (e.contains("error") || !log_ids.insert(e["params"].value("log_id", "")).second) continue;
      for (const auto& key : kStableAndGetters)
        EXPECT_TRUE(e["params"].contains(key)) << e["event_code"] << " lacks " << key;
      // Only flow events are grouped; the other events were checked above for the stable keys
      // only.
      if (kFlowEvents.contains(e["event_code"].get<std::string>()))
        by_session[e["params"].value("session_id", "")].push_back(e);
    }
    std::vector<RunEvents> runs;
    for (auto& [session, run] : by_session) {
      // seq is compared as a number: as strings "10" would sort before "9". stoll throws on a seq
      // that is not numeric.
      std::sort(run.begin(), run.end(), [](const json& a, const json& b) {
        return std::stoll(a["params"].value("seq", "0")) < std::stoll(b["params"].value("seq", "0"));
      });
      runs.push_back(run);
    }
    // Each group holds at least one event, so front() is valid; a run whose first event_time is
    // 5000 comes before one at 7000.
    std::sort(runs.begin(), runs.end(), [](const RunEvents& a, const RunEvents& b) {
      return std::stoll(a.front()["params"].value("event_time", "0")) <
             std::stoll(b.front()["params"].value("event_time", "0"));
    });
    // Callers also assert the size themselves before indexing into the result.
    EXPECT_EQ(runs.size(), count);
    return runs;
  }

  // An event code followed by the keys it carries, in this fixed order, e.g. "installer_stage
  // state=1 begin=1 type=2"; each value must be a JSON string or get throws.
  static std::string Signature(const json& e) {
    const json& p = e["params"];
    std::string s = e["event_code"];
    for (const char* key : {"state", "begin", "type", "result", "update_step"})
      if (p.contains(key)) s += std::string(" ") + key + "=" + p[key].get<std::string>();
    return s;
  }
  static std::vector<std::string> Signatures(const RunEvents& run) {
    std::vector<std::string> out;
    for (const json& e : run) out.push_back(Signature(e));
    return out;
  }

  // The eleven install common keys, with the run's values.
  static void ExpectCommon(const RunEvents& run, const std::string& new_install) {
    // Turns true at the first installer_download_start and stays true for the rest of the run.
    bool replied = false;
    for (const json& e : run) {
      const json& p = e["params"];
      // An ASSERT inside this void helper only leaves the helper, so the events after a failing
      // one go unchecked.
      for (const auto& key : kInstallCommon) ASSERT_TRUE(p.contains(key)) << Signature(e) << " lacks " << key;
      EXPECT_EQ(p["appid"], "com.example.game");
      EXPECT_EQ(p["apptype"], "0");
      EXPECT_EQ(p["channel_id"], "4100");
      EXPECT_EQ(p["build_id"], "0");
      EXPECT_EQ(p["installer_version"], "1.0.0.0");
      EXPECT_EQ(p["new_install"], new_install) << Signature(e);
      // Empty because kRunArgs name no SDK product.
      EXPECT_EQ(p["sdk_product"], "");
      EXPECT_EQ(p["engine_type"], "1");
      EXPECT_EQ(p["brand_code"], "0");
      // The experiment id is the reply's from the download stage on.
      if (e["event_code"] == "installer_download_start") replied = true;
      if (replied) {
        EXPECT_EQ(p["exp_id"], "exp-7") << Signature(e);
      }
    }
  }

  testing_support::TempDir dir_;
  std::unique_ptr<wire_test::Collector> collector_;
};

TEST_F(InstallEventsTest, SilentInstallThenASecondRun) {
  StartServices();
  // Only the first run is timed; its wall time bounds the process duration that the run reports,
  // checked below.
  const auto start = std::chrono::steady_clock::now();
  const auto code = RunInstaller(kRunArgs);
  const auto wall_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  ASSERT_TRUE(code.has_value());
  ASSERT_EQ(*code, 0) << Log();
  const auto again = RunInstaller(kRunArgs);
  ASSERT_TRUE(again.has_value());
  ASSERT_EQ(*again, 0);

  // Waits for both process-end events, so the second run's reports are in as well.
  const std::vector<RunEvents> runs = Runs(2);
  ASSERT_EQ(runs.size(), 2u);
  const RunEvents& first = runs[0];
  // The components in the order the engine took them.
  std::vector<std::string> types;
  // The download-stage begin events give the component types in the engine's order; their count
  // must equal the three components of the manifest.
  for (const json& e : first)
    if (Signature(e).rfind("installer_stage state=1 begin=1", 0) == 0) types.push_back(e["params"]["type"]);
  ASSERT_EQ(types.size(), manifest_.size());
  // The expected sequence: with types A and B the download part reads A begin, A end, B begin, B
  // end, so each archive's stage ends before the next begins.
  std::vector<std::string> want = {"installer_stage state=0 begin=1 type=0", "common_action state=start",
                                   "installer_request_start", "installer_download_start"};
  for (const auto& t : types) {
    want.push_back("installer_stage state=1 begin=1 type=" + t);
    want.push_back("installer_stage state=1 begin=0 type=" + t);
  }
  want.push_back("installer_download_complete result=0");
  want.push_back("installer_install_start");
  for (const auto& t : types) {
    want.push_back("installer_stage state=3 begin=1 type=" + t);
    // Type "2" is the engine's component: only its install stage carries engine_install and
    // engine_installed between its begin and end.
    if (t == "2") want.push_back("engine_install");
    if (t == "2") want.push_back("engine_installed");
    want.push_back("installer_stage state=3 begin=0 type=" + t);
  }
  want.push_back("installer_install_complete result=0");
  want.push_back("common_action state=complete");
  want.push_back("installer_stage state=0 begin=0 type=0");
  EXPECT_EQ(Signatures(first), want);
  // The first run on a fresh machine reports new_install "1".
  ExpectCommon(first, "1");

  // Durations: none negative; the process's own within the wall time.
  std::int64_t process_ms = -1;
  for (const json& e : first) {
    // Either duration key is checked, since events carry one or the other.
    for (const char* key : {"duration", "duration_time"})
      if (e["params"].contains(key)) {
        EXPECT_GE(std::stoll(e["params"][key].get<std::string>()), 0) << Signature(e);
      }
    // The process's own duration comes from its end event; it is then bounded by the wall time the
    // test measured around the run.
    if (Signature(e) == "installer_stage state=0 begin=0 type=0")
      process_ms = std::stoll(e["params"]["duration"].get<std::string>());
  }
  EXPECT_GE(process_ms, 0);
  EXPECT_LE(process_ms, wall_ms);

  // The second run finds the platform: start, the front end, the end.
  const RunEvents& second = runs[1];
  // The second run finds the platform installed, so no request, download or install stage appears
  // between start and complete.
  EXPECT_EQ(Signatures(second),
            (std::vector<std::string>{"installer_stage state=0 begin=1 type=0", "common_action state=start",
                                      "common_action state=complete", "installer_stage state=0 begin=0 type=0"}));
  // The second run, on an installed platform, reports new_install "0".
  ExpectCommon(second, "0");
}

// One failing run: the change to the services' scenario, how the setup fails or is stopped, the
// exit code expected and the events that must end the run.
struct FailCase {
  const char* name;
  std::function<void(json&)> change;
  // When set, that variable is given "3" for the run, so the named component's fake setup exits
  // with 3.
  const char* setup_exit_env;  // the component whose setup exits with 3
  // The SDK process stops the install (50002, code 2) while the engine's
  // setup waits.
  bool cancel_in_setup;
  int exit_code;
  // Compared against the run's last events only, so the stages before the failure need not be
  // listed.
  std::vector<std::string> tail;  // the run's last install-flow events
  const char* error_message;      // part of "error_message"
};

// The same collector fixture as InstallEventsTest, run once for each FailCase row of the table
// below.
class FailingInstallTest : public InstallEventsTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(FailingInstallTest, ReportsTheStageResultAndTheError) {
  const FailCase& c = GetParam();
  StartServices(c.change);
  std::optional<int> code;
  if (c.cancel_in_setup) {
    ::setenv("KELVARS_FAKE_SETUP_SLEEP_engine", "60", 1);
    InstallerRun run(kRunArgs);
    ::unsetenv("KELVARS_FAKE_SETUP_SLEEP_engine");
    // A second setup record means the second setup has started; the next line makes sure it is the
    // engine's, the one left waiting.
    ASSERT_TRUE(testing_support::WaitUntil([] { return SetupLog().size() == 2; }, std::chrono::seconds(120))) << Log();
    ASSERT_EQ(SetupLog()[1]["component"], "engine");
    // The control names the run's app (the installer ignores others').
    ASSERT_EQ(RunPeer(KELVARS_FAKE_SDK, {"send", "10008", "50002", R"({"code":2,"app_id":"com.example.game"})"}, true),
              0);
    ASSERT_TRUE(run.WaitFor(std::chrono::seconds(60))) << Log();
    code = run.code();
    // The reaper ends only when everything the run started has ended, so this shows the sleeping
    // setup was ended too.
    EXPECT_TRUE(run.WaitAllEnded(std::chrono::seconds(30))) << "the waiting setup was left running";
  } else {
    if (c.setup_exit_env) ::setenv(c.setup_exit_env, "3", 1);
    code = RunInstaller(kRunArgs);
    // Removed at once, so no later run inherits the failing setup.
    if (c.setup_exit_env) ::unsetenv(c.setup_exit_env);
  }
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, c.exit_code) << Log();
  const std::vector<RunEvents> runs = Runs(1);
  ASSERT_EQ(runs.size(), 1u);
  const std::vector<std::string> all = Signatures(runs[0]);
  // Guarantees the slice below starts inside the run.
  ASSERT_GE(all.size(), c.tail.size());
  // Compares the last tail.size() signatures with the row's tail.
  EXPECT_EQ(std::vector<std::string>(all.end() - static_cast<std::ptrdiff_t>(c.tail.size()), all.end()), c.tail);
  ExpectCommon(runs[0], "1");
  bool found = false;
  for (const json& e : runs[0]) {
    if (e["event_code"] != "dt_error") continue;
    found = true;
    const json& p = e["params"];
    // The reported error code is the exit code as a string, e.g. "6" for ServiceRefused.
    EXPECT_EQ(p["error_code"], std::to_string(c.exit_code));
    EXPECT_EQ(p["page_id"], "popup_install");
    EXPECT_EQ(p["card_id"], "installing_card");
    EXPECT_NE(p["error_message"].get<std::string>().find(c.error_message), std::string::npos) << p.dump();
    EXPECT_GE(std::stoll(p["duration_time"].get<std::string>()), 0);
  }
  EXPECT_TRUE(found);
  // Every stage event that reports a failure (result -1) or a stop (result -2) carries the same
  // error code as dt_error.
  for (const json& e : runs[0])
    if (e["params"].contains("result") && (e["params"]["result"] == "-1" || e["params"]["result"] == "-2")) {
      EXPECT_EQ(e["params"]["error_code"], std::to_string(c.exit_code));
    }
}

// The row's name becomes the test name suffix, e.g.
// Table/FailingInstallTest.ReportsTheStageResultAndTheError/ServiceRefused.
INSTANTIATE_TEST_SUITE_P(
    Table, FailingInstallTest,
    ::testing::Values(
        FailCase{"ServiceRefused",
                 [](json& s) {
                   // The update service's fault code ends the run with 6 before any component
                   // stage, so the download stage reports -1 directly.
                   s["faults"]["client_update"] = {{"mode", "code"}, {"code", 5}};
                 },
                 nullptr,
                 false,
                 6,
                 {"installer_download_complete result=-1", "dt_error", "installer_stage state=0 begin=0 type=0"},
                 ""},
        FailCase{"BadMd5",
                 [](json& s) { s["components"][0]["md5"] = "00000000000000000000000000000000"; },
                 nullptr,
                 false,
                 7,
                 {"installer_download_complete result=-1", "dt_error", "installer_stage state=0 begin=0 type=0"},
                 ""},
        FailCase{"SetupExitsThree",
                 {},
                 "KELVARS_FAKE_SETUP_EXIT_engine",
                 false,
                 3,
                 {"installer_stage state=3 begin=1 type=2", "engine_install", "engine_install_failed",
                  "installer_install_complete result=-1", "dt_error", "installer_stage state=0 begin=0 type=0"},
                 ""},
        FailCase{"CancelledBySdkWhileSetupWaits",
                 {},
                 nullptr,
                 true,
                 102,
                 {"installer_stage state=3 begin=1 type=2", "engine_install", "installer_install_complete result=-2",
                  "dt_error", "installer_stage state=0 begin=0 type=0"},
                 ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace engine_test
