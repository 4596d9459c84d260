// The alpha-rule operations: fills, inset outlines, anti-aliased rounded
// paths and image drawing with fade and rotation.
#include "os/gui/raster/alpha_ops.h"

#include <gtest/gtest.h>

#include "tests/os/gui/support/pixel_test.h"

namespace {

using gui_test::Dib;
using gui_test::Hex;
using gui_test::PixelTest;
namespace gdi = os::gdi;

class AlphaOpsTest : public PixelTest {};

std::uint32_t Alpha(std::uint32_t p) { return p >> 24; }

TEST_F(AlphaOpsTest, FillIsPremultipliedSourceOver) {
  Dib dib(4, 4, true, 0xFF0000FF);
  ASSERT_TRUE(gdi::FillAlpha(dib.dc(), os::RECT{0, 0, 2, 4}, 0x80FF0000));
  EXPECT_EQ(Hex(dib.At(0, 0)), "FF80007F");
  EXPECT_EQ(Hex(dib.At(3, 0)), "FF0000FF");
  ASSERT_TRUE(gdi::FillAlpha(dib.dc(), os::RECT{0, 0, 4, 4}, 0x00FFFFFF));  // alpha 0 draws nothing
  EXPECT_EQ(Hex(dib.At(3, 0)), "FF0000FF");
}

TEST_F(AlphaOpsTest, InsetRectangleOutlineLiesInsideThePixelBox) {
  Dib dib(12, 12, true, 0);
  Watch(dib, "outline");
  // The box (1,1)..(10,10) inclusive with a 2-pixel pen.
  ASSERT_TRUE(gdi::InsetRectAlpha(dib.dc(), 1, 1, 9, 9, 2, 0xFF00FF00, gdi::kDashSolid));
  EXPECT_EQ(Hex(dib.At(1, 5)), "FF00FF00");
  EXPECT_EQ(Hex(dib.At(2, 5)), "FF00FF00");
  EXPECT_EQ(Hex(dib.At(3, 5)), "00000000");
  EXPECT_EQ(Hex(dib.At(10, 5)), "FF00FF00");
  EXPECT_EQ(Hex(dib.At(9, 5)), "FF00FF00");
  EXPECT_EQ(Hex(dib.At(11, 5)), "00000000");
  EXPECT_EQ(Hex(dib.At(0, 5)), "00000000");
  EXPECT_EQ(Hex(dib.At(5, 1)), "FF00FF00");
  EXPECT_EQ(Hex(dib.At(5, 10)), "FF00FF00");
}

TEST_F(AlphaOpsTest, RoundPathIsAntiAliasedAndDashed) {
  Dib solid(40, 40, true, 0);
  Dib dotted(40, 40, true, 0);
  Watch(solid, "solid");
  Watch(dotted, "dotted");
  ASSERT_TRUE(gdi::RoundRectPathAlpha(solid.dc(), 2, 2, 35, 35, 8, 2, 0xFF000000, false, 0, gdi::kDashSolid));
  ASSERT_TRUE(gdi::RoundRectPathAlpha(dotted.dc(), 2, 2, 35, 35, 8, 2, 0xFF000000, false, 0, gdi::kDashDot));
  // The straight top side covers row 2 fully; the corner box's outer corner
  // stays empty; the arcs leave partial coverage.
  EXPECT_EQ(Alpha(solid.At(20, 2)), 255u);
  EXPECT_EQ(Alpha(solid.At(2, 2)), 0u);
  int partial = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) partial += Alpha(solid.At(x, y)) > 0 && Alpha(solid.At(x, y)) < 255;
  EXPECT_GT(partial, 8);
  // Dots of two pixels with gaps of two along the top side, starting half a
  // pixel into a pixel: per period one pixel on, one off, two half covered.
  int on = 0, off = 0;
  for (int x = 12; x < 28; ++x) {
    EXPECT_EQ(Alpha(solid.At(x, 2)), 255u) << x;
    on += Alpha(dotted.At(x, 2)) == 255;
    off += Alpha(dotted.At(x, 2)) == 0;
  }
  EXPECT_EQ(on, 4);
  EXPECT_EQ(off, 4);

  // A fill without its own colour takes the pen colour.
  Dib filled(40, 40, true, 0);
  ASSERT_TRUE(gdi::RoundRectPathAlpha(filled.dc(), 2, 2, 35, 35, 8, 1, 0xFF112233, true, 0, gdi::kDashSolid));
  EXPECT_EQ(Hex(filled.At(20, 20)), "FF112233");
}

