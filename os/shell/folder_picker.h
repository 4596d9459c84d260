// The shell's folder picker (SHBrowseForFolderW with SHGetPathFromIDListW):
// the user chooses a file-system folder, or cancels.
//
// The stand-in has no dialog of its own, since the shell sits below every
// window library here: the program registers the picker it shows (a dialog
// of the UI library, built above this layer), and tests register one that
// answers at once. Without a registered picker the call is cancelled, as a
// shell that cannot show a dialog would leave it.
//
// Flags are the BIF_ values of the call; the picker may ignore those it
// does not show. The answer is a Windows path; nothing checks here that it
// exists (the caller creates it when it does not, as after the real
// dialog's "new folder").
//
// Threads: the UI thread of the owner window; SetFolderPicker before
// windows exist or between calls.
#pragma once
#include <optional>
#include <string>

namespace os {

inline constexpr unsigned BIF_RETURNONLYFSDIRS = 0x0001;
inline constexpr unsigned BIF_DONTGOBELOWDOMAIN = 0x0002;
inline constexpr unsigned BIF_NEWDIALOGSTYLE = 0x0040;

class FolderPicker {
 public:
  virtual ~FolderPicker() = default;
  // owner is the HWND of the window the picker is modal to (or null).
  virtual std::optional<std::wstring> Pick(void* owner, const std::wstring& title, unsigned flags) = 0;
};

// Installs the picker (null: none); it must outlive its use.
void SetFolderPicker(FolderPicker* picker);

// SHBrowseForFolderW and SHGetPathFromIDListW in one: the chosen folder's
// Windows path, or nothing when the user cancelled or no picker is set.
std::optional<std::wstring> BrowseForFolder(void* owner, const std::wstring& title, unsigned flags);

}  // namespace os
