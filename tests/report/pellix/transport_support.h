// Helpers of the transport tests: the request database read through a
// connection of the test's own.
#pragma once
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cstdint>
#include <string>
#include <vector>

#include "os/file/host_path.h"
#include "os/file/path.h"
#include "report/pellix/pellix_client.h"
#include "report/pellix/request_storage.h"
#include "tests/support/wait.h"

namespace transport_test {

// Builds the config the transport tests share: storage on, a 1000 ms wait at shutdown and a
// database folder that defaults to a fixed test path. The app key picks the database file within
// that folder.
inline PellixConfig Config(const std::string& app_key, const std::string& dir = "C:\\pellix_db") {
  PellixConfig config;
  config.app_key = app_key;
  config.upload_mode = 1;
  config.database_dir = dir;
  config.storage = true;
  config.wait_at_shutdown_ms = 1000;
  return config;
}

// Mirrors one row of pellix_events. last_failed holds last_upload_failed_time and content holds
// event_content.
struct StoredRow {
  std::int64_t id = 0;
  std::string event_code;
  std::int64_t priority = 0;
  std::int64_t report_count = 0;
  std::int64_t last_failed = 0;
  std::int64_t running = 0;
  std::string content;
};

// Every row of pellix_events, by id.
inline std::vector<StoredRow> ReadRows(const PellixConfig& config) {
  // Reads the same file the storage uses, found by the same DatabasePath rule.
  const auto path = os::ToHostPath(RequestStorage::DatabasePath(config.database_dir, config.app_key));
  // This is a separate read-only connection. Its 5000 ms busy timeout lets it wait while another
  // connection is writing.
  SQLite::Database db(path.string(), SQLite::OPEN_READONLY, 5000);
  // Ordering by id lets tests index the rows in insertion order.
  SQLite::Statement q(db,
                      "SELECT id, event_code, priority, report_count, last_upload_failed_time, running, "
                      "event_content FROM pellix_events ORDER BY id");
  std::vector<StoredRow> rows;
  while (q.executeStep()) {
    rows.push_back({q.getColumn(0).getInt64(), q.getColumn(1).getString(), q.getColumn(2).getInt64(),
                    q.getColumn(3).getInt64(), q.getColumn(4).getInt64(), q.getColumn(5).getInt64(),
                    q.getColumn(6).getString()});
  }
  return rows;
}

using testing_support::WaitUntil;

}  // namespace transport_test
