// Packed device-independent bitmaps, as dropped data (CF_DIB) and icon files
// carry them: a BITMAPINFOHEADER (or the older 12-byte BITMAPCOREHEADER),
// its colour table, then the rows, each padded to 4 bytes, bottom-up for a
// positive height and top-down for a negative one.
//
// Read here: 1, 4 and 8 bits per pixel through the colour table (biClrUsed
// entries, or all 2, 16 or 256 when it is 0; 3-byte entries after a core
// header, 4-byte ones otherwise), 16 bits as 5-5-5, 24 bits, 32 bits, and
// BI_BITFIELDS masks for 16 and 32 bits (the three masks follow an info
// header). Compressed rows (RLE, JPEG, PNG) are refused, so is a side above
// 16384 pixels and rows that the given bytes do not cover.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "os/gui/raster/gdi_types.h"

namespace os {

inline constexpr DWORD BI_BITFIELDS = 3;

struct BITMAPCOREHEADER {
  DWORD bcSize = sizeof(BITMAPCOREHEADER);
  WORD bcWidth = 0;
  WORD bcHeight = 0;
  WORD bcPlanes = 1;
  WORD bcBitCount = 0;
};

}  // namespace os

namespace os::gui {

struct DibPixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // A<<24 | R<<16 | G<<8 | B, top row first
  // Whether the DIB had a byte of its own for the fourth channel (32 bits
  // without masks); otherwise A is 0.
  bool has_fourth_byte = false;
};

// Header and colour table bytes of a packed DIB: where its rows start; 0
// when `size` bytes do not hold a readable header and table.
std::size_t DibBitsOffset(const void* info, std::size_t size);

// Reads the rows described by the header at info (info_size bytes: header
// and colour table) from bits (bits_size bytes). rows > 0 reads that many
// rows instead of the header's height (an icon's header counts its mask
// too). False for what the header comment above refuses.
bool ReadDib(const void* info, std::size_t info_size, const void* bits, std::size_t bits_size, DibPixels* out,
             int rows = 0);

// A 32-bit top-down bitmap of a packed DIB of `size` bytes (what
// CreateDIBitmap with CBM_INIT makes of a header and the bits behind its
// colour table, bounded by the bytes there are); the fourth byte is as in
// DibPixels. Null with ERROR_INVALID_PARAMETER when it cannot be read.
HBITMAP CreateBitmapFromPackedDib(const void* packed, std::size_t size);

}  // namespace os::gui
