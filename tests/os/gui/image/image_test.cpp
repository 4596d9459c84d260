// LoadImageW's icon choice and pixels from the test program's icon resource
// (tests/ui/core/data/window_icon.ico: a 16x16 24-bit DIB, green, its
// top-left quarter masked out; a 32x32 PNG, left half opaque red, right
// half blue at alpha 128; a 48x48 32-bit DIB of one opaque colour), .bmp
// files, and the packed DIBs a drop hands over.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "os/file/file_contents.h"
#include "os/file/host_path.h"
#include "os/gui/image/load_image.h"
#include "os/gui/raster/dib.h"
#include "os/gui/raster/objects.h"
#include "os/gui/window/icons.h"
#include "tests/support/test_machine.h"

namespace {

using namespace os;

// Premultiplied pixel of an icon as A<<24 | R<<16 | G<<8 | B.
std::uint32_t IconPixel(HICON icon, int x, int y) {
  gui::ImageView view;
  if (!gui::IconImage(icon, &view)) return 0xDEADBEEF;
  std::uint32_t v;
  std::memcpy(&v, view.top_row + view.stride * y + 4 * x, 4);
  return v;
}

struct IconCase {
  const char* name;
  int cx, cy;
  UINT flags;
  int width, height;
  // Pixels at (1, 1) and (width - 1, height - 1).
  std::uint32_t top_left, bottom_right;
};

TEST(LoadImage, PicksTheIconEntryNearestTheSizeAndScalesIt) {
  const IconCase cases[] = {
      // The DIB entry: the mask clears the top-left quarter.
      {"exact 16: the DIB with its mask", 16, 16, 0, 16, 16, 0x00000000, 0xFF00FF00},
      // The PNG entry, premultiplied: blue 255 at alpha 128 is 128.
      {"exact 32: the PNG", 32, 32, 0, 32, 32, 0xFFFF0000, 0x80000080},
      {"default size: the system's 32", 0, 0, LR_DEFAULTSIZE, 32, 32, 0xFFFF0000, 0x80000080},
      // 24 has no entry: the smallest larger one (32) scaled down.
      {"24: the 32 scaled", 24, 24, 0, 24, 24, 0xFFFF0000, 0x80000080},
      // 40: the 48 entry scaled down; 32-bit DIB with alpha of its own.
      {"40: the 48 scaled", 40, 40, 0, 40, 40, 0xFF0A141E, 0xFF0A141E},
      // Larger than every entry: the largest scaled up.
      {"64: the 48 scaled up", 64, 64, 0, 64, 64, 0xFF0A141E, 0xFF0A141E},
      // Size 0 without LR_DEFAULTSIZE: the first entry at its own size.
      {"own size", 0, 0, 0, 16, 16, 0x00000000, 0xFF00FF00},
  };
  for (const IconCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = gui::LiveIconCount();
    auto icon = static_cast<HICON>(LoadImageW(nullptr, MAKEINTRESOURCEW(101), IMAGE_ICON, c.cx, c.cy, c.flags));
    ASSERT_NE(icon, nullptr);
    gui::ImageView view;
    ASSERT_TRUE(gui::IconImage(icon, &view));
    EXPECT_EQ(view.width, c.width);
    EXPECT_EQ(view.height, c.height);
    EXPECT_EQ(IconPixel(icon, 1, 1), c.top_left);
    EXPECT_EQ(IconPixel(icon, c.width - 1, c.height - 1), c.bottom_right);
    EXPECT_EQ(gui::LiveIconCount(), before + 1);
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_EQ(gui::LiveIconCount(), before);
  }
  EXPECT_FALSE(DestroyIcon(reinterpret_cast<HICON>(std::uintptr_t{0x30000})));
}

// A .bmp file: file header, then a packed DIB.
std::string BmpFile(const std::vector<std::uint8_t>& dib) {
  std::string file = "BM";
  const std::uint32_t size = static_cast<std::uint32_t>(14 + dib.size());
  file.append(reinterpret_cast<const char*>(&size), 4);
  file.append(8, '\0');
  file.append(dib.begin(), dib.end());
  return file;
}

void Put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}
void Put16(std::vector<std::uint8_t>& v, std::uint16_t x) {
  v.push_back(static_cast<std::uint8_t>(x));
  v.push_back(static_cast<std::uint8_t>(x >> 8));
}
std::vector<std::uint8_t> InfoHeader(int w, int h, int bits, std::uint32_t compression = 0, std::uint32_t used = 0) {
  std::vector<std::uint8_t> v;
  Put32(v, 40);
  Put32(v, static_cast<std::uint32_t>(w));
  Put32(v, static_cast<std::uint32_t>(h));
  Put16(v, 1);
  Put16(v, static_cast<std::uint16_t>(bits));
  Put32(v, compression);
  for (int i = 0; i < 3; ++i) Put32(v, 0);
  Put32(v, used);
  Put32(v, 0);
  return v;
}

