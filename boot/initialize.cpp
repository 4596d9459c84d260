#include "boot/initialize.h"

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "common/telemetry/crash_handler.h"
#include "common/telemetry/report_events.h"
#include "global_config/global_config.h"
#include "impl/install/install.h"
#include "impl/install/reinstall.h"
#include "ipc/packet/ipc.h"
#include "ipc/shm/diagnostics.h"
#include "os/base/com.h"
#include "os/base/process_state.h"
#include "os/base/text.h"
#include "os/file/path.h"
#include "os/gui/headless/remote_backend.h"
#include "os/gui/session/ui_session.h"
#include "os/gui/window/window_api.h"
#include "os/kernel/cmdline.h"
#include "os/net/network.h"
#include "os/probes/probes.h"
#include "platform/elevation.h"
#include "platform/file_tree.h"
#include "platform/logger.h"
#include "platform/multi_inst.h"
#include "platform/registry_values.h"
#include "platform/report/reporter.h"
#include "platform/shell_integration.h"
#include "platform/system_probes.h"
#include "platform/text_utils.h"
#include "report/pellix/pellix_client.h"
#include "report/pellix/transport_mgr.h"
#include "tool/self_update/self_update.h"
#include "ui/core/paint_manager.h"
#include "ui/ext/extended_controls.h"
#include "ui/window/control_query.h"
#include "wrapper/frontend/folder_picker_dialog.h"
#include "wrapper/frontend/install_silent.h"
#include "wrapper/frontend/install_window.h"
#include "wrapper/frontend/sdk_window.h"
#include "wrapper/frontend/tiny_message_box.h"

namespace {

constexpr wchar_t kFirewallRuleName[] = L"Kelvars Installer";
constexpr os::DWORD kPfSecondLevelAddressTranslation = 20;
constexpr os::DWORD kPfVirtFirmwareEnabled = 21;
constexpr std::size_t kMaxPath = 260;

// Taken in step 7 of Initialize; Uninitialize reports the time since.
std::int64_t g_start_time_ns = 0;
// COM is ended in shut-down only when start-up's CoInitializeEx succeeded.
bool g_com_initialized = false;
// The firewall rules that start-up added (none when a rule of that name was
// there already, e.g. a first installer's); shut-down removes only these.
std::set<std::wstring> g_firewall_rules_added;
std::atomic<bool> g_uninitialized{false};
// Where the windows are shown: opened by start-up when a window is to be
// shown, closed by shut-down after the windows have gone.
std::unique_ptr<os::gui::UiSession> g_ui_session;
FolderPickerDialog g_folder_picker;
// Start-up refused a windowed start for want of a display.
bool g_no_display = false;
// A new process starts with nothing of a previous start-up or shut-down.
[[maybe_unused]] const bool g_reset_added = [] {
  os::AddProcessStateReset([] {
    g_start_time_ns = 0;
    g_com_initialized = false;
    g_firewall_rules_added.clear();
    g_uninitialized.store(false);
    g_no_display = false;
  });
  return true;
}();

std::thread g_env_status_thread;
std::mutex g_env_status_mutex;  // guards g_env_status_thread

std::int64_t MonotonicNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The one-entry table of the firewall rule: name -> the program's own file.
std::map<std::wstring, std::wstring> FirewallRuleTable() {
  std::wstring program = os::GetModuleFileNameW();
  if (program.size() > kMaxPath) program.resize(kMaxPath);
  return {{kFirewallRuleName, program}};
}

void SetUpSkin(os::HMODULE instance) {
  using DuiLib::CPaintManagerUI;
  DuiLib::RegisterExtendedControls();
  CPaintManagerUI::SetInstance(instance);
  CPaintManagerUI::SetResourcePath(CPaintManagerUI::GetInstancePath().GetData());
  CPaintManagerUI::SetResourceType(DuiLib::UILIB_ZIPRESOURCE);
  const os::HMODULE module = CPaintManagerUI::GetResourceInstance();
  const os::HRSRC resource = os::FindResourceW(module, os::ResourceName(102u), L"ZIPRES");
  if (!resource) return;
  const os::HRSRCDATA loaded = os::LoadResource(module, resource);
  const os::DWORD size = os::SizeofResource(module, resource);
  if (!loaded || size == 0) return;
  CPaintManagerUI::SetResourceZip(os::LockResource(loaded), size, nullptr);  // keeps a copy
  os::FreeResource(loaded);
}

// Step 13, when another installer holds the mutex.
void OnInstanceRunning() {
  g_global_config->error.Store({.exit_code = exit_code::kInstanceRunning});
  const InstallParams params = g_global_config->Params();
  const bool vexqo = g_global_config->options.sdk_product == "Sarnu";
  KLOG("another installer is running; this one ends (exit code stored: 101)");
  if (params.install_mode.value_or(0) != 2) {
    const std::wstring title = vexqo ? L"提示" : L"下载提示";
    const std::wstring text = vexqo ? L"检测到Vexqo引擎已在运行中，请稍候" : L"检测到有另一安装进程运行中。";
    ShowTinyMessageBox(nullptr, "quit_install_card", "none_card", title, text, DefaultSupportGroupConfig(), L"确认",
                       L"");
    // Windows are seen only by the process that made them here: the other
    // installer's window cannot be looked up from this one.
    const char* window_class = vexqo ? "varorud_idarova_sdk" : "varorud_idarova";
    KLOG("the window of class \"{}\" belongs to the other installer; it is not brought to the front from here",
         window_class);
  }
  ReportInstallError();
}

}  // namespace

