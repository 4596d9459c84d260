/*
 * Stands in for a display and a user in tests: the constructor installs its own back end and
 * virtual clock for the process and sends clock stalls to Fail, and the destructor removes the
 * spy, the clock and the back end. The input methods pass screen points and keys to the window
 * system's delivery functions, which only queue messages. PumpUntilIdle runs what is queued, and
 * Advance alternates pumping with stepping the clock to each next deadline. Fail goes to the
 * test's handler when one is set, otherwise it prints and aborts.
 */
#include "os/gui/headless/driver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "os/gui/window/loop_state.h"
#include "os/gui/window/window_api.h"

namespace os::gui {

HeadlessDriver::HeadlessDriver(ScreenInfo screen) : backend_(screen) {
  SetBackend(&backend_);
  SetClock(&clock_);
  // A stalled nested loop is reported through the same path as a pump that never idles.
  clock_.SetStallHandler([this](const std::string& what) { Fail(what); });
}

HeadlessDriver::~HeadlessDriver() {
  // The spy lambda captures this and appends to spy_, so it is removed before the members it uses
  // are destroyed.
  SetMessageSpy({});
  SetClock(nullptr);
  SetBackend(nullptr);
}

void HeadlessDriver::SetFailureHandler(std::function<void(const std::string&)> handler) { fail_ = std::move(handler); }

// With a handler set, Fail returns to its caller, so callers such as PumpUntilIdle must stop by
// themselves afterwards.
void HeadlessDriver::Fail(const std::string& what) {
  if (fail_) {
    fail_(what);
    return;
  }
  std::fprintf(stderr, "headless driver: %s\n", what.c_str());
  std::abort();
}

void HeadlessDriver::MouseMove(int x, int y) { DeliverMouseMove(POINT{x, y}); }
void HeadlessDriver::MouseDown(int x, int y, MouseButton button) { DeliverMouseButton(POINT{x, y}, button, true); }
void HeadlessDriver::MouseUp(int x, int y, MouseButton button) { DeliverMouseButton(POINT{x, y}, button, false); }
void HeadlessDriver::Click(int x, int y, MouseButton button) {
  MouseDown(x, y, button);
  MouseUp(x, y, button);
}
void HeadlessDriver::Wheel(int x, int y, int delta) { DeliverMouseWheel(POINT{x, y}, delta); }
void HeadlessDriver::KeyDown(int vk) { DeliverKey(vk, true); }
void HeadlessDriver::KeyUp(int vk) { DeliverKey(vk, false); }
void HeadlessDriver::Key(int vk) {
  KeyDown(vk);
  KeyUp(vk);
}
void HeadlessDriver::Char(wchar_t ch) { DeliverChar(ch); }

// WM_QUIT is not counted. The limit check comes before dispatch: with limit 2 and three messages
// queued, two run, the third calls Fail and 3 is returned.
int HeadlessDriver::PumpUntilIdle(int limit) {
  int count = 0;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      quit_code_ = static_cast<int>(msg.wParam);
      return count;
    }
    if (++count > limit) {
      Fail("the message loop never became idle (more than " + std::to_string(limit) + " messages)");
      return count;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return count;
}

// Example: Now 1000, ms 50, timers due at 1010 and 1030: pump, set 1010, pump, set 1030, pump,
// then a deadline beyond 1050 ends the loop, the clock is set to 1050 and pumped once more.
void HeadlessDriver::Advance(std::uint64_t ms) {
  const std::uint64_t target = clock_.Now() + ms;
  for (;;) {
    PumpUntilIdle();
    const std::uint64_t next = NextDeadline();
    if (next > target) break;
    // max keeps the clock from going back when the next deadline is already overdue.
    clock_.Set(std::max(next, clock_.Now()));
  }
  clock_.Set(target);
  PumpUntilIdle();
}

void HeadlessDriver::StartSpy() {
  spy_.clear();
  SetMessageSpy([this](const SpyRecord& r) { spy_.push_back(r); });
}

// Swapping hands out what was recorded and leaves spy_ empty while the spy keeps recording.
std::vector<SpyRecord> HeadlessDriver::TakeSpy() {
  std::vector<SpyRecord> out;
  out.swap(spy_);
  return out;
}

HWND HeadlessDriver::focus() const { return GetFocus(); }
HWND HeadlessDriver::capture() const { return GetCapture(); }
HWND HeadlessDriver::active() const { return GetActiveWindow(); }

}  // namespace os::gui
