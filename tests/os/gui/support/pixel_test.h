// Pixel tests of the raster and text layers: DIB sections with a DC, read in
// top-down coordinates whatever their row order, and a fixture that writes
// every registered surface as a PNG next to the test's log when a test fails.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "os/gui/raster/dc.h"
#include "os/gui/raster/gdi_types.h"

namespace gui_test {

// A 32-bit DIB section selected into its own memory DC.
class Dib {
 public:
  Dib(int width, int height, bool bottom_up = true, std::uint32_t fill = 0);
  ~Dib();
  Dib(const Dib&) = delete;
  Dib& operator=(const Dib&) = delete;

  os::HDC dc() const { return dc_; }
  os::HBITMAP bitmap() const { return bitmap_; }
  int width() const { return width_; }
  int height() const { return height_; }
  std::uint32_t* bits() const { return bits_; }
  // Pixel (x, y) counted from the top.
  std::uint32_t& At(int x, int y) const;
  void Fill(std::uint32_t pixel);
  // Names the PNG written when the test has failed by the time the DIB goes.
  void DumpOnFailure(std::string label) const { label_ = std::move(label); }

 private:
  void Dump() const;
  mutable std::string label_;
  os::HDC dc_ = nullptr;
  os::HBITMAP bitmap_ = nullptr;
  os::HGDIOBJ old_ = nullptr;
  std::uint32_t* bits_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  bool bottom_up_ = true;
};

// Watched DIBs are written as <suite>.<test>.<label>.png in the working
// directory (the test's build folder, next to its log) when the test has
// failed by the time they are destroyed.
class PixelTest : public testing::Test {
 protected:
  static void Watch(const Dib& dib, std::string label) { dib.DumpOnFailure(std::move(label)); }
};

std::string Hex(std::uint32_t pixel);

}  // namespace gui_test
