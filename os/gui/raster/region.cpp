/*
 * Keeps each HRGN as a RegionObject in the GDI object table, holding one pixman Region32. The
 * create functions build a Region32 and Insert it. CombineRgn and OffsetRgn change an existing
 * object and report its kind through Kind, which counts rectangles. The clip functions write a
 * copy into the DC's DcState: clip plus has_clip. Without a clip, they combine against DrawRegion.
 * They report the kind or box of DrawRegion rather than of the stored clip.
 */
#include "os/gui/raster/region.h"

#include <algorithm>
#include <cmath>

#include "os/gui/raster/dc_internal.h"

namespace os {
namespace {

using gdi::ObjectKind;
using gdi::Region32;
using gdi::RegionObject;

// pixman holds a region as banded rectangles: 0 rectangles give NULLREGION, 1 gives SIMPLEREGION,
// and more give COMPLEXREGION (an L shape takes two).
int Kind(const pixman_region32_t* r) {
  const int n = pixman_region32_n_rects(const_cast<pixman_region32_t*>(r));
  return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

RegionObject* Lookup(HRGN h) { return gdi::LookupAs<RegionObject>(h, ObjectKind::kRegion); }

HRGN Insert(Region32 region) {
  auto o = std::make_unique<RegionObject>();
  o->region = region;
  return gdi::InsertObject(std::move(o));
}

}  // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  // Reversed corners give the same region: (10, 10, 0, 0) is (0, 0, 10, 10), not an empty one.
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  return Insert(Region32(left, top, right - left, bottom - top));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  // A negative corner size acts as its absolute value, and a corner never grows past the box.
  width = std::min(std::abs(width), right - left);
  height = std::min(std::abs(height), bottom - top);
  // Corners under 2 pixels fall back to a plain rectangle.
  if (width < 2 || height < 2) return CreateRectRgn(left, top, right, bottom);
  const double rx = width / 2.0, ry = height / 2.0;
  std::vector<pixman_box32_t> boxes;
  for (int y = top; y < bottom; ++y) {
    // Distance from the nearer edge, so the bottom corners mirror the top ones with one formula.
    const int from_edge = std::min(y - top, bottom - 1 - y);
    int inset = 0;
    // Only rows within ry of an edge are cut. With width = height = 4, row 0 gets dy 0.75, half
    // 1.32 and inset ceil(0.18) = 1; row 1 gets inset ceil(-0.44) = 0.
    if (from_edge + 0.5 < ry) {
      const double dy = (ry - (from_edge + 0.5)) / ry;
      const double half = rx * std::sqrt(std::max(0.0, 1.0 - dy * dy));
      // The first column whose centre lies inside the ellipse.
      inset = static_cast<int>(std::ceil(rx - half - 0.5));
      // The clamp keeps the inset at 0 or more and at most half the width, so l never passes r by
      // more than the check below skips.
      inset = std::clamp(inset, 0, (right - left) / 2);
    }
    const int l = left + inset, r = right - inset;
    if (l >= r) continue;
    // Consecutive rows with equal spans merge into one band, keeping the box list short. Rows
    // arrive top to bottom, which init_rects accepts in any order.
    if (!boxes.empty() && boxes.back().y2 == y && boxes.back().x1 == l && boxes.back().x2 == r) {
      boxes.back().y2 = y + 1;
    } else {
      boxes.push_back({l, y, r, y + 1});
    }
  }
  Region32 region;
  pixman_region32_init_rects(region.get(), boxes.data(), static_cast<int>(boxes.size()));
  return Insert(region);
}

int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
  RegionObject* d = Lookup(dst);
  RegionObject* ra = Lookup(a);
  // RGN_COPY reads only a, so b may be null or unknown; reusing ra lets it pass the null check.
  RegionObject* rb = mode == RGN_COPY ? ra : Lookup(b);
  if (!d || !ra || !rb) return ERROR;
  // The result is built in a temporary and assigned last, so dst may be a or b, and on ERROR it is
  // left as it was.
  Region32 out;
  switch (mode) {
    case RGN_AND:
      pixman_region32_intersect(out.get(), ra->region.get(), rb->region.get());
      break;
    case RGN_OR:
      pixman_region32_union(out.get(), ra->region.get(), rb->region.get());
      break;
    case RGN_DIFF:
      pixman_region32_subtract(out.get(), ra->region.get(), rb->region.get());
      break;
    // XOR is the union less the intersection.
    case RGN_XOR: {
      Region32 both, either;
      pixman_region32_intersect(both.get(), ra->region.get(), rb->region.get());
      pixman_region32_union(either.get(), ra->region.get(), rb->region.get());
      pixman_region32_subtract(out.get(), either.get(), both.get());
      break;
    }
    case RGN_COPY:
      out = ra->region;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return ERROR;
  }
  d->region = out;
  return Kind(d->region.get());
}

