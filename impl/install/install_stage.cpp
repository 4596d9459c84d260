/*
 * Runs the install stage: it fetches component info, writes the registry values set before
 * installing, releases the unzip tool, installs each component in order and then writes the
 * post-install, uninstall and auto-start settings. The first step that fails turns into BadExit's
 * exit code, which also ends the run in a final state. Each component is checked for a cancel,
 * optionally verified, extracted, checked for integrity and has its setup run. Only after every
 * component succeeds is the unfinished-install mark removed and NotifyInstallEnd sent.
 */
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
#include "platform/file_tree.h"
#include "platform/logger.h"
#include "platform/multi_inst.h"
#include "platform/text_utils.h"

using install_util::MillisecondsSince;

std::int32_t Install::InstallStage() {
  NotifyInstallStart();
  if (StepResult result = RequestCompInfo(); !result.ok()) return BadExit("request compinfo fail", result);
  if (StepResult result = SetPreRegistry(); !result.ok()) return BadExit("set pre registery fail", result);
  KLOG("set pre registery success");
  if (StepResult result = ReleaseUnzipTool(unzip_tool_path(), timings_.file_wait); !result.ok())
    return BadExit("release 7za fail", result);
  if (StepResult result = InstallComps(); !result.ok()) return BadExit("install comps fail", result);
  KLOG("install comps success");
  if (StepResult result = SetPostRegistry(components_); !result.ok()) return BadExit("set post registery fail", result);
  KLOG("set post registery success");
  // These two results are not checked, so a failure here does not stop the stage.
  SetUninstallRegistry();
  SetAutoStartSwitch();
  // Only now does the platform count as installed.
  if (!MultiInst::Instance().MarkInstallUnfinished(false)) KLOG("unfinished-install mark not removed");
  if (from_oem_) oem_table_->DeleteClientUpdateInfo(ChannelId());
  OemPartnerCounter::Instance().Count("vxq");
  NotifyInstallEnd();
  return 0;
}

StepResult Install::InstallComps() {
  const std::uint64_t count = components_.size();
  for (std::uint64_t i = 0; i < count; ++i) {
    const data::Component& c = components_[i];
    const auto type = static_cast<std::int32_t>(c.type);
    // A cancel is checked only between components; the kCancelled result makes BadExit end the run
    // with NotifyCancel.
    if (Cancelled()) return {.exit_code = exit_code::kCancelled};
    g_global_config->run.current_component = c.name;
    component_install_start_ns_ = SteadyNowNs();
    ReportInstallerStage(3, true, type, 0);
    const std::wstring folder = ComponentFolder(c);
    // The percent counts this component as done before its setup runs: the first of 3 components
    // reports 33.3.
    NotifyInstalling(i, type);
    KLOG("start install {}", c.name);
    // Archives of an install-only run were not verified by this run.
    if (from_oem_) {
      if (StepResult result = VerifyArchive(c); !result.ok()) return result;
    }
    // A failing step of the virtualization engine is reported with its
    // stage's name; a setup ended because the install was stopped did not
    // fail (the stop has its own report).
    auto failed = [&c](const StepResult& result, const char* stage) {
      if (c.type == ComponentType::kVirtualization && result.exit_code != exit_code::kCancelled)
        ReportEngineInstallFailed(stage);
      return result;
    };
    if (StepResult result = UnzipComponent(c, folder, unzip_tool_path()); !result.ok())
      return failed(result, "extract error");
    KLOG("extract file success");
    if (StepResult result = CheckComponentIntegrity(c, folder, timings_.file_wait); !result.ok())
      return failed(result, "check integrity error");
    SetupWait wait = timings_.setup;
    // The setup wait gets a callback that reads the run control each time it is called.
    wait.cancelled = [this] { return Cancelled(); };
    if (StepResult result = ExecuteSetup(folder, wait); !result.ok()) return failed(result, "execute setup error");
    KLOG("execute setup success");
    if (c.type == ComponentType::kVirtualization) ReportInstallEvent("engine_installed");
    ReportInstallerStage(3, false, type, MillisecondsSince(component_install_start_ns_));
    // The archive is removed only after its setup succeeded, and only when install_ui is 1.
    if (g_global_config->options.install_ui == 1) RemovePathTree(ComponentArchivePath(c));
    KLOG("install success {}", c.name);
  }
  // Reached only when every component succeeded; an early return leaves the failing component's
  // name in current_component.
  g_global_config->run.current_component = std::string();
  return {};
}
