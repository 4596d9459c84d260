/*
 * Repairs an installed platform whose store UI library is missing, without downloading anything.
 * Run reads the repair options, then RepairInstallation does the work in a fixed order. It copies
 * the library back from its backup, rebuilds the shortcuts, the ".apk" association, the context
 * menus and the uninstall and protocol entries, and then asks the store to show itself. A cancel
 * is checked after every step. Only the restore decides failure; the results of the later steps
 * are ignored.
 */
#include "impl/install/reinstall.h"

#include <nlohmann/json.hpp>

#include "global_config/exit_code.h"
#include "global_config/global_config.h"
#include "impl/install/install_steps.h"
#include "impl/install/ipc_messages.h"
#include "impl/install/store_link.h"
#include "ipc/packet/ipc.h"
#include "ipc/packet/query.h"
#include "os/file/file.h"
#include "os/file/path.h"
#include "os/probes/probes.h"
#include "platform/component_type.h"
#include "platform/file_tree.h"
#include "platform/logger.h"
#include "platform/multi_inst.h"
#include "platform/path_checks.h"
#include "platform/process_start.h"
#include "platform/shell_integration.h"
#include "platform/shell_start.h"
#include "tool/client_update_fetcher/retry_call.h"

namespace {

// This id is in the must-arrive list of SendTimeoutMs, so the show request waits for room in the
// store's queue instead of being dropped.
constexpr std::int32_t kMsgShowStore = 10011;
constexpr std::uint32_t kContextMenuWaitMs = 15000;
constexpr std::uint64_t kAssistantQueryTimeoutMs = 2000;
// 0 is the Win32 SW_HIDE show command, so the Windows 11 registration program runs without a
// window.
constexpr int kShowHidden = 0;

std::wstring StoreInstallDir() { return MultiInst::Instance().GetComponentInstallDir(ComponentType::kStore); }

}  // namespace

std::wstring GetStoreUiBackupPath() {
  return os::wpath::Join(MultiInst::Instance().GetAppDataSubdir(1), L"kelvars.bak");
}
std::wstring GetWin11ContextMenuAppPath() {
  return os::wpath::Join(os::wpath::Join(StoreInstallDir(), L"win11_context_menu"), L"PCvxqContextMenuApp.exe");
}
std::wstring GetContextMenuExtDllPath() { return os::wpath::Join(StoreInstallDir(), L"context_menu_ext.dll"); }
std::wstring GetAiAssistantContextMenuDllPath() {
  return os::wpath::Join(StoreInstallDir(), L"DivizevOrIzazarizaContextMenu.dll");
}

// Creates the parent folders first so the copy has a directory to land in; the false argument lets
// the copy overwrite an existing file.
bool store_ui::support::RestoreStoreUiDll() {
  const std::wstring target = GetStoreUiDllPath();
  CreateFolderTree(os::wpath::Parent(target));
  return os::CopyFileW(GetStoreUiBackupPath(), target, false);
}

bool RegisterContextMenus() {
  os::DWORD major = 0, minor = 0, build = 0;
  os::RtlGetNtVersionNumbers(&major, &minor, &build);
  // RtlGetNtVersionNumbers puts flag bits above the low 16 bits of the build; masking them leaves
  // the plain build, e.g. 22631.
  build &= 0xFFFF;
  // Windows 11 still reports major version 10, so the build number tells it apart: 10.0.22631 runs
  // this program and also the regsvr32 step below, while 10.0.19045 runs only the regsvr32 step.
  if (major == 10 && build >= 22000) {
    ShellExecuteAndWait(GetWin11ContextMenuAppPath(), L"/i", true, L"", kShowHidden, kContextMenuWaitMs);
  }
  // Major 6 with minor 3 matches neither branch, so no shell extension is registered there.
  if (major >= 10 || (major == 6 && minor == 4)) {
    RunRegsvr32(GetContextMenuExtDllPath(), kContextMenuWaitMs);
  }
  // An error other than a missing file skips the registration.
  if (PathExists(GetAiAssistantContextMenuDllPath())) {
    RunRegsvr32(GetAiAssistantContextMenuDllPath());
  }
  // Registration results are not checked, so the caller always gets true.
  return true;
}

