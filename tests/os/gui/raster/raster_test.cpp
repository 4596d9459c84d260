// The raster layer: the two pixel rules, DIB row order, clipping of every
// operation, regions, object lifetimes and the DC state stack.
#include <gtest/gtest.h>

#include <functional>

#include "os/gui/raster/alpha_ops.h"
#include "os/gui/raster/blit.h"
#include "os/gui/raster/dc.h"
#include "os/gui/raster/draw.h"
#include "os/gui/raster/gdi_object.h"
#include "os/gui/raster/objects.h"
#include "os/gui/raster/region.h"
#include "tests/os/gui/support/pixel_test.h"

namespace {

using gui_test::Dib;
using gui_test::Hex;
using gui_test::PixelTest;

class RasterTest : public PixelTest {};

TEST_F(RasterTest, GdiRuleWritesColourAndAlphaZero) {
  Dib dib(8, 8, true, 0xFF123456);
  Watch(dib, "target");
  os::HBRUSH brush = os::CreateSolidBrush(os::RGB(0x10, 0x20, 0x30));
  os::RECT r{0, 0, 4, 4};
  // The GDI rule writes the colour and clears the alpha byte, so the FF of the fill becomes 00
  // inside the rectangle.
  ASSERT_TRUE(os::FillRect(dib.dc(), &r, brush));
  EXPECT_EQ(Hex(dib.At(1, 1)), "00102030");
  EXPECT_EQ(Hex(dib.At(5, 5)), "FF123456");

  os::HPEN pen = os::CreatePen(os::PS_SOLID, 1, os::RGB(0xAA, 0xBB, 0xCC));
  os::HGDIOBJ old = os::SelectObject(dib.dc(), pen);
  os::MoveToEx(dib.dc(), 0, 6, nullptr);
  os::LineTo(dib.dc(), 8, 6);
  EXPECT_EQ(Hex(dib.At(7, 6)), "00AABBCC");
  // The old pen is put back before the delete, because a selected object cannot be deleted.
  os::SelectObject(dib.dc(), old);
  os::DeleteObject(pen);
  os::DeleteObject(brush);
}

TEST_F(RasterTest, BlitsCopyAllFourBytes) {
  // The source is top-down and not opaque, which shows that the blit carries the alpha byte 80
  // across unchanged.
  Dib src(4, 4, false, 0x80402010);
  Dib dst(4, 4, true, 0xFFFFFFFF);
  ASSERT_TRUE(os::BitBlt(dst.dc(), 1, 1, 2, 2, src.dc(), 0, 0, os::SRCCOPY));
  EXPECT_EQ(Hex(dst.At(1, 1)), "80402010");
  EXPECT_EQ(Hex(dst.At(0, 0)), "FFFFFFFF");
  EXPECT_EQ(Hex(dst.At(3, 3)), "FFFFFFFF");
  // The 2x2 source is uniform, so stretching it to 4x4 gives the same value whatever the sampling.
  ASSERT_TRUE(os::StretchBlt(dst.dc(), 0, 0, 4, 4, src.dc(), 0, 0, 2, 2, os::SRCCOPY));
  EXPECT_EQ(Hex(dst.At(3, 3)), "80402010");
}

TEST_F(RasterTest, StretchModesPickNearestOrBlend) {
  // One black and one white pixel, so any value other than these two is a blend.
  Dib src(2, 1, true, 0);
  src.At(0, 0) = 0xFF000000;
  src.At(1, 0) = 0xFFFFFFFF;
  for (int mode : {os::COLORONCOLOR, os::HALFTONE}) {
    Dib dst(8, 1, true, 0);
    os::SetStretchBltMode(dst.dc(), mode);
    ASSERT_TRUE(os::StretchBlt(dst.dc(), 0, 0, 8, 1, src.dc(), 0, 0, 2, 1, os::SRCCOPY));
    int between = 0;
    for (int x = 0; x < 8; ++x) between += dst.At(x, 0) != 0xFF000000 && dst.At(x, 0) != 0xFFFFFFFF;
    EXPECT_EQ(Hex(dst.At(0, 0)), "FF000000") << mode;  // edges are padded, not faded
    EXPECT_EQ(Hex(dst.At(7, 0)), "FFFFFFFF") << mode;
    // HALFTONE is expected to produce in-between values, while COLORONCOLOR only repeats source
    // pixels.
    if (mode == os::HALFTONE)
      EXPECT_GT(between, 0);
    else
      EXPECT_EQ(between, 0);
  }
}

// d = s' + d * (255 - s'.a) / 255 with s' = s * c / 255, rounded.
TEST_F(RasterTest, AlphaBlendFormulaTable) {
  // Each case gives the source and destination pixels, the constant alpha, the format flag and the
  // expected destination pixel.
  struct Case {
    std::uint32_t src, dst;
    std::uint8_t constant, format;
    const char* want;
  } cases[] = {
      {0xFF102030, 0x00000000, 255, os::AC_SRC_ALPHA, "FF102030"},
      {0x80400000, 0xFF0000FF, 255, os::AC_SRC_ALPHA, "FF40007F"},
      {0xFF804020, 0xFF000000, 128, os::AC_SRC_ALPHA, "FF402010"},
      {0x80402010, 0x00000000, 128, os::AC_SRC_ALPHA, "40201008"},
      {0x00000000, 0xFF336699, 255, os::AC_SRC_ALPHA, "FF336699"},
      // Without AC_SRC_ALPHA the source alpha byte is not read.
      {0x00FF0000, 0xFF0000FF, 128, 0, "FF80007F"},
  };
  for (const Case& c : cases) {
    Dib src(2, 2, true, c.src);
    Dib dst(2, 2, true, c.dst);
    // The fields are operation, flags, constant alpha and format.
    os::BLENDFUNCTION bf{os::AC_SRC_OVER, 0, c.constant, c.format};
    ASSERT_TRUE(os::AlphaBlend(dst.dc(), 0, 0, 2, 2, src.dc(), 0, 0, 2, 2, bf));
    EXPECT_EQ(Hex(dst.At(1, 1)), c.want) << "src " << Hex(c.src) << " dst " << Hex(c.dst) << " constant "
                                         << int(c.constant);
  }
}

TEST_F(RasterTest, AlphaBlendStretchesNearestAndRefusesBadRects) {
  Dib src(2, 1, true, 0);
  src.At(0, 0) = 0xFF0000FF;
  src.At(1, 0) = 0xFFFF0000;
  Dib dst(4, 2, true, 0);
  Watch(dst, "dst");
  os::BLENDFUNCTION bf{os::AC_SRC_OVER, 0, 255, os::AC_SRC_ALPHA};
  // Nearest stretching of 2x1 to 4x2 takes destination columns 0-1 from source column 0 and
  // columns 2-3 from column 1, on both rows.
  ASSERT_TRUE(os::AlphaBlend(dst.dc(), 0, 0, 4, 2, src.dc(), 0, 0, 2, 1, bf));
  EXPECT_EQ(Hex(dst.At(1, 1)), "FF0000FF");
  EXPECT_EQ(Hex(dst.At(2, 0)), "FFFF0000");
  // A source starting at x 1 with width 2 reaches x 3, past the two-pixel source.
  EXPECT_FALSE(os::AlphaBlend(dst.dc(), 0, 0, 4, 2, src.dc(), 1, 0, 2, 1, bf));  // leaves the source
  // The source and destination are the same DC and the rectangles overlap.
  EXPECT_FALSE(os::AlphaBlend(dst.dc(), 0, 0, 2, 2, dst.dc(), 1, 0, 2, 2, bf));  // overlaps itself
}

TEST_F(RasterTest, GradientEndColoursAndAlpha) {
  Dib dib(10, 3, true, 0);
  Watch(dib, "gradient");
  os::TRIVERTEX v[2];
  // TRIVERTEX is x, y, then 16-bit red, green, blue and alpha; 0xFF00 ends up as byte FF and
  // 0x8000 as 80.
  v[0] = {0, 0, 0xFF00, 0x0000, 0x0000, 0xFF00};
  v[1] = {10, 3, 0x0000, 0x0000, 0xFF00, 0x8000};
  os::GRADIENT_RECT r{0, 1};
  ASSERT_TRUE(os::GradientFill(dib.dc(), v, 2, &r, 1, os::GRADIENT_FILL_RECT_H));
  // Unlike FillRect, the gradient keeps its alpha: FF at the start and 80 at the end.
  EXPECT_EQ(Hex(dib.At(0, 1)), "FFFF0000");
  EXPECT_EQ(Hex(dib.At(9, 1)), "800000FF");
  const std::uint32_t mid = dib.At(5, 1);
  EXPECT_GT((mid >> 16) & 0xFF, 0u);
  EXPECT_GT(mid & 0xFF, 0u);

  // The same vertices as a vertical gradient over three rows put red on row 0 and blue on row 2.
  ASSERT_TRUE(os::GradientFill(dib.dc(), v, 2, &r, 1, os::GRADIENT_FILL_RECT_V));
  EXPECT_EQ(Hex(dib.At(7, 0)), "FFFF0000");
  EXPECT_EQ(Hex(dib.At(7, 2)), "800000FF");
}

TEST_F(RasterTest, BottomUpAndTopDownRowAddressing) {
  for (bool bottom_up : {true, false}) {
    Dib dib(3, 4, bottom_up, 0);
    os::HBRUSH brush = os::CreateSolidBrush(os::RGB(1, 2, 3));
    os::RECT top_row{0, 0, 3, 1};
    os::FillRect(dib.dc(), &top_row, brush);
    os::DeleteObject(brush);
    // The top row is the last row in memory of a bottom-up DIB.
    const std::uint32_t* first_in_memory = dib.bits();
    // Rows are 3 pixels of 4 bytes with no padding, so memory row 3 starts 3 * 3 pixels in.
    const std::uint32_t* last_in_memory = dib.bits() + 3 * 3;
    EXPECT_EQ(Hex(bottom_up ? last_in_memory[0] : first_in_memory[0]), "00010203") << "bottom_up " << bottom_up;
    EXPECT_EQ(Hex(bottom_up ? first_in_memory[0] : last_in_memory[0]), "00000000") << "bottom_up " << bottom_up;
    os::BITMAP bm{};
    // GetObjectW returns the number of bytes it wrote, here the whole BITMAP.
    ASSERT_EQ(os::GetObjectW(dib.bitmap(), sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmBits, dib.bits());
    EXPECT_EQ(bm.bmWidth, 3);
    EXPECT_EQ(bm.bmHeight, 4);
    EXPECT_EQ(bm.bmWidthBytes, 12);
  }
}

// Every drawing operation leaves the pixels outside the clip alone.
TEST_F(RasterTest, EveryOperationRespectsTheClip) {
  Dib src(16, 16, false, 0xFF00FF00);
  // A value that no operation below draws, so any pixel that differs from it has been touched.
  const std::uint32_t sentinel = 0x11223344;
  struct Op {
    const char* name;
    std::function<void(os::HDC)> draw;
  } ops[] = {
      {"FillRect",
       [](os::HDC dc) {
         os::RECT r{0, 0, 16, 16};
         os::FillRect(dc, &r, os::GetStockObject(os::BLACK_BRUSH));
       }},
      {"LineTo",
       [](os::HDC dc) {
         os::SelectObject(dc, os::GetStockObject(os::BLACK_PEN));
         for (int y = 0; y < 16; ++y) {
           os::MoveToEx(dc, 0, y, nullptr);
           os::LineTo(dc, 16, y);
         }
       }},
      {"Rectangle",
       [](os::HDC dc) {
         os::SelectObject(dc, os::GetStockObject(os::BLACK_BRUSH));
         os::Rectangle(dc, 0, 0, 16, 16);
       }},
      {"BitBlt", [&](os::HDC dc) { os::BitBlt(dc, 0, 0, 16, 16, src.dc(), 0, 0, os::SRCCOPY); }},
      {"StretchBlt",
       [&](os::HDC dc) {
         os::SetStretchBltMode(dc, os::HALFTONE);
         os::StretchBlt(dc, 0, 0, 16, 16, src.dc(), 0, 0, 8, 8, os::SRCCOPY);
       }},
      {"AlphaBlend",
       [&](os::HDC dc) {
         // The brace list is BLENDFUNCTION: source-over, no flags, constant 200, per-pixel alpha.
         os::AlphaBlend(dc, 0, 0, 16, 16, src.dc(), 0, 0, 16, 16, {0, 0, 200, os::AC_SRC_ALPHA});
       }},
      {"GradientFill",
       [](os::HDC dc) {
         os::TRIVERTEX v[2] = {{0, 0, 0xFF00, 0, 0, 0xFF00}, {16, 16, 0, 0, 0xFF00, 0xFF00}};
         os::GRADIENT_RECT r{0, 1};
         os::GradientFill(dc, v, 2, &r, 1, os::GRADIENT_FILL_RECT_H);
       }},
      {"FillAlpha",
       [](os::HDC dc) {
         // Half alpha still changes every pixel it reaches, so the inside count stays above zero.
         os::gdi::FillAlpha(dc, os::RECT{0, 0, 16, 16}, 0x80FF0000);
       }},
      {"InsetRectAlpha",
       [](os::HDC dc) { os::gdi::InsetRectAlpha(dc, 0, 0, 15, 15, 16, 0xFF0000FF, os::gdi::kDashSolid); }},
      {"RoundRectPathAlpha",
       [](os::HDC dc) {
         os::gdi::RoundRectPathAlpha(dc, 0, 0, 15, 15, 4, 2, 0xFF0000FF, true, 0, os::gdi::kDashSolid);
       }},
      {"DrawImageAlpha",
       [&](os::HDC dc) {
         os::gdi::ImageDraw d;
         d.dest = {0, 0, 16, 16};
         d.source = {0, 0, 16, 16};
         // A 30-degree turn makes the image edges cross the clip at an angle.
         d.rotation = 30;
         d.pivot_x = d.pivot_y = 8;
         os::gdi::DrawImageAlpha(dc, src.bitmap(), d);
       }},
  };
  for (const Op& op : ops) {
    Dib dib(16, 16, true, sentinel);
    Watch(dib, op.name);
    os::HRGN clip = os::CreateRectRgn(4, 4, 12, 12);
    ASSERT_EQ(os::SelectClipRgn(dib.dc(), clip), os::SIMPLEREGION);
    os::DeleteObject(clip);  // the DC keeps its own copy
    op.draw(dib.dc());
    int changed_inside = 0, changed_outside = 0;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        // This mirrors the clip rectangle (4, 4, 12, 12), whose right and bottom edges are
        // exclusive.
        const bool inside = x >= 4 && x < 12 && y >= 4 && y < 12;
        if (dib.At(x, y) != sentinel) ++(inside ? changed_inside : changed_outside);
      }
    }
    EXPECT_EQ(changed_outside, 0) << op.name;
    // Each operation must also draw inside the clip, so an operation that drew nothing cannot
    // pass.
    EXPECT_GT(changed_inside, 0) << op.name;
  }
}

