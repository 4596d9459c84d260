// The arithmetic of the slider: the value a mouse point stands for and the
// rect of the thumb for a value. Both take the track as the control's rect
// less one thumb, with the ends collapsing to min and max over half a thumb.
//
// Neither divides by zero nor overflows: products are 64-bit, a range with
// max at or below min places the thumb as the progress bar paints such a
// range (max taken as min + 1, the value clamped), and a track with no room
// puts the value at min and the thumb at the start.
#pragma once
#include "os/gui/types.h"

namespace DuiLib {

struct SliderRange {
  int min = 0;
  int max = 100;
};

// How the middle of the track is computed: in integers (release) or in
// single precision truncated toward zero (press and drag).
enum class SliderMath { kInteger, kFloat };

// Horizontal: the left end is min; vertical: the bottom end is min. The
// result may lie outside min..max only when max < min.
int SliderValueAt(const os::RECT& pos, os::SIZE thumb, SliderRange range, bool horizontal, os::POINT pt,
                  SliderMath math);

// The thumb (thumb already DPI-scaled) for a value: flush with the min end
// at min, with the other end at max, centred across the track.
os::RECT SliderThumbRect(const os::RECT& pos, os::SIZE thumb, SliderRange range, int value, bool horizontal);

}  // namespace DuiLib
