// Each card of the installer's windows drawn headless and on a real X
// display (Xvfb, scripts/with-xvfb.sh) gives the same pixels: the window's
// presented image from the headless back end against what the X server
// shows of the window, compared inside an 8-pixel margin (the round
// corners and the shadow blend with whatever lies below the window).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "os/gui/headless/driver.h"
#include "os/gui/x11/x11_backend.h"
#include "tools/skin_viewer/window/layout_window.h"

namespace {

using skin_viewer::AttributeChange;

// A card to draw: its layout, the attribute changes made after the layout is built, and the client
// size, where a zero size keeps the layout's own (the "main-custom" card asks for 664 by 580).
struct Card {
  const char* name;
  const wchar_t* layout;
  std::vector<AttributeChange> changes;
  os::SIZE size;
};

// A function-local static, built on the first call; the suite instantiation below reads it, and
// the reference it returns stays valid for the rest of the run.
const std::vector<Card>& Cards() {
  static const std::vector<Card> cards = {
      {"main-start", L"kelvar_install_ui.xml", {{L"title_tag_label", L"visible", L"false"}}, {}},
      {"main-custom",
       L"kelvar_install_ui.xml",
       {{L"main_card", L"bkimage", L"img/bkg_custom_install.png"}, {L"custom_install_card", L"visible", L"true"}},
       {664, 580}},
      {"main-installing",
       L"kelvar_install_ui.xml",
       {{L"main_display_card", L"visible", L"false"},
        {L"install_start_card", L"visible", L"false"},
        {L"installing_display_card", L"visible", L"true"},
        {L"installing_card", L"visible", L"true"},
        {L"display_card", L"bkimage", L"img/carousel_1.png"},
        {L"installing_progress", L"value", L"40"}},
       {}},
      {"sdk-start", L"kelvar_install_sdk_ui.xml", {{L"title_label", L"text", L"是否安装【Mirelta Vexqo】"}}, {}},
      {"messagebox",
       L"kelvar_install_messagebox.xml",
       {{L"title_label", L"text", L"退出安装"}, {L"confirm_btn", L"text", L"退出"}, {L"cancel_btn", L"text", L"取消"}},
       {}},
      {"feedback", L"kelvar_install_feedback_box.xml", {}, {}},
  };
  return cards;
}

// Pixels row after row, four bytes each in B, G, R, A order, so pixel (x, y) starts at byte (y *
// width + x) * 4.
struct Shot {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgra;
};

// 300 ms of driver time lets the window lay out and present. If nothing is presented, the shot
// stays 0 by 0, which the test's width assertion then reports.
Shot Headless(const Card& card) {
  os::gui::HeadlessDriver driver;
  skin_viewer::LayoutWindow window(card.layout, card.changes, card.size);
  const os::HWND hwnd = window.Open();
  EXPECT_NE(hwnd, nullptr);
  driver.Advance(300);
  Shot shot;
  if (const os::gui::PresentedImage* p = driver.backend().Presented(hwnd)) {
    shot = {p->width, p->height, p->pixels};
  }
  os::DestroyWindow(hwnd);
  driver.PumpUntilIdle();
  return shot;
}

// The same card on the X display. On failure the error text goes into the test failure and an
// empty shot is returned.
Shot OnDisplay(const Card& card) {
  std::string error;
  auto backend = os::gui::X11Backend::Open(nullptr, &error);
  EXPECT_NE(backend, nullptr) << error;
  if (!backend) return {};
  os::gui::X11Display display(std::move(backend));
  skin_viewer::LayoutWindow window(card.layout, card.changes, card.size);
  const os::HWND hwnd = window.Open();
  EXPECT_NE(hwnd, nullptr);
  // A fixed budget of fifty rounds, each draining pending X events and then every queued window
  // message, so the window is mapped and painted before the screen is read.
  for (int i = 0; i < 50; ++i) {
    display.backend().DispatchPending();
    os::MSG msg;
    while (os::PeekMessageW(&msg, nullptr, 0, 0, os::PM_REMOVE)) {
      os::TranslateMessage(&msg);
      os::DispatchMessageW(&msg);
    }
  }
  os::RECT area{};
  os::GetWindowRect(hwnd, &area);
  Shot shot;
  // What the X server shows inside the window's screen rectangle, including whatever lies behind
  // partly transparent pixels.
  shot.bgra = display.backend().ReadScreen(&area);
  shot.width = area.right - area.left;
  shot.height = area.bottom - area.top;
  os::DestroyWindow(hwnd);
  return shot;
}

class X11CardsTest : public testing::TestWithParam<Card> {
 protected:
  void SetUp() override { ASSERT_TRUE(skin_viewer::UseEmbeddedSkin()); }
};

TEST_P(X11CardsTest, DisplayShowsTheHeadlessPixels) {
  const Card& card = GetParam();
  const Shot expected = Headless(card);
  const Shot shown = OnDisplay(card);
  ASSERT_GT(expected.width, 0);
  ASSERT_EQ(shown.width, expected.width);
  ASSERT_EQ(shown.height, expected.height);
  constexpr int kMargin = 8;
  int compared = 0;
  int differing = 0;
  // Skips the 8-pixel margin on each side; for a 664 by 480 image, x runs from 8 to 655 and y from
  // 8 to 471.
  for (int y = kMargin; y < expected.height - kMargin; ++y) {
    for (int x = kMargin; x < expected.width - kMargin; ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * expected.width + x) * 4;
      // Only fully opaque headless pixels are compared, on their three colour channels. A pixel
      // counts once as differing, however many of its channels differ.
      if (expected.bgra[i + 3] != 255) continue;  // blends with what lies below
      ++compared;
      for (int c = 0; c < 3; ++c) {
        if (expected.bgra[i + c] != shown.bgra[i + c]) {
          ++differing;
          break;
        }
      }
    }
  }
  // At least half of all pixels must have been compared; for 664 by 480 that is more than 159360.
  EXPECT_GT(compared, expected.width * expected.height / 2);
  EXPECT_EQ(differing, 0) << card.name;
}

// Gives each test the card's name with '-' turned into '_', so "main-start" becomes "main_start".
INSTANTIATE_TEST_SUITE_P(Cards, X11CardsTest, testing::ValuesIn(Cards()), [](const testing::TestParamInfo<Card>& info) {
  std::string name = info.param.name;
  for (char& c : name)
    if (c == '-') c = '_';
  return name;
});

}  // namespace
