// Creation and destruction order, long values, positions and show state.
#include <gtest/gtest.h>

#include "tests/os/gui/gui_fixture.h"

namespace gui_test {
namespace {

class LifecycleTest : public GuiTest {};

TEST_F(LifecycleTest, CreateSendsTheWindowsOrderAndCarriesTheCreateParameter) {
  // Only the address matters: it is the create parameter that WM_NCCREATE must carry.
  int object = 0;
  void* seen_param = nullptr;
  On([&](HWND, UINT msg, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
    if (msg == WM_NCCREATE) seen_param = reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams;
    return std::nullopt;
  });
  // Messages are recorded from here; TakeSpy hands them back and Names keeps those for hwnd.
  driver_.StartSpy();
  HWND hwnd =
      CreateWindowExW(0, L"GuiTestWnd", L"title", WS_POPUP, 10, 20, 300, 200, nullptr, nullptr, kInstance, &object);
  ASSERT_NE(hwnd, nullptr);
  // WM_GETMINMAXINFO comes before WM_NCCREATE, and WM_SIZE and WM_MOVE come after WM_CREATE.
  EXPECT_EQ(Names(driver_.TakeSpy(), hwnd),
            (std::vector<std::string>{"WM_GETMINMAXINFO", "WM_NCCREATE", "WM_NCCALCSIZE", "WM_CREATE", "WM_SIZE",
                                      "WM_MOVE"}));
  EXPECT_EQ(seen_param, &object);
  wchar_t text[16];
  // The length excludes the terminator.
  EXPECT_EQ(GetWindowTextW(hwnd, text, 16), 5);
  EXPECT_STREQ(text, L"title");
  RECT r;
  ASSERT_TRUE(GetWindowRect(hwnd, &r));
  EXPECT_EQ(r.left, 10);
  // The bottom is y 20 plus height 200.
  EXPECT_EQ(r.bottom, 220);
  DestroyWindow(hwnd);
}

TEST_F(LifecycleTest, FailedCreationLeavesNoWindow) {
  // Creation is refused by returning 0 from WM_NCCREATE or -1 from WM_CREATE.
  for (UINT refuse : {WM_NCCREATE, WM_CREATE}) {
    SCOPED_TRACE(MessageName(refuse));
    On([&](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (msg == refuse) return refuse == WM_NCCREATE ? 0 : -1;
      return std::nullopt;
    });
    driver_.StartSpy();
    HWND hwnd =
        CreateWindowExW(0, L"GuiTestWnd", nullptr, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, kInstance, nullptr);
    EXPECT_EQ(hwnd, nullptr);
    auto names = Names(driver_.TakeSpy());
    ASSERT_FALSE(names.empty());
    // Even a refused creation ends in WM_NCDESTROY and leaves no window of the class behind.
    EXPECT_EQ(names.back(), "WM_NCDESTROY");
    EXPECT_EQ(FindWindowW(L"GuiTestWnd", nullptr), nullptr);
  }
}

TEST_F(LifecycleTest, CwUseDefaultPlacesOverlappedWindowsAndZeroesPopups) {
  HWND overlapped = CreateWindowExW(0, L"GuiTestWnd", nullptr, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0,
                                    nullptr, nullptr, kInstance, nullptr);
  HWND popup = CreateWindowExW(0, L"GuiTestWnd", nullptr, WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, nullptr, nullptr, kInstance, nullptr);
  RECT r;
  ASSERT_TRUE(GetWindowRect(overlapped, &r));
  const RECT work = driver_.backend().Screen().work_area;
  // The overlapped window must land inside the work area with a non-zero width.
  EXPECT_GT(r.left, work.left);
  EXPECT_GT(r.right - r.left, 0);
  EXPECT_LE(r.bottom, work.bottom);
  ASSERT_TRUE(GetWindowRect(popup, &r));
  // A popup with CW_USEDEFAULT everywhere gets zero position and size.
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, 0);
  EXPECT_EQ(r.bottom, 0);
  DestroyWindow(overlapped);
  DestroyWindow(popup);
}

TEST_F(LifecycleTest, DestroyTakesOwnedPopupsFirstThenChildrenAndEndsWithNcDestroy) {
  HWND owner = Make(WS_POPUP | WS_VISIBLE, {0, 0, 300, 300});
  // The owner is passed as the parent of a popup, and both GetParent and GW_OWNER then report it.
  HWND popup = Make(WS_POPUP | WS_VISIBLE, {400, 0, 500, 100}, owner);
  HWND child = Make(WS_CHILD | WS_VISIBLE, {10, 10, 100, 100}, owner);
  HWND grandchild = Make(WS_CHILD | WS_VISIBLE, {5, 5, 50, 50}, child);
  EXPECT_EQ(GetParent(popup), owner);
  EXPECT_EQ(GetWindow(popup, GW_OWNER), owner);
  EXPECT_EQ(GetParent(grandchild), child);
  EXPECT_EQ(GetWindow(owner, GW_CHILD), child);

  driver_.StartSpy();
  ASSERT_TRUE(DestroyWindow(owner));
  std::vector<std::string> order;
  // Only WM_DESTROY and WM_NCDESTROY are kept, each labelled with the window that got it.
  for (const auto& r : driver_.TakeSpy()) {
    if (r.message != WM_DESTROY && r.message != WM_NCDESTROY) continue;
    const char* who = r.hwnd == owner ? "owner" : r.hwnd == popup ? "popup" : r.hwnd == child ? "child" : "grandchild";
    order.push_back(std::string(who) + ":" + MessageName(r.message));
  }
  // The owned popup goes first and completely. Then WM_DESTROY runs parent before child, while
  // WM_NCDESTROY runs child before parent, so the owner's comes last.
  EXPECT_EQ(order, (std::vector<std::string>{"popup:WM_DESTROY", "popup:WM_NCDESTROY", "owner:WM_DESTROY",
                                             "child:WM_DESTROY", "grandchild:WM_DESTROY", "grandchild:WM_NCDESTROY",
                                             "child:WM_NCDESTROY", "owner:WM_NCDESTROY"}));
  for (HWND h : {owner, popup, child, grandchild}) EXPECT_FALSE(IsWindow(h));
  // Destroying the windows also clears focus and activation.
  EXPECT_EQ(driver_.focus(), nullptr);
  EXPECT_EQ(driver_.active(), nullptr);
}

// The library's pattern: the object arrives with WM_NCCREATE, lives in
// GWLP_USERDATA and is taken out at WM_NCDESTROY.
TEST_F(LifecycleTest, UserDataLivesFromNcCreateToNcDestroy) {
  int object = 0;
  std::vector<std::pair<UINT, LONG_PTR>> seen;
  On([&](HWND hwnd, UINT msg, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
    if (msg == WM_NCCREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
      // SetWindowLongPtrW returns the previous value, which is 0 because nothing was stored
      // before.
      EXPECT_EQ(SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams)), 0);
    }
    // Records the user data as every message sees it.
    seen.emplace_back(msg, GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_NCDESTROY) {
      // Clearing the slot at WM_NCDESTROY returns the pointer that was stored.
      EXPECT_EQ(SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0), reinterpret_cast<LONG_PTR>(&object));
    }
    return std::nullopt;
  });
  HWND hwnd = CreateWindowExW(0, L"GuiTestWnd", nullptr, WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                              kInstance, &object);
  ASSERT_NE(hwnd, nullptr);
  DestroyWindow(hwnd);
  ASSERT_GE(seen.size(), 4u);
  // WM_GETMINMAXINFO comes before WM_NCCREATE, so it still sees 0.
  EXPECT_EQ(seen.front(), std::make_pair(WM_GETMINMAXINFO, LONG_PTR{0}));  // before the object arrives
  for (std::size_t i = 1; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].second, reinterpret_cast<LONG_PTR>(&object)) << MessageName(seen[i].first);
  }
  EXPECT_EQ(seen.back().first, WM_NCDESTROY);
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), 0);
  // After destruction the read gives 0 and ERROR_INVALID_WINDOW_HANDLE.
  EXPECT_EQ(os::LastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(LifecycleTest, SetWindowPosFlagsDecideWhichNotificationsArrive) {
  struct Case {
    const char* name;
    int x, y, cx, cy;
    UINT flags;
    std::vector<std::string> expected;
    RECT rect;
  };
  // Each case starts a new window at {10, 10, 110, 110}. "move" keeps the 100 by 100 size, so (20,
  // 30) ends at (120, 130). An unchanged rect sends only the two position messages,
  // SWP_NOSENDCHANGING drops WM_WINDOWPOSCHANGING, and SWP_FRAMECHANGED forces WM_NCCALCSIZE
  // without any size change.
  const std::vector<Case> cases = {
      {"move",
       20,
       30,
       0,
       0,
       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE,
       {"WM_WINDOWPOSCHANGING", "WM_WINDOWPOSCHANGED", "WM_MOVE"},
       {20, 30, 120, 130}},
      {"size",
       0,
       0,
       150,
       120,
       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE,
       {"WM_WINDOWPOSCHANGING", "WM_NCCALCSIZE", "WM_WINDOWPOSCHANGED", "WM_SIZE"},
       {10, 10, 160, 130}},
      {"move and size",
       5,
       6,
       50,
       40,
       SWP_NOZORDER | SWP_NOACTIVATE,
       {"WM_WINDOWPOSCHANGING", "WM_NCCALCSIZE", "WM_WINDOWPOSCHANGED", "WM_SIZE", "WM_MOVE"},
       {5, 6, 55, 46}},
      {"nothing changes",
       10,
       10,
       100,
       100,
       SWP_NOZORDER | SWP_NOACTIVATE,
       {"WM_WINDOWPOSCHANGING", "WM_WINDOWPOSCHANGED"},
       {10, 10, 110, 110}},
      {"no changing message",
       0,
       0,
       70,
       70,
       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSENDCHANGING,
       {"WM_NCCALCSIZE", "WM_WINDOWPOSCHANGED", "WM_SIZE"},
       {10, 10, 80, 80}},
      {"frame changed",
       0,
       0,
       0,
       0,
       SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED,
       {"WM_WINDOWPOSCHANGING", "WM_NCCALCSIZE", "WM_WINDOWPOSCHANGED"},
       {10, 10, 110, 110}},
      {"hide",
       0,
       0,
       0,
       0,
       SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW,
       {"WM_WINDOWPOSCHANGING", "WM_WINDOWPOSCHANGED"},
       {10, 10, 110, 110}},
  };
  // Only these messages are compared; others the window gets are ignored.
  const std::vector<UINT> watched = {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_NCCALCSIZE, WM_SIZE, WM_MOVE};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND hwnd = Make(WS_POPUP | WS_VISIBLE, {10, 10, 110, 110});
    // -1 marks that WM_SIZE never arrived. When it does, lParam must hold the expected width in
    // the low word and height in the high word, so "size" gives 150 and 120.
    LPARAM size_lparam = -1;
    On([&](HWND, UINT msg, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
      if (msg == WM_SIZE) size_lparam = lParam;
      return std::nullopt;
    });
    driver_.StartSpy();
    ASSERT_TRUE(SetWindowPos(hwnd, nullptr, c.x, c.y, c.cx, c.cy, c.flags));
    EXPECT_EQ(Names(driver_.TakeSpy(), hwnd, watched), c.expected);
    RECT r;
    GetWindowRect(hwnd, &r);
    EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}),
              std::vector<int>({c.rect.left, c.rect.top, c.rect.right, c.rect.bottom}));
    if (size_lparam != -1) {
      EXPECT_EQ(size_lparam, MAKELPARAM(c.rect.right - c.rect.left, c.rect.bottom - c.rect.top));
    }
    // The window stays visible unless SWP_HIDEWINDOW was given.
    EXPECT_EQ(IsWindowVisible(hwnd) != 0, !(c.flags & SWP_HIDEWINDOW));
    // The handler captures size_lparam by reference, so it is removed before that variable goes
    // out of scope at the end of the iteration.
    On(nullptr);
    DestroyWindow(hwnd);
  }
}

