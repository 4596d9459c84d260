// PNG bytes made in the test from RGBA pixels, for the image loaders.
#pragma once
#include <cstdint>
#include <vector>

namespace ui_test {

// pixels: width * height RGBA quadruples, row by row from the top.
std::vector<unsigned char> EncodePng(int width, int height, const std::vector<std::uint8_t>& rgba);
// A solid image of one RGBA colour.
std::vector<unsigned char> SolidPng(int width, int height, std::uint32_t rgba);

}  // namespace ui_test
