/*
 * Converts HSL to 0xFFRRGGBB: each channel is the hue shifted by a third, wrapped into 0..1 and
 * read off a piecewise line between p and q.
 */
#include "ui/ext/painted/palette_colour.h"

#include <algorithm>

namespace DuiLib {
namespace {

constexpr float kThird = 0.33333334f;
constexpr float kTwoThirds = 0.6666667f;

float Channel(float p, float q, float t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (6 * t < 1) return p + (q - p) * 6 * t;
  // For l 0.75 and s 1, q is 1 and p 0.5, so green at h 0.25 takes this branch and gives 255.
  if (2 * t < 1) return q;
  if (3 * t < 2) return p + (q - p) * (kTwoThirds - t) * 6;
  return p;
}

std::uint32_t Byte(float v) { return static_cast<std::uint32_t>(std::clamp(v * 255, 0.0f, 255.0f)); }

}  // namespace

std::uint32_t PaletteHslToRgb(float h, float s, float l) {
  std::uint32_t r = 0;
  std::uint32_t g = 0;
  std::uint32_t b = 0;
  if (s == 0) {
    r = g = b = Byte(l);
  } else {
    const float q = l < 0.5f ? l * (1 + s) : l + s - l * s;
    const float p = 2 * l - q;
    r = Byte(Channel(p, q, h + kThird));
    g = Byte(Channel(p, q, h));
    b = Byte(Channel(p, q, h - kThird));
  }
  return 0xFF000000u | r << 16 | g << 8 | b;
}

}  // namespace DuiLib
