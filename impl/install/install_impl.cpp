/*
 * Implements the engine base that every install engine shares. It keeps a run-control word (run,
 * paused, cancelled) under a mutex and condition variable, and an atomic install state whose final
 * values are stored under a second mutex so that waiters cannot miss them. The Notify* steps move
 * the state forward, publish a status to the SDK, send telemetry and hand a record to the front
 * end through a weak reference. BadExit is the failure path: it stores the outcome in
 * GlobalConfig, may clear the product keys and ends in NotifyCancel or NotifyError. NotifyStart
 * stamps the wall-clock start that StoreRunDuration later subtracts.
 */
#include "impl/install/install_impl.h"

#include <fmt/xchar.h>

#include <array>
#include <optional>
#include <vector>

#include "common/telemetry/report_events.h"
#include "global_config/global_config.h"
#include "impl/install/install.h"
#include "impl/install/install_state_publisher.h"
#include "os/base/system.h"
#include "os/file/path.h"
#include "os/registry/registry.h"
#include "platform/logger.h"
#include "platform/multi_inst.h"
#include "platform/registry_values.h"
#include "platform/report/reporter.h"
#include "toast/system_toast.h"

namespace {

constexpr wchar_t kStoreName[] = L"Mirelta Vexqo";

// Wall-clock time as 100-ns file-time ticks; unlike SteadyNowNs it can jump when the system clock
// is changed, which is why StoreRunDuration checks that now is later than start.
std::int64_t SystemTicksNow() { return static_cast<std::int64_t>(os::GetSystemTimeAsFileTime()); }

// The run's duration in 100-ns ticks since NotifyStart (0 before it).
void StoreRunDuration() {
  const std::int64_t start = g_global_config->run.install_start_time;
  const std::int64_t now = SystemTicksNow();
  // A missing start (0) or a clock that went backwards gives 0; e.g. start 10,000,000 and now
  // 40,000,000 store 30,000,000 ticks, three seconds.
  g_global_config->run.install_elapsed = start > 0 && now > start ? now - start : 0;
}

}  // namespace

// Monotonic nanoseconds used for stage durations; only the difference between two calls has
// meaning.
std::int64_t SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void ClearProductKeysAfterFailure() {
  const MultiInst& inst = MultiInst::Instance();
  const std::wstring product = inst.GetRegistryKey(ComponentType::kOther);
  struct Kept {
    std::wstring key;
    const wchar_t* name;
  };
  const std::array<Kept, 4> kept = {Kept{product, L"api_debug_mode"}, Kept{product, L"ChannelId"},
                                    Kept{product, L"InstallSource"}, Kept{inst.GetEnvKey(), L"svid"}};
  // Each root is handled on its own: the kept values are read before the tree is deleted, then
  // each one that existed is written back with its original type and data, and one absent before
  // stays absent.
  for (os::HKEY root : {os::HKEY_LOCAL_MACHINE, os::HKEY_CURRENT_USER}) {
    std::vector<std::optional<os::RegValue>> saved;
    for (const Kept& k : kept) saved.push_back(os::RegGetValue(root, k.key, k.name));
    DeleteRegKeyTree(root, product);
    for (std::size_t i = 0; i < kept.size(); ++i) {
      if (saved[i]) os::RegPutValue(root, kept[i].key, kept[i].name, saved[i]->type, saved[i]->data);
    }
  }
}

InstallImpl::InstallImpl(const std::shared_ptr<IInstallNotify>& notify)
    : notify_(notify), unzip_tool_path_(UnzipToolPath()) {}

RunControl InstallImpl::run_control() const {
  std::lock_guard lock(control_mutex_);
  return run_control_;
}

void InstallImpl::SetRunControl(RunControl control) {
  {
    std::lock_guard lock(control_mutex_);
    run_control_ = control;
  }
  // The waiters are woken after the lock is released, so they do not wake only to block on the
  // mutex.
  control_condition_.notify_all();
}

bool InstallImpl::ChangeRunControl(RunControl from, RunControl to) {
  {
    std::lock_guard lock(control_mutex_);
    // A compare-and-set: a control that another thread has already changed, such as a cancel, is
    // not overwritten by a transition that expected the earlier value.
    if (run_control_ != from) return false;
    run_control_ = to;
  }
  control_condition_.notify_all();
  return true;
}

bool InstallImpl::WaitWhilePaused() {
  std::unique_lock lock(control_mutex_);
  // The predicate absorbs spurious wakeups and returns at once when not paused; the result tells
  // whether the pause ended in a cancel rather than in a resume.
  control_condition_.wait(lock, [this] { return run_control_ != RunControl::kPaused; });
  return run_control_ == RunControl::kCancelled;
}

bool InstallImpl::WaitCancelledFor(std::chrono::milliseconds d) {
  std::unique_lock lock(control_mutex_);
  // False when d elapses with no cancel; true as soon as a cancel is seen, possibly well before d.
  return control_condition_.wait_for(lock, d, [this] { return run_control_ == RunControl::kCancelled; });
}

void InstallImpl::SetState(InstallState state) {
  std::int32_t current = state_.load();
  // On failure compare_exchange_weak reloads current, so the loop retries until the store succeeds
  // or another thread has stored a final state, which then wins.
  while (!::IsFinalState(current) && !state_.compare_exchange_weak(current, static_cast<std::int32_t>(state))) {
  }
}

