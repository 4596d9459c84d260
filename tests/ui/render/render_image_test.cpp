// Images: decoding with premultiplication and the mask, refusal of broken
// and oversized pictures, the load order, and the 9-grid through real
// pixels.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "os/file/host_path.h"
#include "os/file/path.h"
#include "os/gui/module/module.h"
#include "os/gui/raster/blit.h"
#include "os/gui/raster/objects.h"
#include "platform/logger.h"
#include "tests/os/gui/support/pixel_test.h"
#include "tests/support/test_machine.h"
#include "tests/ui/support/png_fixture.h"
#include "tests/ui/support/zip_builder.h"
#include "ui/core/paint_manager.h"
#include "ui/render/render_engine.h"

namespace {

using DuiLib::CPaintManagerUI;
using DuiLib::CRenderEngine;
using DuiLib::ImageInfo;
using gui_test::Dib;
using gui_test::Hex;
using ui_test::EncodePng;
using ui_test::SolidPng;

// Checks how the render engine and paint manager handle images, by looking at the pixels they
// produce. PNG bytes from the fixtures go through CRenderEngine::DecodeImage into an ImageInfo
// whose bitmap stores premultiplied ARGB. PixelOf reads that bitmap back by indexing bmBits as y *
// nX + x, so it relies on rows of exactly nX 32-bit pixels. The DrawImage tests blit the bitmap
// into Dib targets instead. SkinFolderTest points the process-wide resource path at a fresh
// temporary folder, so each test writes its own files before a CPaintManagerUI looks them up; one
// test layers an in-memory skin zip over that folder.
std::uint32_t PixelOf(const ImageInfo* image, int x, int y) {
  os::BITMAP bm{};
  os::GetObjectW(image->hBitmap, sizeof(bm), &bm);
  return static_cast<const std::uint32_t*>(bm.bmBits)[y * image->nX + x];
}

// Owns the ImageInfo decoded in the constructor and frees it on destruction; image is null when
// the decoder refuses the bytes, and a temporary Decoded(...) is freed at the end of its full
// expression.
struct Decoded {
  explicit Decoded(const std::vector<unsigned char>& png, std::uint32_t mask = 0)
      : image(CRenderEngine::DecodeImage(png.data(), png.size(), mask)) {}
  ~Decoded() { CRenderEngine::FreeImage(image); }
  ImageInfo* image;
};

// Parent folders are created first so tests can write into img/ unprepared; rewriting a path
// replaces its bytes, which the cache test below depends on.
void WriteBytes(const std::filesystem::path& p, const std::vector<unsigned char>& bytes) {
  std::filesystem::create_directories(p.parent_path());
  testing_support::WriteFile(p, std::string(bytes.begin(), bytes.end()));
}

// Input colours are RGBA, the order the fixture takes them in; stored pixels read back as ARGB
// with each colour channel scaled by alpha, and bAlpha is true in each case that leaves a pixel
// not fully opaque.
TEST(RenderImageTest, PremultiplicationAndMask) {
  struct Case {
    std::uint32_t rgba;
    std::uint32_t mask;
    const char* stored;
    bool alpha;
  } const cases[] = {
      {0xC80A1464, 0, "644E0307", true},           // red 200 at alpha 100 -> 78
      {0x010203FF, 0, "FF010203", false},          // opaque: copied
      {0xFF00FFFF, 0xFFFF00FF, "00000000", true},  // the mask colour clears the pixel
      {0xFF00FFFF, 0, "FFFF00FF", false},         {0xFFFFFF00, 0, "00000000", true},  // fully transparent
  };
  // In the first case green and blue truncate too: 10 * 100 / 255 = 3.9 gives 03 and 20 * 100 /
  // 255 = 7.8 gives 07; probing (1, 1) checks a pixel off the first row and column.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    Decoded d(SolidPng(2, 2, c.rgba), c.mask);
    ASSERT_NE(d.image, nullptr);
    EXPECT_EQ(Hex(PixelOf(d.image, 1, 1)), c.stored);
    EXPECT_EQ(d.image->bAlpha, c.alpha);
  }
}

