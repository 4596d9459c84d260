// The scroll bar control (its parts, clamping, held arrows and thumb drags
// on virtual time, its outline look) and the containers' scrolling (bars
// shown for the content, offsets and steps, keys and wheel, the "scroll"
// notification, the attributes, and the stop rule for content whose height
// depends on its width).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "os/gui/window/defs.h"
#include "tests/os/gui/support/pixel_test.h"
#include "tests/ui/support/pm_fixture.h"
#include "tests/ui/support/ui_test_support.h"
#include "ui/layout/container.h"
#include "ui/layout/horizontal_layout.h"
#include "ui/layout/scroll_bar.h"
#include "ui/layout/tile_layout.h"
#include "ui/layout/vertical_layout.h"
#include "ui/window/control_factory.h"

namespace {

using namespace DuiLib;

std::string Str(const os::RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

CControlUI* FixedHeight(int cy) {
  auto* c = new CControlUI;
  c->SetFixedHeight(cy);
  return c;
}

// ---- The bar on its own -----------------------------------------------------------

TEST(ScrollBarTest, PartsFollowRangeAndPositionWhichStayClamped) {
  CScrollBarUI bar;
  bar.SetPos({0, 0, 16, 200}, false);
  bar.SetScrollRange(600);
  bar.SetScrollPos(300);
  EXPECT_EQ(Str(bar.GetButton1Rect()), "0,0,16,16");
  EXPECT_EQ(Str(bar.GetButton2Rect()), "0,184,16,200");
  EXPECT_EQ(Str(bar.GetThumbRect()), "0,79,16,121");  // 42 long, 16 + 300 / 600 * 126 = 79

  bar.SetScrollPos(-5);
  EXPECT_EQ(bar.GetScrollPos(), 0);
  bar.SetScrollPos(610);
  EXPECT_EQ(bar.GetScrollPos(), 600);
  bar.SetScrollRange(100);  // pulls the position down
  EXPECT_EQ(bar.GetScrollPos(), 100);
  EXPECT_EQ(Str(bar.GetThumbRect()), "0,72,16,184");  // 112 long, at the end
  bar.SetScrollRange(-3);
  EXPECT_EQ(bar.GetScrollRange(), 0);
  EXPECT_EQ(bar.GetScrollPos(), 0);
  EXPECT_EQ(Str(bar.GetThumbRect()), "0,16,16,184");  // range 0: the thumb fills the track

  bar.SetAttribute(L"showbutton1", L"false");
  EXPECT_EQ(Str(bar.GetButton1Rect()), "0,0,0,0");
  EXPECT_EQ(Str(bar.GetThumbRect()), "0,0,16,184");
  bar.SetPos({0, 0, 16, 20}, false);  // shorter than twice the thickness
  EXPECT_EQ(Str(bar.GetThumbRect()), "0,0,0,0");
}

TEST(ScrollBarTest, AttributesAndALineSizeThatCannotBeZero) {
  std::unique_ptr<CControlUI> made(CControlFactory::GetInstance()->CreateControl(L"CScrollBarUI"));
  ASSERT_NE(made, nullptr);
  auto* bar = static_cast<CScrollBarUI*>(made->GetInterface(L"ScrollBar"));
  ASSERT_EQ(bar, made.get());
  EXPECT_STREQ(bar->GetClass(), L"ScrollBarUI");
  EXPECT_EQ(bar->GetFixedWidth(), 16);

  bar->SetAttribute(L"Hor", L"true");
  EXPECT_TRUE(bar->IsHorizontal());
  EXPECT_EQ(bar->GetFixedHeight(), 16);
  EXPECT_EQ(bar->GetFixedWidth(), 0);

  bar->SetAttribute(L"range", L"50");
  bar->SetAttribute(L"value", L"70");
  EXPECT_EQ(bar->GetScrollPos(), 50);
  // The owner divides by the line size: 0 and negative sizes are refused.
  for (const wchar_t* refused : {L"0", L"-4", L"x"}) {
    bar->SetAttribute(L"linesize", refused);
    EXPECT_EQ(bar->GetLineSize(), 8);
  }
  bar->SetAttribute(L"linesize", L"3");
  EXPECT_EQ(bar->GetLineSize(), 3);
}

TEST(ScrollBarTest, WithoutImagesThePartsAreOutlined) {
  gui_test::Dib dib(40, 120, false, 0xFFFFFFFF);
  CScrollBarUI bar;
  bar.SetPos({0, 0, 16, 100}, false);
  bar.SetScrollRange(100);
  bar.Paint(dib.dc(), {0, 0, 40, 120}, nullptr);
  const std::uint32_t outline = 0xFF85E4FF & 0x00FFFFFF;
  EXPECT_EQ(dib.At(0, 0) & 0x00FFFFFF, outline);       // arrow 1
  EXPECT_EQ(dib.At(8, 99) & 0x00FFFFFF, outline);      // arrow 2
  EXPECT_EQ(dib.At(0, 30) & 0x00FFFFFF, outline);      // thumb 16..50
  EXPECT_EQ(dib.At(8, 60) & 0x00FFFFFF, 0x00FFFFFFu);  // the rail below the thumb stays clear
  EXPECT_EQ(dib.At(30, 30) & 0x00FFFFFF, 0x00FFFFFFu);

  dib.Fill(0xFFFFFFFF);
  bar.SetShowScrollBar(false);
  bar.Paint(dib.dc(), {0, 0, 40, 120}, nullptr);
  EXPECT_EQ(dib.At(0, 0) & 0x00FFFFFF, 0x00FFFFFFu);
}

// A window whose root is a lone bar, pressed through real mouse messages
// and driven by the manager's timer on virtual time.
class ScrollBarWindowTest : public ui_test::PaintManagerTest {
 protected:
  void SetUp() override {
    PaintManagerTest::SetUp();
    MakeWindow(40, 220);
    bar_ = new CScrollBarUI;
    bar_->SetScrollRange(600);
    pm_.AttachDialog(bar_);
    pm_.AddNotifier(&notes_);
    bar_->SetPos({0, 0, 16, 200}, false);
  }
  void Tick(int ticks) {
    for (int i = 0; i < ticks; ++i) {
      driver_.Advance(CScrollBarUI::kTimerPeriod);
      Pump();
    }
  }
  void Press(int x, int y) {
    driver_.MouseDown(X(x), Y(y));
    Pump();
  }
  void Release(int x, int y) {
    driver_.MouseUp(X(x), Y(y));
    Pump();
  }

  CScrollBarUI* bar_ = nullptr;
  ui_test::RecordingNotifier notes_;
};

TEST_F(ScrollBarWindowTest, AHeldArrowStepsAtOnceThenEveryTickAfterFive) {
  Press(8, 190);
  EXPECT_EQ(bar_->GetScrollPos(), 8);
  EXPECT_TRUE(bar_->GetButton2State() & 0x10);
  Tick(5);
  EXPECT_EQ(bar_->GetScrollPos(), 8);
  Tick(1);
  EXPECT_EQ(bar_->GetScrollPos(), 16);
  Tick(2);
  EXPECT_EQ(bar_->GetScrollPos(), 32);
  Release(8, 190);
  Tick(10);
  EXPECT_EQ(bar_->GetScrollPos(), 32);
  EXPECT_FALSE(bar_->GetButton2State() & 0x10);
  // One "scroll" for the press and one for each repeated step.
  EXPECT_EQ(std::count(notes_.heard.begin(), notes_.heard.end(), "scroll"), 4);

  Press(8, 5);  // arrow 1 steps back at once
  Release(8, 5);
  EXPECT_EQ(bar_->GetScrollPos(), 24);
}

TEST_F(ScrollBarWindowTest, AThumbDragMovesThePositionOnlyAtTheTimerTick) {
  ASSERT_EQ(Str(bar_->GetThumbRect()), "0,16,16,58");
  Press(8, 30);
  EXPECT_TRUE(bar_->GetThumbState() & 0x40);
  driver_.MouseMove(X(8), Y(30 + 21));  // 21 * 600 / (200 - 42 - 32) = 100
  Pump();
  driver_.MouseMove(X(8), Y(30 + 63));  // 300
  Pump();
  EXPECT_EQ(bar_->GetScrollPos(), 0);
  Tick(1);
  EXPECT_EQ(bar_->GetScrollPos(), 300);
  Release(8, 93);
  EXPECT_FALSE(bar_->GetThumbState() & 0x40);

  Press(8, 190 - 20);  // on the rail after the thumb: a page (the bar's length) forward
  Release(8, 170);
  EXPECT_EQ(bar_->GetScrollPos(), 500);
}

// ---- Containers ------------------------------------------------------------------

// Content whose height depends on the width it is given: taller when wide.
class WidthDependent : public CControlUI {
 public:
  os::SIZE EstimateSize(os::SIZE available) override { return {0, available.cx >= 100 ? 120 : 90}; }
};

TEST(ContainerScrollTest, OffsetsStepsAndTheBarsFollowTheContent) {
  CVerticalLayoutUI box;
  box.SetAttribute(L"vscrollbar", L"true");
  CControlUI* first = FixedHeight(100);
  box.Add(first);
  box.Add(FixedHeight(100));
  box.Add(FixedHeight(100));
  box.SetPos({0, 0, 100, 100});
  CScrollBarUI* bar = box.GetVerticalScrollBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->IsVisible());
  EXPECT_EQ(bar->GetScrollRange(), 200);
  EXPECT_EQ(Str(bar->GetPos()), "84,0,100,100");
  EXPECT_EQ(Str(first->GetPos()), "0,0,84,100");
  EXPECT_EQ(Str(box.GetClientPos()), "0,0,84,300");

  struct Case {
    void (CContainerUI::*step)();
    int expected;
  };
  const Case steps[] = {
      {&CContainerUI::LineDown, 8},   {&CContainerUI::LineDown, 16}, {&CContainerUI::LineUp, 8},
      {&CContainerUI::PageDown, 108}, {&CContainerUI::EndDown, 200}, {&CContainerUI::LineDown, 200},
      {&CContainerUI::PageUp, 100},   {&CContainerUI::HomeUp, 0},    {&CContainerUI::LineUp, 0},
  };
  for (const Case& c : steps) {
    (box.*c.step)();
    EXPECT_EQ(box.GetScrollPos().cy, c.expected) << &c - steps;
    EXPECT_EQ(first->GetPos().top, -c.expected) << &c - steps;
  }
  box.SetAttribute(L"scrollstepsize", L"30");
  box.SetAttribute(L"scrollstepsize", L"0");  // only positive sizes are kept
  box.LineDown();
  EXPECT_EQ(box.GetScrollPos().cy, 30);

  // A relayout keeps the offset.
  box.SetPos({0, 0, 100, 100});
  EXPECT_EQ(first->GetPos().top, -30);

  // Content that fits hides the bar and resets it.
  box.RemoveAt(2);
  box.RemoveAt(1);
  box.SetPos({0, 0, 100, 100});
  EXPECT_FALSE(bar->IsVisible());
  EXPECT_EQ(bar->GetScrollRange(), 0);
  EXPECT_EQ(bar->GetScrollPos(), 0);
  EXPECT_EQ(Str(first->GetPos()), "0,0,100,100");
}

TEST(ContainerScrollTest, HorizontalOffsetsInBoxAndTileLayouts) {
  CHorizontalLayoutUI row;
  row.SetAttribute(L"hscrollbar", L"true");
  for (int i = 0; i < 3; ++i) {
    auto* c = new CControlUI;
    c->SetFixedWidth(80);
    row.Add(c);
  }
  row.SetPos({0, 0, 100, 50});
  CScrollBarUI* bar = row.GetHorizontalScrollBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->IsHorizontal());
  EXPECT_EQ(bar->GetScrollRange(), 140);
  EXPECT_EQ(Str(bar->GetPos()), "0,34,100,50");
  row.LineRight();
  row.PageRight();
  EXPECT_EQ(row.GetScrollPos().cx, 108);
  EXPECT_EQ(Str(row.GetItemAt(1)->GetPos()), "-28,0,52,34");

