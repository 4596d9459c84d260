/*
 * Opens the installer's SQLite files. The throwing variant creates the parent folders, opens or
 * creates the file, runs the caller's CREATE statement and switches to WAL with full sync; the
 * trying variant turns any exception into a logged null connection.
 */
#include "common/db/sqlite_database.h"

#include <SQLiteCpp/Exception.h>

#include "os/base/text.h"
#include "os/file/path.h"
#include "os/sqlite/sqlite_file.h"
#include "platform/file_tree.h"
#include "platform/logger.h"

SqliteConnection OpenSqliteDatabase(const std::wstring& path, std::string_view create_statement, int busy_timeout_ms) {
  CreateFolderTree(os::wpath::Parent(path));  // a failure shows when SQLite opens the file
  SqliteConnection db = os::OpenSqliteFileW(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, busy_timeout_ms);
  // The statement is copied into a std::string because exec needs NUL-terminated text, which a
  // string_view does not promise.
  db->exec(std::string(create_statement));
  db->exec("PRAGMA journal_mode=WAL;PRAGMA synchronous=FULL;");
  return db;
}

SqliteConnection TryOpenSqliteDatabase(const std::wstring& path, std::string_view create_statement) {
  try {
    return OpenSqliteDatabase(path, create_statement);
  } catch (const std::exception& e) {
    KLOG("cannot open {}: {}", os::WideToUtf8(path), e.what());
    return nullptr;
  }
}
