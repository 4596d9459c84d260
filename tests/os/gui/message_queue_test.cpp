// Queues, posting across threads, WM_QUIT through nested loops, painting,
// timers and the thread rule.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "os/base/system.h"
#include "tests/os/gui/gui_fixture.h"

namespace gui_test {
namespace {

// CountingProc is a plain function, so it reaches the per-thread lists through this global. It is
// null outside the test, so stray WM_USER messages go to DefWindowProcW.
std::vector<std::vector<int>>* g_received = nullptr;
// wParam packs the poster's index above bit 20 and its sequence number below. For example, thread
// 3's post 7 is (3 << 20) | 7 = 0x300007. kPerThread (5000) fits within the 20 low bits.
LRESULT CountingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER && g_received) {
    (*g_received)[wParam >> 20].push_back(static_cast<int>(wParam & 0xFFFFF));
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// On the real clock: GetMessageW blocks and wakes for every post.
TEST(MessageQueueThreads, PostsFromFourThreadsAreEachDeliveredOnceInOrder) {
  ASSERT_NE(RegisterTestClass(L"Counting", &CountingProc), 0);
  // The window is made directly rather than through the fixture, so GetMessageW runs on the real
  // clock.
  HWND hwnd = CreateWindowExW(0, L"Counting", nullptr, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, kInstance, nullptr);
  ASSERT_NE(hwnd, nullptr);
  constexpr int kThreads = 4, kPerThread = 5000;
  std::vector<std::vector<int>> received(kThreads);
  g_received = &received;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([hwnd, t] {
      for (int i = 0; i < kPerThread; ++i) {
        // An ASSERT failure here only ends this poster's lambda, not the test.
        ASSERT_TRUE(PostMessageW(hwnd, WM_USER, (static_cast<WPARAM>(t) << 20) | static_cast<WPARAM>(i), 0));
      }
    });
  }
  MSG msg;
  int delivered = 0;
  // Only WM_USER is counted, because other messages may be dispatched too. The loop stops after
  // all 20000 posts instead of waiting for WM_QUIT.
  while (delivered < kThreads * kPerThread && GetMessageW(&msg, nullptr, 0, 0)) {
    DispatchMessageW(&msg);
    if (msg.message == WM_USER) ++delivered;
  }
  // The join comes after draining, because the posters have already finished posting.
  for (auto& p : posters) p.join();
  g_received = nullptr;
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(received[t].size(), static_cast<std::size_t>(kPerThread)) << "thread " << t;
    // Only order within one thread is checked. How the threads interleave is free.
    for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(received[t][i], i) << "thread " << t;
  }
  // An empty queue after the loop shows that no post was delivered twice.
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  DestroyWindow(hwnd);
  // Once the window is destroyed, its handle is refused.
  EXPECT_FALSE(PostMessageW(hwnd, WM_USER, 0, 0));
  EXPECT_EQ(os::LastError(), ERROR_INVALID_WINDOW_HANDLE);
}

class QueueTest : public GuiTest {};

// WM_USER starts a nested loop that dispatches the second post. When the queue is empty, the idle
// hook posts quit 5. The nested GetMessageW returns FALSE and reposts it, so the outer loop
// dispatches only WM_USER and then stops with code 5.
TEST_F(QueueTest, QuitInANestedLoopEndsItAndIsRepostedToTheOuterLoop) {
  HWND hwnd = Make(WS_POPUP, {0, 0, 10, 10});
  std::vector<std::string> events;
  On([&](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (msg != WM_USER) return std::nullopt;
    events.push_back("nested start");
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0)) {
      events.push_back("nested got " + MessageName(m.message));
      DispatchMessageW(&m);
    }
    events.push_back("nested quit " + std::to_string(m.wParam));
    PostQuitMessage(static_cast<int>(m.wParam));
    return 0;
  });
  PostMessageW(hwnd, WM_USER, 0, 0);
  // It is fetched and dispatched inside the nested loop, never by the outer one.
  PostMessageW(hwnd, WM_CLOSE + 0x1000, 0, 0);  // something for the nested loop to dispatch
  // This runs only once the queue is empty, which is after the nested loop has taken both posts.
  driver_.WhenIdle([] { PostQuitMessage(5); });
  MSG m;
  int outer = 0;
  while (GetMessageW(&m, nullptr, 0, 0)) {
    ++outer;
    DispatchMessageW(&m);
  }
  EXPECT_EQ(outer, 1);
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 5u);
  EXPECT_EQ(events, (std::vector<std::string>{"nested start", "nested got 0x" + std::to_string(WM_CLOSE + 0x1000),
                                              "nested quit 5"}));
}

