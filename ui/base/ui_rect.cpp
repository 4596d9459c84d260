/*
 * Implements the rectangle and size helpers; every sum or difference is taken in 64 bits and cut
 * back to 32 by Wrap, so overflow wraps instead of overflowing int32.
 */
#include "ui/base/ui_rect.h"

#include <algorithm>

namespace DuiLib {
namespace {

// Keeps the low 32 bits as a signed value: right INT32_MAX minus left -1 is 2^31, which becomes
// INT32_MIN.
std::int32_t Wrap(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

}  // namespace

CUIRect::CUIRect(const os::RECT& src) : os::RECT(src) {}

CUIRect::CUIRect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) : os::RECT{l, t, r, b} {}

std::int32_t CUIRect::GetWidth() const { return Wrap(std::int64_t{right} - left); }
std::int32_t CUIRect::GetHeight() const { return Wrap(std::int64_t{bottom} - top); }

void CUIRect::Deflate(std::int32_t cx, std::int32_t cy) {
  left = Wrap(std::int64_t{left} + cx);
  top = Wrap(std::int64_t{top} + cy);
  right = Wrap(std::int64_t{right} - cx);
  bottom = Wrap(std::int64_t{bottom} - cy);
}

void CUIRect::Offset(std::int32_t dx, std::int32_t dy) {
  left = Wrap(std::int64_t{left} + dx);
  right = Wrap(std::int64_t{right} + dx);
  top = Wrap(std::int64_t{top} + dy);
  bottom = Wrap(std::int64_t{bottom} + dy);
}

// -left is wrapped too: for left INT32_MIN it is INT32_MIN again, and Offset then adds it to left
// to give 0.
void CUIRect::MoveToOrigin() { Offset(Wrap(-std::int64_t{left}), Wrap(-std::int64_t{top})); }

void CUIRect::Join(const os::RECT& other) {
  left = std::min(left, other.left);
  top = std::min(top, other.top);
  right = std::max(right, other.right);
  bottom = std::max(bottom, other.bottom);
}

CUISize::CUISize(const os::SIZE& src) : os::SIZE(src) {}

CUISize::CUISize(std::int32_t x, std::int32_t y) : os::SIZE{x, y} {}

}  // namespace DuiLib
