// The transport thread and its workers against the real local collector:
// retries, parking and reloads, a collector that comes back, a bounded stop,
// what arrives after the stop, and the exit of a process that never stopped
// its transport.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>

#include "os/file/host_path.h"
#include "os/net/network.h"
#include "platform/service_hosts.h"
#include "report/pellix/transport_mgr.h"
#include "tests/report/pellix/transport_support.h"
#include "tests/report/wire/collector_support.h"
#include "tests/support/child_process.h"
#include "tests/support/test_machine.h"

namespace {

using namespace std::chrono_literals;
using transport_test::Config;
using transport_test::ReadRows;
using transport_test::WaitUntil;
using Clock = std::chrono::steady_clock;

nlohmann::json Stats(const std::filesystem::path& dir) {
  std::ifstream in(dir / "stats.json");
  return nlohmann::json::parse(in, nullptr, false);
}

class TransportTest : public ::testing::Test {
 protected:
  // A transport of two workers, a 20 ms cycle and a clock the test moves.
  std::unique_ptr<TransportMgr> MakeTransport(const std::string& app_key, int upload_mode = 1) {
    config_ = Config(app_key);
    config_.upload_mode = upload_mode;
    TransportOptions options;
    options.cycle = 20ms;
    options.clock = [this] { return std::chrono::nanoseconds(clock_ns_.load()); };
    options.worker_count = 2;
    return std::make_unique<TransportMgr>(options);
  }
  // An event of the transport's application.
  std::shared_ptr<PellixRequest> Event(int n) const {
    return std::make_shared<PellixRequest>(
        "evt", PellixRequest::Params{{"log_id", "id-" + std::to_string(n)}, {"report_count", "0"}}, config_.app_key);
  }
  void PointAt(std::uint16_t port) { ASSERT_TRUE(os::SetNetworkMapping(hosts::kReport, 8081, "127.0.0.1", port)); }
  // n rows, each waiting for a reload after three failed attempts.
  bool Parked(std::size_t n) const {
    const auto rows = ReadRows(config_);
    return rows.size() == n &&
           std::all_of(rows.begin(), rows.end(), [](const auto& r) { return r.running == 0 && r.report_count == 3; });
  }
  // Moves the clock past the reload interval and lets the thread see it.
  void ReloadOnce(const TransportMgr& transport) {
    clock_ns_ += std::chrono::nanoseconds(5s).count();
    const auto cycles = transport.cycle_count();
    ASSERT_TRUE(WaitUntil([&] { return transport.cycle_count() >= cycles + 2; }));
  }

  testing_support::TempMachineRoot root_;
  testing_support::TempDir dir_;
  std::atomic<std::int64_t> clock_ns_{0};
  PellixConfig config_;
};

TEST(WorkerCount, ByHardwareThreads) {
  const std::pair<unsigned, int> cases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 3}, {4, 4}, {8, 4}, {64, 4}};
  for (const auto& [threads, workers] : cases) EXPECT_EQ(WorkerCountFor(threads), workers) << threads;
}

// Three attempts in a row with "report_count" 0, 1, 2; then the row waits
// with running 0 and report_count 3, untouched until a reload takes it up.
TEST_F(TransportTest, RetriesParksAndReloads) {
  wire_test::Collector collector(dir_.path(), "fail,fail,fail,ok");
  PointAt(collector.port());
  auto transport = MakeTransport("retry");
  transport->Start(config_);
  transport->AddIncomingRequest(Event(1));

  ASSERT_TRUE(WaitUntil([&] { return Parked(1); }));
  auto events = collector.Events();
  ASSERT_EQ(events.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(events[i]["report_count"], std::to_string(i));
  EXPECT_NE(ReadRows(config_)[0].content.find("\"report_count\":\"3\""), std::string::npos);

  // Many cycles, no reload: the clock has not moved.
  const auto cycles = transport->cycle_count();
  ASSERT_TRUE(WaitUntil([&] { return transport->cycle_count() >= cycles + 20; }));
  EXPECT_EQ(collector.Events().size(), 3u);

  ReloadOnce(*transport);
  ASSERT_TRUE(WaitUntil([&] { return ReadRows(config_).empty(); }));
  events = collector.Events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[3]["report_count"], "3");
  EXPECT_EQ(events[3]["log_id"], "id-1");
  // The row taken up again is packed with the database's app key.
  for (const auto& e : events) EXPECT_EQ(e["app_key"], "retry");
  transport->Stop();
}

// Any upload mode but 1 sends nothing: three failed attempts, then the row
// waits.
TEST_F(TransportTest, UploadModeOtherThanOneNeverSends) {
  wire_test::Collector collector(dir_.path(), "ok");
  PointAt(collector.port());
  auto transport = MakeTransport("http", 0);
  transport->Start(config_);
  transport->AddIncomingRequest(Event(1));
  ASSERT_TRUE(WaitUntil([&] { return Parked(1); }));
  transport->Stop();
  EXPECT_TRUE(collector.Events().empty());
}

