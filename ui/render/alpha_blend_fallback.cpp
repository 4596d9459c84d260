// AlphaBlend in software, for when the system's entry is not there.
#include <algorithm>
#include <cstdint>

#include "os/gui/raster/blit.h"
#include "os/gui/raster/dc.h"
#include "os/gui/raster/objects.h"
#include "ui/render/render_engine.h"

namespace DuiLib {
namespace {

// A top-down 32-bit DIB selected into its own memory DC.
class ScratchDib {
 public:
  ScratchDib(os::HDC like, int width, int height) : dc_(os::CreateCompatibleDC(like)) {
    os::BITMAPINFO bmi{};
    bmi.bmiHeader.biWidth = width;
    bmi.bmiHeader.biHeight = -height;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = os::BI_RGB;
    void* bits = nullptr;
    bitmap_ = os::CreateDIBSection(like, &bmi, os::DIB_RGB_COLORS, &bits, nullptr, 0);
    bits_ = static_cast<std::uint32_t*>(bits);
    if (dc_ && bitmap_) old_ = os::SelectObject(dc_, bitmap_);
  }
  ~ScratchDib() {
    if (dc_) {
      if (old_) os::SelectObject(dc_, old_);
      os::DeleteDC(dc_);
    }
    if (bitmap_) os::DeleteObject(bitmap_);
  }
  ScratchDib(const ScratchDib&) = delete;
  ScratchDib& operator=(const ScratchDib&) = delete;
  bool ok() const { return dc_ && bitmap_ && bits_; }
  os::HDC dc() const { return dc_; }
  std::uint32_t* bits() const { return bits_; }

 private:
  os::HDC dc_ = nullptr;
  os::HBITMAP bitmap_ = nullptr;
  os::HGDIOBJ old_ = nullptr;
  std::uint32_t* bits_ = nullptr;
};

std::uint32_t Channel(std::uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }

}  // namespace

// The source is premultiplied (per-pixel alpha) or opaque (no per-pixel
// alpha); the constant alpha scales all four of its channels, and the
// destination keeps what the source leaves uncovered:
// d = s * ca / 255 + d * (255 - s.a * ca / 255) / 255, alpha included.
os::BOOL AlphaBlendFallback(os::HDC dst, int x, int y, int width, int height, os::HDC src, int src_x, int src_y,
                            int src_width, int src_height, os::BLENDFUNCTION blend) {
  if (width <= 0 || height <= 0) return os::FALSE;
  ScratchDib source(dst, width, height);
  ScratchDib target(dst, width, height);
  if (!source.ok() || !target.ok()) return os::FALSE;
  if (!os::StretchBlt(source.dc(), 0, 0, width, height, src, src_x, src_y, src_width, src_height, os::SRCCOPY) ||
      !os::BitBlt(target.dc(), 0, 0, width, height, dst, x, y, os::SRCCOPY)) {
    return os::FALSE;
  }
  const std::uint32_t ca = blend.SourceConstantAlpha;
  const bool per_pixel = (blend.AlphaFormat & os::AC_SRC_ALPHA) != 0;
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t s = source.bits()[i];
    const std::uint32_t d = target.bits()[i];
    const std::uint32_t sa = per_pixel ? Channel(s, 24) : 255;
    const std::uint32_t keep = 255 - sa * ca / 255;
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      const std::uint32_t sc = shift == 24 ? sa : Channel(s, shift);
      const std::uint32_t value = std::min<std::uint32_t>(255, sc * ca / 255 + Channel(d, shift) * keep / 255);
      out |= value << shift;
    }
    target.bits()[i] = out;
  }
  return os::BitBlt(dst, x, y, width, height, target.dc(), 0, 0, os::SRCCOPY);
}

}  // namespace DuiLib
