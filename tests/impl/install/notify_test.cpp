// The engine's notifications: what each one sends to the front end, to the
// SDK process (real fake-SDK processes on the elevated and the normal
// channel), into "install_states.db" and to the reporter; BadExit and the
// exit code of a completed run.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>

#include "global_config/global_config.h"
#include "impl/install/install_state_publisher.h"
#include "impl/install/install_states_db.h"
#include "ipc/packet/ipc.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "os/registry/registry.h"
#include "platform/multi_inst.h"
#include "platform/registry_values.h"
#include "tests/impl/install/engine_test_support.h"
#include "tests/impl/install/peer_process.h"
#include "tests/support/test_machine.h"

namespace {

using namespace engine_test;

// Path of the fake SDK program, fixed by the build through the macro; each ListeningPeer in this
// file starts it as its own process.
constexpr char kFakeSdk[] = KELVARS_FAKE_SDK;

// SetUp must run before any engine is made: the engines log through Logger and read MultiInst's
// paths, and the sink has to be on the reporter before a notification reports anything.
class EngineNotify : public testing::Test {
 protected:
  void SetUp() override {
    MultiInst::Instance().Init(L"Kelvars");
    Logger::Instance().Init("varorud_idarova");
    // The reporter is a single shared instance, so the sink added here is taken off again in
    // TearDown; otherwise a later test's events would also land in this test's sink.
    kelvars_report::Reporter::GetInstance()->AddSink(sink);
  }
  void TearDown() override { kelvars_report::Reporter::GetInstance()->RemoveSink(sink); }

  // The app id becomes the package name of the published messages and the key of the database
  // rows, so giving each case its own id keeps their packets and rows apart.
  void SetAppId(const std::string& app_id) {
    g_global_config->options.params.Update([&](InstallParams& p) { p.app_id = app_id; });
  }

