/*
 * Computes where a scroll bar's arrow buttons and thumb go, from the bar's rectangle, thickness,
 * range and position, without keeping any state. Lengths are measured along the bar's axis, each
 * shown button takes one thickness at its end, and the thumb slides in the track between the
 * buttons.
 */
#include "ui/layout/scroll_bar_layout.h"

#include <algorithm>

namespace DuiLib {
namespace {

// The layout is computed along one axis: "start"/"end" are top/bottom of a
// vertical bar and left/right of a horizontal one; "across" is the other
// axis's start.
os::RECT Part(bool horizontal, int across, int thickness, int start, int end) {
  if (horizontal) return os::RECT{start, across, end, across + thickness};
  return os::RECT{across, start, across + thickness, end};
}

// A zero-size rectangle sits at the end a hidden button would use, so the track runs right up to
// that end.
os::RECT Empty(bool horizontal, int across, int at) {
  return horizontal ? os::RECT{at, across, at, across} : os::RECT{across, at, across, at};
}

}  // namespace

ScrollBarParts LayoutScrollBar(const os::RECT& rect, int t, bool horizontal, std::int64_t range, std::int64_t position,
                               bool show1, bool show2) {
  const int start = horizontal ? rect.left : rect.top;
  const int end = horizontal ? rect.right : rect.bottom;
  const int across = horizontal ? rect.top : rect.left;
  const int length = end - start;
  const int track = length - (show1 ? t : 0) - (show2 ? t : 0);
  ScrollBarParts parts{};
  // Example: length 40, thickness 16 and both buttons give a track of 8, so half = min(20, 16) =
  // 16 and the buttons span 0..16 and 24..40; a length of 20 gives each button 10.
  if (track <= t) {
    const int half = std::min(length / 2, t);
    parts.button1 = show1 ? Part(horizontal, across, t, start, start + half) : Empty(horizontal, across, start);
    parts.button2 = show2 ? Part(horizontal, across, t, end - half, end) : Empty(horizontal, across, end);
    parts.thumb = os::RECT{0, 0, 0, 0};
    return parts;
  }
  parts.button1 = show1 ? Part(horizontal, across, t, start, start + t) : Empty(horizontal, across, start);
  parts.button2 = show2 ? Part(horizontal, across, t, end - t, end) : Empty(horizontal, across, end);
  const int b1_end = horizontal ? parts.button1.right : parts.button1.bottom;
  const int b2_start = horizontal ? parts.button2.left : parts.button2.top;
  int thumb_start = b1_end;
  int thumb_end = b2_start;
  // With a range of 0 the thumb fills the whole track.
  if (range > 0) {
    // The thumb takes length / (length + range) of the track and is never shorter than the
    // thickness. Example: length 200, thickness 16, range 200 gives track 168, thumb 84 and travel
    // 84; position 100 places the thumb at 16 + 42 = 58..142.
    const int thumb = std::max<int>(t, static_cast<int>(static_cast<std::int64_t>(length) * track / (length + range)));
    const int travel = track - thumb;
    // Horizontal bars scale the position with 64-bit integers and vertical bars with float, so
    // large values may round differently.
    thumb_start = b1_end + (horizontal ? static_cast<int>(static_cast<std::int64_t>(travel) * position / range)
                                       : static_cast<int>(static_cast<float>(position) / static_cast<float>(range) *
                                                          static_cast<float>(travel)));
    thumb_end = thumb_start + thumb;
    // The thumb's end is held at the second button, and its start moves back to keep the thumb's
    // length.
    if (thumb_end > b2_start) {
      thumb_end = b2_start;
      thumb_start = b2_start - thumb;
    }
  }
  parts.thumb = Part(horizontal, across, t, thumb_start, thumb_end);
  return parts;
}

}  // namespace DuiLib