TEST_F(QueueTest, TranslateMakesCharactersFromKeys) {
  HWND hwnd = Make(WS_POPUP | WS_VISIBLE, {0, 0, 50, 50});
  driver_.PumpUntilIdle();
  ASSERT_EQ(driver_.focus(), hwnd);
  std::vector<std::pair<std::string, WPARAM>> got;
  std::vector<bool> shift_down;
  On([&](HWND, UINT msg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (msg >= WM_KEYDOWN && msg <= WM_SYSCHAR) got.emplace_back(MessageName(msg), wParam);
    if (msg == WM_KEYDOWN) shift_down.push_back(GetKeyState(VK_SHIFT) < 0);
    return std::nullopt;
  });
  // All keys go in before the loop runs: the key state that handlers and
  // TranslateMessage see is the one of the message being handled.
  driver_.Key('A');
  driver_.KeyDown(VK_SHIFT);
  driver_.Key('B');
  driver_.KeyUp(VK_SHIFT);
  driver_.KeyDown(VK_MENU);
  driver_.Key('N');
  driver_.KeyUp(VK_MENU);
  driver_.Key(VK_RETURN);
  driver_.PumpUntilIdle();
  const std::vector<std::pair<std::string, WPARAM>> expected = {
      {"WM_KEYDOWN", 'A'},        {"WM_CHAR", L'a'},         {"WM_KEYUP", 'A'},    {"WM_KEYDOWN", VK_SHIFT},
      {"WM_KEYDOWN", 'B'},        {"WM_CHAR", L'B'},         {"WM_KEYUP", 'B'},    {"WM_KEYUP", VK_SHIFT},
      {"WM_SYSKEYDOWN", VK_MENU}, {"WM_SYSKEYDOWN", 'N'},    {"WM_SYSCHAR", L'n'}, {"WM_SYSKEYUP", 'N'},
      {"WM_SYSKEYUP", VK_MENU},   {"WM_KEYDOWN", VK_RETURN}, {"WM_CHAR", L'\r'},   {"WM_KEYUP", VK_RETURN}};
  EXPECT_EQ(got, expected);
  // There is one entry per WM_KEYDOWN: 'A', VK_SHIFT (its own press already counts as down), 'B',
  // VK_RETURN. Alt+N uses WM_SYSKEYDOWN and adds none.
  EXPECT_EQ(shift_down, (std::vector<bool>{false, true, true, false}));
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
}

