#include "os/net/net_adapters.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace os {

std::vector<NetAdapter> GetNetAdapters() {
  std::vector<NetAdapter> adapters;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/net", ec)) {
    const std::string name = entry.path().filename().string();
    if (name == "lo") continue;
    std::ifstream in(entry.path() / "address");
    std::string text;
    if (!std::getline(in, text)) continue;
    unsigned b[6] = {};
    if (std::sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]) != 6) continue;
    NetAdapter adapter;
    adapter.name = name;
    bool zero = true;
    for (int i = 0; i < 6; ++i) {
      adapter.address[i] = static_cast<std::uint8_t>(b[i]);
      zero = zero && b[i] == 0;
    }
    if (!zero) adapters.push_back(std::move(adapter));
  }
  std::sort(adapters.begin(), adapters.end(), [](const NetAdapter& a, const NetAdapter& b) { return a.name < b.name; });
  return adapters;
}

}  // namespace os
