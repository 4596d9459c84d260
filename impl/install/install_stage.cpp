#include <algorithm>
#include <thread>

#include "common/db/oem_partner_counter.h"
#include "common/telemetry/report_events.h"
#include "global_config/exit_code.h"
#include "global_config/global_config.h"
#include "impl/install/download_watchdog.h"
#include "impl/install/install.h"
#include "impl/install/install_util.h"
#include "os/base/text.h"
#include "os/file/path.h"
#include "platform/logger.h"
#include "platform/multi_inst.h"
#include "platform/text_utils.h"

using install_util::MillisecondsSince;
using install_util::RemovePath;

std::int32_t Install::InstallStage() {
  NotifyInstallStart();
  if (!RequestCompInfo()) return BadExit("request compinfo fail");
  if (!SetPreRegistry()) return BadExit("set pre registery fail");
  KLOG("set pre registery success");
  if (!ReleaseUnzipTool(unzip_tool_path(), timings_.file_wait)) return BadExit("release 7za fail");
  if (!InstallComps()) return BadExit("install comps fail");
  KLOG("install comps success");
  if (!SetPostRegistry(components_)) return BadExit("set post registery fail");
  KLOG("set post registery success");
  SetUninstallRegistry();
  SetAutoStartSwitch();
  // Only now does the platform count as installed.
  if (!MultiInst::Instance().MarkInstallUnfinished(false)) KLOG("unfinished-install mark not removed");
  if (from_oem_) oem_table_->DeleteClientUpdateInfo(ChannelId());
  OemPartnerCounter::Instance().Count("vxq");
  NotifyInstallEnd();
  return 0;
}

bool Install::InstallComps() {
  const std::uint64_t count = components_.size();
  for (std::uint64_t i = 0; i < count; ++i) {
    const data::Component& c = components_[i];
    const auto type = static_cast<std::int32_t>(c.type);
    if (Cancelled()) {
      g_global_config->error.exit_code = exit_code::kCancelled;
      return false;
    }
    g_global_config->run.current_component = c.name;
    component_install_start_ns_ = SteadyNowNs();
    ReportInstallerStage(3, true, type, 0);
    const std::wstring folder = ComponentFolder(c);
    NotifyInstalling(i, type);
    KLOG("start install {}", c.name);
    // Archives of an install-only run were not verified by this run.
    if (from_oem_ && !ArchiveMatches(c)) return false;
    if (!UnzipComponent(c, folder, unzip_tool_path())) {
      if (c.type == ComponentType::kVirtualization) ReportEngineInstallFailed("extract error");
      return false;
    }
    KLOG("extract file success");
    if (!CheckComponentIntegrity(c, folder, timings_.file_wait)) {
      if (c.type == ComponentType::kVirtualization) ReportEngineInstallFailed("check integrity error");
      return false;
    }
    SetupWait wait = timings_.setup;
    wait.cancelled = [this] { return Cancelled(); };
    if (!ExecuteSetup(folder, wait)) {
      if (c.type == ComponentType::kVirtualization) ReportEngineInstallFailed("execute setup error");
      return false;
    }
    KLOG("execute setup success");
    if (c.type == ComponentType::kVirtualization) ReportInstallEvent("engine_installed");
    ReportInstallerStage(3, false, type, MillisecondsSince(component_install_start_ns_));
    if (g_global_config->options.install_ui == 1) RemovePath(ComponentArchivePath(c));
    KLOG("install success {}", c.name);
  }
  g_global_config->run.current_component = std::string();
  return true;
}
