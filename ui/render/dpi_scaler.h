// Turns the pixel sizes written in a skin into device pixels. Every paint
// manager owns one. Its awareness says which scale applies: none when
// unaware (every operation returns its input), the system scale (the first
// scale ever set, fixed from then on) when system aware, the current scale
// when per-monitor aware, which it is from construction. Both scales are
// 100 % from construction (the display is fixed at 96 DPI), and at 100 %
// every operation returns its input.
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
  // The current scale becomes dpi * 100 / 96 (rounded), and the system
  // scale too while it is still unset; returns the current scale.
  int SetScale(int dpi);
  // 100 when unaware, else the scale that applies.
  int GetScale() const;
  // 96 when unaware, else the scale that applies in dots per inch.
  int GetDPI() const;

  static constexpr int kUnaware = 0;
  static constexpr int kSystemAware = 1;
  static constexpr int kPerMonitorAware = 2;
  // One of the three above; other values are ignored.
  void SetAwareness(int awareness);
  int GetAwareness() const { return awareness_; }

 private:
  // The percentage that applies; 100 when unaware.
  int Applied() const;

  int scale_ = 0;         // current, percent
  int system_scale_ = 0;  // the first scale set, percent
  int awareness_ = kPerMonitorAware;
};

// a * b / c rounded half away from zero; -1 when c is 0 or the result does
// not fit in 32 bits.
int MulDiv(int a, int b, int c);

}  // namespace DuiLib
