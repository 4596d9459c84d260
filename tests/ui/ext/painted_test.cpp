// The painted controls on headless windows under the virtual clock: the
// palette's colour arithmetic, picks, drags and picture bounds; the
// spinner's tables for every spoke count, 0 and below included, and its
// attribute forms; the fade button's fades; the ring's angles; the rolling
// text's measuring paint, travel and end; the group box's frame and caption.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "os/gui/window/window_api.h"
#include "tests/ui/support/pm_fixture.h"
#include "ui/ext/extended_controls.h"
#include "ui/ext/painted/color_palette.h"
#include "ui/ext/painted/fade_button.h"
#include "ui/ext/painted/group_box.h"
#include "ui/ext/painted/loading.h"
#include "ui/ext/painted/palette_colour.h"
#include "ui/ext/painted/ring.h"
#include "ui/ext/painted/roll_text.h"
#include "ui/ext/painted/spinner_tables.h"
#include "ui/layout/vertical_layout.h"
#include "ui/window/control_factory.h"

namespace {

using namespace DuiLib;
using gui_test::Hex;
using V = std::vector<std::string>;

TEST(PaletteColourTest, HslToRgb) {
  struct Case {
    float h, s, l;
    const char* rgb;
  };
  // q = l < 0.5 ? l(1 + s) : l + s - ls, p = 2l - q; channels at h + 1/3,
  // h, h - 1/3, each times 255 truncated.
  const Case cases[] = {
      {0.25f, 1.0f, 0.75f, "FFBFFF7F"},  // q 1, p 0.5: red 0.75, green 1, blue 0.5
      {0.0f, 0.0f, 0.5f, "FF7F7F7F"},    // grey: 0.5 * 255
      {0.0f, 1.0f, 0.5f, "FFFF0000"},
      {0.5f, 1.0f, 0.5f, "FF00FFFE"},  // blue: 6 * (0.5 - 0.33333334) is just
                                       // under 1 in single precision
      {0.6666667f, 1.0f, 0.5f, "FF0000FF"},
      {0.5f, 0.5f, 0.0f, "FF000000"},
      {1.0f, 1.0f, 1.0f, "FFFFFFFF"},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(PaletteHslToRgb(c.h, c.s, c.l)), c.rgb) << c.h << " " << c.s << " " << c.l;
}

class PaletteTest : public ui_test::PaintManagerTest {
 protected:
  void Open(std::vector<std::pair<const wchar_t*, const wchar_t*>> attributes = {}) {
    MakeWindow(360, 220);
    pm_.AddNotifier(&notes_);
    notes_.on_notify = [this](UiNotifyMessage& msg) {
      if (msg.sType == L"colorchanged") picked_.push_back(Hex(static_cast<std::uint32_t>(msg.wParam)));
    };
    palette_ = new CColorPaletteUI;
    for (const auto& [name, value] : attributes) palette_->SetAttribute(name, value);
    pm_.AttachDialog(palette_);
    Pump();
  }
  void Press(int x, int y) {
    driver_.MouseDown(X(x), Y(y));
    Pump();
  }
  void Release(int x, int y) {
    driver_.MouseUp(X(x), Y(y));
    Pump();
  }
  ui_test::RecordingNotifier notes_;
  V picked_;
  CColorPaletteUI* palette_ = nullptr;
};

TEST_F(PaletteTest, PicksFromTheFieldAndTheBar) {
  Open();
  EXPECT_EQ(palette_->GetFieldPoint().x, 180);  // 360 * 180 / 360
  EXPECT_EQ(palette_->GetFieldPoint().y, 100);  // (200 - 100) * 200 / 200
  Press(90, 50);
  EXPECT_EQ(palette_->GetHue(), 90);
  EXPECT_EQ(palette_->GetBrightness(), 150);
  Release(90, 50);
  EXPECT_EQ(picked_, V{"FFBFFF7F"});
  Press(180, 215);
  Release(180, 215);
  EXPECT_EQ(palette_->GetSaturation(), 100);
  EXPECT_EQ(picked_.size(), 2u);
}

TEST_F(PaletteTest, DragsStayInsideTheirParts) {
  Open();
  Press(90, 50);
  driver_.MouseMove(X(120), Y(60));
  driver_.MouseMove(X(359), Y(70));
  driver_.MouseMove(X(500), Y(80));  // out to the right: ignored
  Pump();
  Release(500, 80);
  EXPECT_EQ(palette_->GetHue(), 359);
  EXPECT_EQ(palette_->GetBrightness(), 130);
  Press(100, 215);
  EXPECT_EQ(palette_->GetSaturation(), 55);
  // Beyond the bar's ends (delivered to the pressed control as a captured
  // drag delivers them).
  for (const auto& [x, s] : {std::pair{-50, 0}, std::pair{400, 200}, std::pair{180, 100}}) {
    UiEvent move;
    move.Type = UIEVENT_MOUSEMOVE;
    move.ptMouse = {x, 215};
    palette_->DoEvent(move);
    EXPECT_EQ(palette_->GetSaturation(), s) << x;
  }
  Release(180, 215);
}

TEST_F(PaletteTest, PictureIs32BitAndTheBarStaysInIt) {
  Open({{L"barheight", L"300"}, {L"palletheight", L"180"}});
  EXPECT_EQ(palette_->GetBarHeight(), 150);
  EXPECT_EQ(palette_->GetPalletHeight(), 180);
  // Row 200 has lightness 0: black, stored as red 1.
  EXPECT_EQ(Hex(palette_->PictureAt(0, 200)), "FF010000");
  // Row 1 has lightness 199 / 200, column 120 hue 1/3 at S 200.
  EXPECT_EQ(Hex(palette_->PictureAt(120, 1)), Hex(PaletteHslToRgb(120.0f / 360, 1.0f, 199.0f / 200)));
  // The bar's last row (210 + 149 = 359) is the picture's last row.
  EXPECT_EQ(Hex(palette_->PictureAt(199, 359)), Hex(PaletteHslToRgb(0.5f, 199.0f / 200, 0.5f)));
  EXPECT_EQ(palette_->PictureAt(0, 360), 0u);
  // The field is stretched over the top 180 rows: its top left is white-ish.
  const os::gui::PresentedImage* image = driver_.backend().Presented(hwnd_);
  ASSERT_NE(image, nullptr);
  EXPECT_GT(image->pixels[2], 200);  // red channel of pixel (0, 0)
}

TEST(SpinnerTablesTest, AnglesColoursAndPoints) {
  EXPECT_EQ(SpinnerAngles(10), (std::vector<double>{36, 72, 108, 144, 180, 216, 252, 288, 324, 360}));
  EXPECT_EQ(SpinnerAngles(8).front(), 45);
  EXPECT_TRUE(SpinnerAngles(0).empty());
  EXPECT_TRUE(SpinnerAngles(-3).empty());
  const auto colours = SpinnerColours(0xFF0000FF, true, 10);
  ASSERT_EQ(colours.size(), 10u);
  EXPECT_EQ(Hex(colours[0]), "FF0000FF");
  EXPECT_EQ(Hex(colours[1]), "190000FF");  // 25
  EXPECT_EQ(Hex(colours[9]), "E10000FF");  // 225
  EXPECT_EQ(SpinnerColours(0xFF112233, false, 3), (std::vector<std::uint32_t>{0xFF112233, 0xFF112233, 0xFF112233}));
  EXPECT_TRUE(SpinnerColours(0xFF0000FF, true, 0).empty());
  const SpinnerPoint p = SpinnerCoordinate({10, 10}, 10, 90);  // 3.14 for pi: not quite straight down
  EXPECT_NEAR(p.x, 10.008f, 0.001f);
  EXPECT_NEAR(p.y, 20.0f, 0.001f);
}

class SpinnerTest : public ui_test::PaintManagerTest {
 protected:
  CLoadingUI* Open(std::vector<std::pair<const wchar_t*, const wchar_t*>> attributes) {
    MakeWindow(40, 40);
    auto* spinner = new CLoadingUI;
    for (const auto& [name, value] : attributes) spinner->SetAttribute(name, value);
    auto* root = new CVerticalLayoutUI;  // Init comes with a parent
    root->Add(spinner);
    pm_.AttachDialog(root);
    Pump();
    return spinner;
  }
};

TEST_F(SpinnerTest, AttributeFormsAndTheIndexGoingRound) {
  CLoadingUI* spinner = Open({{L"spoke", L"0x8"}, {L"color", L" #FF0000FF"}, {L"outradius", L"016"}});
  ASSERT_EQ(spinner->GetAngles().size(), 8u);
  EXPECT_EQ(spinner->GetAngles()[0], 45);
  EXPECT_EQ(Hex(spinner->GetColor()), "FF0000FF");
  for (int i = 1; i <= 9; ++i) {
    driver_.Advance(100);
    EXPECT_EQ(spinner->GetCurrentIndex(), i % 8) << i;
  }
  CLoadingUI octal;
  octal.SetAttribute(L"SPOKE", L"010");
  EXPECT_EQ(octal.GetSpokeCount(), 8);
}

TEST_F(SpinnerTest, SpokeCountsWithoutSpokesAndChangedAfterInit) {
  for (const wchar_t* spokes : {L"0", L"-3"}) {
    CLoadingUI* spinner = Open({{L"spoke", spokes}});
    EXPECT_TRUE(spinner->GetAngles().empty());
    driver_.Advance(300);  // ticks and paints: nothing to divide by
    EXPECT_EQ(spinner->GetCurrentIndex(), 0);
    os::DestroyWindow(hwnd_);
  }
  CLoadingUI* spinner = Open({{L"spoke", L"4"}});
  spinner->SetAttribute(L"spoke", L"12");  // after Init: the tables stay
  spinner->Invalidate();
  driver_.Advance(500);
  EXPECT_EQ(spinner->GetAngles().size(), 4u);
  EXPECT_EQ(spinner->GetCurrentIndex(), 1);  // 5 ticks round 4 spokes
  os::DestroyWindow(hwnd_);
  CLoadingUI* many = Open({{L"spoke", L"100000"}});
  EXPECT_EQ(many->GetAngles().size(), static_cast<std::size_t>(CLoadingUI::kMaxSpokes));
}

TEST_F(SpinnerTest, TimeZeroStaysStill) {
  CLoadingUI* spinner = Open({{L"time", L"0"}});
  EXPECT_FALSE(spinner->IsStopped());
  driver_.Advance(1000);
  EXPECT_EQ(spinner->GetCurrentIndex(), 0);
  EXPECT_FALSE(pm_.KillTimer(spinner, CLoadingUI::kSpinTimer));
}

class FadeButtonTest : public ui_test::PaintManagerTest {
 protected:
  void Open() {
    MakeWindow(60, 30);
    button_ = new CFadeButtonUI;
    button_->SetNormalImage(L"normal.png");
    button_->SetHotImage(L"hot.png");
    pm_.AttachDialog(button_);
    Pump();
  }
  CFadeButtonUI* button_ = nullptr;
};

TEST_F(FadeButtonTest, EnterFadesInLeavingSoonAfterFadesBackOut) {
  Open();
  driver_.MouseMove(X(30), Y(15));
  Pump();
  EXPECT_TRUE(button_->IsAnimationRunning(CFadeButtonUI::kFadeIn));
  driver_.Advance(10);
  EXPECT_EQ(button_->GetFadeAlpha(), 10);  // frame 0: 0 shown as 10
  driver_.Advance(10);
  EXPECT_EQ(button_->GetFadeAlpha(), 8);  // 1 / 30 * 255
  driver_.Advance(20);
  // Out within 50 ms: fade-in stops, fade-out starts at alpha 0.
  driver_.MouseMove(X(300), Y(300));
  Pump();
  EXPECT_FALSE(button_->IsAnimationRunning(CFadeButtonUI::kFadeIn));
  EXPECT_TRUE(button_->IsAnimationRunning(CFadeButtonUI::kFadeOut));
  EXPECT_EQ(button_->GetFadeAlpha(), 0);
  driver_.Advance(310);
  EXPECT_FALSE(button_->IsAnimationRunning(CFadeButtonUI::kFadeOut));
  EXPECT_EQ(button_->GetFadeAlpha(), 255);
}

TEST_F(FadeButtonTest, DisabledNeverFades) {
  Open();
  button_->SetEnabled(false);
  driver_.MouseMove(X(30), Y(15));
  driver_.MouseMove(X(300), Y(300));
  Pump();
  driver_.Advance(50);
  EXPECT_FALSE(button_->IsAnimationRunning(CFadeButtonUI::kFadeIn));
  EXPECT_FALSE(button_->IsAnimationRunning(CFadeButtonUI::kFadeOut));
}

TEST_F(FadeButtonTest, GoingAwayWhileFadingStopsItsTimers) {
  Open();
  driver_.MouseMove(X(30), Y(15));
  Pump();
  ASSERT_TRUE(button_->IsAnimationRunning(CFadeButtonUI::kFadeIn));
  pm_.AttachDialog(new CControlUI);  // the button goes
  Pump();
  driver_.Advance(100);
}

class RingTest : public ui_test::PaintManagerTest {};

TEST_F(RingTest, AngleRunsRoundByThirtySixAndNeverBackToZero) {
  MakeWindow(40, 40);
  auto* ring = new CRingUI;
  // An image from the skin folder is not needed: a path that loads nothing
  // leaves the ring blank and without a timer.
  ring->SetAttribute(L"bkimage", L"C:\\no\\ring.png");
  pm_.AttachDialog(ring);
  Pump();
  EXPECT_FALSE(ring->HasImage());
  EXPECT_FALSE(pm_.KillTimer(ring, CRingUI::kTurnTimer));
  // Driven by its timer event directly.
  std::vector<float> angles;
  for (int i = 0; i < 12; ++i) {
    UiEvent tick;
    tick.Type = UIEVENT_TIMER;
    tick.wParam = CRingUI::kTurnTimer;
    ring->DoEvent(tick);
    angles.push_back(ring->GetAngle());
  }
  EXPECT_EQ(angles, (std::vector<float>{36, 72, 108, 144, 180, 216, 252, 288, 324, 360, 36, 72}));
}

class RollTextTest : public ui_test::PaintManagerTest {
 protected:
  ui_test::RecordingNotifier notes_;
};

TEST_F(RollTextTest, MeasuresFirstThenTravelsAStepPerTickAndEnds) {
  MakeWindow(100, 20);
  pm_.AddNotifier(&notes_);
  auto* roll = new CRollTextUI;
  roll->SetText(L"Rolling");
  pm_.AttachDialog(roll);
  Pump();
  const int length = roll->GetTextLength();
  ASSERT_GT(length, 0);  // the first paint measured it
  roll->BeginRoll(CRollTextUI::kLeft, 50, 1000);
  Pump();
  EXPECT_EQ(roll->GetScrollPos(), 0);
  driver_.Advance(50);
  EXPECT_EQ(roll->GetScrollPos(), 5);
  roll->Invalidate();  // other repaints do not move it
  Pump();
  EXPECT_EQ(roll->GetScrollPos(), 5);
  // Starts over once it passed the width plus its length.
  int ticks = 1;
  while (roll->GetScrollPos() != 0 && ticks < 200) {
    driver_.Advance(50);
    ++ticks;
  }
  EXPECT_EQ(ticks, (100 + length) / 5 + 1);
  driver_.Advance(1000);
  EXPECT_EQ(std::count(notes_.heard.begin(), notes_.heard.end(), "textrollend"), 1);
  EXPECT_FALSE(pm_.KillTimer(roll, CRollTextUI::kRollEndTimer));
  roll->SetText(L"Other");
  EXPECT_EQ(roll->GetTextLength(), 0);
}

TEST_F(RollTextTest, GroupBoxFrameAndCaption) {
  MakeWindow(200, 100);
  auto* box = new CGroupBoxUI;
  box->SetText(L"Options");
  box->SetAttribute(L"bkcolor", L"#FFFFFFFF");
  box->SetAttribute(L"bordercolor", L"#FFFF0000");
  box->SetAttribute(L"bordersize", L"1");
  box->SetAttribute(L"textcolor", L"#FF000000");
  pm_.AttachDialog(box);
  Pump();
  const os::gui::PresentedImage* image = driver_.backend().Presented(hwnd_);
  ASSERT_NE(image, nullptr);
  auto at = [image](int x, int y) {
    const std::size_t i = static_cast<std::size_t>(y * image->width + x) * 4;
    return Hex(static_cast<std::uint32_t>(image->pixels[i] | image->pixels[i + 1] << 8 | image->pixels[i + 2] << 16) |
               0xFF000000u);
  };
  EXPECT_EQ(at(5, 50), "FFFF0000");    // left frame line, 5 inside
  EXPECT_EQ(at(4, 50), "FFFFFFFF");    // outside it
  EXPECT_EQ(at(12, 5), "FFFF0000");    // top line before the caption
  EXPECT_NE(at(22, 5), "FFFF0000");    // the caption covers the line from x 20
  EXPECT_EQ(at(194, 50), "FFFF0000");  // right line
  const os::RECT caption = box->CaptionRect();
  EXPECT_EQ(caption.left, 20);
  EXPECT_EQ(caption.top, 0);
  EXPECT_GT(caption.right, 40);
}

TEST(PaintedClassesTest, FactoryNamesAndInterfaces) {
  RegisterExtendedControls();
  struct Case {
    const wchar_t* name;
    const wchar_t* cls;
    const wchar_t* iface;
  };
  const Case cases[] = {{L"CGroupBoxUI", L"GroupBoxUI", L"groupbox"},
                        {L"CRollTextUI", L"RollTextUI", L"ROLLTEXT"},
                        {L"CColorPaletteUI", L"ColorPaletteUI", L"ColorPalette"},
                        {L"CFadeButtonUI", L"FadeButtonUI", L"FadeButton"},
                        {L"CRingUI", L"RingUI", L"Ring"},
                        {L"CLoadingUI", L"Loading", L"Loading"}};
  for (const Case& c : cases) {
    std::unique_ptr<CControlUI> made(CControlFactory::GetInstance()->CreateControl(c.name));
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetClass(), c.cls);
    EXPECT_NE(made->GetInterface(c.iface), nullptr) << c.name;
  }
  // Case-sensitive interface names.
  CColorPaletteUI palette;
  EXPECT_EQ(palette.GetInterface(L"colorpalette"), nullptr);
  CLoadingUI spinner;
  EXPECT_EQ(spinner.GetInterface(L"loading"), nullptr);
}

}  // namespace