BOOL PtInRegion(HRGN region, int x, int y) {
  RegionObject* r = Lookup(region);
  return r && pixman_region32_contains_point(r->region.get(), x, y, nullptr) ? 1 : 0;
}

namespace {
int BoxOf(const pixman_region32_t* r, RECT* box) {
  const pixman_box32_t* e = pixman_region32_extents(const_cast<pixman_region32_t*>(r));
  const int kind = Kind(r);
  // An empty region reports an all-zero box, whatever pixman's extents hold.
  if (box) *box = kind == NULLREGION ? RECT{} : RECT{e->x1, e->y1, e->x2, e->y2};
  return kind;
}
}  // namespace

int GetRgnBox(HRGN region, RECT* box) {
  RegionObject* r = Lookup(region);
  return r ? BoxOf(r->region.get(), box) : ERROR;
}

int OffsetRgn(HRGN region, int dx, int dy) {
  RegionObject* r = Lookup(region);
  if (!r) return ERROR;
  pixman_region32_translate(r->region.get(), dx, dy);
  return Kind(r->region.get());
}

int SelectClipRgn(HDC dc, HRGN region) { return ExtSelectClipRgn(dc, region, RGN_COPY); }

int ExtSelectClipRgn(HDC hdc, HRGN region, int mode) {
  gdi::DeviceContext* dc = gdi::LookupDc(hdc);
  if (!dc) return ERROR;
  gdi::DcState& s = dc->state;
  // A null region is valid only with RGN_COPY, which removes the clip.
  if (!region) {
    if (mode != RGN_COPY) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return ERROR;
    }
    s.has_clip = false;
    s.clip = Region32();
    return BoxOf(gdi::DrawRegion(*dc).get(), nullptr);
  }
  RegionObject* r = Lookup(region);
  if (!r) return ERROR;
  // A copy, so the stored clip stays unchanged when the mode is rejected below.
  Region32 current = s.has_clip ? s.clip : gdi::DrawRegion(*dc);
  Region32 out;
  switch (mode) {
    case RGN_COPY:
      out = r->region;
      break;
    case RGN_AND:
      pixman_region32_intersect(out.get(), current.get(), r->region.get());
      break;
    case RGN_OR:
      pixman_region32_union(out.get(), current.get(), r->region.get());
      break;
    case RGN_DIFF:
      pixman_region32_subtract(out.get(), current.get(), r->region.get());
      break;
    case RGN_XOR: {
      Region32 both, either;
      pixman_region32_intersect(both.get(), current.get(), r->region.get());
      pixman_region32_union(either.get(), current.get(), r->region.get());
      pixman_region32_subtract(out.get(), either.get(), both.get());
      break;
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return ERROR;
  }
  // has_clip is set only after success, so an invalid mode leaves the old clip in place.
  s.has_clip = true;
  s.clip = out;
  // The kind is that of the drawable area, clip within the surface, so a clip wholly outside the
  // surface reports NULLREGION.
  return Kind(gdi::DrawRegion(*dc).get());
}

int GetClipBox(HDC hdc, RECT* box) {
  gdi::DeviceContext* dc = gdi::LookupDc(hdc);
  if (!dc) return ERROR;
  return BoxOf(gdi::DrawRegion(*dc).get(), box);
}

namespace gdi {
std::vector<RECT> RegionRects(HRGN region) {
  std::vector<RECT> out;
  RegionObject* r = Lookup(region);
  if (!r) return out;
  int n = 0;
  const pixman_box32_t* boxes = pixman_region32_rectangles(r->region.get(), &n);
  // pixman's boxes map one to one onto RECTs with the same edges.
  for (int i = 0; i < n; ++i) out.push_back({boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2});
  return out;
}
}  // namespace gdi

}  // namespace os
