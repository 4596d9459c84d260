// What joins the window system and the raster layer: window DCs and their
// presentation, layered windows, window regions, and the module table.
#include <gtest/gtest.h>

#include <cstring>

#include "os/gui/bridge/layered.h"
#include "os/gui/bridge/window_dc.h"
#include "os/gui/bridge/window_region.h"
#include "os/gui/headless/driver.h"
#include "os/gui/module/module.h"
#include "os/gui/raster/blit.h"
#include "os/gui/raster/draw.h"
#include "os/gui/raster/gdi_object.h"
#include "os/gui/raster/objects.h"
#include "os/gui/raster/region.h"
#include "os/gui/window/defs.h"
#include "os/gui/window/window_api.h"
#include "tests/os/gui/support/pixel_test.h"

namespace {

using gui_test::Dib;
using gui_test::Hex;
using gui_test::PixelTest;

// Colour that PaintingProc fills with. Tests change it between pumps, so each window painted
// during a pump takes the value current at that moment; that is how a parent and its child end up
// in different colours.
os::COLORREF g_paint_colour = os::RGB(0x10, 0x20, 0x30);

// Procedure of the test class. On WM_PAINT it fills only the invalid rectangle that BeginPaint
// reports, using a brush created and deleted for that one paint. Every other message goes to
// DefWindowProcW.
os::LRESULT PaintingProc(os::HWND hwnd, os::UINT msg, os::WPARAM wp, os::LPARAM lp) {
  if (msg == os::WM_PAINT) {
    os::PAINTSTRUCT ps;
    os::HDC dc = os::BeginPaint(hwnd, &ps);
    os::HBRUSH brush = os::CreateSolidBrush(g_paint_colour);
    os::FillRect(dc, &ps.rcPaint, brush);
    os::DeleteObject(brush);
    os::EndPaint(hwnd, &ps);
    return 0;
  }
  return os::DefWindowProcW(hwnd, msg, wp, lp);
}

class BridgeTest : public PixelTest {
 protected:
  // Driver failures become non-fatal gtest failures. The raster bridge is installed before any
  // window exists, and only then is the painting class registered.
  void SetUp() override {
    driver_.SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
    os::gui::InstallRasterBridge();
    os::WNDCLASSEXW wc;
    wc.lpfnWndProc = PaintingProc;
    wc.lpszClassName = L"BridgeTestWindow";
    os::RegisterClassExW(&wc);
  }
  // Children get WS_CHILD and top-level windows WS_POPUP, both visible so they paint and are
  // presented on the next pump. For a child, x and y are in the parent's client coordinates.
  os::HWND Create(os::DWORD ex_style, int x, int y, int w, int h, os::HWND parent = nullptr) {
    const os::DWORD style = parent ? (os::WS_CHILD | os::WS_VISIBLE) : (os::WS_POPUP | os::WS_VISIBLE);
    return os::CreateWindowExW(ex_style, L"BridgeTestWindow", L"", style, x, y, w, h, parent, nullptr, nullptr,
                               nullptr);
  }
  // The back end's image for the window, or null when nothing has been presented for it.
  const os::gui::PresentedImage* Presented(os::HWND hwnd) { return driver_.backend().Presented(hwnd); }
  // Reads the 32-bit pixel at (x, y) of a row-major image with 4 bytes per pixel, indexing in
  // size_t. For example, width 6 and (2, 1) read bytes 32 to 35. Values compare as 0xAARRGGBB, so
  // RGB(0x10, 0x20, 0x30) painted opaque reads FF102030.
  static std::uint32_t PixelOf(const os::gui::PresentedImage& p, int x, int y) {
    std::uint32_t v;
    std::memcpy(&v, &p.pixels[(static_cast<std::size_t>(y) * p.width + x) * 4], 4);
    return v;
  }

