// Pointer and keyboard input through the real hit-test path.
#include <gtest/gtest.h>

#include "os/gui/window/raster_hooks.h"
#include "tests/os/gui/gui_fixture.h"

namespace gui_test {
namespace {

// One recorded message: the window it went to, its number and both parameters exactly as the
// window procedure received them.
struct Received {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

// Tests call Record once, then drive input and read got_ back through Of. hit_ and on_message_ can
// be changed between steps, because the installed handler reads them on every message.
class InputTest : public GuiTest {
 protected:
  // Records input messages and answers WM_NCHITTEST per window from `hit`
  // (default: DefWindowProcW); non-client button presses are swallowed so
  // that no move loop starts.
  void Record() {
    // WM_NCHITTEST is answered before anything else, so a window listed in hit_ never reaches
    // default hit testing. WM_NCHITTEST is not in the recorded set, so it never appears in got_.
    On([this](HWND h, UINT msg, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
      if (msg == WM_NCHITTEST && hit_.count(h)) return hit_[h];
      // Despite the name, the recorded set also covers the keyboard range WM_KEYDOWN..WM_SYSCHAR
      // and WM_CAPTURECHANGED, so one log holds every input message in arrival order.
      const bool mouse = (msg >= WM_MOUSEMOVE && msg <= WM_MOUSEWHEEL) ||
                         (msg >= WM_NCMOUSEMOVE && msg <= WM_NCMBUTTONDBLCLK) || msg == WM_MOUSEHOVER ||
                         msg == WM_MOUSELEAVE || msg == WM_SETCURSOR || (msg >= WM_KEYDOWN && msg <= WM_SYSCHAR) ||
                         msg == WM_CAPTURECHANGED;
      if (mouse) got_.push_back({h, msg, w, l});
      // This return comes after recording, so non-client presses still show up in got_.
      // on_message_ never sees them.
      if (msg >= WM_NCLBUTTONDOWN && msg <= WM_NCMBUTTONDBLCLK) return 0;
      // on_message_ runs after recording, so a message is logged even when the test's handler
      // answers it. Returning nullopt leaves it to the default procedure.
      if (on_message_) {
        if (auto r = on_message_(h, msg, w, l)) return r;
      }
      return std::nullopt;
    });
  }
  // Keeps arrival order. An empty `only` means every recorded message of `h`, so Of(b).empty()
  // checks that `b` received no input at all.
  std::vector<Received> Of(HWND h, std::vector<UINT> only = {}) {
    std::vector<Received> out;
    for (const auto& r : got_) {
      if (r.hwnd == h && (only.empty() || std::find(only.begin(), only.end(), r.msg) != only.end())) out.push_back(r);
    }
    return out;
  }
  // A window is looked up with count() before operator[], so a window without an entry is not
  // given one and keeps default hit testing.
  std::map<HWND, LRESULT> hit_;
  std::vector<Received> got_;
  Handler on_message_;
};

// The window sits at (100, 100), so the point (150, 120) is (50, 20) in client coordinates. Each
// case runs a move and a press there under a different forced hit code.
TEST_F(InputTest, HitCodeDecidesTheMessageKind) {
  struct Case {
    LRESULT ht;
    UINT move, down;
    bool delivered;
  };
  // HTNOWHERE still yields WM_SETCURSOR for both events but no mouse message at all.
  const std::vector<Case> cases = {{HTCLIENT, WM_MOUSEMOVE, WM_LBUTTONDOWN, true},
                                   {HTCAPTION, WM_NCMOUSEMOVE, WM_NCLBUTTONDOWN, true},
                                   {HTBOTTOMRIGHT, WM_NCMOUSEMOVE, WM_NCLBUTTONDOWN, true},
                                   {HTNOWHERE, 0, 0, false}};
  HWND hwnd = Make(WS_POPUP | WS_VISIBLE, {100, 100, 300, 200});
  Record();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ht);
    hit_[hwnd] = c.ht;
    got_.clear();
    driver_.MouseMove(150, 120);
    driver_.MouseDown(150, 120);
    driver_.PumpUntilIdle();
    auto setcursor = Of(hwnd, {WM_SETCURSOR});
    // There is one WM_SETCURSOR per mouse event, the move and then the press, whatever the hit
    // code.
    ASSERT_EQ(setcursor.size(), 2u);
    // LOWORD is unsigned, so the cast turns the low word back into a signed hit code before
    // comparing.
    EXPECT_EQ(static_cast<SHORT>(LOWORD(setcursor[0].lParam)), c.ht);  // hit code in the low word
    EXPECT_EQ(HIWORD(setcursor[0].lParam), WM_MOUSEMOVE);              // the mouse message in the high word
    EXPECT_EQ(HIWORD(setcursor[1].lParam), WM_LBUTTONDOWN);
    auto input = Of(hwnd, {WM_MOUSEMOVE, WM_NCMOUSEMOVE, WM_LBUTTONDOWN, WM_NCLBUTTONDOWN});
    if (!c.delivered) {
      EXPECT_TRUE(input.empty());
    } else {
      ASSERT_EQ(input.size(), 2u);
      EXPECT_EQ(input[0].msg, c.move);
      EXPECT_EQ(input[1].msg, c.down);
      if (c.ht == HTCLIENT) {
        // (150 - 100, 120 - 100) = (50, 20).
        EXPECT_EQ(input[1].lParam, MAKELPARAM(50, 20));  // client coordinates
        EXPECT_EQ(input[1].wParam, MK_LBUTTON);
      } else {
        // Non-client messages carry the hit code in wParam instead of key flags.
        EXPECT_EQ(static_cast<LRESULT>(input[1].wParam), c.ht);
        EXPECT_EQ(input[1].lParam, MAKELPARAM(150, 120));  // screen coordinates
      }
    }
    // The release leaves no button down for the next case.
    driver_.MouseUp(150, 120);
    driver_.Advance(1000);  // no double click into the next case
  }
}

// Traces the four points. At (20, 20), inside shaped's region, the answer is shaped. At (70, 20),
// inside shaped's rectangle but outside its region, the point falls through to below. At (150,
// 150), on the layered, transparent window, it also falls through to below. At (150, 50), on
// below's disabled child, the answer is the parent.
TEST_F(InputTest, ZOrderRegionsClickThroughAndDisabledChildren) {
  // A fake region type: the raster layer's regions are opaque to the window
  // system, which only asks the registered point test.
  struct Rgn {
    RECT r;
  };
  os::gui::RasterHooks hooks;
  // The HRGN is just the address of an Rgn. The test is half-open, so x = 50 already lies outside
  // left_half.
  hooks.region_contains = [](HRGN rgn, int x, int y) {
    const RECT& r = reinterpret_cast<Rgn*>(rgn)->r;
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
  };
  os::gui::SetRasterHooks(hooks);
  Rgn left_half{{0, 0, 50, 100}};

  HWND below = Make(WS_POPUP | WS_VISIBLE, {0, 0, 200, 200});
  HWND shaped = Make(WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
  HWND through = Make(WS_POPUP | WS_VISIBLE, {100, 100, 200, 200}, nullptr, WS_EX_LAYERED | WS_EX_TRANSPARENT);
  HWND child = Make(WS_CHILD | WS_VISIBLE | WS_DISABLED, {110, 10, 190, 90}, below);
  os::gui::SetWindowShape(shaped, reinterpret_cast<HRGN>(&left_half), FALSE);

  struct Case {
    int x, y;
    HWND expected;
  };
  const std::vector<Case> cases = {{20, 20, shaped}, {70, 20, below}, {150, 150, below}, {150, 50, below}};
  for (const Case& c : cases) {
    EXPECT_EQ(WindowFromPoint(POINT{c.x, c.y}), c.expected) << c.x << "," << c.y;
  }
  // (500, 500) lies outside every window, so no window is found.
  EXPECT_EQ(WindowFromPoint(POINT{500, 500}), nullptr);
  (void)through;
  (void)child;
  os::gui::SetWindowShape(shaped, nullptr, FALSE);
  os::gui::SetRasterHooks({});
}

// The hover wait runs 400 ms from TrackMouseEvent. A move that stays inside the hover box leaves
// that clock alone, so the message comes at 300 + 100 = 400 ms, not 400 ms after the move.
TEST_F(InputTest, HoverComesOnceAfter400msAndMovesInsideTheBoxDoNotRestartIt) {
  HWND hwnd = Make(WS_POPUP | WS_VISIBLE, {0, 0, 200, 200});
  Record();
  driver_.MouseMove(50, 50);
  driver_.PumpUntilIdle();
  TRACKMOUSEEVENT tme;
  tme.dwFlags = TME_HOVER | TME_LEAVE;
  tme.hwndTrack = hwnd;
  ASSERT_TRUE(TrackMouseEvent(&tme));
  driver_.Advance(300);
  // Two pixels off in each axis still counts as inside the box.
  driver_.MouseMove(52, 48);  // inside the hover box
  driver_.Advance(99);
  EXPECT_TRUE(Of(hwnd, {WM_MOUSEHOVER}).empty());
  driver_.Advance(1);
  auto hover = Of(hwnd, {WM_MOUSEHOVER});
  ASSERT_EQ(hover.size(), 1u);
  // The position is the pointer's at hover time. The window is at the origin, so client and screen
  // coordinates agree.
  EXPECT_EQ(hover[0].lParam, MAKELPARAM(52, 48));
  driver_.Advance(2000);
  // After the one WM_MOUSEHOVER, tracking stops until TrackMouseEvent is called again.
  EXPECT_EQ(Of(hwnd, {WM_MOUSEHOVER}).size(), 1u);  // one-shot

  // Re-armed, a move out of the box starts the wait again.
  ASSERT_TRUE(TrackMouseEvent(&tme));
  driver_.Advance(300);
  // (80, 80) is outside the box around (52, 48), so the 400 ms start again from here: nothing at
  // +399 ms, the second hover at +400 ms.
  driver_.MouseMove(80, 80);
  driver_.Advance(399);
  EXPECT_EQ(Of(hwnd, {WM_MOUSEHOVER}).size(), 1u);
  driver_.Advance(1);
  EXPECT_EQ(Of(hwnd, {WM_MOUSEHOVER}).size(), 2u);
}

// Only `a` is tracked. A move within `a` sends no leave. Crossing into `b` sends exactly one
// leave, even though a second move follows, and `b` only gets its two moves.
TEST_F(InputTest, LeaveWhenCrossingIntoAnotherWindowOnceAndAtOnceWhenNotOver) {
  HWND a = Make(WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
  HWND b = Make(WS_POPUP | WS_VISIBLE, {100, 0, 200, 100});
  Record();
  driver_.MouseMove(50, 50);
  TRACKMOUSEEVENT tme;
  tme.dwFlags = TME_LEAVE;
  tme.hwndTrack = a;
  ASSERT_TRUE(TrackMouseEvent(&tme));
  driver_.MouseMove(60, 50);
  driver_.PumpUntilIdle();
  EXPECT_TRUE(Of(a, {WM_MOUSELEAVE}).empty());
  driver_.MouseMove(150, 50);
  driver_.MouseMove(160, 50);
  driver_.PumpUntilIdle();
  EXPECT_EQ(Of(a, {WM_MOUSELEAVE}).size(), 1u);
  EXPECT_TRUE(Of(b, {WM_MOUSELEAVE}).empty());
  EXPECT_EQ(Of(b, {WM_MOUSEMOVE}).size(), 2u);

  // Tracking a window the pointer is not over reports the leave at once.
  ASSERT_TRUE(TrackMouseEvent(&tme));
  // The pointer is at (160, 50), over `b`, so re-arming tracking for `a` queues the leave at once.
  // That makes two in total.
  driver_.PumpUntilIdle();
  EXPECT_EQ(Of(a, {WM_MOUSELEAVE}).size(), 2u);
  // The pointer leaving every window (a crossing) ends tracking with a leave.
  tme.hwndTrack = b;
  ASSERT_TRUE(TrackMouseEvent(&tme));
  // No window is under the pointer after this, so `b`'s tracking ends with a leave.
  os::gui::DeliverPointerLeft();
  driver_.PumpUntilIdle();
  EXPECT_EQ(Of(b, {WM_MOUSELEAVE}).size(), 1u);
}

// `a` takes the capture on its press, so the moves to (250, 50) and (-20, -30) and the release all
// go to `a`, and `b` gets nothing. The handler's ReleaseCapture on WM_LBUTTONUP produces
// WM_CAPTURECHANGED.
TEST_F(InputTest, TheCaptorGetsMovesOutsideItsWindow) {
  HWND a = Make(WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
  HWND b = Make(WS_POPUP | WS_VISIBLE, {200, 0, 300, 100});
  Record();
  on_message_ = [](HWND h, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (msg == WM_LBUTTONDOWN) SetCapture(h);
    if (msg == WM_LBUTTONUP) ReleaseCapture();
    return std::nullopt;
  };
  driver_.MouseDown(50, 50);
  driver_.PumpUntilIdle();
  // SetCapture ran inside the dispatch of WM_LBUTTONDOWN, so the capture is in place by the time
  // the pump is idle.
  EXPECT_EQ(driver_.capture(), a);
  TRACKMOUSEEVENT tme;
  tme.dwFlags = TME_LEAVE;
  tme.hwndTrack = a;
  ASSERT_TRUE(TrackMouseEvent(&tme));
  driver_.MouseMove(250, 50);
  driver_.MouseMove(-20, -30);
  driver_.MouseUp(250, 60);
  driver_.PumpUntilIdle();
  auto moves = Of(a, {WM_MOUSEMOVE, WM_LBUTTONUP});
  ASSERT_EQ(moves.size(), 3u);
  // `a` is at the origin, so 250 is in client coordinates, past its 100-pixel width.
  EXPECT_EQ(GET_X_LPARAM(moves[0].lParam), 250);
  EXPECT_EQ(GET_X_LPARAM(moves[1].lParam), -20);  // signed 16-bit coordinates
  EXPECT_EQ(GET_Y_LPARAM(moves[1].lParam), -30);
  EXPECT_EQ(moves[2].msg, WM_LBUTTONUP);
  // The button is still held during the move, so its flag rides along.
  EXPECT_EQ(moves[1].wParam, MK_LBUTTON);
  EXPECT_TRUE(Of(b).empty());
  EXPECT_EQ(Of(a, {WM_CAPTURECHANGED}).size(), 1u);
  // The captor heard of no leave while it held the capture; the release
  // over another window ends the tracking with one.
  auto leaves = Of(a, {WM_MOUSELEAVE, WM_CAPTURECHANGED});
  ASSERT_EQ(leaves.size(), 2u);
  EXPECT_EQ(leaves[0].msg, WM_CAPTURECHANGED);
  EXPECT_EQ(leaves[1].msg, WM_MOUSELEAVE);
  EXPECT_EQ(driver_.capture(), nullptr);
  // With the capture gone, the hit test chooses the window again, and `b` gets this move.
  driver_.MouseMove(250, 50);
  driver_.PumpUntilIdle();
  EXPECT_EQ(Of(b, {WM_MOUSEMOVE}).size(), 1u);
}

// A press that hands the capture to another window while the release is
// already queued: the release goes to the window that holds the capture
// when it is fetched, in that window's client coordinates.
TEST_F(InputTest, AQueuedReleaseGoesToTheWindowThatTookTheCaptureMeanwhile) {
  HWND a = Make(WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
  HWND b = Make(WS_POPUP | WS_VISIBLE, {200, 0, 300, 100});
  Record();
  // Click queues the press and the release together. `a`'s press hands the capture to `b` before
  // the release is fetched.
  on_message_ = [b](HWND h, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (h != b && msg == WM_LBUTTONDOWN) SetCapture(b);
    if (msg == WM_LBUTTONUP) ReleaseCapture();
    return std::nullopt;
  };
  driver_.Click(50, 60);
  driver_.PumpUntilIdle();
  // `a` got only the press. The release is counted under `b`.
  EXPECT_EQ(Of(a, {WM_LBUTTONDOWN, WM_LBUTTONUP}).size(), 1u);
  auto up = Of(b, {WM_LBUTTONUP});
  ASSERT_EQ(up.size(), 1u);
  // The release happened at screen (50, 60). `b`'s client origin is (200, 0), so it arrives as (50
  // - 200, 60 - 0) = (-150, 60).
  EXPECT_EQ(GET_X_LPARAM(up[0].lParam), -150);
  EXPECT_EQ(GET_Y_LPARAM(up[0].lParam), 60);
  // `b`'s own WM_LBUTTONUP handler released the capture.
  EXPECT_EQ(driver_.capture(), nullptr);
}

// The limits shown by the cases: 500 ms still pairs and 501 ms does not, 2 pixels off in each axis
// pairs and 3 in either axis does not, and a class registered as NoDoubleClicks never pairs.
TEST_F(InputTest, DoubleClickNeedsTheClassStyleTheTimeAndTheBox) {
  ASSERT_NE(RegisterTestClass(L"NoDoubleClicks", &ScriptedProc), 0);
  struct Case {
    bool dblclks;
    std::uint64_t dt;
    int dx, dy;
    bool expected;
  };
  const std::vector<Case> cases = {{true, 100, 0, 0, true},  {true, 500, 0, 0, true},  {true, 501, 0, 0, false},
                                   {true, 100, 2, -2, true}, {true, 100, 3, 0, false}, {true, 100, 0, -3, false},
                                   {false, 100, 0, 0, false}};
  Record();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dblclks << " " << c.dt << " " << c.dx << "," << c.dy);
    HWND hwnd =
        Make(WS_POPUP | WS_VISIBLE, {0, 0, 100, 100}, nullptr, 0, c.dblclks ? L"GuiTestWnd" : L"NoDoubleClicks");
    got_.clear();
    driver_.Click(50, 50);
    driver_.Advance(c.dt);
    driver_.Click(50 + c.dx, 50 + c.dy);
    driver_.Advance(10);
    driver_.Click(50 + c.dx, 50 + c.dy);  // a third press starts over
    driver_.PumpUntilIdle();
    std::vector<UINT> downs;
    // Only presses are kept. The releases Click also sends are left out.
    for (const auto& r : Of(hwnd, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK})) downs.push_back(r.msg);
    // Unpaired first presses leave the second to pair with the third.
    const std::vector<UINT> expected = !c.dblclks ? std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDOWN, WM_LBUTTONDOWN}
                                       : c.expected
                                           ? std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN}
                                           : std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK};
    EXPECT_EQ(downs, expected);
    DestroyWindow(hwnd);
    // The pause keeps this case's last click from pairing with the next window's first.
    driver_.Advance(1000);
  }
}