TEST(RenderImageTest, BrokenAndOversizedPicturesAreRefused) {
  const std::vector<unsigned char> good = SolidPng(8, 8, 0x336699FF);
  // Forty bytes keep the PNG signature and header but cut the file off before its image data is
  // complete.
  std::vector<unsigned char> truncated(good.begin(), good.begin() + 40);
  EXPECT_EQ(Decoded(truncated).image, nullptr);
  // A hundred bytes of 0xAB carry no PNG signature at all.
  EXPECT_EQ(Decoded(std::vector<unsigned char>(100, 0xAB)).image, nullptr);
  EXPECT_EQ(Decoded(std::vector<unsigned char>()).image, nullptr);
  // The header claims 40000 x 40000: refused before any pixel memory.
  std::vector<unsigned char> huge = good;
  // Offsets 16 and 20 are the big-endian width and height fields of the IHDR chunk; writing 00 00
  // 9C 40 into each makes both 40000.
  for (int at : {16, 20}) {
    huge[at] = 0;
    huge[at + 1] = 0;
    huge[at + 2] = 0x9C;
    huge[at + 3] = 0x40;
  }
  EXPECT_EQ(Decoded(huge).image, nullptr);

  // Mutated pictures decode or are refused; none crashes (sanitizers watch).
  std::mt19937 rng(27);
  int decoded = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<unsigned char> bytes = good;
    // Each round overwrites 1 to 8 random bytes, and one round in four also cuts the buffer to a
    // random shorter length, possibly zero.
    const int flips = 1 + static_cast<int>(rng() % 8);
    for (int i = 0; i < flips; ++i) bytes[rng() % bytes.size()] = static_cast<unsigned char>(rng());
    if (rng() % 4 == 0) bytes.resize(rng() % bytes.size());
    Decoded d(bytes);
    // A mutant that still decodes must report a width from 1 up to kMaxImageSide.
    if (d.image) {
      ++decoded;
      EXPECT_GT(d.image->nX, 0);
      EXPECT_LE(d.image->nX, DuiLib::kMaxImageSide);
    }
  }
  // At least one mutant has to be refused, so a decoder that accepts anything cannot pass.
  EXPECT_LT(decoded, 400);
}

class SkinFolderTest : public gui_test::PixelTest {
 protected:
  // dir_ is already constructed when SetUp runs, so the resource path names this test's own
  // temporary folder.
  void SetUp() override { CPaintManagerUI::SetResourcePath(os::FromHostPath(dir_.path()).c_str()); }
  testing_support::TempDir dir_;
};

