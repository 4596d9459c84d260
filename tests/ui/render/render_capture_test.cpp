// Bitmaps of painted controls through real pixels.
#include <gtest/gtest.h>

#include "os/gui/raster/objects.h"
#include "tests/os/gui/support/pixel_test.h"
#include "ui/core/control.h"
#include "ui/core/paint_manager.h"
#include "ui/render/render_engine.h"

namespace {

using DuiLib::CControlUI;
using DuiLib::CPaintManagerUI;
using DuiLib::CRenderEngine;
using gui_test::Hex;

// A captured DIB: its size and pixel (x, y) counted from the top.
struct Captured {
  // Keeps the returned handle in owner and, when it is not null, fills bm with its size, depth and
  // bits pointer; a null handle leaves bm all zero.
  explicit Captured(os::HBITMAP dib) : owner(dib) {
    if (dib) os::GetObjectW(dib, sizeof(bm), &bm);
  }
  std::uint32_t At(int x, int y) const {
    // A positive bmHeight means rows are stored bottom-up, so with height 40 the top-counted y 10
    // reads row 29; a negative height means top-down storage and y is used as it is.
    const int row = bm.bmHeight > 0 ? bm.bmHeight - 1 - y : y;  // bottom-up when the height is positive
    // Assumes 32 bits per pixel, where each row is exactly bmWidth pixels with no padding.
    return static_cast<const std::uint32_t*>(bm.bmBits)[row * bm.bmWidth + x];
  }
  os::ScopedGdiObject owner;
  os::BITMAP bm{};
};

TEST(RenderCaptureTest, AControlIsPaintedIntoADibOfTheRect) {
  CPaintManagerUI pm;
  CControlUI control;
  control.SetPos({10, 10, 30, 30}, false);
  control.SetBkColor(0xFFFF0000);
  {
    const Captured whole(CRenderEngine::PaintControlToBitmap(&pm, &control, {0, 0, 40, 40}));
    ASSERT_TRUE(whole.owner);
    EXPECT_EQ(whole.bm.bmWidth, 40);
    EXPECT_EQ(whole.bm.bmHeight, 40);
    EXPECT_EQ(whole.bm.bmBitsPixel, 32);
    // The control covers 10..29 on each axis, right and bottom excluded, so 10 and 29 are red
    // while 9 and 30 stay zero.
    EXPECT_EQ(Hex(whole.At(10, 10)), "FFFF0000");
    EXPECT_EQ(Hex(whole.At(29, 29)), "FFFF0000");
    EXPECT_EQ(Hex(whole.At(9, 9)), "00000000");
    EXPECT_EQ(Hex(whole.At(30, 12)), "00000000");
  }
  // A rect away from the origin: its top-left lands at (0, 0).
  const Captured part(CRenderEngine::PaintControlToBitmap(&pm, &control, {25, 5, 35, 15}));
  ASSERT_TRUE(part.owner);
  EXPECT_EQ(part.bm.bmWidth, 10);
  // The control's x 25..29 maps to 0..4 and its y 10..14 to 5..9, so (5,5) and (0,4) fall outside
  // it.
  EXPECT_EQ(Hex(part.At(0, 5)), "FFFF0000");
  EXPECT_EQ(Hex(part.At(4, 9)), "FFFF0000");
  EXPECT_EQ(Hex(part.At(5, 5)), "00000000");
  EXPECT_EQ(Hex(part.At(0, 4)), "00000000");
  // The filter colour covers the whole DIB, source-over.
  const Captured filtered(CRenderEngine::PaintControlToBitmap(&pm, &control, {0, 0, 40, 40}, 0x80000000));
  // Half-alpha black over opaque red leaves about half the red, 0x7F, at full alpha; over an empty
  // pixel only the filter remains.
  EXPECT_EQ(Hex(filtered.At(15, 15)), "FF7F0000");
  EXPECT_EQ(Hex(filtered.At(0, 0)), "80000000");
  // A null manager, a null control or a zero-width rect each give no bitmap.
  EXPECT_EQ(CRenderEngine::PaintControlToBitmap(nullptr, &control, {0, 0, 4, 4}), nullptr);
  EXPECT_EQ(CRenderEngine::PaintControlToBitmap(&pm, nullptr, {0, 0, 4, 4}), nullptr);
  EXPECT_EQ(CRenderEngine::PaintControlToBitmap(&pm, &control, {5, 5, 5, 9}), nullptr);
}

TEST(RenderCaptureTest, TheRootIsPaintedUpToTheStopControl) {
  CPaintManagerUI pm;
  EXPECT_EQ(CRenderEngine::PaintRootToBitmap(&pm, {0, 0, 10, 10}, nullptr), nullptr);  // no root yet
  auto* root = new CControlUI;
  root->SetBkColor(0xFF00FF00);
  ASSERT_TRUE(pm.AttachDialog(root));
  root->SetPos({0, 0, 20, 20}, false);
  const Captured painted(CRenderEngine::PaintRootToBitmap(&pm, {0, 0, 20, 20}, nullptr, 0xFF0000FF));
  EXPECT_EQ(Hex(painted.At(3, 3)), "FF0000FF");  // an opaque filter hides everything
  const Captured plain(CRenderEngine::PaintRootToBitmap(&pm, {5, 5, 20, 20}, nullptr));
  EXPECT_EQ(Hex(plain.At(0, 0)), "FF00FF00");
  const Captured stopped(CRenderEngine::PaintRootToBitmap(&pm, {0, 0, 20, 20}, root));
  ASSERT_TRUE(stopped.owner);
  EXPECT_EQ(Hex(stopped.At(3, 3)), "00000000");
}

}  // namespace
