// A state image strip: one image holding the looks of a button's states
// side by side in equal parts, cut into one image string per state.
//
// The strip is read as written in the skin (unscaled numbers, the image's
// own name) and the cut strings are written the same way, so that drawing
// them applies the window's scale and the "@<scale>" file suffix once.
#pragma once
#include "os/gui/types.h"
#include "ui/base/ui_string.h"

namespace DuiLib {

class CPaintManagerUI;

struct StateStrip {
  CUIString file;
  CUIString restype;
  os::RECT dest{};
  os::RECT corner{};
  int width = 0;  // the image's size at 100 %
  int height = 0;
};

// Parses the strip's image string and loads its image through the manager
// to learn its size; false when it cannot be loaded or has no size.
bool LoadStateStrip(CPaintManagerUI* manager, const wchar_t* strip, StateStrip* out);

// The image string of part `index` (0-based) of `count` equal parts:
// "res='..' restype='..' dest='..' source='..'", with " corner='..'" when
// asked. The strip must have loaded and count must be above 0.
CUIString StripPart(const StateStrip& strip, int count, int index, bool with_corner);

}  // namespace DuiLib
