// The frames of an animated image, decoded whole: one premultiplied 32-bit
// bitmap per frame and the time each frame stays on screen. A GIF gives
// its frames and delays (a delay of 0 hundredths, or none, stands for
// 100 ms); any other picture the image decoder takes gives one frame.
//
// The frames of one image may take at most kMaxGifBytes of pixels; a file
// that asks for more is refused before anything is decoded (gif_decode.h).
#pragma once
#include <cstddef>
#include <memory>
#include <vector>

#include "os/gui/raster/gdi_types.h"
#include "ui/ext/gif/gif_decode.h"

namespace DuiLib {

class CGifImage {
 public:
  ~CGifImage();
  CGifImage(const CGifImage&) = delete;
  CGifImage& operator=(const CGifImage&) = delete;

  // Null for data no decoder takes.
  static std::unique_ptr<CGifImage> Decode(const unsigned char* data, std::size_t size);
  // The skin file of that name (see ReadSkinFile), decoded.
  static std::unique_ptr<CGifImage> Load(const wchar_t* name);

  int Width() const { return width_; }
  int Height() const { return height_; }
  std::size_t FrameCount() const { return frames_.size(); }
  // Null outside the frames.
  os::HBITMAP Frame(std::size_t index) const { return index < frames_.size() ? frames_[index] : nullptr; }
  // Milliseconds; 100 outside the frames.
  int DelayMs(std::size_t index) const;

 private:
  CGifImage() = default;
  // Adds a frame from width x height straight RGBA pixels.
  bool AddFrame(const unsigned char* rgba);

  int width_ = 0;
  int height_ = 0;
  std::vector<os::HBITMAP> frames_;  // owned
  std::vector<int> delays_cs_;       // one per frame
};

}  // namespace DuiLib
