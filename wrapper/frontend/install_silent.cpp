#include "wrapper/frontend/install_silent.h"

#include "platform/report/reporter.h"
#include "common/telemetry/report_events.h"
#include "global_config/global_config.h"
#include "os/base/text.h"
#include "platform/logger.h"

namespace {

void ReportCommonAction(const char* state) {
  std::map<std::string, std::string> params{{"state", state}};
  AddInstallCommonParams(params);
  kelvars_report::Reporter::GetInstance()->Report("common_action", params);
}

}  // namespace

void InstallSilent::SignalDone() {
  {
    std::lock_guard lock(mutex_);
    done_.exchange(true);
  }
  condition_.notify_all();
}

void InstallSilent::RunEngineAndWait() {
  if (!engine_) {
    KLOG("no install engine; nothing to run");
    return;
  }
  StartInstallThread();
  {
    std::unique_lock lock(mutex_);
    condition_.wait(lock, [this] { return done_.load(); });
  }
  StopInstallTask();
}

void InstallSilent::Exec() {
  ReportCommonAction("start");
  if (!IsPlatformInstalled()) {
    RunEngineAndWait();
    if (g_global_config->install_action != 1) CreateLinksAfterInstall();
    return;
  }
  OnInstallState(MakeStateInfo(InstallState::kComplete));
}

void InstallSilent::HandleInstallState(const InstallStateInfo& info) {
  switch (info.kind) {
    case static_cast<std::int32_t>(InstallState::kComplete): {
      ReportCommonAction("complete");
      const std::int32_t pullup =
          g_global_config->params.Read([](const InstallParams& p) { return p.pullup_type.value_or(1); });
      if (pullup != 0) LaunchMarketAfterInstall();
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

void CreateLinksAfterInstall() {
  const InstallParams p = g_global_config->Params();
  KLOG(
      "CreateLinksAfterInstall: shortcut creation is not available yet (create-desktop-link: {}, "
      "create-start-menu-link: {})",
      p.create_desktop_link.value_or(0), p.create_start_menu_link.value_or(0));
}

void LaunchMarketAfterInstall() {
  const std::string protocol =
      g_global_config->params.Read([](const InstallParams& p) { return p.client_pseudo_protocol.value_or(""); });
  KLOG("LaunchMarketAfterInstall: store launch is not available yet (pseudo-protocol: \"{}\")", protocol);
}