  CTileLayoutUI tiles;
  tiles.SetAttribute(L"vscrollbar", L"true");
  tiles.SetAttribute(L"columns", L"2");
  for (int i = 0; i < 6; ++i) tiles.Add(FixedHeight(40));
  tiles.SetPos({0, 0, 116, 100});
  EXPECT_EQ(tiles.GetScrollRange().cy, 20);  // three rows of 40
  tiles.EndDown();
  EXPECT_EQ(Str(tiles.GetItemAt(4)->GetPos()), "0,60,50,100");
}

TEST(ContainerScrollTest, ABarMayAppearButNotGoAgainWithinItsOwnRelayout) {
  // Without the bar the content is 120 high in 100; with it (84 wide) only
  // 90: showing and hiding would call each other for ever.
  CVerticalLayoutUI box;
  box.SetAttribute(L"vscrollbar", L"true");
  auto* content = new WidthDependent;
  box.Add(content);
  for (int round = 0; round < 2; ++round) {
    box.SetPos({0, 0, 100, 100});
    CScrollBarUI* bar = box.GetVerticalScrollBar();
    EXPECT_TRUE(bar->IsVisible()) << round;
    EXPECT_EQ(bar->GetScrollRange(), 0) << round;
    EXPECT_EQ(bar->GetScrollPos(), 0) << round;
    EXPECT_EQ(Str(content->GetPos()), "0,0,84,90") << round;
  }
}