// With the collector away every event fails three times and waits; once it
// is back the reloads drain them all, never with more connections open than
// there are workers.
TEST_F(TransportTest, CollectorDownThenUpDrainsEverything) {
  std::uint16_t port = 0;
  {
    wire_test::Collector probe(dir_.path(), "ok");
    port = probe.port();
  }
  PointAt(port);
  auto transport = MakeTransport("drain");
  transport->Start(config_);
  constexpr int kEvents = 25;
  for (int i = 0; i < kEvents; ++i) transport->AddIncomingRequest(Event(i));
  ASSERT_TRUE(WaitUntil([&] { return Parked(kEvents); }));

  testing_support::TempDir up_dir;
  wire_test::Collector collector(up_dir.path(), "ok", 60, port);
  ASSERT_EQ(collector.port(), port);
  ASSERT_TRUE(WaitUntil([&] {
    ReloadOnce(*transport);
    return ReadRows(config_).empty();
  }));
  std::set<std::string> ids;
  for (const auto& e : collector.Events()) ids.insert(e["log_id"].get<std::string>());
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kEvents));
  ASSERT_TRUE(WaitUntil([&] { return Stats(up_dir.path()).value("connections", 0) >= kEvents; }));
  EXPECT_LE(Stats(up_dir.path()).value("max_open", 99), transport->worker_count());
  transport->Stop();
}

// A stop while an upload hangs returns after the uninit wait plus the short
// wait of the upload; meanwhile the thread sleeps between notes instead of
// spinning, and the event stays in the database.
TEST_F(TransportTest, StopIsBoundedWithAHeldUpload) {
  wire_test::Collector collector(dir_.path(), "silent");
  PointAt(collector.port());
  auto transport = MakeTransport("stop");
  transport->Start(config_);
  transport->AddIncomingRequest(Event(1));
  ASSERT_TRUE(WaitUntil([&] { return collector.Events().size() == 1; }));  // read, never answered

  const auto cycles = transport->cycle_count();
  const auto t0 = Clock::now();
  transport->Stop();
  const auto took = Clock::now() - t0;
  EXPECT_GE(took, 900ms);
  EXPECT_LE(took, 3000ms);
  EXPECT_LT(transport->cycle_count() - cycles, 200u);
  EXPECT_TRUE(transport->stopped());
  EXPECT_EQ(ReadRows(config_).size(), 1u);

  const auto t1 = Clock::now();
  transport->Stop();
  EXPECT_LT(Clock::now() - t1, 100ms);
}

// While another connection keeps the database locked, a new event gets no
// row: it is still sent, and once it has failed three times it stays in
// memory until the database takes it again; nothing is lost.
TEST_F(TransportTest, EventTheDatabaseRefusedIsKeptAndSentLater) {
  wire_test::Collector collector(dir_.path(), "fail,fail,fail,ok");
  PointAt(collector.port());
  auto transport = MakeTransport("locked");
  transport->Start(config_);
  const auto path = os::ToHostPath(RequestStorage::DatabasePath(config_.database_dir, config_.app_key));
  auto locker = std::make_unique<SQLite::Database>(path.string(), SQLite::OPEN_READWRITE);
  locker->exec("BEGIN EXCLUSIVE");

  transport->AddIncomingRequest(Event(7));
  ASSERT_TRUE(WaitUntil([&] { return collector.Events().size() == 3; }));
  // Past the failed attempt to park it (each write waits for the lock
  // first, kStorageBusyTimeoutMs).
  const auto cycles = transport->cycle_count();
  ASSERT_TRUE(WaitUntil([&] { return transport->cycle_count() >= cycles + 25; }));
  locker->exec("ROLLBACK");
  locker.reset();
  EXPECT_TRUE(ReadRows(config_).empty());

  ReloadOnce(*transport);
  ASSERT_TRUE(WaitUntil([&] { return collector.Events().size() == 4; }));
  ASSERT_TRUE(WaitUntil([&] { return ReadRows(config_).empty(); }));
  const auto events = collector.Events();
  EXPECT_EQ(events[3]["log_id"], "id-7");
  EXPECT_EQ(events[3]["report_count"], "3");
  transport->Stop();
}

// Events that arrive after the transport ended are recorded as waiting, for
// the next process to send.
TEST_F(TransportTest, LateEventsAreRecordedForTheNextProcess) {
  wire_test::Collector collector(dir_.path(), "ok");
  PointAt(collector.port());
  auto transport = MakeTransport("late");
  transport->Start(config_);
  transport->AddIncomingRequest(Event(1));
  ASSERT_TRUE(WaitUntil([&] { return collector.Events().size() == 1 && ReadRows(config_).empty(); }));
  transport->Stop();
  transport->AddIncomingRequest(Event(2));
  transport->AddIncomingRequest(Event(3));
  const auto rows = ReadRows(config_);
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& row : rows) EXPECT_EQ(row.running, 0);
  EXPECT_EQ(collector.Events().size(), 1u);
}

// A process that leaves without stopping its transport (the hand-over to a
// newer installer exits from start-up) while its reporter still hands in
// events from exit-time code: it exits cleanly (the sanitizers would fail
// it otherwise) and every event is in the database or was delivered.
TEST(TransportExit, ExitWithoutStopKeepsEveryEvent) {
  testing_support::TempMachineRoot root;
  testing_support::TempDir dir;
  wire_test::Collector collector(dir.path(), "silent");
  ASSERT_TRUE(os::SetNetworkMapping(hosts::kReport, 8081, "127.0.0.1", collector.port()));
  testing_support::PipedChild child(TRANSPORT_CHILD, {"exit-early", "C:\\pellix_db", "exitkey"});
  EXPECT_EQ(child.ReadLine(), "exiting");
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(ReadRows(Config("exitkey")).size(), 8u);
}

}  // namespace