// A picture the decoder refuses (a format it lacks, a damaged file, one too
// large) is not drawn, and the log names it and says why; a missing one is
// only missing.
TEST_F(SkinFolderTest, PicturesTheDecoderRefusesAreNamedInTheLog) {
  // A RIFF/WEBP header with nothing decodable behind it; the log must give "unknown image type" as
  // the reason.
  WriteBytes(dir_.path() / "img" / "photo.webp", {'R', 'I', 'F', 'F', 30, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8'});
  // The header says 20000 pixels wide (0x4E20).
  std::vector<unsigned char> huge = SolidPng(8, 8, 0x336699FF);
  // Bytes 18 and 19 are the low half of the IHDR width, turning 8 into 0x4E20, beyond the 16384
  // limit the log names.
  huge[18] = 0x4E;
  huge[19] = 0x20;
  WriteBytes(dir_.path() / "img" / "huge.png", huge);
  // The logger is started before the lookups so that their refusals are written to its file.
  Logger::Instance().Init("varorud_idarova");
  {
    // The paint manager lives in its own scope so it is gone before the log is shut down and read.
    CPaintManagerUI pm;
    EXPECT_EQ(pm.GetImageEx(L"img/photo.webp"), nullptr);
    EXPECT_EQ(pm.GetImageEx(L"img/huge.png"), nullptr);
    EXPECT_EQ(pm.GetImageEx(L"img/absent.png"), nullptr);
  }
  // The path is taken while the logger is still running, and the file is read only after Shutdown.
  const std::wstring log = Logger::Instance().LogPath();
  Logger::Instance().Shutdown();
  const std::string text = testing_support::ReadFile(os::ToHostPath(log));
  EXPECT_NE(text.find("picture \"img/photo.webp\" is not drawn: it could not be decoded (unknown image type)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("picture \"img/huge.png\" is not drawn: it could not be decoded (larger than the 16384 pixels"),
            std::string::npos)
      << text;
  // A missing file must leave no line naming it.
  EXPECT_EQ(text.find("absent"), std::string::npos) << text;
}

TEST_F(SkinFolderTest, LoadsFromTheFolderAndFallsBackFromTheScaleSuffix) {
  WriteBytes(dir_.path() / "img" / "a.png", SolidPng(3, 2, 0x102030FF));
  CPaintManagerUI pm;
  ImageInfo* plain = pm.GetImageEx(L"img/a.png");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->nX, 3);
  // GetImage returns the very record GetImageEx loaded, so the first load is cached under that
  // name.
  EXPECT_EQ(pm.GetImage(L"img/a.png"), plain);
  ImageInfo* scaled = pm.GetImageEx(L"img/a@200.png");
  ASSERT_NE(scaled, nullptr);
  EXPECT_EQ(Hex(PixelOf(scaled, 0, 0)), "FF102030");
  EXPECT_EQ(pm.GetImageEx(L"img/missing.png"), nullptr);
  EXPECT_EQ(pm.GetImage(L"img/missing.png"), nullptr);
  // A picture that could not be read is not cached: the next request reads
  // again (a broken file likewise never becomes an empty record).
  WriteBytes(dir_.path() / "img" / "missing.png", {'n', 'o', 't', ' ', 'p', 'n', 'g'});
  // A text file named .png is refused and stays null.
  EXPECT_EQ(pm.GetImageEx(L"img/missing.png"), nullptr);
  WriteBytes(dir_.path() / "img" / "missing.png", SolidPng(2, 2, 0x102030FF));
  // The real PNG now loads, proving that neither the earlier miss nor the refusal was kept as a
  // record.
  EXPECT_NE(pm.GetImageEx(L"img/missing.png"), nullptr);
}

TEST_F(SkinFolderTest, ResourceIdsAreNeverPaths) {
  WriteBytes(dir_.path() / "7", SolidPng(1, 1, 0xFFFFFFFF));
  CPaintManagerUI pm;
  // With a type given, the digit-only name is not read from the file "7" that exists in the
  // folder, and the typed name "x7" yields null as well.
  EXPECT_EQ(pm.AddImage(L"7", L"PNG"), nullptr);
  EXPECT_EQ(pm.AddImage(L"x7", L"PNG"), nullptr);
  EXPECT_NE(pm.AddImage(L"7"), nullptr);  // without a type it is a file name
}

TEST_F(SkinFolderTest, TheSkinZipReplacesTheFolderAndPathsStayLast) {
  WriteBytes(dir_.path() / "img" / "z.png", SolidPng(1, 1, 0x000000FF));
  const std::vector<unsigned char> zipped = SolidPng(1, 1, 0xFF0000FF);
  kelvars_test::ZipSpec spec;
  spec.items.push_back({.name = "img/z.png", .data = std::string(zipped.begin(), zipped.end())});
  const std::string zip = kelvars_test::BuildZip(spec);
  // The archive holds a red img/z.png while the folder holds a black one, so the colour read back
  // shows which source served each lookup.
  CPaintManagerUI::SetResourceZip(zip.data(), zip.size());
  CPaintManagerUI pm;
  // Upper case and a backslash still reach the zip entry img/z.png.
  ImageInfo* z = pm.GetImageEx(L"IMG\\Z.png");
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(Hex(PixelOf(z, 0, 0)), "FFFF0000");
  // An absolute path is read from disk despite the zip, giving the black pixel.
  const std::wstring absolute = os::FromHostPath(dir_.path() / "img" / "z.png");
  ImageInfo* by_path = pm.GetImageEx(absolute.c_str());
  ASSERT_NE(by_path, nullptr);
  EXPECT_EQ(Hex(PixelOf(by_path, 0, 0)), "FF000000");
}

// A 6x6 image whose nine 2x2 regions have colours 0xFF000001..0xFF000009
// (row by row), opaque.
std::vector<unsigned char> NineRegionPng() {
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 6; ++x) {
      // The blue channel is 1 + (y / 2) * 3 + x / 2; for pixel (5, 3) that is 1 + 3 + 2 = 6, so it
      // reads back as FF000006.
      rgba.insert(rgba.end(), {0, 0, static_cast<std::uint8_t>(1 + (y / 2) * 3 + x / 2), 255});
    }
  }
  return EncodePng(6, 6, rgba);
}

class NineGridTest : public gui_test::PixelTest {};

