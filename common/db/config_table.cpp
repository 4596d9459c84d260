/*
 * Stores keyed configuration records in a SQLite "configs" table. Only json_data is encrypted, and
 * only when the record asks for it, with PellixClient::PellixDeviceId() as the key in both
 * directions. Each method gives empty, false or nothing when the database failed to open or a
 * statement throws.
 */
#include "common/db/config_table.h"

#include "platform/text_utils.h"
#include "report/pellix/pellix_client.h"

namespace config_table {

ConfigTable::ConfigTable(const std::wstring& path) : SqliteDatabase(TryOpenSqliteDatabase(path, kCreateConfigs)) {}

bool ConfigTable::Set(const ConfigRecord& record) {
  if (!db_) return false;
  try {
    // REPLACE removes any existing row that conflicts on a unique constraint before it inserts the
    // new one.
    SQLite::Statement insert(*db_, "REPLACE INTO configs (key,value,encrypt,json_data) VALUES (?,?,?,?)");
    insert.bind(1, record.key);
    insert.bind(2, record.value);
    insert.bind(3, record.encrypt ? 1 : 0);
    insert.bind(
        4, record.encrypt ? EncryptStringToBase64(PellixClient::PellixDeviceId(), record.json_data) : record.json_data);
    insert.exec();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<ConfigRecord> ConfigTable::Get(std::string_view key) {
  // An empty key is never queried, and only the first matching row is read.
  if (!db_ || key.empty()) return std::nullopt;
  try {
    SQLite::Statement query(*db_, "SELECT * FROM configs where key=?");
    query.bind(1, std::string(key));
    if (!query.executeStep()) return std::nullopt;
    return ReadRow(query);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void ConfigTable::Delete(std::string_view key) {
  if (!db_ || key.empty()) return;
  try {
    SQLite::Statement remove(*db_, "DELETE FROM configs where key=?");
    remove.bind(1, std::string(key));
    remove.executeStep();
  } catch (const std::exception&) {
  }
}

ConfigRecord ConfigTable::ReadRow(SQLite::Statement& row) {
  ConfigRecord record;
  // Column 0 of SELECT * is skipped, so key, value, encrypt and json_data must stay in columns 1
  // to 4 of the schema.
  record.key = row.getColumn(1).getString();
  record.value = row.getColumn(2).getString();
  record.encrypt = row.getColumn(3).getInt64() != 0;
  record.json_data = row.getColumn(4).getString();
  if (record.encrypt) record.json_data = DecryptStringFromBase64(PellixClient::PellixDeviceId(), record.json_data);
  return record;
}

}  // namespace config_table
