/*
 * Draws GDI primitives onto a DC's target surface. FillRect and the inside of Rectangle fill with
 * a brush. LineTo and Rectangle's outline trace pen pixels as boxes, which FillBoxes merges into
 * one shape, clips to the DC's drawing region and paints in one colour. MoveToEx and LineTo share
 * the DC's current position, and LineTo moves it even when nothing is drawn.
 */
#include "os/gui/raster/draw.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "os/gui/raster/dc_internal.h"
#include "os/gui/raster/pixman_util.h"

namespace os {
namespace {

using gdi::BrushObject;
using gdi::DeviceContext;
using gdi::ObjectKind;
using gdi::PenObject;
using gdi::Region32;

// Fills the part of region with a brush under the GDI rule.
void FillWithBrush(const DeviceContext& dc, const Region32& region, const BrushObject& brush) {
  gdi::Surface* s = dc.Target();
  if (!s || brush.style == BS_NULL) return;
  // A pattern with a zero side falls through to the solid fill with the brush's colour. The
  // pattern is indexed by absolute x and y, so it tiles from the surface origin wherever the
  // region lies.
  if (brush.style == BS_PATTERN && brush.pattern_width > 0 && brush.pattern_height > 0) {
    gdi::ForEachBox(region, [&](const pixman_box32_t& b) {
      for (int y = b.y1; y < b.y2; ++y) {
        std::uint32_t* row = s->Row(y);
        const std::uint32_t* pattern =
            &brush.pattern[static_cast<std::size_t>(y % brush.pattern_height) * brush.pattern_width];
        // The mask drops the pattern bitmap's fourth byte, leaving alpha 0 under the GDI rule.
        for (int x = b.x1; x < b.x2; ++x) row[x] = pattern[x % brush.pattern_width] & 0x00FFFFFF;
      }
    });
    return;
  }
  const std::uint32_t pixel = gdi::GdiPixel(brush.colour);
  gdi::ForEachBox(region, [&](const pixman_box32_t& b) {
    for (int y = b.y1; y < b.y2; ++y) std::fill(s->Row(y) + b.x1, s->Row(y) + b.x2, pixel);
  });
}

// The on/off runs of the one-pixel pen styles, in pixels.
std::vector<int> DashPattern(UINT style) {
  switch (style) {
    case PS_DASH:
      return {18, 6};
    case PS_DOT:
      return {3, 3};
    case PS_DASHDOT:
      return {9, 6, 3, 6};
    case PS_DASHDOTDOT:
      return {9, 3, 3, 3, 3, 3};
    default:
      return {};
  }
}

// The pixels of a pen line from a to b (b excluded unless include_end), as
// boxes of the pen's width.
void PenBoxes(const LOGPEN& pen, POINT a, POINT b, bool include_end, std::vector<pixman_box32_t>& out) {
  const int width = std::max(1, pen.lopnWidth.x);
  const std::vector<int> dashes = width == 1 ? DashPattern(pen.lopnStyle) : std::vector<int>{};
  const int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
  const int stepx = a.x < b.x ? 1 : -1, stepy = a.y < b.y ? 1 : -1;
  // Integer Bresenham: dy is kept negative, so err tracks the offset from the ideal line, and each
  // step moves x, y or both. Example, (0,0) to (3,1): err starts at 2 and the pixels are (0,0),
  // (1,0), (2,1), then (3,1) only with include_end.
  int err = dx + dy;
  int x = a.x, y = a.y;
  std::size_t dash = 0;
  int in_dash = 0;
  // Centres the width-by-width box on the pixel, with the extra pixel to the lower right for even
  // widths: width 3 covers x-1..x+1, width 4 covers x-1..x+2.
  const int lo = (width - 1) / 2;
  for (;;) {
    const bool at_end = x == b.x && y == b.y;
    if (at_end && !include_end) break;
    const bool on = dashes.empty() || dash % 2 == 0;
    if (on) out.push_back({x - lo, y - lo, x - lo + width, y - lo + width});
    // The dash counter advances on every pixel, drawn or skipped, so PS_DOT alternates three drawn
    // and three skipped pixels. The phase restarts with each call.
    if (!dashes.empty() && ++in_dash == dashes[dash]) {
      in_dash = 0;
      dash = (dash + 1) % dashes.size();
    }
    if (at_end) break;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += stepx;
    }
    if (e2 <= dx) {
      err += dx;
      y += stepy;
    }
  }
}

void FillBoxes(const DeviceContext& dc, std::vector<pixman_box32_t>& boxes, COLORREF colour) {
  gdi::Surface* s = dc.Target();
  if (!s || boxes.empty()) return;
  Region32 shape;
  // Overlapping pen boxes become one shape, which is then intersected with the DC's drawing region
  // so nothing outside the clip changes.
  pixman_region32_init_rects(shape.get(), boxes.data(), static_cast<int>(boxes.size()));
  Region32 region = gdi::DrawRegion(dc);
  pixman_region32_intersect(region.get(), region.get(), shape.get());
  const std::uint32_t pixel = gdi::GdiPixel(colour);
  gdi::ForEachBox(region, [&](const pixman_box32_t& b) {
    for (int y = b.y1; y < b.y2; ++y) std::fill(s->Row(y) + b.x1, s->Row(y) + b.x2, pixel);
  });
}

}  // namespace