TEST_F(NineGridTest, EveryRegionLandsInItsPlace) {
  Decoded d(NineRegionPng());
  ASSERT_NE(d.image, nullptr);
  Dib dib(20, 20, true, 0xFFFFFFFF);
  Watch(dib, "grid");
  const os::RECT all{0, 0, 20, 20};
  // The arguments are the target, paint and source rects. Corners {2,2,2,2} keep the 2-pixel
  // border regions at their size in the 20x20 target, while the edges stretch to 16 pixels and the
  // middle to 16x16. Each probe sits inside one of the nine target regions, for example (10, 0) in
  // the top edge.
  CRenderEngine::DrawImage(dib.dc(), d.image->hBitmap, all, all, {0, 0, 6, 6}, {2, 2, 2, 2}, false);
  const struct {
    int x, y;
    const char* colour;
  } probes[] = {{0, 0, "FF000001"},  {10, 0, "FF000002"},  {19, 1, "FF000003"},
                {1, 10, "FF000004"}, {10, 10, "FF000005"}, {18, 10, "FF000006"},
                {0, 19, "FF000007"}, {10, 18, "FF000008"}, {19, 19, "FF000009"}};
  for (const auto& p : probes) EXPECT_EQ(Hex(dib.At(p.x, p.y)), p.colour) << p.x << "," << p.y;
}

TEST_F(NineGridTest, HoleLeavesTheMiddleAlone) {
  Decoded d(NineRegionPng());
  Dib dib(20, 20, true, 0xFF123456);
  Watch(dib, "hole");
  const os::RECT all{0, 0, 20, 20};
  // The trailing 255, true skips the middle region; (2, 2) is the first pixel past the 2-pixel
  // corners, so it belongs to the middle and keeps the background.
  CRenderEngine::DrawImage(dib.dc(), d.image->hBitmap, all, all, {0, 0, 6, 6}, {2, 2, 2, 2}, false, 255, true);
  EXPECT_EQ(Hex(dib.At(10, 10)), "FF123456");
  EXPECT_EQ(Hex(dib.At(2, 2)), "FF123456");
  EXPECT_EQ(Hex(dib.At(10, 0)), "FF000002");
}

TEST_F(NineGridTest, TilesRepeatAtTheSourceWidthAndTheLastIsCropped) {
  std::vector<std::uint8_t> rgba = {10, 0, 0, 255, 20, 0, 0, 255, 30, 0, 0, 255};
  Decoded d(EncodePng(3, 1, rgba));
  Dib dib(8, 2, true, 0);
  Watch(dib, "tiles");
  const os::RECT dest{0, 0, 8, 2};
  // With the horizontal tile flag and no corners, the 3-pixel source repeats at x 0..2 and 3..5,
  // then at 6..7 with its third column cropped; red 10, 20, 30 read back as 0A, 14, 1E, and the
  // one-row source fills both target rows.
  CRenderEngine::DrawImage(dib.dc(), d.image->hBitmap, dest, dest, {0, 0, 3, 1}, {}, false, 255, false, true);
  const char* row[] = {"FF0A0000", "FF140000", "FF1E0000", "FF0A0000", "FF140000", "FF1E0000", "FF0A0000", "FF140000"};
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(Hex(dib.At(x, 0)), row[x]) << x;
    EXPECT_EQ(Hex(dib.At(x, 1)), row[x]) << x;
  }
  // Both axes: a grid of cells from the source's top-left.
  Dib grid(5, 5, true, 0);
  const os::RECT g{0, 0, 5, 5};
  Decoded nine(NineRegionPng());
  // The source rect is the top-left 4x4 of the nine-region image, regions 1, 2, 4 and 5; tiled on
  // both axes, (4, 4) starts a new cell at source (0, 0), region 1, while (3, 3) is source (3, 3),
  // region 5.
  CRenderEngine::DrawImage(grid.dc(), nine.image->hBitmap, g, g, {0, 0, 4, 4}, {}, false, 255, false, true, true);
  EXPECT_EQ(Hex(grid.At(4, 4)), "FF000001");
  EXPECT_EQ(Hex(grid.At(3, 3)), "FF000005");
}

