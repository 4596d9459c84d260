/*
 * Checks a GIF's layout with ScanGif and rejects sizes over the limits. Only then are the bytes
 * handed to the stb_image GIF decoder, asking for four channels. Frame delays come from the scan,
 * not from the decoder.
 */
#include "ui/ext/gif/gif_decode.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include "ui/ext/gif/gif_scan.h"

namespace DuiLib {
namespace {

struct StbFree {
  void operator()(void* p) const { stbi_image_free(p); }
};

}  // namespace

std::optional<GifPixels> DecodeGifPixels(const unsigned char* data, std::size_t size) {
  // Sizes above INT_MAX are refused because the decoder takes an int length.
  if (!data || size > static_cast<std::size_t>(std::numeric_limits<int>::max())) return std::nullopt;
  const std::optional<GifLayout> layout = ScanGif(data, size);
  if (!layout) return std::nullopt;
  GifPixels out;
  if (layout->width <= 0 || layout->height <= 0 || layout->width > kMaxGifSide || layout->height > kMaxGifSide ||
      layout->delays_cs.empty()) {
    return out;
  }
  const std::size_t frame_bytes =
      static_cast<std::size_t>(layout->width) * static_cast<std::size_t>(layout->height) * 4;
  // Dividing the limit avoids overflowing the product: a 1000 x 1000 canvas needs 4,000,000 bytes
  // a frame, so 16 frames pass and 17 do not.
  if (frame_bytes > kMaxGifBytes / layout->delays_cs.size()) return out;

  // Restoring the frame before becomes restoring the background (see
  // GifLayout::restore_previous_at).
  std::vector<unsigned char> patched;
  if (!layout->restore_previous_at.empty()) {
    // The input is const, so it is copied, and only when some frame needs patching.
    patched.assign(data, data + size);
    for (std::size_t at : layout->restore_previous_at) {
      // Disposal bits 2 to 4 become 2 and the other bits are kept: a flags byte of 0x0D turns into
      // 0x09.
      patched[at] = static_cast<unsigned char>((patched[at] & ~0x1C) | 2 << 2);
    }
    data = patched.data();
  }
  int* raw_delays = nullptr;
  int width = 0;
  int height = 0;
  int frames = 0;
  int channels = 0;
  std::unique_ptr<unsigned char, StbFree> pixels(
      stbi_load_gif_from_memory(data, static_cast<int>(size), &raw_delays, &width, &height, &frames, &channels, 4));
  std::unique_ptr<int, StbFree> delays_owner(raw_delays);
  if (!pixels || width != layout->width || height != layout->height || frames <= 0) return out;
  // The decoder may stop early on a damaged frame; the scan may stop early
  // on a cut file: the frames are those both saw.
  const std::size_t count = std::min(static_cast<std::size_t>(frames), layout->delays_cs.size());
  out.width = width;
  out.height = height;
  out.rgba.assign(pixels.get(), pixels.get() + count * frame_bytes);
  out.delays_cs.assign(layout->delays_cs.begin(), layout->delays_cs.begin() + static_cast<long>(count));
  return out;
}

}  // namespace DuiLib
