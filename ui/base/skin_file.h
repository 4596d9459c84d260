// Reading skin files whole: from the skin zip when one is set, else from
// the skin folder, with the name itself as a path last.
#pragma once
#include <optional>
#include <vector>

#include "ui/base/ui_string.h"

namespace DuiLib {

using SkinBytes = std::vector<unsigned char>;

// The file at a Windows path; nothing for a missing, empty or short file.
std::optional<SkinBytes> ReadWholeFile(const CUIString& path);
// The zip entry (name with "\" as "/", any case) when a skin zip is set,
// else the file in the skin folder; then the name as a path.
std::optional<SkinBytes> ReadSkinFile(const wchar_t* name);

}  // namespace DuiLib
