// Drawing a run of glyphs into a DC's surface under one of the two pixel
// rules:
// - GDI: each covered pixel's colour moves toward the text colour by the
//   coverage (rounded), and its alpha becomes 0;
// - alpha: the colour with alpha 254 is composited premultiplied
//   source-over through the coverage, so a pixel on a transparent target
//   gets alpha 254 x coverage / 255. The colour's own alpha is ignored.
#pragma once
#include <string_view>

#include "os/gui/raster/dc_internal.h"
#include "os/gui/text/font_face.h"

namespace os::text {

enum class PixelRule { kGdi, kAlpha };

// Draws text with its pen starting at (x, baseline), limited to region.
// Returns the advance drawn.
int DrawGlyphRun(gdi::Surface& surface, FontFace& face, int x, int baseline, std::wstring_view text, COLORREF colour,
                 PixelRule rule, const gdi::Region32& region);

// A horizontal bar under the GDI rule (underlines), limited to region.
void FillBar(gdi::Surface& surface, const RECT& bar, COLORREF colour, const gdi::Region32& region);

// The text alpha of the alpha rule.
inline constexpr std::uint8_t kTextAlpha = 254;

}  // namespace os::text
