// Turns the pixel sizes written in a skin into device pixels. Every paint
// manager owns one. The process is per-monitor aware: the current scale
// applies. It is 100 % from construction (the display is fixed at 96 DPI),
// and at 100 % every operation returns its input.
#pragma once

#include "os/gui/types.h"

namespace DuiLib {

class CDpiScaler {
 public:
  CDpiScaler();

  // v scaled and rounded to nearest; a non-zero v never becomes 0 (1 or -1).
  int Scale(int value) const;
  int ScaleBack(int value) const;
  // Width and height are scaled apart from left and top, so the size does
  // not depend on how the edges round: (1,1,4,4) at 150 % is (2,2,7,7).
  void ScaleRect(os::RECT* rect) const;
  os::RECT ScaleRect(const os::RECT& rect) const;
  void ScaleSize(os::SIZE* size) const;
  os::SIZE ScaleSize(os::SIZE size) const;
  void ScaleBackRect(os::RECT* rect) const;
  // The current scale becomes dpi * 100 / 96 (rounded); returns it.
  int SetScale(int dpi);
  int GetScale() const { return scale_; }
  int GetDPI() const;

 private:
  int scale_ = 0;  // percent
};

// a * b / c rounded half away from zero; -1 when c is 0 or the result does
// not fit in 32 bits.
int MulDiv(int a, int b, int c);

}  // namespace DuiLib
