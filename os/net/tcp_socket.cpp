/*
 * Implements TcpConnection over POSIX sockets, reporting WinSock error numbers. Connect sends the
 * host through the network map, looks a name up on a detached thread bounded by the connect wait,
 * then connects a non-blocking socket bounded by poll and makes it blocking again. SendAll,
 * ShutdownSend and Receive then work on that blocking descriptor, with Receive bounding each wait
 * by poll. Every failure is turned into a WSA code by WsaFromErrno and kept in last_error_. The
 * name lookup is a process-wide function that tests can swap under a mutex.
 */
#include "os/net/tcp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "os/net/network.h"

namespace os {
namespace {

// EAGAIN and ETIMEDOUT both count as time-outs, EPIPE counts as a reset, and any errno not listed
// becomes WSAEINVAL.
int WsaFromErrno(int e) {
  switch (e) {
    case ETIMEDOUT:
    case EAGAIN:
      return WSAETIMEDOUT;
    case ECONNREFUSED:
      return WSAECONNREFUSED;
    case ECONNRESET:
    case EPIPE:
      return WSAECONNRESET;
    case ECONNABORTED:
      return WSAECONNABORTED;
    case ENETUNREACH:
      return WSAENETUNREACH;
    case EHOSTUNREACH:
      return WSAEHOSTUNREACH;
    case ENOTCONN:
      return WSAENOTCONN;
    case EINTR:
      return WSAEINTR;
    case EMSGSIZE:
      return WSAEMSGSIZE;
    default:
      return WSAEINVAL;
  }
}

using NameLookup = std::function<std::optional<std::uint32_t>(const std::string&)>;

// Guards g_lookup, so a lookup swapped in by SetNameLookupForTesting is never read half-assigned.
std::mutex g_lookup_mutex;
NameLookup g_lookup;  // empty: the system's resolver

// Asks only for IPv4 stream addresses and keeps the first result; s_addr is already in network
// byte order, so Connect stores it into sin_addr unchanged.
std::optional<std::uint32_t> SystemLookup(const std::string& name) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) return std::nullopt;
  const std::uint32_t address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
  ::freeaddrinfo(found);
  return address;
}

// The lookup's answer, shared by the asking thread and the thread that asks
// the resolver, which may outlive the asker.
struct LookupState {
  // Shared through a shared_ptr, so a resolver thread that finishes after LookupWithin gave up
  // still writes into live memory.
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::optional<std::uint32_t> address;
};

// Looks the name up on a thread of its own and waits at most `wait`: the
// resolver's own time-outs (5 s and more per server) would otherwise hold
// the caller, and with it whoever joins the caller at exit. False with
// timed_out set when no answer came in time.
std::optional<std::uint32_t> LookupWithin(const std::string& name, std::chrono::microseconds wait, bool* timed_out) {
  // Copied under the lock, so the detached thread holds its own function even if a test replaces
  // g_lookup meanwhile.
  NameLookup lookup;
  {
    std::lock_guard lock(g_lookup_mutex);
    lookup = g_lookup;
  }
  if (!lookup) lookup = SystemLookup;
  auto state = std::make_shared<LookupState>();
  try {
    // The thread captures name and lookup by value, because the caller's strings may be gone by
    // the time a slow resolver answers.
    std::thread([state, name, lookup] {
      std::optional<std::uint32_t> address = lookup(name);
      std::lock_guard lock(state->mutex);
      state->address = address;
      state->finished = true;
      state->done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    // Without a thread the lookup runs here with no bound, and *timed_out keeps the caller's
    // value.
    return lookup(name);  // no thread to spare: ask here
  }
  std::unique_lock lock(state->mutex);
  *timed_out = !state->done.wait_for(lock, wait, [&] { return state->finished; });
  return *timed_out ? std::nullopt : state->address;
}

// Clamps a duration to a poll argument between 0 and 2^30 ms; a deadline already passed gives 0,
// so Receive then reports WSAETIMEDOUT without polling.
int Millis(std::chrono::steady_clock::duration d) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  return ms <= 0 ? 0 : static_cast<int>(std::min<long long>(ms, 1 << 30));
}

}  // namespace

void SetNameLookupForTesting(std::function<std::optional<std::uint32_t>(const std::string&)> lookup) {
  std::lock_guard lock(g_lookup_mutex);
  g_lookup = std::move(lookup);
}

