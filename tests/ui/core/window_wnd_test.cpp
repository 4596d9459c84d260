// CWindowWnd over the headless window system: the object attached from
// WM_NCCREATE to WM_NCDESTROY, superclassing, the modal loop's result and
// its reposted WM_QUIT, centring and client resizing.
#include "ui/core/window_wnd.h"

#include <gtest/gtest.h>

#include <vector>

#include "os/gui/headless/driver.h"
#include "os/gui/window/icons.h"
#include "os/gui/window/system_classes.h"
#include "os/kernel/module.h"
#include "ui/core/paint_manager.h"

namespace {

using namespace DuiLib;
using namespace os;

// Tests CWindowWnd against the headless window system through TestWnd, which logs each message
// that reaches HandleMessage and records what OnFinalMessage sees. The fixture sets
// CPaintManagerUI's instance handle before each test. The tests follow a window from Create, where
// the object is attached, to destruction, where it is detached before OnFinalMessage runs. They
// also cover superclassing an existing class, the modal loop driven by the driver's idle
// callbacks, centring against the owner or the work area, client resizing, and icons loaded from
// the program's resources.
class TestWnd : public CWindowWnd {
 public:
  // The class name and the optional base class name are handed back to CWindowWnd through the two
  // overrides below, which it consults on Create.
  explicit TestWnd(const wchar_t* cls = L"UiTestWnd", const wchar_t* super = nullptr) : cls_(cls), super_(super) {}
  std::vector<UINT> seen;
  HWND final_hwnd = nullptr;
  // Starts non-null, so the nullptr expected after destruction can only have been written by
  // OnFinalMessage.
  HWND hwnd_at_final = reinterpret_cast<HWND>(1);

 protected:
  const wchar_t* GetWindowClassName() const override { return cls_; }
  const wchar_t* GetSuperClassName() const override { return super_; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    seen.push_back(msg);
    // The base handler is still called, so default processing and any base class procedure keep
    // working.
    return CWindowWnd::HandleMessage(msg, wParam, lParam);
  }
  void OnFinalMessage(HWND hwnd) override {
    final_hwnd = hwnd;
    // GetHWND here shows whether the object was already detached when the final message arrived.
    hwnd_at_final = GetHWND();
  }

 private:
  const wchar_t* cls_;
  const wchar_t* super_;
};

class WindowWndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Any failure the headless driver reports becomes a test failure.
    driver_.SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
    CPaintManagerUI::SetInstance(reinterpret_cast<HINSTANCE>(std::uintptr_t{0x400000}));
  }
  RECT Rect(HWND h) {
    RECT r;
    GetWindowRect(h, &r);
    return r;
  }
  gui::HeadlessDriver driver_;
};

TEST_F(WindowWndTest, TheObjectIsAttachedFromNcCreateUntilNcDestroy) {
  TestWnd w;
  HWND hwnd = w.Create(nullptr, L"t", WS_POPUP, 0, 10, 20, 200, 100);
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(w.GetHWND(), hwnd);
  ASSERT_FALSE(w.seen.empty());
  // WM_GETMINMAXINFO comes before the object is attached.
  EXPECT_EQ(w.seen.front(), static_cast<UINT>(WM_NCCREATE));
  EXPECT_NE(std::find(w.seen.begin(), w.seen.end(), static_cast<UINT>(WM_CREATE)), w.seen.end());
  // A second window of the same class registers nothing new and works.
  TestWnd w2;
  ASSERT_NE(w2.Create(nullptr, L"t2", WS_POPUP, 0, 0, 0, 10, 10), nullptr);
  DestroyWindow(w2.GetHWND());

  DestroyWindow(hwnd);
  // OnFinalMessage receives the old handle as its argument, while GetHWND already returns null
  // both at that point and afterwards.
  EXPECT_EQ(w.final_hwnd, hwnd);
  EXPECT_EQ(w.hwnd_at_final, nullptr);
  EXPECT_EQ(w.GetHWND(), nullptr);
  // WM_NCDESTROY went to the previous procedure, not to HandleMessage.
  EXPECT_EQ(std::find(w.seen.begin(), w.seen.end(), static_cast<UINT>(WM_NCDESTROY)), w.seen.end());
}

