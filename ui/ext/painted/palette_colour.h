// The colour arithmetic of the colour palette: HSL to RGB in single
// precision with the thirds as the constants 0.33333334 and 0.6666667, each
// channel times 255 truncated to a byte.
//
//   PaletteHslToRgb(0.25f, 1.0f, 0.75f) -> 0xFFBFFF7F
#pragma once
#include <cstdint>

namespace DuiLib {

// 0xFFRRGGBB; h, s and l in 0..1.
std::uint32_t PaletteHslToRgb(float h, float s, float l);

}  // namespace DuiLib
