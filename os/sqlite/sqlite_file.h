// SQLite database files of the machine, opened by their Windows paths.
//
// SQLite opens its files by name (the database and, beside it, its journal,
// WAL and shared-memory files). The name it is given is the database's host
// path, found by the drive mapper as every file call finds it, so that the
// program never handles a host path itself.
#pragma once
#include <SQLiteCpp/Database.h>

#include <memory>
#include <string_view>

namespace os {

// Opens the database at a Windows path with SQLite's open flags
// (SQLite::OPEN_READWRITE, SQLite::OPEN_CREATE, ...) and a busy time-out in
// milliseconds (0: none). The folder must exist. Throws SQLite::Exception
// when SQLite cannot open the file, and for a path that maps nowhere (which
// SQLite would otherwise take for a private temporary database).
std::unique_ptr<SQLite::Database> OpenSqliteFileW(std::wstring_view path, int flags, int busy_timeout_ms);

}  // namespace os