// While the window is hidden, update areas only gather. Once shown, separate invalidations come as
// a single WM_PAINT whose rectangle bounds them all.
TEST_F(QueueTest, PaintsCoalesceAndValidationStopsThem) {
  HWND hwnd = Make(WS_POPUP, {0, 0, 200, 100});
  std::vector<RECT> painted;
  bool validate = true;
  On([&](HWND h, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (msg != WM_PAINT) return std::nullopt;
    // This branch checks that ValidateRect ends the paint the way BeginPaint/EndPaint do.
    if (!validate) {
      RECT r;
      GetUpdateRect(h, &r, FALSE);
      painted.push_back(r);
      ValidateRect(h, nullptr);
      return 0;
    }
    PAINTSTRUCT ps;
    BeginPaint(h, &ps);
    painted.push_back(ps.rcPaint);
    EndPaint(h, &ps);
    return 0;
  });
  // Hidden: the update area waits.
  RECT a{10, 10, 20, 20}, b{50, 5, 60, 15}, outside{150, 50, 400, 400};
  InvalidateRect(hwnd, &a, TRUE);
  driver_.PumpUntilIdle();
  EXPECT_TRUE(painted.empty());
  InvalidateRect(hwnd, &b, FALSE);
  // Clipped to the 200 x 100 client area, it becomes {150, 50, 200, 100}.
  InvalidateRect(hwnd, &outside, FALSE);  // clipped to the client area
  ShowWindow(hwnd, SW_SHOWNA);
  driver_.PumpUntilIdle();
  ASSERT_EQ(painted.size(), 1u);  // showing invalidates everything anyway
  EXPECT_EQ(std::vector<int>({painted[0].left, painted[0].top, painted[0].right, painted[0].bottom}),
            std::vector<int>({0, 0, 200, 100}));

  painted.clear();
  InvalidateRect(hwnd, &a, FALSE);
  InvalidateRect(hwnd, &b, FALSE);
  InvalidateRect(hwnd, &outside, FALSE);
  // The bounds of a {10, 10, 20, 20}, b {50, 5, 60, 15} and the clipped rectangle {150, 50, 200,
  // 100} are {10, 5, 200, 100}, delivered as one paint.
  EXPECT_EQ(driver_.PumpUntilIdle(), 1);
  ASSERT_EQ(painted.size(), 1u);
  EXPECT_EQ(std::vector<int>({painted[0].left, painted[0].top, painted[0].right, painted[0].bottom}),
            std::vector<int>({10, 5, 200, 100}));

  // ValidateRect stops the paint as BeginPaint does; UpdateWindow paints at once.
  validate = false;
  painted.clear();
  InvalidateRect(hwnd, &a, FALSE);
  EXPECT_EQ(driver_.PumpUntilIdle(), 1);
  InvalidateRect(hwnd, &b, FALSE);
  ValidateRect(hwnd, nullptr);
  // Nothing is left to paint, so the pump has nothing to do.
  EXPECT_EQ(driver_.PumpUntilIdle(), 0);
  InvalidateRect(hwnd, &b, FALSE);
  // UpdateWindow paints right away rather than through the loop, so painted has its second entry
  // before any pump and the following pump finds nothing.
  UpdateWindow(hwnd);
  EXPECT_EQ(painted.size(), 2u);
  EXPECT_EQ(driver_.PumpUntilIdle(), 0);
}

TEST_F(QueueTest, TimerPeriodsUnderVirtualTime) {
  struct Case {
    UINT elapse;
    std::uint64_t advance;
    int expected;
  };
  // An elapse of 3 fires 10 times in 100 ms, as a 10 ms period would: shorter elapses are raised
  // to 10. 250 fits 4 times in 1000, and 1000 does not fit in 999.
  const std::vector<Case> cases = {{100, 1000, 10}, {10, 95, 9}, {3, 100, 10}, {1000, 999, 0}, {250, 1000, 4}};
  HWND hwnd = Make(WS_POPUP, {0, 0, 10, 10});
  std::map<WPARAM, int> fired;
  On([&](HWND, UINT msg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (msg == WM_TIMER) ++fired[wParam];
    return std::nullopt;
  });
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    fired.clear();
    // Id 0 returns 1, yet WM_TIMER still carries 0 in wParam and KillTimer(hwnd, 0) succeeds.
    ASSERT_EQ(SetTimer(hwnd, i, cases[i].elapse, nullptr), i ? i : 1u);  // id 0 works too
    driver_.Advance(cases[i].advance);
    EXPECT_EQ(fired[i], cases[i].expected);
    EXPECT_TRUE(KillTimer(hwnd, i));
    driver_.Advance(2000);
    EXPECT_EQ(fired[i], cases[i].expected);
    // A second kill of the same id fails.
    EXPECT_FALSE(KillTimer(hwnd, i));
  }

  // A loop that comes late gets one WM_TIMER, not a burst; setting the id
  // again restarts its period.
  fired.clear();
  SetTimer(hwnd, 7, 100, nullptr);
  // The clock's own Advance moves time without running the loop, so ten periods pass unseen and
  // the next pump delivers a single WM_TIMER.
  driver_.clock().Advance(1000);
  driver_.PumpUntilIdle();
  EXPECT_EQ(fired[7], 1);
  driver_.Advance(90);
  // Ninety milliseconds into the period, setting the id again starts a fresh 100 ms, so the next
  // firing is 100 ms from here rather than 10.
  SetTimer(hwnd, 7, 100, nullptr);
  driver_.Advance(90);
  EXPECT_EQ(fired[7], 1);
  driver_.Advance(10);
  EXPECT_EQ(fired[7], 2);
  // A destroyed window's timers go with it.
  DestroyWindow(hwnd);
  driver_.Advance(1000);
  EXPECT_EQ(fired[7], 2);
}

