/*
 * Decodes device-independent bitmaps into 32-bit pixels in top-down order, with red in bits 16-23,
 * green in bits 8-15 and blue in bits 0-7. The input is a core or info header, optional masks and
 * a colour table, then rows of 1, 4, 8, 16, 24 or 32 bits. ReadLayout parses and bounds-checks the
 * header into a Layout that both DibBitsOffset and ReadDib rely on. ReadDib expands palette
 * indices, masked channels and plain byte triples row by row. CreateBitmapFromPackedDib runs the
 * two over one packed block and copies the result into a new 32-bit top-down DIB section.
 */
#include "os/gui/raster/dib.h"

#include <cstring>

#include "os/gui/raster/objects.h"

namespace os::gui {
namespace {

// Caps the width and the magnitude of the height; with at most 32 bits a pixel it also keeps
// stride times height well within size_t.
constexpr int kMaxSide = 16384;

// Reads little-endian, as DIB header fields are stored.
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

struct Layout {
  int width = 0;
  int height = 0;  // signed: > 0 bottom-up
  int bits = 0;
  std::uint32_t compression = BI_RGB;
  std::size_t header = 0;       // header bytes, masks included
  // 3 for the core header's byte triples, 4 for the other headers.
  std::size_t entry_size = 4;   // colour table entry
  std::size_t colours = 0;      // table entries
  std::uint32_t masks[3] = {};  // BI_BITFIELDS
};

bool ReadLayout(const std::uint8_t* p, std::size_t size, Layout* l) {
  if (size < 4) return false;
  const std::uint32_t header_size = U32(p);
  // A core header has 16-bit width and height, so its height is never negative and its rows are
  // bottom-up.
  if (header_size == sizeof(BITMAPCOREHEADER)) {
    if (size < 12) return false;
    l->width = U16(p + 4);
    l->height = U16(p + 6);
    l->bits = U16(p + 10);
    l->entry_size = 3;
    l->header = 12;
  } else if (header_size >= 40 && header_size <= size) {
    l->width = static_cast<std::int32_t>(U32(p + 4));
    l->height = static_cast<std::int32_t>(U32(p + 8));
    l->bits = U16(p + 14);
    l->compression = U32(p + 16);
    l->colours = U32(p + 32);
    l->header = header_size;
    if (l->compression == BI_BITFIELDS) {
      if (l->bits != 16 && l->bits != 32) return false;
      // The masks follow a 40-byte header; larger headers hold them inside.
      const std::size_t at = 40;
      // For a plain 40-byte header the three masks follow it and are counted as header (52 bytes),
      // so the colour table and bits start after them.
      if (header_size == 40) l->header += 12;
      // The 12 mask bytes must lie in the buffer whichever header carries them.
      if (size < at + 12) return false;
      for (int i = 0; i < 3; ++i) l->masks[i] = U32(p + at + 4 * i);
    } else if (l->compression != BI_RGB) {
      return false;
    }
  } else {
    return false;
  }
  if (l->width <= 0 || l->width > kMaxSide || l->height == 0 || l->height > kMaxSide || l->height < -kMaxSide) {
    return false;
  }
  if (l->bits <= 8) {
    if (l->bits != 1 && l->bits != 4 && l->bits != 8) return false;
    const std::size_t full = std::size_t{1} << l->bits;
    // A count of 0, or more than the depth can index, means a full table: 8 bits with 0 gives 256
    // entries.
    if (l->colours == 0 || l->colours > full) l->colours = full;
  } else if (l->bits != 16 && l->bits != 24 && l->bits != 32) {
    return false;
  } else {
    l->colours = 0;  // a table after a true-colour header only advises; it is skipped
    // The table count from offset 32 is kept so that DibBitsOffset steps over the table; ReadDib
    // never reads the table at these depths.
    if (header_size != sizeof(BITMAPCOREHEADER)) l->colours = U32(p + 32);
  }
  return true;
}

// A value under a mask, widened to 8 bits.
std::uint32_t Channel(std::uint32_t value, std::uint32_t mask) {
  // A zero mask yields 0; the bit search below would otherwise never end.
  if (mask == 0) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  const std::uint32_t m = mask >> shift;
  int width = 0;
  while ((m >> width) & 1) ++width;
  const std::uint32_t v = (value & mask) >> shift;
  // Fields of 8 bits or more keep their top 8; narrower ones are scaled to 0..255 with rounding,
  // e.g. a 5-bit field of 16 gives (16 * 255 + 15) / 31 = 132, and 31 gives 255.
  return width >= 8 ? v >> (width - 8) : (v * 255 + (m / 2)) / m;
}

}  // namespace

std::size_t DibBitsOffset(const void* info, std::size_t size) {
  Layout l;
  if (!info || !ReadLayout(static_cast<const std::uint8_t*>(info), size, &l)) return 0;
  // A 40-byte header with 8 bits and a count of 0 puts the bits at 40 + 256 * 4 = 1064; 0 means
  // the header is invalid or its table runs past size.
  const std::size_t end = l.header + l.colours * l.entry_size;
  return end <= size ? end : 0;
}

bool ReadDib(const void* info, std::size_t info_size, const void* bits, std::size_t bits_size, DibPixels* out,
             int rows) {
  const auto* p = static_cast<const std::uint8_t*>(info);
  Layout l;
  if (!p || !bits || !out || !ReadLayout(p, info_size, &l)) return false;
  const std::size_t table_at = l.header;
  if (l.bits <= 8 && table_at + l.colours * l.entry_size > info_size) return false;
  const bool bottom_up = l.height > 0;
  // rows, when positive, replaces the header's row count; it may not exceed kMaxSide.
  const int height = rows > 0 ? rows : (bottom_up ? l.height : -l.height);
  if (height > kMaxSide) return false;
  // Rows are padded to 4 bytes: 3 pixels at 24 bits take 72 bits, rounded up to 96, so each row is
  // 12 bytes.
  const std::size_t stride = ((static_cast<std::size_t>(l.width) * l.bits + 31) / 32) * 4;
  if (stride * static_cast<std::size_t>(height) > bits_size) return false;

  std::uint32_t palette[256] = {};
  for (std::size_t i = 0; l.bits <= 8 && i < l.colours; ++i) {
    const std::uint8_t* e = p + table_at + i * l.entry_size;
    // RGBQUAD and RGBTRIPLE entries both start blue, green, red, so the same three bytes serve
    // either entry size; palette colours get a top byte of 0, and indices past the table read 0.
    palette[i] = static_cast<std::uint32_t>(e[2]) << 16 | static_cast<std::uint32_t>(e[1]) << 8 | e[0];
  }
  std::uint32_t masks[3] = {l.masks[0], l.masks[1], l.masks[2]};
  // 16-bit BI_RGB means 5 bits each of red, green and blue.
  if (l.compression == BI_RGB && l.bits == 16) {
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  }
  const bool masked = l.bits == 16 || l.compression == BI_BITFIELDS;

  out->width = l.width;
  out->height = height;
  // Only 32-bit BI_RGB keeps the source's top byte in the pixel; the other formats leave it 0.
  out->has_fourth_byte = l.bits == 32 && !masked;
  out->pixels.assign(static_cast<std::size_t>(l.width) * static_cast<std::size_t>(height), 0);
  const auto* data = static_cast<const std::uint8_t*>(bits);
  for (int y = 0; y < height; ++y) {
    // Bottom-up data stores the last output row first.
    const std::uint8_t* row = data + stride * static_cast<std::size_t>(bottom_up ? height - 1 - y : y);
    std::uint32_t* dst = out->pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(l.width);
    for (int x = 0; x < l.width; ++x) {
      std::uint32_t v = 0;
      switch (l.bits) {
        case 1:
          // Bits are taken most significant first: pixel 0 is bit 7 of byte 0.
          v = palette[(row[x / 8] >> (7 - x % 8)) & 1];
          break;
        case 4:
          // The high nibble holds the even-numbered pixel.
          v = palette[(row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF];
          break;
        case 8:
          v = palette[row[x]];
          break;
        case 16: {
          const std::uint32_t raw = U16(row + 2 * x);
          v = Channel(raw, masks[0]) << 16 | Channel(raw, masks[1]) << 8 | Channel(raw, masks[2]);
          break;
        }
        case 24:
          v = static_cast<std::uint32_t>(row[3 * x + 2]) << 16 | static_cast<std::uint32_t>(row[3 * x + 1]) << 8 |
              row[3 * x];
          break;
        default: {
          const std::uint32_t raw = U32(row + 4 * x);
          v = masked ? Channel(raw, masks[0]) << 16 | Channel(raw, masks[1]) << 8 | Channel(raw, masks[2]) : raw;
          break;
        }
      }
      dst[x] = v;
    }
  }
  return true;
}

}  // namespace os::gui

namespace os::gui {

HBITMAP CreateBitmapFromPackedDib(const void* packed, std::size_t size) {
  // Passing offset as the info size limits ReadDib's header and table reads to the bytes before
  // the pixel bits.
  const std::size_t offset = DibBitsOffset(packed, size);
  DibPixels dib;
  if (offset == 0 || !ReadDib(packed, offset, static_cast<const std::uint8_t*>(packed) + offset, size - offset, &dib)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  BITMAPINFO bmi{};
  bmi.bmiHeader.biWidth = dib.width;
  // A negative height makes the section top-down, matching ReadDib's row order.
  bmi.bmiHeader.biHeight = -dib.height;
  bmi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  // 32-bit rows need no padding, so the pixel vector is exactly the section's size and one memcpy
  // fills it; a failed CreateDIBSection returns null without copying.
  if (bitmap) std::memcpy(bits, dib.pixels.data(), dib.pixels.size() * 4);
  return bitmap;
}

}  // namespace os::gui
