// The two after-install operations that every front end shares: the
// store's shortcuts and the hand-over to the store by pseudo-protocol.
#include <string>

#include "common/telemetry/report_events.h"
#include "global_config/global_config.h"
#include "impl/install/store_link.h"
#include "platform/logger.h"
#include "platform/registry_mark.h"
#include "tool/launch_market/launch_market.h"
#include "wrapper/frontend/install_silent.h"

void CreateLinksAfterInstall() {
  const InstallParams params = g_global_config->Params();
  const std::int32_t desktop = params.create_desktop_link.value_or(1);
  const RegistryMark mark(kDesktopLinkMark);
  if (g_global_config->window.desktop_link_touched && desktop == 0) {
    // The user turned the desktop link off in the window: never again.
    mark.Set();
  } else if (!mark.IsSet() && desktop == 1) {
    KLOG("desktop shortcut: {}", CreateSdkDesktopLinkAndMark() ? "saved" : "not saved");
  }
  if (params.create_start_menu_link.value_or(1) == 1) {
    KLOG("start-menu shortcut: {}", CreateStoreStartMenuLink() ? "saved" : "not saved");
  }
}

void LaunchMarketAfterInstall() {
  std::string url = g_global_config->options.params.Read(
      [](const InstallParams& p) { return p.client_pseudo_protocol.value_or(""); });
  bool launched = false;
  if (!url.empty()) {
    launched = LaunchMarketEx(url);
  } else if (ShouldInstallTargetApp()) {
    launched = LaunchMarketAutoAdaptiveEnv(url);
  } else {
    launched = LaunchMarketWindowActive(url);
  }
  KLOG("open store \"{}\": {}", url, launched ? "delivered" : "not delivered");
  ReportLaunchStore(launched, url);
}
