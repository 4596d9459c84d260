/*
 * Loads icons and bitmaps from embedded resources or from files into window-system handles.
 * ReadSource yields the raw bytes. For icons, IconDirectory parses the directory into
 * bounds-checked entries, ChooseEntry picks one for the requested size, and the entry is decoded
 * as PNG or as a DIB with its mask into straight ARGB Pixels. MakeIcon then scales and
 * premultiplies those pixels into an HICON. Bitmap files skip the directory: only their file
 * header is checked before the bytes after it go to the bitmap maker. Failures detected here set
 * the last error and return null; a failed resource lookup returns null without setting it here.
 */
#include "os/gui/image/load_image.h"

#include <stb/stb_image.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "os/file/file_contents.h"
#include "os/gui/raster/dib.h"
#include "os/gui/window/icons.h"
#include "os/gui/window/window_api.h"

namespace os {
namespace {

// 16 << 20 bytes is 16 MiB, passed to ReadWholeFile as the largest file it will read.
constexpr std::uint64_t kMaxFileBytes = 16u << 20;
// Limits both the side of a decoded image and the requested icon size, so a large header or
// argument cannot force a large allocation.
constexpr int kMaxIconSide = 1024;

using Bytes = std::vector<std::uint8_t>;

// Little-endian reads, the byte order of the ICO and DIB header fields; callers must already know
// that the bytes exist.
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// A numeric resource id cannot name a file, so it is reported as ERROR_FILE_NOT_FOUND, as a failed
// or oversized read is. Resource bytes are copied into the returned vector.
std::optional<Bytes> ReadSource(HINSTANCE instance, const ResourceName& name, const wchar_t* type, bool from_file) {
  if (from_file) {
    Bytes bytes;
    if (name.is_id() || ReadWholeFile(name.name(), bytes, kMaxFileBytes) != FileReadStatus::kOk) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return std::nullopt;
    }
    return bytes;
  }
  // A failed lookup returns here without setting an error of its own.
  HRSRC found = FindResourceW(instance, name, type);
  if (!found) return std::nullopt;
  const DWORD size = SizeofResource(instance, found);
  const auto* data = static_cast<const std::uint8_t*>(LockResource(LoadResource(instance, found)));
  // A resource of size zero counts as invalid data rather than as an empty image.
  if (!data || size == 0) {
    SetLastError(ERROR_INVALID_DATA);
    return std::nullopt;
  }
  return Bytes(data, data + size);
}

// Straight (not premultiplied) A, R, G, B pixels, top row first.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> argb;
};

// One 16-byte directory record; IconDirectory keeps it only if offset and size lie inside the
// file.
struct IconEntry {
  int width = 0;
  int height = 0;
  int bits = 0;
  std::size_t offset = 0;
  std::size_t size = 0;
};

// The header must be a reserved 0 and type 1, followed by a count. A table cut short stops at the
// last whole record, and entries that are empty or run past the file end are dropped, so later
// code can read size bytes at offset without further checks.
std::vector<IconEntry> IconDirectory(const Bytes& file) {
  std::vector<IconEntry> entries;
  if (file.size() < 6 || U16(file.data()) != 0 || U16(file.data() + 2) != 1) return entries;
  const std::size_t count = U16(file.data() + 4);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 6 + 16 * i;
    if (at + 16 > file.size()) break;
    const std::uint8_t* e = file.data() + at;
    IconEntry entry;
    // A zero byte stands for 256, so a record starting 0, 0 describes a 256 x 256 image.
    entry.width = e[0] ? e[0] : 256;
    entry.height = e[1] ? e[1] : 256;
    entry.bits = U16(e + 6);
    entry.size = U32(e + 8);
    entry.offset = U32(e + 12);
    // Comparing size with file.size() - offset after offset < file.size() keeps the test free of
    // overflow.
    if (entry.offset < file.size() && entry.size <= file.size() - entry.offset && entry.size > 0) {
      entries.push_back(entry);
    }
  }
  return entries;
}

