/*
 * Maps the Windows path to its host path and hands that path's string form to SQLite. An empty
 * mapping throws with SQLITE_CANTOPEN, and the message carries the path in UTF-8.
 */
#include "os/sqlite/sqlite_file.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <string>

#include "os/base/text.h"
#include "os/file/host_path.h"

namespace os {

std::unique_ptr<SQLite::Database> OpenSqliteFileW(std::wstring_view path, int flags, int busy_timeout_ms) {
  const std::filesystem::path host = ToHostPath(path);
  if (host.empty()) {
    throw SQLite::Exception("unable to open database file: no such drive: " + WideToUtf8(path), SQLITE_CANTOPEN);
  }
  return std::make_unique<SQLite::Database>(host.string(), flags, busy_timeout_ms);
}

}  // namespace os
