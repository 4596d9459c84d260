// The test driver of the headless back end. Constructing it installs a
// headless back end and a virtual clock for the process; destroying it puts
// the real clock back and removes the back end and the message spy.
//
// Input goes in through the window system's real path (hit testing,
// WM_NCHITTEST, WM_SETCURSOR, capture, tracking) and is queued; PumpUntilIdle
// delivers it. Nested loops (modal loops, the caption move and border size
// loops) take their input from WhenIdle steps. Everything is called on the
// UI thread (the test's).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "os/gui/headless/headless_backend.h"
#include "os/gui/headless/virtual_clock.h"
#include "os/gui/window/input_events.h"
#include "os/gui/window/spy.h"

namespace os::gui {

class HeadlessDriver {
 public:
  explicit HeadlessDriver(ScreenInfo screen = {});
  ~HeadlessDriver();
  HeadlessDriver(const HeadlessDriver&) = delete;
  HeadlessDriver& operator=(const HeadlessDriver&) = delete;

  HeadlessBackend& backend() { return backend_; }
  VirtualClock& clock() { return clock_; }

  // Failures (a loop that never idles, a loop stalled with nothing to do).
  // The default prints the text and aborts; tests route it to ADD_FAILURE.
  void SetFailureHandler(std::function<void(const std::string&)> handler);

  // Input, screen coordinates.
  void MouseMove(int x, int y);
  void MouseDown(int x, int y, MouseButton button = MouseButton::kLeft);
  void MouseUp(int x, int y, MouseButton button = MouseButton::kLeft);
  void Click(int x, int y, MouseButton button = MouseButton::kLeft);
  void Wheel(int x, int y, int delta);
  void KeyDown(int vk);
  void KeyUp(int vk);
  void Key(int vk);  // down and up
  void Char(wchar_t ch);

  // Runs TranslateMessage and DispatchMessageW until nothing is left to
  // deliver; returns how many messages ran. More than `limit` is reported as
  // a loop that never idles. A WM_QUIT stops the pump and is remembered.
  int PumpUntilIdle(int limit = 10000);
  // Moves the virtual clock by ms, stopping at every timer and hover
  // deadline on the way to pump what became due, and pumps at the end.
  void Advance(std::uint64_t ms);
  // A step run by a nested loop when it has nothing to do.
  void WhenIdle(std::function<void()> step) { clock_.WhenIdle(std::move(step)); }

  // The quit code of a WM_QUIT that ended a pump, or -1.
  int quit_code() const { return quit_code_; }

  // Message spy: every message handed to a window procedure from now on.
  void StartSpy();
  std::vector<SpyRecord> TakeSpy();

  HWND focus() const;
  HWND capture() const;
  HWND active() const;
  int cursor() const { return backend_.cursor_id(); }

 private:
  void Fail(const std::string& what);

  HeadlessBackend backend_;
  VirtualClock clock_;
  std::function<void(const std::string&)> fail_;
  std::vector<SpyRecord> spy_;
  int quit_code_ = -1;
};

}  // namespace os::gui
