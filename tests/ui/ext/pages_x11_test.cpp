// The sample skin's page of every extended-control family looks the same
// under the headless back end and on a real X server (ctest runs this under
// a private Xvfb): the window's pixels compared one by one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "os/gui/bridge/window_dc.h"
#include "os/gui/headless/driver.h"
#include "os/gui/window/window_api.h"
#include "os/gui/x11/x11_backend.h"
#include "tools/skin_viewer/window/layout_window.h"
#include "ui/ext/extended_controls.h"

namespace {

// Each page index from 0 to kPages - 1 is checked once, both headless and on the X server.
constexpr int kPages = 6;

// One attribute change: the control named pages gets selectedid set to the page number, e.g. page
// 3 gives L"3".
std::vector<skin_viewer::AttributeChange> Page(int page) { return {{L"pages", L"selectedid", std::to_wstring(page)}}; }

// The window's client pixels as 0xRRGGBB, row by row.
std::vector<std::uint32_t> Rgb(const std::vector<std::uint8_t>& bgra) {
  // Four bytes per pixel in blue, green, red, alpha order; alpha is dropped, so bytes {0x10, 0x20,
  // 0x30, 0xFF} give 0x302010.
  std::vector<std::uint32_t> out(bgra.size() / 4);
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<std::uint32_t>(bgra[i * 4 + 2]) << 16 | bgra[i * 4 + 1] << 8 | bgra[i * 4];
  return out;
}

// Renders the page on a 1280 x 800 headless screen, advances the virtual clock 500 ms so a
// presented image exists, and returns its pixels with the width; on failure it returns empty with
// width 0, which the caller's ASSERT_FALSE stops on.
std::vector<std::uint32_t> Headless(int page, int* width) {
  os::gui::HeadlessDriver driver(os::gui::ScreenInfo{{0, 0, 1280, 800}, {0, 0, 1280, 800}});
  skin_viewer::LayoutWindow window(L"extended.xml", Page(page));
  const os::HWND hwnd = window.Open();
  EXPECT_NE(hwnd, nullptr);
  if (!hwnd) return {};
  driver.Advance(500);
  const os::gui::PresentedImage* p = driver.backend().Presented(hwnd);
  EXPECT_NE(p, nullptr);
  std::vector<std::uint32_t> pixels = p ? Rgb(p->pixels) : std::vector<std::uint32_t>{};
  *width = p ? p->width : 0;
  os::DestroyWindow(hwnd);
  // Destroying and pumping here finishes this window before the X11 window of the same page opens.
  driver.PumpUntilIdle();
  return pixels;
}

TEST(ExtendedPagesX11Test, EveryPageMatchesTheHeadlessPixels) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY (ctest runs this under Xvfb)";
  ASSERT_TRUE(skin_viewer::UseEmbeddedSkin());
  DuiLib::RegisterExtendedControls();
  os::gui::InstallRasterBridge();
  for (int page = 0; page < kPages; ++page) {
    SCOPED_TRACE(page);
    int width = 0;
    const std::vector<std::uint32_t> expected = Headless(page, &width);
    ASSERT_FALSE(expected.empty());

    std::string error;
    // A new backend per page; on failure error holds the text shown with the assertion.
    auto backend = os::gui::X11Backend::Open(nullptr, &error);
    ASSERT_NE(backend, nullptr) << error;
    os::gui::X11Display display(std::move(backend));
    skin_viewer::LayoutWindow window(L"extended.xml", Page(page));
    const os::HWND hwnd = window.Open();
    ASSERT_NE(hwnd, nullptr);
    // Until the first paint has reached the server.
    for (int i = 0; i < 50; ++i) {
      os::MSG msg;
      while (os::PeekMessageW(&msg, nullptr, 0, 0, os::PM_REMOVE)) {
        os::TranslateMessage(&msg);
        os::DispatchMessageW(&msg);
      }
      display.backend().DispatchPending();
    }
    os::RECT area{};
    os::GetWindowRect(hwnd, &area);
    const std::vector<std::uint32_t> shown = Rgb(display.backend().ReadScreen(&area));
    os::DestroyWindow(hwnd);
    // Matching widths keep the flat row-by-row comparison aligned; the size check below then
    // covers the height.
    ASSERT_EQ(area.right - area.left, width);
    ASSERT_EQ(shown.size(), expected.size());
    int differing = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) differing += shown[i] != expected[i];
    EXPECT_EQ(differing, 0) << "of " << shown.size() << " pixels";
  }
}

}  // namespace