// A base class's procedure: answers WM_USER with 42.
LRESULT BaseProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER) return 42;
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST_F(WindowWndTest, ASuperclassKeepsTheBaseProcedure) {
  WNDCLASSEXW system;
  system.lpfnWndProc = BaseProc;
  system.lpszClassName = L"UiTestSystemBase";
  // One base is registered as a system class and the other under the manager's instance, so
  // superclassing is checked for both kinds.
  ASSERT_NE(gui::RegisterSystemClass(system), 0);
  WNDCLASSW own;
  own.lpfnWndProc = BaseProc;
  own.hInstance = CPaintManagerUI::GetInstance();
  own.lpszClassName = L"UiTestOwnBase";
  ASSERT_NE(RegisterClassW(&own), 0);

  for (const wchar_t* base : {L"UiTestSystemBase", L"UiTestOwnBase"}) {
    // Character 6 is S in UiTestSystemBase and O in UiTestOwnBase; it picks both the trace label
    // and a distinct superclass name.
    SCOPED_TRACE(testing::Message() << "base " << (base[6] == L'S' ? "system" : "own"));
    TestWnd w(base[6] == L'S' ? L"UiTestSuperA" : L"UiTestSuperB", base);
    HWND hwnd = w.Create(nullptr, L"hello", WS_POPUP, 0, 0, 0, 100, 20);
    ASSERT_NE(hwnd, nullptr);
    // The object pointer is kept as the window property WndX.
    EXPECT_EQ(GetPropW(hwnd, L"WndX"), &w);
    // WM_USER passes through HandleMessage, which logs it, and is answered with 42 by BaseProc
    // through the base procedure.
    EXPECT_EQ(w.SendMessage(WM_USER), 42);
    EXPECT_EQ(w.seen.back(), static_cast<UINT>(WM_USER));
    DestroyWindow(hwnd);
    EXPECT_EQ(w.final_hwnd, hwnd);
    EXPECT_EQ(w.GetHWND(), nullptr);
  }
}

TEST_F(WindowWndTest, AnUnknownSuperclassCreatesNothing) {
  TestWnd w(L"UiTestNoBase", L"NoSuchBaseClass");
  // Create fails before any window exists: no message is logged, and no window of the new class
  // can be found.
  EXPECT_EQ(w.Create(nullptr, L"t", WS_POPUP, 0, 0, 0, 10, 10), nullptr);
  EXPECT_TRUE(w.seen.empty());
  EXPECT_EQ(FindWindowW(L"UiTestNoBase", nullptr), nullptr);
}

TEST_F(WindowWndTest, ShowModalReturnsTheCloseCodeAndFreesTheOwner) {
  TestWnd owner;
  ASSERT_NE(owner.Create(nullptr, L"owner", WS_POPUP | WS_VISIBLE, 0, 0, 0, 300, 300), nullptr);
  TestWnd dialog;
  ASSERT_NE(dialog.Create(owner.GetHWND(), L"dialog", WS_POPUP, 0, 50, 50, 100, 100), nullptr);
  bool owner_disabled = false;
  // The callback runs when the modal loop goes idle. It records whether the owner is disabled at
  // that moment and then closes the dialog with code 7.
  driver_.WhenIdle([&] {
    owner_disabled = !IsWindowEnabled(owner.GetHWND());
    EXPECT_TRUE(IsWindowVisible(dialog.GetHWND()));
    dialog.Close(7);
  });
  // ShowModal returns the code passed to Close; afterwards the owner is enabled again and the
  // dialog is destroyed.
  EXPECT_EQ(dialog.ShowModal(), 7u);
  EXPECT_TRUE(owner_disabled);
  EXPECT_TRUE(IsWindowEnabled(owner.GetHWND()));
  EXPECT_FALSE(IsWindow(dialog.GetHWND()));
  DestroyWindow(owner.GetHWND());
}

TEST_F(WindowWndTest, AQuitInsideANestedModalLoopEndsItAndIsPostedAgain) {
  TestWnd owner;
  ASSERT_NE(owner.Create(nullptr, L"owner", WS_POPUP | WS_VISIBLE, 0, 0, 0, 300, 300), nullptr);
  TestWnd dialog;
  ASSERT_NE(dialog.Create(owner.GetHWND(), L"dialog", WS_POPUP, 0, 50, 50, 100, 100), nullptr);
  driver_.WhenIdle([] { PostQuitMessage(5); });
  // The quit ends the modal loop with 0. The dialog survives, and the owner is enabled again.
  EXPECT_EQ(dialog.ShowModal(), 0u);
  EXPECT_TRUE(IsWindow(dialog.GetHWND()));
  EXPECT_TRUE(IsWindowEnabled(owner.GetHWND()));
  MSG msg;
  // The WM_QUIT was posted again with its exit code 5, for an outer loop to see.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 5u);
  DestroyWindow(dialog.GetHWND());
  DestroyWindow(owner.GetHWND());
}

