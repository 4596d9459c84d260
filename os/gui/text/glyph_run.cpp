#include "os/gui/text/glyph_run.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "os/gui/raster/pixman_util.h"

namespace os::text {
namespace {

// The GDI rule on one pixel: each channel moves toward the colour by the
// coverage a, (c * a + d * (255 - a) + 127) / 255; alpha becomes 0.
std::uint32_t MixGdi(std::uint32_t d, std::uint32_t a, std::uint32_t cr, std::uint32_t cg, std::uint32_t cb) {
  auto mix = [a](std::uint32_t c, std::uint32_t dst) { return (c * a + dst * (255 - a) + 127) / 255; };
  return mix(cr, (d >> 16) & 0xFF) << 16 | mix(cg, (d >> 8) & 0xFF) << 8 | mix(cb, d & 0xFF);
}

// One row of a glyph under the GDI rule: n pixels of row against n coverage
// bytes; pixels without coverage keep all four bytes. Up to reach (>= n)
// pixels may be read and written back: the coverage there beyond n is 0 (the
// padding of the glyph's rows), so they keep their value.
void BlendGdiRow(std::uint32_t* row, const std::uint8_t* cov, int n, int reach, std::uint32_t rgb) {
  const std::uint32_t cr = (rgb >> 16) & 0xFF, cg = (rgb >> 8) & 0xFF, cb = rgb & 0xFF;
  int x = 0;
#if defined(__SSE2__)
  // Four pixels at a time in 16-bit lanes: the sums stay below 65536 and
  // t / 255 is (t * 0x8081) >> 23 exactly for every 16-bit t.
  const __m128i zero = _mm_setzero_si128();
  const __m128i colour = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(rgb)), zero);
  const __m128i full = _mm_set1_epi16(255);
  const __m128i half = _mm_set1_epi16(127);
  const __m128i divisor = _mm_set1_epi16(static_cast<short>(0x8081));
  const __m128i rgb_only = _mm_set1_epi32(0x00FFFFFF);
  auto mix = [&](__m128i d16, __m128i a16) {
    const __m128i t = _mm_add_epi16(
        _mm_add_epi16(_mm_mullo_epi16(colour, a16), _mm_mullo_epi16(d16, _mm_sub_epi16(full, a16))), half);
    return _mm_srli_epi16(_mm_mulhi_epu16(t, divisor), 7);
  };
  for (; x < n && x + 4 <= reach; x += 4) {
    std::uint32_t four;
    std::memcpy(&four, cov + x, 4);
    if (four == 0) continue;
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
    // Each pixel's coverage in its four 16-bit lanes, and in a 32-bit lane.
    const __m128i a8 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(four)), zero);
    const __m128i a32 = _mm_unpacklo_epi16(a8, zero);
    const __m128i a_pairs = _mm_unpacklo_epi16(a8, a8);             // a0 a0 a1 a1 a2 a2 a3 a3
    const __m128i a_first = _mm_unpacklo_epi32(a_pairs, a_pairs);   // a0 x4, a1 x4
    const __m128i a_second = _mm_unpackhi_epi32(a_pairs, a_pairs);  // a2 x4, a3 x4
    const __m128i lo = mix(_mm_unpacklo_epi8(d, zero), a_first);
    const __m128i hi = mix(_mm_unpackhi_epi8(d, zero), a_second);
    const __m128i mixed = _mm_and_si128(_mm_packus_epi16(lo, hi), rgb_only);
    const __m128i keep = _mm_cmpeq_epi32(a32, zero);
    const __m128i out = _mm_or_si128(_mm_and_si128(keep, d), _mm_andnot_si128(keep, mixed));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), out);
  }
#else
  (void)reach;
#endif
  for (; x < n; ++x) {
    if (cov[x] != 0) row[x] = MixGdi(row[x], cov[x], cr, cg, cb);
  }
}

void BlendGdi(gdi::Surface& s, const Glyph& g, int gx, int gy, std::uint32_t rgb, const pixman_box32_t& box) {
  const int x1 = std::max(gx, box.x1), x2 = std::min(gx + g.width, box.x2);
  const int y1 = std::max(gy, box.y1), y2 = std::min(gy + g.height, box.y2);
  if (x1 >= x2) return;
  // Unless the box cuts the glyph on the right, its rows' padding may be
  // blended too.
  const int reach = (x2 < box.x2 ? std::min(gx + g.stride, box.x2) : x2) - x1;
  for (int y = y1; y < y2; ++y) {
    const std::uint8_t* cov = g.coverage.data() + static_cast<std::size_t>(y - gy) * g.stride;
    BlendGdiRow(s.Row(y) + x1, cov + (x1 - gx), x2 - x1, reach, rgb);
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
