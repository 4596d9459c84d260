/*
 * Answers exactly two WMI string queries from Linux sources. Any other query, and any empty
 * answer, gives nothing; answers are converted from UTF-8 to wide text.
 */
#include "os/probes/wmi_query.h"

#include <cstring>
#include <sstream>

#include "os/base/text.h"
#include "os/probes/machine_config.h"
#include "os/probes/probes.h"

namespace os {
namespace {

std::string Trim(const std::string& text) {
  const auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

// Uses the first "model name" line of /proc/cpuinfo; without one, it falls back to the CPUID brand
// string.
std::string ProcessorName() {
  std::istringstream cpuinfo(ReadSmallFile("/proc/cpuinfo"));
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("model name", 0) == 0) {
      const auto colon = line.find(':');
      if (colon != std::string::npos) return Trim(line.substr(colon + 1));
    }
  }
  // Leaf 0x80000000 reports the highest extended leaf; the three brand leaves go up to 0x80000004.
  if (Cpuid(0x80000000).eax < 0x80000004) return {};
  // Holds 48 brand bytes plus a terminator; Trim reads up to the first NUL and drops any padding
  // spaces.
  char brand[49] = {};
  for (std::uint32_t i = 0; i < 3; ++i) {
    const CpuidRegisters r = Cpuid(0x80000002 + i);
    std::memcpy(brand + i * 16, &r.eax, 4);
    std::memcpy(brand + i * 16 + 4, &r.ebx, 4);
    std::memcpy(brand + i * 16 + 8, &r.ecx, 4);
    std::memcpy(brand + i * 16 + 12, &r.edx, 4);
  }
  return Trim(brand);
}

std::string BoardProduct() {
  const nlohmann::json config = MachineConfig();
  auto it = config.find("board_product");
  if (it != config.end() && it->is_string()) return it->get<std::string>();
  return Trim(ReadSmallFile("/sys/class/dmi/id/board_name"));
}

}  // namespace

std::optional<std::wstring> WmiQueryFirstString(const std::wstring& query, const std::wstring& property) {
  std::string value;
  // Query and property are compared exactly, including case and spacing.
  if (query == L"SELECT * FROM Win32_Processor" && property == L"Name") {
    value = ProcessorName();
  } else if (query == L"SELECT * FROM Win32_BaseBoard" && property == L"Product") {
    value = BoardProduct();
  } else {
    return std::nullopt;
  }
  // An empty source becomes no answer rather than an empty string.
  if (value.empty()) return std::nullopt;
  return Utf8ToWide(value);
}

}  // namespace os
