#include "impl/install/install_impl.h"

#include <fmt/xchar.h>

#include "global_config/global_config.h"
#include "impl/install/exit_code.h"
#include "impl/install/install.h"
#include "os/base/system.h"
#include "platform/logger.h"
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
