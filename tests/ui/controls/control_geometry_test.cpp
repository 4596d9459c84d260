// The arithmetic of the progress bar, the scroll bar and the button's state
// strip: filled parts, percentage texts, the places of arrows and thumb,
// and the strip's parts.
#include <gtest/gtest.h>

#include <string>

#include "os/file/host_path.h"
#include "os/file/path.h"
#include "tests/support/test_machine.h"
#include "tests/ui/support/png_fixture.h"
#include "ui/controls/progress_geometry.h"
#include "ui/controls/state_strip.h"
#include "ui/core/paint_manager.h"
#include "ui/layout/scroll_bar_layout.h"
#include "ui/render/resource_tables.h"

namespace {

using namespace DuiLib;

std::string Str(const os::RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

TEST(ProgressGeometryTest, FillFollowsTheValueInBothDirections) {
  struct Case {
    ProgressRange range;
    bool horizontal;
    os::RECT rect;
    const char* fill;
  };
  const Case cases[] = {
      {{0, 100, 50}, true, {10, 0, 610, 12}, "10,0,310,12"},  // half of 600 from the left
      {{0, 100, 0}, true, {10, 0, 610, 12}, "10,0,10,12"},
      {{0, 100, 100}, true, {10, 0, 610, 12}, "10,0,610,12"},
      {{0, 100, 25}, false, {0, 0, 20, 100}, "0,75,20,100"},  // the bottom 25 pixels
      {{-50, 50, 0}, true, {0, 0, 100, 10}, "0,0,50,10"},
      {{0, 3, 1}, true, {0, 0, 100, 10}, "0,0,33,10"},  // truncated
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fill);
    EXPECT_EQ(Str(ProgressFillRect(c.rect, NormalizeProgress(c.range), c.horizontal)), c.fill);
  }
  const ProgressExtent vertical = ProgressImageExtent(20, 100, {0, 100, 25}, false);
  EXPECT_EQ(vertical.w, 20);
  EXPECT_EQ(vertical.v, 75);
  const ProgressExtent horizontal = ProgressImageExtent(600, 12, {0, 100, 50}, true);
  EXPECT_EQ(horizontal.w, 300);
  EXPECT_EQ(horizontal.v, 0);
}

TEST(ProgressGeometryTest, RangeIsRepairedAndThePercentageIsAlwaysANumber) {
  const ProgressRange fixed = NormalizeProgress({0, 0, 0});
  EXPECT_EQ(fixed.max, 1);
  EXPECT_EQ(NormalizeProgress({10, 5, 7}).max, 11);
  EXPECT_EQ(NormalizeProgress({0, 100, 130}).value, 100);
  EXPECT_EQ(NormalizeProgress({0, 100, -3}).value, 0);

  struct Case {
    ProgressRange range;
    const wchar_t* text;
  };
  const Case cases[] = {
      {{0, 100, 50}, L"50%"}, {{0, 100, 100}, L"100%"}, {{0, 3, 2}, L"67%"},
      {{20, 40, 25}, L"25%"}, {{0, 0, 0}, L"0%"},  // min == max: shown as the bar shows it, not "nan%"
      {{5, 5, 5}, L"0%"},                          // nor "inf%"
      {{9, 3, 9}, L"0%"},
  };
  for (const Case& c : cases) EXPECT_STREQ(ProgressPercentText(c.range).GetData(), c.text);
}

TEST(ScrollBarLayoutTest, PartsOfAVerticalAndAHorizontalBar) {
  // 200 pixels, thickness 16, both arrows, range 600: track 168, thumb 42,
  // at position 300 the thumb starts at 16 + 300 / 600 * 126 = 79.
  ScrollBarParts p = LayoutScrollBar({0, 0, 16, 200}, 16, false, 600, 300, true, true);
  EXPECT_EQ(Str(p.button1), "0,0,16,16");
  EXPECT_EQ(Str(p.button2), "0,184,16,200");
  EXPECT_EQ(Str(p.thumb), "0,79,16,121");
  EXPECT_EQ(Str(LayoutScrollBar({0, 0, 16, 200}, 16, false, 600, 0, true, true).thumb), "0,16,16,58");
  EXPECT_EQ(Str(LayoutScrollBar({0, 0, 16, 200}, 16, false, 600, 600, true, true).thumb), "0,142,16,184");

  // The same along x.
  p = LayoutScrollBar({0, 50, 200, 66}, 16, true, 600, 300, true, true);
  EXPECT_EQ(Str(p.button1), "0,50,16,66");
  EXPECT_EQ(Str(p.button2), "184,50,200,66");
  EXPECT_EQ(Str(p.thumb), "79,50,121,66");

  // Range 0: the thumb fills the space between the arrows.
  EXPECT_EQ(Str(LayoutScrollBar({0, 0, 16, 200}, 16, false, 0, 0, true, true).thumb), "0,16,16,184");
  // A huge range still gives a thumb as long as the bar is thick.
  EXPECT_EQ(Str(LayoutScrollBar({0, 0, 16, 200}, 16, false, 1'000'000, 0, true, true).thumb), "0,16,16,32");
  // Hidden arrows leave empty rectangles at the ends and give the thumb room.
  p = LayoutScrollBar({0, 0, 16, 200}, 16, false, 0, 0, false, false);
  EXPECT_EQ(Str(p.button1), "0,0,0,0");
  EXPECT_EQ(Str(p.button2), "0,200,0,200");
  EXPECT_EQ(Str(p.thumb), "0,0,16,200");
}

TEST(ScrollBarLayoutTest, ABarShorterThanTwiceItsThicknessHasShortArrowsAndNoThumb) {
  const ScrollBarParts p = LayoutScrollBar({0, 0, 16, 40}, 16, false, 100, 50, true, true);
  EXPECT_EQ(Str(p.button1), "0,0,16,16");
  EXPECT_EQ(Str(p.button2), "0,24,16,40");
  EXPECT_EQ(Str(p.thumb), "0,0,0,0");
  const ScrollBarParts tiny = LayoutScrollBar({0, 0, 16, 20}, 16, false, 100, 50, true, true);
  EXPECT_EQ(Str(tiny.button1), "0,0,16,10");
  EXPECT_EQ(Str(tiny.button2), "0,10,16,20");
}

void WritePng(const std::filesystem::path& p, int width, int height) {
  const std::vector<unsigned char> png = ui_test::SolidPng(width, height, 0x102030FF);
  testing_support::WriteFile(p, std::string(png.begin(), png.end()));
}

class StateStripTest : public ::testing::Test {
 protected:
  void SetUp() override { CPaintManagerUI::SetResourcePath(os::FromHostPath(dir_.path()).c_str()); }
  testing_support::TempDir dir_;
};

TEST_F(StateStripTest, PartsAreEqualSlicesOfTheStrip) {
  WritePng(dir_.path() / "btn.png", 400, 20);
  CPaintManagerUI pm;
  StateStrip strip;
  ASSERT_TRUE(LoadStateStrip(&pm, L"file='btn.png' dest='1,2,101,22' corner='3,3,3,3'", &strip));
  EXPECT_EQ(strip.width, 400);
  EXPECT_STREQ(StripPart(strip, 4, 0, false).GetData(),
               L"res='btn.png' restype='' dest='1,2,101,22' source='0,0,100,20'");
  EXPECT_STREQ(StripPart(strip, 4, 3, false).GetData(),
               L"res='btn.png' restype='' dest='1,2,101,22' source='300,0,400,20'");
  EXPECT_STREQ(StripPart(strip, 2, 1, true).GetData(),
               L"res='btn.png' restype='' dest='1,2,101,22' source='200,0,400,20' corner='3,3,3,3'");
  EXPECT_FALSE(LoadStateStrip(&pm, L"file='missing.png'", &strip));
  EXPECT_FALSE(LoadStateStrip(&pm, L"", &strip));
}

TEST_F(StateStripTest, ACutPartIsScaledOnceAtTwiceTheSize) {
  // The cut strings keep the strip's own name and unscaled numbers: drawn
  // at 200 % they name "btn@200.png" once and their rects double once.
  WritePng(dir_.path() / "btn.png", 400, 20);
  WritePng(dir_.path() / "btn@200.png", 800, 40);
  CPaintManagerUI pm;
  pm.GetDPIObj()->SetScale(192);
  ASSERT_EQ(pm.GetDPIObj()->GetScale(), 200);
  StateStrip strip;
  ASSERT_TRUE(LoadStateStrip(&pm, L"file='btn.png' dest='0,0,50,10'", &strip));
  const CUIString hot = StripPart(strip, 4, 1, false);
  EXPECT_STREQ(hot.GetData(), L"res='btn.png' restype='' dest='0,0,50,10' source='100,0,200,20'");
  DrawInfo drawn;
  drawn.Parse(hot.GetData(), nullptr, &pm);
  EXPECT_STREQ(drawn.sImageName.GetData(), L"btn@200.png");
  EXPECT_EQ(Str(drawn.rcDest), "0,0,100,20");
  EXPECT_EQ(Str(drawn.rcSource), "200,0,400,40");
}

}  // namespace
