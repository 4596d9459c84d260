/*
 * Converts a SteadyNowNs stamp into elapsed milliseconds, truncated toward zero.
 */
#include "impl/install/install_util.h"

#include "impl/install/install_impl.h"

namespace install_util {

std::int32_t MillisecondsSince(std::int64_t start_ns) {
  return static_cast<std::int32_t>((SteadyNowNs() - start_ns) / 1000000);
}

}  // namespace install_util
