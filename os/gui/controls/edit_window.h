// The window procedure of the built-in "Edit" class (behaviour described in
// builtin_classes.h). Window thread only, as every window call.
#pragma once
#include "os/gui/window/structs.h"

namespace os::gui {

LRESULT EditWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace os::gui