TEST(ContainerScrollTest, AttributesCreateStyleAndRemoveTheBars) {
  CPaintManagerUI pm;
  pm.AddDefaultAttributeList(L"VScrollBar", L"linesize=\"5\" showbutton1=\"false\"");
  pm.AddStyle(L"thin", L"width=\"6\"");
  CContainerUI box;
  box.SetManager(&pm, nullptr, false);
  box.SetAttribute(L"showscrollbar", L"false");
  box.SetAttribute(L"vscrollbarstyle", L"thin");
  CScrollBarUI* bar = box.GetVerticalScrollBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetLineSize(), 5);
  EXPECT_FALSE(bar->IsShowButton1());
  EXPECT_EQ(bar->GetFixedWidth(), 6);
  EXPECT_FALSE(bar->IsShowScrollBar());
  EXPECT_EQ(bar->GetOwner(), &box);

  box.SetAttribute(L"hscrollbarstyle", L"height=\"9\"");  // not a style: the text itself
  ASSERT_NE(box.GetHorizontalScrollBar(), nullptr);
  EXPECT_EQ(box.GetHorizontalScrollBar()->GetFixedHeight(), 9);
  EXPECT_EQ(box.GetVerticalScrollBar(), bar);

  box.SetAttribute(L"vscrollbar", L"false");
  EXPECT_EQ(box.GetVerticalScrollBar(), nullptr);
  EXPECT_NE(box.GetHorizontalScrollBar(), nullptr);
  box.SetAttribute(L"hscrollbar", L"false");
  EXPECT_EQ(box.GetHorizontalScrollBar(), nullptr);
}

