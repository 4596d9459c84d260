// Rectangle and size types of the UI library, layout-identical to the
// platform's RECT and SIZE. Arithmetic wraps at 32 bits as the platform's
// rectangle functions do.
#pragma once
#include <cstdint>

#include "os/gui/types.h"

namespace DuiLib {

class CUIRect : public os::RECT {
 public:
  CUIRect() = default;
  CUIRect(const os::RECT& src);  // NOLINT: a copy of src
  CUIRect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b);

  std::int32_t GetWidth() const;   // right - left
  std::int32_t GetHeight() const;  // bottom - top
  // Moves every side inwards: left and top by cx and cy, right and bottom
  // back by them.
  void Deflate(std::int32_t cx, std::int32_t cy);
  void Offset(std::int32_t dx, std::int32_t dy);
  // Moves the rect to (0, 0), keeping its size.
  void MoveToOrigin();
  // The smaller left/top and the larger right/bottom of both; empty rects
  // are not treated apart: (10,10,20,20) joined with (0,0,0,0) is
  // (0,0,20,20).
  void Join(const os::RECT& other);
};

class CUISize : public os::SIZE {
 public:
  CUISize() = default;
  CUISize(const os::SIZE& src);  // NOLINT: a copy of src
  CUISize(std::int32_t x, std::int32_t y);
};

}  // namespace DuiLib