  // Shared with every ProbeEngine a test makes; its recorded states pile up across engines, which
  // is why the table test counts before and after each call.
  std::shared_ptr<RecordingFront> front = std::make_shared<RecordingFront>();
  std::shared_ptr<EventSink> sink = std::make_shared<EventSink>();
};

// package name -> install_state JSON of every row of "install_states.db".
std::map<std::string, json> StoredStates() {
  std::map<std::string, json> rows;
  // Opened read-only on each call, so the map shows what the notifications have written by the
  // time of the call, not a snapshot held open.
  SQLite::Database db(os::ToHostPath(InstallStatesDbPath()).string(), SQLite::OPEN_READONLY);
  SQLite::Statement q(db, "SELECT package_name, install_state FROM install_states");
  while (q.executeStep()) rows[q.getColumn(0).getString()] = json::parse(q.getColumn(1).getString());
  return rows;
}

// One notification and everything it is expected to cause; an empty string or -1 means that
// channel must stay silent, and the loop and the later passes check each column in turn.
struct NotifyRow {
  const char* name;  // also the app id, so the package name of its messages
  std::function<void(ProbeEngine&)> call;
  int kind;            // -1: the front end is not called
  const char* status;  // "" : nothing published
  const char* stored;  // "" : no database row
  const char* event;   // "" : nothing reported
  const char* result;  // the event's "result", "" when it has none
  int final_state;     // the engine's state afterwards
};

TEST_F(EngineNotify, EachNotificationFansOutAsItsRowSays) {
  ipc::Init(ipc::kClientInstaller);
  // Two fake SDK processes listen on 20001, one on the elevated channel and one on the normal one;
  // each published status must reach both.
  ListeningPeer elevated_sdk(kFakeSdk, 20001, true);
  ListeningPeer normal_sdk(kFakeSdk, 20001, false);
  ASSERT_TRUE(elevated_sdk.ready());
  ASSERT_TRUE(normal_sdk.ready());
  // Set once for all rows so that every published message's "recommend_id" can be checked against
  // "rid-7".
  g_global_config->options.rid = "rid-7";

  // For example "install-start" must send kind 5 to the front end, publish "BeginInstall", store
  // "paused", report "installer_install_start" and leave state 5; "cancel-downloading" publishes
  // "removed", which is not stored, so it has no database row.
  const std::vector<NotifyRow> rows = {
      {"start", [](ProbeEngine& e) { e.NotifyStart(); }, 1, "", "", "", "", 1},
      {"install-start", [](ProbeEngine& e) { e.NotifyInstallStart(); }, 5, "BeginInstall", "paused",
       "installer_install_start", "", 5},
      {"installing-engine", [](ProbeEngine& e) { e.NotifyInstalling(1, 2); }, 6, "Installing", "paused",
       "engine_install", "", 6},
      {"installing-store", [](ProbeEngine& e) { e.NotifyInstalling(0, 1); }, 6, "Installing", "paused", "", "", 6},
      {"install-end", [](ProbeEngine& e) { e.NotifyInstallEnd(); }, 7, "Installed", "Installed",
       "installer_install_complete", "0", 7},
      {"complete", [](ProbeEngine& e) { e.NotifyComplete(); }, 8, "", "", "", "", 8},
      {"error-requesting",
       [](ProbeEngine& e) {
         // The state before NotifyError picks its outcome: from requesting it publishes "error"
         // and reports the download's end, from installing (the next row) "InstallError" and the
         // install's end, both with result "-1".
         e.SetState(InstallState::kRequesting);
         e.NotifyError();
       },
       100, "error", "paused", "installer_download_complete", "-1", 100},
      {"error-installing",
       [](ProbeEngine& e) {
         e.SetState(InstallState::kInstalling);
         e.NotifyError();
       },
       100, "InstallError", "paused", "installer_install_complete", "-1", 100},
      {"cancel-downloading",
       [](ProbeEngine& e) {
         e.SetState(InstallState::kDownloading);
         e.NotifyCancel();
       },
       101, "removed", "", "installer_download_complete", "-2", 101},
  };

  // Counts rows that publish a status; each SDK peer must end with exactly that many distinct
  // packages.
  std::size_t published = 0;
  for (const NotifyRow& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh engine per row, so each starts from the initial state and the final state checked is
    // this row's alone.
    ProbeEngine engine(front);
    SetAppId(row.name);
    const std::size_t states_before = front->Copy(front->states).size();
    // Waiting for the reporter to go idle first keeps an event still in flight from the previous
    // row out of this row's baseline.
    ASSERT_TRUE(kelvars_report::Reporter::GetInstance()->WaitIdle(std::chrono::seconds(10)));
    const std::size_t events_before = sink->Copy().size();

    row.call(engine);
    // Waiting again lets this row's own event reach the sink before the counts are compared.
    ASSERT_TRUE(kelvars_report::Reporter::GetInstance()->WaitIdle(std::chrono::seconds(10)));

    EXPECT_EQ(engine.state(), row.final_state);
    const auto states = front->Copy(front->states);
    if (row.kind < 0) {
      EXPECT_EQ(states.size(), states_before);
    } else {
      ASSERT_EQ(states.size(), states_before + 1);
      EXPECT_EQ(states.back().kind, row.kind);
    }
    const auto events = sink->Copy();
    // An empty C string in the table means no event may be reported, so the count must not change.
    if (*row.event == '\0') {
      EXPECT_EQ(events.size(), events_before);
    } else {
      ASSERT_EQ(events.size(), events_before + 1);
      EXPECT_EQ(events.back().first, row.event);
      if (*row.result != '\0') {
        EXPECT_EQ(events.back().second.at("result"), row.result);
      }
    }
    if (*row.status != '\0') ++published;
  }

  // Every published status reached both channels, with the keys of the
  // message format and nothing more.
  const std::set<std::string> keys = {"actualPkgname", "completedLength",   "downloadSpeed", "engineProgress",
                                      "gameType",      "installing_market", "notify_source", "percent",
                                      "pkgname",       "recommend_id",      "source",        "status",
                                      "totalLength"};
  for (const ListeningPeer* peer : {&elevated_sdk, &normal_sdk}) {
    // Packets come from other processes and arrive later; the wait only ends once every published
    // status has been seen.
    ASSERT_TRUE(WaitUntil([&] { return peer->Packets(80001).size() >= published; }));
    // Keyed by package name, so a second packet for the same package would replace the first and
    // the size check would fail.
    std::map<std::string, json> by_package;
    for (const json& p : peer->Packets(80001)) {
      EXPECT_EQ(p.at("from"), 10008);
      EXPECT_EQ(p.at("to"), 20001);
      by_package[p.at("data").at("pkgname")] = p.at("data");
    }
    EXPECT_EQ(by_package.size(), published);
    for (const NotifyRow& row : rows) {
      SCOPED_TRACE(row.name);
      if (*row.status == '\0') {
        EXPECT_FALSE(by_package.count(row.name));
        continue;
      }
      const json& data = by_package.at(row.name);
      std::set<std::string> got;
      for (const auto& item : data.items()) got.insert(item.key());
      // The exact key set: a missing key or an extra key both fail the comparison.
      EXPECT_EQ(got, keys);
      EXPECT_EQ(data.at("status"), row.status);
      EXPECT_EQ(data.at("percent"), "");
      EXPECT_EQ(data.at("installing_market"), true);
      EXPECT_EQ(data.at("notify_source"), 2);
      EXPECT_EQ(data.at("recommend_id"), "rid-7");
      EXPECT_EQ(data.at("source"), "");
    }
  }

  // Read once after all rows; since each row used its own app id, each has its own row or none.
  const auto stored = StoredStates();
  for (const NotifyRow& row : rows) {
    SCOPED_TRACE(row.name);
    if (*row.stored == '\0') {
      EXPECT_FALSE(stored.count(row.name));
    } else {
      ASSERT_TRUE(stored.count(row.name));
      EXPECT_EQ(stored.at(row.name).at("status"), row.stored);
    }
  }

  // Every notify method writes "[Name]: Name" to the log, so the whole set must appear at least
  // once.
  const std::string log = LogText();
  for (const char* name : {"NotifyStart", "NotifyInstallStart", "NotifyInstalling", "NotifyInstallEnd",
                           "NotifyComplete", "NotifyError", "NotifyCancel"}) {
    EXPECT_NE(log.find(fmt::format("[{}]: {}", name, name)), std::string::npos) << name;
  }
}

// A late progress report cannot make a finished run look unfinished.
TEST_F(EngineNotify, FinalStateStays) {
  // Checks that a state counted as final cannot be left again.
  ProbeEngine engine(front);
  engine.SetState(InstallState::kDownloading);
  engine.NotifyError();
  // Ignored: after NotifyError the state is 100, and this later SetState does not move it back to
  // downloading.
  engine.SetState(InstallState::kDownloading);
  EXPECT_EQ(engine.state(), 100);
  EXPECT_TRUE(engine.IsFinalState());
}

// NotifyInstalling(i, 3) sends percent (i + 1) * 100 / 3: 0 gives 33.33…, 1 gives 66.66…, 2 gives
// 100, each with a count of 3 and a type of 3.
TEST_F(EngineNotify, InstallingCarriesTypePercentAndCount) {
  ProbeEngine engine(front);
  for (std::uint64_t i = 0; i < 3; ++i) engine.NotifyInstalling(i, 3);
  const auto states = front->Copy(front->states);
  ASSERT_EQ(states.size(), 3u);
  const double expected[] = {100.0 / 3, 200.0 / 3, 100.0};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(states[i].component_type, 3);
    ASSERT_TRUE(states[i].percent.has_value());
    EXPECT_NEAR(*states[i].percent, expected[i], 1e-9);
    EXPECT_EQ(states[i].component_count, 3u);
  }
  // The other kinds carry nothing else.
  engine.NotifyInstallEnd();
  const InstallStateInfo end = front->Copy(front->states).back();
  // NotifyInstallEnd sets none of the three optional fields, so each one is empty.
  EXPECT_FALSE(end.component_type || end.percent || end.component_count);
}

