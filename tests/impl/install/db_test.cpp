// The SQLite key tables on real files: the table texts and pragmas, the
// configs table with its enciphered column, the busy time-out against
// another connection's lock, files that cannot be opened, install-state
// rows with their bounded wait for another connection's lock, and the
// partner counter.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>

#include "common/db/config_table.h"
#include "common/db/oem_partner_counter.h"
#include "common/db/oem_table.h"
#include "common/db/sqlite_database.h"
#include "global_config/global_config.h"
#include "impl/install/install_states_db.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "os/registry/registry.h"
#include "platform/multi_inst.h"
#include "platform/registry_values.h"
#include "platform/text_utils.h"
#include "report/pellix/pellix_client.h"
#include "tests/impl/install/engine_test_support.h"
#include "tests/support/test_machine.h"

namespace {

using engine_test::LogText;

class Tables : public testing::Test {
 protected:
  void SetUp() override {
    MultiInst::Instance().Init(L"Kelvars");
    Logger::Instance().Init("varorud_idarova");
  }
  std::wstring DbPath(const wchar_t* name) { return os::wpath::Join(MultiInst::Instance().GetAppDataSubdir(4), name); }
  // A second connection of the test's own on the same file.
  SQLite::Database Raw(const wchar_t* name) {
    return SQLite::Database(os::ToHostPath(DbPath(name)).string(), SQLite::OPEN_READWRITE);
  }
};

std::string CreateText(SQLite::Database& db, const char* table) {
  SQLite::Statement q(db, "SELECT sql FROM sqlite_master WHERE type='table' AND name=?");
  q.bind(1, table);
  return q.executeStep() ? q.getColumn(0).getString() : "";
}

// SQLite keeps the statement without "IF NOT EXISTS ".
std::string Stored(std::string create) {
  const std::string clause = "IF NOT EXISTS ";
  create.erase(create.find(clause), clause.size());
  return create;
}

TEST_F(Tables, OpenCreatesTheTableInWalWithSynchronousFull) {
  SqliteConnection db = OpenSqliteDatabase(DbPath(L"Configs.db"), config_table::kCreateConfigs);
  ASSERT_TRUE(db);
  EXPECT_EQ(CreateText(*db, "configs"), Stored(config_table::kCreateConfigs));
  EXPECT_EQ(db->execAndGet("PRAGMA journal_mode").getString(), "wal");
  EXPECT_EQ(db->execAndGet("PRAGMA synchronous").getInt(), 2);  // FULL
  EXPECT_EQ(db->execAndGet("PRAGMA busy_timeout").getInt(), kSqliteBusyTimeoutMs);

  SqliteConnection states = OpenInstallStatesDb();
  EXPECT_EQ(CreateText(*states, "install_states"), Stored(kCreateInstallStates));
  EXPECT_TRUE(std::filesystem::exists(os::ToHostPath(DbPath(L"install_states.db"))));
}

TEST_F(Tables, ConfigRecordsReplaceAndDecipher) {
  config_table::ConfigTable table(DbPath(L"Configs.db"));
  ASSERT_TRUE(table.is_open());
  EXPECT_TRUE(table.Set({"k", "v1", false, "{\"a\":1}"}));
  EXPECT_TRUE(table.Set({"k", "v2", true, "{\"secret\":\"详情\"}"}));
  auto raw = Raw(L"Configs.db");
  SQLite::Statement rows(raw, "SELECT id, encrypt, json_data FROM configs WHERE key='k'");
  ASSERT_TRUE(rows.executeStep());
  EXPECT_EQ(rows.getColumn(0).getInt(), 2);  // a new row replaced the first
  EXPECT_EQ(rows.getColumn(1).getInt(), 1);
  const std::string stored = rows.getColumn(2).getString();
  EXPECT_EQ(stored, EncryptStringToBase64(PellixClient::PellixDeviceId(), "{\"secret\":\"详情\"}"));
  EXPECT_FALSE(rows.executeStep());

  const auto got = table.Get("k");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->value, "v2");
  EXPECT_TRUE(got->encrypt);
  EXPECT_EQ(got->json_data, "{\"secret\":\"详情\"}");

  // Another program's non-zero encrypt value reads as enciphered too.
  raw.exec(fmt::format("INSERT INTO configs (key,value,encrypt,json_data) VALUES ('other','x',7,'{}')", stored));
  EXPECT_EQ(table.Get("other")->json_data, "{\"secret\":\"详情\"}");
  EXPECT_TRUE(table.Get("other")->encrypt);

