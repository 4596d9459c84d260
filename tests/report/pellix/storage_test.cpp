// The request database: paths, the row life cycle, what a load takes
// (back-off, priority, limit, running rows), rows that cannot become
// requests, and the reset of running rows across processes.
#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <set>

#include "os/file/host_path.h"
#include "os/file/path.h"
#include "report/pellix/request_storage.h"
#include "tests/report/pellix/transport_support.h"
#include "tests/support/child_process.h"
#include "tests/support/test_machine.h"

namespace {

using transport_test::Config;
using transport_test::ReadRows;

// Adds a log_id built from the event code. emplace leaves any log_id already in params untouched.
std::shared_ptr<PellixRequest> Request(const std::string& code, PellixRequest::Params params = {}) {
  params.emplace("log_id", code + "-id");
  return std::make_shared<PellixRequest>(code, std::move(params), "SKEY");
}

// The storage reads time through now_, so a test can move the clock by changing that field. Set
// writes the load-deciding columns directly with SQL to build any row state.
class StorageTest : public ::testing::Test {
 protected:
  // The database is opened per app key, so each test that calls this gets its own file.
  void Open(const std::string& app_key) {
    config_ = Config(app_key);
    ASSERT_TRUE(storage_.Init(config_.database_dir, config_));
  }
  // Sets the columns that decide a load.
  void Set(std::int64_t id, std::int64_t report_count, std::int64_t last_failed, std::int64_t priority = 0,
           int running = 0) {
    storage_.database()->exec("UPDATE pellix_events SET report_count=" + std::to_string(report_count) +
                              ", last_upload_failed_time=" + std::to_string(last_failed) +
                              ", priority=" + std::to_string(priority) + ", running=" + std::to_string(running) +
                              " WHERE id=" + std::to_string(id));
  }
  std::int64_t Record(const std::string& code, int running = 0) {
    std::int64_t id = 0;
    // On failure the expectation fails and 0 is returned as the id.
    EXPECT_TRUE(storage_.RecordRequest(Request(code), running, &id));
    return id;
  }
  std::vector<std::int64_t> LoadIds() {
    std::vector<std::int64_t> ids;
    // Ids come back in the order the load returned them, so order checks work on this vector.
    for (const auto& r : storage_.LoadPendingRequests()) ids.push_back(r->row_id());
    return ids;
  }

  testing_support::TempMachineRoot root_;
  std::int64_t now_ = 1'700'000'000;
  // The clock lambda captures this, so later changes to now_ are seen by the storage.
  RequestStorage storage_{[this] { return now_; }};
  PellixConfig config_;
};

TEST(RequestStoragePath, FolderAndFileName) {
  testing_support::TempMachineRoot root;
  EXPECT_EQ(RequestStorage::DatabasePath("D:\\data", "K"), L"D:\\data\\px_K_0e.db");
  // A trailing backslash on the folder gives the same path as none.
  EXPECT_EQ(RequestStorage::DatabasePath("D:\\data\\", "K"), L"D:\\data\\px_K_0e.db");
  const std::wstring folder = os::GetKnownFolder(os::KnownFolder::kRoamingAppData) + L"\\Mirelta\\pellix";
  // An empty folder means the default folder under roaming app data.
  EXPECT_EQ(RequestStorage::DatabasePath("", "K"), folder + L"\\px_K_0e.db");

  // The default folder is made; the table is there, in WAL mode.
  RequestStorage storage;
  ASSERT_TRUE(storage.Init("", Config("K", "")));
  EXPECT_TRUE(std::filesystem::is_directory(os::ToHostPath(folder)));
  EXPECT_EQ(storage.database()->execAndGet("PRAGMA journal_mode").getString(), "wal");
  EXPECT_EQ(storage.database()->execAndGet("PRAGMA synchronous").getInt(), 2);  // FULL
  // The connection's SQLite provides the POWER math function, with POWER(3, 4) = 81.
  EXPECT_EQ(storage.database()->execAndGet("SELECT POWER(3, 4)").getDouble(), 81.0);
  EXPECT_TRUE(ReadRows(Config("K", "")).empty());
}

TEST_F(StorageTest, RowLifeCycle) {
  Open("life");
  auto request = Request("install_start", {{"b", "2"}, {"a", "\xC3\xA9"}});
  request->set_priority(3);
  request->set_event_time(1234);
  std::int64_t id = 0;
  ASSERT_TRUE(storage_.RecordRequest(request, 1, &id));
  request->set_row_id(id);
  auto rows = ReadRows(config_);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].event_code, "install_start");
  EXPECT_EQ(rows[0].priority, 3);
  EXPECT_EQ(rows[0].running, 1);
  EXPECT_EQ(rows[0].last_failed, 0);
  // Content is the params as a JSON object with keys in sorted order; log_id is included and the
  // UTF-8 value is stored as is.
  EXPECT_EQ(rows[0].content, "{\"a\":\"\xC3\xA9\",\"b\":\"2\",\"log_id\":\"install_start-id\"}");

  request->set_report_count(2);
  request->SetParam("report_count", "2");
  ASSERT_TRUE(storage_.UpdateRequest(request));
  rows = ReadRows(config_);
  EXPECT_EQ(rows[0].report_count, 2);
  // UpdateRequest stamps the failure time with the storage clock and leaves running set.
  EXPECT_EQ(rows[0].last_failed, now_);
  EXPECT_EQ(rows[0].running, 1);
  EXPECT_NE(rows[0].content.find("\"report_count\":\"2\""), std::string::npos);

  request->set_report_count(3);
  ASSERT_TRUE(storage_.UpdateFailedRequest(request));
  // UpdateFailedRequest clears running, so the row can be loaded again, and stores the new count.
  EXPECT_EQ(ReadRows(config_)[0].running, 0);
  EXPECT_EQ(ReadRows(config_)[0].report_count, 3);

  EXPECT_TRUE(storage_.DeleteRequest(id));
  // A second delete of the same id finds no row and returns false.
  EXPECT_FALSE(storage_.DeleteRequest(id));
  EXPECT_TRUE(ReadRows(config_).empty());
}

