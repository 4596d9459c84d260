#include "wrapper/frontend/install_silent.h"

#include "common/telemetry/report_events.h"
#include "global_config/global_config.h"
#include "os/base/text.h"
#include "platform/logger.h"
#include "platform/report/reporter.h"

void InstallSilent::SignalDone() {
  // Notified under the lock: the waiter cannot return (and its owner end
  // the front end) before this thread is done with the condition.
  std::lock_guard lock(mutex_);
  done_.exchange(true);
  condition_.notify_all();
}

void InstallSilent::StopInstallTask() {
  InstallWrapper::StopInstallTask();
  SignalDone();
}

bool InstallSilent::RunEngineAndWait() {
  if (!engine()) {
    KLOG("no install engine; nothing to run");
    return false;
  }
  StartInstallThread();
  {
    std::unique_lock lock(mutex_);
    condition_.wait(lock, [this] { return done_.load(); });
  }
  // Read before Exec's own stop, which counts as a stop too.
  const bool completed = completed_.load();
  StopInstallTask();
  return completed;
}

void InstallSilent::Exec() {
  ReportInstallEvent("common_action", {{"state", "start"}});
  if (!IsPlatformInstalled()) {
    const bool completed = RunEngineAndWait();
    if (g_global_config->options.install_action == 1) return;
    if (completed) {
      CreateLinksAfterInstall();
    } else {
      KLOG("the run did not complete; no shortcuts are created");
    }
    return;
  }
  OnInstallState(MakeStateInfo(InstallState::kComplete));
}

void InstallSilent::HandleInstallState(const InstallStateInfo& info) {
  switch (info.kind) {
    case static_cast<std::int32_t>(InstallState::kComplete): {
      ReportInstallEvent("common_action", {{"state", "complete"}});
      if (stop_requested()) {
        // The engine ran on after a stop: the user asked for no store.
        KLOG("the run completed after a stop; the store is not opened");
      } else {
        completed_.exchange(true);
        const std::int32_t pullup =
            g_global_config->options.params.Read([](const InstallParams& p) { return p.pullup_type.value_or(1); });
        if (pullup != 0) LaunchMarketAfterInstall();
      }
      SignalDone();
      break;
    }
    case static_cast<std::int32_t>(InstallState::kError):
    case static_cast<std::int32_t>(InstallState::kCancelled):
      ReportInstallError();
      SignalDone();
      break;
    default:
      break;
  }
}
