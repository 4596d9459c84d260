// What follows a completed install: the store's three pseudo-protocol URLs
// (golden strings, values encoded), their delivery to a running fake store
// over IPC or by starting the fake "DurarorEdava.exe" from the store's
// folder, and the store's desktop and Start-menu links with "LastLnk" and
// the one-time mark.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "global_config/global_config.h"
#include "impl/install/store_link.h"
#include "ipc/packet/ipc.h"
#include "os/base/com.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "os/shell/shell_link.h"
#include "platform/multi_inst.h"
#include "platform/process_lookup.h"
#include "platform/registry_mark.h"
#include "platform/registry_values.h"
#include "tests/impl/install/engine_test_support.h"
#include "tests/impl/install/peer_process.h"
#include "tests/support/test_machine.h"
#include "tool/launch_market/launch_market.h"
#include "wrapper/frontend/install_silent.h"

namespace {

using namespace engine_test;
namespace fs = std::filesystem;

// The fake store program: RunningStoreGetsTheUrlOverIpc runs it as a listening peer, and
// StoppedStoreIsStartedWithTheUrl copies it into the store's folder.
constexpr char kFakeStore[] = KELVARS_FAKE_STORE;

// One setting of pullup_type, app_pullup_type and install_priority, written in that order in brace
// lists such as {2, 2, 0}.
struct ConfigCase {
  std::int32_t pullup_type;
  std::int32_t app_pullup_type;
  std::int32_t install_priority;
};

// Sets the parameters the URLs read; everything else keeps its default.
void Configure(const std::string& install_json, const std::string& app_id, const ConfigCase& c,
               const std::string& window_config = "") {
  // Each call overwrites install_source and window_config, the latter with "" by default, so a
  // value from an earlier case does not carry into the next URL.
  g_global_config->options.install_source = install_json;
  g_global_config->options.window_config = window_config;
  // Channel 2000, app type 3 and client type 0 show up in the expected URLs as
  // vxq_downloader_channel_id=2000, game_type=3 and client_type=0.
  g_global_config->options.params.Update([&](InstallParams& p) {
    p.channel_id = 2000;
    p.app_id = app_id;
    p.app_type = 3;
    p.client_type = 0;
    p.pullup_type = c.pullup_type;
    p.app_pullup_type = c.app_pullup_type;
    p.install_priority = c.install_priority;
  });
}

class AfterInstall : public testing::Test {
 protected:
  // Each test first initialises the instance and logger singletons; StoreLinks then reads
  // MultiInst's environment key and component folder.
  void SetUp() override {
    MultiInst::Instance().Init(L"Kelvars");
    Logger::Instance().Init("varorud_idarova");
  }
};

TEST_F(AfterInstall, UrlsAreExactAndValuesCannotAddKeys) {
  // An app id that tries to switch the store to non-silent, an extra_info
  // object with a blank, and non-ASCII report_info and window_config.
  Configure(R"({"extra_info":{"apk_channel":"a&b","source":"x y"},"report_info":{"k":"值"}})", "com.x&silent=0",
            {2, 2, 0}, "w=1&h=2");
  // extra_info and report_info come back as the compact JSON text of their objects, and
  // apk_channel as the raw member value, before any URL encoding.
  EXPECT_EQ(GetExtraInfo(), R"({"apk_channel":"a&b","source":"x y"})");
  EXPECT_EQ(GetReportInfo(), R"({"k":"值"})");
  EXPECT_EQ(GetApkChannel(), "a&b");
  // The app id's & and = become %26 and %3D, so "silent=0" stays inside pkgname and the only
  // silent key is the one the code adds: 1 here, for pullup_type 2.
  EXPECT_EQ(BuildInstallAndNoticeUrl(),
            "kelvars://app/installAndNoticeDownloader?vxq_downloader_channel_id=2000&pkgname=com.x%26silent%3D0"
            "&game_type=3&apk_channel=a%26b&silent=1&client_type=0");
  // Every value is percent-encoded: the blank as %20 rather than +, JSON punctuation as %7B, %22,
  // %3A and %2C, and the non-ASCII character as its three UTF-8 bytes.
  EXPECT_EQ(BuildAutoAdaptiveEnvUrl(),
            "kelvars://app/callAppAutoAdaptiveEnv?vxq_downloader_channel_id=2000&pkgname=com.x%26silent%3D0"
            "&game_type=3&extra_info=%7B%22apk_channel%22%3A%22a%26b%22%2C%22source%22%3A%22x%20y%22%7D"
            "&report_info=%7B%22k%22%3A%22%E5%80%BC%22%7D&silent=1&app_pullup_type=1&client_type=0"
            "&window_config=w%3D1%26h%3D2");
  // windowActive carries no pkgname, game_type or extra_info; the keys it shares with the other
  // URLs keep the same order.
  EXPECT_EQ(BuildWindowActiveUrl(),
            "kelvars://client/windowActive?vxq_downloader_channel_id=2000"
            "&report_info=%7B%22k%22%3A%22%E5%80%BC%22%7D&silent=1&client_type=0");
}

TEST_F(AfterInstall, SilentFlagsFollowThePullUpTypes) {
  struct Case {
    ConfigCase config;
    const char* adaptive_tail;  // silent and app_pullup_type of callAppAutoAdaptiveEnv
    const char* active_silent;
  };
  // The rows show that the two URLs decide silent differently: {1, 2, 1} makes
  // callAppAutoAdaptiveEnv silent but not windowActive, {3, 0, 1} keeps windowActive non-silent
  // although pullup_type is 3, and {2, 0, 0} makes both silent.
  const Case cases[] = {
      {{0, 0, 0}, "&silent=0&app_pullup_type=0&", "&silent=0&"},
      {{1, 1, 0}, "&silent=0&app_pullup_type=0&", "&silent=0&"},
      {{1, 2, 1}, "&silent=1&app_pullup_type=1&", "&silent=0&"},
      {{2, 0, 0}, "&silent=1&app_pullup_type=0&", "&silent=1&"},
      {{3, 0, 1}, "&silent=1&app_pullup_type=0&", "&silent=0&"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pullup " << c.config.pullup_type << " app " << c.config.app_pullup_type
                                    << " priority " << c.config.install_priority);
    Configure("", "a", c.config);
    // The expected fragments include the surrounding & signs, so "silent=1" cannot match inside a
    // longer value, and the two adaptive keys must be adjacent.
    EXPECT_NE(BuildAutoAdaptiveEnvUrl().find(c.adaptive_tail), std::string::npos) << BuildAutoAdaptiveEnvUrl();
    EXPECT_NE(BuildWindowActiveUrl().find(c.active_silent), std::string::npos) << BuildWindowActiveUrl();
  }
}

TEST_F(AfterInstall, InstallJsonMembersThatAreNotObjects) {
  struct Case {
    const char* install_json;
    const char* extra;
    const char* apk_channel;
    int log_lines;  // "json parse fail" lines of GetExtraInfo and GetApkChannel together
  };
  // A non-object extra_info comes back as its JSON text with no log line; a non-string apk_channel
  // gives "" and one line; text that is not JSON gives one line from each getter.
  const Case cases[] = {
      {"", "", "", 0},
      {R"({"extra_info":"abc"})", "\"abc\"", "", 0},
      {R"({"extra_info":{"apk_channel":7}})", R"({"apk_channel":7})", "", 1},
      {"{not json", "", "", 2},
  };
  // The log is not cleared between cases, so the expected count is a running sum checked once at
  // the end: 0 + 0 + 1 + 2 = 3.
  int want_lines = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.install_json);
    Configure(c.install_json, "a", {1, 0, 0});
    EXPECT_EQ(GetExtraInfo(), c.extra);
    EXPECT_EQ(GetApkChannel(), c.apk_channel);
    want_lines += c.log_lines;
  }
  const std::string log = LogText();
  int lines = 0;
  // This counts occurrences of the text, not log lines.
  for (std::size_t at = log.find("json parse fail"); at != std::string::npos; at = log.find("json parse fail", at + 1))
    ++lines;
  EXPECT_EQ(lines, want_lines) << log;
}

