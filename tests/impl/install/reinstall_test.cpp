// The repair engine on a platform whose store UI library is gone: the
// library comes back byte for byte from "kelvars.bak", the links, the ".apk"
// association and the context-menu registrations by Windows version are
// made again (recorded by the machine's regsvr32 and the Windows 11 menu
// program), the store gets 10011 and the assistant query 70001. Without a
// backup the repair fails with an exit code; a cancel ends it early.
#include "impl/install/reinstall.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "global_config/global_config.h"
#include "impl/install/store_link.h"
#include "ipc/packet/ipc.h"
#include "os/base/com.h"
#include "os/base/text.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "os/shell/shell_link.h"
#include "platform/multi_inst.h"
#include "platform/registry_mark.h"
#include "platform/registry_values.h"
#include "platform/shell_integration.h"
#include "tests/impl/install/engine_test_support.h"
#include "tests/impl/install/peer_process.h"
#include "tests/support/test_machine.h"

namespace {

using namespace engine_test;
namespace fs = std::filesystem;

// The fake store and fake assistant programs come from build definitions; each is started below as
// a ListeningPeer, elevated, so it records to its ".global" record.
constexpr char kFakeStore[] = KELVARS_FAKE_STORE;
constexpr char kFakeAssistant[] = KELVARS_FAKE_ASSISTANT;

// Creates the folder, writes the script, then grants the owner execute rights so the "#!/bin/sh"
// body can be run in place of the Windows program; without that bit the registration runs would
// not start.
void WriteExecutable(const fs::path& p, const std::string& content) {
  fs::create_directories(p.parent_path());
  testing_support::WriteFile(p, content);
  fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

// Each test starts from a store that looks installed (version, brand code, both executables
// present) but has no UI library, so the engine has a reason to repair.
class Repair : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("KELVARS_ELEVATED", "1", 1);
    MultiInst& inst = MultiInst::Instance();
    inst.Init(L"Kelvars");
    Logger::Instance().Init("varorud_idarova");
    // TearDown pairs this with CoUninitialize, after ipc::Uninit, in the reverse of the order used
    // here.
    ASSERT_EQ(os::CoInitializeEx(nullptr, os::COINIT_APARTMENTTHREADED), os::S_OK);
    // Installed, brand 10, the store UI library missing.
    const std::wstring store_key = inst.GetRegistryKey(ComponentType::kStore);
    ASSERT_TRUE(RegWriteString(os::HKEY_CURRENT_USER, store_key, L"Version", L"5.2.0.1"));
    ASSERT_TRUE(RegWriteQword(os::HKEY_CURRENT_USER, store_key, L"BrandCode", 10));
    ASSERT_TRUE(SetClientType(0));
    store_dir_ = os::ToHostPath(inst.GetComponentInstallDir(ComponentType::kStore));
    testing_support::WriteFile(store_dir_ / "DurarorEdava.exe", "x");
    testing_support::WriteFile(store_dir_ / "Kelvars.exe", "x");
    // Checks the precondition itself: if the state above did not call for a reinstall, every test
    // below would exercise nothing.
    ASSERT_TRUE(NeedReinstall());
    // The machine's regsvr32 and the Windows 11 menu program record their
    // arguments, one line per run.
    record_ = os::MachineRoot() / "registrations.txt";
    // Shared tail of both scripts: "$*" joins the arguments with spaces and adds a newline. After
    // the program's own prefix it gives one line per run, such as "regsvr32 /s <path>".
    const std::string append = "printf '%s\\n' \"$*\" >> \"" + record_.string() + "\"\n";
    WriteExecutable(os::ToHostPath(L"C:\\Windows\\System32") / "regsvr32.exe",
                    "#!/bin/sh\nprintf 'regsvr32 ' >> \"" + record_.string() + "\"\n" + append);
    WriteExecutable(os::ToHostPath(GetWin11ContextMenuAppPath()),
                    "#!/bin/sh\nprintf 'win11 ' >> \"" + record_.string() + "\"\n" + append);
    // Both links are requested so the first test can find both ".lnk" files. With pullup_type 1
    // the store gets show flags true; the Windows 11 test sets 3 and expects both false.
    g_global_config->options.params.Update([](InstallParams& p) {
      p.create_desktop_link = 1;
      p.create_start_menu_link = 1;
      p.pullup_type = 1;
    });
    // IPC comes up last, after the config it may read, and goes down first in TearDown.
    ipc::Init(ipc::kClientInstaller);
  }
  void TearDown() override {
    ipc::Uninit();
    os::CoUninitialize();
  }
  // The machine description read for the Windows version: build 19045 takes the Windows 10
  // registration path, 22000 the Windows 11 one.
  static void SetWindowsBuild(int build) {
    testing_support::WriteFile(os::MachineRoot() / "system.json",
                               "{\"windows\":{\"major\":10,\"minor\":0,\"build\":" + std::to_string(build) + "}}");
  }
  void WriteBackup(const std::string& bytes) {
    testing_support::WriteFile(os::ToHostPath(GetStoreUiBackupPath()), bytes);
  }
  // One entry per program run, in the order the runs appended to the shared record.
  std::vector<std::string> Registrations() const {
    std::vector<std::string> lines;
    std::istringstream in(testing_support::ReadFile(record_));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The state kinds the engine reported to the recording front, in order, as integers so they
  // compare against literal lists.
  std::vector<std::int32_t> States() {
    std::vector<std::int32_t> kinds;
    for (const InstallStateInfo& info : front->Copy(front->states))
      kinds.push_back(static_cast<std::int32_t>(info.kind));
    return kinds;
  }

  // Shared with each Reinstall so the states it recorded can still be read after Run returns.
  std::shared_ptr<RecordingFront> front = std::make_shared<RecordingFront>();
  fs::path store_dir_;
  fs::path record_;
};

TEST_F(Repair, Windows10RestoresTheLibraryAndRegistersAgain) {
  SetWindowsBuild(19045);
  // 70000 bytes in a repeating pattern, so a truncated, empty or altered copy fails the
  // byte-for-byte comparison below.
  std::string library(70000, '\0');
  for (std::size_t i = 0; i < library.size(); ++i) library[i] = static_cast<char>(i * 31 + 7);
  WriteBackup(library);
  // Both peers must be listening before the engine runs, or the show packet and the query would
  // have no receiver.
  ListeningPeer store(kFakeStore, 10001, true);
  ListeningPeer assistant(kFakeAssistant, 10015, true);
  ASSERT_TRUE(store.ready() && assistant.ready());

  Reinstall engine(front);
  EXPECT_EQ(engine.Run(), 0);
  EXPECT_EQ(g_global_config->error.exit_code.load(), 0);
  EXPECT_EQ(States(), (std::vector<std::int32_t>{1, 5, 7, 8}));
  EXPECT_EQ(testing_support::ReadFile(store_dir_ / "store_ui_dll.dll"), library);

  const std::wstring name = GetStoreShortcutName();
  EXPECT_TRUE(os::ShellLinkFileExists(os::GetKnownFolder(os::KnownFolder::kDesktop) + L"\\" + name + L".lnk"));
  EXPECT_TRUE(
      os::ShellLinkFileExists(os::GetKnownFolder(os::KnownFolder::kCommonStartMenuPrograms) + L"\\" + name + L".lnk"));
  EXPECT_TRUE(RegistryMark(kDesktopLinkMark).IsSet());
  EXPECT_EQ(RegReadString(os::HKEY_CURRENT_USER, L"Software\\Classes\\.apk", L"", L""), L"Kelvars.apk");

  // Windows 10: only the shell extension, no Windows 11 program; no
  // assistant extension on disk.
  EXPECT_EQ(Registrations(), (std::vector<std::string>{"regsvr32 /s " + os::WideToUtf8(GetContextMenuExtDllPath())}));

  // Exactly one 10011 packet reaches the store, with the shown flags and sender 10008.
  const std::vector<json> shows = store.Packets(10011);
  ASSERT_EQ(shows.size(), 1u);
  EXPECT_EQ(shows[0].at("data"), json({{"show_main_window", true}, {"show_tray", true}}));
  EXPECT_EQ(shows[0].at("from"), 10008);
  std::size_t queries = 0;
  // Adds each comparison's bool, so only query events whose query_id is 70001 are counted.
  for (const json& e : assistant.Record()) queries += e.at("event") == "query" && e.at("query_id") == 70001;
  EXPECT_EQ(queries, 1u);
}

TEST_F(Repair, Windows11RunsTheMenuProgramAndTheAssistantExtension) {
  SetWindowsBuild(22000);
  // A short backup is enough here; the restored bytes are checked in the Windows 10 test.
  WriteBackup("lib");
  // An assistant context-menu library on disk makes the third registration expected below appear.
  testing_support::WriteFile(os::ToHostPath(GetAiAssistantContextMenuDllPath()), "dll");
  g_global_config->options.params.Update([](InstallParams& p) { p.pullup_type = 3; });
  ListeningPeer store(kFakeStore, 10001, true);
  ASSERT_TRUE(store.ready());

  Reinstall engine(front);
  EXPECT_EQ(engine.Run(), 0);  // no assistant runs: the query fails, the repair does not
  EXPECT_EQ(Registrations(),
            (std::vector<std::string>{"win11 /i", "regsvr32 /s " + os::WideToUtf8(GetContextMenuExtDllPath()),
                                      "regsvr32 /s " + os::WideToUtf8(GetAiAssistantContextMenuDllPath())}));
  const std::vector<json> shows = store.Packets(10011);
  ASSERT_EQ(shows.size(), 1u);
  EXPECT_EQ(shows[0].at("data"), json({{"show_main_window", false}, {"show_tray", false}}));
}

// No backup is written, so the library cannot be restored: Run and the global config both report
// 9, the states end with 100 after 5, and nothing is registered.
TEST_F(Repair, NoBackupIsAFailure) {
  Reinstall engine(front);
  EXPECT_EQ(engine.Run(), 9);
  EXPECT_EQ(g_global_config->error.exit_code.load(), 9);
  EXPECT_EQ(States(), (std::vector<std::int32_t>{1, 5, 100}));
  EXPECT_FALSE(fs::exists(store_dir_ / "store_ui_dll.dll"));
  EXPECT_TRUE(Registrations().empty());
  // The repair path keeps the product keys.
  EXPECT_EQ(GetClientType(), 0);
  EXPECT_NE(LogText().find("switch to normal mode fail"), std::string::npos);
}

// A second thread waits for the engine to reach state 5 and then cancels it; Run must return 102
// and leave state 101 well before the retries would run out.
TEST_F(Repair, CancelEndsTheRetriesEarly) {
  Reinstall engine(front);
  std::thread canceller([&] {
    WaitUntil([&] { return engine.state() == 5; });
    engine.Cancel();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(engine.Run(), 102);
  canceller.join();
  // Well inside the ten tries' ten seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(engine.state(), 101);
}

}  // namespace
