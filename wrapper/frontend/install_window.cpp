#include "wrapper/frontend/install_window.h"

#include "global_config/global_config.h"
#include "os/base/text.h"
#include "platform/logger.h"

void InstallUI::Exec() {
  // An installed platform that needs no repair: the completion at once, no
  // engine, nothing asked of the services and nothing of the install touched.
  if (IsPlatformInstalled() && !NeedReinstall()) {
    KLOG("kelvars already install");
    OnInstallState(MakeStateInfo(InstallState::kComplete));
    return;
  }
  KLOG("window \"{}\": no window system is available; the install runs without a window",
       os::WideToUtf8(window_class_));
  const bool completed = RunEngineAndWait();
  if (completed && g_global_config->options.install_action != 1) CreateLinksAfterInstall();
}
