/*
 * Builds channel objects by name from a case-insensitive factory map, and gives each channel's
 * type with the SDK app key from the device-id settings. IdHash and IdEqual both lower-case ASCII
 * letters, so "mirelta" finds the "Mirelta" entry. The map and the current channel are
 * function-local statics built once. GetCurrentWexoChannel asks for the Mirelta channel and builds
 * it directly if the lookup fails.
 */
#include "common/dravi_sdk/sdk_channel.h"

#include <functional>
#include <mutex>
#include <unordered_map>

#include "common/dravi_sdk/device_id_settings.h"

namespace sdk_channel {
namespace {

// Only A–Z change; every other byte, non-ASCII included, compares as it is.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

struct IdHash {
  std::size_t operator()(const std::string& id) const { return static_cast<std::size_t>(HashChannelId(id)); }
};
struct IdEqual {
  bool operator()(const std::string& a, const std::string& b) const {
    // Lower-casing keeps lengths, so texts of different sizes can't be equal.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
  }
};

using Factory = std::function<std::shared_ptr<WexoChannelInterface>()>;
using FactoryMap = std::unordered_map<std::string, Factory, IdHash, IdEqual>;

const FactoryMap& Factories() {
  static const FactoryMap map = [] {
    // Eight buckets with a load factor of 1 hold the two entries without rehashing.
    FactoryMap m(8);
    m.max_load_factor(1.0f);
    m.emplace(Three60WexoChannel::kName,
              [] { return std::make_shared<WexoChannelInterfaceImpl<Three60WexoChannel>>(); });
    m.emplace(MireltaWexoChannel::kName,
              [] { return std::make_shared<WexoChannelInterfaceImpl<MireltaWexoChannel>>(); });
    return m;
  }();
  return map;
}

}  // namespace

template <class Channel>
WexoChannelInfo WexoChannelInterfaceImpl<Channel>::getInfo() {
  const DeviceIdSettings* settings = GetDeviceIdSettings();
  // A settings record without an app key gives an empty appkey.
  return WexoChannelInfo{Channel::kType, settings->appKey.value_or(std::string())};
}

// Explicit instantiation is needed because getInfo is defined here and not in the header.
template class WexoChannelInterfaceImpl<Three60WexoChannel>;
template class WexoChannelInterfaceImpl<MireltaWexoChannel>;

std::uint64_t HashChannelId(std::string_view id) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (char c : id) {
    hash ^= static_cast<unsigned char>(LowerAscii(c));
    hash *= 0x100000001b3ull;
  }
  return hash;
}

std::shared_ptr<WexoChannelInterface> WexoChannelInterface::createInterfaceFromId(std::string_view id) {
  const FactoryMap& map = Factories();
  auto it = map.find(std::string(id));
  return it == map.end() ? nullptr : it->second();
}

}  // namespace sdk_channel

std::shared_ptr<sdk_channel::WexoChannelInterface> GetCurrentWexoChannel() {
  static const std::shared_ptr<sdk_channel::WexoChannelInterface> current = [] {
    auto channel = sdk_channel::WexoChannelInterface::createInterfaceFromId(sdk_channel::MireltaWexoChannel::kName);
    // The fallback keeps the result non-null even if the map lacked the name.
    if (!channel) channel = std::make_shared<sdk_channel::WexoChannelInterfaceImpl<sdk_channel::MireltaWexoChannel>>();
    return channel;
  }();
  return current;
}
