/*
 * Builds a GIF89a file in memory, in order: header, a logical screen with the fixed four-entry
 * global table, then for each frame an optional graphic control extension, an image descriptor
 * over the whole canvas, and LZW data from PixelData cut into sub-blocks, with the trailer last if
 * asked for. Word writes every size and the delay as 16-bit little-endian. The extension's
 * declared size comes from control_length, and its body is padded or cut to match, so a test can
 * make extensions too short or too long.
 */
#include "tests/ui/ext/gif_fixture.h"

#include <algorithm>

namespace ui_test {
namespace {

// LZW codes of 3 bits (minimum code size 2: colours 0-3, clear 4, end 5),
// a clear before every second pixel so that the code size never grows.
std::vector<unsigned char> PixelData(int count, int colour) {
  // Codes are packed lowest bit first. For two pixels of colour 1: 4 and 1 give acc 12 at 6 bits,
  // the second 1 gives 76 at 9 bits and the byte 0x4C goes out, then end code 5 leaves 10 at 4
  // bits, which is the final byte.
  std::vector<unsigned char> bytes;
  std::uint32_t acc = 0;
  int bits = 0;
  auto put = [&](int code) {
    acc |= static_cast<std::uint32_t>(code) << bits;
    bits += 3;
    while (bits >= 8) {
      bytes.push_back(static_cast<unsigned char>(acc & 0xFF));
      acc >>= 8;
      bits -= 8;
    }
  };
  for (int i = 0; i < count; ++i) {
    if (i % 2 == 0) put(4);
    put(colour);
  }
  put(5);
  // This flushes the last partial byte; its unused high bits are zero.
  if (bits > 0) bytes.push_back(static_cast<unsigned char>(acc & 0xFF));
  return bytes;
}

// Low byte first. Values above 65535 lose their high bits.
void Word(std::vector<unsigned char>& out, int v) {
  out.push_back(static_cast<unsigned char>(v & 0xFF));
  out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}

}  // namespace

std::vector<unsigned char> MakeGif(int width, int height, const std::vector<GifFrameSpec>& frames, bool trailer) {
  std::vector<unsigned char> out = {'G', 'I', 'F', '8', '9', 'a'};
  Word(out, width);
  Word(out, height);
  // 0x81 sets the global-table flag with size field 1, which means 2^(1+1) = 4 entries; the
  // background index and aspect are 0.
  out.insert(out.end(), {0x81, 0, 0});  // a global table of 4 entries
  out.insert(out.end(), {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255});
  for (const GifFrameSpec& f : frames) {
    // This checks whether the optional is set, not its value, so a delay of 0 still writes an
    // extension.
    if (f.delay_cs) {
      out.insert(out.end(), {0x21, 0xF9, static_cast<unsigned char>(f.control_length)});
      // The disposal method goes in bits 2 to 4 of the packed byte.
      std::vector<unsigned char> body = {static_cast<unsigned char>((f.disposal & 7) << 2)};
      Word(body, *f.delay_cs);
      body.push_back(0);
      // The body holds packed byte, delay and transparent index (4 bytes). Length 2 keeps only the
      // packed byte and the delay's low byte; length 6 adds two zeros.
      body.resize(static_cast<std::size_t>(f.control_length), 0);
      out.insert(out.end(), body.begin(), body.end());
      out.push_back(0);
    }
    out.push_back(0x2C);
    Word(out, 0);
    Word(out, 0);
    Word(out, width);
    Word(out, height);
    out.push_back(0);  // no local table, not interlaced
    // This matches PixelData's 3-bit codes with clear 4 and end 5.
    out.push_back(2);  // minimum code size
    const std::vector<unsigned char> data = PixelData(width * height, f.colour);
    // Sub-blocks hold at most 255 bytes each: 300 bytes become 255 and 45, followed by the zero
    // terminator.
    for (std::size_t at = 0; at < data.size(); at += 255) {
      const std::size_t n = std::min<std::size_t>(255, data.size() - at);
      out.push_back(static_cast<unsigned char>(n));
      out.insert(out.end(), data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n));
    }
    out.push_back(0);
  }
  if (trailer) out.push_back(0x3B);
  return out;
}

}  // namespace ui_test
