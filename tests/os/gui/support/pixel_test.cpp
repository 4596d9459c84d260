/*
 * Backs the pixel-test helpers. A Dib allocates a 32-bit DIB section, selects it into a new memory
 * DC and fills it. When it is destroyed, it first writes a PNG if a label was set and the current
 * test has failed, and only then restores and frees the GDI objects. At maps top-down coordinates
 * onto either row order, and Dump reads through At, so the PNG is top-down whatever the row order.
 * Hex formats a pixel for assertion messages.
 */
#include "tests/os/gui/support/pixel_test.h"

#include <stb/stb_image_write.h>

#include <cstdio>
#include <filesystem>

#include "os/gui/raster/objects.h"

namespace gui_test {

Dib::Dib(int width, int height, bool bottom_up, std::uint32_t fill)
    : width_(width), height_(height), bottom_up_(bottom_up) {
  os::BITMAPINFO info{};
  info.bmiHeader.biWidth = width;
  // A negative height asks for a top-down DIB and a positive one for bottom-up, matching the
  // bottom_up_ flag that At relies on.
  info.bmiHeader.biHeight = bottom_up ? height : -height;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  bitmap_ = os::CreateDIBSection(nullptr, &info, os::DIB_RGB_COLORS, &bits, nullptr, 0);
  bits_ = static_cast<std::uint32_t*>(bits);
  dc_ = os::CreateCompatibleDC(nullptr);
  // old_ keeps the DC's previous object so the destructor can select it back before deleting the
  // bitmap.
  old_ = os::SelectObject(dc_, bitmap_);
  Fill(fill);
}

Dib::~Dib() {
  // Dump runs before the bitmap is deselected and deleted, while bits_ still points at live
  // pixels.
  if (!label_.empty() && testing::Test::HasFailure()) Dump();
  os::SelectObject(dc_, old_);
  os::DeleteDC(dc_);
  os::DeleteObject(bitmap_);
}

std::uint32_t& Dib::At(int x, int y) const {
  // In bottom-up order, row y from the top is stored at height - 1 - y. With height 100, y 0 reads
  // stored row 99. x and y are not range-checked.
  return bits_[static_cast<std::size_t>(bottom_up_ ? height_ - 1 - y : y) * width_ + x];
}

void Dib::Fill(std::uint32_t pixel) {
  for (int i = 0; i < width_ * height_; ++i) bits_[i] = pixel;
}

void Dib::Dump() const {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  std::vector<unsigned char> rgba(static_cast<std::size_t>(width_) * height_ * 4);
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      const std::uint32_t p = At(x, y);
      unsigned char* o = &rgba[(static_cast<std::size_t>(y) * width_ + x) * 4];
      // Pixels are 0xAARRGGBB, so 0x80FF0000 becomes the RGBA bytes FF 00 00 80 that the PNG
      // writer expects.
      o[0] = static_cast<unsigned char>(p >> 16);
      o[1] = static_cast<unsigned char>(p >> 8);
      o[2] = static_cast<unsigned char>(p);
      o[3] = static_cast<unsigned char>(p >> 24);
    }
  }
  std::string file;
  // Slashes, as in parameterised suite or test names, become underscores so the name stays a
  // single file in the working directory.
  for (char c : std::string(info->test_suite_name()) + "." + info->name() + "." + label_ + ".png")
    file += (c == '/' ? '_' : c);
  stbi_write_png(file.c_str(), width_, height_, 4, rgba.data(), width_ * 4);
  std::printf("pixel dump: %s\n", std::filesystem::absolute(file).c_str());
}

std::string Hex(std::uint32_t pixel) {
  char buf[16];
  // Eight upper-case, zero-padded hex digits, so 0xFF prints as "000000FF"; 16 bytes hold that and
  // the terminator.
  std::snprintf(buf, sizeof buf, "%08X", pixel);
  return buf;
}

}  // namespace gui_test
