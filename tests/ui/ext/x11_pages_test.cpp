// The extended controls' pages of the sample skin, one per family, drawn
// headless and on a real X server (under Xvfb): every pixel inside the
// window's shape is the same colour in both.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/gui/headless/driver.h"
#include "os/gui/raster/region.h"
#include "os/gui/window/raster_hooks.h"
#include "os/gui/window/window_api.h"
#include "os/gui/x11/x11_backend.h"
#include "tools/skin_viewer/window/layout_window.h"
#include "ui/ext/anim/animation_tab_layout.h"
#include "ui/ext/extended_controls.h"

namespace {

constexpr int kPages = 6;

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgra;
  // Pixels are stored row by row, four bytes each in blue, green, red, alpha order, so the buffer
  // holds width * height * 4 bytes; shape rects are half-open, a point on a right or bottom edge
  // lies outside.
  std::vector<os::RECT> shape;  // window coordinates; empty: the whole window
  bool Inside(int x, int y) const {
    if (shape.empty()) return true;
    for (const os::RECT& r : shape) {
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    }
    return false;
  }
  // The byte offset is (y * width + x) * 4, so (2, 1) in a picture 10 wide starts at 48; the alpha
  // byte is left out, so pictures that differ only in alpha compare equal.
  std::uint32_t Rgb(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
    return bgra[i] | bgra[i + 1] << 8 | bgra[i + 2] << 16;
  }
};

// Each page is reached by opening the same skin with the "pages" control's selectedid set to the
// page index.
std::unique_ptr<skin_viewer::LayoutWindow> PageWindow(int page) {
  return std::make_unique<skin_viewer::LayoutWindow>(
      L"sample_extras.xml",
      std::vector<skin_viewer::AttributeChange>{{L"pages", L"selectedid", std::to_wstring(page)}});
}

// Runs the window's messages until its page has slid into place; a
// window timer keeps the loop waking while the slide's own timers run.
bool WaitForSlide(skin_viewer::LayoutWindow& window) {
  auto* pages = static_cast<DuiLib::CAnimationTabLayoutUI*>(window.GetPaintManager().FindControl(L"pages"));
  if (!pages) return false;
  // A private timer id, distinct from the slide's own timers, so the loop can tell its own tick
  // apart.
  constexpr std::uintptr_t kWake = 0x7E57;
  os::SetTimer(window.GetHWND(), kWake, 20, nullptr);
  bool done = false;
  for (int i = 0; i < 1000 && !done; ++i) {  // 20 s at most
    os::MSG msg;
    // A quit message or an error ends the wait with done still false.
    if (os::GetMessageW(&msg, nullptr, 0, 0) <= 0) break;
    os::TranslateMessage(&msg);
    os::DispatchMessageW(&msg);
    // Done is decided only right after dispatching one of the wake ticks, so a call returns no
    // sooner than the first tick after the slide has stopped.
    done = !pages->IsAnimationRunning(DuiLib::CAnimationTabLayoutUI::kSlideJob) && msg.message == os::WM_TIMER &&
           msg.wParam == kWake;
  }
  // The timer is killed before returning so its ticks do not reach a later wait.
  os::KillTimer(window.GetHWND(), kWake);
  return done;
}

class ExtendedPagesX11Test : public testing::Test {
 protected:
  void SetUp() override {
    // The extended controls are registered before the skin is read so its tags can be built.
    DuiLib::RegisterExtendedControls();
    ASSERT_TRUE(skin_viewer::UseEmbeddedSkin());
  }
};

TEST_F(ExtendedPagesX11Test, EveryPageLooksTheSameHeadlessAndOnX11) {
  std::vector<Picture> headless(kPages);
  for (int page = 0; page < kPages; ++page) {
    // Each page gets its own headless driver with a 1280 x 800 screen, so no state carries from
    // one page to the next.
    os::gui::HeadlessDriver driver(os::gui::ScreenInfo{{0, 0, 1280, 800}, {0, 0, 1280, 800}});
    auto window = PageWindow(page);
    const os::HWND hwnd = window->Open();
    ASSERT_NE(hwnd, nullptr);
    // The clock moves on by 500 before the presented image is read.
    driver.Advance(500);
    const os::gui::PresentedImage* p = driver.backend().Presented(hwnd);
    ASSERT_NE(p, nullptr);
    headless[page] = {p->width, p->height, p->pixels, {}};
    // Without a window shape, the list stays empty and every pixel is compared.
    if (os::HRGN shape = os::gui::GetWindowShape(hwnd)) headless[page].shape = os::gdi::RegionRects(shape);
    os::DestroyWindow(hwnd);
    // Destroying the window and pumping lets the driver finish before it goes out of scope.
    driver.PumpUntilIdle();
  }

  std::string error;
  auto backend = os::gui::X11Backend::Open(nullptr, &error);
  ASSERT_NE(backend, nullptr) << error;
  os::gui::X11Display display(std::move(backend));
  for (int page = 0; page < kPages; ++page) {
    SCOPED_TRACE(testing::Message() << "page " << page);
    auto window = PageWindow(page);
    const os::HWND hwnd = window->Open();
    ASSERT_NE(hwnd, nullptr);
    ASSERT_TRUE(WaitForSlide(*window));
    ASSERT_TRUE(WaitForSlide(*window));  // and painted since
    os::RECT area{};
    os::GetWindowRect(hwnd, &area);
    const std::vector<std::uint8_t> shown = display.backend().ReadScreen(&area);
    const Picture& want = headless[page];
    // The sizes must match first, since the screen bytes are read with the headless picture's
    // width.
    ASSERT_EQ(area.right - area.left, want.width);
    ASSERT_EQ(area.bottom - area.top, want.height);
    const Picture got{want.width, want.height, shown, {}};
    int differ = 0;
    std::string first;
    for (int y = 0; y < want.height; ++y) {
      for (int x = 0; x < want.width; ++x) {
        // Pixels outside the headless window's shape are skipped; the first differing pixel's
        // coordinates are kept for the message.
        if (!want.Inside(x, y) || got.Rgb(x, y) == want.Rgb(x, y)) continue;
        if (differ++ == 0) first = std::to_string(x) + "," + std::to_string(y);
      }
    }
    EXPECT_EQ(differ, 0) << "first at " << first;
    os::DestroyWindow(hwnd);
  }
}

}  // namespace