// A cycle's requests go in one transaction; when it fails (here a row the
// database refuses) the others are still recorded, each on its own.
TEST_F(StorageTest, BatchRecordsEveryRowAndFallsBackRowByRow) {
  Open("batch");
  std::vector<std::shared_ptr<PellixRequest>> batch{Request("a"), Request("b"), Request("c")};
  // The result is the number of rows recorded; each request gets its row id, in the order of the
  // batch.
  EXPECT_EQ(storage_.RecordRequests(batch, 1), 3u);
  auto rows = ReadRows(config_);
  ASSERT_EQ(rows.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(batch[i]->row_id(), rows[i].id);
    EXPECT_EQ(rows[i].event_code, batch[i]->event_code());
    EXPECT_EQ(rows[i].running, 1);
  }

  storage_.database()->exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON pellix_events WHEN NEW.event_code = 'bad' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  batch = {Request("d"), Request("bad"), Request("e")};
  // The trigger aborts the batch transaction. The rows are then recorded one by one, so only the
  // refused row is left out and keeps row id 0.
  EXPECT_EQ(storage_.RecordRequests(batch, 0), 2u);
  EXPECT_NE(batch[0]->row_id(), 0);
  EXPECT_EQ(batch[1]->row_id(), 0);
  EXPECT_NE(batch[2]->row_id(), 0);
  rows = ReadRows(config_);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[3].id, batch[0]->row_id());
  EXPECT_EQ(rows[4].id, batch[2]->row_id());
  // running comes from the second argument, 0 here.
  EXPECT_EQ(rows[4].running, 0);
}

TEST_F(StorageTest, BackOffTable) {
  Open("backoff");
  struct Case {
    int report_count;
    std::int64_t seconds_since_failure;
    bool loaded;
  } cases[] = {{0, 0, true},    {3, 0, true},   {9, 0, true},     {10, 64, false}, {10, 65, true},
               {11, 81, false}, {11, 82, true}, {20, 324, false}, {20, 325, true}, {30, 784, false}};
  std::set<std::int64_t> want;
  for (const Case& c : cases) {
    const std::int64_t id = Record("e" + std::to_string(c.report_count));
    Set(id, c.report_count, now_ - c.seconds_since_failure);
    if (c.loaded) want.insert(id);
  }
  const auto ids = LoadIds();
  EXPECT_EQ(std::set<std::int64_t>(ids.begin(), ids.end()), want);
  // What was loaded is marked running; nothing else changed.
  for (const auto& row : ReadRows(config_)) EXPECT_EQ(row.running, want.count(row.id) ? 1 : 0) << row.id;
  // The same rows later, once their wait has passed.
  now_ += 1000;
  // After 1000 more seconds, every remaining row is past its wait. The rows loaded earlier are
  // still running, so only the 4 not loaded the first time come back.
  EXPECT_EQ(LoadIds().size(), std::size(cases) - want.size());
}

