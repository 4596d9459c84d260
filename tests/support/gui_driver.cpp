/*
 * Drives the program's headless GUI over a Unix stream socket. The constructor binds and listens
 * on gui.sock inside the driver's own temporary folder, EnvEntry gives the program that address,
 * and Accept takes its single connection. Every query then goes through Request, which sends one
 * line and reads reply lines through buffer_, a buffer kept across calls. Windows, Control, Click,
 * Type and Png each build a text command and parse the "ok ..." reply, while WaitWindow and
 * WaitWindowGone poll Windows through WaitUntil. Once recv reports end or an error, conn_ becomes
 * -1 and each later Request returns an empty string at once.
 */
#include "tests/support/gui_driver.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <sstream>

#include "tests/support/wait.h"

namespace testing_support {

namespace {

// dir_ comes from mkdtemp, so each driver's socket path is distinct and is removed along with the
// folder.
std::string SocketPath(const TempDir& dir) { return (dir.path() / "gui.sock").string(); }

}  // namespace

GuiDriver::GuiDriver() {
  // SOCK_CLOEXEC keeps the listening socket out of the processes the test spawns.
  listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = SocketPath(dir_);
  // At most sizeof sun_path minus one characters are copied into the zeroed address, so the stored
  // path stays NUL-terminated.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  // A failure here only records a test failure and the object is still built; the problem then
  // shows as Accept returning false.
  if (listen_ < 0 || ::bind(listen_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_, 1) != 0) {
    ADD_FAILURE() << "cannot listen on " << path;
  }
}

// dir_ is destroyed after this body runs, so the descriptors are closed before the socket file's
// folder is removed.
GuiDriver::~GuiDriver() {
  if (conn_ >= 0) ::close(conn_);
  if (listen_ >= 0) ::close(listen_);
}

std::string GuiDriver::EnvEntry() const { return "KELVARS_GUI=headless:" + SocketPath(dir_); }

bool GuiDriver::Accept(std::chrono::milliseconds limit) {
  // Only a poll result of exactly one ready descriptor goes on to accept4, so a timeout (0) or an
  // error (-1) returns false.
  pollfd p{listen_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(limit.count())) != 1) return false;
  conn_ = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
  return conn_ >= 0;
}

// MSG_NOSIGNAL turns a send to a closed peer into an error return instead of SIGPIPE, and a short
// or failed send gives an empty reply. The deadline covers the whole reply, including every extra
// line of a windows listing.
std::string GuiDriver::Request(const std::string& line, std::vector<std::string>* more,
                               std::chrono::milliseconds limit) {
  if (conn_ < 0) return {};
  const std::string out = line + "\n";
  if (::send(conn_, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size())) return {};
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // A complete line already in buffer_ is returned first. Only when no newline is buffered does it
  // poll for the time left and append up to 4096 bytes, so bytes past the current line wait in
  // buffer_ for the next call. End of stream or a recv error closes conn_, but a timeout leaves
  // the connection open.
  auto read_line = [&](std::string* result) {
    for (;;) {
      const std::size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        *result = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return true;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{conn_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) != 1) return false;
      char buf[4096];
      const ssize_t n = ::recv(conn_, buf, sizeof buf, 0);
      if (n <= 0) {
        ::close(conn_);
        conn_ = -1;
        return false;
      }
      buffer_.append(buf, static_cast<std::size_t>(n));
    }
  };
  std::string first;
  if (!read_line(&first)) return {};
  // Only the exact request "windows" reads extra lines, and the number after "ok " says how many:
  // "ok 2" makes two more read_line calls appended to *more. atoi gives 0 for a malformed count,
  // so then no lines are read.
  if (more && first.rfind("ok ", 0) == 0 && line == "windows") {
    const int count = std::atoi(first.c_str() + 3);
    for (int i = 0; i < count; ++i) {
      std::string entry;
      if (!read_line(&entry)) return {};
      more->push_back(entry);
    }
  }
  return first;
}

// Any reply not starting with "ok", including the empty one from a timeout or a lost connection,
// gives an empty list.
std::vector<GuiWindow> GuiDriver::Windows() {
  std::vector<std::string> lines;
  if (Request("windows", &lines).rfind("ok", 0) != 0) return {};
  std::vector<GuiWindow> windows;
  for (const std::string& line : lines) {
    // Each line splits on whitespace into hwnd, visible flag, left, top, right, bottom and class;
    // "1a2b 1 0 0 640 480 Dialog" is a visible 640 by 480 window.
    std::istringstream in(line);
    GuiWindow w;
    int visible = 0;
    in >> w.hwnd >> visible >> w.left >> w.top >> w.right >> w.bottom >> w.window_class;
    w.visible = visible != 0;
    windows.push_back(w);
  }
  return windows;
}

// Returns the first visible match in listing order. The predicate also stops the wait once the
// connection is gone, and found then stays empty.
std::optional<GuiWindow> GuiDriver::WaitWindow(const std::string& window_class, std::chrono::milliseconds limit) {
  std::optional<GuiWindow> found;
  WaitUntil(
      [&] {
        for (const GuiWindow& w : Windows()) {
          if (w.visible && w.window_class == window_class) {
            found = w;
            return true;
          }
        }
        return !connected();
      },
      limit);
  return found;
}

// A lost connection counts as gone. So does a failed or timed-out listing, since Windows then
// returns an empty list.
bool GuiDriver::WaitWindowGone(const std::string& window_class, std::chrono::milliseconds limit) {
  return WaitUntil(
      [&] {
        if (!connected()) return true;
        for (const GuiWindow& w : Windows()) {
          if (w.visible && w.window_class == window_class) return false;
        }
        return true;
      },
      limit);
}

// "ok none" and any reply not starting with "ok " give nullopt.
std::optional<GuiControl> GuiDriver::Control(const GuiWindow& window, const std::string& name) {
  const std::string reply = Request("ask control " + window.hwnd + " " + name);
  if (reply.rfind("ok ", 0) != 0 || reply == "ok none") return std::nullopt;
  // The rectangle, the two flags, selected, value and bkimage are single words. The rest of the
  // line, with leading spaces skipped, becomes text, so only text may hold spaces.
  std::istringstream in(reply.substr(3));
  GuiControl c;
  int visible = 0, enabled = 0;
  in >> c.left >> c.top >> c.right >> c.bottom >> visible >> enabled >> c.selected >> c.value >> c.bkimage;
  c.visible = visible != 0;
  c.enabled = enabled != 0;
  std::getline(in >> std::ws, c.text);
  return c;
}

// The centre uses integer halving: a control from (10,20) to (110,60) is clicked at 60,40. Only an
// exact "ok" reply counts.
bool GuiDriver::Click(const GuiWindow& window, const std::string& name) {
  const std::optional<GuiControl> c = Control(window, name);
  if (!c || !c->visible) return false;
  return Request("click " + std::to_string((c->left + c->right) / 2) + " " +
                 std::to_string((c->top + c->bottom) / 2)) == "ok";
}

// Each wchar_t is sent as its unsigned number, so L'A' becomes "char 65". The replies are not
// checked.
void GuiDriver::Type(const std::wstring& text) {
  for (wchar_t ch : text) Request("char " + std::to_string(static_cast<unsigned>(ch)));
}

// Any reply beginning with "ok" counts as written.
bool GuiDriver::Png(const GuiWindow& window, const std::string& file) {
  return Request("png " + file + " " + window.hwnd).rfind("ok", 0) == 0;
}

}  // namespace testing_support
