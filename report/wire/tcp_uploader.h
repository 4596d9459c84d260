// The collector connection of one analytics upload: connect, send the framed
// request, half-close, read the reply until the collector closes.
//
// Waits follow the transport: while it runs, 3 s to connect and 3 s for each
// 512-byte piece of the reply; while it stops (or before it started), 0.5 s
// each. The reply as a whole is bounded too (kReplyDeadlineRunning, or the
// stopping wait once the transport begins to stop during the read), so a
// collector that drips a byte at a time cannot hold a worker, or shut-down,
// for longer.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "report/wire/pellix_uploader.h"

namespace Pellix {

class TcpUploader : public PellixUploader {
 public:
  static constexpr std::chrono::microseconds kConnectWaitRunning{3000000};
  static constexpr std::chrono::microseconds kConnectWaitStopping{500000};
  static constexpr std::chrono::milliseconds kPieceTimeoutRunning{3000};
  static constexpr std::chrono::milliseconds kPieceTimeoutStopping{500};
  static constexpr std::chrono::milliseconds kReplyDeadlineRunning{10000};
  static constexpr std::size_t kPiece = 512;
  // How often a wait for the reply looks at the transport's flag.
  static constexpr std::chrono::milliseconds kStopCheck{100};

  // transport_running: whether the transport runs (read at the start of a
  // call and while the reply is read).
  // reply_deadline bounds the whole reply while the transport runs.
  explicit TcpUploader(std::function<bool()> transport_running,
                       std::chrono::milliseconds reply_deadline = kReplyDeadlineRunning)
      : transport_running_(std::move(transport_running)), reply_deadline_(reply_deadline) {}

  // True when the whole payload went out and the collector closed the
  // connection in order; reply gets whatever arrived, also on failure. A
  // receive failure writes "recv failed with error: <WSA number>" to the
  // standard output. An empty payload fails at once.
  bool Upload(std::string_view host, std::uint16_t port, std::string_view payload, std::string* reply) const override;

 private:
  std::function<bool()> transport_running_;
  std::chrono::milliseconds reply_deadline_;
};

}  // namespace Pellix