TEST_F(RasterTest, RoundRectRegionMembership) {
  // A 20x20 box with an 8x8 corner ellipse; the table below pins which edge pixels the rounding
  // removes.
  os::HRGN rgn = os::CreateRoundRectRgn(0, 0, 20, 20, 8, 8);
  struct Point {
    int x, y;
    bool in;
  } table[] = {
      {0, 0, false},  {19, 0, false},  {0, 19, false},  {19, 19, false},  // corners cut
      {1, 0, false},  {2, 0, true},    {17, 0, true},   {18, 0, false},   // first row starts two pixels in
      {0, 1, false},  {1, 1, true},    {0, 2, true},    {19, 2, true},    // then one, then none
      {2, 19, true},  {1, 19, false},  {18, 18, true},  {19, 18, false},  // the bottom mirrors the top
      {10, 10, true}, {20, 10, false}, {10, 20, false},                   // right and bottom edges excluded
  };
  for (const Point& p : table) EXPECT_EQ(os::PtInRegion(rgn, p.x, p.y) != 0, p.in) << "(" << p.x << ", " << p.y << ")";
  os::RECT box{};
  // The cut corners make the region complex, but the bounding box still reaches 20 on both axes.
  EXPECT_EQ(os::GetRgnBox(rgn, &box), os::COMPLEXREGION);
  EXPECT_EQ(box.right, 20);
  EXPECT_EQ(box.bottom, 20);
  // The rectangles a back end presents cover exactly the member pixels.
  int area = 0;
  // The summed area of the rectangles is compared with the count of member pixels from PtInRegion.
  for (const os::RECT& r : os::gdi::RegionRects(rgn)) area += (r.right - r.left) * (r.bottom - r.top);
  int members = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) members += os::PtInRegion(rgn, x, y);
  EXPECT_EQ(area, members);
  os::DeleteObject(rgn);
}

