// The headless back end of a whole program driven from outside: another
// process (a test, the screenshot script) clicks and types into the
// program's windows, reads what they show and asks the program questions,
// over a Unix-domain stream socket that the driver listens on and the
// program connects to when it starts.
//
// Why it differs from the in-process test driver (headless/driver.h): the
// program runs its own message loops on the real clock, and its install
// thread and peers take real time, so nothing here moves time. Input and
// reads happen only when the UI thread's loop has nothing to do (WaitIdle),
// so every command sees the windows as painted after the messages before it.
//
// Protocol: one request line (UTF-8, "\n"-terminated) from the driver, one
// reply line from the program, in turn. Replies start with "ok" or "error".
//   windows                   ok <n>, then n lines
//                             "<hwnd> <visible 0|1> <left> <top> <right> <bottom> <class> <presented>",
//                             top-level windows, topmost first (hwnd in hex; presented:
//                             how many images the window has presented)
//   move <x> <y>              pointer moves (screen coordinates)
//   click <x> <y>             pointer moves there, left button down and up
//   key <vk>                  the key down and up
//   char <code>               one character to the focus window
//   png <file> [<hwnd>]       the screen composite (or one window's rect with a
//                             16-pixel margin) over a grey desktop, as a PNG file
//   ask <text>                "ok <answer>" from the question handler, or "error"
//                             when none is set
//   icon <hwnd>               "ok <width> <height> <pixel>" of the window's big icon
//                             (pixel: its centre, premultiplied, as hex AARRGGBB),
//                             "ok none" when it has none
// Pixels of "png": the desktop is 0xE8 grey, windows are blended on it with
// their alpha (premultiplied source-over).
//
// End of the driver: when the connection closes, nobody can click the
// program's windows any more, so the program ends at once with exit code 1
// rather than wait for ever.
//
// Threads: Wake and Now from any thread; everything else on the UI thread.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "os/base/scoped.h"
#include "os/gui/headless/headless_backend.h"
#include "os/gui/window/clock.h"

namespace os::gui {

namespace remote {
void CloseFd(int fd);
}

class RemoteHeadless final : public Backend, public Clock {
 public:
  // Connects to the driver's socket (a host path); null with the reason in
  // *error when that fails.
  static std::unique_ptr<RemoteHeadless> Connect(const std::string& socket_path, std::string* error);
  ~RemoteHeadless() override;
  RemoteHeadless(const RemoteHeadless&) = delete;
  RemoteHeadless& operator=(const RemoteHeadless&) = delete;

  // The answer to "ask <text>" (UI thread). Replaced by a later call.
  using QuestionHandler = std::function<std::string(const std::string& question)>;
  void SetQuestionHandler(QuestionHandler handler) { question_ = std::move(handler); }

  ScreenInfo Screen() override { return images_.Screen(); }
  void TopLevelChanged(HWND hwnd, const TopLevelState& state, bool destroyed) override;
  void Present(HWND hwnd, const RECT& screen_rect, const ImageView& image, HRGN shape) override;
  void SetCursor(int cursor_id) override { images_.SetCursor(cursor_id); }
  void IconChanged(HWND hwnd, bool big, const ImageView* image) override { images_.IconChanged(hwnd, big, image); }
  void Wake() override;

  std::uint64_t Now() override;
  bool WaitIdle(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, std::uint64_t deadline) override;

  HeadlessBackend& images() { return images_; }

 private:
  using ScopedFd = Scoped<int, remote::CloseFd, -1>;
  RemoteHeadless(ScopedFd socket, ScopedFd wake_read, ScopedFd wake_write);
  // Reads what has arrived; runs every whole request line.
  void ServeRequests();
  std::string Run(const std::string& request);
  std::string ListWindows();
  std::string WritePng(const std::string& file, const std::string& hwnd_text);
  void DrainWake();

  HeadlessBackend images_;
  ScopedFd socket_;
  ScopedFd wake_read_;
  ScopedFd wake_write_;
  std::string pending_;  // bytes of a request line not yet complete
  QuestionHandler question_;
};

// Installs a remote headless back end as the window system's back end and
// clock for its lifetime.
class RemoteHeadlessDisplay {
 public:
  explicit RemoteHeadlessDisplay(std::unique_ptr<RemoteHeadless> backend);
  ~RemoteHeadlessDisplay();
  RemoteHeadlessDisplay(const RemoteHeadlessDisplay&) = delete;
  RemoteHeadlessDisplay& operator=(const RemoteHeadlessDisplay&) = delete;
  RemoteHeadless& backend() { return *backend_; }

 private:
  std::unique_ptr<RemoteHeadless> backend_;
};

}  // namespace os::gui
