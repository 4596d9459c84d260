// The X11 back end: the program's top-level windows as real X windows on the
// display that DISPLAY names.
//
// - Each top-level window is an X window at its screen rect. Layered windows
//   (WS_EX_LAYERED) get a depth-32 ARGB visual when the server has one, so a
//   compositing manager blends their premultiplied pixels; the others use
//   the default visual and show the image's colours. Owned WS_POPUP windows
//   (menus, tooltips, drop-downs, the shadow) are override-redirect; an
//   unowned WS_POPUP window is managed but asks for no decoration.
// - The window region becomes the bounding shape (XShape); a click-through
//   window gets an empty input shape.
// - The presented image goes to the window with XPutImage and is kept to
//   answer Expose.
// - X events feed the window system's input path (input_events.h): motion,
//   buttons, the wheel (buttons 4 and 5), keys with their text, crossing and
//   keyboard focus. Pointer positions are taken relative to the X window and
//   placed on the window's rect as the window system knows it, so a window
//   manager that moves a frame does not shift hit testing. The close button
//   of a window manager's frame posts WM_CLOSE.
//
// Time and waiting: the back end is also the window clock (real time). A
// message loop with nothing to do waits in WaitIdle on the X connection and
// a wake pipe, and handles what arrives there before it looks at its queue
// again; Wake (any thread) writes the pipe.
//
// Screen: the screen's size, physical size and work area are read when the
// back end opens and again when the root window's _NET_WORKAREA changes (an
// event the UI thread handles); Screen gives the values kept, so it costs no
// round trip to the server and may be called from any thread (the analytics
// parameters ask for every event, on whatever thread reports).
//
// Threads: like the window system's input state, the back end serves one UI
// thread, the one that owns the windows, and only that thread uses the X
// connection. Wake (the pipe), Now and Screen may be called from any thread.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "os/base/scoped.h"
#include "os/gui/backend/backend.h"
#include "os/gui/window/clock.h"

namespace os::gui {

namespace x11 {
void CloseFd(int fd);
void CloseDisplay(void* display);  // XCloseDisplay
}  // namespace x11

class X11Backend final : public Backend, public Clock {
 public:
  // Connects to the display (null: DISPLAY). Null when it cannot be opened,
  // with the reason in *error when given.
  static std::unique_ptr<X11Backend> Open(const char* display_name = nullptr, std::string* error = nullptr);
  ~X11Backend() override;
  X11Backend(const X11Backend&) = delete;
  X11Backend& operator=(const X11Backend&) = delete;

  // Backend, UI thread (Wake and Screen: any thread).
  ScreenInfo Screen() override;
  void TopLevelChanged(HWND hwnd, const TopLevelState& state, bool destroyed) override;
  void Present(HWND hwnd, const RECT& screen_rect, const ImageView& image, HRGN shape) override;
  void SetCursor(int cursor_id) override;
  // The window's _NET_WM_ICON holds its big icon, then its small one.
  void IconChanged(HWND hwnd, bool big, const ImageView* image) override;
  void Wake() override;

  // Clock: Now from any thread, WaitIdle on the UI thread.
  std::uint64_t Now() override;
  bool WaitIdle(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, std::uint64_t deadline) override;

  // Handles the X events that have arrived, without waiting; returns how
  // many. UI thread.
  int DispatchPending();
  // What the screen shows in `area` (screen coordinates, clipped to the
  // screen), after the server has drawn everything asked of it: B, G, R, A
  // with alpha 255, top row first, stride width * 4; empty when nothing of
  // the area is on the screen. For screenshots and tests.
  std::vector<std::uint8_t> ReadScreen(RECT* area);
  // The X window showing a top-level window (0 when none), for tests that
  // look at the display.
  unsigned long XWindowOf(HWND hwnd) const;
  // The display connection (Display*), for tests.
  void* display() const { return display_.get(); }

 private:
  struct Shown;
  struct Atoms;
  using ScopedDisplay = Scoped<void*, x11::CloseDisplay>;
  using ScopedFd = Scoped<int, x11::CloseFd, -1>;

  X11Backend(ScopedDisplay display, ScopedFd wake_read, ScopedFd wake_write);
  Shown* Find(unsigned long xwindow);
  void ApplyIcons(Shown& s);
  // Makes the X window of a window about to be shown, or makes it again when
  // its visual or override-redirect no longer fits the window's state;
  // returns whether it made one.
  bool Realize(Shown& s);
  void ApplyShape(Shown& s);
  void PutImage(Shown& s);
  unsigned long CursorFor(int cursor_id);
  void Handle(const void* xevent);
  void DrainWake();
  // The screen's values as the server gives them now (a round trip).
  ScreenInfo QueryScreen();

  ScopedDisplay display_;  // Display*
  ScopedFd wake_read_;
  ScopedFd wake_write_;
  std::unique_ptr<Atoms> atoms_;
  bool has_shape_ = false;                          // the server has the shape extension
  void* argb_visual_ = nullptr;                     // Visual* of depth 32, or null
  std::map<HWND, std::unique_ptr<Shown>> windows_;  // UI thread
  std::map<int, unsigned long> cursors_;            // X cursors by cursor id; UI thread
  int cursor_id_ = 32512;                           // UI thread
  std::mutex screen_mutex_;
  ScreenInfo screen_;  // guarded by screen_mutex_; written on the UI thread
};

// Installs an X11 back end as the window system's back end and clock for its
// lifetime (as HeadlessDriver does for tests).
class X11Display {
 public:
  explicit X11Display(std::unique_ptr<X11Backend> backend);
  ~X11Display();
  X11Display(const X11Display&) = delete;
  X11Display& operator=(const X11Display&) = delete;
  X11Backend& backend() { return *backend_; }

 private:
  std::unique_ptr<X11Backend> backend_;
};

}  // namespace os::gui
