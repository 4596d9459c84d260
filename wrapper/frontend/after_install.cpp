// The two after-install operations that every front end shares. Creating
// the shortcut files and opening the store by pseudo-protocol come with the
// desktop-link and store-launch work; until then the steps below log what
// they would create or open, so the decisions are complete and visible.
#include <string>

#include "common/telemetry/report_events.h"
#include "global_config/global_config.h"
#include "platform/logger.h"
#include "platform/process_helpers.h"
#include "wrapper/frontend/install_silent.h"

namespace {

constexpr wchar_t kDesktopLinkMark[] = L"pcvxq.sdk.desktop_link.mark";

bool CreateSdkDesktopLinkAndMark() {
  KLOG("desktop shortcut: not available yet");
  return false;
}

void CreateStoreStartMenuLink() { KLOG("start-menu shortcut: not available yet"); }

bool OpenStoreUrl(const std::string& url) {
  KLOG("open store \"{}\": not available yet", url);
  return false;
}

}  // namespace

void CreateLinksAfterInstall() {
  const InstallParams params = g_global_config->Params();
  const std::int32_t desktop = params.create_desktop_link.value_or(1);
  const RegistryMark mark(kDesktopLinkMark);
  if (g_global_config->desktop_link_touched && desktop == 0) {
    // The user turned the desktop link off in the window: never again.
    mark.Set();
  } else if (!mark.IsSet() && desktop == 1) {
    if (CreateSdkDesktopLinkAndMark()) mark.Set();
  }
  if (params.create_start_menu_link.value_or(1) == 1) CreateStoreStartMenuLink();
}

void LaunchMarketAfterInstall() {
  std::string url =
      g_global_config->params.Read([](const InstallParams& p) { return p.client_pseudo_protocol.value_or(""); });
  if (url.empty()) {
    url = ShouldInstallTargetApp() ? "kelvars://app/callAppAutoAdaptiveEnv" : "kelvars://client/windowActive";
  }
  const bool launched = OpenStoreUrl(url);
  ReportLaunchStore(launched, url);
}
