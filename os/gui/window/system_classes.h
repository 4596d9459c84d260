// System window classes ("Edit", "tooltips_class32" and the like) are
// registered by the code that provides their window procedures, with a null
// instance; GetClassInfoExW(nullptr, ...) and CreateWindowExW find them for
// any instance, and RegisterClassW refuses their names.
#pragma once
#include "os/gui/window/structs.h"

namespace os::gui {

// Returns the atom, or 0 (ERROR_CLASS_ALREADY_EXISTS) when the name is taken.
ATOM RegisterSystemClass(const WNDCLASSEXW& wc);

}  // namespace os::gui
