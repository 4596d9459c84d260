/*
 * Builds pixman images that view surface memory or hold one solid colour, and sets a scaling
 * transform with padded edges on a source image. SubImage relies on Surface::Row for its top-down
 * addressing, so a view of a bottom-up surface still reads rows top to bottom.
 */
#include "os/gui/raster/pixman_util.h"

namespace os::gdi {

PixmanImage SubImage(const Surface& s, int x, int y, int w, int h, pixman_format_code_t format) {
  auto* first = reinterpret_cast<std::uint32_t*>(s.Row(y)) + x;
  // Row(y) counts from the top, so in bottom-up memory the row below lies one stride earlier,
  // which needs a negative stride.
  const int stride = s.bottom_up() ? -s.stride() : s.stride();
  return PixmanImage(pixman_image_create_bits(format, w, h, first, stride));
}

void SetScale(pixman_image_t* image, int sw, int sh, int w, int h, pixman_filter_t filter) {
  pixman_transform_t t;
  // pixman's transform maps destination to source, so each factor is source over destination: sw =
  // 200, w = 100 gives 2.
  pixman_transform_init_scale(&t, pixman_double_to_fixed(static_cast<double>(sw) / w),
                              pixman_double_to_fixed(static_cast<double>(sh) / h));
  pixman_image_set_transform(image, &t);
  pixman_image_set_filter(image, filter, nullptr, 0);
  pixman_image_set_repeat(image, PIXMAN_REPEAT_PAD);
}

PixmanImage SolidImage(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  // pixman takes 16-bit premultiplied channels.
  auto premul16 = [a](std::uint8_t c) { return static_cast<std::uint16_t>((c * a + 127) / 255 * 257); };
  pixman_color_t colour{premul16(r), premul16(g), premul16(b), static_cast<std::uint16_t>(a * 257)};
  return PixmanImage(pixman_image_create_solid_fill(&colour));
}

}  // namespace os::gdi
