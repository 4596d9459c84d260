#include "os/sqlite/sqlite_file.h"

#include <SQLiteCpp/Exception.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "os/file/host_path.h"
#include "tests/support/test_machine.h"

namespace fs = std::filesystem;

namespace {

TEST(SqliteFileTest, OpensTheFileThePathMapsTo) {
  fs::create_directories(os::ToHostPath(L"C:\\") / "Data");
  {
    auto db = os::OpenSqliteFileW(L"c:\\DATA\\Store.db", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, 1000);
    db->exec("CREATE TABLE t(x INTEGER)");
    db->exec("INSERT INTO t VALUES(7)");
  }
  // Made in the folder the mapper found, under the name as given.
  EXPECT_TRUE(fs::is_regular_file(os::ToHostPath(L"C:\\") / "Data" / "Store.db"));
  auto again = os::OpenSqliteFileW(L"C:\\Data\\STORE.DB", SQLite::OPEN_READONLY, 0);
  EXPECT_EQ(again->execAndGet("SELECT x FROM t").getInt(), 7);
}

// A path that maps nowhere is refused: SQLite would take the empty host
// path for a private temporary database and lose every row.
TEST(SqliteFileTest, PathsThatMapNowhereAreRefused) {
  try {
    os::OpenSqliteFileW(L"Q:\\store.db", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, 0);
    ADD_FAILURE() << "opened a database on a drive the machine does not have";
  } catch (const SQLite::Exception& e) {
    EXPECT_EQ(e.getErrorCode(), SQLITE_CANTOPEN);
  }
  EXPECT_THROW(os::OpenSqliteFileW(L"C:\\missing\\store.db", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, 0),
               SQLite::Exception);
  EXPECT_FALSE(fs::exists(os::ToHostPath(L"C:\\missing")));
}

}  // namespace