// The start records of the store processes of this machine.
std::vector<json> StoreStarts() {
  std::vector<json> starts;
  // Merges peer 10001's two records, the false one before the true one, and keeps only entries
  // whose event is "start".
  for (bool global : {false, true}) {
    for (const json& e : PeerRecord(10001, global)) {
      if (e.at("event") == "start") starts.push_back(e);
    }
  }
  return starts;
}

void StopStores() {
  // The stop file stays in place until WaitUntil returns; the result is checked, but the file is
  // removed either way.
  std::ofstream(PeersDir() / "stop") << "1";
  EXPECT_TRUE(WaitUntil([] { return FindProcessIdByName(L"DurarorEdava.exe") == 0; }));
  fs::remove(PeersDir() / "stop");
}

TEST_F(AfterInstall, RunningStoreGetsTheUrlOverIpc) {
  ::setenv("KELVARS_ELEVATED", "1", 1);
  ipc::Init(ipc::kClientInstaller);
  ListeningPeer store(kFakeStore, 10001, true);
  ASSERT_TRUE(store.ready());
  Configure("", "a", {1, 0, 0});
  std::string url;
  // LaunchMarketWindowActive fills url with the URL it sent, and that URL is compared with
  // BuildWindowActiveUrl after ipc::Uninit.
  EXPECT_TRUE(LaunchMarketWindowActive(url));
  ipc::Uninit();
  EXPECT_EQ(url, BuildWindowActiveUrl());
  // Exactly one packet of kind 10003 reaches the store, with a single "content" member holding the
  // URL and sender 10008; a single start record shows that no second store process was launched.
  const std::vector<json> packets = store.Packets(10003);
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0].at("data"), json({{"content", url}}));
  EXPECT_EQ(packets[0].at("from"), 10008);
  EXPECT_EQ(StoreStarts().size(), 1u);  // the listening peer only
}

