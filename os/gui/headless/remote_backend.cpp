/*
 * RemoteHeadless is both the back end and the clock. It passes display calls on to an embedded
 * HeadlessBackend, and whenever the UI loop idles it polls the driver's socket and a wake pipe.
 * ServeRequests, called from WaitIdle, splits what arrives into lines; Run answers each line with
 * one reply line before the next is handled. Connect builds the socket and the pipe.
 * RemoteHeadlessDisplay installs the object as the back end and clock for its own lifetime.
 */
#include "os/gui/headless/remote_backend.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <stb/stb_image_write.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "os/base/text.h"
#include "os/gui/window/input_events.h"
#include "os/gui/window/window_api.h"

namespace os::gui {

namespace remote {
void CloseFd(int fd) { ::close(fd); }
}  // namespace remote

namespace {

constexpr int kPngMargin = 16;
constexpr std::uint8_t kDesktopGrey = 0xE8;

// Loops over partial sends and retries EINTR. MSG_NOSIGNAL makes a closed peer return an error
// instead of raising SIGPIPE. A send that makes no progress or fails gives false.
bool SendAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Hex without a prefix, the form the "windows" reply prints and the png and icon requests read
// back with strtoull base 16.
std::string HwndText(HWND hwnd) { return fmt::format("{:x}", reinterpret_cast<std::uintptr_t>(hwnd)); }

}  // namespace

std::unique_ptr<RemoteHeadless> RemoteHeadless::Connect(const std::string& socket_path, std::string* error) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must fit in sun_path together with its terminating NUL, which the memcpy copies too.
  if (socket_path.empty() || socket_path.size() >= sizeof address.sun_path) {
    if (error) *error = "the driver's socket path is empty or too long";
    return nullptr;
  }
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  ScopedFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket || ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (error) *error = fmt::format("cannot connect to the driver at {}: {}", socket_path, std::strerror(errno));
    return nullptr;
  }
  int pipe_fds[2];
  // The ends are non-blocking, so Wake never blocks on a full pipe and DrainWake stops once the
  // pipe is empty. If this fails, ScopedFd closes the socket.
  if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    if (error) *error = "no wake pipe";
    return nullptr;
  }
  return std::unique_ptr<RemoteHeadless>(
      new RemoteHeadless(std::move(socket), ScopedFd(pipe_fds[0]), ScopedFd(pipe_fds[1])));
}

RemoteHeadless::RemoteHeadless(ScopedFd socket, ScopedFd wake_read, ScopedFd wake_write)
    : socket_(std::move(socket)), wake_read_(std::move(wake_read)), wake_write_(std::move(wake_write)) {}

RemoteHeadless::~RemoteHeadless() = default;

void RemoteHeadless::TopLevelChanged(HWND hwnd, const TopLevelState& state, bool destroyed) {
  images_.TopLevelChanged(hwnd, state, destroyed);
}

void RemoteHeadless::Present(HWND hwnd, const RECT& screen_rect, const ImageView& image, HRGN shape) {
  images_.Present(hwnd, screen_rect, image, shape);
}

// A single byte is enough to make the poll in WaitIdle return.
void RemoteHeadless::Wake() {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(wake_write_.get(), &byte, 1);  // a full pipe is awake already
}

// Reads until the non-blocking pipe is empty, so that old wake bytes do not end the next poll at
// once.
void RemoteHeadless::DrainWake() {
  char buf[64];
  while (::read(wake_read_.get(), buf, sizeof buf) > 0) {
  }
}

std::uint64_t RemoteHeadless::Now() { return RealClock().Now(); }

