/*
 * Keeps analytics requests in a SQLite table so they outlive failed uploads and the process. Init
 * opens the file, creates the table and the POWER function, then clears stale running marks when
 * no other process holds the application's mutex. The transport records requests as rows (one
 * transaction for a batch), rewrites them after attempts and deletes them once delivered.
 * LoadPendingRequests rebuilds waiting rows into freshly packed requests and marks them running in
 * one transaction, so a failed load marks and hands out nothing. Parameters travel through a row
 * as a JSON object of texts, written by ParamsToJson and read back by ParseContent.
 */
#include "report/pellix/request_storage.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "os/base/text.h"
#include "os/file/path.h"
#include "os/kernel/kernel.h"
#include "os/sqlite/sqlite_file.h"
#include "report/pellix/pellix_config.h"
#include "report/utils/log/log.h"
#include "report/utils/pellixutils.h"
#include "report/utils/sdk_folders.h"

namespace {

// Spliced into the text of every statement built below.
constexpr char kTable[] = "pellix_events";

// POWER(x, y) for the back-off rule of the queries. SQLiteCpp registers a
// function but takes its body as SQLite's C callback, so this one spot is
// written against the C API.
void Power(sqlite3_context* context, int, sqlite3_value** args) {
  // Both arguments are read as doubles, so POWER(2, 2) gives 4.0 and the back-off comparison works
  // on that double.
  sqlite3_result_double(context, std::pow(sqlite3_value_double(args[0]), sqlite3_value_double(args[1])));
}

// Handles to the application's named mutex stay open until the process ends:
// they tell later processes that this one is alive.
void HoldForProcessLifetime(os::ScopedHandle handle) {
  static std::mutex mutex;
  // Nothing removes a handle from this vector, so each one stays open for the rest of the process.
  static std::vector<os::ScopedHandle> held;
  std::lock_guard lock(mutex);
  held.push_back(std::move(handle));
}

std::wstring DefaultFolder() {
  const std::wstring folder = os::wpath::Join(GetAppDataFolder(), L"Mirelta\\pellix");
  // An empty result makes DatabasePath yield only the file name.
  return CreateFolderChain(folder) ? folder : std::wstring();
}

// A row as read back, by column position.
struct Row {
  // Fields follow the first six columns of SELECT *: id, event_code, priority, report_count,
  // event_time, event_content; last_upload_failed_time and running are not read back.
  std::int64_t id = 0;
  std::string event_code;
  std::int32_t priority = 0;
  std::int64_t report_count = 0;
  std::int64_t event_time = 0;
  std::string content;
};

// The parameter map of a row; nothing when the content is not a JSON object
// of texts.
std::optional<PellixRequest::Params> ParseContent(const std::string& content) {
  // With exceptions off, malformed text gives a discarded value, which is not an object, so the
  // result is nothing instead of a throw.
  const auto json = nlohmann::json::parse(content, nullptr, false);
  if (!json.is_object()) return std::nullopt;
  PellixRequest::Params params;
  for (const auto& [key, value] : json.items()) {
    // One non-text value rejects the whole row: {"a":"1","b":2} gives nothing, not a map holding
    // only a.
    if (!value.is_string()) return std::nullopt;
    params.emplace(key, value.get<std::string>());
  }
  return params;
}

}  // namespace

