// The slider: values from points (the ends collapse over half a thumb),
// thumb placement flush with the ends, ranges that would divide by zero,
// and the control driven by real input on a headless window: press, drag
// with and without "sendmove", release, wheel at the end of the range, the
// hand cursor, and a disabled slider.
#include "ui/ext/slider/slider.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "os/gui/window/defs.h"
#include "tests/ui/support/pm_fixture.h"
#include "ui/ext/slider/slider_geometry.h"

namespace {

using namespace DuiLib;
using V = std::vector<std::string>;
using L = std::vector<long>;

L Rect(const os::RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

TEST(SliderGeometryTest, ValueOfAPoint) {
  struct Case {
    const char* what;
    bool horizontal;
    int at;  // x, or y for a vertical slider
    SliderMath math;
    int value;
  };
  // A slider 0..110 by 0..110 with a 10 x 10 thumb and range 0..100; the
  // middle is min + (x - 5 - 0) * 100 / (110 - 10).
  const Case cases[] = {
      {"middle", true, 60, SliderMath::kInteger, 55},
      {"left end zone", true, 4, SliderMath::kInteger, 0},
      {"left edge of the zone", true, 5, SliderMath::kInteger, 0},
      {"right end zone", true, 106, SliderMath::kInteger, 100},
      {"right edge of the zone", true, 105, SliderMath::kInteger, 100},
      {"just inside", true, 6, SliderMath::kFloat, 1},
      {"float truncates", true, 38, SliderMath::kFloat, 33},
      {"bottom is min", false, 108, SliderMath::kInteger, 0},
      {"top is max", false, 2, SliderMath::kFloat, 100},
      {"vertical middle", false, 60, SliderMath::kInteger, 45},  // (110 - 5 - 60) * 100 / 100
  };
  for (const Case& c : cases) {
    const os::POINT pt = c.horizontal ? os::POINT{c.at, 50} : os::POINT{50, c.at};
    EXPECT_EQ(SliderValueAt({0, 0, 110, 110}, {10, 10}, {0, 100}, c.horizontal, pt, c.math), c.value) << c.what;
  }
}

TEST(SliderGeometryTest, ThumbIsFlushWithTheEnds) {
  const os::RECT pos{20, 10, 130, 30};
  EXPECT_EQ(Rect(SliderThumbRect(pos, {10, 10}, {0, 100}, 0, true)), (L{20, 15, 30, 25}));
  EXPECT_EQ(Rect(SliderThumbRect(pos, {10, 10}, {0, 100}, 100, true)), (L{120, 15, 130, 25}));
  EXPECT_EQ(Rect(SliderThumbRect(pos, {10, 10}, {0, 100}, 50, true)), (L{70, 15, 80, 25}));
  const os::RECT column{0, 0, 20, 110};
  EXPECT_EQ(Rect(SliderThumbRect(column, {10, 10}, {0, 100}, 0, false)), (L{5, 100, 15, 110}));
  EXPECT_EQ(Rect(SliderThumbRect(column, {10, 10}, {0, 100}, 100, false)), (L{5, 0, 15, 10}));
}

TEST(SliderGeometryTest, RangesAndTracksThatWouldDivideByZero) {
  // max at or below min: the thumb sits as the bar paints such a range
  // (max taken as min + 1, the value clamped into it).
  const os::RECT pos{0, 0, 110, 20};
  EXPECT_EQ(Rect(SliderThumbRect(pos, {10, 10}, {50, 50}, 50, true)), (L{0, 5, 10, 15}));
  EXPECT_EQ(Rect(SliderThumbRect(pos, {10, 10}, {50, 10}, 80, true)), (L{100, 5, 110, 15}));
  EXPECT_EQ(Rect(SliderThumbRect(pos, {10, 10}, {50, 10}, 80, false)), (L{50, 0, 60, 10}));
  EXPECT_EQ(SliderValueAt(pos, {10, 10}, {50, 50}, true, {60, 5}, SliderMath::kInteger), 50);
  EXPECT_EQ(SliderValueAt(pos, {10, 10}, {50, 10}, true, {60, 5}, SliderMath::kFloat), 28);
  // The widest range does not overflow.
  EXPECT_EQ(SliderValueAt(pos, {10, 10}, {INT_MIN, INT_MAX}, true, {55, 5}, SliderMath::kInteger), -1);
  EXPECT_EQ(Rect(SliderThumbRect(pos, {10, 10}, {INT_MIN, INT_MAX}, INT_MAX, true)), (L{100, 5, 110, 15}));
  // A thumb as wide as the control, or wider: the end zones meet.
  for (int cx : {110, 109, 300}) {
    for (int x : {0, 54, 55, 56, 110}) {
      const int v = SliderValueAt(pos, {cx, 10}, {0, 100}, true, {x, 5}, SliderMath::kFloat);
      EXPECT_TRUE(v == 0 || v == 100) << cx << " " << x << " " << v;
    }
    EXPECT_EQ(SliderThumbRect(pos, {cx, 10}, {0, 100}, 0, true).left, 0) << cx;
  }
}

TEST(SliderAttributesTest, Table) {
  CSliderUI slider;
  EXPECT_STREQ(slider.GetClass(), L"SliderUI");
  EXPECT_EQ(slider.GetInterface(L"slider"), &slider);
  EXPECT_NE(slider.GetInterface(L"Progress"), nullptr);
  EXPECT_EQ(slider.GetTextStyle(), 0x21u);
  slider.SetAttribute(L"ThumbSize", L"12,14");
  slider.SetAttribute(L"step", L"5");
  slider.SetAttribute(L"sendmove", L"TRUE");
  slider.SetAttribute(L"max", L"40");
  slider.SetAttribute(L"value", L"30");
  EXPECT_EQ(slider.GetThumbSize().cx, 12);
  EXPECT_EQ(slider.GetThumbSize().cy, 14);
  EXPECT_EQ(slider.GetChangeStep(), 5);
  EXPECT_TRUE(slider.GetCanSendMove());
  EXPECT_EQ(slider.GetValue(), 30);
  slider.SetAttribute(L"sendmove", L"yes");
  EXPECT_FALSE(slider.GetCanSendMove());
  // Attributes that leave max below min, then a mouse move over the thumb
  // before any paint: no division by zero.
  slider.SetAttribute(L"min", L"60");
  slider.SetPos({0, 0, 100, 20}, false);
  UiEvent move;
  move.Type = UIEVENT_MOUSEMOVE;
  move.ptMouse = {5, 10};
  slider.DoEvent(move);
  EXPECT_EQ(Rect(slider.GetThumbRect()), (L{0, 3, 12, 17}));
}

// A slider 110 x 20 over the whole client area of a headless window.
class SliderWindowTest : public ui_test::PaintManagerTest {
 protected:
  void Open(std::vector<std::pair<const wchar_t*, const wchar_t*>> attributes = {}) {
    MakeWindow(110, 20);
    pm_.AddNotifier(&notes_);
    slider_ = new CSliderUI;
    for (const auto& [name, value] : attributes) slider_->SetAttribute(name, value);
    pm_.AttachDialog(slider_);
    Pump();
    notes_.heard.clear();
  }
  V Heard(const char* type) {
    V out;
    for (const auto& h : notes_.heard)
      if (h == type) out.push_back(h);
    return out;
  }
  CSliderUI* slider_ = nullptr;
  ui_test::RecordingNotifier notes_;
};

TEST_F(SliderWindowTest, PressDragRelease) {
  Open();
  driver_.MouseDown(X(38), Y(10));
  driver_.PumpUntilIdle();
  EXPECT_EQ(slider_->GetValue(), 33);  // (38 - 5) * 100 / 100
  EXPECT_TRUE(slider_->GetButtonState() & UISTATE_CAPTURED);
  slider_->SetValue(90);  // refused while captured
  EXPECT_EQ(slider_->GetValue(), 33);
  driver_.MouseMove(X(70), Y(10));
  driver_.MouseMove(X(108), Y(10));  // in the right end zone
  driver_.PumpUntilIdle();
  EXPECT_EQ(slider_->GetValue(), 100);
  EXPECT_TRUE(Heard("movevaluechanged").empty());
  EXPECT_TRUE(Heard("valuechanged").empty());
  driver_.MouseUp(X(60), Y(10));
  driver_.PumpUntilIdle();
  EXPECT_EQ(slider_->GetValue(), 55);
  EXPECT_EQ(Heard("valuechanged").size(), 1u);
  EXPECT_FALSE(slider_->GetButtonState() & UISTATE_CAPTURED);
  // Over the thumb (50..60 at value 55): hot, and the hand cursor.
  driver_.MouseMove(X(55), Y(10));
  driver_.PumpUntilIdle();
  EXPECT_TRUE(slider_->GetButtonState() & UISTATE_HOT);
  EXPECT_EQ(driver_.cursor(), 32649);
}

TEST_F(SliderWindowTest, SendMoveReportsEveryMoveWhileHeld) {
  Open({{L"sendmove", L"true"}});
  driver_.MouseDown(X(20), Y(10));
  for (int x : {30, 40, 50}) driver_.MouseMove(X(x), Y(10));
  driver_.PumpUntilIdle();
  EXPECT_EQ(Heard("movevaluechanged").size(), 3u);
  EXPECT_EQ(slider_->GetValue(), 45);
  driver_.MouseUp(X(50), Y(10));
  driver_.MouseMove(X(60), Y(10));  // not held: no more
  driver_.PumpUntilIdle();
  EXPECT_EQ(Heard("movevaluechanged").size(), 3u);
  EXPECT_EQ(Heard("valuechanged").size(), 1u);
}

TEST_F(SliderWindowTest, WheelStepsAndReportsAtTheEndsToo) {
  Open({{L"step", L"7"}, {L"value", L"95"}});
  driver_.Wheel(X(50), Y(10), 120);  // away from the user
  driver_.PumpUntilIdle();
  EXPECT_EQ(slider_->GetValue(), 95);  // 102 is outside the range
  slider_->SetAttribute(L"step", L"5");
  driver_.Wheel(X(50), Y(10), 120);
  driver_.Wheel(X(50), Y(10), 120);
  driver_.PumpUntilIdle();
  EXPECT_EQ(slider_->GetValue(), 100);
  driver_.Wheel(X(50), Y(10), -120);
  driver_.PumpUntilIdle();
  EXPECT_EQ(slider_->GetValue(), 95);
  EXPECT_EQ(Heard("valuechanged").size(), 4u);
}

TEST_F(SliderWindowTest, DisabledSliderIgnoresInputAndDropsItsState) {
  Open({{L"value", L"50"}});
  driver_.MouseMove(X(55), Y(10));
  driver_.PumpUntilIdle();
  ASSERT_TRUE(slider_->GetButtonState() & UISTATE_HOT);
  slider_->SetEnabled(false);
  EXPECT_EQ(slider_->GetButtonState(), 0u);
  driver_.MouseMove(X(20), Y(10));
  driver_.MouseDown(X(20), Y(10));
  driver_.MouseUp(X(20), Y(10));
  driver_.Wheel(X(20), Y(10), 120);
  driver_.PumpUntilIdle();
  EXPECT_EQ(slider_->GetValue(), 50);
  EXPECT_EQ(slider_->GetButtonState(), 0u);
  EXPECT_TRUE(Heard("valuechanged").empty());
  EXPECT_NE(driver_.cursor(), 32649);
}

}  // namespace