// A deadline of UINT64_MAX polls without a timeout, a past one polls with 0, and others are capped
// at 60000 ms (deadline now + 250 gives 250). Requests are served with the queue lock released,
// and the lock is taken again before returning true in every case.
bool RemoteHeadless::WaitIdle(std::unique_lock<std::mutex>& lock, std::condition_variable&, std::uint64_t deadline) {
  // Posts from other threads arrive through Wake, so the queue's lock is not
  // needed while waiting; input made by a request is queued under it.
  lock.unlock();
  int timeout = -1;
  if (deadline != UINT64_MAX) {
    const std::uint64_t now = Now();
    timeout = deadline <= now ? 0 : static_cast<int>(std::min<std::uint64_t>(deadline - now, 60'000));
  }
  pollfd fds[2] = {{socket_.get(), POLLIN, 0}, {wake_read_.get(), POLLIN, 0}};
  ::poll(fds, 2, timeout);
  DrainWake();
  // revents is also set on hang-up or error; recv then returns 0 or an error, and the process
  // ends.
  if (fds[0].revents != 0) ServeRequests();
  lock.lock();
  return true;
}

void RemoteHeadless::ServeRequests() {
  char buf[4096];
  // One recv per call; an incomplete line is kept in pending_. EAGAIN or EINTR means there is
  // nothing to read yet.
  const ssize_t n = ::recv(socket_.get(), buf, sizeof buf, MSG_DONTWAIT);
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
    std::fprintf(stderr, "the window driver has gone; nobody can use the windows any more: ending\n");
    // _Exit ends the process without running destructors or atexit handlers.
    std::_Exit(1);
  }
  if (n < 0) return;
  pending_.append(buf, static_cast<std::size_t>(n));
  std::size_t end;
  // Several lines in one read are answered in order; a trailing partial line waits for the next
  // read.
  while ((end = pending_.find('\n')) != std::string::npos) {
    const std::string request = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    if (!SendAll(socket_.get(), Run(request) + "\n")) std::_Exit(1);
  }
}

// Input requests only queue messages; the loop delivers them after WaitIdle returns, before the
// next idle wait reads further requests.
std::string RemoteHeadless::Run(const std::string& request) {
  std::istringstream in(request);
  std::string verb;
  in >> verb;
  if (verb == "windows") return ListWindows();
  if (verb == "move" || verb == "click") {
    POINT p{};
    if (!(in >> p.x >> p.y)) return "error usage: " + verb + " <x> <y>";
    DeliverMouseMove(p);
    // The pointer moves before the button, so hit testing and tracking see the point before the
    // press.
    if (verb == "click") {
      DeliverMouseButton(p, MouseButton::kLeft, true);
      DeliverMouseButton(p, MouseButton::kLeft, false);
    }
    return "ok";
  }
  if (verb == "key") {
    int vk = 0;
    if (!(in >> vk)) return "error usage: key <vk>";
    DeliverKey(vk, true);
    DeliverKey(vk, false);
    return "ok";
  }
  if (verb == "char") {
    unsigned code = 0;
    if (!(in >> code)) return "error usage: char <code>";
    // The code is narrowed to wchar_t, so values beyond its range are truncated.
    DeliverChar(static_cast<wchar_t>(code));
    return "ok";
  }
  if (verb == "png") {
    std::string file, hwnd;
    in >> file >> hwnd;
    if (file.empty()) return "error usage: png <file> [<hwnd>]";
    return WritePng(file, hwnd);
  }
  if (verb == "icon") {
    std::string hwnd_text;
    in >> hwnd_text;
    // Text with no hex digits parses as 0.
    const HWND hwnd = reinterpret_cast<HWND>(std::strtoull(hwnd_text.c_str(), nullptr, 16));
    const PresentedImage* icon = images_.Icon(hwnd, true);
    if (!icon || icon->width <= 0 || icon->height <= 0) return "ok none";
    const std::uint8_t* p =
        &icon->pixels[(static_cast<std::size_t>(icon->height / 2) * icon->width + icon->width / 2) * 4];
    return fmt::format("ok {} {} {:02X}{:02X}{:02X}{:02X}", icon->width, icon->height, p[3], p[2], p[1], p[0]);
  }
  if (verb == "ask") {
    if (!question_) return "error no question handler";
    std::string question;
    // Everything after the verb and the whitespace that follows it is the question, inner spaces
    // included.
    std::getline(in >> std::ws, question);
    std::string answer = question_(question);
    // Newlines are replaced so the reply stays a single line.
    std::replace(answer.begin(), answer.end(), '\n', ' ');
    return "ok " + answer;
  }
  return "error unknown request: " + verb;
}

std::string RemoteHeadless::ListWindows() {
  const std::vector<HWND>& order = images_.ZOrder();
  std::string out = fmt::format("ok {}", order.size());
  for (HWND hwnd : order) {
    // Every handle in ZOrder has a state, because TopLevelChanged updates the list and windows_
    // together.
    const TopLevelState* s = images_.TopLevel(hwnd);
    wchar_t name[256] = {};
    GetClassNameW(hwnd, name, 256);
    const PresentedImage* image = images_.Presented(hwnd);
    out += fmt::format("\n{} {} {} {} {} {} {} {}", HwndText(hwnd), s->visible ? 1 : 0, s->rect.left, s->rect.top,
                       s->rect.right, s->rect.bottom, WideToUtf8(name), image ? image->count : 0);
  }
  return out;
}

// Example: a window rect (10,10,110,60) with the 16-pixel margin gives (-6,-6,126,76), clamped to
// (0,0,126,76), a 126 by 76 image.
std::string RemoteHeadless::WritePng(const std::string& file, const std::string& hwnd_text) {
  const ScreenInfo screen = images_.Screen();
  const int sw = screen.screen.right - screen.screen.left;
  const int sh = screen.screen.bottom - screen.screen.top;
  RECT area = screen.screen;
  if (!hwnd_text.empty()) {
    const HWND hwnd = reinterpret_cast<HWND>(std::strtoull(hwnd_text.c_str(), nullptr, 16));
    const TopLevelState* s = images_.TopLevel(hwnd);
    if (!s) return "error no such window: " + hwnd_text;
    area = RECT{s->rect.left - kPngMargin, s->rect.top - kPngMargin, s->rect.right + kPngMargin,
                s->rect.bottom + kPngMargin};
  }
  area.left = std::max<LONG>(area.left, 0);
  area.top = std::max<LONG>(area.top, 0);
  area.right = std::min<LONG>(area.right, sw);
  area.bottom = std::min<LONG>(area.bottom, sh);
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  if (width <= 0 || height <= 0) return "error the area is off the screen";
  const std::vector<std::uint8_t> all = images_.Composite();
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = &all[(static_cast<std::size_t>(area.top + y) * sw + area.left + x) * 4];
      const unsigned inv = 255u - p[3];
      std::uint8_t* d = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      // p[2 - c] turns B, G, R into R, G, B. The desktop grey is scaled by the inverse alpha, so a
      // fully transparent pixel keeps the grey unchanged.
      for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>(p[2 - c] + (kDesktopGrey * inv + 127) / 255);
    }
  }
  if (stbi_write_png(file.c_str(), width, height, 3, rgb.data(), width * 3) == 0) return "error cannot write " + file;
  // The reply gives the clamped origin and size, so the driver can map image pixels back to screen
  // points.
  return fmt::format("ok {} {} {} {}", area.left, area.top, width, height);
}

RemoteHeadlessDisplay::RemoteHeadlessDisplay(std::unique_ptr<RemoteHeadless> backend) : backend_(std::move(backend)) {
  SetBackend(backend_.get());
  SetClock(backend_.get());
}

RemoteHeadlessDisplay::~RemoteHeadlessDisplay() {
  // The clock is cleared before the back end, the reverse of the order in which they were
  // installed.
  SetClock(nullptr);
  SetBackend(nullptr);
}

}  // namespace os::gui
