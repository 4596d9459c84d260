/*
 * Implements the four blit entry points over pixman. Each looks up both DCs and rejects bad
 * arguments through Fail. It builds the region it may touch with DrawRegion, which covers the
 * surface bounds and the clip, and installs that region on the destination image with ScopedClip
 * around one pixman_image_composite32 call. A copy whose source and destination are one surface
 * first snapshots the source into a separate surface. AlphaBlend funnels into BlendOver, which
 * reads either the source image itself or a scaled or reformatted view of it; GradientFill writes
 * rows directly instead of compositing.
 */
#include "os/gui/raster/blit.h"

#include <algorithm>
#include <vector>

#include "os/gui/raster/dc_internal.h"
#include "os/gui/raster/pixman_util.h"

namespace os {
namespace {

using gdi::DeviceContext;
using gdi::Region32;
using gdi::Surface;

// Used for argument errors the caller should see as ERROR_INVALID_PARAMETER; unknown handles
// return 0 earlier, with the error LookupDc set.
bool Fail() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

// A zero width or height at the edge still counts as inside, e.g. x equal to the surface width
// with w = 0.
bool Inside(const Surface& s, int x, int y, int w, int h) {
  return x >= 0 && y >= 0 && w >= 0 && h >= 0 && x + w <= s.width() && y + h <= s.height();
}

// Copies a rectangle of a surface into a new top-down surface.
std::unique_ptr<Surface> CopyOf(const Surface& s, int x, int y, int w, int h) {
  // The copy starts at (0, 0), so callers read it with offsets reduced by x and y; null when the
  // new surface could not be allocated.
  auto copy = std::make_unique<Surface>(w, h, false);
  if (!copy->Valid()) return nullptr;
  pixman_image_composite32(PIXMAN_OP_SRC, s.image(), nullptr, copy->image(), x, y, 0, 0, 0, 0, w, h);
  return copy;
}

// AlphaBlend's composite into the box x, y, w, h of d, inside whatever clip
// d's image has.
void BlendOver(Surface& d, const Surface& s, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
               BLENDFUNCTION blend) {
  // Without AC_SRC_ALPHA the view below is typed x8r8g8b8, so pixman treats each source pixel as
  // opaque and ignores its alpha byte.
  const bool source_alpha = (blend.AlphaFormat & AC_SRC_ALPHA) != 0;
  const bool scaled = sw != w || sh != h;
  // An unscaled blend of a pixel format the surface has reads the surface's
  // own image at the source offset; the others read a view of the source
  // rectangle.
  gdi::PixmanImage view;
  pixman_image_t* source = s.image();
  int from_x = sx, from_y = sy;
  // A view is also used when s and d are one surface, so pixman never composites an image onto
  // itself; AlphaBlend has already refused overlapping rectangles in that case.
  if (scaled || !source_alpha || &s == &d) {
    view = gdi::SubImage(s, sx, sy, sw, sh, source_alpha ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8);
    // The scale maps the sw by sh view onto the w by h box with nearest sampling; e.g. sw = 10
    // onto w = 20 gives each source column two destination columns.
    if (scaled) gdi::SetScale(view.get(), sw, sh, w, h, PIXMAN_FILTER_NEAREST);
    source = view.get();
    from_x = from_y = 0;
  }
  gdi::PixmanImage mask;
  // The solid mask's alpha multiplies the whole source pixel, giving s * c / 255 before OVER; at
  // 255 no mask is made, since it would not change the result.
  if (blend.SourceConstantAlpha != 255) mask = gdi::SolidImage(0, 0, 0, blend.SourceConstantAlpha);
  pixman_image_composite32(PIXMAN_OP_OVER, source, mask.get(), d.image(), from_x, from_y, 0, 0, x, y, w, h);
}

}  // namespace

BOOL BitBlt(HDC hdst, int x, int y, int w, int h, HDC hsrc, int sx, int sy, DWORD rop) {
  DeviceContext* dst = gdi::LookupDc(hdst);
  DeviceContext* src = gdi::LookupDc(hsrc);
  if (!dst || !src) return 0;
  if (rop != SRCCOPY || w < 0 || h < 0) return Fail();
  Surface* d = dst->Target();
  Surface* s = src->Target();
  if (!d || !s) return Fail();
  // Only the part that has a source pixel is copied.
  Region32 region = gdi::DrawRegion(*dst, RECT{x, y, x + w, y + h});
  // Source pixel (sx + i, sy + j) lands on (x + i, y + j), so the source surface covers
  // destination columns from x - sx; e.g. x = 10, sx = 5 and a source 20 wide reach columns 5 to
  // 24.
  Region32 from(x - sx, y - sy, s->width(), s->height());
  pixman_region32_intersect(region.get(), region.get(), from.get());
  // Zero sizes and fully clipped copies succeed without touching pixels.
  if (region.Empty()) return 1;
  std::unique_ptr<Surface> copy;
  pixman_image_t* source = s->image();
  if (s == d) {  // overlapping copies on one surface read a snapshot
    // The whole surface is snapshotted so the offsets sx and sy apply unchanged in the composite
    // below.
    copy = CopyOf(*s, 0, 0, s->width(), s->height());
    if (!copy) return 0;
    source = copy->image();
  }
  // SRC would overwrite every pixel of the box, so the clip is what keeps it off pixels with no
  // source pixel or outside the DC's clip.
  gdi::ScopedClip clip(d->image(), region, x, y, w, h);
  pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, d->image(), sx, sy, 0, 0, x, y, w, h);
  return 1;
}

