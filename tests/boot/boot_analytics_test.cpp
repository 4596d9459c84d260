// The installer's events through the analytics client to the local
// collector, on the path where start-up ends early: the self-update hands
// over to a newer installer and the process exits from start-up. Every event
// reported on the way, the shut-down's own included, must be delivered or
// wait in the request database for the next run, and the exit must not touch
// anything that shut-down already ended.
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "os/base/machine.h"
#include "os/base/text.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "os/net/network.h"
#include "platform/multi_inst.h"
#include "platform/service_hosts.h"
#include "platform/text_utils.h"
#include "tests/report/wire/collector_support.h"
#include "tests/support/child_process.h"
#include "tests/support/test_machine.h"
#include "tests/support/wait.h"
#include "tests/tools/services/services_stand_in.h"

namespace {

using nlohmann::json;

// The newer installer: a script that records that it ran.
std::string NewInstaller() {
  const std::string record = (os::MachineRoot() / "new_installer.txt").string();
  return "#!/bin/sh\necho ran > \"" + record + "\"\n";
}

// Event codes with the parameters that tell them apart, as the collector got
// them.
std::multiset<std::string> Arrived(const wire_test::Collector& collector, std::set<std::string>* log_ids) {
  std::multiset<std::string> out;
  for (const json& e : collector.Events()) {
    if (e.contains("error")) {
      ADD_FAILURE() << "collector: " << e.dump();
      continue;
    }
    const json& p = e["params"];
    log_ids->insert(e["log_id"].get<std::string>());
    std::string what = e["event_code"].get<std::string>();
    for (const char* key : {"begin", "update_step", "result"})
      if (p.contains(key)) what += std::string(" ") + key + "=" + p[key].get<std::string>();
    out.insert(what);
  }
  return out;
}

TEST(BootAnalytics, SelfUpdateHandOverDeliversItsEvents) {
  const std::string content = NewInstaller();
  const json policy = {{"need_update", 1},
                       {"policy_id", 7},
                       {"supply_id", 3},
                       {"download_url", "https://dl.kelvars.example/components/new.exe"},
                       {"download_md5", ComputeMd5Hex(content.data(), static_cast<std::int32_t>(content.size()))}};
  // The new installer arrives slowly, so that the test can mark its file
  // executable while it is written (a downloaded program on Windows runs
  // without such a mark).
  testing_support::ServicesStandIn services(
      json{{"policy", policy},
           {"components", json::array({{{"name", "new"}, {"type", 1}, {"file", "new.exe"}}})},
           {"faults", {{"component", {{"mode", "slow"}, {"rate", 40}}}}}},
      {{"new.exe", content}});
  ASSERT_TRUE(services.ok());
  testing_support::TempDir dir;
  wire_test::Collector collector(dir.path(), "ok", 120);
  ASSERT_NE(collector.port(), 0);
  ASSERT_TRUE(os::SetNetworkMapping(hosts::kReport, 8081, "127.0.0.1", collector.port()));

  testing_support::PipedChild installer(KELVARS_INSTALLER_EXE, {"--mode", "2"}, {"KELVARS_ELEVATED=1"});
  const std::filesystem::path temp = os::ToHostPath(os::GetTempPathW());
  const bool marked = testing_support::WaitUntil(
      [&] {
        bool done = false;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(temp, ec)) {
          if (entry.path().filename().string().rfind("varorud_idarovaer_", 0) != 0) continue;
          std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_exec,
                                       std::filesystem::perm_options::add, ec);
          done = !ec;
        }
        return done;
      },
      std::chrono::seconds(60));
  EXPECT_TRUE(marked) << "the new installer's file did not appear";
  const int code = installer.Wait(std::chrono::seconds(90));
  const std::string log =
      testing_support::ReadFile(os::ToHostPath(GetMakerTempDir() + L"\\Kelvars\\varorud_idarova.log"));
  ASSERT_EQ(code, 0) << log;
  EXPECT_EQ(testing_support::ReadFile(os::MachineRoot() / "new_installer.txt"), "ran\n");
  EXPECT_NE(log.find("self update, exit..."), std::string::npos) << log;

  // What is not at the collector yet must wait in the database.
  std::set<std::string> log_ids;
  std::multiset<std::string> arrived = Arrived(collector, &log_ids);
  MultiInst::Instance().Init(L"Kelvars");
  const std::wstring db = MultiInst::Instance().GetAppDataSubdir(4) + L"\\px_7QZK4TRMW2XPLC9D_0e.db";
  SQLite::Database database(os::ToHostPath(db).string(), SQLite::OPEN_READONLY);
  SQLite::Statement rows(database, "SELECT event_code, event_content, running FROM pellix_events");
  while (rows.executeStep()) {
    const json p = json::parse(rows.getColumn(1).getString());
    EXPECT_EQ(rows.getColumn(2).getInt(), 0) << "a row left marked running";
    if (log_ids.contains(p["log_id"].get<std::string>())) continue;  // sent, its delete came too late
    std::string what = rows.getColumn(0).getString();
    for (const char* key : {"begin", "update_step", "result"})
      if (p.contains(key)) what += std::string(" ") + key + "=" + p[key].get<std::string>();
    arrived.insert(what);
  }
  for (const char* want : {"installer_stage begin=1", "installer_update update_step=0 result=1",
                           "installer_update update_step=1 result=1", "installer_stage begin=0"})
    EXPECT_EQ(arrived.count(want), 1u) << want;
}

}  // namespace
