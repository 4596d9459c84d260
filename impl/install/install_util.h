// Small helpers the engine's stages share.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace install_util {

// Milliseconds since a steady-clock time stamp in ns (SteadyNowNs).
std::int32_t MillisecondsSince(std::int64_t start_ns);
// ASCII letters compared without case (MD5 texts).
bool EqualNoCase(std::string_view a, std::string_view b);
// Removes whatever is at the Windows path; failures are ignored.
void RemovePath(const std::wstring& path);

}  // namespace install_util