  os::gui::HeadlessDriver driver_;
};

// With constant alpha 255 and per-pixel alpha, the presented image must be the source pixels
// unchanged, placed at the destination point and sized from the SIZE passed in.
TEST_F(BridgeTest, PresentedLayeredImageEqualsTheSource) {
  os::HWND hwnd = Create(os::WS_EX_LAYERED, 0, 0, 10, 10);
  Dib src(6, 4, true, 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      src.At(x, y) = static_cast<std::uint32_t>((x * 40) << 24 | (x * 20) << 16 | (y * 30) << 8 | (x + y));
  const os::POINT at{100, 50}, origin{0, 0};
  const os::SIZE size{6, 4};
  os::BLENDFUNCTION blend{os::AC_SRC_OVER, 0, 255, os::AC_SRC_ALPHA};
  ASSERT_TRUE(os::UpdateLayeredWindow(hwnd, nullptr, &at, &size, src.dc(), &origin, 0, &blend, os::ULW_ALPHA));
  const os::gui::PresentedImage* p = Presented(hwnd);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->rect.left, 100);
  EXPECT_EQ(p->rect.top, 50);
  ASSERT_EQ(p->width, 6);
  ASSERT_EQ(p->height, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) ASSERT_EQ(Hex(PixelOf(*p, x, y)), Hex(src.At(x, y))) << "(" << x << ", " << y << ")";

  // The constant alpha scales every channel; a window that is not layered is refused.
  blend.SourceConstantAlpha = 128;
  src.Fill(0xFF804020);
  // Null position and size keep the earlier (100, 50) and 6x4. Constant alpha 128 scales each byte
  // of FF804020 by 128/255: FF becomes 80, 80 becomes 40, 40 becomes 20 and 20 becomes 10, giving
  // 80402010.
  ASSERT_TRUE(os::UpdateLayeredWindow(hwnd, nullptr, nullptr, nullptr, src.dc(), &origin, 0, &blend, os::ULW_ALPHA));
  EXPECT_EQ(Hex(PixelOf(*Presented(hwnd), 2, 2)), "80402010");
  // A window created without WS_EX_LAYERED must refuse the same call.
  os::HWND plain = Create(0, 0, 0, 6, 4);
  EXPECT_FALSE(os::UpdateLayeredWindow(plain, nullptr, nullptr, nullptr, src.dc(), &origin, 0, &blend, os::ULW_ALPHA));
  os::DestroyWindow(plain);
  os::DestroyWindow(hwnd);
}

TEST_F(BridgeTest, PaintedWindowsArePresentedOpaqueWithTheirChildren) {
  // The top window paints in the first pump with the first colour. The child, created afterwards,
  // paints in the second pump with the second colour, while the top is not repainted.
  os::HWND top = Create(0, 10, 10, 20, 10);
  g_paint_colour = os::RGB(0x10, 0x20, 0x30);
  driver_.PumpUntilIdle();
  os::HWND child = Create(0, 5, 2, 4, 4, top);
  g_paint_colour = os::RGB(0xA0, 0xB0, 0xC0);
  driver_.PumpUntilIdle();
  const os::gui::PresentedImage* p = Presented(top);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Hex(PixelOf(*p, 0, 0)), "FF102030");  // GDI's alpha 0 shows opaque
  EXPECT_EQ(Hex(PixelOf(*p, 6, 3)), "FFA0B0C0");  // the child at its place
  // Column 10 is past the child's columns 5 to 8, so the top's own colour shows there.
  EXPECT_EQ(Hex(PixelOf(*p, 10, 3)), "FF102030");
  os::DestroyWindow(top);
  (void)child;
}

TEST_F(BridgeTest, LayeredAttributesFadeAPaintedWindow) {
  os::HWND hwnd = Create(os::WS_EX_LAYERED, 0, 0, 8, 8);
  g_paint_colour = os::RGB(0xFF, 0x80, 0x40);
  driver_.PumpUntilIdle();
  // The painted RGB(FF, 80, 40) is presented as FFFF8040, and alpha 128 scales all four bytes to
  // 80804020. The same attributes on a window that is not layered fail.
  ASSERT_TRUE(os::SetLayeredWindowAttributes(hwnd, 0, 128, os::LWA_ALPHA));
  EXPECT_EQ(Hex(PixelOf(*Presented(hwnd), 1, 1)), "80804020");
  os::HWND plain = Create(0, 0, 0, 8, 8);
  EXPECT_FALSE(os::SetLayeredWindowAttributes(plain, 0, 128, os::LWA_ALPHA));
  os::DestroyWindow(plain);
  os::DestroyWindow(hwnd);
}

TEST_F(BridgeTest, WindowRegionIsTheOneShapeEveryoneReads) {
  os::HWND hwnd = Create(os::WS_EX_LAYERED, 0, 0, 40, 30);
  // The region is one pixel wider and taller than the 40x30 window, and the scan below covers the
  // same 41x31 so every edge row and column is compared.
  os::HRGN shape = os::CreateRoundRectRgn(0, 0, 41, 31, 10, 10);
  ASSERT_TRUE(os::SetWindowRgn(hwnd, shape, 0));
  Dib src(40, 30, true, 0xFFFFFFFF);
  const os::POINT origin{0, 0};
  os::BLENDFUNCTION blend{os::AC_SRC_OVER, 0, 255, os::AC_SRC_ALPHA};
  // The source is opaque white with null position and size. The shape the back end presents must
  // be the exact handle given to SetWindowRgn.
  ASSERT_TRUE(os::UpdateLayeredWindow(hwnd, nullptr, nullptr, nullptr, src.dc(), &origin, 0, &blend, os::ULW_ALPHA));
  EXPECT_EQ(Presented(hwnd)->shape, shape);  // the back end presents the window's own region
  os::HRGN copy = os::CreateRectRgn(0, 0, 0, 0);
  // GetWindowRgn fills `copy` with the window's region; a rounded rectangle reports COMPLEXREGION.
  EXPECT_EQ(os::GetWindowRgn(hwnd, copy), os::COMPLEXREGION);
  for (int y = 0; y < 31; ++y)
    for (int x = 0; x < 41; ++x) ASSERT_EQ(os::PtInRegion(copy, x, y), os::PtInRegion(shape, x, y)) << x << "," << y;
  // Counting live regions around DestroyWindow shows that SetWindowRgn passed ownership: exactly
  // one region goes away, while `copy` stays alive until it is deleted at the end.
  const int regions = os::gdi::LiveObjectCounts().regions;
  os::DestroyWindow(hwnd);  // the window deletes the region it owns
  EXPECT_EQ(os::gdi::LiveObjectCounts().regions, regions - 1);
  os::HWND bare = Create(0, 0, 0, 4, 4);
  // A window that never had a region reports ERROR.
  EXPECT_EQ(os::GetWindowRgn(bare, copy), os::ERROR);
  os::DestroyWindow(bare);
  os::DeleteObject(copy);
}

