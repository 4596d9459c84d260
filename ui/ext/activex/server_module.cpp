/*
 * Resolves a module named by a skin to a path inside the program's folder.
 */
#include "ui/ext/activex/server_module.h"

#include "os/base/text.h"
#include "os/file/path.h"

namespace DuiLib {

std::optional<std::wstring> ProgramModulePath(std::wstring_view name) {
  if (name.empty()) return std::nullopt;
  const std::wstring folder = os::wpath::WithTrailingSep(os::wpath::Parent(os::GetModuleFileNameW()));
  const std::wstring path = os::wpath::Normalize(os::wpath::Join(folder, name));
  // Normalizing first folds away any ".." steps, so the case-insensitive prefix test catches
  // escapes. A path equal to the folder itself fails the size check.
  if (path.size() <= folder.size() || !os::EqualsNoCase(std::wstring_view(path).substr(0, folder.size()), folder))
    return std::nullopt;
  return path;
}

}  // namespace DuiLib