TEST_F(QueueTest, ALoopWithNothingToDoFailsInsteadOfHanging) {
  std::vector<std::string> failures;
  driver_.SetFailureHandler([&](const std::string& what) { failures.push_back(what); });
  // After 20 ms with nothing queued and no timer pending, GetMessageW gives up: it reports a
  // failure and returns WM_QUIT instead of blocking.
  driver_.clock().SetStallTimeout(std::chrono::milliseconds(20));
  MSG m;
  EXPECT_FALSE(GetMessageW(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, WM_QUIT);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("nothing to do"), std::string::npos);

  // A window that never validates its paint keeps the loop busy.
  HWND hwnd = Make(WS_POPUP | WS_VISIBLE, {0, 0, 10, 10});
  // Returning 0 without BeginPaint or ValidateRect leaves the update area in place, so WM_PAINT
  // keeps coming.
  On([](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (msg == WM_PAINT) return 0;
    return std::nullopt;
  });
  InvalidateRect(hwnd, nullptr, FALSE);
  // The pump stops at its limit and reports a failure instead of spinning.
  driver_.PumpUntilIdle(100);
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_NE(failures[1].find("never became idle"), std::string::npos);
  // This clears the pending paint the handler left behind.
  ValidateRect(hwnd, nullptr);
}

TEST_F(QueueTest, CallsOnAWindowOfAnotherThreadAreRefused) {
  HWND hwnd = Make(WS_POPUP, {0, 0, 10, 10});
  auto foreign_call = [hwnd] {
    BOOL result = 1;
    // `result` is captured by reference and the thread is joined before return, so the value is
    // complete.
    std::thread([&] { result = SetWindowPos(hwnd, nullptr, 5, 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER); }).join();
    return result;
  };
#ifndef NDEBUG
  // The threadsafe style runs the death test in a freshly started process, as gtest advises when
  // threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(foreign_call(), "SetWindowPos called on a window of another thread");
#else
  EXPECT_FALSE(foreign_call());
#endif
  // Posting is fine from anywhere.
  std::thread([hwnd] { EXPECT_TRUE(PostMessageW(hwnd, WM_USER, 1, 2)); }).join();
  MSG m;
  // The post from the other thread landed in this thread's queue, the thread that owns hwnd.
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER);
  EXPECT_EQ(m.lParam, 2);
  // The window's thread is named by the id its own thread knows itself by,
  // so "am I on the window's thread" can be asked from any thread.
  EXPECT_EQ(GetWindowThreadProcessId(hwnd, nullptr), GetCurrentThreadId());
  DWORD other = 0;
  std::thread([&] { other = GetCurrentThreadId(); }).join();
  // Another thread's id differs, so comparing ids tells which thread a caller is on.
  EXPECT_NE(GetWindowThreadProcessId(hwnd, nullptr), other);
  DWORD process = 0;
  GetWindowThreadProcessId(hwnd, &process);
  // The process id is filled in when a pointer is given.
  EXPECT_EQ(process, GetCurrentProcessId());
}

}  // namespace
}  // namespace gui_test
