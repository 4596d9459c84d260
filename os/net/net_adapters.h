// The machine's network adapters as the adapter list reports them: name and
// 6-byte hardware address, loopback and all-zero addresses left out, sorted
// by name so the order is stable across runs.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace os {

struct NetAdapter {
  std::string name;
  std::array<std::uint8_t, 6> address{};
};

std::vector<NetAdapter> GetNetAdapters();

}  // namespace os