// One SDK peer on the normal channel; the three calls show how the package name and percent are
// built from the arguments.
TEST_F(EngineNotify, StatusMessageFormsPackageAndPercent) {
  ipc::Init(ipc::kClientInstaller);
  ListeningPeer sdk(kFakeSdk, 20001, false);
  ASSERT_TRUE(sdk.ready());
  // With the second argument true the package is a fixed prefix plus the product "Sarnu", the
  // percent 12.5 is written with six decimals as "12.500000" and the two lengths are passed
  // through.
  SendInstallStateToSdk("active", true, "Sarnu", "com.app", "r1", 12.5f, "10", "80");
  SendInstallStateToSdk("active", false, "Sarnu", "com.app", "r1", 0.0f, "", "");
  SendInstallStateToSdk("CompleteLaunch", false, "", "", "", 100.0f, "", "");
  ASSERT_TRUE(WaitUntil([&] { return sdk.Packets(80001).size() >= 3; }));
  const auto packets = sdk.Packets(80001);
  std::map<std::string, json> by_package;
  for (const json& p : packets) by_package[p.at("data").at("pkgname")] = p.at("data");
  const json& templated = by_package.at("com.pcvxqsdk.install.Sarnu");
  EXPECT_EQ(templated.at("percent"), "12.500000");
  EXPECT_EQ(templated.at("completedLength"), "10");
  EXPECT_EQ(templated.at("totalLength"), "80");
  EXPECT_EQ(templated.at("source"), "Sarnu");
  EXPECT_EQ(by_package.at("com.app").at("percent"), "");
  // The app id names the package even when it is empty.
  EXPECT_EQ(by_package.at("").at("percent"), "100.000000");

  const auto stored = StoredStates();
  EXPECT_EQ(stored.at("com.app").at("status"), "paused");  // "active" is kept as a pause
  EXPECT_EQ(stored.at("").at("status"), "Installed");
  // The stored copy differs from the sent message only in its status.
  json sent = by_package.at("com.app");
  sent["status"] = "paused";
  EXPECT_EQ(stored.at("com.app"), sent);
}

