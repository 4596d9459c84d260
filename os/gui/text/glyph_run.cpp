#include "os/gui/text/glyph_run.h"

#include <algorithm>

#include "os/gui/raster/pixman_util.h"

namespace os::text {
namespace {

void BlendGdi(gdi::Surface& s, const Glyph& g, int gx, int gy, std::uint32_t rgb, const pixman_box32_t& box) {
  const int x1 = std::max(gx, box.x1), x2 = std::min(gx + g.width, box.x2);
  const int y1 = std::max(gy, box.y1), y2 = std::min(gy + g.height, box.y2);
  const std::uint32_t cr = (rgb >> 16) & 0xFF, cg = (rgb >> 8) & 0xFF, cb = rgb & 0xFF;
  for (int y = y1; y < y2; ++y) {
    std::uint32_t* row = s.Row(y);
    const std::uint8_t* cov = g.coverage.data() + static_cast<std::size_t>(y - gy) * g.stride;
    for (int x = x1; x < x2; ++x) {
      const std::uint32_t a = cov[x - gx];
      if (a == 0) continue;
      const std::uint32_t d = row[x];
      auto mix = [a](std::uint32_t c, std::uint32_t dst) { return (c * a + dst * (255 - a) + 127) / 255; };
      row[x] = mix(cr, (d >> 16) & 0xFF) << 16 | mix(cg, (d >> 8) & 0xFF) << 8 | mix(cb, d & 0xFF);
    }
  }
}

}  // namespace

int DrawGlyphRun(gdi::Surface& s, FontFace& face, int x, int baseline, std::wstring_view text, COLORREF colour,
                 PixelRule rule, const gdi::Region32& region) {
  const int start = x;
  if (region.Empty()) return face.Width(text);
  const pixman_box32_t* ext = pixman_region32_extents(const_cast<pixman_region32_t*>(region.get()));
  if (rule == PixelRule::kAlpha) {
    gdi::PixmanImage src = gdi::SolidImage(GetRValue(colour), GetGValue(colour), GetBValue(colour), kTextAlpha);
    gdi::Region32 clip = region;
    gdi::ScopedClip scope(s.image(), clip);
    for (wchar_t c : text) {
      const Glyph& g = face.GlyphOf(static_cast<char32_t>(c));
      const int gx = x + g.left, gy = baseline - g.top;
      if (g.mask && gx < ext->x2 && gx + g.width > ext->x1 && gy < ext->y2 && gy + g.height > ext->y1) {
        pixman_image_composite32(PIXMAN_OP_OVER, src.get(), g.mask.get(), s.image(), 0, 0, 0, 0, gx, gy, g.width,
                                 g.height);
      }
      x += g.advance;
    }
    return x - start;
  }
  const std::uint32_t rgb = gdi::GdiPixel(colour);
  int n = 0;
  const pixman_box32_t* boxes = pixman_region32_rectangles(const_cast<pixman_region32_t*>(region.get()), &n);
  for (wchar_t c : text) {
    const Glyph& g = face.GlyphOf(static_cast<char32_t>(c));
    const int gx = x + g.left, gy = baseline - g.top;
    if (!g.coverage.empty() && gx < ext->x2 && gx + g.width > ext->x1 && gy < ext->y2 && gy + g.height > ext->y1) {
      for (int i = 0; i < n; ++i) BlendGdi(s, g, gx, gy, rgb, boxes[i]);
    }
    x += g.advance;
  }
  return x - start;
}

void FillBar(gdi::Surface& s, const RECT& bar, COLORREF colour, const gdi::Region32& region) {
  gdi::Region32 area(bar.left, bar.top, bar.right - bar.left, bar.bottom - bar.top);
  pixman_region32_intersect(area.get(), area.get(), const_cast<pixman_region32_t*>(region.get()));
  const std::uint32_t pixel = gdi::GdiPixel(colour);
  gdi::ForEachBox(area, [&](const pixman_box32_t& b) {
    for (int y = b.y1; y < b.y2; ++y) std::fill(s.Row(y) + b.x1, s.Row(y) + b.x2, pixel);
  });
}

}  // namespace os::text
