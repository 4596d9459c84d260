// Shell links (".lnk" files) of the emulated machine, in a format of our own:
// a small JSON document on the mapped drives holding what a shell link holds
// (target, arguments, working folder, icon, description, app user model id).
#pragma once
#include <string>
#include <string_view>

#include "os/base/com.h"

namespace os {

struct ShellLink {
  std::wstring target;
  std::wstring arguments;
  std::wstring working_directory;
  std::wstring icon_location;
  int icon_index = 0;
  std::wstring description;
  std::wstring app_user_model_id;
  bool operator==(const ShellLink&) const = default;
};

// Writes the link file. The file is replaced only once the new content is
// complete, so a failed save leaves an existing link as it was. Errors:
// HRESULT of ERROR_PATH_NOT_FOUND (unmapped path or missing folder),
// ERROR_CANTWRITE.
HRESULT SaveShellLink(std::wstring_view path, const ShellLink& link);
// Reads a link file. HRESULT of ERROR_FILE_NOT_FOUND when there is none,
// ERROR_BAD_FORMAT when the file is not a link of this format.
HRESULT LoadShellLink(std::wstring_view path, ShellLink* link);
// True when a file (of any kind) exists at the path.
bool ShellLinkFileExists(std::wstring_view path);

// Makes every following SaveShellLink of this process fail with hr (S_OK
// ends it). For tests of callers' failure paths.
void SetShellLinkSaveFailureForTesting(HRESULT hr);

}  // namespace os
