// What the headless back end shows: top-level state, presented images, the
// screen composite in z-order and the cursor.
#include <gtest/gtest.h>

#include "os/gui/window/raster_hooks.h"
#include "tests/os/gui/gui_fixture.h"

namespace gui_test {
namespace {

class HeadlessTest : public GuiTest {};

// A solid premultiplied image.
std::vector<std::uint8_t> Solid(int w, int h, std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t a) {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
  for (std::size_t i = 0; i < px.size(); i += 4) {
    px[i] = b;
    px[i + 1] = g;
    px[i + 2] = r;
    px[i + 3] = a;
  }
  return px;
}

TEST_F(HeadlessTest, PresentedImagesCompositeInZOrderAndFollowTheWindows) {
  os::gui::HeadlessBackend& backend = driver_.backend();
  HWND below = Make(WS_POPUP | WS_VISIBLE, {0, 0, 4, 2});
  HWND above = Make(WS_POPUP | WS_VISIBLE, {2, 0, 6, 2}, nullptr, WS_EX_LAYERED);
  ASSERT_NE(backend.TopLevel(above), nullptr);
  EXPECT_TRUE(backend.TopLevel(above)->layered);
  EXPECT_EQ(backend.TopLevel(below)->insert_after, above);

  auto opaque_red = Solid(4, 2, 0, 0, 255, 255);
  auto half_white = Solid(4, 2, 128, 128, 128, 128);
  // A bottom-up image: the pointer at the last stored row, a negative stride.
  ASSERT_TRUE(os::gui::PresentWindow(below, {opaque_red.data() + 4 * 4, 4, 2, -16}));
  ASSERT_TRUE(os::gui::PresentWindow(above, {half_white.data(), 4, 2, 16}));
  ASSERT_NE(backend.Presented(below), nullptr);
  EXPECT_EQ(backend.Presented(below)->pixels, opaque_red);

  auto screen = backend.Composite();
  const int sw = backend.Screen().screen.right;
  auto px = [&](int x, int y) {
    const std::uint8_t* p = screen.data() + (static_cast<std::size_t>(y) * sw + x) * 4;
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(px(0, 0), (std::vector<int>{0, 0, 255, 255}));      // red alone
  EXPECT_EQ(px(3, 1), (std::vector<int>{128, 128, 255, 255}));  // half white over red, source-over
  EXPECT_EQ(px(5, 0), (std::vector<int>{128, 128, 128, 128}));  // half white over nothing
  EXPECT_EQ(px(7, 0), (std::vector<int>{0, 0, 0, 0}));

  // Raising the lower window puts it on top; hiding takes it off the screen.
  SetWindowPos(below, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(backend.Composite()[(static_cast<std::size_t>(1) * sw + 3) * 4 + 2], 255);
  EXPECT_EQ(backend.Composite()[(static_cast<std::size_t>(1) * sw + 3) * 4 + 0], 0);
  ShowWindow(below, SW_HIDE);
  EXPECT_FALSE(backend.TopLevel(below)->visible);
  EXPECT_EQ(backend.Composite()[0 + 3], 0);
  DestroyWindow(above);
  EXPECT_EQ(backend.TopLevel(above), nullptr);
  EXPECT_EQ(backend.Presented(above), nullptr);
  const auto& log = backend.DrawLog();
  EXPECT_NE(std::find_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("destroy ", 0) == 0; }),
            log.end());

  // Children are not presented on their own.
  HWND child = Make(WS_CHILD | WS_VISIBLE, {0, 0, 2, 2}, below);
  EXPECT_FALSE(os::gui::PresentWindow(child, {opaque_red.data(), 4, 2, 16}));
}

}  // namespace
}  // namespace gui_test
