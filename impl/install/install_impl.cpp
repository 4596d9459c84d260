#include "impl/install/install_impl.h"

#include <fmt/xchar.h>

#include "common/telemetry/report_events.h"
#include "global_config/global_config.h"
#include "impl/install/exit_code.h"
#include "impl/install/install.h"
#include "os/system.h"
#include "platform/logger.h"
#include "platform/multi_inst.h"
#include "platform/registry.h"
#include "toast/system_toast.h"

namespace {
constexpr wchar_t kStoreName[] = L"Mirelta Vexqo";
}

InstallImpl::InstallImpl(const std::shared_ptr<IInstallNotify>& notify)
    : notify_(notify), unzip_tool_path_(UnzipToolPath()) {}

std::int32_t InstallImpl::state() const {
  std::lock_guard lock(state_mutex_);
  return state_;
}

RunControl InstallImpl::run_control() const {
  std::lock_guard lock(control_mutex_);
  return run_control_;
}

bool InstallImpl::IsFinalState() const { return ::IsFinalState(state()); }

void InstallImpl::SetState(InstallState state) {
  {
    std::lock_guard lock(state_mutex_);
    state_ = static_cast<std::int32_t>(state);
  }
  state_condition_.notify_all();
}

void InstallImpl::Notify(const InstallStateInfo& info) const {
  if (auto notify = Notifier()) notify->OnInstallState(info);
}

void InstallImpl::Cancel() {
  {
    std::lock_guard lock(control_mutex_);
    run_control_ = RunControl::kCancelled;
  }
  control_condition_.notify_all();
}

void InstallImpl::Pause() {
  std::lock_guard lock(control_mutex_);
  if (run_control_ == RunControl::kRun) run_control_ = RunControl::kPaused;
}

void InstallImpl::Resume() {
  {
    std::lock_guard lock(control_mutex_);
    if (run_control_ == RunControl::kPaused) run_control_ = RunControl::kRun;
  }
  control_condition_.notify_all();
}

bool InstallImpl::Cancelled() const { return run_control() == RunControl::kCancelled; }

void InstallImpl::NotifyStart() {
  KLOG("NotifyStart");
  SetState(InstallState::kStarted);
  g_global_config->install_start_time = static_cast<std::int64_t>(os::GetSystemTimeAsFileTime());
  if (g_global_config->show_install_tips) {
    system_toast::ShowToast(fmt::format(L"{}开始下载", kStoreName),
                            fmt::format(L"{}将为您在电脑上启动手机软件，请稍候", kStoreName));
  }
  Notify(MakeStateInfo(InstallState::kStarted));
}

namespace {
std::int64_t ElapsedSinceStart() {
  const std::int64_t start = g_global_config->install_start_time;
  const auto now = static_cast<std::int64_t>(os::GetSystemTimeAsFileTime());
  return start > 0 && now > start ? now - start : 0;
}
}  // namespace

void InstallImpl::NotifyError(std::int32_t code) {
  g_global_config->exit_code = code;
  g_global_config->install_elapsed = ElapsedSinceStart();
  SetState(InstallState::kError);
  Notify(MakeStateInfo(InstallState::kError));
}

void InstallImpl::NotifyCancel() {
  g_global_config->exit_code = exit_code::kCancelled;
  SetState(InstallState::kCancelled);
  Notify(MakeStateInfo(InstallState::kCancelled));
}

bool InstallImpl::RunUnavailable(const char* engine) {
  NotifyStart();
  KLOG("{}: component install is not available yet; no component is fetched, downloaded or installed", engine);
  if (Cancelled()) {
    NotifyCancel();
  } else {
    NotifyError(exit_code::kUpdateServiceUnreachable);
  }
  return false;
}

void InstallImpl::NotifyComplete() {
  g_global_config->install_elapsed = ElapsedSinceStart();
  SetState(InstallState::kComplete);
  Notify(MakeStateInfo(InstallState::kComplete));
}

bool InstallImpl::WaitWhilePaused() {
  std::unique_lock lock(control_mutex_);
  control_condition_.wait(lock, [this] { return run_control_ != RunControl::kPaused; });
  return run_control_ == RunControl::kCancelled;
}

bool InstallImpl::WaitCancelledFor(std::chrono::milliseconds d) {
  std::unique_lock lock(control_mutex_);
  return control_condition_.wait_for(lock, d, [this] { return run_control_ == RunControl::kCancelled; });
}

void InstallImpl::PublishStatus(const std::string& status, float percent, const std::string& completed,
                                const std::string& total) {
  KLOG("install state to sdk: {}, percent {}, {}/{}", status, percent, completed, total);
}

void InstallImpl::NotifyInstallStart() {
  KLOG("NotifyInstallStart");
  install_stage_start_ = std::chrono::steady_clock::now();
  SetState(InstallState::kInstallStart);
  PublishStatus("BeginInstall");
  ReportInstallEvent("installer_install_start");
  Notify(MakeStateInfo(InstallState::kInstallStart));
}

void InstallImpl::NotifyInstalling(std::uint64_t index, std::uint64_t count, std::int32_t type) {
  KLOG("NotifyInstalling");
  SetState(InstallState::kInstalling);
  PublishStatus("Installing");
  if (type == 2) ReportInstallEvent("engine_install");
  InstallStateInfo info = MakeStateInfo(InstallState::kInstalling);
  info.component_type = type;
  info.percent = count == 0 ? 100.0 : (static_cast<double>(index) + 1) / static_cast<double>(count) * 100;
  info.component_count = count;
  Notify(info);
}

void InstallImpl::NotifyInstallEnd() {
  KLOG("NotifyInstallEnd");
  SetState(InstallState::kInstalled);
  PublishStatus("Installed");
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                        install_stage_start_)
                      .count();
  ReportInstallEvent("installer_install_complete",
                     {{"error_code", std::to_string(g_global_config->exit_code.load())},
                      {"result", "0"},
                      {"duration", std::to_string(ms)}});
  Notify(MakeStateInfo(InstallState::kInstalled));
}

std::int32_t InstallImpl::BadExit(const std::string& message) {
  KLOG("{}", message);
  if (!NeedReinstall()) {
    const std::wstring key = MultiInst::Instance().GetRegistryKey(ComponentType::kOther);
    DeleteRegKeyTree(os::HKEY_LOCAL_MACHINE, key);
    DeleteRegKeyTree(os::HKEY_CURRENT_USER, key);
  }
  const std::int32_t code = g_global_config->exit_code;
  if (code == exit_code::kCancelled) {
    PublishStatus("removed");
    NotifyCancel();
  } else {
    PublishStatus(state() < static_cast<std::int32_t>(InstallState::kInstallStart) ? "error" : "InstallError");
    NotifyError(code);
  }
  return g_global_config->exit_code;
}