std::string ParamsToJson(const PellixRequest::Params& params) {
  // Starting from an empty object makes an empty map dump as {} rather than null.
  nlohmann::json json = nlohmann::json::object();
  for (const auto& [key, value] : params) json[key] = value;
  // Indent -1 gives compact output, and the replace handler keeps invalid UTF-8 from throwing, so
  // storing a request never fails on its text.
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

RequestStorage::RequestStorage(std::function<std::int64_t()> now_s) : now_s_(std::move(now_s)) {}

RequestStorage::~RequestStorage() = default;

std::int64_t RequestStorage::NowSeconds() const {
  // The injected clock takes precedence whenever one was given.
  if (now_s_) return now_s_();
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::wstring RequestStorage::DatabasePath(const std::string& database_dir, const std::string& app_key) {
  std::wstring folder = os::Utf8ToWide(database_dir);
  if (folder.empty()) folder = DefaultFolder();
  // The separator is added only to a non-empty folder without one, so an empty folder and app key
  // "K" give just "px_K_0e.db".
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  return folder + L"px_" + os::Utf8ToWide(app_key) + L"_0e.db";
}

bool RequestStorage::Init(const std::string& database_dir, const PellixConfig& config) {
  app_key_ = config.app_key;
  const std::wstring path = DatabasePath(database_dir, app_key_);
  // The default folder was already made by DefaultFolder, so only a configured directory needs its
  // parents created here.
  if (!database_dir.empty()) CreateParentFolders(path);  // SQLite makes the file, not its folder
  try {
    // An open failure returns false with db_ left empty; the other members dereference db_, so
    // they need a successful Init first.
    db_ = os::OpenSqliteFileW(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, kStorageBusyTimeoutMs);
  } catch (const std::exception& e) {
    PELLIX_LOG(Pellix::kLogError, "RequestStorage::Init") << "db init error:" << e.what() << ", path: " << path;
    return false;
  }
  // Short-circuits: the running marks are reset only once the table is ready.
  return CreateTableIfNotExist() && UpdateRequestState();
}

bool RequestStorage::CreateTableIfNotExist() {
  try {
    // Registered on this connection before any query, since the back-off select calls it.
    db_->createFunction("POWER", 2, false, nullptr, &Power);
    db_->exec(std::string("CREATE TABLE IF NOT EXISTS ") + kTable +
              "(id INTEGER PRIMARY KEY AUTOINCREMENT,event_code TEXT,priority INTEGER,report_count INTEGER,"
              "event_time BIGINT,event_content BLOB,last_upload_failed_time INTEGER,running INTEGER)");
    // Calling POWER once makes a failed registration throw here, turning it into a false from Init
    // rather than a failed load later.
    db_->exec("SELECT POWER(2, 2)");
    // WAL lets other processes read while this one writes; synchronous FULL syncs each commit, so
    // a recorded row survives a crash.
    db_->exec("PRAGMA journal_mode=WAL;PRAGMA synchronous=FULL;");
    return true;
  } catch (const std::exception& e) {
    PELLIX_LOG(Pellix::kLogError, "RequestStorage::CreateTableIfNotExist") << "db query error:" << e.what();
    return false;
  }
}

bool RequestStorage::UpdateRequestState() {
  os::ScopedHandle mutex(os::CreateMutexW(true, L"TPellixClient_" + os::Utf8ToWide(app_key_)));
  // True only when a handle came back and the last error says the name already existed, i.e.
  // another process made the mutex and may still be running.
  const bool another_alive = mutex.get() && os::LastError() == os::ERROR_ALREADY_EXISTS;
  // Kept even when another process made the mutex, so this process in turn counts as alive for
  // later ones.
  if (mutex.get()) HoldForProcessLifetime(std::move(mutex));
  // A live process may hold rows marked running; clearing them now would hand those rows out
  // twice.
  if (another_alive) return true;
  try {
    // No other process is alive, so every running row was left by one that ended and goes back to
    // waiting.
    db_->exec(std::string("UPDATE ") + kTable + " SET running = 0");
    PELLIX_LOG(Pellix::kLogError, "RequestStorage::UpdateRequestState") << "update db state........";
    return true;
  } catch (const std::exception& e) {
    PELLIX_LOG(Pellix::kLogError, "RequestStorage::UpdateRequestState") << "db query error:" << e.what();
    return false;
  }
}

std::int64_t RequestStorage::Insert(const std::shared_ptr<PellixRequest>& request, int running) {
  SQLite::Statement insert(*db_, std::string("INSERT INTO ") + kTable +
                                     " (event_code, priority, report_count, event_time, event_content, "
                                     "last_upload_failed_time, running) VALUES (?, ?, ?, ?, ?, ?, ?)");
  const std::string json = ParamsToJson(request->params());
  insert.bind(1, request->event_code());
  insert.bind(2, request->priority());
  insert.bind(3, static_cast<std::int64_t>(request->report_count()));
  insert.bind(4, request->event_time());
  insert.bind(5, json.data(), static_cast<int>(json.size()));
  // A new row has no failure time yet; 0 stands for none.
  insert.bind(6, 0);
  insert.bind(7, running);
  insert.exec();
  // The id SQLite gave this insert on this connection; callers make it the request's row id.
  return db_->getLastInsertRowid();
}

bool RequestStorage::RecordRequest(const std::shared_ptr<PellixRequest>& request, int running, std::int64_t* row_id) {
  try {
    *row_id = Insert(request, running);
    return true;
  } catch (const std::exception& e) {
    PELLIX_LOG(Pellix::kLogError, "RequestStorage::RecordRequest") << "db query error:" << e.what();
    return false;
  }
}

std::size_t RequestStorage::RecordRequests(const std::vector<std::shared_ptr<PellixRequest>>& requests, int running) {
  if (requests.empty()) return 0;
  // A single request skips the batch transaction and goes straight to the per-row path below.
  if (requests.size() > 1) {
    std::vector<std::int64_t> ids;
    try {
      SQLite::Transaction transaction(*db_);
      for (const auto& request : requests) ids.push_back(Insert(request, running));
      transaction.commit();
      // Row ids are set only after the commit, so a rolled-back batch leaves each request's row id
      // as it was for the per-row path.
      for (std::size_t i = 0; i < requests.size(); ++i) requests[i]->set_row_id(ids[i]);
      return requests.size();
    } catch (const std::exception& e) {
      // Rolled back: no row of the batch exists, each goes on its own.
      PELLIX_LOG(Pellix::kLogError, "RequestStorage::RecordRequests") << "db query error:" << e.what();
    }
  }
  // Each row in its own implicit transaction, so one failing insert does not stop the rest; the
  // count tells how many made it.
  std::size_t recorded = 0;
  for (const auto& request : requests) {
    std::int64_t row_id = 0;
    if (RecordRequest(request, running, &row_id)) {
      request->set_row_id(row_id);
      ++recorded;
    }
  }
  return recorded;
}

bool RequestStorage::DeleteRequest(std::int64_t row_id) {
  try {
    // exec gives the number of changed rows: 0 when the id is gone or is 0 for a request never
    // stored, so only a single removed row is true.
    return db_->exec(std::string("DELETE FROM ") + kTable + " WHERE id=" + std::to_string(row_id)) == 1;
  } catch (const std::exception& e) {
    PELLIX_LOG(Pellix::kLogError, "RequestStorage::DeleteRequest") << "db query error:" << e.what();
    return false;
  }
}

bool RequestStorage::Update(const std::shared_ptr<PellixRequest>& request, bool failed, const char* function) {
  try {
    // The running clause and its fourth parameter are added together, so the bindings match the
    // statement text in both cases.
    SQLite::Statement update(*db_, std::string("UPDATE ") + kTable +
                                       " SET event_content = ?, report_count = ?, last_upload_failed_time = ?" +
                                       (failed ? ", running = ?" : "") +
                                       " WHERE id=" + std::to_string(request->row_id()));
    const std::string json = ParamsToJson(request->params());
    update.bind(1, json.data(), static_cast<int>(json.size()));
    update.bind(2, static_cast<std::int64_t>(request->report_count()));
    // The current seconds pass through uint32 before widening, so the stored failure time is the
    // clock value modulo 2^32 and never negative.
    update.bind(3, static_cast<std::int64_t>(static_cast<std::uint32_t>(NowSeconds())));
    if (failed) update.bind(4, 0);
    update.exec();
    return true;
  } catch (const std::exception& e) {
    // function names the public caller, so the log tells UpdateRequest and UpdateFailedRequest
    // apart.
    PELLIX_LOG(Pellix::kLogError, function) << "db query error:" << e.what();
    return false;
  }
}

bool RequestStorage::UpdateRequest(const std::shared_ptr<PellixRequest>& request) {
  return Update(request, false, "RequestStorage::UpdateRequest");
}

bool RequestStorage::UpdateFailedRequest(const std::shared_ptr<PellixRequest>& request) {
  return Update(request, true, "RequestStorage::UpdateFailedRequest");
}

std::vector<std::shared_ptr<PellixRequest>> RequestStorage::LoadPendingRequests() {
  std::vector<std::shared_ptr<PellixRequest>> loaded;
  try {
    const std::string now = std::to_string(NowSeconds());
    // (report_count - 3 + 1) squared is the wait in seconds: a row with 12 attempts waits more
    // than (12 - 2)^2 = 100 seconds after its last failure, one with 20 attempts 324 seconds.
    const std::string backoff = "( " + now + " - last_upload_failed_time ) > POWER( ( report_count - 3 + 1 ) , 2 )";
    // The clock is read once per load and spliced in as text; running = 0 skips rows a live
    // process holds.
    SQLite::Statement select(
        *db_, std::string("SELECT * FROM ") + kTable + " WHERE running = 0 AND ( report_count < 10 OR " + backoff +
                  " ) ORDER BY priority DESC , id ASC , report_count DESC LIMIT " + std::to_string(kLoadLimit));
    // All rows are read before any is marked or deleted.
    std::vector<Row> rows;
    while (select.executeStep()) {
      Row row;
      row.id = select.getColumn(0).getInt64();
      row.event_code = select.getColumn(1).getString();
      row.priority = select.getColumn(2).getInt();
      row.report_count = select.getColumn(3).getInt64();
      row.event_time = select.getColumn(4).getInt64();
      row.content = select.getColumn(5).getString();
      rows.push_back(std::move(row));
    }
    // Resetting ends the select's read before the write transaction starts on the same connection.
    select.reset();

    // Marks and deletions share one transaction, so a failure part way undoes both and every row
    // stays as it was.
    SQLite::Transaction transaction(*db_);
    const std::string mark = std::string("UPDATE ") + kTable + " SET running=1 WHERE id=?";
    std::vector<std::shared_ptr<PellixRequest>> requests;
    for (const Row& row : rows) {
      auto params = ParseContent(row.content);
      // Constructing the request packs it again from the stored parameters, with the app key this
      // storage was opened with.
      auto request = params ? std::make_shared<PellixRequest>(row.event_code, std::move(*params), app_key_) : nullptr;
      if (!request || request->content().empty()) {
        // Such a row would stop every later load or fail for ever: it goes.
        PELLIX_LOG(Pellix::kLogError, "RequestStorage::LoadPendingRequests")
            << (request ? "LoadPendingRequests event cannot be packed, row dropped: "
                        : "LoadPendingRequests json parse error, row dropped: ")
            << row.id << ", event_code: " << MakeValidUtf8(row.event_code);
        // Deleted inside the transaction, so a later rollback keeps the row too.
        db_->exec(std::string("DELETE FROM ") + kTable + " WHERE id=" + std::to_string(row.id));
        continue;
      }
      request->set_row_id(row.id);
      request->set_priority(row.priority);
      // The attempt count carries over from the row, so the back-off keeps growing across loads
      // and processes.
      request->set_report_count(static_cast<std::uint32_t>(row.report_count));
      request->set_event_time(row.event_time);
      // The mark keeps a later load, here or in another process, from handing the row out again.
      SQLite::Statement update(*db_, mark);
      update.bind(1, row.id);
      update.exec();
      requests.push_back(std::move(request));
    }
    transaction.commit();
    // Requests are handed out only after the commit, so the caller gets exactly the rows now
    // marked running.
    loaded = std::move(requests);
  } catch (const std::exception& e) {
    // Nothing of this load is marked running (the transaction rolled back),
    // so none of it is handed out either: it waits for the next load.
    PELLIX_LOG(Pellix::kLogError, "RequestStorage::LoadPendingRequests") << "LoadPendingRequests db error:" << e.what();
  }
  // Empty both when no row waits and when the load failed.
  return loaded;
}