  EXPECT_FALSE(table.Get(""));
  table.Delete("");
  EXPECT_TRUE(table.Get("k"));
  table.Delete("k");
  EXPECT_FALSE(table.Get("k"));
  EXPECT_FALSE(table.Get("never"));
}

// A write that meets another connection's lock waits for it.
TEST_F(Tables, WriteWaitsForAnotherConnectionsLock) {
  config_table::ConfigTable table(DbPath(L"Configs.db"));
  ASSERT_TRUE(table.Set({"k", "v", false, ""}));
  auto raw = Raw(L"Configs.db");
  raw.exec("BEGIN IMMEDIATE");
  raw.exec("UPDATE configs SET value='held' WHERE key='k'");
  std::promise<void> locked;
  auto writer = std::async(std::launch::async, [&] {
    locked.set_value();
    return table.Set({"k2", "after", false, ""});
  });
  locked.get_future().wait();
  EXPECT_EQ(writer.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
      << "the write went through another connection's lock";
  raw.exec("COMMIT");
  EXPECT_TRUE(writer.get());
  EXPECT_EQ(table.Get("k2")->value, "after");
}

// A file that cannot be opened leaves an empty table, logged; nothing
// throws out of the constructor.
TEST_F(Tables, UnopenableFileGivesAnEmptyTable) {
  const std::wstring db_dir = MultiInst::Instance().GetAppDataSubdir(4);
  testing_support::WriteFile(os::ToHostPath(db_dir), "not a folder");
  config_table::ConfigTable table(DbPath(L"OTable.db"));
  EXPECT_FALSE(table.is_open());
  EXPECT_FALSE(table.Set({"k", "v", false, ""}));
  EXPECT_FALSE(table.Get("k"));
  table.Delete("k");
  EXPECT_THROW(OpenInstallStatesDb(), SQLite::Exception);
  EXPECT_NE(LogText().find("OTable.db: "), std::string::npos);
}

InstallerStateMessage StateOf(const std::string& package, const char* status = "paused") {
  InstallerStateMessage message;
  message.pkgname = package;
  message.status = status;
  return message;
}

// package name -> status of every row of "install_states.db".
std::map<std::string, std::string> StoredStatuses() {
  std::map<std::string, std::string> rows;
  SqliteConnection db = OpenInstallStatesDb();
  SQLite::Statement q(*db, "SELECT package_name, install_state FROM install_states");
  while (q.executeStep())
    rows[q.getColumn(0).getString()] = nlohmann::json::parse(q.getColumn(1).getString()).at("status");
  return rows;
}

TEST_F(Tables, InstallStateKeepsTheLatestMessagePerPackage) {
  EXPECT_TRUE(StoreInstallState(StateOf("com.app", "paused")));
  EXPECT_TRUE(StoreInstallState(StateOf("com.app", "Installed")));
  EXPECT_EQ(StoredStatuses(), (std::map<std::string, std::string>{{"com.app", "Installed"}}));
}

// Another connection holds the write lock longer than one connection's busy
// wait while two threads (the install thread and the progress thread) store
// their states: every row lands once the lock is gone.
TEST_F(Tables, InstallStatesOutwaitALockLongerThanOneBusyWait) {
  ASSERT_TRUE(StoreInstallState(StateOf("held")));
  auto raw = Raw(L"install_states.db");
  raw.exec("BEGIN IMMEDIATE");
  raw.exec("UPDATE install_states SET install_state='{\"status\":\"Installed\"}'");
  auto store = [](const std::string& prefix) {
    int stored = 0;
    for (int i = 0; i < 20; ++i) stored += StoreInstallState(StateOf(prefix + std::to_string(i)));
    return stored;
  };
  auto install = std::async(std::launch::async, store, "install-");
  auto progress = std::async(std::launch::async, store, "progress-");
  EXPECT_EQ(install.wait_for(std::chrono::milliseconds(kSqliteBusyTimeoutMs + 1000)), std::future_status::timeout)
      << "a store went through another connection's lock";
  raw.exec("COMMIT");
  EXPECT_EQ(install.get(), 20);
  EXPECT_EQ(progress.get(), 20);
  const auto rows = StoredStatuses();
  EXPECT_EQ(rows.size(), 41u);
  EXPECT_EQ(rows.at("held"), "Installed");
}

// A lock held beyond the store's bound costs that row, after the bound and
// not much later, with the reason in the log; the next store lands.
TEST_F(Tables, InstallStateGivesUpAtItsBoundAndSaysSo) {
  ASSERT_TRUE(StoreInstallState(StateOf("first")));
  auto raw = Raw(L"install_states.db");
  raw.exec("BEGIN IMMEDIATE");
  raw.exec("DELETE FROM install_states");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(StoreInstallState(StateOf("late"), std::chrono::milliseconds(300)));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(300));
  EXPECT_LT(waited, std::chrono::seconds(10));
  raw.exec("ROLLBACK");
  EXPECT_TRUE(StoreInstallState(StateOf("later")));
  EXPECT_EQ(StoredStatuses(), (std::map<std::string, std::string>{{"first", "paused"}, {"later", "paused"}}));
  const std::string log = LogText();
  EXPECT_NE(log.find("install state of late not stored: database is locked (after "), std::string::npos) << log;
  EXPECT_NE(log.find("waits up to 300 ms)"), std::string::npos) << log;
}

