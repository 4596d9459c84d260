// The X11 back end against a real X server (ctest runs this under a private
// Xvfb, scripts/with-xvfb.sh): a shaped window maps with its shape and shows
// the pixels the headless back end presents for the same window; a layered
// window keeps its alpha; X button, wheel, key, crossing, focus and close
// events reach the window procedure through the window system's input path;
// a post from another thread wakes a loop that waits on the display; the
// sample skin's window shows the headless pixels and closes from a click on
// its close button.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "os/gui/bridge/layered.h"
#include "os/gui/bridge/window_dc.h"
#include "os/gui/bridge/window_region.h"
#include "os/gui/headless/driver.h"
#include "os/gui/raster/draw.h"
#include "os/gui/raster/objects.h"
#include "os/gui/raster/region.h"
#include "os/gui/window/icons.h"
#include "os/gui/window/window_api.h"
#include "os/gui/x11/x11_backend.h"
#include "tests/os/gui/support/pixel_test.h"
#include "tools/skin_viewer/window/sample_window.h"
#include "ui/core/control.h"

// Xlib's macros (None, Bool, Status...) clash with gtest's names: Xlib's
// headers come after every other.
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>
// clang-format on

namespace {

constexpr os::RECT kRect{60, 50, 220, 150};  // 160 x 100
constexpr os::UINT kWakeMessage = os::WM_USER + 7;

struct Received {
  os::UINT message;
  os::WPARAM wparam;
  os::LPARAM lparam;
};
std::vector<Received> g_received;
bool g_seen_period = false;
bool g_woken = false;

// The loop ends once the last key and the other thread's post have both arrived, in either order.
void EndWhenBothArrived(os::HWND hwnd) {
  if (g_seen_period && g_woken) os::DestroyWindow(hwnd);
}

void Fill(os::HDC dc, int l, int t, int r, int b, os::COLORREF colour) {
  const os::RECT rect{l, t, r, b};
  os::HBRUSH brush = os::CreateSolidBrush(colour);
  os::FillRect(dc, &rect, brush);
  os::DeleteObject(brush);
}

// Paints a top band, a body and a bottom-right block; records input; ends
// the loop when '.' and the wake post have come, and fails the loop with
// quit code 99 when its bound timer fires first.
os::LRESULT SmokeProc(os::HWND hwnd, os::UINT msg, os::WPARAM wp, os::LPARAM lp) {
  switch (msg) {
    case os::WM_PAINT: {
      os::PAINTSTRUCT ps;
      os::HDC dc = os::BeginPaint(hwnd, &ps);
      Fill(dc, 0, 0, 160, 30, os::RGB(0x20, 0x80, 0xC0));
      Fill(dc, 0, 30, 160, 100, os::RGB(0xF4, 0xF4, 0xF0));
      Fill(dc, 100, 60, 150, 95, os::RGB(0xF0, 0x40, 0x10));
      os::EndPaint(hwnd, &ps);
      return 0;
    }
    case os::WM_LBUTTONDOWN:
    case os::WM_LBUTTONUP:
    case os::WM_KEYDOWN:
    case os::WM_KEYUP:
    case os::WM_MOUSEWHEEL:
    case os::WM_MOUSELEAVE:
      g_received.push_back({msg, wp, lp});
      return 0;
    case kWakeMessage:
      g_woken = true;
      EndWhenBothArrived(hwnd);
      return 0;
    case os::WM_CHAR:
      g_received.push_back({msg, wp, lp});
      g_seen_period = g_seen_period || wp == L'.';
      EndWhenBothArrived(hwnd);
      return 0;
    case os::WM_TIMER:
      os::PostQuitMessage(99);
      return 0;
    case os::WM_DESTROY:
      os::PostQuitMessage(7);
      return 0;
    default:
      return os::DefWindowProcW(hwnd, msg, wp, lp);
  }
}

// The windows' class, registered by the first window a test makes (each
// test starts as a new process would, without it).
void RegisterSmokeClass() {
  os::WNDCLASSEXW wc;
  wc.lpfnWndProc = SmokeProc;
  wc.lpszClassName = L"X11SmokeWindow";
  const bool registered = os::RegisterClassExW(&wc) != 0 || os::LastError() == os::ERROR_CLASS_ALREADY_EXISTS;
  EXPECT_TRUE(registered);
}

os::HWND MakeShapedWindow() {
  RegisterSmokeClass();
  os::HWND hwnd =
      os::CreateWindowExW(0, L"X11SmokeWindow", L"Kelvars smoke", os::WS_POPUP, kRect.left, kRect.top,
                          kRect.right - kRect.left, kRect.bottom - kRect.top, nullptr, nullptr, nullptr, nullptr);
  os::SetWindowRgn(hwnd, os::CreateRoundRectRgn(0, 0, 161, 101, 24, 24), 1);
  os::ShowWindow(hwnd, os::SW_SHOW);
  os::UpdateWindow(hwnd);
  return hwnd;
}

// A layered window presenting a half-transparent premultiplied image.
os::HWND MakeLayeredWindow(std::uint32_t pixel) {
  RegisterSmokeClass();
  os::HWND hwnd = os::CreateWindowExW(os::WS_EX_LAYERED, L"X11SmokeWindow", L"", os::WS_POPUP | os::WS_VISIBLE, 300, 60,
                                      40, 30, nullptr, nullptr, nullptr, nullptr);
  gui_test::Dib image(40, 30, false, pixel);
  const os::POINT origin{0, 0};
  const os::SIZE size{40, 30};
  os::BLENDFUNCTION blend{os::AC_SRC_OVER, 0, 255, os::AC_SRC_ALPHA};
  EXPECT_TRUE(os::UpdateLayeredWindow(hwnd, nullptr, nullptr, &size, image.dc(), &origin, 0, &blend, os::ULW_ALPHA));
  return hwnd;
}

std::uint32_t PixelOf(const std::vector<std::uint8_t>& pixels, int width, int x, int y) {
  std::uint32_t v;
  std::memcpy(&v, &pixels[(static_cast<std::size_t>(y) * width + x) * 4], 4);
  return v;
}

std::uint32_t XPixelAt(Display* dpy, Window w, int x, int y) {
  XImage* image = XGetImage(dpy, w, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0xDEADBEEF;
  const auto v = static_cast<std::uint32_t>(XGetPixel(image, 0, 0));
  XDestroyImage(image);
  return v;
}

void SendButton(Display* dpy, Window w, int type, int x, int y) {
  XEvent e{};
  e.xbutton.type = type;
  e.xbutton.display = dpy;
  e.xbutton.window = w;
  e.xbutton.root = DefaultRootWindow(dpy);
  e.xbutton.x = x;
  e.xbutton.y = y;
  e.xbutton.x_root = kRect.left + x;
  e.xbutton.y_root = kRect.top + y;
  e.xbutton.button = Button1;
  e.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
  e.xbutton.same_screen = True;
  XSendEvent(dpy, w, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
}

void SendCrossing(Display* dpy, Window w, int type, int x, int y) {
  XEvent e{};
  e.xcrossing.type = type;
  e.xcrossing.display = dpy;
  e.xcrossing.window = w;
  e.xcrossing.root = DefaultRootWindow(dpy);
  e.xcrossing.x = x;
  e.xcrossing.y = y;
  e.xcrossing.mode = NotifyNormal;
  e.xcrossing.detail = NotifyAncestor;
  e.xcrossing.same_screen = True;
  XSendEvent(dpy, w, False, type == EnterNotify ? EnterWindowMask : LeaveWindowMask, &e);
}

void SendFocus(Display* dpy, Window w, int type) {
  XEvent e{};
  e.xfocus.type = type;
  e.xfocus.display = dpy;
  e.xfocus.window = w;
  e.xfocus.mode = NotifyNormal;
  e.xfocus.detail = NotifyNonlinear;
  XSendEvent(dpy, w, False, FocusChangeMask, &e);
}

void SendKey(Display* dpy, Window w, int type, KeySym keysym) {
  XEvent e{};
  e.xkey.type = type;
  e.xkey.display = dpy;
  e.xkey.window = w;
  e.xkey.root = DefaultRootWindow(dpy);
  e.xkey.keycode = XKeysymToKeycode(dpy, keysym);
  e.xkey.same_screen = True;
  XSendEvent(dpy, w, False, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
}

// Runs the window system's own loop (it waits on the display) until WM_QUIT.
int RunLoop() {
  os::MSG msg;
  while (os::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    os::TranslateMessage(&msg);
    os::DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}

class X11SmokeTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY (ctest runs this under Xvfb)";
    os::gui::InstallRasterBridge();
    g_received.clear();
    g_seen_period = false;
    g_woken = false;
  }
  // The presented image of a window made by `make` under the headless back end.
  template <typename Make>
  static std::vector<std::uint8_t> HeadlessSnapshot(Make make, int* width) {
    os::gui::HeadlessDriver driver;
    os::HWND hwnd = make();
    driver.PumpUntilIdle();
    const os::gui::PresentedImage* p = driver.backend().Presented(hwnd);
    EXPECT_NE(p, nullptr);
    std::vector<std::uint8_t> pixels = p ? p->pixels : std::vector<std::uint8_t>{};
    *width = p ? p->width : 0;
    os::DestroyWindow(hwnd);
    driver.PumpUntilIdle();
    return pixels;
  }
  // Connects to the display (DISPLAY) and installs it as the back end.
  void OpenDisplay() {
    std::string error;
    auto backend = os::gui::X11Backend::Open(nullptr, &error);
    ASSERT_NE(backend, nullptr) << error;
    display_ = std::make_unique<os::gui::X11Display>(std::move(backend));
    backend_ = &display_->backend();
    dpy_ = static_cast<Display*>(backend_->display());
  }
  // Opens the display and shows the shaped window on it; its X window.
  Window ShowShapedWindow(os::HWND* hwnd) {
    OpenDisplay();
    if (!display_) return 0;
    *hwnd = MakeShapedWindow();
    Settle();
    return backend_->XWindowOf(*hwnd);
  }
  // Handles what the server sent back and runs what it queued.
  void Settle() {
    XSync(dpy_, False);
    backend_->DispatchPending();
    os::MSG msg;
    while (os::PeekMessageW(&msg, nullptr, 0, 0, os::PM_REMOVE)) {
      os::TranslateMessage(&msg);
      os::DispatchMessageW(&msg);
    }
  }

  std::unique_ptr<os::gui::X11Display> display_;
  os::gui::X11Backend* backend_ = nullptr;
  Display* dpy_ = nullptr;
};

TEST_F(X11SmokeTest, ShapedWindowMapsWithItsShapeAndTheHeadlessPixels) {
  int width = 0;
  const std::vector<std::uint8_t> expected = HeadlessSnapshot(MakeShapedWindow, &width);
  ASSERT_EQ(width, 160);

  os::HWND hwnd = nullptr;
  const Window xw = ShowShapedWindow(&hwnd);
  ASSERT_NE(xw, 0u);

  XWindowAttributes attrs;
  ASSERT_TRUE(XGetWindowAttributes(dpy_, xw, &attrs));
  EXPECT_EQ(attrs.map_state, IsViewable);
  EXPECT_EQ(attrs.x, kRect.left);
  EXPECT_EQ(attrs.y, kRect.top);
  EXPECT_EQ(attrs.width, 160);
  EXPECT_EQ(attrs.height, 100);

  // The bounding shape is the window region, rectangle for rectangle.
  int count = 0;
  int ordering = 0;
  XRectangle* shape = XShapeGetRectangles(dpy_, xw, ShapeBounding, &count, &ordering);
  const std::vector<os::RECT> region = os::gdi::RegionRects(os::gui::GetWindowShape(hwnd));
  ASSERT_GT(region.size(), 1u);  // the round corners make bands
  ASSERT_EQ(static_cast<std::size_t>(count), region.size());
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(shape[i].x, region[i].left);
    EXPECT_EQ(shape[i].y, region[i].top);
    EXPECT_EQ(shape[i].width, region[i].right - region[i].left);
    EXPECT_EQ(shape[i].height, region[i].bottom - region[i].top);
  }
  XFree(shape);

  // The colours on screen are the headless image's (a plain window's alpha is not shown).
  const std::pair<int, int> points[] = {{80, 12}, {8, 50}, {80, 70}, {120, 80}, {149, 92}};
  for (auto [x, y] : points) {
    SCOPED_TRACE(testing::Message() << "(" << x << ", " << y << ")");
    EXPECT_EQ(gui_test::Hex(XPixelAt(dpy_, xw, x, y) & 0xFFFFFF),
              gui_test::Hex(PixelOf(expected, width, x, y) & 0xFFFFFF));
  }
  os::DestroyWindow(hwnd);
  Settle();
  EXPECT_EQ(backend_->XWindowOf(hwnd), 0u);
}

TEST_F(X11SmokeTest, LayeredWindowKeepsItsAlphaOnAnArgbVisual) {
  OpenDisplay();
  ASSERT_NE(display_, nullptr);
  os::HWND hwnd = MakeLayeredWindow(0x80402010);
  Settle();
  const Window xw = backend_->XWindowOf(hwnd);
  ASSERT_NE(xw, 0u);
  XWindowAttributes attrs;
  ASSERT_TRUE(XGetWindowAttributes(dpy_, xw, &attrs));
  EXPECT_EQ(attrs.map_state, IsViewable);
  ASSERT_EQ(attrs.depth, 32);
  EXPECT_EQ(gui_test::Hex(XPixelAt(dpy_, xw, 20, 15)), "80402010");
  os::DestroyWindow(hwnd);
  Settle();
}

TEST_F(X11SmokeTest, ClickAndKeysThroughXEventsReachTheWindowProcedure) {
  os::HWND hwnd = nullptr;
  const Window xw = ShowShapedWindow(&hwnd);
  ASSERT_NE(xw, 0u);
  os::SetTimer(hwnd, 1, 20'000, nullptr);  // a lost event fails the loop instead of hanging it

  SendButton(dpy_, xw, ButtonPress, 30, 40);
  SendButton(dpy_, xw, ButtonRelease, 30, 40);
  SendKey(dpy_, xw, KeyPress, XK_a);
  SendKey(dpy_, xw, KeyRelease, XK_a);
  SendKey(dpy_, xw, KeyPress, XK_period);  // no virtual key of ours: text only; ends the loop
  XFlush(dpy_);
  // Another thread's post reaches the loop while it waits on the display.
  std::thread poster([hwnd] { os::PostMessageW(hwnd, kWakeMessage, 5, 0); });
  const int code = RunLoop();
  poster.join();
  EXPECT_EQ(code, 7);

  std::vector<std::tuple<os::UINT, os::WPARAM, os::LPARAM>> input;
  for (const Received& r : g_received) input.emplace_back(r.message, r.wparam, r.lparam);
  EXPECT_TRUE(g_woken);
  const std::vector<std::tuple<os::UINT, os::WPARAM, os::LPARAM>> want = {
      {os::WM_LBUTTONDOWN, os::MK_LBUTTON, os::MAKELPARAM(30, 40)},
      {os::WM_LBUTTONUP, 0, os::MAKELPARAM(30, 40)},
      {os::WM_KEYDOWN, 'A', 1},
      {os::WM_CHAR, L'a', 1},
      {os::WM_KEYUP, 'A', static_cast<os::LPARAM>(static_cast<std::int32_t>(0xC0000001u))},
      {os::WM_CHAR, L'.', 1},
  };
  EXPECT_EQ(input, want);
  EXPECT_FALSE(os::IsWindow(hwnd));
}

TEST_F(X11SmokeTest, WheelCrossingAndFocusFromTheDisplay) {
  os::HWND hwnd = nullptr;
  const Window xw = ShowShapedWindow(&hwnd);
  ASSERT_NE(xw, 0u);

  // Entering moves the pointer in; the wheel goes to the window under it (screen coordinates).
  SendCrossing(dpy_, xw, EnterNotify, 40, 50);
  SendButton(dpy_, xw, ButtonPress, 40, 50);  // activates the window
  SendButton(dpy_, xw, ButtonRelease, 40, 50);
  Settle();
  os::TRACKMOUSEEVENT tme{};
  tme.cbSize = sizeof tme;
  tme.dwFlags = os::TME_LEAVE;
  tme.hwndTrack = hwnd;
  ASSERT_TRUE(os::TrackMouseEvent(&tme));
  g_received.clear();
  XEvent wheel{};
  for (unsigned button : {Button4, Button5}) {
    wheel.xbutton.type = ButtonPress;
    wheel.xbutton.window = xw;
    wheel.xbutton.x = 40;
    wheel.xbutton.y = 50;
    wheel.xbutton.button = button;
    XSendEvent(dpy_, xw, False, ButtonPressMask, &wheel);
  }
  SendCrossing(dpy_, xw, LeaveNotify, 200, 50);
  Settle();
  // (The leave is a posted message, so it is fetched before the queued input.)
  std::vector<Received> wheels;
  int leaves = 0;
  for (const Received& r : g_received) {
    if (r.message == os::WM_MOUSEWHEEL) wheels.push_back(r);
    leaves += r.message == os::WM_MOUSELEAVE;
  }
  EXPECT_EQ(leaves, 1);
  ASSERT_EQ(wheels.size(), 2u);
  EXPECT_EQ(static_cast<short>(os::HIWORD(wheels[0].wparam)), 120);
  EXPECT_EQ(wheels[0].lparam, os::MAKELPARAM(kRect.left + 40, kRect.top + 50));
  EXPECT_EQ(static_cast<short>(os::HIWORD(wheels[1].wparam)), -120);

  // The display taking the keyboard away deactivates; giving it back activates and focuses.
  EXPECT_EQ(os::GetActiveWindow(), hwnd);
  SendFocus(dpy_, xw, FocusOut);
  Settle();
  EXPECT_EQ(os::GetActiveWindow(), nullptr);
  EXPECT_EQ(os::GetFocus(), nullptr);
  SendFocus(dpy_, xw, FocusIn);
  Settle();
  EXPECT_EQ(os::GetActiveWindow(), hwnd);
  EXPECT_EQ(os::GetFocus(), hwnd);
  os::DestroyWindow(hwnd);
  Settle();
}

TEST_F(X11SmokeTest, MovesHidingAndOwnedPopupsFollowTheWindowSystem) {
  OpenDisplay();
  ASSERT_NE(display_, nullptr);
  os::HWND owner = MakeShapedWindow();
  os::HWND popup = os::CreateWindowExW(0, L"X11SmokeWindow", L"", os::WS_POPUP | os::WS_VISIBLE, 100, 200, 50, 40,
                                       owner, nullptr, nullptr, nullptr);
  Settle();
  auto attributes = [&](os::HWND hwnd) {
    XWindowAttributes a{};
    EXPECT_TRUE(XGetWindowAttributes(dpy_, backend_->XWindowOf(hwnd), &a));
    return a;
  };
  EXPECT_TRUE(attributes(popup).override_redirect);  // a window manager would not place a menu or tooltip
  EXPECT_FALSE(attributes(owner).override_redirect);

  os::MoveWindow(owner, 300, 250, 120, 80, 1);
  Settle();
  XWindowAttributes a = attributes(owner);
  EXPECT_EQ(a.x, 300);
  EXPECT_EQ(a.y, 250);
  EXPECT_EQ(a.width, 120);
  EXPECT_EQ(a.height, 80);

  os::ShowWindow(owner, os::SW_HIDE);
  Settle();
  EXPECT_EQ(attributes(owner).map_state, IsUnmapped);
  os::ShowWindow(owner, os::SW_SHOW);
  Settle();
  EXPECT_EQ(attributes(owner).map_state, IsViewable);
  os::DestroyWindow(owner);  // its popup goes first
  Settle();
  EXPECT_EQ(backend_->XWindowOf(popup), 0u);
}

TEST_F(X11SmokeTest, ScreenAndWorkAreaComeFromTheDisplay) {
  OpenDisplay();
  ASSERT_NE(display_, nullptr);
  const os::RECT screen{0, 0, DisplayWidth(dpy_, DefaultScreen(dpy_)), DisplayHeight(dpy_, DefaultScreen(dpy_))};
  auto work_area = [&] {
    os::MONITORINFO info{};
    info.cbSize = sizeof info;
    EXPECT_TRUE(os::GetMonitorInfoW(os::MonitorFromPoint(os::POINT{10, 10}, 0), &info));
    EXPECT_EQ(info.rcMonitor.right, screen.right);
    EXPECT_EQ(info.rcMonitor.bottom, screen.bottom);
    return info.rcWork;
  };
  EXPECT_EQ(work_area().bottom, screen.bottom);  // no window manager: the whole screen
  // A window manager's panel along the bottom (_NET_WORKAREA: x, y, width, height).
  const long area[4] = {0, 0, screen.right, screen.bottom - 40};
  const Atom workarea = XInternAtom(dpy_, "_NET_WORKAREA", False);
  XChangeProperty(dpy_, DefaultRootWindow(dpy_), workarea, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(area), 4);
  XSync(dpy_, False);
  backend_->DispatchPending();  // the root's property change, on the UI thread
  const os::RECT work = work_area();
  EXPECT_EQ(work.right, screen.right);
  EXPECT_EQ(work.bottom, screen.bottom - 40);
  // Another thread (a reporting one) gets the same values, kept, without
  // using the connection.
  os::gui::ScreenInfo elsewhere;
  std::thread([&] { elsewhere = backend_->Screen(); }).join();
  EXPECT_EQ(elsewhere.work_area.bottom, screen.bottom - 40);
  EXPECT_EQ(elsewhere.screen.right, screen.right);
  XDeleteProperty(dpy_, DefaultRootWindow(dpy_), workarea);
  XSync(dpy_, False);
  backend_->DispatchPending();
  EXPECT_EQ(work_area().bottom, screen.bottom) << "the panel went";
}

// WM_SETICON reaches the display as _NET_WM_ICON: the big icon, then the
// small one, each its width, height and straight A, R, G, B pixels.
TEST_F(X11SmokeTest, WindowIconsBecomeTheNetWmIconProperty) {
  os::HWND hwnd = nullptr;
  const Window xw = ShowShapedWindow(&hwnd);
  ASSERT_NE(xw, 0u);
  const std::uint32_t big_pixels[2] = {0xFFFF0000, 0x80000080};  // premultiplied: blue 255 at alpha 128
  const std::uint32_t small_pixel = 0xFF00FF00;
  os::gui::ImageView big{reinterpret_cast<const std::uint8_t*>(big_pixels), 2, 1, 8};
  os::gui::ImageView small{reinterpret_cast<const std::uint8_t*>(&small_pixel), 1, 1, 4};
  const os::HICON big_icon = os::gui::CreateIconFromImage(big);
  const os::HICON small_icon = os::gui::CreateIconFromImage(small);
  os::SendMessageW(hwnd, os::WM_SETICON, os::ICON_BIG, reinterpret_cast<os::LPARAM>(big_icon));
  os::SendMessageW(hwnd, os::WM_SETICON, os::ICON_SMALL, reinterpret_cast<os::LPARAM>(small_icon));
  Settle();
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  ASSERT_EQ(XGetWindowProperty(dpy_, xw, XInternAtom(dpy_, "_NET_WM_ICON", False), 0, 64, False, XA_CARDINAL, &type,
                               &format, &count, &after, &data),
            Success);
  std::vector<unsigned long> values;
  if (data) {
    // Format-32 data comes as longs, sign-extended from 32 bits.
    const auto* longs = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long i = 0; i < count; ++i) values.push_back(longs[i] & 0xFFFFFFFFul);
    XFree(data);
  }
  EXPECT_EQ(values, (std::vector<unsigned long>{2, 1, 0xFFFF0000, 0x800000FF, 1, 1, 0xFF00FF00}));
  os::DestroyWindow(hwnd);
  os::DestroyIcon(big_icon);
  os::DestroyIcon(small_icon);
}

TEST_F(X11SmokeTest, WindowManagerCloseEndsTheWindow) {
  os::HWND hwnd = nullptr;
  const Window xw = ShowShapedWindow(&hwnd);
  ASSERT_NE(xw, 0u);
  os::SetTimer(hwnd, 1, 20'000, nullptr);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = xw;
  e.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy_, "WM_DELETE_WINDOW", False));
  XSendEvent(dpy_, xw, False, NoEventMask, &e);
  XFlush(dpy_);
  EXPECT_EQ(RunLoop(), 7);
  EXPECT_FALSE(os::IsWindow(hwnd));
}

TEST_F(X11SmokeTest, SampleSkinMatchesHeadlessAndItsCloseButtonEndsTheModalLoop) {
  ASSERT_TRUE(skin_viewer::UseEmbeddedSkin());
  std::vector<std::uint8_t> expected;
  int width = 0;
  os::RECT close{};
  {
    os::gui::HeadlessDriver driver(os::gui::ScreenInfo{{0, 0, 1280, 800}, {0, 0, 1280, 800}});
    skin_viewer::SampleWindow window;
    os::HWND hwnd = window.Open();
    ASSERT_NE(hwnd, nullptr);
    driver.Advance(500);
    const os::gui::PresentedImage* p = driver.backend().Presented(hwnd);
    ASSERT_NE(p, nullptr);
    expected = p->pixels;
    width = p->width;
    DuiLib::CControlUI* button = window.GetPaintManager().FindControl(L"closebtn");
    ASSERT_NE(button, nullptr);
    close = button->GetPos();
    os::DestroyWindow(hwnd);
    driver.PumpUntilIdle();
  }
  OpenDisplay();
  ASSERT_NE(display_, nullptr);
  skin_viewer::SampleWindow window;
  os::HWND hwnd = window.Open();
  ASSERT_NE(hwnd, nullptr);
  Settle();
  const Window xw = backend_->XWindowOf(hwnd);
  ASSERT_NE(xw, 0u);
  XWindowAttributes attrs;
  ASSERT_TRUE(XGetWindowAttributes(dpy_, xw, &attrs));
  EXPECT_EQ(attrs.map_state, IsViewable);
  int count = 0;
  int ordering = 0;
  XRectangle* shape = XShapeGetRectangles(dpy_, xw, ShapeBounding, &count, &ordering);
  EXPECT_EQ(static_cast<std::size_t>(count), os::gdi::RegionRects(os::gui::GetWindowShape(hwnd)).size());
  EXPECT_GT(count, 1);  // the round corners
  XFree(shape);
  const int cx = (close.left + close.right) / 2;
  const int cy = (close.top + close.bottom) / 2;
  const std::pair<int, int> points[] = {{40, 20}, {240, 200}, {cx, cy}, {100, 300}};
  for (auto [x, y] : points) {
    SCOPED_TRACE(testing::Message() << "(" << x << ", " << y << ")");
    const std::uint32_t want =
        attrs.depth == 32 ? PixelOf(expected, width, x, y) : PixelOf(expected, width, x, y) & 0xFFFFFF;
    EXPECT_EQ(gui_test::Hex(XPixelAt(dpy_, xw, x, y)), gui_test::Hex(want));
  }
  // A click on the close button through X events: the modal loop returns 1.
  SendButton(dpy_, xw, ButtonPress, cx, cy);
  SendButton(dpy_, xw, ButtonRelease, cx, cy);
  XFlush(dpy_);
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::thread guard([&] {  // a lost click ends the loop with 99 instead of hanging it
    std::unique_lock lock(mutex);
    if (!done.wait_for(lock, std::chrono::seconds(20), [&] { return finished; }))
      os::PostMessageW(hwnd, os::WM_CLOSE, 99, 0);
  });
  const os::UINT result = window.ShowModal();
  {
    std::lock_guard lock(mutex);
    finished = true;
  }
  done.notify_one();
  guard.join();
  EXPECT_EQ(result, 1u);
}

}  // namespace