TcpConnection::~TcpConnection() { Close(); }

void TcpConnection::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool TcpConnection::Connect(std::string_view host, std::uint16_t port, std::chrono::microseconds connect_wait,
                            int buffer_bytes) {
  // Drops any earlier socket, so one object can be connected again.
  Close();
  const Endpoint endpoint = ResolveEndpoint(host, port);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // A dotted IPv4 address, mapped or given, needs no lookup; only names reach LookupWithin.
  if (::inet_pton(AF_INET, endpoint.address.c_str(), &addr.sin_addr) != 1) {
    bool timed_out = false;
    // The lookup gets the whole connect_wait and the connect below gets it again, so a call can
    // take up to twice the wait.
    const std::optional<std::uint32_t> address = LookupWithin(endpoint.address, connect_wait, &timed_out);
    if (!address) {
      last_error_ = timed_out ? WSAETIMEDOUT : WSAHOST_NOT_FOUND;
      return false;
    }
    addr.sin_addr.s_addr = *address;
  }
  addr.sin_port = htons(endpoint.port);

  // Non-blocking, so the connect below can be bounded by poll instead of the kernel's own connect
  // time-out.
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
  if (fd_ < 0) {
    last_error_ = WsaFromErrno(errno);
    return false;
  }
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buffer_bytes, sizeof buffer_bytes);
  ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &buffer_bytes, sizeof buffer_bytes);
  // A connect that returns 0 at once has already succeeded and skips the wait.
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINPROGRESS) {
      last_error_ = WsaFromErrno(errno);
      Close();
      return false;
    }
    pollfd p{fd_, POLLOUT, 0};
    const int ready =
        ::poll(&p, 1, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(connect_wait).count()));
    int so_error = 0;
    socklen_t len = sizeof so_error;
    // Writability alone does not mean success: SO_ERROR carries the connect's real outcome, for
    // example ECONNREFUSED. Any poll result other than 1 is reported as WSAETIMEDOUT.
    if (ready != 1 || ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &so_error, &len) != 0 || so_error != 0) {
      last_error_ = ready == 1 ? WsaFromErrno(so_error) : WSAETIMEDOUT;
      Close();
      return false;
    }
  }
  // Blocking again; waits are bounded by poll.
  const int flags = ::fcntl(fd_, F_GETFL);
  ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  return true;
}

bool TcpConnection::SendAll(std::string_view bytes) {
  if (fd_ < 0) {
    last_error_ = WSAENOTCONN;
    return false;
  }
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // A blocking send may still write only part of the bytes, hence the loop; MSG_NOSIGNAL turns a
    // reset peer into EPIPE instead of SIGPIPE.
    const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      last_error_ = n == 0 ? WSAECONNRESET : WsaFromErrno(errno);
      return false;
    }
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

bool TcpConnection::ShutdownSend() {
  // Only the sending side ends, so the peer sees the end of the request while replies can still be
  // received.
  if (fd_ < 0 || ::shutdown(fd_, SHUT_WR) != 0) {
    last_error_ = fd_ < 0 ? WSAENOTCONN : WsaFromErrno(errno);
    return false;
  }
  return true;
}

long TcpConnection::Receive(char* buffer, std::size_t n, std::chrono::milliseconds piece_timeout,
                            std::chrono::steady_clock::time_point deadline) {
  if (fd_ < 0) {
    last_error_ = WSAENOTCONN;
    return -1;
  }
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    // Each pass waits for the smaller of the piece time-out and the time left. For example, with a
    // 5000 ms piece and a deadline 1200 ms away, poll waits 1200 ms.
    const int wait = std::min(Millis(piece_timeout), Millis(deadline - now));
    pollfd p{fd_, POLLIN, 0};
    const int ready = wait > 0 ? ::poll(&p, 1, wait) : 0;
    // An interrupted poll or recv goes round the loop again and recomputes the wait from the
    // clock.
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      last_error_ = ready == 0 ? WSAETIMEDOUT : WsaFromErrno(errno);
      return -1;
    }
    const ssize_t got = ::recv(fd_, buffer, n, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) last_error_ = WsaFromErrno(errno);
    // Passes through 0 for an orderly close, and -1 with last_error_ set.
    return static_cast<long>(got);
  }
}

}  // namespace os
