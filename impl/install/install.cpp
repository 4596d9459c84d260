#include "impl/install/install.h"

#include <curl/curl.h>
#include <fmt/format.h>
#include <fmt/xchar.h>

#include "global_config/global_config.h"
#include "impl/install/exit_code.h"
#include "os/error.h"
#include "os/path.h"
#include "os/resources.h"
#include "os/text.h"
#include "platform/logger.h"
#include "platform/multi_inst.h"
#include "platform/process_helpers.h"

namespace {

bool g_transfer_library_initialized = false;

constexpr char kInstallerName[] = "RuzivivEzodidori.exe";

}  // namespace

bool TransferLibraryInitialized() { return g_transfer_library_initialized; }

Install::Install(const std::shared_ptr<IInstallNotify>& notify) : InstallImpl(notify) {
  if (!g_transfer_library_initialized) {
    g_transfer_library_initialized = true;
    curl_global_init(CURL_GLOBAL_ALL);
  }
}

namespace {

// The least form of a run: the component work is not available yet.
void LogUnavailable(const char* engine) {
  KLOG("{}: component install is not available yet; no component is fetched, downloaded or installed", engine);
}

}  // namespace

std::int32_t Install::Run() {
  NotifyStart();
  LogUnavailable("Install");
  g_global_config->exit_code = Cancelled() ? exit_code::kCancelled : exit_code::kUpdateServiceUnreachable;
  return BadExit("request compinfo fail");
}

void Install::Cancel() { SetRunControl(RunControl::kCancelled); }

void Install::Pause() { ChangeRunControl(RunControl::kRun, RunControl::kPaused); }

void Install::Resume() { ChangeRunControl(RunControl::kPaused, RunControl::kRun); }

std::string InstallerInstanceMutexName(std::uint64_t channel_id, std::int32_t install_action) {
  if (install_action == 1) return fmt::format("{}-{}", kInstallerName, channel_id);
  return kInstallerName;
}

bool InstallerInstanceMutexGlobal(std::int32_t install_action, bool elevated) {
  return install_action == 1 ? elevated : true;
}

bool IsInstallerInstanceRunning(std::uint64_t channel_id, std::int32_t install_action, bool elevated) {
  return HoldNamedMutex(InstallerInstanceMutexName(channel_id, install_action),
                        InstallerInstanceMutexGlobal(install_action, elevated));
}

std::wstring UnzipToolPath() { return os::wpath::Join(MultiInst::Instance().GetInstallerTempDir(2), L"7za.dll"); }

bool ReleaseUnzipTool() {
  const std::wstring path = UnzipToolPath();
  const std::int32_t code =
      ExtractResourceToFile(os::GetModuleHandleW(nullptr), os::ResourceName(103u), path, L"CUSTOM");
  if (code != 0) {
    KLOG("ReleaseRC false, file path: {}, native code: {}", os::WideToUtf8(path), code);
    g_global_config->exit_code = exit_code::kReleaseUnzipToolFailed;
    return false;
  }
  return true;
}
