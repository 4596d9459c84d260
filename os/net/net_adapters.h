// The machine's network adapters in the order of the adapter list (the
// host's interface index), loopback and all-zero addresses left out, with
// what the adapter list and the adapter's connection entry say of each:
//   type: 6 Ethernet, 23 PPP, 71 wireless, 1 other (IF_TYPE_*);
//   media sub-type: 1 wired LAN, 2 wireless, 0 other;
//   PnP instance id: "PCI\<bus address>" or "USB\<port>" for an adapter on
//   that bus, empty for a virtual adapter (no device behind it).
// All from /sys/class/net.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace os {

inline constexpr std::uint32_t IF_TYPE_OTHER = 1;
inline constexpr std::uint32_t IF_TYPE_ETHERNET_CSMACD = 6;
inline constexpr std::uint32_t IF_TYPE_PPP = 23;
inline constexpr std::uint32_t IF_TYPE_IEEE80211 = 71;

struct NetAdapter {
  std::string name;
  std::array<std::uint8_t, 6> address{};
  std::uint32_t type = IF_TYPE_OTHER;
  std::uint32_t media_sub_type = 0;
  std::string pnp_instance_id;
};

std::vector<NetAdapter> GetNetAdapters();

}  // namespace os
