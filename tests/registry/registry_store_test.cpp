// The registry's database file as stored under the machine root: a file
// written in the stored layout is read back as registry content, values are
// stored as the raw bytes given, and a failure of SQLite is a Windows error
// code of the call, never a crash or a success.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <string>

#include "os/base/machine.h"
#include "os/base/system.h"
#include "os/base/text.h"
#include "os/file/path.h"
#include "os/registry/registry.h"

namespace {

using namespace os;

class RegistryStoreTest : public ::testing::Test {
 protected:
  // Turns the elevated override on for each test and back to unset afterwards, so no other test
  // sees it.
  void SetUp() override { SetElevatedOverride(true); }
  void TearDown() override { SetElevatedOverride(std::nullopt); }

  static SQLite::Database Open() {
    // Opens the registry.db file under the machine root, creating it if absent. The 5000 ms busy
    // timeout lets it wait out a lock held elsewhere.
    return SQLite::Database(MachinePath("registry.db").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, 5000);
  }
};

TEST_F(RegistryStoreTest, AFileInTheStoredLayoutIsReadAsRegistryContent) {
  {
    // The inner scope closes this connection before the registry calls below read the file.
    SQLite::Database db = Open();
    // The lname and lpath columns hold the lower-case lookup keys, while name and path keep the
    // given case. That is why lookups in other casing below still find the rows.
    db.exec(
        "CREATE TABLE reg_hives(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);"
        "CREATE TABLE reg_keys(id INTEGER PRIMARY KEY, hive INTEGER NOT NULL,"
        " parent INTEGER NOT NULL, lname TEXT NOT NULL, lpath TEXT NOT NULL, path TEXT NOT NULL,"
        " name TEXT NOT NULL, UNIQUE(hive, lpath));"
        "CREATE INDEX reg_keys_parent ON reg_keys(parent, lname);"
        "CREATE TABLE reg_values(key INTEGER NOT NULL, lname TEXT NOT NULL,"
        " name TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(key, lname));");
    SQLite::Statement hive(db, "INSERT INTO reg_hives(id, name) VALUES(7, ?1)");
    // The hive row is named from the lower-cased current user name, so HKEY_CURRENT_USER resolves
    // to hive 7.
    hive.bind(1, "HKEY_USERS\\" + WideToUtf8(ToLowerW(UserName())));
    hive.exec();
    // Key 20, with an empty path, is the hive root. Keys 21 and 22 chain through parent down to
    // Software\Mirelta.
    db.exec(
        "INSERT INTO reg_keys(id, hive, parent, lname, lpath, path, name) VALUES"
        " (20, 7, 0, '', '', '', ''),"
        " (21, 7, 20, 'software', 'software', 'Software', 'Software'),"
        " (22, 7, 21, 'mirelta', 'software\\mirelta', 'Software\\Mirelta', 'Mirelta');");
    SQLite::Statement value(db, "INSERT INTO reg_values(key, lname, name, type, data) VALUES(22, ?1, ?2, ?3, ?4)");
    const std::string text = RegStringBytes(L"stored");
    value.bind(1, "path");
    value.bind(2, "Path");
    value.bind(3, static_cast<int>(REG_SZ));
    value.bind(4, text.data(), static_cast<int>(text.size()));
    value.exec();
    // reset lets the same prepared statement run again with new bindings.
    value.reset();
    value.bind(1, "count");
    value.bind(2, "Count");
    value.bind(3, static_cast<int>(REG_DWORD));
    // The four raw bytes of a REG_DWORD value.
    value.bind(4, "\x05\x00\x00\x00", 4);
    value.exec();
  }
  // Upper-case key and value names still match the rows through their lower-case columns.
  auto v = RegGetValue(HKEY_CURRENT_USER, L"SOFTWARE\\mirelta", L"PATH");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->type, REG_SZ);
  EXPECT_EQ(v->data, RegStringBytes(L"stored"));

  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Mirelta", 0, KEY_READ, &key), ERROR_SUCCESS);
  wchar_t name[32];
  DWORD name_len = 32, type = 0, size = 0;
  // The null data pointer asks for the size only. Index 1 must return Count, the second row
  // stored.
  ASSERT_EQ(RegEnumValueW(key, 1, name, &name_len, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(name), L"Count");
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(size, 4u);
  RegCloseKey(key);
  name_len = 32;
  // Enumerating the hive root gives Software at index 0, in its stored case.
  ASSERT_EQ(RegEnumKeyExW(HKEY_CURRENT_USER, 0, name, &name_len), ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(name), L"Software");
  // The classes key the registry adds to a hive goes into the same file.
  HKEY classes = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, KEY_READ, &classes), ERROR_SUCCESS);
  RegCloseKey(classes);
}

TEST_F(RegistryStoreTest, ValuesAreStoredAsTheRawBytesGivenEvenWhenEmpty) {
  // An empty value must still be stored as a zero-length blob; the data column is NOT NULL.
  ASSERT_EQ(RegPutValue(HKEY_CURRENT_USER, L"Software\\S", L"Empty", REG_BINARY, ""), ERROR_SUCCESS);
  ASSERT_EQ(RegPutValue(HKEY_CURRENT_USER, L"Software\\S", L"Bytes", REG_BINARY, std::string("a\0b", 3)),
            ERROR_SUCCESS);
  SQLite::Database db = Open();
  SQLite::Statement q(db, "SELECT typeof(data), length(data), name, type FROM reg_values WHERE lname=?1");
  q.bind(1, "empty");
  ASSERT_TRUE(q.executeStep());
  EXPECT_EQ(q.getColumn(0).getString(), "blob");
  EXPECT_EQ(q.getColumn(1).getInt(), 0);
  EXPECT_EQ(q.getColumn(2).getString(), "Empty");
  EXPECT_EQ(q.getColumn(3).getInt(), static_cast<int>(REG_BINARY));
  q.reset();
  q.bind(1, "bytes");
  ASSERT_TRUE(q.executeStep());
  // The embedded NUL is kept, so the length is 3, not 1.
  EXPECT_EQ(q.getColumn(1).getInt(), 3);
  auto v = RegGetValue(HKEY_CURRENT_USER, L"Software\\S", L"Empty");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->data, "");
}

TEST_F(RegistryStoreTest, AFailureOfTheDatabaseIsAnErrorCodeOfTheCall) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Broken", KEY_ALL_ACCESS, &key, nullptr), ERROR_SUCCESS);
  {
    SQLite::Database db = Open();
    // Dropping reg_values while the key is open makes every value call hit an SQLite error, while
    // the key tables still work.
    db.exec("DROP TABLE reg_values");
  }
  DWORD type = 0, size = 0;
  // A failed read maps to ERROR_CANTREAD; failed writes and deletes map to ERROR_CANTWRITE.
  EXPECT_EQ(RegQueryValueExW(key, L"v", &type, nullptr, &size), ERROR_CANTREAD);
  const std::string bytes = RegStringBytes(L"x");
  EXPECT_EQ(RegSetValueExW(key, L"v", REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()),
                           static_cast<DWORD>(bytes.size())),
            ERROR_CANTWRITE);
  EXPECT_EQ(RegDeleteValueW(key, L"v"), ERROR_CANTWRITE);
  // What does not touch the lost table goes on working.
  HKEY sub = nullptr;
  EXPECT_EQ(RegCreateKeyExW(key, L"Sub", KEY_READ, &sub, nullptr), ERROR_SUCCESS);
  RegCloseKey(sub);
  RegCloseKey(key);
}

}  // namespace
