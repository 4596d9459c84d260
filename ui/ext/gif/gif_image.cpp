#include "ui/ext/gif/gif_image.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "os/gui/raster/objects.h"
#include "ui/base/skin_file.h"
#include "ui/ext/gif/gif_scan.h"
#include "ui/render/render_engine.h"

namespace DuiLib {
namespace {

struct StbFree {
  void operator()(unsigned char* p) const { stbi_image_free(p); }
};
struct StbFreeInts {
  void operator()(int* p) const { stbi_image_free(p); }
};

}  // namespace

CGifImage::~CGifImage() {
  for (os::HBITMAP frame : frames_) os::DeleteObject(frame);
}

int CGifImage::DelayMs(std::size_t index) const {
  if (index >= delays_cs_.size() || delays_cs_[index] == 0) return 100;
  return delays_cs_[index] * 10;
}

bool CGifImage::AddFrame(const unsigned char* rgba) {
  os::BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(os::BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = width_;
  bmi.bmiHeader.biHeight = -height_;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = os::BI_RGB;
  void* bits = nullptr;
  os::HBITMAP bitmap = os::CreateDIBSection(nullptr, &bmi, os::DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return false;
  auto* out = static_cast<std::uint32_t*>(bits);
  const std::size_t count = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  for (std::size_t i = 0; i < count; ++i, rgba += 4) {
    const std::uint32_t a = rgba[3];
    const std::uint32_t r = rgba[0] * a / 255;
    const std::uint32_t g = rgba[1] * a / 255;
    const std::uint32_t b = rgba[2] * a / 255;
    out[i] = a << 24 | r << 16 | g << 8 | b;
  }
  frames_.push_back(bitmap);
  return true;
}

std::unique_ptr<CGifImage> CGifImage::Decode(const unsigned char* data, std::size_t size) {
  if (!data || size == 0 || size > static_cast<std::size_t>(std::numeric_limits<int>::max())) return nullptr;
  std::unique_ptr<CGifImage> image(new CGifImage);
  const std::optional<GifLayout> layout = ScanGif(data, size);
  if (!layout) {
    // Not a GIF: one frame from the image decoder.
    ImageInfo* info = CRenderEngine::DecodeImage(data, size, 0);
    if (!info) return nullptr;
    image->width_ = info->nX;
    image->height_ = info->nY;
    image->frames_.push_back(info->hBitmap);
    image->delays_cs_.push_back(0);
    info->hBitmap = nullptr;
    CRenderEngine::FreeImage(info);
    return image;
  }
  if (layout->width <= 0 || layout->height <= 0 || layout->width > kMaxImageSide || layout->height > kMaxImageSide ||
      layout->delays_cs.empty()) {
    return nullptr;
  }
  const std::size_t frame_bytes =
      static_cast<std::size_t>(layout->width) * static_cast<std::size_t>(layout->height) * 4;
  if (frame_bytes > kMaxGifBytes / layout->delays_cs.size()) return nullptr;

  int* raw_delays = nullptr;
  int width = 0;
  int height = 0;
  int frames = 0;
  int channels = 0;
  std::unique_ptr<unsigned char, StbFree> pixels(
      stbi_load_gif_from_memory(data, static_cast<int>(size), &raw_delays, &width, &height, &frames, &channels, 4));
  std::unique_ptr<int, StbFreeInts> delays_owner(raw_delays);
  if (!pixels || width != layout->width || height != layout->height || frames <= 0) return nullptr;
  image->width_ = width;
  image->height_ = height;
  // The decoder may stop early on a damaged frame; the scan may stop early
  // on a cut file: the frames are those both saw.
  const std::size_t count = std::min(static_cast<std::size_t>(frames), layout->delays_cs.size());
  for (std::size_t i = 0; i < count; ++i) {
    if (!image->AddFrame(pixels.get() + i * frame_bytes)) return nullptr;
    image->delays_cs_.push_back(layout->delays_cs[i]);
  }
  return image;
}

std::unique_ptr<CGifImage> CGifImage::Load(const wchar_t* name) {
  if (!name || !*name) return nullptr;
  const std::optional<SkinBytes> bytes = ReadSkinFile(name);
  if (!bytes) return nullptr;
  return Decode(bytes->data(), bytes->size());
}

}  // namespace DuiLib