TEST_F(LifecycleTest, SystemCommandsMinimiseMaximiseRestoreAndClose) {
  HWND hwnd = Make(WS_POPUP | WS_VISIBLE | WS_MAXIMIZEBOX, {100, 100, 400, 300});
  std::vector<WPARAM> kinds;
  On([&](HWND, UINT msg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (msg == WM_SIZE) kinds.push_back(wParam);
    return std::nullopt;
  });
  const RECT work = driver_.backend().Screen().work_area;
  RECT r;
  SendMessageW(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_TRUE(IsZoomed(hwnd));
  GetWindowRect(hwnd, &r);
  // Maximising fills the work area.
  EXPECT_EQ(r.right - r.left, work.right - work.left);
  EXPECT_EQ(r.bottom - r.top, work.bottom - work.top);
  SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
  GetWindowRect(hwnd, &r);
  // Restoring returns exactly to the rect the window had before.
  EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}), std::vector<int>({100, 100, 400, 300}));
  SendMessageW(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(IsIconic(hwnd));
  SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsIconic(hwnd));
  // The wParam of every WM_SIZE, in order.
  EXPECT_EQ(kinds, (std::vector<WPARAM>{SIZE_MAXIMIZED, SIZE_RESTORED, SIZE_MINIMIZED, SIZE_RESTORED}));
  SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  // SC_CLOSE ends with the window destroyed.
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(LifecycleTest, PropertiesTextRelationsAndMonitor) {
  HWND a = Make(WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
  HWND b = Make(WS_POPUP, {0, 0, 100, 100}, nullptr, 0);
  int x = 0;
  EXPECT_TRUE(SetPropW(a, L"WndX", &x));
  // Property names compare without case, and properties belong to a single window.
  EXPECT_EQ(GetPropW(a, L"wndx"), &x);
  EXPECT_EQ(GetPropW(b, L"WndX"), nullptr);
  EXPECT_EQ(RemovePropW(a, L"WNDX"), &x);
  EXPECT_EQ(GetPropW(a, L"WndX"), nullptr);

  EXPECT_TRUE(SetWindowTextW(b, L"second"));
  EXPECT_EQ(GetWindowTextLengthW(b), 6);
  EXPECT_EQ(FindWindowW(L"guitestwnd", L"second"), b);
  EXPECT_EQ(FindWindowW(L"GuiTestWnd", nullptr), b);  // the topmost of the class
  EXPECT_EQ(FindWindowW(L"Other", nullptr), nullptr);

  // Style bits through the long values; WS_EX_LAYERED as the library sets it.
  SetWindowLongW(a, GWL_EXSTYLE, GetWindowLongW(a, GWL_EXSTYLE) | static_cast<LONG>(WS_EX_LAYERED));
  EXPECT_TRUE(GetWindowLongW(a, GWL_EXSTYLE) & WS_EX_LAYERED);
  // Windows of the same class share its procedure.
  EXPECT_EQ(GetWindowLongPtrW(a, GWLP_WNDPROC), GetWindowLongPtrW(b, GWLP_WNDPROC));

  MONITORINFO mi;
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(a, MONITOR_DEFAULTTOPRIMARY), &mi));
  EXPECT_EQ(mi.rcMonitor.right, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(mi.rcWork.bottom, driver_.backend().Screen().work_area.bottom);
  EXPECT_EQ(mi.dwFlags, MONITORINFOF_PRIMARY);

  POINT p{30, 40};
  HWND child = Make(WS_CHILD | WS_VISIBLE, {10, 20, 50, 60}, a);
  ASSERT_TRUE(ScreenToClient(child, &p));
  // The child sits at (10, 20) inside a, which is at the origin, so screen (30, 40) becomes client
  // (20, 20), and ClientToScreen turns it back.
  EXPECT_EQ(p.x, 20);
  EXPECT_EQ(p.y, 20);
  ASSERT_TRUE(ClientToScreen(child, &p));
  EXPECT_EQ(p.x, 30);
  EXPECT_TRUE(IsChild(a, child));
  EXPECT_FALSE(IsChild(b, child));
}

}  // namespace
}  // namespace gui_test
