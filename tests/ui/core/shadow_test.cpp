// The drop shadow: its kernel, the ring around the host with the host's
// shape cut out, and its status through show, hide, minimise and maximise.
#include <gtest/gtest.h>

#include <cstring>

#include "os/gui/bridge/window_region.h"
#include "os/gui/headless/driver.h"
#include "os/gui/module/module.h"
#include "os/gui/raster/region.h"
#include "os/gui/window/defs.h"
#include "os/gui/window/window_api.h"
#include "tests/os/gui/support/pixel_test.h"
#include "ui/core/paint_manager.h"

namespace {

using DuiLib::CShadowUI;
using gui_test::Hex;

// Checks the drop shadow CShadowUI that a paint manager owns: first KernelValue on its own, then
// the shadow window built around a headless host window. The fixture registers a host class,
// creates a 40x30 host at 100,100 and makes it the manager's paint window. It then reads back the
// image the headless driver presented for the shadow window. Create must come after both the host
// and the shadow's settings. From then on the shadow tracks the host through messages, so the
// tests pump the driver before checking the status and visibility.
TEST(ShadowKernelTest, ValuesFallWithDistance) {
  const struct {
    double r;
    std::uint32_t alpha;
  } cases[] = {{0, 150}, {1, 125}, {3, 75}, {5, 24}, {5.01, 0}, {7, 0}};
  for (const auto& c : cases) {
    // The arguments are distance, size 2, sharpness 5, darkness 150 and colour. The alpha in the
    // top byte falls from 150 at distance 0 to 24 at 5, and is 0 once the distance passes 5.
    EXPECT_EQ(CShadowUI::KernelValue(c.r, 2, 5, 150, 0xFF333333) >> 24, c.alpha) << c.r;
  }
  EXPECT_EQ(Hex(CShadowUI::KernelValue(0, 2, 5, 150, 0xFF333333)), "961E1E1E");  // 51 * 150 / 255 = 30
  // A size beyond the sharpness keeps a solid core of radius size - sharpness.
  EXPECT_EQ(CShadowUI::KernelValue(2.5, 8, 5, 200, 0) >> 24, 200u);
}

os::LRESULT HostProc(os::HWND hwnd, os::UINT msg, os::WPARAM wp, os::LPARAM lp) {
  return os::DefWindowProcW(hwnd, msg, wp, lp);
}

class ShadowTest : public gui_test::PixelTest {
 protected:
  void SetUp() override {
    // Any failure the headless driver reports becomes a test failure.
    driver_.SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
    os::LoadLibraryW(L"User32.dll");
    os::WNDCLASSEXW wc;
    wc.lpfnWndProc = HostProc;
    wc.lpszClassName = L"ShadowHost";
    os::RegisterClassExW(&wc);
  }
  os::HWND Host(bool visible) {
    // A 40x30 popup at 100,100; visible decides whether the shadow starts out shown.
    host_ = os::CreateWindowExW(0, L"ShadowHost", L"", os::WS_POPUP | (visible ? os::WS_VISIBLE : 0), 100, 100, 40, 30,
                                nullptr, nullptr, nullptr, nullptr);
    // The paint window is the host the shadow attaches to on Create.
    pm_.SetPaintWindow(host_);
    return host_;
  }
  CShadowUI* Shadow(int size) {
    CShadowUI* shadow = pm_.GetShadow();
    shadow->ShowShadow(true);
    shadow->SetSize(size);
    shadow->SetColor(0xFF333333);
    return shadow;
  }
  std::uint32_t Pixel(int x, int y) {
    const os::gui::PresentedImage* p = driver_.backend().Presented(pm_.GetShadow()->window());
    std::uint32_t v = 0;
    // Four bytes per pixel in rows of width pixels; the result is 0 when nothing was presented.
    if (p) std::memcpy(&v, &p->pixels[(static_cast<std::size_t>(y) * p->width + x) * 4], 4);
    return v;
  }
  void TearDown() override {
    if (os::IsWindow(host_)) os::DestroyWindow(host_);
  }

