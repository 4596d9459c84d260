/*
 * Turns decoded pixels into one GDI bitmap per frame and keeps each frame's delay beside it.
 * Decode tries the GIF path first and falls back to the general image decoder for data ScanGif
 * does not take as a GIF. Load reads a skin file and decodes it. The destructor deletes every
 * bitmap, so a decode that fails midway frees the frames already made.
 */
#include "ui/ext/gif/gif_image.h"

#include <cstdint>
#include <optional>

#include "os/gui/raster/objects.h"
#include "ui/base/skin_file.h"
#include "ui/ext/gif/gif_decode.h"
#include "ui/render/render_engine.h"

namespace DuiLib {

CGifImage::~CGifImage() {
  for (os::HBITMAP frame : frames_) os::DeleteObject(frame);
}

int CGifImage::DelayMs(std::size_t index) const {
  // A delay of 5 hundredths gives 50 ms, and a delay of 0 gives 100.
  if (index >= delays_cs_.size() || delays_cs_[index] == 0) return 100;
  return delays_cs_[index] * 10;
}

bool CGifImage::AddFrame(const unsigned char* rgba) {
  os::BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(os::BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = width_;
  // A negative height makes the bitmap top-down, matching the decoded rows.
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
    // Colours are premultiplied by alpha: red 200 at alpha 128 stores 100.
    const std::uint32_t r = rgba[0] * a / 255;
    const std::uint32_t g = rgba[1] * a / 255;
    const std::uint32_t b = rgba[2] * a / 255;
    out[i] = a << 24 | r << 16 | g << 8 | b;
  }
  frames_.push_back(bitmap);
  return true;
}

std::unique_ptr<CGifImage> CGifImage::Decode(const unsigned char* data, std::size_t size) {
  if (!data || size == 0) return nullptr;
  std::unique_ptr<CGifImage> image(new CGifImage);
  const std::optional<GifPixels> gif = DecodeGifPixels(data, size);
  if (!gif) {
    // Not a GIF: one frame from the image decoder.
    ImageInfo* info = CRenderEngine::DecodeImage(data, size, 0);
    if (!info) return nullptr;
    image->width_ = info->nX;
    image->height_ = info->nY;
    image->frames_.push_back(info->hBitmap);
    image->delays_cs_.push_back(0);
    // The bitmap now belongs to this image, and its handle is cleared before FreeImage is given
    // the info.
    info->hBitmap = nullptr;
    CRenderEngine::FreeImage(info);
    return image;
  }
  // A GIF with no complete frame returns null rather than going to the other decoder.
  if (gif->FrameCount() == 0) return nullptr;
  image->width_ = gif->width;
  image->height_ = gif->height;
  for (std::size_t i = 0; i < gif->FrameCount(); ++i) {
    if (!image->AddFrame(gif->Frame(i))) return nullptr;
    image->delays_cs_.push_back(gif->delays_cs[i]);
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