// Every status that two threads publish at once lands in the database.
TEST_F(EngineNotify, StatusesFromTwoThreadsAreAllStored) {
  // Each thread publishes 40 distinct packages, so 80 rows must exist; a write lost between the
  // threads would leave fewer.
  constexpr int kEach = 40;
  auto publish = [](const char* prefix) {
    for (int i = 0; i < kEach; ++i)
      SendInstallStateToSdk("active", false, "", fmt::format("{}-{}", prefix, i), "", 1.0f, "", "");
  };
  std::thread install(publish, "install");
  std::thread progress(publish, "progress");
  install.join();
  progress.join();
  EXPECT_EQ(StoredStates().size(), 2u * kEach);
}

// Only the statuses in the first two groups are kept, each folded to "Installed" or "paused"; the
// rest, including the empty string and the lower-case "installed", give no stored state.
TEST(StoredInstallState, KeepsTwoCoarseStates) {
  const std::map<std::string, std::string> table = {
      {"Installed", "Installed"},
      {"paused", "paused"},
      {"NeedUpdate", "Installed"},
      {"BeginLaunch", "Installed"},
      {"CompleteLaunch", "Installed"},
      {"LaunchError", "Installed"},
      {"BeginInstall", "paused"},
      {"InstallError", "paused"},
      {"Installing", "paused"},
      {"BeginUninstall", "paused"},
      {"UnInstalling", "paused"},
      {"UnInstallError", "paused"},
      {"active", "paused"},
      {"error", "paused"},
      {"complete", "paused"},
      {"INIT", ""},
      {"EndUninstall", ""},
      {"waiting", ""},
      {"removed", ""},
      {"installed", ""},
      {"", ""},
  };
  for (const auto& [in, out] : table) {
    InstallerStateMessage message;
    message.status = in;
    message.pkgname = "p";
    // The package name is copied through unchanged whenever a state is returned.
    const auto stored = ToStoredInstallState(message);
    if (out.empty()) {
      EXPECT_FALSE(stored.has_value()) << in;
    } else {
      ASSERT_TRUE(stored.has_value()) << in;
      EXPECT_EQ(stored->status, out) << in;
      EXPECT_EQ(stored->pkgname, "p");
    }
  }
}

// An unwritable "db" folder costs the rows, never the run.
TEST_F(EngineNotify, UnwritableDatabaseFolderIsLoggedAndTheRunGoesOn) {
  // A file written where the database folder belongs makes creating the folder fail, so every
  // store attempt fails.
  const std::wstring db_dir = MultiInst::Instance().GetAppDataSubdir(4);
  testing_support::WriteFile(os::ToHostPath(db_dir), "a file where the folder should be");
  ProbeEngine engine(front);
  engine.NotifyInstallStart();
  engine.NotifyError();
  // Storing failed, yet the error still sets state 100 and both notifications still reach the
  // front end.
  EXPECT_EQ(engine.state(), 100);
  EXPECT_EQ(front->Copy(front->states).size(), 2u);
  const std::string log = LogText();
  // The double space is where the app id goes; it is empty here because this test sets none.
  EXPECT_NE(log.find("install state of  not stored: "), std::string::npos) << log;
}

// ---- BadExit and the exit code ----

