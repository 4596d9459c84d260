// One TCP connection to a host of the machine's network, the least that the
// analytics upload needs: connect within a wait, send everything, half-close,
// receive in pieces. Host names go through the network map (ResolveEndpoint)
// like every other connection of the program, then through the resolver
// (IPv4). Errors are WinSock numbers (WSAETIMEDOUT...), kept per connection.
//
// Differences from WinSock that callers may rely on: sends never raise
// SIGPIPE (a reset peer is an error result), and a connect that completes at
// once counts as established.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace os {

inline constexpr int WSAEINTR = 10004;
inline constexpr int WSAEINVAL = 10022;
inline constexpr int WSAEMSGSIZE = 10040;
inline constexpr int WSAENETUNREACH = 10051;
inline constexpr int WSAECONNABORTED = 10053;
inline constexpr int WSAECONNRESET = 10054;
inline constexpr int WSAENOTCONN = 10057;
inline constexpr int WSAESHUTDOWN = 10058;
inline constexpr int WSAETIMEDOUT = 10060;
inline constexpr int WSAECONNREFUSED = 10061;
inline constexpr int WSAEHOSTUNREACH = 10065;
inline constexpr int WSAHOST_NOT_FOUND = 11001;

// Replaces the host name lookup of Connect (an IPv4 address of the name, or
// nothing); an empty function puts the system's resolver back. For tests.
void SetNameLookupForTesting(std::function<std::optional<std::uint32_t>(const std::string&)> lookup);

class TcpConnection {
 public:
  TcpConnection() = default;
  ~TcpConnection();
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  // Socket buffers of buffer_bytes each, then a connection within
  // connect_wait; the host name's lookup gets the same wait (a resolver
  // whose answer does not come in time is left behind). False with last_error set
  // (WSAETIMEDOUT when the name or the peer did not answer in time,
  // WSAECONNREFUSED, WSAHOST_NOT_FOUND...).
  bool Connect(std::string_view host, std::uint16_t port, std::chrono::microseconds connect_wait,
               int buffer_bytes = 65536);
  // Every byte, or false with last_error set.
  bool SendAll(std::string_view bytes);
  // Ends the sending direction.
  bool ShutdownSend();
  // Up to n bytes: the count, 0 when the peer closed in order, -1 on error or
  // when nothing came within piece_timeout or before deadline (WSAETIMEDOUT).
  long Receive(char* buffer, std::size_t n, std::chrono::milliseconds piece_timeout,
               std::chrono::steady_clock::time_point deadline);
  void Close();
  int last_error() const { return last_error_; }

 private:
  int fd_ = -1;
  int last_error_ = 0;
};

}  // namespace os