std::vector<std::uint32_t> BitmapPixels(HBITMAP bitmap) {
  BITMAP bm{};
  if (!GetObjectW(bitmap, sizeof(bm), &bm) || !bm.bmBits) return {};
  std::vector<std::uint32_t> out(static_cast<std::size_t>(bm.bmWidth) * bm.bmHeight);
  std::memcpy(out.data(), bm.bmBits, out.size() * 4);  // top-down
  return out;
}

struct DibCase {
  const char* name;
  std::vector<std::uint8_t> dib;
  std::vector<std::uint32_t> pixels;  // top row first; empty: refused
};

std::vector<DibCase> DibCases() {
  std::vector<DibCase> cases;
  {  // 2x2, 1 bit, two-colour table, bottom-up: bottom row 10, top row 01.
    auto d = InfoHeader(2, 2, 1, 0, 2);
    Put32(d, 0x000000FF);                // blue
    Put32(d, 0x00FF0000);                // red
    d.insert(d.end(), {0x80, 0, 0, 0});  // bottom row: bit 1 then 0
    d.insert(d.end(), {0x40, 0, 0, 0});  // top row: 0 then 1
    cases.push_back({"1 bit through the table", d, {0x000000FF, 0x00FF0000, 0x00FF0000, 0x000000FF}});
  }
  {  // 16 bits 5-5-5, top-down: pure red, pure green.
    auto d = InfoHeader(2, -1, 16);
    Put16(d, 0x7C00);
    Put16(d, 0x03E0);
    cases.push_back({"16 bits 5-5-5", d, {0x00FF0000, 0x0000FF00}});
  }
  {  // 24 bits, one row padded to 4 bytes.
    auto d = InfoHeader(1, 1, 24);
    d.insert(d.end(), {0x11, 0x22, 0x33, 0x00});
    cases.push_back({"24 bits", d, {0x00332211}});
  }
  {  // 32 bits keep their fourth byte.
    auto d = InfoHeader(1, 1, 32);
    Put32(d, 0x80112233);
    cases.push_back({"32 bits", d, {0x80112233}});
  }
  {  // 32 bits with masks: alpha is not one of them.
    auto d = InfoHeader(1, 1, 32, 3);
    Put32(d, 0x000000FF);  // red mask
    Put32(d, 0x0000FF00);
    Put32(d, 0x00FF0000);
    Put32(d, 0x7F332211);
    cases.push_back({"32 bits with masks", d, {0x00112233}});
  }
  {  // The 12-byte core header with a 3-byte table.
    std::vector<std::uint8_t> d;
    Put32(d, 12);
    Put16(d, 1);
    Put16(d, 1);
    Put16(d, 1);
    Put16(d, 8);
    for (int i = 0; i < 256; ++i) d.insert(d.end(), {static_cast<std::uint8_t>(i), 0, 0});
    d.insert(d.end(), {0x42, 0, 0, 0});
    cases.push_back({"core header", d, {0x00000042}});
  }
  {  // Refused: run-length rows, rows the bytes do not cover, no width.
    auto rle = InfoHeader(1, 1, 8, 1);
    rle.resize(rle.size() + 1024 + 4);
    cases.push_back({"RLE", rle, {}});
    auto short_rows = InfoHeader(4, 4, 24);
    short_rows.resize(short_rows.size() + 47);  // 4 rows of 12 bytes need 48
    cases.push_back({"rows cut short", short_rows, {}});
    auto no_width = InfoHeader(0, 1, 24);
    no_width.resize(no_width.size() + 4);
    cases.push_back({"no width", no_width, {}});
    auto cut = InfoHeader(1, 1, 24);
    cut.resize(20);
    cases.push_back({"header cut short", cut, {}});
  }
  return cases;
}