TEST_F(StorageTest, PriorityOrderLimitAndRunningRows) {
  Open("order");
  // The priority of each row, in insertion order.
  const int priorities[] = {0, 5, 1, 5, 0, 0, 0, 0, 0, 0, 0, 9};
  std::vector<std::int64_t> ids;
  for (std::size_t i = 0; i < std::size(priorities); ++i) {
    ids.push_back(Record("e" + std::to_string(i)));
    Set(ids.back(), 0, 0, priorities[i]);
  }
  Set(ids[11], 0, 0, 9, /*running=*/1);  // held by a live process: never loaded
  const auto first = LoadIds();
  // Rows come highest priority first and by id within a priority: 5, 5, then 1, then the zeros.
  // The load stops at 10 rows.
  const std::vector<std::int64_t> want{ids[1], ids[3], ids[2], ids[0], ids[4], ids[5], ids[6], ids[7], ids[8], ids[9]};
  EXPECT_EQ(first, want);
  // The second load takes the one zero-priority row past the limit. The third finds nothing,
  // because every other row is now running.
  EXPECT_EQ(LoadIds(), std::vector<std::int64_t>{ids[10]});
  EXPECT_TRUE(LoadIds().empty());
}

TEST_F(StorageTest, LoadedRequestIsRebuiltFromItsRow) {
  Open("rebuilt");
  auto request = Request("evt", {{"k", "v"}});
  request->set_event_time(777);
  std::int64_t id = 0;
  ASSERT_TRUE(storage_.RecordRequest(request, 0, &id));
  // Sets a report count of 4, priority 2 and no failure time, so the row loads at once with those
  // values.
  Set(id, 4, 0, 2);
  const auto loaded = storage_.LoadPendingRequests();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0]->event_code(), "evt");
  EXPECT_EQ(loaded[0]->params(), request->params());
  EXPECT_EQ(loaded[0]->report_count(), 4u);
  EXPECT_EQ(loaded[0]->priority(), 2);
  EXPECT_EQ(loaded[0]->event_time(), 777);
  EXPECT_FALSE(loaded[0]->content().empty());
}

// A row that cannot become a request used to stop every later load at it
// (and leave the rows before it to be loaded twice). It goes, with a log
// line, and the load goes on.
TEST_F(StorageTest, PoisonedRowsAreDroppedAndTheLoadGoesOn) {
  Open("poison");
  const std::int64_t good1 = Record("good1");
  // Content that is not JSON, JSON that is not an object, and an object with a non-string value
  // each make a row that cannot be rebuilt.
  const char* contents[] = {"not json", "[\"an\",\"array\"]", "{\"n\":1}"};
  std::vector<std::int64_t> bad;
  for (const char* content : contents) {
    bad.push_back(Record("bad"));
    SQLite::Statement set(*storage_.database(), "UPDATE pellix_events SET event_content=? WHERE id=?");
    set.bind(1, content);
    set.bind(2, bad.back());
    set.exec();
  }
  const std::int64_t no_code = Record("x");
  // An empty event code also makes a row that cannot be rebuilt.
  storage_.database()->exec("UPDATE pellix_events SET event_code='' WHERE id=" + std::to_string(no_code));
  const std::int64_t good2 = Record("good2");

  // The bad rows sit between the good ones. The load still returns both good rows, in id order.
  EXPECT_EQ(LoadIds(), (std::vector<std::int64_t>{good1, good2}));
  const auto rows = ReadRows(config_);
  // The bad rows are deleted, not left for a later load.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].id, good1);
  EXPECT_EQ(rows[1].id, good2);
  EXPECT_EQ(rows[0].running, 1);
  EXPECT_EQ(rows[1].running, 1);
  EXPECT_TRUE(LoadIds().empty());
}

// The first live process resets rows left running by processes that ended;
// a process that starts while another lives leaves them alone.
TEST(RequestStorageProcesses, OnlyTheFirstLiveProcessResetsRunningRows) {
  testing_support::TempMachineRoot root;
  const std::string dir = "C:\\pellix_db";
  testing_support::PipedChild holder(TRANSPORT_CHILD, {"hold", dir, "shared"});
  ASSERT_EQ(holder.ReadLine(), "ready");
  // The holder has recorded 3 rows with running=1 and keeps its connection open until its input
  // closes.
  ASSERT_EQ(ReadRows(Config("shared", dir)).size(), 3u);
  {
    testing_support::PipedChild second(TRANSPORT_CHILD, {"open", dir, "shared"});
    // A process that opens the database while the holder lives sees all 3 rows still running, so
    // it reset nothing.
    EXPECT_EQ(second.ReadLine(), "running 3");
    second.CloseInput();
    EXPECT_EQ(second.Wait(), 0);
  }
  for (const auto& row : ReadRows(Config("shared", dir))) EXPECT_EQ(row.running, 1);
  holder.CloseInput();
  EXPECT_EQ(holder.Wait(), 0);

  testing_support::PipedChild third(TRANSPORT_CHILD, {"open", dir, "shared"});
  // Once the holder has exited, the next process is the first live one, and it resets the running
  // rows to 0.
  EXPECT_EQ(third.ReadLine(), "running 0");
  third.CloseInput();
  EXPECT_EQ(third.Wait(), 0);
}

}  // namespace
