// Plain text, fills, gradients, outlines and clips through real pixels.
#include <gtest/gtest.h>

#include "os/gui/raster/region.h"
#include "os/gui/text/text_out.h"
#include "tests/os/gui/support/pixel_test.h"
#include "ui/core/paint_manager.h"
#include "ui/render/render_engine.h"

namespace {

using DuiLib::CPaintManagerUI;
using DuiLib::CRenderEngine;
using gui_test::Dib;
using gui_test::Hex;

// Draws text, colour fills, gradients and clipped fills with CRenderEngine into Dib targets and
// checks the pixels that result. The text tests go through a CPaintManagerUI holding font 0.
// SamePixels compares two targets pixel by pixel, and Inked counts the pixels that differ from a
// background. The clip test relies on CRenderClip restoring the earlier clip when it is destroyed,
// since a fill after its scope must reach outside the narrowed area.
class RenderTextTest : public gui_test::PixelTest {};

// Only a's dimensions are walked, so b must be at least as large.
bool SamePixels(const Dib& a, const Dib& b) {
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.At(x, y) != b.At(x, y)) return false;
    }
  }
  return true;
}

int Inked(const Dib& dib, std::uint32_t background) {
  int n = 0;
  for (int y = 0; y < dib.height(); ++y) {
    for (int x = 0; x < dib.width(); ++x) n += dib.At(x, y) != background;
  }
  return n;
}

TEST_F(RenderTextTest, EntitiesAreDecodedWithinTheText) {
  CPaintManagerUI pm;
  pm.AddFont(0, L"Microsoft YaHei", 14, false, false, false);
  Dib entity(80, 24, true, 0xFFFFFFFF);
  Dib plain(80, 24, true, 0xFFFFFFFF);
  Watch(entity, "entity");
  Watch(plain, "plain");
  os::RECT r1{0, 0, 80, 24};
  os::RECT r2 = r1;
  // "&#x42z" has no semicolon, yet matching pixels show it is decoded to B followed by z.
  CRenderEngine::DrawText(entity.dc(), &pm, r1, L"x&#x41;y&#x42z", 0xFF000000, 0, os::DT_SINGLELINE);
  CRenderEngine::DrawText(plain.dc(), &pm, r2, L"xAyBz", 0xFF000000, 0, os::DT_SINGLELINE);
  // The ink count rules out two blank targets matching trivially.
  EXPECT_GT(Inked(plain, 0xFFFFFFFF), 20);
  EXPECT_TRUE(SamePixels(entity, plain));
}

TEST_F(RenderTextTest, LayeredTextGoesThroughTheStringPathWithTheWideFace) {
  CPaintManagerUI pm;
  pm.AddFont(0, L"微软雅黑", 16, false, false, false);
  pm.SetLayered(true);
  Dib dib(120, 30, true, 0);
  Watch(dib, "layered");
  os::RECT r{0, 0, 120, 30};
  CRenderEngine::DrawText(dib.dc(), &pm, r, L"安装中", 0xFF000000 | 0x336699, 0, os::DT_SINGLELINE);
  // Alpha-rule glyphs carry alpha (GDI text would leave it 0).
  int with_alpha = 0;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 120; ++x) with_alpha += (dib.At(x, y) >> 24) != 0;
  }
  EXPECT_GT(with_alpha, 30);
  os::RECT measured{0, 0, 400, 100};
  // DT_CALCRECT measures into measured instead of requiring ink, so the width bounds show that
  // real glyphs were laid out.
  CRenderEngine::DrawText(dib.dc(), &pm, measured, L"安装中", 0xFF000000, 0, os::DT_SINGLELINE | os::DT_CALCRECT);
  EXPECT_GT(measured.right, 30);  // three CJK glyphs, not boxes of nothing
  EXPECT_LT(measured.right, 100);
}

TEST_F(RenderTextTest, FillsAndGradients) {
  Dib dib(10, 4, true, 0xFF0000FF);
  Watch(dib, "fills");
  // An alpha of 00 leaves the target untouched; at alpha 80, red over blue gives red 0xFF * 128 /
  // 255 = 80 and blue 255 * 127 / 255 = 7F.
  CRenderEngine::DrawColor(dib.dc(), {0, 0, 10, 1}, 0x00FF0000);
  EXPECT_EQ(Hex(dib.At(0, 0)), "FF0000FF");
  CRenderEngine::DrawColor(dib.dc(), {0, 0, 10, 1}, 0x80FF0000);
  EXPECT_EQ(Hex(dib.At(0, 0)), "FF80007F");
  // First alpha FF, second 00: the whole gradient blends at 7F.
  Dib grad(64, 1, true, 0xFF000000);
  Watch(grad, "gradient");
  CRenderEngine::DrawGradient(grad.dc(), {0, 0, 64, 1}, 0xFFFFFFFF, 0x00FFFFFF, false, 64);
  EXPECT_EQ(Hex(grad.At(0, 0)), "FF7F7F7F");
  EXPECT_EQ(Hex(grad.At(63, 0)), "FF7F7F7F");
  Dib ramp(64, 1, true, 0);
  CRenderEngine::DrawGradient(ramp.dc(), {0, 0, 64, 1}, 0xFF000000, 0xFFFF0000, false, 64);
  // Black to red: the red channel must be larger at the right end than at the left.
  EXPECT_LT(ramp.At(0, 0) & 0x00FF0000, ramp.At(63, 0) & 0x00FF0000);
}

TEST_F(RenderTextTest, ClipsNarrowAndRestore) {
  Dib dib(10, 10, true, 0);
  Watch(dib, "clip");
  {
    DuiLib::CRenderClip clip;
    // The clip narrows to {2,2,5,5}; SelectPreviousClip widens it back and SelectOwnClip narrows
    // it again, so (7, 7) stays empty.
    DuiLib::CRenderClip::GenerateClip(dib.dc(), {2, 2, 5, 5}, clip);
    CRenderEngine::DrawColor(dib.dc(), {0, 0, 10, 10}, 0xFF112233);
    EXPECT_EQ(Hex(dib.At(3, 3)), "FF112233");
    EXPECT_EQ(Hex(dib.At(6, 6)), "00000000");
    clip.SelectPreviousClip();
    CRenderEngine::DrawColor(dib.dc(), {6, 6, 7, 7}, 0xFF445566);
    EXPECT_EQ(Hex(dib.At(6, 6)), "FF445566");
    clip.SelectOwnClip();
    CRenderEngine::DrawColor(dib.dc(), {7, 7, 8, 8}, 0xFF445566);
    EXPECT_EQ(Hex(dib.At(7, 7)), "00000000");
  }
  // With the clip destroyed, the whole target is drawable again.
  CRenderEngine::DrawColor(dib.dc(), {8, 8, 9, 9}, 0xFF778899);
  EXPECT_EQ(Hex(dib.At(8, 8)), "FF778899");
  // Only opaque pure black changes, gaining one in blue; other colours pass through unchanged.
  EXPECT_EQ(DuiLib::NudgePureBlack(0xFF000000), 0xFF000001u);
  EXPECT_EQ(DuiLib::NudgePureBlack(0xFF000100), 0xFF000100u);
}

}  // namespace