TEST_F(AlphaOpsTest, FadeHalvesAlpha) {
  Dib image(8, 8, true, 0xFFFF8040);
  Dib dib(8, 8, true, 0);
  Watch(dib, "faded");
  gdi::ImageDraw d;
  d.dest = {0, 0, 8, 8};
  d.source = {0, 0, 8, 8};
  d.fade = 128;
  d.sampling = gdi::Sampling::kBilinear;
  ASSERT_TRUE(gdi::DrawImageAlpha(dib.dc(), image.bitmap(), d));
  EXPECT_EQ(Hex(dib.At(4, 4)), "80804020");
}

TEST_F(AlphaOpsTest, QuarterTurnMapsKnownPixels) {
  // Quadrants: top-left red, top-right green, bottom-left blue, bottom-right white.
  Dib image(8, 8, true, 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      image.At(x, y) = y < 4 ? (x < 4 ? 0xFFFF0000 : 0xFF00FF00) : (x < 4 ? 0xFF0000FF : 0xFFFFFFFF);
  for (gdi::Sampling sampling : {gdi::Sampling::kBilinear, gdi::Sampling::kBicubic}) {
    Dib dib(16, 16, true, 0);
    Watch(dib, sampling == gdi::Sampling::kBilinear ? "bilinear" : "bicubic");
    gdi::ImageDraw d;
    d.dest = {4, 4, 8, 8};
    d.source = {0, 0, 8, 8};
    d.rotation = 90;
    d.pivot_x = d.pivot_y = 8;
    d.sampling = sampling;
    ASSERT_TRUE(gdi::DrawImageAlpha(dib.dc(), image.bitmap(), d));
    // Clockwise: top-left goes to top-right, top-right to bottom-right,
    // bottom-right to bottom-left, bottom-left to top-left.
    EXPECT_EQ(Hex(dib.At(10, 5)), "FFFF0000");
    EXPECT_EQ(Hex(dib.At(10, 10)), "FF00FF00");
    EXPECT_EQ(Hex(dib.At(5, 10)), "FFFFFFFF");
    EXPECT_EQ(Hex(dib.At(5, 5)), "FF0000FF");
    EXPECT_EQ(Hex(dib.At(1, 1)), "00000000");
  }
}

TEST_F(AlphaOpsTest, ImageSourceRectangleMustLieInTheImage) {
  Dib image(4, 4, true, 0xFFFFFFFF);
  Dib dib(4, 4, true, 0);
  gdi::ImageDraw d;
  d.dest = {0, 0, 4, 4};
  d.source = {2, 2, 6, 6};
  EXPECT_FALSE(gdi::DrawImageAlpha(dib.dc(), image.bitmap(), d));
  d.source = {2, 2, 4, 4};  // a part stretched over the destination
  d.sampling = gdi::Sampling::kBilinear;
  EXPECT_TRUE(gdi::DrawImageAlpha(dib.dc(), image.bitmap(), d));
  EXPECT_EQ(Hex(dib.At(2, 2)), "FFFFFFFF");
}

TEST_F(AlphaOpsTest, LinesCoverTheirPenWithRoundOrFlatEnds) {
  Dib round(20, 12, true, 0);
  Dib flat(20, 12, true, 0);
  Watch(round, "round");
  Watch(flat, "flat");
  // Centres (4, 5) to (14, 5), pen 3: rows 4 to 6 covered from x 4.5 on;
  // round caps reach 1.5 further, to x 3.
  ASSERT_TRUE(gdi::LineAlpha(round.dc(), 4, 5, 14, 5, 3, 0xFF0000FF, true));
  ASSERT_TRUE(gdi::LineAlpha(flat.dc(), 4, 5, 14, 5, 3, 0xFF0000FF, false));
  for (Dib* d : {&round, &flat}) {
    EXPECT_EQ(Hex(d->At(9, 4)), "FF0000FF");
    EXPECT_EQ(Hex(d->At(9, 6)), "FF0000FF");
    EXPECT_EQ(Alpha(d->At(9, 3)), 0u);
    EXPECT_EQ(Alpha(d->At(9, 7)), 0u);
  }
  EXPECT_GT(Alpha(round.At(3, 5)), 0u);
  EXPECT_EQ(Alpha(flat.At(3, 5)), 0u);
  EXPECT_EQ(Alpha(round.At(1, 5)), 0u);
  // Far away or not a number: refused, nothing drawn.
  EXPECT_FALSE(gdi::LineAlpha(flat.dc(), 0, 0, 3e9, 0, 1, 0xFF0000FF, true));
  EXPECT_FALSE(gdi::LineAlpha(flat.dc(), 0, 0, 5, 5, 0, 0xFF0000FF, true));
}

}  // namespace