// The first visible window takes activation and focus once the loop has run. SW_SHOWNOACTIVATE
// shows `b` without taking either.
TEST_F(InputTest, FocusActivationAndShowWithoutActivation) {
  HWND a = Make(WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
  driver_.PumpUntilIdle();
  EXPECT_EQ(driver_.active(), a);
  EXPECT_EQ(driver_.focus(), a);
  Record();
  HWND b = Make(WS_POPUP, {200, 0, 300, 100});
  ShowWindow(b, SW_SHOWNOACTIVATE);
  EXPECT_TRUE(IsWindowVisible(b));
  EXPECT_EQ(driver_.active(), a);
  EXPECT_EQ(driver_.focus(), a);

  driver_.StartSpy();
  // SetFocus returns the window that had the focus. Giving it to an inactive top-level window
  // activates that window too.
  EXPECT_EQ(SetFocus(b), a);
  auto spy = driver_.TakeSpy();
  std::vector<std::string> order;
  for (const auto& r : spy) {
    if (r.message == WM_KILLFOCUS || r.message == WM_SETFOCUS || r.message == WM_ACTIVATE ||
        r.message == WM_NCACTIVATE) {
      // Labels each message as a: or b: and adds WM_ACTIVATE's state, so 0 means deactivated and 1
      // means activated.
      order.push_back((r.hwnd == a ? "a:" : "b:") + MessageName(r.message) +
                      (r.message == WM_ACTIVATE ? "(" + std::to_string(LOWORD(r.wParam)) + ")" : ""));
    }
  }
  // `a` is fully deactivated and loses focus before `b` hears anything.
  EXPECT_EQ(order, (std::vector<std::string>{"a:WM_NCACTIVATE", "a:WM_ACTIVATE(0)", "a:WM_KILLFOCUS", "b:WM_NCACTIVATE",
                                             "b:WM_ACTIVATE(1)", "b:WM_SETFOCUS"}));
  EXPECT_EQ(driver_.active(), b);

  // A click activates the window under it (WA_CLICKACTIVE) and the focus follows.
  driver_.StartSpy();
  // (50, 50) is over `a`, which is inactive at this point.
  driver_.Click(50, 50);
  spy = driver_.TakeSpy();
  bool click_activated = false;
  for (const auto& r : spy)
    click_activated |= r.hwnd == a && r.message == WM_ACTIVATE && LOWORD(r.wParam) == WA_CLICKACTIVE;
  EXPECT_TRUE(click_activated);
  EXPECT_EQ(driver_.focus(), a);

  // Disabling the focus window takes the focus away; a disabled window
  // cannot take it.
  EnableWindow(a, FALSE);
  // The focus is cleared rather than moved to another window.
  EXPECT_EQ(driver_.focus(), nullptr);
  // A disabled window cannot take the focus, so SetFocus returns nullptr and the focus stays
  // empty.
  EXPECT_EQ(SetFocus(a), nullptr);
  EXPECT_EQ(driver_.focus(), nullptr);
  EnableWindow(a, TRUE);
  // nullptr here is the previous focus, which was empty, not a failure.
  EXPECT_EQ(SetFocus(a), nullptr);
  EXPECT_EQ(driver_.focus(), a);
}

// The cursor comes from the class unless the hit code names a border. HTLEFT gives the horizontal
// sizing cursor.
TEST_F(InputTest, CursorComesFromTheClassOrTheBorderAndWheelPacksTheDelta) {
  ASSERT_NE(RegisterTestClass(L"HandCursor", &ScriptedProc, 0, LoadCursorW(nullptr, IDC_HAND)), 0);
  HWND hand = Make(WS_POPUP | WS_VISIBLE, {0, 0, 100, 100}, nullptr, 0, L"HandCursor");
  HWND sized = Make(WS_POPUP | WS_VISIBLE, {200, 0, 300, 100});
  Record();
  hit_[sized] = HTLEFT;
  driver_.MouseMove(50, 50);
  EXPECT_EQ(driver_.cursor(), 32649);  // IDC_HAND
  driver_.MouseMove(250, 50);
  EXPECT_EQ(driver_.cursor(), 32644);  // IDC_SIZEWE
  hit_.erase(sized);
  // With the override gone, default hit testing reports the client area, so the class cursor
  // applies.
  driver_.MouseMove(260, 50);
  EXPECT_EQ(driver_.cursor(), 32512);  // the test class's arrow

  got_.clear();
  driver_.KeyDown(VK_CONTROL);
  // The delta is packed into the high word of wParam as a signed 16-bit value: -120 is 0x10000 -
  // 120 = 0xFF88. Holding Ctrl puts MK_CONTROL in the low word.
  driver_.Wheel(50, 60, -WHEEL_DELTA);
  driver_.KeyUp(VK_CONTROL);
  driver_.PumpUntilIdle();
  auto wheel = Of(hand, {WM_MOUSEWHEEL});
  ASSERT_EQ(wheel.size(), 1u);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel[0].wParam), -120);
  EXPECT_EQ(HIWORD(wheel[0].wParam), 0xFF88);
  EXPECT_EQ(GET_KEYSTATE_WPARAM(wheel[0].wParam), MK_CONTROL);
  EXPECT_EQ(wheel[0].lParam, MAKELPARAM(50, 60));  // screen coordinates
}

}  // namespace
}  // namespace gui_test
