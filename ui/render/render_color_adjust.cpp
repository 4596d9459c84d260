// Hue, saturation and lightness adjustment of colours and of images that
// keep a copy of their source pixels.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/render/render_engine.h"

namespace DuiLib {
namespace {

bool IsNeutral(short hue, short saturation, short lightness) {
  // These three values are the identity, because hue shifts by hue - 180 and the other two scale
  // by value / 100.
  return hue == 180 && saturation == 100 && lightness == 100;
}

float HueToChannel(float p, float q, float t) {
  // One wrap into [0, 1] is enough for the callers' offsets of plus or minus a third from a hue in
  // [0, 1).
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0f / 6) return p + (q - p) * 6 * t;
  if (t < 1.0f / 2) return q;
  if (t < 2.0f / 3) return p + (q - p) * (2.0f / 3 - t) * 6;
  return p;
}

// Clamps, then rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128.
std::uint32_t ToByte(float v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f); }

// A premultiplied pixel adjusted as the straight colour it stands for.
std::uint32_t AdjustPixel(std::uint32_t pixel, short hue, short saturation, short lightness) {
  const std::uint32_t a = pixel >> 24;
  // A transparent pixel has no colour to adjust, and an opaque one needs no unpremultiply, so both
  // skip the conversion.
  if (a == 0) return pixel;
  if (a == 255) return CRenderEngine::AdjustColor(pixel, hue, saturation, lightness);
  // Unpremultiplies with rounding, capped at 255 for channels above alpha: a = 128 and c = 64 give
  // (16320 + 64) / 128 = 128.
  auto straight = [a](std::uint32_t c) { return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a); };
  // Re-premultiplies by truncation: 128 * 128 / 255 = 64.
  auto premultiplied = [a](std::uint32_t c) { return c * a / 255; };
  const std::uint32_t colour =
      a << 24 | straight((pixel >> 16) & 0xFF) << 16 | straight((pixel >> 8) & 0xFF) << 8 | straight(pixel & 0xFF);
  const std::uint32_t adjusted = CRenderEngine::AdjustColor(colour, hue, saturation, lightness);
  return a << 24 | premultiplied((adjusted >> 16) & 0xFF) << 16 | premultiplied((adjusted >> 8) & 0xFF) << 8 |
         premultiplied(adjusted & 0xFF);
}

}  // namespace

void RGBToHSL(std::uint32_t colour, float* hue, float* saturation, float* lightness) {
  const float r = static_cast<float>((colour >> 16) & 0xFF) / 255;
  const float g = static_cast<float>((colour >> 8) & 0xFF) / 255;
  const float b = static_cast<float>(colour & 0xFF) / 255;
  const float max = std::max({r, g, b});
  const float min = std::min({r, g, b});
  const float l = (max + min) / 2;
  float h = 0;
  float s = 0;
  if (max > min) {
    const float d = max - min;
    s = l > 0.5f ? d / (2 - max - min) : d / (max + min);
    if (max == r) {
      // Adding 6 keeps a red-max hue non-negative: r = 1, g = 0 and b = 0.5 give d = 1 and -0.5 +
      // 6 = 5.5, which is 330 degrees.
      h = (g - b) / d + (g < b ? 6 : 0);
    } else if (max == g) {
      h = (b - r) / d + 2;
    } else {
      h = (r - g) / d + 4;
    }
    h *= 60;
  }
  *hue = h;
  *saturation = s;
  *lightness = l;
}

void HSLToRGB(std::uint32_t* colour, float hue, float saturation, float lightness) {
  const float s = std::clamp(saturation, 0.0f, 1.0f);
  const float l = std::clamp(lightness, 0.0f, 1.0f);
  // fmod keeps the sign of the hue, so a negative result is moved into [0, 1) by adding 1.
  float h = std::fmod(hue, 360.0f) / 360;
  if (h < 0) h += 1;
  float r = l;
  float g = l;
  float b = l;
  if (s > 0) {
    const float q = l < 0.5f ? l * (1 + s) : l + s - l * s;
    const float p = 2 * l - q;
    r = HueToChannel(p, q, h + 1.0f / 3);
    g = HueToChannel(p, q, h);
    b = HueToChannel(p, q, h - 1.0f / 3);
  }
  *colour = (*colour & 0xFF000000) | ToByte(r) << 16 | ToByte(g) << 8 | ToByte(b);
}

std::uint32_t CRenderEngine::AdjustColor(std::uint32_t colour, short hue, short saturation, short lightness) {
  if (IsNeutral(hue, saturation, lightness)) return colour;
  float h = 0;
  float s = 0;
  float l = 0;
  RGBToHSL(colour, &h, &s, &l);
  h += static_cast<float>(hue - 180);
  // A hue of exactly 0 becomes 360 and values past 360 are left as they are; HSLToRGB's modulo
  // maps both back into range.
  if (h <= 0) h += 360;
  // Saturation and lightness are scaled rather than shifted and may pass 1, where HSLToRGB clamps
  // them. Lightness 200 on l = 0.6 gives 1.2, which clamps to 1 and yields white.
  s *= static_cast<float>(saturation) / 100;
  l *= static_cast<float>(lightness) / 100;
  HSLToRGB(&colour, h, s, l);
  return colour;
}

void CRenderEngine::AdjustImage(bool use, ImageInfo* image, short hue, short saturation, short lightness) {
  // Only images loaded with HSL keep the source copy; without all of these buffers nothing is
  // touched.
  if (!image || !image->bUseHSL || !image->hBitmap || !image->pBits || !image->pSrcBits) return;
  const std::size_t count = static_cast<std::size_t>(image->nX) * static_cast<std::size_t>(image->nY);
  if (!use || IsNeutral(hue, saturation, lightness)) {
    // Restoring from the source means that switching off or going neutral always returns the
    // original pixels.
    std::memcpy(image->pBits, image->pSrcBits, count * sizeof(std::uint32_t));
    return;
  }
  // Each pixel is read from the unchanged source, so repeated calls never compound their
  // adjustments.
  for (std::size_t i = 0; i < count; ++i) image->pBits[i] = AdjustPixel(image->pSrcBits[i], hue, saturation, lightness);
}

}  // namespace DuiLib
