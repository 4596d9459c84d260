// A 32-bit pixel surface: the memory of a DIB section or a compatible bitmap,
// with its row order, and the pixman image that every composite works on.
//
// Pixels are little-endian DWORDs A<<24 | R<<16 | G<<8 | B (bytes B, G, R, A
// in memory). A top-down surface keeps row 0 first in memory; a bottom-up one
// keeps the bottom row first, as a DIB section with a positive height does, so
// callers that address rows themselves find them where Windows puts them. The
// pixman image always shows the surface top-down (a negative row stride for a
// bottom-up surface), so raster code works in top-down coordinates only.
#pragma once
#include <pixman.h>

#include <cstdint>
#include <memory>

namespace os::gdi {

class Surface {
 public:
  // Zero-filled pixels; false from Valid() when the size is not positive or
  // the memory cannot be had.
  Surface(int width, int height, bool bottom_up);
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  bool Valid() const { return image_ != nullptr; }
  int width() const { return width_; }
  int height() const { return height_; }
  bool bottom_up() const { return bottom_up_; }
  int stride() const { return width_ * 4; }  // bytes per row, no padding
  // The first row in memory (what a DIB section hands out as its bits).
  std::uint8_t* bits() const { return bits_.get(); }
  // Row y counted from the top, whatever the memory order.
  std::uint32_t* Row(int y) const {
    return reinterpret_cast<std::uint32_t*>(bits_.get() +
                                            static_cast<std::ptrdiff_t>(bottom_up_ ? height_ - 1 - y : y) * stride());
  }
  pixman_image_t* image() const { return image_; }

 private:
  int width_ = 0;
  int height_ = 0;
  bool bottom_up_ = false;
  std::unique_ptr<std::uint8_t[]> bits_;
  pixman_image_t* image_ = nullptr;
};

// Owns one pixman image reference.
struct PixmanImageDeleter {
  void operator()(pixman_image_t* image) const {
    if (image) pixman_image_unref(image);
  }
};
using PixmanImage = std::unique_ptr<pixman_image_t, PixmanImageDeleter>;

// A pixman_region32_t with scoped ownership.
class Region32 {
 public:
  Region32() { pixman_region32_init(&r_); }
  Region32(int x, int y, int w, int h) {
    pixman_region32_init_rect(&r_, x, y, static_cast<unsigned>(w < 0 ? 0 : w), static_cast<unsigned>(h < 0 ? 0 : h));
  }
  Region32(const Region32& o) {
    pixman_region32_init(&r_);
    pixman_region32_copy(&r_, const_cast<pixman_region32_t*>(&o.r_));
  }
  Region32& operator=(const Region32& o) {
    if (this != &o) pixman_region32_copy(&r_, const_cast<pixman_region32_t*>(&o.r_));
    return *this;
  }
  ~Region32() { pixman_region32_fini(&r_); }
  pixman_region32_t* get() { return &r_; }
  const pixman_region32_t* get() const { return &r_; }
  bool Empty() const { return !pixman_region32_not_empty(const_cast<pixman_region32_t*>(&r_)); }

 private:
  pixman_region32_t r_;
};

}  // namespace os::gdi