BOOL StretchBlt(HDC hdst, int x, int y, int w, int h, HDC hsrc, int sx, int sy, int sw, int sh, DWORD rop) {
  DeviceContext* dst = gdi::LookupDc(hdst);
  DeviceContext* src = gdi::LookupDc(hsrc);
  if (!dst || !src) return 0;
  if (rop != SRCCOPY || w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return Fail();
  // Equal sizes take BitBlt's path, which accepts a source rectangle partly outside the source
  // surface; only the scaled path requires Inside.
  if (w == sw && h == sh) return BitBlt(hdst, x, y, w, h, hsrc, sx, sy, rop);
  Surface* d = dst->Target();
  Surface* s = src->Target();
  if (!d || !s || !Inside(*s, sx, sy, sw, sh)) return Fail();
  Region32 region = gdi::DrawRegion(*dst, RECT{x, y, x + w, y + h});
  if (region.Empty()) return 1;
  std::unique_ptr<Surface> copy;
  const Surface* from = s;
  int fx = sx, fy = sy;
  if (s == d) {
    // Only the source rectangle is snapshotted, so the view below reads it from (0, 0).
    copy = CopyOf(*s, sx, sy, sw, sh);
    if (!copy) return 0;
    from = copy.get();
    fx = fy = 0;
  }
  gdi::PixmanImage view = gdi::SubImage(*from, fx, fy, sw, sh, PIXMAN_a8r8g8b8);
  gdi::SetScale(view.get(), sw, sh, w, h,
                dst->state.stretch_mode == HALFTONE ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST);
  gdi::ScopedClip clip(d->image(), region, x, y, w, h);
  pixman_image_composite32(PIXMAN_OP_SRC, view.get(), nullptr, d->image(), 0, 0, 0, 0, x, y, w, h);
  return 1;
}

BOOL AlphaBlend(HDC hdst, int x, int y, int w, int h, HDC hsrc, int sx, int sy, int sw, int sh, BLENDFUNCTION blend) {
  DeviceContext* dst = gdi::LookupDc(hdst);
  DeviceContext* src = gdi::LookupDc(hsrc);
  if (!dst || !src) return 0;
  if (blend.BlendOp != AC_SRC_OVER || w < 0 || h < 0 || sw < 0 || sh < 0) return Fail();
  Surface* d = dst->Target();
  Surface* s = src->Target();
  if (!d || !s || !Inside(*s, sx, sy, sw, sh)) return Fail();
  // The rectangles overlap only when they overlap on both axes; e.g. x = 0, w = 10 and sx = 10
  // merely touch and are allowed.
  if (s == d && x < sx + sw && sx < x + w && y < sy + sh && sy < y + h) return Fail();
  // Nothing would be drawn, so the call succeeds without building a region.
  if (w == 0 || h == 0 || sw == 0 || sh == 0 || blend.SourceConstantAlpha == 0) return 1;
  // With no clip and the box inside the surface the blend touches the whole
  // box and needs no region (the common case).
  if (!dst->state.has_clip && x >= 0 && y >= 0 && x + w <= d->width() && y + h <= d->height()) {
    BlendOver(*d, *s, x, y, w, h, sx, sy, sw, sh, blend);
    return 1;
  }
  Region32 region = gdi::DrawRegion(*dst, RECT{x, y, x + w, y + h});
  if (region.Empty()) return 1;
  gdi::ScopedClip clip(d->image(), region, x, y, w, h);
  BlendOver(*d, *s, x, y, w, h, sx, sy, sw, sh, blend);
  return 1;
}

BOOL GradientFill(HDC hdc, const TRIVERTEX* v, ULONG nv, const void* mesh, ULONG nm, ULONG mode) {
  DeviceContext* dc = gdi::LookupDc(hdc);
  if (!dc) return 0;
  if (!v || !mesh || (mode != GRADIENT_FILL_RECT_H && mode != GRADIENT_FILL_RECT_V)) return Fail();
  Surface* s = dc->Target();
  if (!s) return Fail();
  const auto* rects = static_cast<const GRADIENT_RECT*>(mesh);
  for (ULONG m = 0; m < nm; ++m) {
    // An out-of-range vertex index fails the call at that rectangle; rectangles earlier in the
    // mesh have already been drawn.
    if (rects[m].UpperLeft >= nv || rects[m].LowerRight >= nv) return Fail();
    TRIVERTEX a = v[rects[m].UpperLeft], b = v[rects[m].LowerRight];
    const bool vertical = mode == GRADIENT_FILL_RECT_V;
    // The colour runs from the vertex with the smaller coordinate.
    if ((vertical ? a.y > b.y : a.x > b.x)) std::swap(a, b);
    // r is normalised separately, so the swap above only decides which vertex colour starts the
    // ramp.
    RECT r{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    // n is the number of columns (or rows) the colour varies over; a rectangle from x 0 to x 3
    // gives n = 3.
    const int n = vertical ? r.bottom - r.top : r.right - r.left;
    if (n <= 0 || r.right <= r.left || r.bottom <= r.top) continue;
    std::vector<std::uint32_t> ramp(static_cast<std::size_t>(n));
    // Each COLOR16 channel is interpolated at 16 bits with truncating division and then keeps its
    // high byte; with n = 3, c1 = 0 and c2 = 0xFF00, i = 1 gives 0xFF00 / 2 = 0x7F80 and so 0x7F.
    auto lerp = [&](COLOR16 c1, COLOR16 c2, int i) -> std::uint32_t {
      const long long v16 =
          n == 1 ? c1 : (static_cast<long long>(c1) * (n - 1 - i) + static_cast<long long>(c2) * i) / (n - 1);
      return static_cast<std::uint32_t>(v16 >> 8);
    };
    for (int i = 0; i < n; ++i) {
      ramp[static_cast<std::size_t>(i)] = lerp(a.Alpha, b.Alpha, i) << 24 | lerp(a.Red, b.Red, i) << 16 |
                                          lerp(a.Green, b.Green, i) << 8 | lerp(a.Blue, b.Blue, i);
    }
    // The region lies inside r, so box.x1 - r.left and y - r.top stay within ramp.
    Region32 region = gdi::DrawRegion(*dc, r);
    gdi::ForEachBox(region, [&](const pixman_box32_t& box) {
      for (int y = box.y1; y < box.y2; ++y) {
        std::uint32_t* row = s->Row(y);
        // A vertical gradient gives each row one colour; a horizontal one copies the same slice of
        // the ramp into every row.
        if (vertical) {
          std::fill(row + box.x1, row + box.x2, ramp[static_cast<std::size_t>(y - r.top)]);
        } else {
          std::copy(ramp.begin() + (box.x1 - r.left), ramp.begin() + (box.x2 - r.left), row + box.x1);
        }
      }
    });
  }
  return 1;
}

}  // namespace os
