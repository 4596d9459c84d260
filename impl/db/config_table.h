// config_table::ConfigTable: a key/value table "configs" in one SQLite file.
// A record has a plain value and a second value, json_data, that is stored
// enciphered (keyed by the device id) when encrypt is set; in memory it is
// always plain.
//
// Each table object is used by one thread at a time. No operation throws: a
// table whose file could not be opened is empty and refuses writes.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "impl/db/sqlite_database.h"

struct ConfigRecord {
  std::string key;
  std::string value;
  bool encrypt = false;
  std::string json_data;
};

namespace config_table {

inline constexpr char kCreateConfigs[] =
    "CREATE TABLE IF NOT EXISTS configs(id INTEGER PRIMARY KEY AUTOINCREMENT,key varchar(256) unique,value "
    "TEXT,encrypt int,json_data TEXT)";

class ConfigTable : public SqliteDatabase {
 public:
  // Opens the file (Windows path) with the configs table; a file that
  // cannot be opened is logged and leaves the table empty.
  explicit ConfigTable(const std::wstring& path);

  // REPLACE INTO: one row per key, the newest values. False without a
  // connection or on any SQLite error.
  bool Set(const ConfigRecord& record);
  // Nothing without a connection, for an empty key, a missing row or any
  // error.
  std::optional<ConfigRecord> Get(std::string_view key);
  void Delete(std::string_view key);

 protected:
  // A row of SELECT *: columns 1 key, 2 value, 3 encrypt (any non-zero
  // value sets it), 4 json_data, deciphered when encrypt is set.
  virtual ConfigRecord ReadRow(SQLite::Statement& row);
};

}  // namespace config_table
