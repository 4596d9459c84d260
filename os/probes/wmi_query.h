// The two WMI answers the diagnosis log asks for, from their Linux sources:
//   "SELECT * FROM Win32_Processor", property "Name": the processor's brand
//     ("model name" of /proc/cpuinfo, else the CPUID brand string);
//   "SELECT * FROM Win32_BaseBoard", property "Product": the board's name
//     (/sys/class/dmi/id/board_name; the machine's configuration key
//     "board_product" takes its place when given).
// Any other query or property has no answer, as has a source that is
// missing or empty.
#pragma once
#include <optional>
#include <string>

namespace os {

std::optional<std::wstring> WmiQueryFirstString(const std::wstring& query, const std::wstring& property);

}  // namespace os
