// The arithmetic of the progress bar: its range repaired for painting, the
// filled part of its rectangle and its percentage text.
#pragma once
#include "os/gui/types.h"
#include "ui/base/ui_string.h"

namespace DuiLib {

struct ProgressRange {
  int min = 0;
  int max = 100;
  int value = 0;
};

// max <= min becomes max = min + 1, then the value is clamped into min..max.
ProgressRange NormalizeProgress(ProgressRange r);

// The filled part of rect (integer arithmetic, truncating): from the left
// for a horizontal bar, from the bottom for a vertical one. The range must
// be normalised.
os::RECT ProgressFillRect(const os::RECT& rect, const ProgressRange& r, bool horizontal);

// The filled extent the fore image uses, in device pixels: horizontal: the
// filled width w and v = 0; vertical: the full width and v = the unfilled
// height at the top (single-precision division, truncated).
struct ProgressExtent {
  int w = 0;
  int v = 0;
};
ProgressExtent ProgressImageExtent(int width, int height, const ProgressRange& r, bool horizontal);

// "%.0f%%" of (value - min) * 100 / (max - min) in single precision. A range
// with max <= min is taken as painting takes it (max = min + 1, the value
// clamped), so the text shows what the bar shows instead of "nan%"/"inf%".
CUIString ProgressPercentText(const ProgressRange& r);

}  // namespace DuiLib
