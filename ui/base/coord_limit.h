// Layout arithmetic over sizes that may each lie anywhere in the int range
// (a skin can ask for any of them): the sums of a placement are kept in 64
// bits and every coordinate given to a control is held within +-2^30, so
// that the extent of any rect placed that way still fits an int.
#pragma once
#include <algorithm>
#include <cstdint>
#include <limits>

namespace DuiLib {

inline constexpr std::int64_t kCoordLimit = std::int64_t{1} << 30;

// A coordinate or a size to give to a control.
constexpr int ClampCoord(std::int64_t v) { return static_cast<int>(std::clamp(v, -kCoordLimit, kCoordLimit)); }

// A value to hand on where any int is accepted (an offered size).
constexpr int ClampToInt(std::int64_t v) {
  return static_cast<int>(
      std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace DuiLib