TEST_F(NineGridTest, OneToOneCopiesOnlyThePaintRect) {
  Decoded d(SolidPng(6, 6, 0x204060FF));
  Dib dib(10, 10, true, 0xFFEEEEEE);
  Watch(dib, "one_to_one");
  // The target rect {2,2,8,8} is 6x6 like the source, so pixels copy 1:1; the paint rect limits
  // drawing to x < 5, so (5, 4) keeps the background, and (1, 4) lies outside the target rect.
  CRenderEngine::DrawImage(dib.dc(), d.image->hBitmap, {2, 2, 8, 8}, {0, 0, 5, 10}, {0, 0, 6, 6}, {}, false);
  EXPECT_EQ(Hex(dib.At(4, 4)), "FF204060");
  EXPECT_EQ(Hex(dib.At(5, 4)), "FFEEEEEE");
  EXPECT_EQ(Hex(dib.At(1, 4)), "FFEEEEEE");
}

TEST_F(NineGridTest, HiddenAlphaBlendUsesTheSoftwareBlend) {
  // Hiding the AlphaBlend module entry makes DrawImage with alpha on take the software blend.
  os::gui::SetModuleEntryHidden("AlphaBlend", true);
  Decoded d(SolidPng(4, 4, 0xFF000080));  // red at alpha 128 -> stored 80800000
  Dib fallback(4, 4, true, 0xFF0000FF);
  Dib system(4, 4, true, 0xFF0000FF);
  Watch(fallback, "fallback");
  const os::RECT all{0, 0, 4, 4};
  // The expected FF80007F: red stays 0x80 because the background has none, blue becomes 255 * (255
  // - 128) / 255 = 127 = 7F, and alpha becomes 128 + 127 = FF.
  CRenderEngine::DrawImage(fallback.dc(), d.image->hBitmap, all, all, all, {}, true);
  Dib src(4, 4, true, 0x80800000);
  // The reference is a direct os::AlphaBlend of an identical premultiplied source over the same
  // background.
  os::AlphaBlend(system.dc(), 0, 0, 4, 4, src.dc(), 0, 0, 4, 4, {os::AC_SRC_OVER, 0, 255, os::AC_SRC_ALPHA});
  EXPECT_EQ(Hex(fallback.At(1, 1)), Hex(system.At(1, 1)));
  EXPECT_EQ(Hex(fallback.At(1, 1)), "FF80007F");
  // A constant alpha scales the whole source, alpha included.
  Dib faded(1, 1, true, 0);
  // A constant alpha of 128 scales each source channel: 0x80 * 128 / 255 = 64.25 gives 0x40 for
  // alpha and red, drawn over a zero target.
  DuiLib::AlphaBlendFallback(faded.dc(), 0, 0, 1, 1, src.dc(), 0, 0, 1, 1, {os::AC_SRC_OVER, 0, 128, os::AC_SRC_ALPHA});
  EXPECT_EQ(Hex(faded.At(0, 0)), "40400000");
}

TEST_F(SkinFolderTest, ImageStringsPlaceTheImageInTheItem) {
  WriteBytes(dir_.path() / "b.png", SolidPng(4, 4, 0x00FF00FF));
  CPaintManagerUI pm;
  Dib dib(20, 20, true, 0xFF000000);
  Watch(dib, "string");
  const os::RECT item{4, 4, 16, 16};
  // dest '2,2,6,6' is taken from the item's top-left (4, 4), covering 6..9 on both axes, hence
  // green at (6, 6) and (9, 9) and black at (5, 5) and (10, 10).
  EXPECT_TRUE(CRenderEngine::DrawImageString(dib.dc(), &pm, item, {0, 0, 20, 20}, L"file='b.png' dest='2,2,6,6'"));
  EXPECT_EQ(Hex(dib.At(6, 6)), "FF00FF00");
  EXPECT_EQ(Hex(dib.At(9, 9)), "FF00FF00");
  EXPECT_EQ(Hex(dib.At(10, 10)), "FF000000");
  EXPECT_EQ(Hex(dib.At(5, 5)), "FF000000");
  // An image string naming a missing file makes DrawImageString return false.
  EXPECT_FALSE(CRenderEngine::DrawImageString(dib.dc(), &pm, item, item, L"nothing.png"));
}

}  // namespace

