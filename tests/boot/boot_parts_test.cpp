// Parts of the start-up and shut-down sequence, in-process: crash logging,
// the COM balance of shut-down, the environment report against shut-down,
// the wrapper's stop rule and user controls, the self-update reply, the
// device id and the UI library's skin settings.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "boot/initialize.h"
#include "common/telemetry/crash_handler.h"
#include "common/telemetry/report_events.h"
#include "global_config/global_config.h"
#include "impl/install/install.h"
#include "impl/install/install_impl.h"
#include "impl/install/reinstall.h"
#include "ipc/packet/ipc.h"
#include "os/base/com.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "os/shell/toast.h"
#include "platform/logger.h"
#include "platform/multi_inst.h"
#include "platform/registry_values.h"
#include "platform/report/reporter.h"
#include "report/pellix/pellix_client.h"
#include "tests/support/test_machine.h"
#include "tests/support/wait.h"
#include "tool/self_update/self_update.h"
#include "ui/core/paint_manager.h"
#include "wrapper/frontend/install_silent.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {

std::string LogText() {
  Logger::Instance().Shutdown();
  return ReadFile(os::ToHostPath(Logger::Instance().LogPath()));
}

// ---- Crash logging: only what really ends the process ----

TEST(CrashLoggingDeathTest, FatalSignalAndTerminateAreLogged) {
  // Forked without exec: the child keeps this machine root and log file.
  GTEST_FLAG_SET(death_test_style, "fast");
  // The log file is known and its writer thread ended before the forks.
  Logger::Instance().Init("crash_test");
  const fs::path log = os::ToHostPath(Logger::Instance().LogPath());
  Logger::Instance().Shutdown();

  EXPECT_EXIT(
      {
        InstallCrashHandler();
        ::raise(SIGSEGV);
      },
      testing::KilledBySignal(SIGSEGV), "");
  std::string text = ReadFile(log);
  EXPECT_NE(text.find("[ExceptionHandler]: Crash!!!, exception code: 11, exception address: 0x"), std::string::npos)
      << text;

  EXPECT_DEATH(
      {
        InstallCrashHandler();
        std::terminate();
      },
      "");
  text = ReadFile(log);
  EXPECT_NE(text.find("Crash!!!, exception code: terminate"), std::string::npos) << text;
}

// An exception the program catches is no crash.
TEST(CrashLogging, CaughtExceptionIsNotLogged) {
  Logger::Instance().Init("crash_test");
  InstallCrashHandler();
  try {
    throw std::runtime_error("handled");
  } catch (const std::exception& e) {
    KLOG("caught: {}", e.what());
  }
  const std::string text = LogText();
  EXPECT_NE(text.find("caught: handled"), std::string::npos);
  EXPECT_EQ(text.find("Crash!!!"), std::string::npos) << text;
}

// ---- Shut-down ----

// Start-up that ended before COM (the self-update hand-over) must not end
// a COM it never started.
TEST(ShutDown, EndsComOnlyWhenStartUpStartedIt) {
  MultiInst::Instance().Init(L"Kelvars");
  const std::uint64_t before = os::ComUnbalancedUninitCount();
  Uninitialize();
  EXPECT_EQ(os::ComUnbalancedUninitCount(), before);
  EXPECT_EQ(os::ComInitCount(), 0);
}

class RecordingSink : public kelvars_report::ReportSink {
 public:
  void OnReport(const std::string& event, const kelvars_report::ReportParams& params) override {
    std::lock_guard lock(mutex);
    events.emplace_back(event, params);
  }
  std::mutex mutex;
  std::vector<std::pair<std::string, kelvars_report::ReportParams>> events;
};

// The environment report runs on its own thread and takes as long as the
// board probe; shut-down waits for it, so the event is reported before the
// reporter stops and never into a reporter being taken down.
TEST(ShutDown, WaitsForTheEnvironmentReport) {
  MultiInst::Instance().Init(L"Kelvars");
  const fs::path system32 = os::ToHostPath(os::GetKnownFolder(os::KnownFolder::kSystem));
  WriteFile(system32 / "wmic", "#!/bin/sh\nsleep 1\nprintf 'Manufacturer\\r\\r\\nSlowBoard\\r\\r\\n'\n");
  fs::permissions(system32 / "wmic", fs::perms::owner_all);
  auto sink = std::make_shared<RecordingSink>();
  kelvars_report::Reporter::GetInstance()->AddSink(sink);

  StartEnvStatusThread();
  Uninitialize();

  std::lock_guard lock(sink->mutex);
  const auto it =
      std::find_if(sink->events.begin(), sink->events.end(), [](const auto& e) { return e.first == "env_status"; });
  ASSERT_NE(it, sink->events.end()) << "the report came after shut-down";
  EXPECT_EQ(it->second.at("base_board_vendor"), "SlowBoard");
  EXPECT_EQ(it->second.at("source"), "RuzivivEzodidori.exe");
  EXPECT_EQ(it->second.size(), 6u);
}

