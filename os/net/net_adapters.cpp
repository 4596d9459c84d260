/*
 * Builds the adapter list from /sys/class/net. Each interface other than lo with a readable,
 * non-zero six-byte hardware address becomes a NetAdapter, typed from its ARP hardware type and
 * its wireless folder. The list is then sorted by interface index, with the name breaking ties.
 */
#include "os/net/net_adapters.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <utility>

namespace os {
namespace {

constexpr int kArphrdEther = 1;
constexpr int kArphrdPpp = 512;

// Reads one integer from a sysfs file; a missing file or unparsable text gives fallback.
int ReadInt(const std::filesystem::path& p, int fallback) {
  std::ifstream in(p);
  int value = fallback;
  return (in >> value) ? value : fallback;
}

// "PCI\0000:00:03.0" from the bus the adapter's device sits on.
std::string PnpInstanceId(const std::filesystem::path& adapter) {
  std::error_code ec;
  const auto device = std::filesystem::canonical(adapter / "device", ec);
  if (ec) return {};
  // The bus name is the last part of the resolved subsystem link, upper-cased: device 0000:00:03.0
  // on bus pci gives "PCI\0000:00:03.0". Without a device link the id is empty.
  const auto bus = std::filesystem::canonical(adapter / "device" / "subsystem", ec);
  if (ec) return {};
  std::string prefix = bus.filename().string();
  std::transform(prefix.begin(), prefix.end(), prefix.begin(), [](unsigned char c) { return std::toupper(c); });
  return prefix + "\\" + device.filename().string();
}

}  // namespace

std::vector<NetAdapter> GetNetAdapters() {
  std::vector<std::pair<int, NetAdapter>> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/net", ec)) {
    const std::string name = entry.path().filename().string();
    if (name == "lo") continue;
    std::ifstream in(entry.path() / "address");
    std::string text;
    if (!std::getline(in, text)) continue;
    unsigned b[6] = {};
    // Fewer than six hex fields, as for an address of another length, drops the interface.
    if (std::sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]) != 6) continue;
    NetAdapter adapter;
    adapter.name = name;
    bool zero = true;
    for (int i = 0; i < 6; ++i) {
      adapter.address[i] = static_cast<std::uint8_t>(b[i]);
      zero = zero && b[i] == 0;
    }
    if (zero) continue;
    const bool wireless = std::filesystem::exists(entry.path() / "wireless", ec);
    // Types other than Ethernet and PPP keep IF_TYPE_OTHER and media sub-type 0.
    switch (ReadInt(entry.path() / "type", -1)) {
      case kArphrdEther:
        adapter.type = wireless ? IF_TYPE_IEEE80211 : IF_TYPE_ETHERNET_CSMACD;
        adapter.media_sub_type = wireless ? 2 : 1;
        break;
      case kArphrdPpp:
        adapter.type = IF_TYPE_PPP;
        break;
      default:
        break;
    }
    adapter.pnp_instance_id = PnpInstanceId(entry.path());
    // A missing ifindex counts as index 0 and sorts the adapter first.
    found.emplace_back(ReadInt(entry.path() / "ifindex", 0), std::move(adapter));
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second.name < b.second.name;
  });
  std::vector<NetAdapter> adapters;
  for (auto& [index, adapter] : found) adapters.push_back(std::move(adapter));
  return adapters;
}

}  // namespace os