TEST_F(WindowWndTest, CloseOnAWindowThatIsGoneDoesNothing) {
  TestWnd w;
  ASSERT_NE(w.Create(nullptr, L"t", WS_POPUP, 0, 0, 0, 10, 10), nullptr);
  DestroyWindow(w.GetHWND());
  // Closing after destruction posts nothing to the queue.
  w.Close(3);
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowWndTest, CenterWindowCentresOnTheOwnerInsideTheWorkArea) {
  TestWnd owner;
  ASSERT_NE(owner.Create(nullptr, L"owner", WS_POPUP, 0, 100, 100, 400, 300), nullptr);
  TestWnd child;
  ASSERT_NE(child.Create(owner.GetHWND(), L"c", WS_POPUP, 0, 0, 0, 200, 100), nullptr);
  child.CenterWindow();
  // The owner's centre is 100 + 400/2 = 300 and 100 + 300/2 = 250, so the 200x100 child goes to
  // 300 - 100 and 250 - 50.
  EXPECT_EQ(Rect(child.GetHWND()).left, 200);
  EXPECT_EQ(Rect(child.GetHWND()).top, 200);
  // An owner near the corner: the window stays inside the work area.
  SetWindowPos(owner.GetHWND(), nullptr, -150, -100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  // The owner's centre is now -150 + 200 = 50 and -100 + 150 = 50, which gives -50,0; the left
  // edge is pulled in to the work area's 0.
  child.CenterWindow();
  EXPECT_EQ(Rect(child.GetHWND()).left, 0);
  EXPECT_EQ(Rect(child.GetHWND()).top, 0);
  // Without an owner: the middle of the 1920x1040 work area.
  TestWnd alone;
  ASSERT_NE(alone.Create(nullptr, L"a", WS_POPUP, 0, 0, 0, 200, 100), nullptr);
  alone.CenterWindow();
  // (1920 - 200) / 2 = 860 and (1040 - 100) / 2 = 470.
  EXPECT_EQ(Rect(alone.GetHWND()).left, 860);
  EXPECT_EQ(Rect(alone.GetHWND()).top, 470);
  DestroyWindow(alone.GetHWND());
  DestroyWindow(owner.GetHWND());
}

TEST_F(WindowWndTest, ResizeClientKeepsASideGivenAsMinusOne) {
  TestWnd w;
  ASSERT_NE(w.Create(nullptr, L"t", WS_POPUP, 0, 10, 10, 200, 100), nullptr);
  // -1 keeps the current client width of 200 while the height becomes 300.
  w.ResizeClient(-1, 300);
  RECT rc;
  GetClientRect(w.GetHWND(), &rc);
  EXPECT_EQ(rc.right, 200);
  EXPECT_EQ(rc.bottom, 300);
  DestroyWindow(w.GetHWND());
}

// The test program's icon 101 (data/window_icon.ico) has a 32x32 PNG entry:
// left half opaque red, right half blue at alpha 128 (premultiplied: blue
// 128). The system icon size 32 is a multiple of 16, so both icons are that
// entry at 32x32.
TEST_F(WindowWndTest, SetIconGivesTheWindowTheResourceAsBigAndSmallIcon) {
  // The icon is in the test program's resources, so the instance is switched from the one set in
  // SetUp to the program's own module.
  CPaintManagerUI::SetInstance(GetModuleHandleW(nullptr));
  TestWnd w;
  ASSERT_NE(w.Create(nullptr, L"t", WS_POPUP, 0, 0, 0, 100, 100), nullptr);
  w.SetIcon(101);
  for (const bool big : {true, false}) {
    SCOPED_TRACE(big ? "big" : "small");
    const gui::PresentedImage* icon = driver_.backend().Icon(w.GetHWND(), big);
    ASSERT_NE(icon, nullptr);
    ASSERT_EQ(icon->width, 32);
    ASSERT_EQ(icon->height, 32);
    auto pixel = [&](int x, int y) {
      const std::uint8_t* p = icon->pixels.data() + (static_cast<std::size_t>(y) * 32 + x) * 4;
      return std::vector<int>{p[0], p[1], p[2], p[3]};  // B, G, R, A
    };
    EXPECT_EQ(pixel(0, 0), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ(pixel(31, 31), (std::vector<int>{128, 0, 0, 128}));
  }
  // Two icons, one per kind, answered by WM_GETICON.
  const auto big = reinterpret_cast<HICON>(SendMessageW(w.GetHWND(), WM_GETICON, ICON_BIG, 0));
  const auto small = reinterpret_cast<HICON>(SendMessageW(w.GetHWND(), WM_GETICON, ICON_SMALL, 0));
  EXPECT_NE(big, nullptr);
  EXPECT_NE(small, nullptr);
  // Big and small are separate handles even though both come from the same 32x32 entry.
  EXPECT_NE(big, small);
  // An id the program does not carry leaves the window without icons.
  w.SetIcon(999);
  EXPECT_EQ(driver_.backend().Icon(w.GetHWND(), true), nullptr);
  EXPECT_EQ(SendMessageW(w.GetHWND(), WM_GETICON, ICON_SMALL, 0), 0);
  DestroyIcon(big);
  DestroyIcon(small);
  DestroyWindow(w.GetHWND());
}

}  // namespace
