/*
 * Converts skin pixel values to and from device pixels by a percentage derived from a DPI,
 * rounding through a 64-bit MulDiv. SetScale stores the percentage, and Applied picks the one the
 * awareness mode selects. Scale, ScaleBack and the rect and size helpers all go through Applied.
 * The constructor's SetScale(96) fills the system scale with 100, and it never changes after that.
 */
#include "ui/render/dpi_scaler.h"

#include <cstdint>

namespace DuiLib {
namespace {

// Width and height go through f apart from left and top.
template <class Fn>
void MapRect(os::RECT* rect, Fn f) {
  // Width and height are taken from the original edges before left and top are overwritten; at 150
  // % the width 3 becomes 450/100, remainder 50, which rounds to 5.
  const int width = f(rect->right - rect->left);
  const int height = f(rect->bottom - rect->top);
  rect->left = f(rect->left);
  rect->top = f(rect->top);
  rect->right = rect->left + width;
  rect->bottom = rect->top + height;
}

}  // namespace

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  // The product is formed in 64 bits, so two 32-bit factors cannot overflow; only the final
  // quotient is range-checked.
  const std::int64_t product = static_cast<std::int64_t>(a) * b;
  const std::int64_t divisor = c;
  std::int64_t quotient = product / divisor;
  const std::int64_t remainder = product % divisor;
  // Round half away from zero.
  if (remainder != 0) {
    // The fraction is at least one half when twice the remainder's magnitude reaches the divisor's
    // magnitude; the step follows the true quotient's sign. Example: -3 * 1 / 2 gives product -3,
    // quotient -1, remainder -1 and twice 2 >= 2; the signs differ, so the result is -2.
    const std::int64_t twice = (remainder < 0 ? -remainder : remainder) * 2;
    const std::int64_t magnitude = divisor < 0 ? -divisor : divisor;
    if (twice >= magnitude) quotient += ((product < 0) != (divisor < 0)) ? -1 : 1;
  }
  if (quotient > INT32_MAX || quotient < INT32_MIN) return -1;
  return static_cast<int>(quotient);
}

CDpiScaler::CDpiScaler() { SetScale(96); }

int CDpiScaler::Applied() const {
  switch (awareness_) {
    case kUnaware:
      return 100;
    case kSystemAware:
      return system_scale_;
    default:
      return scale_;
  }
}

int CDpiScaler::Scale(int value) const {
  if (awareness_ == kUnaware) return value;
  const int result = MulDiv(value, Applied(), 100);
  // A nonzero value that rounds to 0 at a small scale keeps one device pixel of its sign; only 0
  // maps to 0.
  if (result == 0 && value > 0) return 1;
  if (result == 0 && value < 0) return -1;
  return result;
}

// Unlike Scale there is no floor at one pixel: at 150 %, 3 becomes 300/150 = 2.
int CDpiScaler::ScaleBack(int value) const { return awareness_ == kUnaware ? value : MulDiv(value, 100, Applied()); }

void CDpiScaler::ScaleRect(os::RECT* rect) const {
  MapRect(rect, [this](int v) { return Scale(v); });
}

os::RECT CDpiScaler::ScaleRect(const os::RECT& rect) const {
  os::RECT copy = rect;
  ScaleRect(&copy);
  return copy;
}

void CDpiScaler::ScaleSize(os::SIZE* size) const {
  size->cx = Scale(size->cx);
  size->cy = Scale(size->cy);
}

os::SIZE CDpiScaler::ScaleSize(os::SIZE size) const {
  ScaleSize(&size);
  return size;
}

void CDpiScaler::ScaleBackRect(os::RECT* rect) const {
  MapRect(rect, [this](int v) { return ScaleBack(v); });
}

int CDpiScaler::SetScale(int dpi) {
  // dpi 144 gives 14400/96 = 150, and dpi 120 gives 125.
  scale_ = MulDiv(dpi, 100, 96);
  // Only the first call fills the system scale, and the constructor makes that first call.
  if (system_scale_ == 0) system_scale_ = scale_;
  return scale_;
}

int CDpiScaler::GetScale() const { return Applied(); }

// Turns the applied percentage back into DPI: 150 gives 144.
int CDpiScaler::GetDPI() const { return awareness_ == kUnaware ? 96 : MulDiv(Applied(), 96, 100); }

void CDpiScaler::SetAwareness(int awareness) {
  // Values outside 0..2 leave the mode unchanged.
  if (awareness >= kUnaware && awareness <= kPerMonitorAware) awareness_ = awareness;
}

}  // namespace DuiLib