void InstallImpl::SetFinalState(InstallState state) {
  {
    std::lock_guard lock(state_mutex_);
    // Storing under state_mutex_ closes the gap between a waiter's predicate check and its sleep,
    // so WaitForFinalState cannot miss this broadcast.
    state_.store(static_cast<std::int32_t>(state));
  }
  state_condition_.notify_all();
}

bool InstallImpl::WaitForFinalState(std::chrono::steady_clock::time_point deadline) const {
  std::unique_lock lock(state_mutex_);
  return state_condition_.wait_until(lock, deadline, [this] { return IsFinalState(); });
}

void InstallImpl::Notify(const InstallStateInfo& info) const {
  if (auto notify = Notifier()) notify->OnInstallState(info);
}

void InstallImpl::PublishStatus(std::string_view status, float percent, const std::string& completed,
                                const std::string& total) const {
  const std::string app_id =
      g_global_config->options.params.Read([](const InstallParams& p) { return p.app_id.value_or(""); });
  // With install_action 1, the SDK message takes a package name built from sdk_product instead of
  // app_id; an unset app_id is sent as an empty string.
  SendInstallStateToSdk(status, g_global_config->options.install_action == 1, g_global_config->options.sdk_product,
                        app_id, g_global_config->options.rid, percent, completed, total);
}

void InstallImpl::NotifyStart() {
  KLOG("NotifyStart");
  SetState(InstallState::kStarted);
  g_global_config->run.install_start_time = SystemTicksNow();
  if (g_global_config->options.show_install_tips) {
    system_toast::ShowToast(fmt::format(L"{}开始下载", kStoreName),
                            fmt::format(L"{}将为您在电脑上启动手机软件，请稍候", kStoreName));
  }
  Notify(MakeStateInfo(InstallState::kStarted));
}

void InstallImpl::NotifyInstallStart() {
  KLOG("NotifyInstallStart");
  // The steady-clock stamp that NotifyInstallEnd subtracts to report the length of the install
  // stage.
  install_stage_start_ns_ = SteadyNowNs();
  SetState(InstallState::kInstallStart);
  PublishStatus("BeginInstall");
  ReportInstallEvent("installer_install_start");
  Notify(MakeStateInfo(InstallState::kInstallStart));
}

void InstallImpl::NotifyInstalling(std::uint64_t index, std::int32_t component_type) {
  KLOG("NotifyInstalling");
  SetState(InstallState::kInstalling);
  PublishStatus("Installing");
  if (component_type == static_cast<std::int32_t>(ComponentType::kVirtualization)) ReportInstallEvent("engine_install");
  const std::size_t count = ComponentCount();
  InstallStateInfo info = MakeStateInfo(InstallState::kInstalling);
  info.component_type = component_type;
  // E.g. index 1 of count 4 gives 2 / 4 x 100 = 50; a count of 0 gives 0 instead of dividing by
  // zero.
  info.percent = count == 0 ? 0.0 : static_cast<double>(index + 1) / static_cast<double>(count) * 100.0;
  info.component_count = count;
  Notify(info);
}

void InstallImpl::NotifyInstallEnd() {
  KLOG("NotifyInstallEnd");
  SetState(InstallState::kInstalled);
  PublishStatus("Installed");
  // Nanoseconds to milliseconds: a stage of 2,500,000,000 ns reports 2500.
  ReportInstallComplete(static_cast<std::int32_t>((SteadyNowNs() - install_stage_start_ns_) / 1000000));
  Notify(MakeStateInfo(InstallState::kInstalled));
}

void InstallImpl::NotifyComplete() {
  KLOG("NotifyComplete");
  // The duration is stored before the final state is broadcast, so a thread woken in
  // WaitForFinalState already sees it.
  StoreRunDuration();
  SetFinalState(InstallState::kComplete);
  Notify(MakeStateInfo(InstallState::kComplete));
}

void InstallImpl::NotifyError() {
  KLOG("NotifyError");
  // The state is read before SetFinalState replaces it with 100, so the status and the failure
  // report name the stage reached: states below 5 publish "error", later ones "InstallError".
  const std::int32_t state = this->state();
  PublishStatus(state < static_cast<std::int32_t>(InstallState::kInstallStart) ? "error" : "InstallError");
  ReportStageFailed(state);
  SetFinalState(InstallState::kError);
  Notify(MakeStateInfo(InstallState::kError));
}

void InstallImpl::NotifyCancel() {
  KLOG("NotifyCancel");
  PublishStatus("removed");
  ReportStageCancelled(state());
  SetFinalState(InstallState::kCancelled);
  Notify(MakeStateInfo(InstallState::kCancelled));
}

std::int32_t InstallImpl::BadExit(std::string_view message, const StepResult& failure) {
  KLOG("{}", message);
  // The recovered details form the base, and the failing step's own result is merged over them.
  StepResult outcome = recovered_;
  outcome.Merge(failure);
  g_global_config->error.Store(outcome);
  // Only a run on a machine without the platform clears the product keys
  // (what it left half-written). A platform installed when this process
  // started, whether it needs repair or not, keeps its registration: a run
  // that failed before changing anything must not undo an earlier install.
  if (!IsPlatformInstalled()) ClearProductKeysAfterFailure();
  StoreRunDuration();
  if (outcome.exit_code == exit_code::kCancelled) {
    NotifyCancel();
  } else {
    NotifyError();
  }
  return outcome.exit_code;
}
