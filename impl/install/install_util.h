// Small helpers the engine's stages share.
#pragma once
#include <cstdint>

namespace install_util {

// Milliseconds since a steady-clock time stamp in ns (SteadyNowNs).
std::int32_t MillisecondsSince(std::int64_t start_ns);

}  // namespace install_util
