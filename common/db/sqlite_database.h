// The installer's small SQLite files ("Configs.db", "OTable.db",
// "install_states.db" in the "db" folder of the product's app-data folder).
//
// Every connection runs in WAL mode with synchronous FULL and waits up to
// kSqliteBusyTimeoutMs for another connection's lock: the install thread and
// the downloader's progress thread write "install_states.db" at the same
// time, each with a connection of its own, and a write that met the other's
// lock must wait for it instead of being lost.
//
// Paths are Windows paths; they reach SQLite through the drive mapper.
#pragma once
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <memory>
#include <string>
#include <string_view>

inline constexpr int kSqliteBusyTimeoutMs = 5000;

using SqliteConnection = std::shared_ptr<SQLite::Database>;

// Creates the folder of the file (errors ignored), opens the file
// read-write, creating it, with the busy time-out given, runs the CREATE
// statement, then "PRAGMA journal_mode=WAL;PRAGMA synchronous=FULL;".
// Throws SQLite::Exception.
SqliteConnection OpenSqliteDatabase(const std::wstring& path, std::string_view create_statement,
                                    int busy_timeout_ms = kSqliteBusyTimeoutMs);

// OpenSqliteDatabase for callers that go on without the file: null when it
// cannot be opened, with the path and SQLite's message in the log.
SqliteConnection TryOpenSqliteDatabase(const std::wstring& path, std::string_view create_statement);

// The base of the table classes: one shared connection, empty when the file
// could not be opened (the tables then act as empty and refuse writes).
class SqliteDatabase {
 public:
  SqliteDatabase() = default;
  explicit SqliteDatabase(SqliteConnection db) : db_(std::move(db)) {}
  virtual ~SqliteDatabase() = default;
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  bool is_open() const { return db_ != nullptr; }

 protected:
  SqliteConnection db_;
};
