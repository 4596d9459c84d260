/*
 * Sends one payload to the collector over TCP, half-closes, and appends the reply until the
 * collector closes. Each reply piece has its own timeout, the whole reply has a deadline, and both
 * shrink to the stopping wait once the transport's flag turns false.
 */
#include "report/wire/tcp_uploader.h"

#include <algorithm>
#include <cstdio>

#include "os/net/tcp_socket.h"

namespace Pellix {

bool TcpUploader::Upload(std::string_view host, std::uint16_t port, std::string_view payload,
                         std::string* reply) const {
  if (payload.empty()) return false;
  // An unset flag function counts as stopping, so every wait starts short.
  const bool running = transport_running_ && transport_running_();
  os::TcpConnection connection;
  if (!connection.Connect(host, port, running ? kConnectWaitRunning : kConnectWaitStopping)) return false;
  // The half-close tells the collector the request is complete.
  if (!connection.SendAll(payload) || !connection.ShutdownSend()) return false;

  using Clock = std::chrono::steady_clock;
  auto piece_timeout = running ? kPieceTimeoutRunning : kPieceTimeoutStopping;
  auto deadline = Clock::now() + (running ? reply_deadline_ : kPieceTimeoutStopping);
  bool stopping_seen = !running;
  auto piece_start = Clock::now();
  char buffer[kPiece];
  for (;;) {
    if (!stopping_seen && transport_running_ && !transport_running_()) {
      // Shut-down began: finish within its short wait.
      stopping_seen = true;
      piece_timeout = kPieceTimeoutStopping;
      deadline = std::min(deadline, Clock::now() + kPieceTimeoutStopping);
    }
    // A piece wait ends at whichever comes first, its own timeout or the reply deadline.
    const auto piece_end = std::min(piece_start + piece_timeout, deadline);
    // Waits in short slices so that a stop is seen while a piece is awaited.
    const long got = connection.Receive(buffer, sizeof buffer, kStopCheck, piece_end);
    // A timeout before piece_end only ends a kStopCheck slice, so the loop checks the stop flag
    // again.
    if (got < 0 && connection.last_error() == os::WSAETIMEDOUT && Clock::now() < piece_end) continue;
    // Zero bytes means the collector closed in order.
    if (got == 0) return true;
    if (got < 0) {
      std::printf("recv failed with error: %d\n", connection.last_error());
      std::fflush(stdout);
      return false;
    }
    if (reply) reply->append(buffer, static_cast<std::size_t>(got));
    piece_start = Clock::now();
  }
}

}  // namespace Pellix
