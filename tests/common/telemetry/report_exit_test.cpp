// A process that exits with events still in the reporter's queue: the exit
// hands them to the analytics client before the log and the transport go,
// so it does not crash (the sanitizers watch the child) and every event is
// either at the collector or waiting in the request database.
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "os/file/host_path.h"
#include "os/net/network.h"
#include "platform/multi_inst.h"
#include "platform/service_hosts.h"
#include "tests/report/wire/collector_support.h"
#include "tests/support/child_process.h"
#include "tests/support/test_machine.h"

namespace {

using nlohmann::json;

TEST(ReporterAtExit, QueuedEventsAreHandedOverBeforeTheTransportGoes) {
  constexpr int kEvents = 300;
  testing_support::TempDir dir;
  wire_test::Collector collector(dir.path(), "ok", 120);
  ASSERT_NE(collector.port(), 0);
  ASSERT_TRUE(os::SetNetworkMapping(hosts::kReport, 8081, "127.0.0.1", collector.port()));

  testing_support::PipedChild child(REPORT_EXIT_CHILD, {std::to_string(kEvents)});
  ASSERT_EQ(child.Wait(std::chrono::seconds(120)), 0) << "the exit must not crash";

  std::set<std::string> seen;
  for (const json& e : collector.Events()) {
    ASSERT_FALSE(e.contains("error")) << e.dump();
    if (e["event_code"] == "exit_probe") seen.insert(e["params"]["i"].get<std::string>());
  }
  MultiInst::Instance().Init(L"Kelvars");
  const std::wstring db = MultiInst::Instance().GetAppDataSubdir(4) + L"\\px_7QZK4TRMW2XPLC9D_0e.db";
  SQLite::Database database(os::ToHostPath(db).string(), SQLite::OPEN_READONLY);
  SQLite::Statement rows(database, "SELECT event_content FROM pellix_events WHERE event_code = 'exit_probe'");
  while (rows.executeStep()) seen.insert(json::parse(rows.getColumn(0).getString())["i"].get<std::string>());
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kEvents)) << "no event lost across the exit";
}

}  // namespace