TEST(PackedDib, ReadsEveryDepthAndRefusesWhatItCannotCover) {
  for (const DibCase& c : DibCases()) {
    SCOPED_TRACE(c.name);
    HBITMAP bitmap = gui::CreateBitmapFromPackedDib(c.dib.data(), c.dib.size());
    if (c.pixels.empty()) {
      EXPECT_EQ(bitmap, nullptr);
      EXPECT_EQ(LastError(), ERROR_INVALID_PARAMETER);
      continue;
    }
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(BitmapPixels(bitmap), c.pixels);
    DeleteObject(bitmap);
  }
}

TEST(LoadImage, BitmapsComeFromBmpFilesAndFailuresSayWhy) {
  testing_support::TempDir dir;
  const std::wstring bmp = FromHostPath(dir.path() / "a.bmp");
  auto d = InfoHeader(1, 1, 24);
  d.insert(d.end(), {0x11, 0x22, 0x33, 0x00});
  ASSERT_TRUE(WriteWholeFile(bmp, BmpFile(d)));
  auto bitmap =
      static_cast<HBITMAP>(LoadImageW(nullptr, bmp.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE));
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(BitmapPixels(bitmap), std::vector<std::uint32_t>{0x00332211});
  DeleteObject(bitmap);

  const std::wstring png_named_bmp = FromHostPath(dir.path() / "b.bmp");
  ASSERT_TRUE(WriteWholeFile(png_named_bmp, "\x89PNG\r\n\x1a\n"));
  const std::wstring icon_file = FromHostPath(dir.path() / "c.ico");
  HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(101), L"ICON");
  ASSERT_NE(resource, nullptr);
  ASSERT_TRUE(WriteWholeFile(icon_file,
                             std::string_view(static_cast<const char*>(LockResource(LoadResource(nullptr, resource))),
                                              SizeofResource(nullptr, resource))));
  struct Refusal {
    const char* name;
    ResourceName image;
    UINT type;
    UINT flags;
    DWORD error;
  } refusals[] = {
      {"no such file", L"Z:\\no\\such\\none.bmp", IMAGE_BITMAP, LR_LOADFROMFILE, ERROR_FILE_NOT_FOUND},
      {"not a .bmp", png_named_bmp.c_str(), IMAGE_BITMAP, LR_LOADFROMFILE, ERROR_INVALID_DATA},
      {"an icon file read as a bitmap", icon_file.c_str(), IMAGE_BITMAP, LR_LOADFROMFILE, ERROR_INVALID_DATA},
      {"a .bmp read as an icon", bmp.c_str(), IMAGE_ICON, LR_LOADFROMFILE, ERROR_INVALID_DATA},
      {"no such icon resource", MAKEINTRESOURCEW(102), IMAGE_ICON, 0, ERROR_RESOURCE_NAME_NOT_FOUND},
      {"a bitmap resource", MAKEINTRESOURCEW(101), IMAGE_BITMAP, 0, ERROR_INVALID_PARAMETER},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(LoadImageW(nullptr, r.image, r.type, 16, 16, r.flags), nullptr);
    EXPECT_EQ(LastError(), r.error);
  }
  // The icon file itself loads as an icon.
  auto icon = static_cast<HICON>(LoadImageW(nullptr, icon_file.c_str(), IMAGE_ICON, 32, 32, LR_LOADFROMFILE));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(IconPixel(icon, 0, 0), 0xFFFF0000u);
  DestroyIcon(icon);
}

}  // namespace
