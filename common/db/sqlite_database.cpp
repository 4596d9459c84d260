#include "common/db/sqlite_database.h"

#include <SQLiteCpp/Exception.h>

#include <filesystem>

#include "os/base/text.h"
#include "os/file/path.h"
#include "platform/logger.h"

SqliteConnection OpenSqliteDatabase(const std::wstring& path, std::string_view create_statement, int busy_timeout_ms) {
  const std::filesystem::path host = os::ToHostPath(path);
  std::error_code ec;
  std::filesystem::create_directories(host.parent_path(), ec);
  auto db =
      std::make_shared<SQLite::Database>(host.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, busy_timeout_ms);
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