TEST_F(AfterInstall, StoppedStoreIsStartedWithTheUrl) {
  // Nothing of the store exists yet: computing its path creates nothing.
  const std::wstring exe = StoreExecutablePath();
  // The store's folder must be absent both before and after the failed launch, because
  // LaunchMarketEx returns false when the executable is missing.
  EXPECT_FALSE(fs::exists(os::ToHostPath(os::wpath::Parent(exe))));
  EXPECT_FALSE(LaunchMarketEx("kelvars://client/windowActive"));
  EXPECT_FALSE(fs::exists(os::ToHostPath(os::wpath::Parent(exe))));

  // With the fake program copied to the computed path, later launches start it as the store.
  fs::create_directories(os::ToHostPath(os::wpath::Parent(exe)));
  fs::copy_file(kFakeStore, os::ToHostPath(exe));
  struct Case {
    std::int32_t pullup_type;
    std::vector<std::string> args;
  };
  // The URL holds & and double quotes, and the expected argv shows it arrives as one unchanged
  // argument.
  const std::string url = "kelvars://client/windowActive?a=1&b=\"q\"";
  // pullup_type 1 gives --from 1002 and --pseudo-protocol; pullup_type 2 also adds --silent,
  // followed by an empty argument.
  const Case cases[] = {
      {1, {"--from", "1002", "--pseudo-protocol", url}},
      {2, {"--from", "1002", "--pseudo-protocol", url, "--silent", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pullup_type);
    Configure("", "a", {c.pullup_type, 0, 0});
    EXPECT_TRUE(LaunchMarketEx(url));
    ASSERT_TRUE(WaitUntil([] { return !StoreStarts().empty(); }));
    const json argv = StoreStarts().front().at("argv");
    // argv's first element, the program path, is skipped.
    EXPECT_EQ(std::vector<std::string>(argv.begin() + 1, argv.end()), c.args);
    // Stopping the store and deleting both record files makes the next case's front() record its
    // own start.
    StopStores();
    for (bool global : {false, true})
      fs::remove(PeersDir() / (std::string("10001.") + (global ? "global" : "local") + ".jsonl"));
  }
}

// ---- Links ----

class StoreLinks : public AfterInstall {
 protected:
  void SetUp() override {
    AfterInstall::SetUp();
    // COM is initialised apartment-threaded for each link test and released in TearDown.
    ASSERT_EQ(os::CoInitializeEx(nullptr, os::COINIT_APARTMENTTHREADED), os::S_OK);
  }
  void TearDown() override {
    // The injected save failure is reset before COM is released, so a test that stops midway
    // cannot leave later link saves failing.
    os::SetShellLinkSaveFailureForTesting(os::S_OK);
    os::CoUninitialize();
  }
  static std::wstring LastLnk() {
    return RegReadString(os::HKEY_CURRENT_USER, MultiInst::Instance().GetEnvKey() + L"\\Values", L"LastLnk", L"<none>");
  }
  static std::wstring Launcher() {
    return MultiInst::Instance().GetComponentDir(ComponentType::kStore) + L"\\ZeruzudEzererod.exe";
  }
};

TEST_F(StoreLinks, NamesTargetsAndArgumentsByClientType) {
  const std::wstring casual = L"Vexqo\uFF1A小游戏盒子";
  const std::wstring other = L"Mirelta Vexqo-畅玩手机软件游戏";
  struct Case {
    std::int32_t client_type;  // -1: no "ClientType" value
    std::wstring desktop_name;
  };
  // The -1 case must run first, because the loop never deletes ClientType once SetClientType has
  // written it. Client type 4 names the desktop link with the casual name; no value and 0 both use
  // the other name.
  for (const Case& c : {Case{-1, other}, Case{4, casual}, Case{0, other}}) {
    SCOPED_TRACE(c.client_type);
    if (c.client_type != -1) {
      ASSERT_TRUE(SetClientType(c.client_type));
    }
    EXPECT_EQ(GetStoreShortcutName(), c.desktop_name);
    ASSERT_TRUE(CreateSdkDesktopLinkAndMark());
    ASSERT_TRUE(CreateStoreStartMenuLink());
    os::ShellLink link;
    ASSERT_EQ(
        os::LoadShellLink(os::GetKnownFolder(os::KnownFolder::kDesktop) + L"\\" + c.desktop_name + L".lnk", &link),
        os::S_OK);
    EXPECT_EQ(link.target, Launcher());
    // The desktop and Start-menu links share the launcher target but differ in --from, "2" on the
    // desktop and "4" in the Start menu, each with a trailing blank.
    EXPECT_EQ(link.arguments, L"--from \"2\" --launch-proc-name \"DurarorEdava.exe\" ");
    EXPECT_EQ(link.description, L"");
    // The Start-menu link is looked up under the other name for every client type, casual
    // included.
    ASSERT_EQ(os::LoadShellLink(os::GetKnownFolder(os::KnownFolder::kCommonStartMenuPrograms) + L"\\" + other + L".lnk",
                                &link),
              os::S_OK);
    EXPECT_EQ(link.target, Launcher());
    EXPECT_EQ(link.arguments, L"--from \"4\" --launch-proc-name \"DurarorEdava.exe\" ");
    // LastLnk holds the desktop link's name without ".lnk", and the one-time mark is set after a
    // successful desktop link.
    EXPECT_EQ(LastLnk(), c.desktop_name);
    EXPECT_TRUE(RegistryMark(kDesktopLinkMark).IsSet());
  }
}

TEST_F(StoreLinks, ExistingFileIsReplacedAndAFailedSaveRecordsNothing) {
  const std::wstring path = os::GetKnownFolder(os::KnownFolder::kDesktop) + L"\\" + GetStoreShortcutName() + L".lnk";
  testing_support::WriteFile(os::ToHostPath(path), "not a link");
  // A save that fails: no "LastLnk", no mark, and the old file stays.
  os::SetShellLinkSaveFailureForTesting(os::HResultFromWin32(os::ERROR_DISK_FULL));
  EXPECT_FALSE(CreateSdkDesktopLinkAndMark());
  EXPECT_EQ(LastLnk(), L"<none>");
  EXPECT_FALSE(RegistryMark(kDesktopLinkMark).IsSet());
  EXPECT_EQ(testing_support::ReadFile(os::ToHostPath(path)), "not a link");

  // With saving restored, the same call replaces the non-link file with a real link and records
  // its name.
  os::SetShellLinkSaveFailureForTesting(os::S_OK);
  EXPECT_TRUE(CreateSdkDesktopLinkAndMark());
  os::ShellLink link;
  ASSERT_EQ(os::LoadShellLink(path, &link), os::S_OK);
  EXPECT_EQ(link.target, Launcher());
  EXPECT_EQ(LastLnk(), GetStoreShortcutName());
}

TEST_F(StoreLinks, AfterInstallHonoursTheMarkAndTheOptions) {
  const std::wstring desktop = os::GetKnownFolder(os::KnownFolder::kDesktop) + L"\\" + GetStoreShortcutName() + L".lnk";
  const std::wstring start_menu =
      os::GetKnownFolder(os::KnownFolder::kCommonStartMenuPrograms) + L"\\" + GetStoreShortcutName() + L".lnk";
  g_global_config->options.params.Update([](InstallParams& p) {
    p.create_desktop_link = 1;
    p.create_start_menu_link = 0;
  });
  // With the mark set, CreateLinksAfterInstall makes no desktop link even though
  // create_desktop_link is 1; the Start-menu link is absent as well, because its option is 0.
  RegistryMark(kDesktopLinkMark).Set();
  CreateLinksAfterInstall();
  EXPECT_FALSE(os::ShellLinkFileExists(desktop));  // marked: made once already
  EXPECT_FALSE(os::ShellLinkFileExists(start_menu));

  // Writing 0 under the mark's key and name clears it for the second call, which then makes both
  // links and sets the mark again.
  ASSERT_TRUE(RegWriteQword(os::HKEY_CURRENT_USER, RegistryMark(kDesktopLinkMark).key(), kDesktopLinkMark, 0));
  g_global_config->options.params.Update([](InstallParams& p) { p.create_start_menu_link = 1; });
  CreateLinksAfterInstall();
  EXPECT_TRUE(os::ShellLinkFileExists(desktop));
  EXPECT_TRUE(os::ShellLinkFileExists(start_menu));
  EXPECT_TRUE(RegistryMark(kDesktopLinkMark).IsSet());
}

}  // namespace
