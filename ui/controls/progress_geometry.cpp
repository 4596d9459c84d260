/*
 * Pure arithmetic shared by the progress control: range repair, the filled rectangle, the image
 * extent and the percentage text, each computed from a min/max/value triple.
 */
#include "ui/controls/progress_geometry.h"

#include <algorithm>

namespace DuiLib {

ProgressRange NormalizeProgress(ProgressRange r) {
  // For example min 5, max 5, value 9 becomes max 6, value 6.
  if (r.max <= r.min) r.max = r.min + 1;
  r.value = std::clamp(r.value, r.min, r.max);
  return r;
}

os::RECT ProgressFillRect(const os::RECT& rect, const ProgressRange& r, bool horizontal) {
  os::RECT fill = rect;
  // The width times the offset is formed in 64 bits, so a large range times a wide rectangle
  // cannot overflow int. For example width 100, range 0..200, value 50 puts right at left + 25.
  const long long span = static_cast<long long>(r.max) - r.min;
  if (horizontal) {
    const long long width = rect.right - rect.left;
    fill.right = rect.left + static_cast<int>(width * (static_cast<long long>(r.value) - r.min) / span);
  } else {
    const long long height = rect.bottom - rect.top;
    // Vertical fill is measured from max, so the top edge moves down as the value falls. For
    // example height 100, range 0..200, value 50 puts top at top + 75.
    fill.top = rect.top + static_cast<int>(height * (static_cast<long long>(r.max) - r.value) / span);
  }
  return fill;
}

ProgressExtent ProgressImageExtent(int width, int height, const ProgressRange& r, bool horizontal) {
  const float span = static_cast<float>(r.max - r.min);
  if (horizontal) return {static_cast<int>(static_cast<float>(r.value - r.min) * static_cast<float>(width) / span), 0};
  return {width, static_cast<int>(static_cast<float>(r.max - r.value) * static_cast<float>(height) / span)};
}

CUIString ProgressPercentText(const ProgressRange& range) {
  const ProgressRange r = NormalizeProgress(range);
  // For example range 0..3 with value 1 gives 33.33, printed as "33%".
  const float percent = static_cast<float>(r.value - r.min) * 100.0f / static_cast<float>(r.max - r.min);
  CUIString text;
  text.Format(L"%.0f%%", static_cast<double>(percent));
  return text;
}

}  // namespace DuiLib