namespace {

// Hue 180, saturation 100 and lightness 100 are neutral, and the hue turns by hue - 180 degrees,
// so 300 turns by +120.
TEST(RenderColorAdjustTest, HueSaturationAndLightness) {
  struct Case {
    std::uint32_t colour;
    short hue, saturation, lightness;
    const char* adjusted;
  } const cases[] = {
      {0x12345678, 180, 100, 100, "12345678"},  // neutral: untouched
      {0xFFFF0000, 300, 100, 100, "FF00FF00"},  // +120 degrees
      {0x80FF0000, 60, 100, 100, "800000FF"},   // -120 wraps to 240, alpha kept
      {0xFF0000FF, 300, 100, 100, "FFFF0000"},  // 360 is 0
      {0xFFFF0000, 180, 0, 100, "FF808080"},    // no saturation: grey
      {0xFFFF0000, 180, 100, 0, "FF000000"},   {0xFFFF0000, 180, 100, 250, "FFFFFFFF"},  // lightness clamps at white
      {0xFF336699, 180, 100, 101, "FF34679B"},
  };
  // In the last case, lightness 101 raises the channels 0x33, 0x66 and 0x99 by 1, 1 and 2 steps.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.adjusted);
    EXPECT_EQ(Hex(CRenderEngine::AdjustColor(c.colour, c.hue, c.saturation, c.lightness)), c.adjusted);
  }
  // The process-wide setting is neutral and off.
  short h = 0;
  short s = 0;
  short l = 0;
  // GetHSL returns false for the switched-off setting yet still fills in the neutral 180/100/100.
  EXPECT_FALSE(CPaintManagerUI::GetHSL(&h, &s, &l));
  EXPECT_EQ(h, 180);
  EXPECT_EQ(s, 100);
  EXPECT_EQ(l, 100);
}

TEST_F(SkinFolderTest, HslImagesAdjustTheirBitmapFromTheSourceCopy) {
  // Opaque red on the left, red at alpha 0x80 on the right.
  WriteBytes(dir_.path() / "hsl.png", EncodePng(2, 1, {255, 0, 0, 255, 255, 0, 0, 128}));
  CPaintManagerUI pm;
  // use_hsl keeps a source copy, from which AdjustImage rebuilds the bitmap.
  ImageInfo* image = pm.AddImage(L"hsl.png", nullptr, 0, /*use_hsl=*/true);
  ASSERT_NE(image, nullptr);
  ImageInfo* plain = pm.AddImage(L"hsl.png", nullptr, 0, false, false, /*shared=*/true);
  ASSERT_NE(plain, nullptr);
  // A hue of 300 turns red by +120 to green, and the half-transparent pixel turns to green at the
  // same premultiplied 0x80.
  CRenderEngine::AdjustImage(true, image, 300, 100, 100);
  CRenderEngine::AdjustImage(true, plain, 300, 100, 100);  // keeps no source: untouched
  Dib dib(2, 1, true, 0);
  Watch(dib, "adjusted");
  // With alpha off the draw copies stored pixels, so the target shows stored values, premultiplied
  // ones included.
  CRenderEngine::DrawImage(dib.dc(), image->hBitmap, {0, 0, 2, 1}, {0, 0, 2, 1}, {0, 0, 2, 1}, {}, false);
  EXPECT_EQ(Hex(dib.At(0, 0)), "FF00FF00");
  EXPECT_EQ(Hex(dib.At(1, 0)), "80008000");  // still premultiplied
  EXPECT_EQ(Hex(PixelOf(plain, 0, 0)), "FFFF0000");
  // With false the bitmap is rebuilt unadjusted from the source copy, restoring the original
  // stored pixels.
  CRenderEngine::AdjustImage(false, image, 300, 100, 100);
  EXPECT_EQ(Hex(PixelOf(image, 0, 0)), "FFFF0000");
  EXPECT_EQ(Hex(PixelOf(image, 1, 0)), "80800000");
  pm.RemoveAllImages(true);
}

TEST_F(SkinFolderTest, FontFilesImportFromTheSkinFolder) {
  std::filesystem::create_directories(dir_.path() / "fonts");
  // Copies a font file from the host system into the skin folder, so the test needs that file to
  // exist.
  std::filesystem::copy_file("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", dir_.path() / "fonts" / "ui.ttc");
  CPaintManagerUI pm;
  // The backslash-separated relative name is resolved against the skin folder.
  EXPECT_TRUE(pm.ImportFontFile(L"fonts\\ui.ttc"));
  // A missing font file still returns true.
  EXPECT_TRUE(pm.ImportFontFile(L"fonts/missing.ttf"));  // recorded, as the skin expects
}

}  // namespace
