// The pixels of a GIF's frames, decoded whole after its block scan allowed
// them: every frame is the full canvas in straight RGBA, top row first.
// Depends on nothing but the scan and the image decoder, so that the fuzz
// target runs it alone.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace DuiLib {

inline constexpr std::size_t kMaxGifBytes = std::size_t{64} << 20;
inline constexpr int kMaxGifSide = 16384;

struct GifPixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // frames one after another
  std::vector<int> delays_cs;      // one per frame, from the scan
  std::size_t FrameCount() const { return delays_cs.size(); }
  const std::uint8_t* Frame(std::size_t i) const {
    return rgba.data() + i * static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  }
};

// Nothing for data that is not a GIF. Empty (no frames) for a GIF that has
// no complete frame, whose canvas is 0 or more than kMaxGifSide on a side,
// whose frames would take more than kMaxGifBytes, or that the decoder
// refuses; otherwise the frames both the scan and the decoder saw.
std::optional<GifPixels> DecodeGifPixels(const unsigned char* data, std::size_t size);

}  // namespace DuiLib
