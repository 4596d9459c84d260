// Small pixman helpers of the raster layer: clip scopes, views of a part of
// a surface, scaling transforms, solid colours and region walks.
#pragma once
#include <cstdint>

#include "os/gui/raster/surface.h"

namespace os::gdi {

// Sets a destination clip for the scope of one composite. Given the
// composite's box, no clip is set when the region holds the whole box (the
// common unclipped case stays on pixman's plainest path).
class ScopedClip {
 public:
  ScopedClip(pixman_image_t* image, Region32& region) : image_(image) {
    pixman_image_set_clip_region32(image_, region.get());
  }
  ScopedClip(pixman_image_t* image, Region32& region, int x, int y, int w, int h) {
    pixman_box32_t box{x, y, x + w, y + h};
    if (pixman_region32_contains_rectangle(region.get(), &box) == PIXMAN_REGION_IN) return;
    image_ = image;
    pixman_image_set_clip_region32(image_, region.get());
  }
  ~ScopedClip() {
    if (image_) pixman_image_set_clip_region32(image_, nullptr);
  }
  ScopedClip(const ScopedClip&) = delete;
  ScopedClip& operator=(const ScopedClip&) = delete;

 private:
  pixman_image_t* image_ = nullptr;
};

// A view (no copy) of the rectangle x, y, w, h of a surface, in the given
// 32-bit format (x8r8g8b8 reads every pixel as opaque). The rectangle must
// lie inside the surface.
PixmanImage SubImage(const Surface& s, int x, int y, int w, int h, pixman_format_code_t format);
// Samples the whole image (sw x sh) onto a destination of w x h, edges
// padded, with the filter.
void SetScale(pixman_image_t* image, int sw, int sh, int w, int h, pixman_filter_t filter);
// A solid colour from straight (not premultiplied) channels; premultiplied
// here.
PixmanImage SolidImage(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);

template <typename F>
void ForEachBox(const Region32& region, F&& f) {
  int n = 0;
  const pixman_box32_t* boxes = pixman_region32_rectangles(const_cast<pixman_region32_t*>(region.get()), &n);
  for (int i = 0; i < n; ++i) f(boxes[i]);
}

}  // namespace os::gdi