// The UI library's paint manager keeps the DC that GetDC gives while the
// window is being created, before anything has loaded User32.dll (each test
// runs in a fresh process, so nothing has here) and while a popup has no
// size yet; it measures text with it.
TEST(ModuleTableTest, WindowDcsWorkBeforeAnythingLoadsUser32AndWithoutAClientArea) {
  // Runs without the bridge fixture and without any LoadLibraryW. The loop does this once with an
  // 8x8 popup and once with a 0x0 one. An 8x8 fill through the window DC must succeed even when
  // the window has no area, and ReleaseDC must return 1.
  os::gui::HeadlessDriver driver;
  os::WNDCLASSEXW wc;
  wc.lpfnWndProc = os::DefWindowProcW;
  wc.lpszClassName = L"FirstWindow";
  os::RegisterClassExW(&wc);
  for (int size : {8, 0}) {
    SCOPED_TRACE(size);
    os::HWND hwnd =
        os::CreateWindowExW(0, L"FirstWindow", L"", os::WS_POPUP, 0, 0, size, size, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    os::HDC dc = os::GetDC(hwnd);
    ASSERT_NE(dc, nullptr);
    os::HBRUSH brush = os::CreateSolidBrush(os::RGB(1, 2, 3));
    const os::RECT all{0, 0, 8, 8};
    EXPECT_TRUE(os::FillRect(dc, &all, brush));
    os::DeleteObject(brush);
    EXPECT_EQ(os::ReleaseDC(hwnd, dc), 1);
    os::DestroyWindow(hwnd);
  }
}

TEST(ModuleTableTest, LoadsTheSystemEntriesAndHidesOnRequest) {
  os::HMODULE msimg = os::LoadLibraryW(L"msimg32.dll");
  os::HMODULE user = os::LoadLibraryW(L"User32.dll");
  ASSERT_NE(msimg, nullptr);
  ASSERT_NE(user, nullptr);
  // Lookup ignores case, a directory and a missing ".dll", so the full-path form returns the
  // handle from the first load. Names outside the table give null.
  EXPECT_EQ(os::LoadLibraryW(L"C:\\Windows\\System32\\MSIMG32"), msimg);
  EXPECT_EQ(os::LoadLibraryW(L"gdiplus.dll"), nullptr);
  // ProcAs casts the raw entry to the function's type so it can be compared with the real
  // function's address.
  EXPECT_EQ(os::ProcAs<decltype(&os::AlphaBlend)>(os::GetProcAddress(msimg, "AlphaBlend")), &os::AlphaBlend);
  EXPECT_EQ(os::ProcAs<decltype(&os::GradientFill)>(os::GetProcAddress(msimg, "GradientFill")), &os::GradientFill);
  EXPECT_EQ(os::ProcAs<decltype(&os::UpdateLayeredWindow)>(os::GetProcAddress(user, "UpdateLayeredWindow")),
            &os::UpdateLayeredWindow);
  EXPECT_NE(os::GetProcAddress(user, "SetLayeredWindowAttributes"), nullptr);
  // Entries belong to their own module, so AlphaBlend is not found through User32.
  EXPECT_EQ(os::GetProcAddress(user, "AlphaBlend"), nullptr);
  // Each name is hidden, must then fail with ERROR_PROC_NOT_FOUND, and is shown again before the
  // next name. UpdateLayeredWindow is looked up in User32, the other two in msimg32.
  for (const char* name : {"AlphaBlend", "GradientFill", "UpdateLayeredWindow"}) {
    os::HMODULE m = std::strcmp(name, "UpdateLayeredWindow") == 0 ? user : msimg;
    os::gui::SetModuleEntryHidden(name, true);
    EXPECT_EQ(os::GetProcAddress(m, name), nullptr) << name;
    EXPECT_EQ(os::LastError(), os::ERROR_PROC_NOT_FOUND);
    os::gui::SetModuleEntryHidden(name, false);
    EXPECT_NE(os::GetProcAddress(m, name), nullptr) << name;
  }
  EXPECT_TRUE(os::FreeLibrary(msimg));
}

}  // namespace
