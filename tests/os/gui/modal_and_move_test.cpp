// Nested loops of the window system and of the library on top of it: the
// caption move and border size loops, and a modal loop over a disabled owner.
#include <gtest/gtest.h>

#include "tests/os/gui/gui_fixture.h"

namespace gui_test {
namespace {

// Fixture that adds a skinned hit test and a per-window message log on top of GuiTest; the tests
// call SkinnedHitTest before driving the mouse, so the log covers the whole loop.
class ModalTest : public GuiTest {
 protected:
  // Caption over the top 30 pixels, a 5-pixel bottom-right size corner.
  void SkinnedHitTest(HWND hwnd) {
    // The handler returns a value only for the two messages it shapes and std::nullopt for all
    // others.
    On([this, hwnd](HWND h, UINT msg, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
      // Every message for hwnd is logged before any early return, so seen_ also holds each
      // WM_NCHITTEST and WM_GETMINMAXINFO.
      if (h == hwnd) seen_.push_back(msg);
      if (h == hwnd && msg == WM_NCHITTEST) {
        RECT r;
        GetWindowRect(h, &r);
        const int x = GET_X_LPARAM(l), y = GET_Y_LPARAM(l);
        // The corner is tested before the caption; for the window at {100, 100, 400, 300} it is x
        // >= 395 and y >= 295, and the caption is y < 130.
        if (x >= r.right - 5 && y >= r.bottom - 5) return HTBOTTOMRIGHT;
        if (y < r.top + 30) return HTCAPTION;
        return HTCLIENT;
      }
      if (h == hwnd && msg == WM_GETMINMAXINFO) {
        // The 150 x 100 floor is what the border size test expects the size loop to clamp to.
        reinterpret_cast<MINMAXINFO*>(l)->ptMinTrackSize = POINT{150, 100};
        return 0;
      }
      (void)w;
      return std::nullopt;
    });
  }
  RECT Rect(HWND h) {
    RECT r;
    GetWindowRect(h, &r);
    return r;
  }
  // Messages sent to the hooked window, in arrival order; tests clear it between phases.
  std::vector<UINT> seen_;
};

// Turns a RECT into a vector so that EXPECT_EQ can compare and print all four edges at once.
std::vector<int> V(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

TEST_F(ModalTest, CaptionDragMovesTheWindowAndEndsWithExitSizeMove) {
  HWND hwnd = Make(WS_POPUP | WS_VISIBLE, {100, 100, 400, 300});
  SkinnedHitTest(hwnd);
  // (150, 110) lies in the caption band, so the press starts the move loop rather than a client
  // click.
  driver_.MouseDown(150, 110);
  // Each idle step runs only after the previous input has drained, so the loop sees two separate
  // moves, of (20, 15) and then (20, 15).
  driver_.WhenIdle([&] { driver_.MouseMove(170, 125); });
  driver_.WhenIdle([&] { driver_.MouseMove(190, 140); });
  driver_.WhenIdle([&] { driver_.MouseUp(190, 140); });
  driver_.PumpUntilIdle();
  // The total drag is (40, 30), so 100 + 40 = 140 and 100 + 30 = 130.
  EXPECT_EQ(V(Rect(hwnd)), (std::vector<int>{140, 130, 440, 330}));
  EXPECT_EQ(driver_.capture(), nullptr);
  ASSERT_FALSE(seen_.empty());
  // Counting starts at WM_ENTERSIZEMOVE, so messages from before the loop are not included.
  auto enter = std::find(seen_.begin(), seen_.end(), WM_ENTERSIZEMOVE);
  ASSERT_NE(enter, seen_.end());
  EXPECT_EQ(std::count(enter, seen_.end(), WM_MOVING), 2);
  EXPECT_EQ(std::count(enter, seen_.end(), WM_MOVE), 2);
  EXPECT_EQ(std::count(enter, seen_.end(), WM_SIZE), 0);
  EXPECT_EQ(seen_.back(), WM_EXITSIZEMOVE);
  EXPECT_FALSE(driver_.clock().HasIdleSteps());

  // Escape puts the window back where the drag started.
  seen_.clear();
  RECT moved_away{};
  // The press lands on the same caption point of the moved window: y 140 is below 130 + 30 = 160.
  driver_.MouseDown(150 + 40, 110 + 30);
  driver_.WhenIdle([&] { driver_.MouseMove(400, 400); });
  driver_.WhenIdle([&] {
    moved_away = Rect(hwnd);
    driver_.Key(VK_ESCAPE);
  });
  driver_.PumpUntilIdle();
  // The move to (400, 400) is an offset of (210, 260) from the press, so 140 + 210 = 350 and 130 +
  // 260 = 390.
  EXPECT_EQ(V(moved_away), (std::vector<int>{350, 390, 650, 590}));
  EXPECT_EQ(V(Rect(hwnd)), (std::vector<int>{140, 130, 440, 330}));
  EXPECT_NE(std::find(seen_.begin(), seen_.end(), WM_EXITSIZEMOVE), seen_.end());
}

TEST_F(ModalTest, BorderSizeLoopKeepsTheMinimumTrackSize) {
  HWND hwnd = Make(WS_POPUP | WS_VISIBLE, {100, 100, 400, 300});
  SkinnedHitTest(hwnd);
  std::vector<LPARAM> sizes;
  // (398, 298) falls inside the 5-pixel corner, so the press starts a bottom-right size loop.
  driver_.MouseDown(398, 298);
  driver_.WhenIdle([&] { driver_.MouseMove(448, 318); });
  // Moving to (48, 48) would put the right and bottom edges above and left of the top-left corner;
  // the minimum track size holds them at 100 + 150 and 100 + 100.
  driver_.WhenIdle([&] { driver_.MouseMove(48, 48); });
  driver_.WhenIdle([&] { driver_.MouseUp(48, 48); });
  driver_.PumpUntilIdle();
  EXPECT_EQ(V(Rect(hwnd)), (std::vector<int>{100, 100, 250, 200}));  // 150 x 100 at least
  EXPECT_NE(std::find(seen_.begin(), seen_.end(), WM_SIZING), seen_.end());
  EXPECT_EQ(seen_.back(), WM_EXITSIZEMOVE);
  RECT client;
  GetClientRect(hwnd, &client);
  // The expected client width equals the window width of 150.
  EXPECT_EQ(client.right, 150);
}

TEST_F(ModalTest, QuitDuringAMoveLoopEndsItAndReachesTheOuterLoop) {
  HWND hwnd = Make(WS_POPUP | WS_VISIBLE, {100, 100, 400, 300});
  SkinnedHitTest(hwnd);
  driver_.MouseDown(150, 110);
  // The quit is posted from inside the move loop; the test expects the loop to end with
  // WM_EXITSIZEMOVE and release capture, and the code 9 to reach the outer loop.
  driver_.WhenIdle([] { PostQuitMessage(9); });
  driver_.PumpUntilIdle();
  EXPECT_EQ(driver_.quit_code(), 9);
  EXPECT_EQ(seen_.back(), WM_EXITSIZEMOVE);
  EXPECT_EQ(driver_.capture(), nullptr);
}

// The library's modal loop: disable the owner, show the dialog, pump until
// the dialog is gone, enable the owner again.
TEST_F(ModalTest, ADisabledOwnerGetsNoInputDuringAModalLoop) {
  HWND owner = Make(WS_POPUP | WS_VISIBLE, {0, 0, 300, 300});
  HWND dialog = Make(WS_POPUP, {400, 0, 600, 200}, owner);
  std::vector<std::pair<HWND, UINT>> input;
  std::vector<LRESULT> owner_cursor_codes;
  On([&](HWND h, UINT msg, WPARAM, LPARAM l) -> std::optional<LRESULT> {
    // Only mouse and keyboard input ranges are recorded, so WM_SETCURSOR and hit tests do not show
    // up in input.
    if ((msg >= WM_MOUSEMOVE && msg <= WM_MOUSEWHEEL) || (msg >= WM_KEYDOWN && msg <= WM_SYSCHAR)) {
      input.emplace_back(h, msg);
    }
    // LOWORD holds the hit-test code; the cast through SHORT keeps HTERROR negative instead of
    // 65534.
    if (msg == WM_SETCURSOR && h == owner) owner_cursor_codes.push_back(static_cast<SHORT>(LOWORD(l)));
    if (h == dialog && msg == WM_LBUTTONUP) PostMessageW(dialog, WM_CLOSE, 1, 0);
    // The modal loop runs nested inside the owner's WM_USER handler and returns only after the
    // dialog is destroyed.
    if (h == owner && msg == WM_USER) {
      EnableWindow(owner, FALSE);
      ShowWindow(dialog, SW_SHOWNORMAL);
      MSG m;
      // IsWindow ends the loop once WM_CLOSE has destroyed the dialog, and GetMessageW returning
      // zero on WM_QUIT also ends it.
      while (IsWindow(dialog) && GetMessageW(&m, nullptr, 0, 0)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
      }
      // Enabling before SetFocus matters, because a disabled window cannot take the focus.
      EnableWindow(owner, TRUE);
      SetFocus(owner);
      return 0;
    }
    return std::nullopt;
  });
  // Posting rather than sending starts the modal loop from inside the driver's pump.
  PostMessageW(owner, WM_USER, 0, 0);
  driver_.WhenIdle([&] {
    EXPECT_EQ(driver_.focus(), dialog);
    // These three inputs aim at the disabled owner; only the key reaches a window, the focused
    // dialog.
    driver_.Click(50, 50);
    driver_.Wheel(50, 50, WHEEL_DELTA);
    driver_.Key('X');
  });
  // The click at (450, 50) is on the dialog; its button-up posts WM_CLOSE and ends the loop.
  driver_.WhenIdle([&] { driver_.Click(450, 50); });
  driver_.PumpUntilIdle();

  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(driver_.focus(), owner);
  for (const auto& [h, msg] : input) EXPECT_NE(h, owner) << MessageName(msg);
  // The test expects exactly two WM_SETCURSOR messages to the owner while it is disabled, each
  // with HTERROR.
  EXPECT_EQ(owner_cursor_codes, (std::vector<LRESULT>{HTERROR, HTERROR}));
  // WM_CHAR appears because the nested loop calls TranslateMessage, and the key comes before the
  // click because it was queued first.
  const std::vector<std::pair<HWND, UINT>> dialog_input = {
      {dialog, WM_KEYDOWN}, {dialog, WM_CHAR}, {dialog, WM_KEYUP}, {dialog, WM_LBUTTONDOWN}, {dialog, WM_LBUTTONUP}};
  EXPECT_EQ(input, dialog_input);
}

}  // namespace
}  // namespace gui_test