// A scrolling layout as a window's root, driven by real key, wheel and
// mouse messages.
class ContainerScrollWindowTest : public ui_test::PaintManagerTest {
 protected:
  void SetUp() override {
    PaintManagerTest::SetUp();
    MakeWindow(100, 100);
    box_ = new CVerticalLayoutUI;
    box_->SetAttribute(L"vscrollbar", L"true");
    for (int i = 0; i < 4; ++i) box_->Add(FixedHeight(100));
    pm_.AttachDialog(box_);
    pm_.AddNotifier(&notes_);
    notes_.on_notify = [this](UiNotifyMessage& msg) {
      if (msg.sType == L"scroll") scroll_wparams_.push_back(static_cast<int>(msg.wParam));
    };
    box_->SetPos({0, 0, 100, 100});
    pm_.GetDefaultFontInfo()->tm.tmHeight = 12;
  }

  CVerticalLayoutUI* box_ = nullptr;
  ui_test::RecordingNotifier notes_;
  std::vector<int> scroll_wparams_;
};

TEST_F(ContainerScrollWindowTest, KeysWheelAndTheBarScrollWithTheScrollNotification) {
  ASSERT_EQ(box_->GetScrollRange().cy, 300);
  box_->SetScrollPos({0, 16});
  scroll_wparams_.clear();
  box_->SetScrollPos({0, 24});
  EXPECT_EQ(box_->GetItemAt(0)->GetPos().top, -24);
  EXPECT_EQ(scroll_wparams_, (std::vector<int>{4}));  // (24 + 8) / 8

  pm_.SetFocus(box_);
  struct Case {
    int vk;
    int expected;
  };
  const Case keys[] = {{os::VK_HOME, 0}, {os::VK_DOWN, 20}, {os::VK_NEXT, 120},
                       {os::VK_UP, 100}, {os::VK_PRIOR, 0}, {os::VK_END, 300}};
  for (const Case& k : keys) {
    driver_.Key(k.vk);
    Pump();
    EXPECT_EQ(box_->GetScrollPos().cy, k.expected) << k.vk;
  }
  driver_.Wheel(X(40), Y(40), 120);  // a line up
  Pump();
  EXPECT_EQ(box_->GetScrollPos().cy, 280);
  driver_.Wheel(X(40), Y(40), -120);
  Pump();
  EXPECT_EQ(box_->GetScrollPos().cy, 300);

  // The bar's own arrow asks the container to scroll.
  driver_.MouseDown(X(92), Y(4));
  driver_.MouseUp(X(92), Y(4));
  Pump();
  EXPECT_EQ(box_->GetScrollPos().cy, 280);
  EXPECT_EQ(box_->GetItemAt(3)->GetPos().top, 20);
}

}  // namespace