RepairOptions ReadRepairOptions() {
  const InstallParams p = g_global_config->Params();
  RepairOptions options;
  // An absent setting counts as 1, so links are made unless the config explicitly says otherwise.
  options.desktop_link = p.create_desktop_link.value_or(1) == 1;
  options.start_menu_link = p.create_start_menu_link.value_or(1) == 1;
  // Absent or 1 shows both the window and the tray, 2 shows only the tray, and 3 shows neither.
  options.show_main_window = p.pullup_type.value_or(1) == 1;
  options.show_tray = p.pullup_type.value_or(1) != 3;
  return options;
}

Reinstall::Reinstall(const std::shared_ptr<IInstallNotify>& notify) : InstallImpl(notify) {}

void Reinstall::Cancel() { SetRunControl(RunControl::kCancelled); }

// The start notifications come first. On failure BadExit is returned without the end or complete
// notifications.
std::int32_t Reinstall::Run() {
  NotifyStart();
  NotifyInstallStart();
  const RepairOptions options = ReadRepairOptions();
  switch (RepairInstallation(options)) {
    case Outcome::kRepaired:
      NotifyInstallEnd();
      NotifyComplete();
      return 0;
    case Outcome::kCancelled:
      return BadExit("repair cancelled", {.exit_code = exit_code::kCancelled});
    case Outcome::kRestoreFailed:
      break;
  }
  // Without its library the platform stays broken: the run has failed.
  return BadExit("switch to normal mode fail", {.exit_code = exit_code::kExtractedFilesMissing});
}

Reinstall::Outcome Reinstall::RepairInstallation(const RepairOptions& options) {
  // A cancel ends the retries early (within one pause) and is told apart
  // from a failed copy afterwards.
  const bool restored = RetryCall([this] { return Cancelled() || store_ui::support::RestoreStoreUiDll(); }, 10, 1000);
  // The cancel check must come before the restored check, because a cancel also makes restored
  // true.
  if (Cancelled()) return Outcome::kCancelled;
  if (!restored) return Outcome::kRestoreFailed;

  // These steps are best-effort: their results are dropped and only a cancel interrupts the
  // sequence.
  if (options.desktop_link) CreateSdkDesktopLinkAndMark();
  if (Cancelled()) return Outcome::kCancelled;
  if (options.start_menu_link) CreateStoreStartMenuLink();
  if (Cancelled()) return Outcome::kCancelled;
  RegisterApkFileAssociation();
  if (Cancelled()) return Outcome::kCancelled;
  RegisterContextMenus();
  if (Cancelled()) return Outcome::kCancelled;
  // The uninstall entry and the URL protocol, for the installed version.
  WriteUninstallAndProtocol(MultiInst::Instance().GetMainVersion());
  if (Cancelled()) return Outcome::kCancelled;

  const ShowStoreRequest request{options.show_tray, options.show_main_window};
  // handle_self is true, so a store receiver in this same process also accepts the request.
  auto packet = std::make_shared<ipc::IpcPacket>(ipc::IpcContext::Instance().own_client_type(), ipc::kClientAppStore,
                                                 kMsgShowStore, nlohmann::json(request), true);
  // true forces the Global namespace instead of probing the store's readiness mutex.
  ipc::SendPacket(packet, true);
  // The assistant's answer is not used; the step ends with the query.
  ipc::IpcQuerier::Query(ipc::kClientAiAssistant, ipc::kQueryAiAssistantRepair, nullptr, kAssistantQueryTimeoutMs)
      .wait();
  return Outcome::kRepaired;
}