void WriteSvidToRegistry(const std::string& device_id) {
  const std::wstring id = os::Utf8ToWide(device_id);
  const std::wstring key = MultiInst::Instance().GetEnvKey();
  RegWriteString(os::HKEY_LOCAL_MACHINE, key, L"svid", id);
  RegWriteString(os::HKEY_CURRENT_USER, key, L"svid", id);
}

void ReportEnvStatus(const std::string& source) {
  static std::once_flag board_once;
  static std::string board_vendor;
  std::call_once(board_once, [] { board_vendor = GetBaseBoardManufacturer(); });
  std::map<std::string, std::string> params{
      {"source", source},
      {"hyperv_state", std::to_string(DetectHyperV())},
      {"vt_state", os::IsProcessorFeaturePresent(kPfVirtFirmwareEnabled) ? "1" : "0"},
      {"vt_support", std::to_string(IsCpuVirtualizationSupported())},
      {"ept_state", os::IsProcessorFeaturePresent(kPfSecondLevelAddressTranslation) ? "1" : "0"},
      {"base_board_vendor", board_vendor},
  };
  kelvars_report::Reporter::GetInstance()->Report("env_status", params);
}

void EnvStatusThreadMain() { ReportEnvStatus("RuzivivEzodidori.exe"); }

void StartEnvStatusThread() {
  std::lock_guard lock(g_env_status_mutex);
  if (g_env_status_thread.joinable()) return;
  g_env_status_thread = std::thread(EnvStatusThreadMain);
}

void JoinEnvStatusThread() {
  std::thread thread;
  {
    std::lock_guard lock(g_env_status_mutex);
    thread = std::move(g_env_status_thread);
  }
  if (thread.joinable()) thread.join();
}

void RemoveInstallResourcesDir() {
  const std::wstring dir = MultiInst::Instance().GetInstallerTempDir(2);
  if (dir.empty()) return;
  RemovePathTree(dir);
}

// The channel layer's lines, in the log: nobody reads the installer's
// standard streams.
void IpcChannel(ipc::shm::diag_kind, std::string_view line) { KLOG("{}", line); }

void BringWindowToFront(os::HWND window) {
  if (!os::IsWindow(window)) return;
  os::ShowWindow(window, os::SW_SHOWNORMAL);
  os::SetForegroundWindow(window);
}

bool ShowsMainWindow() {
  const InstallParams params = g_global_config->Params();
  if (params.install_mode.value_or(0) == 2 && !NeedReinstall()) return false;
  // The SDK window shows itself in any case; the main window not when there
  // is nothing to install.
  if (g_global_config->options.install_ui == 1) return true;
  return !(IsPlatformInstalled() && !NeedReinstall());
}

// The display for the windows; false (after saying why, on the standard
// error and in the log) when a window is to be shown and none can be.
bool OpenUiSession() {
  if (!ShowsMainWindow()) return true;
  std::string why;
  g_ui_session = os::gui::UiSession::Open(&why);
  if (!g_ui_session) {
    const std::string message = fmt::format(
        "RuzivivEzodidori.exe: the installer window needs a display ({}). Nothing was installed. To install "
        "without a window, run it with --mode 2.",
        why);
    std::fputs((message + "\n").c_str(), stderr);
    KLOG("{}", message);
    g_no_display = true;
    g_global_config->error.Store({.exit_code = exit_code::kNoDisplay});
    return false;
  }
  if (os::gui::RemoteHeadless* remote = g_ui_session->remote()) {
    remote->SetQuestionHandler(DuiLib::AnswerControlQuestion);
  }
  os::SetFolderPicker(&g_folder_picker);
  return true;
}