// An exact size first, then the smallest larger one, then the largest;
// among equal sizes the most bits per pixel.
const IconEntry* ChooseEntry(const std::vector<IconEntry>& entries, int cx, int cy) {
  if (entries.empty()) return nullptr;
  if (cx == 0 || cy == 0) return &entries.front();  // the image's own size: the first one
  const IconEntry* best = nullptr;
  // A lower rank wins: 0 for an exact match, 1,000,000 plus area for entries covering the request,
  // and 100,000,000 minus area for smaller ones. Asking 24 x 24 of 16, 32 and 48 ranks them
  // 99,999,744, 1,001,024 and 1,002,304, so 32 wins; asking 64 x 64 picks 48. Areas are at most
  // 65,536, so the bands never overlap.
  auto rank = [cx, cy](const IconEntry& e) -> std::int64_t {
    if (e.width == cx && e.height == cy) return 0;
    const std::int64_t area = static_cast<std::int64_t>(e.width) * e.height;
    if (e.width >= cx && e.height >= cy) return 1'000'000 + area;
    return 100'000'000 - area;
  };
  for (const IconEntry& e : entries) {
    // On equal rank the earlier entry stays unless a later one has more bits per pixel.
    if (!best || rank(e) < rank(*best) || (rank(e) == rank(*best) && e.bits > best->bits)) best = &e;
  }
  return best;
}

std::optional<Pixels> DecodePng(const std::uint8_t* data, std::size_t size) {
  int w = 0, h = 0, channels = 0;
  // stbi_info_from_memory reads only the header, so the side limit holds before the full decode
  // allocates; the INT32_MAX test keeps the int cast of size exact.
  if (size > static_cast<std::size_t>(INT32_MAX) ||
      !stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &channels) || w <= 0 || h <= 0 || w > kMaxIconSide ||
      h > kMaxIconSide) {
    return std::nullopt;
  }
  // Asking for 4 channels makes stb return R, G, B, A bytes whatever the file holds; the loop
  // repacks them with alpha in the top byte.
  unsigned char* rgba = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &channels, 4);
  if (!rgba) return std::nullopt;
  Pixels p{w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w) * static_cast<std::size_t>(h))};
  for (std::size_t i = 0; i < p.argb.size(); ++i) {
    const unsigned char* px = rgba + 4 * i;
    p.argb[i] = static_cast<std::uint32_t>(px[3]) << 24 | static_cast<std::uint32_t>(px[0]) << 16 |
                static_cast<std::uint32_t>(px[1]) << 8 | px[2];
  }
  stbi_image_free(rgba);
  return p;
}

// A DIB entry: the colour rows, then the 1-bit mask rows (1: transparent).
std::optional<Pixels> DecodeDibEntry(const std::uint8_t* data, std::size_t size) {
  // 40 bytes covers the header fields read here: the height at offset 8 and bits per pixel at
  // offset 14.
  if (size < 40) return std::nullopt;
  // An icon DIB's height counts colour and mask rows together, so a 32 x 32 entry stores 64; the
  // halved height is what ReadDib receives.
  const std::int32_t doubled = static_cast<std::int32_t>(U32(data + 8));
  const int height = doubled / 2;
  const std::size_t offset = gui::DibBitsOffset(data, size);
  gui::DibPixels dib;
  if (height <= 0 || height > kMaxIconSide || offset == 0 ||
      !gui::ReadDib(data, offset, data + offset, size - offset, &dib, height)) {
    return std::nullopt;
  }
  const int bits = U16(data + 14);
  // Rows are padded to 4 bytes: 32 pixels at 4 bits give (128 + 31) / 32 * 4 = 16 bytes, and a
  // 1-bit mask row of 24 pixels takes 4 bytes.
  const std::size_t colour_stride =
      ((static_cast<std::size_t>(dib.width) * static_cast<std::size_t>(bits) + 31) / 32) * 4;
  const std::size_t mask_stride = ((static_cast<std::size_t>(dib.width) + 31) / 32) * 4;
  const std::size_t mask_at = offset + colour_stride * static_cast<std::size_t>(height);
  // A mask cut off by the end of the entry counts as absent, and every pixel then becomes opaque.
  const bool has_mask = mask_at + mask_stride * static_cast<std::size_t>(height) <= size;
  bool own_alpha = false;
  // A 32-bit entry whose fourth bytes are all zero has no alpha of its own, so the mask decides,
  // as it does for lower depths.
  if (dib.has_fourth_byte) {
    for (std::uint32_t v : dib.pixels) own_alpha = own_alpha || (v >> 24) != 0;
  }
  Pixels p{dib.width, height, std::move(dib.pixels)};
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* mask_row =
        has_mask ? data + mask_at + mask_stride * static_cast<std::size_t>(height - 1 - y) : nullptr;
    for (int x = 0; x < p.width; ++x) {
      std::uint32_t& v =
          p.argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) + static_cast<std::size_t>(x)];
      if (own_alpha) continue;
      // Mask bits run most significant first: x = 10 reads bit 5 of byte 1, and a set bit makes
      // the pixel transparent.
      const bool transparent = mask_row && ((mask_row[x / 8] >> (7 - x % 8)) & 1);
      v = (v & 0x00FFFFFFu) | (transparent ? 0u : 0xFF000000u);
    }
  }
  return p;
}

