// The block structure of a GIF file, read without decoding any pixels: the
// canvas size and, per image, the delay of its graphic control extension.
// The decoder takes the pixels; this scan decides beforehand whether the
// frames fit the memory allowed, and gives every frame its own delay (a
// frame without a control extension has none, rather than the one of the
// frame before it).
//
// The scan never reads past the bytes given: a file cut short ends the
// frame list at the last image whose data is complete.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace DuiLib {

struct GifLayout {
  int width = 0;
  int height = 0;
  // One entry per complete image, in hundredths of a second; 0 where the
  // image has no control extension (or one too short to hold a delay).
  std::vector<int> delays_cs;
  // Offsets of the control extensions' flag bytes that ask for disposal
  // method 3 (restore the frame before): the decoder misreads that method
  // (it reads the frame before from memory it has already let go), so the
  // frames are decoded with method 2 (restore the background) in its place.
  std::vector<std::size_t> restore_previous_at;
};

// Nothing for data that is not a GIF (no "GIF87a"/"GIF89a" signature or a
// header cut short).
std::optional<GifLayout> ScanGif(const unsigned char* data, std::size_t size);

}  // namespace DuiLib
