// The repair engine: the platform is installed but its store UI library is
// missing. It downloads nothing: it puts the library back from its backup,
// re-creates the store's links, the ".apk" association and the context-menu
// registrations, and asks the running platform to show itself.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "impl/install/install_impl.h"

// What the repair re-creates, from GlobalConfig at the start of the run.
struct RepairOptions {
  bool desktop_link = false;      // create_desktop_link is 1
  bool start_menu_link = false;   // create_start_menu_link is 1
  bool show_main_window = false;  // pullup_type is 1
  bool show_tray = false;         // pullup_type is not 3
};
RepairOptions ReadRepairOptions();

// Threads: Run on the install thread; Cancel from any thread. The repair
// checks for a cancel between its steps (and after each failed copy of the
// library) and then ends in state 101 with exit code 102. Pause and Resume
// do nothing: its steps are short.
class Reinstall : public InstallImpl {
 public:
  explicit Reinstall(const std::shared_ptr<IInstallNotify>& notify);
  // 0 when repaired; else BadExit's code: 102 when cancelled, 9 when the
  // library could not be restored (no backup).
  std::int32_t Run() override;
  void Cancel() override;
  void Pause() override {}
  void Resume() override {}

 private:
  enum class Outcome { kRepaired, kRestoreFailed, kCancelled };
  Outcome RepairInstallation(const RepairOptions& options);
};

// Paths of the store component that the repair touches.
std::wstring GetStoreUiBackupPath();              // <app data>\kelvars.bak
std::wstring GetWin11ContextMenuAppPath();        // <store>\win11_context_menu\PCvxqContextMenuApp.exe
std::wstring GetContextMenuExtDllPath();          // <store>\context_menu_ext.dll
std::wstring GetAiAssistantContextMenuDllPath();  // <store>\DivizevOrIzazarizaContextMenu.dll

namespace store_ui::support {
// Copies the backup over the store UI library (replacing it); true when the
// copy was made.
bool RestoreStoreUiDll();
}  // namespace store_ui::support

// The shell's context-menu registrations by Windows version: the Windows 11
// program with "/i" from build 22000 on, "regsvr32 /s" of the shell
// extension on 6.4 and 10 and later, and the assistant's extension when it
// exists. Failures are not the repair's; always true.
bool RegisterContextMenus();