// Scales by nearest pixel: row y reads source row y * height / cy, so 32 rows shrunk to 16 read
// rows 0, 2, 4 and so on. Colours are premultiplied with truncation, e.g. red 200 at alpha 128
// becomes 100. cx and cy must be positive.
HICON MakeIcon(const Pixels& image, int cx, int cy) {
  std::vector<std::uint32_t> out(static_cast<std::size_t>(cx) * static_cast<std::size_t>(cy));
  for (int y = 0; y < cy; ++y) {
    const int sy = static_cast<int>(static_cast<std::int64_t>(y) * image.height / cy);
    for (int x = 0; x < cx; ++x) {
      const int sx = static_cast<int>(static_cast<std::int64_t>(x) * image.width / cx);
      const std::uint32_t v = image.argb[static_cast<std::size_t>(sy) * static_cast<std::size_t>(image.width) +
                                         static_cast<std::size_t>(sx)];
      const std::uint32_t a = v >> 24;
      const std::uint32_t r = ((v >> 16) & 0xFF) * a / 255, g = ((v >> 8) & 0xFF) * a / 255, b = (v & 0xFF) * a / 255;
      out[static_cast<std::size_t>(y) * static_cast<std::size_t>(cx) + static_cast<std::size_t>(x)] =
          a << 24 | r << 16 | g << 8 | b;
    }
  }
  gui::ImageView view;
  view.top_row = reinterpret_cast<const std::uint8_t*>(out.data());
  view.width = cx;
  view.height = cy;
  view.stride = static_cast<std::ptrdiff_t>(cx) * 4;
  return gui::CreateIconFromImage(view);
}

// A size of 0 becomes the system icon size only with LR_DEFAULTSIZE; otherwise ChooseEntry takes
// the first entry and its own size is used. Negative sizes reach ChooseEntry as 0 and are then
// rejected, along with sizes above kMaxIconSide.
HICON LoadIcon(const Bytes& file, int cx, int cy, UINT flags) {
  const std::vector<IconEntry> entries = IconDirectory(file);
  if (cx == 0 && (flags & LR_DEFAULTSIZE)) cx = GetSystemMetrics(SM_CXICON);
  if (cy == 0 && (flags & LR_DEFAULTSIZE)) cy = GetSystemMetrics(SM_CYICON);
  const IconEntry* entry = ChooseEntry(entries, cx > 0 ? cx : 0, cy > 0 ? cy : 0);
  std::optional<Pixels> image;
  if (entry) {
    const std::uint8_t* data = file.data() + entry->offset;
    static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The eight-byte PNG signature selects the PNG decoder, and anything else is parsed as a DIB
    // entry; the size test keeps memcmp inside the entry.
    image = entry->size >= 8 && std::memcmp(data, kPng, 8) == 0 ? DecodePng(data, entry->size)
                                                                : DecodeDibEntry(data, entry->size);
  }
  if (!image || cx < 0 || cy < 0 || cx > kMaxIconSide || cy > kMaxIconSide) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return MakeIcon(*image, cx ? cx : image->width, cy ? cy : image->height);
}

// Only the "BM" tag of the header is checked; its size and bits-offset fields are not read, and
// everything after the 14 bytes goes to CreateBitmapFromPackedDib.
HBITMAP LoadBitmapFile(const Bytes& file) {
  // BITMAPFILEHEADER: "BM", file size, two reserved words, bits offset; the
  // packed DIB follows it.
  constexpr std::size_t kFileHeader = 14;
  if (file.size() <= kFileHeader || file[0] != 'B' || file[1] != 'M') {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  HBITMAP bitmap = gui::CreateBitmapFromPackedDib(file.data() + kFileHeader, file.size() - kFileHeader);
  if (!bitmap) SetLastError(ERROR_INVALID_DATA);
  return bitmap;
}

}  // namespace

// A bitmap request without LR_LOADFROMFILE, like any other type, falls through to
// ERROR_INVALID_PARAMETER.
void* LoadImageW(HINSTANCE instance, const ResourceName& name, UINT type, int cx, int cy, UINT flags) {
  const bool from_file = (flags & LR_LOADFROMFILE) != 0;
  if (type == IMAGE_ICON) {
    const std::optional<Bytes> bytes = ReadSource(instance, name, L"ICON", from_file);
    return bytes ? LoadIcon(*bytes, cx, cy, flags) : nullptr;
  }
  if (type == IMAGE_BITMAP && from_file) {
    const std::optional<Bytes> bytes = ReadSource(instance, name, nullptr, true);
    return bytes ? LoadBitmapFile(*bytes) : nullptr;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

}  // namespace os
