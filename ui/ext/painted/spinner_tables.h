// The spokes of the loading spinner: the angle of each (evenly spaced, the
// first one step past 0 degrees), its colour (the first in full, with a
// fade the others at growing alpha), and a point on a spoke. Angles use 3.14
// for pi, single-precision points.
//
//   SpinnerAngles(10)                  -> 36, 72, ..., 360
//   SpinnerColours(0xFF0000FF, true, 4) -> FF0000FF, 3F0000FF, 7E0000FF, BD0000FF
#pragma once
#include <cstdint>
#include <vector>

namespace DuiLib {

// Empty for fewer than one spoke.
std::vector<double> SpinnerAngles(int spokes);
std::vector<std::uint32_t> SpinnerColours(std::uint32_t colour, bool fade, int spokes);

struct SpinnerPoint {
  float x = 0;
  float y = 0;
};
SpinnerPoint SpinnerCoordinate(SpinnerPoint centre, float radius, double degrees);

}  // namespace DuiLib