// The OEM record: one per channel, as compact JSON; a stored list that is
// not JSON or names no component is none.
TEST_F(Tables, OemRecordPerChannel) {
  oem::OemTable table;
  ASSERT_TRUE(table.is_open());
  const nlohmann::json info = {{"version", "5.2.0.1"},
                               {"components",
                                {{{"size", 10},
                                  {"type", 1},
                                  {"name", "store"},
                                  {"url", "https://c.example/s.7z"},
                                  {"md5", "ab"},
                                  {"version", "5.2.0.1"}}}}};
  table.SetClientUpdateInfoJson(2000, info);
  EXPECT_EQ(table.GetClientUpdateInfoJson(2000), info);
  EXPECT_FALSE(table.GetClientUpdateInfoJson(2001));
  const auto record = table.Get("oem.channel.client_update_info.2000");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->value, info.dump());  // compact, keys in byte order
  EXPECT_FALSE(record->encrypt);
  EXPECT_EQ(record->json_data, "");

  const std::vector<std::string> unusable = {"not json", R"({"version":"1"})", R"({"version":"1","components":{}})",
                                             R"({"version":"1","components":[]})", "[1]"};
  for (const std::string& value : unusable) {
    ASSERT_TRUE(table.Set({oem::OemTable::ChannelKey(7), value, false, ""}));
    EXPECT_FALSE(table.GetClientUpdateInfoJson(7)) << value;
  }
  table.DeleteClientUpdateInfo(2000);
  EXPECT_FALSE(table.GetClientUpdateInfoJson(2000));
}

// ---- The partner counter: once per process ----

std::wstring ProductKey() { return MultiInst::Instance().GetRegistryKey(ComponentType::kOther); }

TEST(OemPartnerCounterTest, AddsItsBitOncePerProcess) {
  ::setenv("KELVARS_ELEVATED", "1", 1);
  MultiInst::Instance().Init(L"Kelvars");
  ASSERT_TRUE(RegWriteQword(os::HKEY_LOCAL_MACHINE, ProductKey(), L"OemCounter", 6));
  OemPartnerCounter::Instance().Count("vxq");
  EXPECT_EQ(RegReadQword(os::HKEY_LOCAL_MACHINE, ProductKey(), L"OemCounter", 0), 7u);
  ASSERT_TRUE(RegWriteQword(os::HKEY_LOCAL_MACHINE, ProductKey(), L"OemCounter", 0));
  OemPartnerCounter::Instance().Count("yurno");
  EXPECT_EQ(RegReadQword(os::HKEY_LOCAL_MACHINE, ProductKey(), L"OemCounter", 0), 0u);
}

TEST(OemPartnerCounterTest, UnknownPartnerWritesNothingAndUsesTheTurn) {
  ::setenv("KELVARS_ELEVATED", "1", 1);
  MultiInst::Instance().Init(L"Kelvars");
  OemPartnerCounter::Instance().Count("nobody");
  EXPECT_FALSE(HklmQwordValueExists(ProductKey(), L"OemCounter"));
  OemPartnerCounter::Instance().Count("vxq");
  EXPECT_FALSE(HklmQwordValueExists(ProductKey(), L"OemCounter"));
}

}  // namespace
