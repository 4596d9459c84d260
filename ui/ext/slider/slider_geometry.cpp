/*
 * Maps a mouse point to a slider value and a value to the thumb's rect. Both work over the same
 * track, which is the control's length less one thumb. SliderValueAt snaps any point within half a
 * thumb of an end to that end's value and interpolates in between. SliderThumbRect moves the
 * thumb's leading edge across that track. Products are taken in 64 bits and every result is
 * clamped to int.
 */
#include "ui/ext/slider/slider_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace DuiLib {
namespace {

// The double is clamped to the int limits before the cast, because casting an out-of-range double
// to int is undefined.
int ClampToInt(double v) {
  v = std::clamp(v, static_cast<double>(std::numeric_limits<int>::min()),
                 static_cast<double>(std::numeric_limits<int>::max()));
  return static_cast<int>(v);
}

// min + offset * (max - min) / track.
int Interpolate(SliderRange range, long long offset, long long track, SliderMath math) {
  const long long span = static_cast<long long>(range.max) - range.min;
  // Integer division truncates. For example, with range 0..100, offset 45 and track 90, the result
  // is 0 + 45*100/90 = 50.
  if (math == SliderMath::kInteger) return ClampToInt(static_cast<double>(range.min + offset * span / track));
  const float v =
      static_cast<float>(range.min) + static_cast<float>(offset) * static_cast<float>(span) / static_cast<float>(track);
  return ClampToInt(std::trunc(static_cast<double>(v)));
}

}  // namespace

int SliderValueAt(const os::RECT& pos, os::SIZE thumb, SliderRange range, bool horizontal, os::POINT pt,
                  SliderMath math) {
  if (horizontal) {
    const int h = thumb.cx / 2;
    if (pt.x >= pos.right - h) return range.max;
    if (pt.x <= pos.left + h) return range.min;
    // For example, with pos 0..110 and a thumb 10 wide, h is 5 and the track is 100; pt.x 50 gives
    // offset 45 and value 45.
    const long long track = static_cast<long long>(pos.right) - pos.left - thumb.cx;
    if (track <= 0) return range.min;
    return Interpolate(range, static_cast<long long>(pt.x) - h - pos.left, track, math);
  }
  const int h = thumb.cy / 2;
  // Vertical sliders are inverted: the bottom end is min and the top end is max.
  if (pt.y >= pos.bottom - h) return range.min;
  if (pt.y <= pos.top + h) return range.max;
  const long long track = static_cast<long long>(pos.bottom) - pos.top - thumb.cy;
  if (track <= 0) return range.min;
  // The offset is measured upward from the bottom, less half a thumb.
  return Interpolate(range, static_cast<long long>(pos.bottom) - h - pt.y, track, math);
}

os::RECT SliderThumbRect(const os::RECT& pos, os::SIZE thumb, SliderRange range, int value, bool horizontal) {
  long long min = range.min;
  long long max = range.max;
  // Forcing a span of at least 1 keeps the divisions below from dividing by zero.
  if (max <= min) max = min + 1;
  const long long v = std::clamp<long long>(value, min, max);
  const long long span = max - min;
  const int cx = thumb.cx;
  const int cy = thumb.cy;
  long long left = 0;
  long long top = 0;
  if (horizontal) {
    // For example, with pos 0..110, a thumb 10 wide, range 0..100 and value 50, left is 100*50/100
    // = 50, so the rect spans 50..60.
    left = pos.left + (static_cast<long long>(pos.right) - pos.left - cx) * (v - min) / span;
    top = (static_cast<long long>(pos.bottom) + pos.top - cy) / 2;
  } else {
    left = (static_cast<long long>(pos.right) + pos.left - cx) / 2;
    // At min, top is bottom - cy (flush with the bottom); at max, it works out to pos.top.
    top = pos.bottom - (static_cast<long long>(pos.bottom) - pos.top - cy) * (v - min) / span - cy;
  }
  const int l = ClampToInt(static_cast<double>(left));
  const int t = ClampToInt(static_cast<double>(top));
  return os::RECT{l, t, l + cx, t + cy};
}

}  // namespace DuiLib