  os::gui::HeadlessDriver driver_;
  DuiLib::CPaintManagerUI pm_;
  os::HWND host_ = nullptr;
};

TEST_F(ShadowTest, RingAroundTheHostAndNothingUnderIt) {
  Host(true);
  CShadowUI* shadow = Shadow(4);
  shadow->Create(&pm_);
  EXPECT_EQ(shadow->status(), 7);
  const os::gui::PresentedImage* p = driver_.backend().Presented(shadow->window());
  ASSERT_NE(p, nullptr);
  // The image is the host grown by size 4 on each side: 40 + 8 by 30 + 8, placed at 100 - 4.
  EXPECT_EQ(p->width, 48);
  EXPECT_EQ(p->height, 38);
  EXPECT_EQ(p->rect.left, 96);
  EXPECT_EQ(p->rect.top, 96);
  EXPECT_EQ(Pixel(24, 19), 0u);  // under the host
  EXPECT_EQ(Pixel(4, 4), 0u);    // the host's corner
  EXPECT_NE(Pixel(1, 19) >> 24, 0u);
  EXPECT_NE(Pixel(46, 19) >> 24, 0u);
  EXPECT_NE(Pixel(24, 1) >> 24, 0u);
  EXPECT_GT(Pixel(3, 19) >> 24, Pixel(0, 19) >> 24);  // darker towards the host
}

// Without its window class the shadow has no window; attaching twice must
// still take over the host's procedure only once (a second take-over would
// store its own procedure as the host's and recurse on every message).
TEST_F(ShadowTest, SecondAttachWithoutAShadowWindowKeepsTheHostWorking) {
  // Initialize registers the shadow's window class so it can be removed next; the unregister
  // succeeding shows the class was there.
  ASSERT_TRUE(CShadowUI::Initialize(DuiLib::CPaintManagerUI::GetInstance()));
  ASSERT_TRUE(os::UnregisterClassW(L"QuillShadowWnd", DuiLib::CPaintManagerUI::GetInstance()));
  Host(true);
  CShadowUI* shadow = Shadow(6);
  shadow->Create(&pm_);
  EXPECT_EQ(shadow->window(), nullptr);
  shadow->Create(&pm_);
  // DefWindowProcW answers WM_USER with 0, so a 0 here means the host's own procedure was reached
  // without looping.
  EXPECT_EQ(os::SendMessageW(host_, os::WM_USER, 0, 0), 0);
}

TEST_F(ShadowTest, RoundedHostRegionRoundsTheShadow) {
  Host(true);
  // The region is set before Create, so the shadow cuts out the rounded shape. Pixel 4,4 of the
  // shadow maps to host 0,0, which lies outside the rounded corner.
  os::SetWindowRgn(host_, os::CreateRoundRectRgn(0, 0, 41, 31, 16, 16), os::TRUE);
  CShadowUI* shadow = Shadow(4);
  shadow->Create(&pm_);
  // The host's cut-off corner is no longer covered: the shadow shows there.
  EXPECT_NE(Pixel(4, 4) >> 24, 0u);
  EXPECT_EQ(Pixel(24, 19), 0u);
}

TEST_F(ShadowTest, StatusFollowsShowHideMinimiseAndMaximise) {
  Host(false);
  CShadowUI* shadow = Shadow(2);
  shadow->Create(&pm_);
  // A host created hidden gives status 1 and a hidden shadow window.
  EXPECT_EQ(shadow->status(), 1);
  EXPECT_FALSE(os::IsWindowVisible(shadow->window()));
  os::ShowWindow(host_, os::SW_SHOW);
  // The shadow learns of the change through host messages, so the queue is pumped before checking.
  driver_.PumpUntilIdle();
  EXPECT_EQ(shadow->status(), 7);
  EXPECT_TRUE(os::IsWindowVisible(shadow->window()));
  os::ShowWindow(host_, os::SW_MAXIMIZE);
  driver_.PumpUntilIdle();
  // Maximising clears bit 2 of the status and hides the shadow; restoring brings the status back
  // to 7.
  EXPECT_EQ(shadow->status() & 2, 0);
  EXPECT_FALSE(os::IsWindowVisible(shadow->window()));
  os::ShowWindow(host_, os::SW_RESTORE);
  driver_.PumpUntilIdle();
  EXPECT_EQ(shadow->status(), 7);
  EXPECT_TRUE(os::IsWindowVisible(shadow->window()));
  os::ShowWindow(host_, os::SW_MINIMIZE);
  driver_.PumpUntilIdle();
  EXPECT_EQ(shadow->status() & 2, 0);
  os::ShowWindow(host_, os::SW_RESTORE);
  driver_.PumpUntilIdle();
  EXPECT_EQ(shadow->status(), 7);
  os::ShowWindow(host_, os::SW_HIDE);
  driver_.PumpUntilIdle();
  // Hiding the host returns the status to its value before the host was shown.
  EXPECT_EQ(shadow->status(), 1);
  EXPECT_FALSE(os::IsWindowVisible(shadow->window()));
}

TEST_F(ShadowTest, SecondCreateKeepsOneWindowAndOneTakeover) {
  Host(true);
  CShadowUI* shadow = Shadow(2);
  shadow->Create(&pm_);
  const os::HWND first = shadow->window();
  shadow->Create(&pm_);
  // A second Create keeps the existing shadow window.
  EXPECT_EQ(shadow->window(), first);
  // A message through the host reaches its own procedure once, no loop.
  os::SendMessageW(host_, os::WM_MOVE, 0, 0);
  EXPECT_EQ(os::SetWindowPos(host_, nullptr, 120, 90, 0, 0, os::SWP_NOSIZE | os::SWP_NOZORDER), os::TRUE);
  os::RECT r{};
  os::GetWindowRect(first, &r);
  // The shadow window follows the host's move and stays size 2 up and to the left: 120 - 2 and 90
  // - 2.
  EXPECT_EQ(r.left, 118);
  EXPECT_EQ(r.top, 88);
  os::DestroyWindow(host_);
  // Destroying the host also destroys the shadow window.
  EXPECT_FALSE(os::IsWindow(first));
}

TEST_F(ShadowTest, SettersRefuseOutOfRangeValues) {
  CShadowUI* shadow = pm_.GetShadow();
  // Size 36 and position -36 are refused. Sharpness accepts 35 but not 36, darkness accepts 255,
  // and a corner with a negative side is refused.
  EXPECT_FALSE(shadow->SetSize(36));
  EXPECT_FALSE(shadow->SetPosition(0, -36));
  EXPECT_TRUE(shadow->SetDarkness(255));
  EXPECT_TRUE(shadow->SetSharpness(35));
  EXPECT_FALSE(shadow->SetSharpness(36));
  EXPECT_FALSE(shadow->SetShadowCorner({0, -1, 0, 0}));
}

}  // namespace
