/*
 * Allocates a surface's zero-filled pixels and wraps them in a pixman a8r8g8b8 image shown
 * top-down; the destructor releases that image.
 */
#include "os/gui/raster/surface.h"

#include <cstring>
#include <limits>
#include <new>

namespace os::gdi {

Surface::Surface(int width, int height, bool bottom_up) : width_(width), height_(height), bottom_up_(bottom_up) {
  // Each side may be at most 32768, so stride() (at most 131072) fits an int. Refusing leaves
  // image_ null, and Valid() false.
  if (width <= 0 || height <= 0 || width > (1 << 15) || height > (1 << 15)) return;
  const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  bits_.reset(new (std::nothrow) std::uint8_t[bytes]);
  if (!bits_) return;
  std::memset(bits_.get(), 0, bytes);
  auto* top =
      reinterpret_cast<uint32_t*>(bits_.get() + (bottom_up ? static_cast<std::size_t>(height - 1) * stride() : 0));
  image_ = pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, top, bottom_up ? -stride() : stride());
}

Surface::~Surface() {
  if (image_) pixman_image_unref(image_);
}

}  // namespace os::gdi