// ---- The wrapper's stop ----

// An engine whose run ends in a final state only when told to.
class HeldEngine : public InstallImpl {
 public:
  HeldEngine(const std::shared_ptr<IInstallNotify>& notify, bool honours_cancel)
      : InstallImpl(notify), honours_cancel_(honours_cancel) {}
  std::int32_t Run() override {
    SetState(InstallState::kDownloading);
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return cancelled_; });
    lock.unlock();
    g_global_config->error.exit_code = 102;
    NotifyCancel();
    return 102;
  }
  void Cancel() override {
    if (!honours_cancel_) return;
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    wake_.notify_all();
  }
  void Pause() override { ++pauses; }
  void Resume() override { ++resumes; }
  std::atomic<int> pauses{0}, resumes{0};

 private:
  bool honours_cancel_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool cancelled_ = false;
};

// A silent front end whose Exec only starts the engine (the test stops it).
class TestFront : public InstallSilent {
 public:
  void Start() { StartInstallThread(); }
};

struct StopCase {
  const char* name;
  bool honours_cancel;
  std::int32_t code_before;
  std::int32_t code_after;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class WrapperStop : public testing::TestWithParam<StopCase> {};

TEST_P(WrapperStop, JoinsAFinishedRunOrDetachesAfterThreeSeconds) {
  const StopCase& c = GetParam();
  MultiInst::Instance().Init(L"Kelvars");
  Logger::Instance().Init("varorud_idarova");
  auto front = std::make_shared<TestFront>();
  auto engine = std::make_unique<HeldEngine>(front, c.honours_cancel);
  front->SetEngine(std::move(engine));
  g_global_config->error.exit_code = c.code_before;
  front->Start();
  // Let the run begin (the engine leaves state 0).
  testing_support::WaitUntil([&] { return front->engine()->state() != 0; }, std::chrono::seconds(5));

  const auto start = std::chrono::steady_clock::now();
  front->StopInstallTask();
  const auto waited = std::chrono::steady_clock::now() - start;
  front->StopInstallTask();  // once per front end: nothing more

  EXPECT_TRUE(front->done());
  const std::string log = LogText();
  if (c.honours_cancel) {
    EXPECT_LT(waited, std::chrono::seconds(3));
    EXPECT_NE(log.find("install_task exit, success"), std::string::npos) << log;
    EXPECT_EQ(g_global_config->error.exit_code.load(), 102);  // the engine's cancel
  } else {
    EXPECT_GE(waited, std::chrono::milliseconds(2900));
    EXPECT_NE(log.find(fmt::format("install_task exit, error_code: {}", c.code_before)), std::string::npos) << log;
    EXPECT_EQ(g_global_config->error.exit_code.load(), c.code_after);
    EXPECT_EQ(log.find("install_task exit, success"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WrapperStop,
                         testing::Values(StopCase{"Finished", true, 0, 102}, StopCase{"StuckSuccess", false, 0, 103},
                                         StopCase{"StuckCancelled", false, 102, 103},
                                         StopCase{"StuckFailed", false, 5, 5}),
                         [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

InstallCtrl Ctrl(std::int32_t code, std::optional<std::string> app_id = std::nullopt,
                 std::optional<std::string> source = std::nullopt) {
  InstallCtrl ctrl;
  ctrl.code = code;
  ctrl.app_id = std::move(app_id);
  ctrl.source = std::move(source);
  return ctrl;
}

TEST(WrapperControl, ActsOnlyForItsOwnAppAndSource) {
  MultiInst::Instance().Init(L"Kelvars");
  auto front = std::make_shared<TestFront>();
  auto engine = std::make_unique<HeldEngine>(front, true);
  HeldEngine* raw = engine.get();
  front->SetEngine(std::move(engine));
  // app_id and sdk_product are empty here: absent keys match them.
  front->OnUserInstallCtrl(Ctrl(1));
  EXPECT_EQ(raw->pauses, 1);
  front->OnUserInstallCtrl(Ctrl(0, "", ""));
  EXPECT_EQ(raw->resumes, 1);
  front->OnUserInstallCtrl(Ctrl(1, "com.other"));
  front->OnUserInstallCtrl(Ctrl(1, std::nullopt, "Sarnu"));
  front->OnUserInstallCtrl(Ctrl(7));
  EXPECT_EQ(raw->pauses, 1);
  EXPECT_EQ(raw->resumes, 1);
  EXPECT_FALSE(front->done());
  front->OnUserInstallCtrl(Ctrl(2));
  EXPECT_TRUE(front->done());
}

// The front end's IPC handlers, reached through the installer's own channel.
TEST(WrapperControl, IpcMessagesReachTheFrontEnd) {
  MultiInst::Instance().Init(L"Kelvars");
  Logger::Instance().Init("varorud_idarova");
  ipc::Init(ipc::ClientType::kClientInstaller);
  auto front = std::make_shared<TestFront>();
  auto engine = std::make_unique<HeldEngine>(front, true);
  HeldEngine* raw = engine.get();
  front->SetEngine(std::move(engine));
  ASSERT_TRUE(front->InitIpc());

  auto send = [](std::int32_t msg_id, const nlohmann::json& data) {
    return ipc::SendPacket(ipc::MakeIpcPacket(ipc::ClientType::kClientInstaller, msg_id, data, true));
  };
  ASSERT_TRUE(send(50002, {{"code", "pause"}}));  // unreadable: logged, nothing done
  ASSERT_TRUE(send(50004, {{"app_id", "com.x"}, {"pseudo_protocol", "kelvars://client/windowActive"}}));
  ASSERT_TRUE(send(50002, {{"code", 1.0}}));
  testing_support::WaitUntil([&] { return raw->pauses != 0; }, std::chrono::seconds(10));
  EXPECT_EQ(raw->pauses, 1);
  ipc::Uninit();
  const std::string log = LogText();
  EXPECT_NE(log.find("Json parse error, please check InstallCtrl, "), std::string::npos) << log;
  EXPECT_NE(log.find("InstallParamsChange: {\"app_id\":\"com.x\""), std::string::npos) << log;
  EXPECT_NE(log.find("[user-ctrl] pause"), std::string::npos);
}

// ---- The engine in its least form ----

TEST(Engine, RunAnnouncesTheStartThenFailsHonestly) {
  MultiInst::Instance().Init(L"Kelvars");
  Logger::Instance().Init("varorud_idarova");
  auto front = std::make_shared<TestFront>();
  // A repair without the store UI library's backup fails with 9.
  Reinstall quiet(front);
  g_global_config->options.show_install_tips = false;
  EXPECT_EQ(quiet.Run(), 9);
  EXPECT_EQ(quiet.state(), 100);
  EXPECT_EQ(g_global_config->error.exit_code.load(), 9);
  EXPECT_GT(g_global_config->run.install_start_time.load(), 0);
  EXPECT_TRUE(front->done());  // the silent front end saw the final state
  EXPECT_TRUE(os::toast_center::List().empty());

  g_global_config->options.show_install_tips = true;
  Reinstall tipped(front);
  tipped.Cancel();  // the toast comes with the start; the repair ends there
  tipped.Run();
  const auto toasts = os::toast_center::List();
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_NE(toasts[0].xml.find(L"Mirelta Vexqo开始下载"), std::wstring::npos);
  EXPECT_NE(toasts[0].xml.find(L"Mirelta Vexqo将为您在电脑上启动手机软件，请稍候"), std::wstring::npos);

  // A cancel before the end gives 101 with 102.
  Install cancelled(front);
  cancelled.Cancel();
  cancelled.Run();
  EXPECT_EQ(cancelled.state(), 101);
  EXPECT_EQ(g_global_config->error.exit_code.load(), 102);

  const std::string log = LogText();
  EXPECT_NE(log.find("[NotifyStart]: NotifyStart"), std::string::npos);
  EXPECT_NE(log.find("[BadExit]: repair cancelled"), std::string::npos);
}

// This test program carries no codec resource: the failure path.
TEST(Engine, ReleaseUnzipToolFailureGivesEight) {
  MultiInst::Instance().Init(L"Kelvars");
  Logger::Instance().Init("varorud_idarova");
  const StepResult result = ReleaseUnzipTool(UnzipToolPath());
  EXPECT_EQ(result.exit_code, 8);
  EXPECT_EQ(result.detail_code_0, 1813);
  EXPECT_NE(result.error_message.value_or("").find("install-resources\\7za.dll"), std::string::npos);
  const std::string log = LogText();
  EXPECT_NE(log.find("ReleaseRC false, file path: "), std::string::npos) << log;
  EXPECT_NE(log.find("install-resources\\7za.dll, native code: 1813"), std::string::npos) << log;
}

// ---- Self-update reply ----

TEST(SelfUpdateReply, NeedsSuccessAndAWholePolicy) {
  struct Case {
    const char* body;
    bool need;
  };
  const Case cases[] = {
      {R"({"msg":"SUCCESS","data":{"need_update":1,"policy_id":7,"supply_id":3,"download_url":"U"}})", true},
      {R"({"msg":"SUCCESS","data":{"need_update":true,"policy_id":7,"supply_id":3,"download_url":"U"}})", true},
      {R"({"msg":"SUCCESS","data":{"need_update":1.9,"policy_id":7,"supply_id":3,"download_url":"U"}})", true},
      {R"({"msg":"SUCCESS","data":{"need_update":2,"policy_id":7,"supply_id":3,"download_url":"U"}})", false},
      {R"({"msg":"success","data":{"need_update":1,"policy_id":7,"supply_id":3,"download_url":"U"}})", false},
      {R"({"msg":"SUCCESS ","data":{"need_update":1,"policy_id":7,"supply_id":3,"download_url":"U"}})", false},
      {R"({"msg":"SUCCESS","data":{"need_update":1,"supply_id":3,"download_url":"U"}})", false},
      {R"({"msg":"SUCCESS","data":{"need_update":"1","policy_id":7,"supply_id":3,"download_url":"U"}})", false},
      // An integer that no int holds makes the reply unreadable.
      {R"({"msg":"SUCCESS","data":{"need_update":1e300,"policy_id":7,"supply_id":3,"download_url":"U"}})", false},
      {R"({"msg":"SUCCESS","data":{"need_update":1,"policy_id":2147483648,"supply_id":3,"download_url":"U"}})", false},
      {R"({"msg":"SUCCESS","data":{"need_update":1,"policy_id":7,"supply_id":-2147483648.5,"download_url":"U"}})",
       true},
      {R"(not json)", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseSelfUpdateReply(c.body), c.need) << c.body;
}

TEST(SelfUpdateReply, TestHostWhenApiDebugMode) {
  MultiInst::Instance().Init(L"Kelvars");
  EXPECT_EQ(SelfUpdatePolicyUrl(), "https://api.kelvars.example/pc_vxq/pcvxq_get_downloader_policy");
  ASSERT_TRUE(RegWriteQword(os::HKEY_CURRENT_USER, MultiInst::Instance().product_key(), L"api_debug_mode", 1));
  EXPECT_EQ(SelfUpdatePolicyUrl(), "https://api-test.kelvars.example/pc_vxq/pcvxq_get_downloader_policy");
}

// ---- UI library skin settings ----

TEST(SkinSettings, ZipCopiedOnceAndPathsEndInABackslash) {
  using DuiLib::CPaintManagerUI;
  EXPECT_TRUE(CPaintManagerUI::GetInstancePath().IsEmpty());
  CPaintManagerUI::SetInstance(os::GetModuleHandleW(nullptr));
  const DuiLib::CUIString dir = CPaintManagerUI::GetInstancePath();
  ASSERT_FALSE(dir.IsEmpty());
  EXPECT_EQ(dir.view().back(), L'\\');
  CPaintManagerUI::SetResourcePath(L"C:\\skin");
  EXPECT_EQ(CPaintManagerUI::GetResourcePath().view(), L"C:\\skin\\");
  CPaintManagerUI::SetResourcePath(L"C:\\skin/");
  EXPECT_EQ(CPaintManagerUI::GetResourcePath().view(), L"C:\\skin/");

  EXPECT_FALSE(CPaintManagerUI::IsCachedResourceZip());
  std::string bytes = "PK\x03\x04zip";
  CPaintManagerUI::SetResourceZip(bytes.data(), bytes.size(), nullptr);
  bytes[0] = 'X';  // the library keeps its own copy
  const std::string other = "second";
  CPaintManagerUI::SetResourceZip(other.data(), other.size(), nullptr);
  EXPECT_EQ(CPaintManagerUI::GetResourceZip().view(), L"membuffer");
  const auto& kept = CPaintManagerUI::GetResourceZipBuffer();
  EXPECT_EQ(std::string(kept.begin(), kept.end()), std::string("PK\x03\x04zip"));
}

}  // namespace
