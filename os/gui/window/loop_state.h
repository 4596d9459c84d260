// Read-back of the calling thread's loop and input state for the headless
// back end's test driver and for back ends that drive time themselves.
#pragma once
#include <cstdint>

#include "os/gui/window/defs.h"

namespace os::gui {

// The window-clock time of the calling thread's next timer or hover
// (UINT64_MAX when none is pending).
std::uint64_t NextDeadline();
// The system cursor id last set with SetCursor (0 for none).
int CurrentCursorId();

}  // namespace os::gui
