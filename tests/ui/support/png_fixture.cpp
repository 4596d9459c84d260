/*
 * Encodes RGBA pixel buffers to PNG bytes in memory with stb_image_write; SolidPng fills a buffer
 * with one colour and passes it to EncodePng.
 */
#include "tests/ui/support/png_fixture.h"

#include <stb/stb_image_write.h>

namespace ui_test {

std::vector<unsigned char> EncodePng(int width, int height, const std::vector<std::uint8_t>& rgba) {
  std::vector<unsigned char> out;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        auto* bytes = static_cast<std::vector<unsigned char>*>(context);
        const auto* p = static_cast<const unsigned char*>(data);
        bytes->insert(bytes->end(), p, p + size);
      },
      &out, width, height, 4, rgba.data(), width * 4);
  return out;
}

std::vector<unsigned char> SolidPng(int width, int height, std::uint32_t rgba) {
  std::vector<std::uint8_t> pixels;
  for (int i = 0; i < width * height; ++i) {
    // The colour is read high byte first: 0xRRGGBBAA gives R, G, B, A for each pixel.
    pixels.push_back(static_cast<std::uint8_t>(rgba >> 24));
    pixels.push_back(static_cast<std::uint8_t>(rgba >> 16));
    pixels.push_back(static_cast<std::uint8_t>(rgba >> 8));
    pixels.push_back(static_cast<std::uint8_t>(rgba));
  }
  return EncodePng(width, height, pixels);
}

}  // namespace ui_test