TEST_F(RasterTest, CombineRegionsAndClipBox) {
  // (0, 0) lies only in a, (7, 7) in both and (12, 12) only in b, which is what the point columns
  // of the table test.
  os::HRGN a = os::CreateRectRgn(0, 0, 10, 10);
  os::HRGN b = os::CreateRectRgn(5, 5, 15, 15);
  os::HRGN out = os::CreateRectRgn(0, 0, 0, 0);
  struct Case {
    int mode, kind;
    bool p00, p77, p1212;
  } cases[] = {
      {os::RGN_AND, os::SIMPLEREGION, false, true, false}, {os::RGN_OR, os::COMPLEXREGION, true, true, true},
      {os::RGN_XOR, os::COMPLEXREGION, true, false, true}, {os::RGN_DIFF, os::COMPLEXREGION, true, false, false},
      {os::RGN_COPY, os::SIMPLEREGION, true, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(os::CombineRgn(out, a, b, c.mode), c.kind) << c.mode;
    EXPECT_EQ(os::PtInRegion(out, 0, 0) != 0, c.p00) << c.mode;
    EXPECT_EQ(os::PtInRegion(out, 7, 7) != 0, c.p77) << c.mode;
    EXPECT_EQ(os::PtInRegion(out, 12, 12) != 0, c.p1212) << c.mode;
  }
  Dib dib(20, 20);
  os::RECT box{};
  // With no clip selected, the clip box is the whole 20x20 bitmap.
  EXPECT_EQ(os::GetClipBox(dib.dc(), &box), os::SIMPLEREGION);
  EXPECT_EQ(box.right, 20);
  os::SelectClipRgn(dib.dc(), a);
  // Intersecting the clip a with b leaves x 5 to 10.
  EXPECT_EQ(os::ExtSelectClipRgn(dib.dc(), b, os::RGN_AND), os::SIMPLEREGION);
  os::GetClipBox(dib.dc(), &box);
  EXPECT_EQ(box.left, 5);
  EXPECT_EQ(box.right, 10);
  // A null region with RGN_COPY removes the clip, so the box goes back to the full bitmap.
  EXPECT_EQ(os::ExtSelectClipRgn(dib.dc(), nullptr, os::RGN_COPY), os::SIMPLEREGION);
  os::GetClipBox(dib.dc(), &box);
  EXPECT_EQ(box.left, 0);
  for (os::HRGN r : {a, b, out}) os::DeleteObject(r);
}

TEST_F(RasterTest, ObjectCountsReturnToZero) {
  const os::gdi::LiveCounts before = os::gdi::LiveObjectCounts();
  {
    Dib dib(4, 4);
    os::HPEN pen = os::CreatePen(os::PS_DASH, 1, 0);
    os::HBRUSH brush = os::CreatePatternBrush(dib.bitmap());
    os::HRGN rgn = os::CreateRoundRectRgn(0, 0, 4, 4, 2, 2);
    os::HBITMAP compatible = os::CreateCompatibleBitmap(dib.dc(), 3, 3);
    const os::gdi::LiveCounts during = os::gdi::LiveObjectCounts();
    // The two bitmaps are the Dib's own and the compatible one; the pattern brush made from the
    // Dib's bitmap counts as a brush.
    EXPECT_EQ(during.bitmaps - before.bitmaps, 2);
    EXPECT_EQ(during.pens - before.pens, 1);
    EXPECT_EQ(during.brushes - before.brushes, 1);
    EXPECT_EQ(during.regions - before.regions, 1);
    EXPECT_EQ(during.dcs - before.dcs, 1);

    // A selected object cannot go; a stock object ignores the delete.
    os::HGDIOBJ old_pen = os::SelectObject(dib.dc(), pen);
    EXPECT_FALSE(os::DeleteObject(pen));
    os::SelectObject(dib.dc(), old_pen);
    EXPECT_TRUE(os::DeleteObject(os::GetStockObject(os::BLACK_PEN)));
    // A bitmap lives in one DC at a time.
    os::HDC other = os::CreateCompatibleDC(nullptr);
    // The Dib's bitmap is still selected into dib.dc(), so selecting it into other fails with
    // nullptr.
    EXPECT_EQ(os::SelectObject(other, dib.bitmap()), nullptr);
    // ...but the 1x1 bitmap that new DCs start with is shared: a DC takes it
    // back while another DC still holds it, and lets go of its own bitmap.
    os::HDC fresh = os::CreateCompatibleDC(nullptr);
    const os::HGDIOBJ initial = os::SelectObject(other, compatible);
    ASSERT_NE(initial, nullptr);
    // Selecting the initial bitmap back returns compatible and frees it for the delete below.
    EXPECT_EQ(os::SelectObject(other, initial), compatible);
    EXPECT_EQ(os::GetCurrentObject(fresh, os::OBJ_BITMAP), initial);
    os::DeleteDC(fresh);
    os::DeleteDC(other);
    for (os::HGDIOBJ h : {pen, brush, rgn, compatible}) EXPECT_TRUE(os::DeleteObject(h));
    EXPECT_FALSE(os::DeleteObject(pen));  // a stale handle is refused
  }
  const os::gdi::LiveCounts after = os::gdi::LiveObjectCounts();
  // The Dib's bitmap and DC are gone once the scope ends, so the total returns to where it
  // started.
  EXPECT_EQ(after.Total(), before.Total());
}

TEST_F(RasterTest, SaveAndRestoreTheDcState) {
  Dib dib(4, 4);
  os::SetTextColor(dib.dc(), os::RGB(1, 2, 3));
  os::SetBkMode(dib.dc(), os::TRANSPARENT);
  // SaveDC returns the new depth of the state stack, here 1.
  EXPECT_EQ(os::SaveDC(dib.dc()), 1);
  os::HRGN clip = os::CreateRectRgn(0, 0, 1, 1);
  os::SelectClipRgn(dib.dc(), clip);
  os::SetTextColor(dib.dc(), os::RGB(9, 9, 9));
  os::HPEN pen = os::CreatePen(os::PS_SOLID, 2, 0);
  os::SelectObject(dib.dc(), pen);
  EXPECT_EQ(os::SaveDC(dib.dc()), 2);
  EXPECT_TRUE(os::RestoreDC(dib.dc(), 1));  // drops both levels
  EXPECT_EQ(os::GetTextColor(dib.dc()), os::RGB(1, 2, 3));
  EXPECT_EQ(os::GetBkMode(dib.dc()), os::TRANSPARENT);
  os::RECT box{};
  os::GetClipBox(dib.dc(), &box);
  // The clip from level 1 is gone, so the clip box is the full 4-pixel width again.
  EXPECT_EQ(box.right, 4);
  // The restored state no longer holds the pen, which is why it can be deleted afterwards.
  EXPECT_NE(os::GetCurrentObject(dib.dc(), os::OBJ_PEN), pen);
  // Both levels were dropped, so restoring the most recent one fails.
  EXPECT_FALSE(os::RestoreDC(dib.dc(), -1));
  EXPECT_TRUE(os::DeleteObject(pen));
  os::DeleteObject(clip);
}

}  // namespace