bool Initialize(os::HMODULE instance) {
  Logger::Instance().Init("varorud_idarova", std::ios::app);
  KLOG("[cmd]: {}", os::WideToAnsi(os::GetCommandLineW()));
  ipc::shm::set_diag_sink(IpcChannel);
  // Before any request (the self-update check below is the first).
  os::CurlGlobalInit();

  MultiInst::Instance().Init(L"Kelvars");
  g_global_config->Init();
  // Before anything is started: a window that cannot be shown ends the run.
  if (!OpenUiSession()) return false;

  for (const auto& [name, program] : FirewallRuleTable()) {
    if (AddOrUpdateFirewallRule(name, program)) {
      g_firewall_rules_added.insert(name);
      KLOG("[startup] firewall rule \"{}\" added for {}", os::WideToUtf8(name), os::WideToUtf8(program));
    } else {
      KLOG("[startup] firewall rule \"{}\" kept for {} (present already, or not allowed)", os::WideToUtf8(name),
           os::WideToUtf8(program));
    }
  }

  InitAnalytics();

  g_start_time_ns = MonotonicNowNs();
  ReportInstallerStage(0, true, 0, 0);

  if (!g_global_config->options.disable_self_update) {
    if (IsNeedSelfUpdate()) {
      ReportInstallerUpdate(0, true);
      if (Update() && RunUpdatedInstaller()) {
        ReportInstallerUpdate(1, true);
        KLOG("self update, exit...");
        return false;
      }
      ReportInstallerUpdate(1, false);
    }
  } else {
    KLOG("[startup] self-update check skipped (disable-self-update)");
  }

  InstallCrashHandler();
  SetUpSkin(instance);

  const os::HRESULT hr = os::CoInitializeEx(nullptr, os::COINIT_APARTMENTTHREADED);
  g_com_initialized = os::Succeeded(hr);
  if (!g_com_initialized) KLOG("fatal: CoInitializeEx fail");

  const std::int32_t action = g_global_config->options.install_action;
  const ipc::ClientType own_type =
      action == 1 ? ipc::ClientType::kClientInstallerDownloader : ipc::ClientType::kClientInstaller;
  ipc::Init(own_type);
  KLOG("[startup] ipc client type {}", static_cast<std::int32_t>(own_type));

  if (!IsPlatformInstalled()) {
    const std::uint64_t channel =
        g_global_config->options.params.Read([](const InstallParams& p) { return p.channel_id.value_or(0); });
    const bool elevated = IsProcessElevated();
    const std::string mutex_name = InstallerInstanceMutexName(channel, action);
    const bool global = InstallerInstanceMutexGlobal(action, elevated);
    KLOG("[startup] single-instance mutex: {}{}", global ? "Global\\" : "", mutex_name);
    if (IsInstallerInstanceRunning(channel, action, elevated)) {
      OnInstanceRunning();
      return false;
    }
  } else {
    KLOG("[startup] platform installed: no single-instance test");
  }

  RemoveInstallResourcesDir();
  KLOG("[startup] done");
  return true;
}

void Uninitialize() {
  if (g_uninitialized.exchange(true)) return;
  const std::int64_t duration_ms = (MonotonicNowNs() - g_start_time_ns) / 1000000;
  KLOG("[shutdown] 1/7 stage report, duration {} ms", duration_ms);
  ReportInstallerStage(0, false, 0, static_cast<std::int32_t>(duration_ms));

  KLOG("[shutdown] 2/7 ipc");
  ipc::Uninit();

  if (g_com_initialized) {
    os::CoUninitialize();
    g_com_initialized = false;
    KLOG("[shutdown] 3/7 com uninitialized");
  } else {
    KLOG("[shutdown] 3/7 com was not initialized; nothing to end");
  }

  for (const auto& name : g_firewall_rules_added) {
    RemoveFirewallRule(name);
    KLOG("[shutdown] 4/7 firewall rule \"{}\" removed", os::WideToUtf8(name));
  }
  if (g_firewall_rules_added.empty()) KLOG("[shutdown] 4/7 no firewall rule of this process to remove");
  g_firewall_rules_added.clear();

  // The environment report may still run; it ends before the reporter
  // stops, so nothing reports into a reporter being taken down.
  JoinEnvStatusThread();
  KLOG("[shutdown] 5/7 reporter");
  kelvars_report::Reporter::GetInstance()->Stop();

  KLOG("[shutdown] 6/7 analytics transport");
  TransportMgr::GetInstance()->Stop();

  os::SetFolderPicker(nullptr);
  g_ui_session.reset();
  KLOG("[shutdown] 7/7 log end");
  Logger::Instance().Shutdown();
}

int wWinMain(os::HMODULE instance, os::HMODULE /*previous_instance*/, const wchar_t* /*command_line*/,
             int /*show_command*/) {
  if (!Initialize(instance)) {
    Uninitialize();
    return g_no_display ? exit_code::kNoDisplay : 0;
  }
  WriteSvidToRegistry(PellixClient::PellixDeviceId());
  StartEnvStatusThread();

  const InstallParams params = g_global_config->Params();
  std::shared_ptr<InstallWrapper> front;
  if (params.install_mode.value() == 2 && !NeedReinstall()) {
    front = std::make_shared<InstallSilent>();
    KLOG("front end: silent");
  } else if (g_global_config->options.install_ui == 1) {
    front = std::make_shared<SdkWindow>();
    KLOG("front end: sdk window");
  } else {
    front = std::make_shared<InstallWindow>();
    KLOG("front end: install window");
  }

  std::unique_ptr<InstallImpl> engine;
  if (NeedReinstall()) {
    engine = std::make_unique<Reinstall>(front);
    KLOG("engine: Reinstall");
  } else {
    engine = std::make_unique<Install>(front);
    KLOG("engine: Install");
  }
  front->SetEngine(std::move(engine));
  // Only the complete front end, with its engine, takes IPC messages; none
  // reaches it once Exec has returned.
  front->InitIpc();

  front->Exec();
  front->StopIpc();
  Uninitialize();

  const int code = g_global_config->error.exit_code;
  front.reset();
  return code;
}
