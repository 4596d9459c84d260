// Where the parts of a scroll bar go: the two arrow buttons, and the thumb
// whose length shows the visible share of the content.
#pragma once
#include <cstdint>

#include "os/gui/types.h"

namespace DuiLib {

struct ScrollBarParts {
  os::RECT button1;  // top (vertical) or left (horizontal) arrow
  os::RECT button2;  // bottom or right arrow
  os::RECT thumb;    // empty (0, 0, 0, 0) when the bar is too short for one
};

// rect is the bar's pos, thickness its scaled width (vertical) or height
// (horizontal). A hidden button gets an empty rectangle at its end. When
// the track between the shown buttons is no longer than the thickness, the
// buttons share the length (each at most half of it) and there is no
// thumb.
ScrollBarParts LayoutScrollBar(const os::RECT& rect, int thickness, bool horizontal, std::int64_t range,
                               std::int64_t position, bool show_button1, bool show_button2);

}  // namespace DuiLib
