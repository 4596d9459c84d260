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
#include <string>

#include "os/net/network.h"

namespace os {
namespace {

int WsaFromErrno(int e) {
  switch (e) {
    case ETIMEDOUT:
    case EAGAIN: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case ECONNRESET:
    case EPIPE: return WSAECONNRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    case ENETUNREACH: return WSAENETUNREACH;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    case ENOTCONN: return WSAENOTCONN;
    case EINTR: return WSAEINTR;
    case EMSGSIZE: return WSAEMSGSIZE;
    default: return WSAEINVAL;
  }
}

int Millis(std::chrono::steady_clock::duration d) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  return ms <= 0 ? 0 : static_cast<int>(std::min<long long>(ms, 1 << 30));
}

}  // namespace

TcpConnection::~TcpConnection() { Close(); }

void TcpConnection::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool TcpConnection::Connect(std::string_view host, std::uint16_t port, std::chrono::microseconds connect_wait,
                            int buffer_bytes) {
  Close();
  const Endpoint endpoint = ResolveEndpoint(host, port);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(endpoint.address.c_str(), nullptr, &hints, &found) != 0 || !found) {
    last_error_ = WSAHOST_NOT_FOUND;
    return false;
  }
  sockaddr_in addr = *reinterpret_cast<sockaddr_in*>(found->ai_addr);
  ::freeaddrinfo(found);
  addr.sin_port = htons(endpoint.port);

  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
  if (fd_ < 0) {
    last_error_ = WsaFromErrno(errno);
    return false;
  }
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buffer_bytes, sizeof buffer_bytes);
  ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &buffer_bytes, sizeof buffer_bytes);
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
    const int wait = std::min(Millis(piece_timeout), Millis(deadline - now));
    pollfd p{fd_, POLLIN, 0};
    const int ready = wait > 0 ? ::poll(&p, 1, wait) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      last_error_ = ready == 0 ? WSAETIMEDOUT : WsaFromErrno(errno);
      return -1;
    }
    const ssize_t got = ::recv(fd_, buffer, n, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) last_error_ = WsaFromErrno(errno);
    return static_cast<long>(got);
  }
}

}  // namespace os
