// Where a skin's "modulename" may load a server module from: the program's
// own folder only.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace DuiLib {

// The Windows path of the module a skin names: a bare or relative name is
// taken in the program's folder; an absolute path must lie inside that
// folder. Nothing for an empty name, a name that leaves the folder ("..")
// or a path elsewhere. Whether the file may be loaded at all is the module
// table's decision.
std::optional<std::wstring> ProgramModulePath(std::wstring_view name);

}  // namespace DuiLib
