/*
 * Builds the per-spoke tables for the loading spinner: the angles of evenly spaced spokes, a
 * colour for each spoke, and the point a given angle and radius reach from a centre. Each table is
 * sized by the spoke count and comes back empty when the count is below one.
 */
#include "ui/ext/painted/spinner_tables.h"

#include <cmath>

namespace DuiLib {

std::vector<double> SpinnerAngles(int spokes) {
  std::vector<double> angles;
  if (spokes < 1) return angles;
  const double step = 360.0 / spokes;
  double angle = 0;
  for (int i = 0; i < spokes; ++i) angles.push_back(angle += step);
  return angles;
}

std::vector<std::uint32_t> SpinnerColours(std::uint32_t colour, bool fade, int spokes) {
  std::vector<std::uint32_t> colours;
  if (spokes < 1) return colours;
  colours.assign(static_cast<std::size_t>(spokes), fade ? 0xFF000000u : colour);
  colours[0] = colour;
  if (fade) {
    // Integer step, so the alphas rise but never reach 255. For example, 10 spokes give a step of
    // 25, and spoke 9 gets alpha 225.
    const std::uint32_t step = 255u / static_cast<std::uint32_t>(spokes);
    for (std::size_t i = 1; i < colours.size(); ++i) {
      colours[i] = (colour & 0x00FFFFFFu) | (static_cast<std::uint32_t>(i) * step) << 24;
    }
  }
  return colours;
}

SpinnerPoint SpinnerCoordinate(SpinnerPoint centre, float radius, double degrees) {
  const float radians = static_cast<float>(degrees * 3.14 / 180);
  return {std::cos(radians) * radius + centre.x, std::sin(radians) * radius + centre.y};
}

}  // namespace DuiLib
