// A processor for tests: CPUID answers an Intel vendor and the given brand
// string (leaves 0x80000002..4) until the source is reset.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>

#include "os/probes/probes.h"

namespace testing_support {

inline void InstallCpuBrand(const char* brand) {
  auto reg = [](const char* four) {
    std::uint32_t v;
    std::memcpy(&v, four, 4);
    return v;
  };
  std::map<std::uint32_t, os::CpuidRegisters> leaves;
  leaves[0] = {1, reg("Genu"), reg("ntel"), reg("ineI")};
  leaves[0x80000000u] = {0x80000004u, 0, 0, 0};
  char text[48] = {};
  std::memcpy(text, brand, std::min<std::size_t>(std::strlen(brand), 47));
  for (std::uint32_t i = 0; i < 3; ++i) {
    os::CpuidRegisters r;
    std::memcpy(&r.eax, text + i * 16, 4);
    std::memcpy(&r.ebx, text + i * 16 + 4, 4);
    std::memcpy(&r.ecx, text + i * 16 + 8, 4);
    std::memcpy(&r.edx, text + i * 16 + 12, 4);
    leaves[0x80000002u + i] = r;
  }
  os::SetCpuidSourceForTesting([leaves](std::uint32_t leaf, std::uint32_t) {
    auto it = leaves.find(leaf);
    return it == leaves.end() ? os::CpuidRegisters{} : it->second;
  });
}

}  // namespace testing_support
