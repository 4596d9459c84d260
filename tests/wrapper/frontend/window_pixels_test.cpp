// Structural pixel checks of the main window's skin as the window sets it,
// in a headless window of the layout:
//  - the progress bar's filled part: the pixels of the bar's middle row that
//    differ from the empty bar (value 0) at the same x; for value v of 0..100
//    over a bar of width W that is W * v / 100 pixels, within 2 (the rounded
//    ends);
//  - the install button's picture: disabled it is the grey
//    "img/main_btn_disable.png" (every channel of a pixel beside the text
//    within 16 of the others), enabled the blue "img/main_btn_normal.png"
//    (blue above red by more than 64).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "os/gui/headless/driver.h"
#include "tools/skin_viewer/window/layout_window.h"
#include "ui/core/control.h"

namespace {

using skin_viewer::AttributeChange;

struct Pixel {
  int b, g, r, a;
};

class WindowPixelsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(skin_viewer::UseEmbeddedSkin());
    driver_.SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
  }
  void TearDown() override {
    if (hwnd_) os::DestroyWindow(hwnd_);
    driver_.PumpUntilIdle();
  }
  // The main layout with the changes, painted; the named control's rect.
  os::RECT Open(std::vector<AttributeChange> changes, const wchar_t* control) {
    if (hwnd_) os::DestroyWindow(hwnd_);
    window_ = std::make_unique<skin_viewer::LayoutWindow>(L"kelvar_install_ui.xml", std::move(changes), os::SIZE{});
    hwnd_ = window_->Open();
    EXPECT_NE(hwnd_, nullptr);
    driver_.Advance(300);
    DuiLib::CControlUI* c = window_->GetPaintManager().FindControl(control);
    EXPECT_NE(c, nullptr);
    return c ? c->GetPos() : os::RECT{};
  }
  Pixel At(int x, int y) {
    const os::gui::PresentedImage* image = driver_.backend().Presented(hwnd_);
    EXPECT_NE(image, nullptr);
    if (!image) return {};
    const std::uint8_t* p = &image->pixels[(static_cast<std::size_t>(y) * image->width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }

  os::gui::HeadlessDriver driver_;
  std::unique_ptr<skin_viewer::LayoutWindow> window_;
  os::HWND hwnd_ = nullptr;
};

std::vector<AttributeChange> Installing(int value) {
  return {{L"main_display_card", L"visible", L"false"},
          {L"install_start_card", L"visible", L"false"},
          {L"installing_display_card", L"visible", L"true"},
          {L"installing_card", L"visible", L"true"},
          {L"installing_progress", L"value", std::to_wstring(value)}};
}

TEST_F(WindowPixelsTest, ProgressBarFillFollowsThePercentage) {
  const os::RECT bar = Open(Installing(0), L"installing_progress");
  const int y = (bar.top + bar.bottom) / 2;
  std::vector<Pixel> empty;
  for (int x = bar.left; x < bar.right; ++x) empty.push_back(At(x, y));
  const int width = bar.right - bar.left;
  for (int value : {10, 25, 50, 75, 100}) {
    SCOPED_TRACE(value);
    Open(Installing(value), L"installing_progress");
    int filled = 0;
    for (int x = bar.left; x < bar.right; ++x) {
      const Pixel p = At(x, y);
      const Pixel& e = empty[x - bar.left];
      if (std::abs(p.r - e.r) + std::abs(p.g - e.g) + std::abs(p.b - e.b) > 24) ++filled;
    }
    EXPECT_NEAR(filled, width * value / 100, 2);
  }
}

TEST_F(WindowPixelsTest, InstallButtonShowsItsDisabledPictureWhenDisabled) {
  auto sample = [this](const os::RECT& button) { return At(button.left + 8, (button.top + button.bottom) / 2); };
  const Pixel disabled = sample(Open({{L"install_btn", L"enabled", L"false"}}, L"install_btn"));
  EXPECT_LE(std::abs(disabled.r - disabled.g), 16);
  EXPECT_LE(std::abs(disabled.g - disabled.b), 16);
  const Pixel enabled =
      sample(Open({{L"install_btn", L"enabled", L"true"}, {L"install_btn", L"normalimage", L"img/main_btn_normal.png"}},
                  L"install_btn"));
  EXPECT_GT(enabled.b - enabled.r, 64);
}

}  // namespace