struct ProductValues {
  // Six values under the product's key: the first four are what start-up reads and must survive a
  // failure; the install path and the version are the run's own values.
  std::wstring product = MultiInst::Instance().GetRegistryKey(ComponentType::kOther);
  void Write(os::HKEY root) {
    ASSERT_TRUE(RegWriteQword(root, product, L"api_debug_mode", 1));
    ASSERT_TRUE(RegWriteQword(root, product, L"ChannelId", 2024));
    ASSERT_TRUE(RegWriteString(root, product, L"InstallSource", L"web"));
    ASSERT_TRUE(RegWriteString(root, MultiInst::Instance().GetEnvKey(), L"svid", L"0123"));
    ASSERT_TRUE(RegWriteString(root, product, L"InstallPath", L"C:\\Kelvars"));
    ASSERT_TRUE(RegWriteString(root, product + L"\\Application", L"Version", L"5.0.0.1"));
  }
  bool Kept(os::HKEY root) {
    return RegReadQword(root, product, L"api_debug_mode", 0) == 1 &&
           RegReadQword(root, product, L"ChannelId", 0) == 2024 &&
           RegReadString(root, product, L"InstallSource", L"") == L"web" &&
           RegReadString(root, MultiInst::Instance().GetEnvKey(), L"svid", L"") == L"0123";
  }
  bool RunValuesGone(os::HKEY root) {
    // "-" as the default tells a removed value apart from one that is present but empty.
    return RegReadString(root, product, L"InstallPath", L"-") == L"-" &&
           RegReadString(root, product + L"\\Application", L"Version", L"-") == L"-";
  }
};

TEST_F(EngineNotify, BadExitClearsTheRunsValuesAndKeepsWhatStartUpReads) {
  ::setenv("KELVARS_ELEVATED", "1", 1);
  ProductValues values;
  values.Write(os::HKEY_LOCAL_MACHINE);
  values.Write(os::HKEY_CURRENT_USER);
  ProbeEngine engine(front);
  engine.NotifyStart();
  engine.SetState(InstallState::kInstalling);
  // BadExit returns the exit code it is given and also stores it in the global error record; the
  // state ends at 100, and the elapsed install time, started by NotifyStart above, is positive.
  EXPECT_EQ(engine.BadExit("install comps fail", {.exit_code = 5}), 5);
  EXPECT_EQ(g_global_config->error.exit_code.load(), 5);
  EXPECT_EQ(engine.state(), 100);
  EXPECT_GT(g_global_config->run.install_elapsed.load(), 0);
  for (os::HKEY root : {os::HKEY_LOCAL_MACHINE, os::HKEY_CURRENT_USER}) {
    EXPECT_TRUE(values.Kept(root));
    EXPECT_TRUE(values.RunValuesGone(root));
  }
  EXPECT_NE(LogText().find("[BadExit]: install comps fail"), std::string::npos);
}

// Version, brand 10 and the two program files, without the store UI library, make NeedReinstall
// true; on that path a failure keeps the run's values too.
TEST_F(EngineNotify, BadExitOnTheRepairPathKeepsTheKeys) {
  ::setenv("KELVARS_ELEVATED", "1", 1);
  MultiInst& inst = MultiInst::Instance();
  // Installed, brand 10, no store UI library: the repair path.
  const std::wstring store_key = inst.GetRegistryKey(ComponentType::kStore);
  ASSERT_TRUE(RegWriteString(os::HKEY_CURRENT_USER, store_key, L"Version", L"5.2.0.1"));
  ASSERT_TRUE(RegWriteQword(os::HKEY_CURRENT_USER, store_key, L"BrandCode", 10));
  const auto dir = os::ToHostPath(inst.GetComponentInstallDir(ComponentType::kStore));
  testing_support::WriteFile(dir / "DurarorEdava.exe", "x");
  testing_support::WriteFile(dir / "Kelvars.exe", "x");
  ASSERT_TRUE(NeedReinstall());
  ProductValues values;
  values.Write(os::HKEY_CURRENT_USER);
  ProbeEngine engine(front);
  EXPECT_EQ(engine.BadExit("switch to normal mode fail", {.exit_code = 102}), 102);
  // Exit code 102 ends the run in state 101 (cancelled) rather than 100, though it still goes
  // through BadExit.
  EXPECT_EQ(engine.state(), 101);  // 102 ends cancelled
  EXPECT_TRUE(values.Kept(os::HKEY_CURRENT_USER));
  EXPECT_FALSE(values.RunValuesGone(os::HKEY_CURRENT_USER));
}

