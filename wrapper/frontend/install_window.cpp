#include "wrapper/frontend/install_window.h"

#include "global_config/global_config.h"
#include "os/text.h"
#include "platform/logger.h"

void InstallUI::Exec() {
  KLOG("window \"{}\": no window system is available; the install runs without a window",
       os::WideToUtf8(window_class_));
  const bool completed = RunEngineAndWait();
  if (completed && g_global_config->install_action != 1) CreateLinksAfterInstall();
}
