// Distribution channels of the device-identity layer: a channel names
// itself and gives its type and the SDK app key. Channels are made by id
// through a factory map whose ids compare without letter case; the process
// has one current channel, the maker's ("Mirelta", type 1).
// Thread-safe: every table and the current channel are built once on first
// use and only read afterwards.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct WexoChannelInfo {
  std::int32_t type = 0;
  std::string appkey;
};

namespace sdk_channel {

class WexoChannelInterface {
 public:
  virtual ~WexoChannelInterface() = default;
  virtual WexoChannelInfo getInfo() = 0;
  virtual std::string getName() = 0;

  // A new channel of that id (compared without case); empty when unknown.
  static std::shared_ptr<WexoChannelInterface> createInterfaceFromId(std::string_view id);
};

struct Three60WexoChannel {
  static constexpr std::int32_t kType = 0;
  static constexpr char kName[] = "360";
};
struct MireltaWexoChannel {
  static constexpr std::int32_t kType = 1;
  static constexpr char kName[] = "Mirelta";
};

template <class Channel>
class WexoChannelInterfaceImpl : public WexoChannelInterface {
 public:
  WexoChannelInfo getInfo() override;
  std::string getName() override { return Channel::kName; }
};

// 64-bit FNV-1a over the id's bytes lower-cased (ASCII), so that ids equal
// without case land in one bucket.
std::uint64_t HashChannelId(std::string_view id);

}  // namespace sdk_channel

// The process's current channel (never null).
std::shared_ptr<sdk_channel::WexoChannelInterface> GetCurrentWexoChannel();
