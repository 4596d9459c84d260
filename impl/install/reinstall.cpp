#include "impl/install/reinstall.h"

#include "global_config/global_config.h"
#include "impl/install/exit_code.h"
#include "platform/logger.h"

Reinstall::Reinstall(const std::shared_ptr<IInstallNotify>& notify) : InstallImpl(notify) {}

std::int32_t Reinstall::Run() {
  NotifyStart();
  KLOG("Reinstall: component install is not available yet; no component is fetched, downloaded or installed");
  g_global_config->exit_code = exit_code::kUpdateServiceUnreachable;
  return BadExit("request compinfo fail");
}