int FillRect(HDC hdc, const RECT* rect, HBRUSH hbrush) {
  DeviceContext* dc = gdi::LookupDc(hdc);
  auto* brush = gdi::LookupAs<BrushObject>(hbrush, ObjectKind::kBrush);
  if (!dc || !rect || !brush) return 0;
  FillWithBrush(*dc, gdi::DrawRegion(*dc, *rect), *brush);
  return 1;
}

BOOL MoveToEx(HDC hdc, int x, int y, POINT* previous) {
  DeviceContext* dc = gdi::LookupDc(hdc);
  if (!dc) return 0;
  if (previous) *previous = dc->state.position;
  dc->state.position = POINT{x, y};
  return 1;
}

BOOL LineTo(HDC hdc, int x, int y) {
  DeviceContext* dc = gdi::LookupDc(hdc);
  if (!dc) return 0;
  const POINT from = dc->state.position;
  dc->state.position = POINT{x, y};
  auto* pen = gdi::Selected<PenObject>(*dc, ObjectKind::kPen);
  // The position has already moved, so a missing or null pen still advances it.
  if (!pen || pen->pen.lopnStyle == PS_NULL) return 1;
  std::vector<pixman_box32_t> boxes;
  PenBoxes(pen->pen, from, POINT{x, y}, false, boxes);
  FillBoxes(*dc, boxes, pen->pen.lopnColor);
  return 1;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  DeviceContext* dc = gdi::LookupDc(hdc);
  if (!dc) return 0;
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  auto* pen = gdi::Selected<PenObject>(*dc, ObjectKind::kPen);
  const bool outline = pen && pen->pen.lopnStyle != PS_NULL;
  if (auto* brush = gdi::Selected<BrushObject>(*dc, ObjectKind::kBrush)) {
    // Without a pen the filled area is one pixel smaller, as on Windows.
    const RECT inside =
        outline ? RECT{left + 1, top + 1, right - 1, bottom - 1} : RECT{left, top, right - 1, bottom - 1};
    FillWithBrush(*dc, gdi::DrawRegion(*dc, inside), *brush);
  }
  // A rectangle with zero width or height gets no outline. The sides include their end points, so
  // every corner is covered. Wider pens put boxes on both sides of each edge.
  if (outline && right - left >= 1 && bottom - top >= 1) {
    std::vector<pixman_box32_t> boxes;
    const POINT corners[] = {{left, top}, {right - 1, top}, {right - 1, bottom - 1}, {left, bottom - 1}, {left, top}};
    for (int i = 0; i < 4; ++i) PenBoxes(pen->pen, corners[i], corners[i + 1], true, boxes);
    FillBoxes(*dc, boxes, pen->pen.lopnColor);
  }
  return 1;
}

}  // namespace os