// A failed run on a machine where the platform was installed as the process
// started (here a complete install that needs no repair) keeps every value:
// the failure must not undo what an earlier run installed.
TEST_F(EngineNotify, BadExitKeepsAnInstalledPlatformsKeys) {
  ::setenv("KELVARS_ELEVATED", "1", 1);
  MultiInst& inst = MultiInst::Instance();
  const std::wstring store_key = inst.GetRegistryKey(ComponentType::kStore);
  ASSERT_TRUE(RegWriteString(os::HKEY_CURRENT_USER, store_key, L"Version", L"5.2.0.1"));
  const auto dir = os::ToHostPath(inst.GetComponentInstallDir(ComponentType::kStore));
  testing_support::WriteFile(dir / "DurarorEdava.exe", "x");
  testing_support::WriteFile(dir / "Kelvars.exe", "x");
  // Both checks are asserted first so the test fails at once if the setup does not yield an
  // installed platform that needs no repair.
  ASSERT_TRUE(IsPlatformInstalled());
  ASSERT_FALSE(NeedReinstall());
  ProductValues values;
  values.Write(os::HKEY_LOCAL_MACHINE);
  values.Write(os::HKEY_CURRENT_USER);
  ProbeEngine engine(front);
  // Exit code 1 ends in state 100, and unlike the first BadExit test the install path and version
  // stay in both roots.
  EXPECT_EQ(engine.BadExit("request compinfo fail", {.exit_code = 1}), 1);
  EXPECT_EQ(engine.state(), 100);
  for (os::HKEY root : {os::HKEY_LOCAL_MACHINE, os::HKEY_CURRENT_USER}) {
    EXPECT_TRUE(values.Kept(root));
    EXPECT_FALSE(values.RunValuesGone(root));
  }
}

// The failure exit stores the failed step's result over the details of a
// failure the run recovered from (noted, not stored, until then); a
// completed run stores nothing.
TEST_F(EngineNotify, BadExitStoresTheFailureOverRecoveredDetails) {
  ProbeEngine engine(front);
  engine.NotifyStart();
  // Noting a recovered failure only remembers its details; the global record shows detail_code_1
  // as 0 until a failure exit stores them.
  engine.NoteRecovered({.detail_code_0 = 503, .detail_code_1 = 28});
  EXPECT_EQ(g_global_config->error.detail_code_1.load(), 0);
  EXPECT_EQ(
      engine.BadExit(
          "download fail",
          {.exit_code = 7, .detail_code_0 = 1, .error_message = "https://dl.example/s.7z", .error_message_1 = "0123"}),
      7);
  // The failure's own detail_code_0 of 1 replaces the noted 503, while the noted 28 fills
  // detail_code_1, which the failure left unset; detail_code_2 stays 0.
  const ErrorRecord& error = g_global_config->error;
  EXPECT_EQ(error.exit_code.load(), 7);
  EXPECT_EQ(error.detail_code_0.load(), 1);
  EXPECT_EQ(error.detail_code_1.load(), 28);
  EXPECT_EQ(error.detail_code_2.load(), 0);
  EXPECT_EQ(error.error_message.Get(), "https://dl.example/s.7z");
  EXPECT_EQ(error.error_message_1.Get(), "0123");

  // Set by hand as if a stop had already ended the run; the completed run below must leave it
  // unchanged.
  g_global_config->error.exit_code = 103;  // a stop that gave up on the run
  ProbeEngine completed(front);
  completed.NotifyStart();
  completed.NotifyComplete();
  EXPECT_EQ(completed.state(), 8);
  // NotifyComplete reaches state 8 without writing any exit code, so 103 remains.
  EXPECT_EQ(g_global_config->error.exit_code.load(), 103);
}

// With the front end gone the run still publishes and ends final.
TEST_F(EngineNotify, GoneFrontEndIsSkipped) {
  ProbeEngine engine(front);
  // The test drops its pointer to the front end before any notification, so the calls below run
  // with the front end gone.
  front.reset();
  SetAppId("orphan");
  engine.NotifyInstallStart();
  engine.NotifyComplete();
  EXPECT_EQ(engine.state(), 8);
  // NotifyInstallStart stored "BeginInstall" as "paused"; NotifyComplete publishes no status, so
  // the row still reads "paused".
  EXPECT_EQ(StoredStates().at("orphan").at("status"), "paused");
}

}  // namespace
