#include "wrapper/frontend/sdk_window.h"

#include "global_config/global_config.h"
#include "platform/logger.h"

void SdkWindow::Exec() {
  // An installed platform that needs no repair: the completion at once, no
  // engine, nothing asked of the services and nothing of the install touched.
  if (IsPlatformInstalled() && !NeedReinstall()) {
    KLOG("kelvars already install");
    OnInstallState(MakeStateInfo(InstallState::kComplete));
    return;
  }
  KLOG("window \"varorud_idarova_sdk\": not built yet; the install runs without a window");
  const bool completed = RunEngineAndWait();
  if (completed && g_global_config->options.install_action != 1) CreateLinksAfterInstall();
}
