// The folder picker the installer shows for its install location: a small
// modal dialog of the UI library (class "varorud_idarova_folder_picker")
// with a folder list, the folder's path in an edit box, OK and Cancel. The
// list starts with the machine's drives (remote ones left out); a click on
// a drive or folder opens it and shows its path in the edit, ".." goes up.
// The path may also be typed. The start-up
// registers it with the stand-in's shell (os/shell/folder_picker.h).
//
// Threads: the owner's UI thread.
#pragma once
#include <optional>
#include <string>

#include "os/shell/folder_picker.h"

class FolderPickerDialog final : public os::FolderPicker {
 public:
  // The typed path when OK was clicked (blanks at either end dropped),
  // nothing on Cancel, on the close of the window or when no window system
  // exists.
  std::optional<std::wstring> Pick(void* owner, const std::wstring& title, unsigned flags) override;
};
