// What the analytics request uploads through: one exchange with the
// collector per call. TcpUploader (tcp_uploader.h) is the real one;
// HttpUploader, chosen by any upload mode but 1, never sends anything.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace Pellix {

class PellixUploader {
 public:
  virtual ~PellixUploader() = default;
  // One exchange: true when the payload went out and the reply was read to
  // its end; reply gets whatever arrived. Called on upload workers, several
  // at once: implementations keep no state between calls.
  virtual bool Upload(std::string_view host, std::uint16_t port, std::string_view payload,
                      std::string* reply) const = 0;
};

// The upload of any mode but 1: fails every time without traffic.
class HttpUploader : public PellixUploader {
 public:
  bool Upload(std::string_view, std::uint16_t, std::string_view, std::string*) const override { return false; }
};

}  // namespace Pellix
