/*
 * Draws with straight ARGB colours onto the target surface of a device context. Each call resolves
 * the handle, computes a pixel box clipped to the surface with Box, intersects it with the
 * context's draw region, and composites with pixman's OVER operator. Shapes are first stroked or
 * filled by cairo into an 8-bit coverage mask, PathMask, spanning only that box, and a solid
 * colour is composited through it. DrawImageAlpha instead samples a rotated, scaled bitmap through
 * a pixman transform. Calls return false for bad handles or arguments and true when nothing needs
 * drawing.
 */
#include "os/gui/raster/alpha_ops.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "os/gui/raster/dc_internal.h"
#include "os/gui/raster/pixman_util.h"

namespace os::gdi {
namespace {

// Channel extractors for a packed word with alpha in the top byte.
std::uint8_t A(ARGB c) { return static_cast<std::uint8_t>(c >> 24); }
std::uint8_t R(ARGB c) { return static_cast<std::uint8_t>(c >> 16); }
std::uint8_t G(ARGB c) { return static_cast<std::uint8_t>(c >> 8); }
std::uint8_t B(ARGB c) { return static_cast<std::uint8_t>(c); }

// Composites a colour through a mask (or none) over the region.
void CompositeColour(Surface& s, Region32& region, ARGB colour, pixman_image_t* mask, int mask_x, int mask_y,
                     const RECT& box) {
  // A fully transparent colour or an empty region draws nothing. The clip limits writes to the
  // region; mask_x and mask_y give the mask position matching the box's top-left.
  if (A(colour) == 0 || region.Empty()) return;
  PixmanImage src = SolidImage(R(colour), G(colour), B(colour), A(colour));
  ScopedClip clip(s.image(), region);
  pixman_image_composite32(PIXMAN_OP_OVER, src.get(), mask, s.image(), 0, 0, mask_x, mask_y, box.left, box.top,
                           box.right - box.left, box.bottom - box.top);
}

// An 8-bit coverage mask drawn by cairo, shared with pixman.
class PathMask {
 public:
  // The buffer starts zeroed, so the mask begins with no coverage. Translating by the box's
  // top-left lets callers draw in surface coordinates while the mask covers only the box, and the
  // stride comes from cairo so pixman can read the same buffer as a8.
  PathMask(const RECT& box, bool antialias) : box_(box) {
    const int w = box.right - box.left, h = box.bottom - box.top;
    stride_ = cairo_format_stride_for_width(CAIRO_FORMAT_A8, w);
    data_.assign(static_cast<std::size_t>(stride_) * h, 0);
    surface_ = cairo_image_surface_create_for_data(data_.data(), CAIRO_FORMAT_A8, w, h, stride_);
    cr_ = cairo_create(surface_);
    cairo_translate(cr_, -box.left, -box.top);
    cairo_set_antialias(cr_, antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  }
  // The context is destroyed before the surface it draws on; copying is deleted because the cairo
  // surface points into data_.
  ~PathMask() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  PathMask(const PathMask&) = delete;
  PathMask& operator=(const PathMask&) = delete;

  cairo_t* cr() { return cr_; }
  // Flushes before writing data_ directly and marks it dirty afterwards, so cairo's pending
  // drawing and cached contents stay consistent with the zeroed buffer.
  void Clear() {
    cairo_surface_flush(surface_);
    std::fill(data_.begin(), data_.end(), 0);
    cairo_surface_mark_dirty(surface_);
  }
  // Composites the colour through the current coverage.
  void Paint(Surface& s, Region32& region, ARGB colour) {
    // Flushing makes cairo's pending drawing visible in data_ before pixman reads it; the mask's
    // origin is the box's top-left, hence offsets 0, 0.
    cairo_surface_flush(surface_);
    PixmanImage mask(pixman_image_create_bits(PIXMAN_a8, box_.right - box_.left, box_.bottom - box_.top,
                                              reinterpret_cast<std::uint32_t*>(data_.data()), stride_));
    CompositeColour(s, region, colour, mask.get(), 0, 0, box_);
  }

 private:
  RECT box_;
  int stride_ = 0;
  std::vector<unsigned char> data_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
};

// Patterns are in pen widths, so a width-2 dash becomes 6 on and 2 off; unknown styles clear
// dashing and give a solid line.
void SetDashes(cairo_t* cr, int style, double width) {
  static const double dash[] = {3, 1}, dot[] = {1, 1}, dash_dot[] = {3, 1, 1, 1}, dash_dot_dot[] = {3, 1, 1, 1, 1, 1};
  const double* pattern = nullptr;
  int n = 0;
  switch (style) {
    case kDashDash:
      pattern = dash;
      n = 2;
      break;
    case kDashDot:
      pattern = dot;
      n = 2;
      break;
    case kDashDashDot:
      pattern = dash_dot;
      n = 4;
      break;
    case kDashDashDotDot:
      pattern = dash_dot_dot;
      n = 6;
      break;
    default:
      cairo_set_dash(cr, nullptr, 0, 0);
      return;
  }
  double scaled[6];
  for (int i = 0; i < n; ++i) scaled[i] = pattern[i] * width;
  cairo_set_dash(cr, scaled, n, 0);
}

// The pixel box of a shape, grown by margin, within the surface; empty when
// nothing of it is on the surface.
RECT Box(const Surface& s, double x, double y, double w, double h, double margin) {
  // Floors the start and ceils the end so partly covered pixels count: x 2.5, width 3 and margin 1
  // give columns 1 up to 7, exclusive. Off-surface shapes yield an empty or inverted box, which
  // EmptyBox detects.
  RECT r{static_cast<int>(std::floor(x - margin)), static_cast<int>(std::floor(y - margin)),
         static_cast<int>(std::ceil(x + w + margin)), static_cast<int>(std::ceil(y + h + margin))};
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, s.width());
  r.bottom = std::min(r.bottom, s.height());
  return r;
}

bool EmptyBox(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

// Returns false only without a target surface; the colour goes unmasked over rect, within the draw
// region.
bool FillAlpha(HDC hdc, const RECT& rect, ARGB colour) {
  DeviceContext* dc = LookupDc(hdc);
  Surface* s = dc ? dc->Target() : nullptr;
  if (!s) return false;
  Region32 region = DrawRegion(*dc, rect);
  CompositeColour(*s, region, colour, nullptr, 0, 0, rect);
  return true;
}

// The outline spans w + 1 by h + 1 pixels from x, y, so w and h are inclusive extents.
bool InsetRectAlpha(HDC hdc, int x, int y, int w, int h, int pen_width, ARGB colour, int dash_style) {
  DeviceContext* dc = LookupDc(hdc);
  Surface* s = dc ? dc->Target() : nullptr;
  if (!s || pen_width < 1 || w < 0 || h < 0) return false;
  const RECT box = Box(*s, x, y, w + 1, h + 1, 0);
  if (EmptyBox(box) || A(colour) == 0) return true;
  Region32 region = DrawRegion(*dc, box);
  const double p = pen_width, half = p / 2;
  // With w 3 and pen 2, 2 * 2 >= 4 holds, so the 4-pixel box is filled solid; dashed styles always
  // take the stroked path.
  if (dash_style == kDashSolid && (2 * p >= w + 1 || 2 * p >= h + 1)) {
    // The pen meets itself in the middle: the whole box is outline.
    CompositeColour(*s, region, colour, nullptr, 0, 0, box);
    return true;
  }
  // No antialiasing, so an integer pen covers whole pixels. With x 0, w 9 and pen 2, the rectangle
  // starts at 1 with width 8 and the stroke spans 0 to 10, exactly the box.
  PathMask mask(box, false);
  cairo_t* cr = mask.cr();
  // The stroke's outer edge is the pixel box's edge.
  cairo_rectangle(cr, x + half, y + half, std::max(0.0, w + 1 - p), std::max(0.0, h + 1 - p));
  cairo_set_line_width(cr, p);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  SetDashes(cr, dash_style, p);
  cairo_stroke(cr);
  mask.Paint(*s, region, colour);
  return true;
}

// Negative sizes or pen width fail; a pen width of 0 only fills.
bool RoundRectPathAlpha(HDC hdc, double x, double y, double w, double h, double radius, double pen_width,
                        ARGB pen_colour, bool fill, ARGB fill_colour, int dash_style) {
  DeviceContext* dc = LookupDc(hdc);
  Surface* s = dc ? dc->Target() : nullptr;
  if (!s || w < 0 || h < 0 || pen_width < 0) return false;
  // Path coordinates name pixel centres: shift by half a pixel.
  const double px = x + 0.5, py = y + 0.5;
  // The margin covers half the pen plus one pixel of antialiasing.
  const RECT box = Box(*s, px, py, w, h, pen_width / 2 + 1);
  if (EmptyBox(box)) return true;
  // The radius is clamped to half the shorter side: w 10, h 4 and radius 5 give 2, and a negative
  // radius gives square corners.
  const double r = std::clamp(radius, 0.0, std::min(w, h) / 2);
  PathMask mask(box, true);
  cairo_t* cr = mask.cr();
  // The path is rebuilt for each use because cairo_stroke and cairo_fill consume it.
  auto path = [&] {
    cairo_new_path(cr);
    cairo_move_to(cr, px + r, py);
    cairo_line_to(cr, px + w - r, py);
    cairo_arc(cr, px + w - r, py + r, r, -M_PI / 2, 0);
    cairo_line_to(cr, px + w, py + h - r);
    cairo_arc(cr, px + w - r, py + h - r, r, 0, M_PI / 2);
    cairo_line_to(cr, px + r, py + h);
    cairo_arc(cr, px + r, py + h - r, r, M_PI / 2, M_PI);
    cairo_line_to(cr, px, py + r);
    cairo_arc(cr, px + r, py + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
  };
  Region32 region = DrawRegion(*dc, box);
  // The stroke is composited before the fill, and the mask is cleared between them, so the fill
  // goes over the inner half of the stroke without adding its coverage.
  if (pen_width > 0 && A(pen_colour) != 0) {
    path();
    cairo_set_line_width(cr, pen_width);
    SetDashes(cr, dash_style, pen_width);
    cairo_stroke(cr);
    mask.Paint(*s, region, pen_colour);
  }
  if (fill) {
    mask.Clear();
    path();
    cairo_fill(cr);
    // A fully transparent fill colour means the pen colour.
    mask.Paint(*s, region, A(fill_colour) == 0 ? pen_colour : fill_colour);
  }
  return true;
}

bool LineAlpha(HDC hdc, double x0, double y0, double x1, double y1, double pen_width, ARGB colour, bool round_caps) {
  DeviceContext* dc = LookupDc(hdc);
  Surface* s = dc ? dc->Target() : nullptr;
  if (!s || !(pen_width > 0)) return false;
  // Far beyond any surface (or not a number): nothing to draw.
  constexpr double kFar = 1e7;
  for (double v : {x0, y0, x1, y1, pen_width}) {
    if (!(std::abs(v) < kFar)) return false;
  }
  const double px0 = x0 + 0.5, py0 = y0 + 0.5, px1 = x1 + 0.5, py1 = y1 + 0.5;
  const RECT box =
      Box(*s, std::min(px0, px1), std::min(py0, py1), std::abs(px1 - px0), std::abs(py1 - py0), pen_width / 2 + 1);
  if (EmptyBox(box) || A(colour) == 0) return true;
  PathMask mask(box, true);
  cairo_t* cr = mask.cr();
  cairo_move_to(cr, px0, py0);
  cairo_line_to(cr, px1, py1);
  cairo_set_line_width(cr, pen_width);
  // Butt caps end the stroke at the end points; round caps extend it by half the pen width.
  cairo_set_line_cap(cr, round_caps ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
  cairo_stroke(cr);
  Region32 region = DrawRegion(*dc, box);
  mask.Paint(*s, region, colour);
  return true;
}

// The source rectangle must lie inside the bitmap or the call fails with ERROR_INVALID_PARAMETER;
// an empty source or destination, or fade 0, draws nothing and succeeds.
bool DrawImageAlpha(HDC hdc, HBITMAP image, const ImageDraw& d) {
  DeviceContext* dc = LookupDc(hdc);
  Surface* s = dc ? dc->Target() : nullptr;
  auto* bm = LookupAs<BitmapObject>(image, ObjectKind::kBitmap);
  if (!s || !bm) return false;
  const Surface& src = *bm->surface;
  const RECT& sr = d.source;
  const int sw = sr.right - sr.left, sh = sr.bottom - sr.top;
  if (sr.left < 0 || sr.top < 0 || sw < 0 || sh < 0 || sr.right > src.width() || sr.bottom > src.height()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (sw == 0 || sh == 0 || d.dest.width <= 0 || d.dest.height <= 0 || d.fade == 0) return true;

  // Destination point -> source point: undo the rotation about the pivot,
  // then map the destination rectangle onto the source rectangle.
  const double rad = d.rotation * M_PI / 180.0, c = std::cos(rad), sn = std::sin(rad);
  // Each pixman_f_transform_multiply(&to_src, &step, &to_src) applies step after the steps so far.
  // A destination point is moved to the pivot, rotated by minus the angle, shifted so the
  // destination origin is at 0, then scaled by source over destination size: a 100-pixel source
  // drawn 200 wide scales by 0.5.
  pixman_f_transform_t to_src, step;
  pixman_f_transform_init_translate(&to_src, -d.pivot_x, -d.pivot_y);
  pixman_f_transform_init_rotate(&step, c, -sn);
  pixman_f_transform_multiply(&to_src, &step, &to_src);
  pixman_f_transform_init_translate(&step, d.pivot_x - d.dest.x, d.pivot_y - d.dest.y);
  pixman_f_transform_multiply(&to_src, &step, &to_src);
  pixman_f_transform_init_scale(&step, sw / d.dest.width, sh / d.dest.height);
  pixman_f_transform_multiply(&to_src, &step, &to_src);
  pixman_transform_t fixed;
  // Values the fixed-point form cannot hold make the call return false without drawing.
  if (!pixman_transform_from_pixman_f_transform(&fixed, &to_src)) return false;

  // The destination box: the rotated rectangle's bounds.
  double minx = 1e18, miny = 1e18, maxx = -1e18, maxy = -1e18;
  const double corners[4][2] = {{d.dest.x, d.dest.y},
                                {d.dest.x + d.dest.width, d.dest.y},
                                {d.dest.x, d.dest.y + d.dest.height},
                                {d.dest.x + d.dest.width, d.dest.y + d.dest.height}};
  for (const auto& p : corners) {
    // Forward rotation about the pivot, the inverse of the one in to_src.
    const double rx = d.pivot_x + (p[0] - d.pivot_x) * c - (p[1] - d.pivot_y) * sn;
    const double ry = d.pivot_y + (p[0] - d.pivot_x) * sn + (p[1] - d.pivot_y) * c;
    minx = std::min(minx, rx), maxx = std::max(maxx, rx), miny = std::min(miny, ry), maxy = std::max(maxy, ry);
  }
  // A 1-pixel margin covers filtering at the edges.
  const RECT box = Box(*s, minx, miny, maxx - minx, maxy - miny, 1);
  if (EmptyBox(box)) return true;

  // Composite source coordinates are destination coordinates, which the transform maps into this
  // sub-image; that is why the source offset below equals the box's top-left.
  PixmanImage view = SubImage(src, sr.left, sr.top, sw, sh, PIXMAN_a8r8g8b8);
  pixman_image_set_transform(view.get(), &fixed);
  if (d.sampling == Sampling::kBicubic) {
    int n = 0;
    // When shrinking, the kernel widens by the reduction factor, e.g. 2 for a 200-pixel source
    // drawn 100 wide; when enlarging it stays at 1.
    const double scale_x = std::max(1.0, sw / d.dest.width), scale_y = std::max(1.0, sh / d.dest.height);
    pixman_fixed_t* params = pixman_filter_create_separable_convolution(
        &n, pixman_double_to_fixed(scale_x), pixman_double_to_fixed(scale_y), PIXMAN_KERNEL_CUBIC, PIXMAN_KERNEL_CUBIC,
        PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 2, 2);
    pixman_image_set_filter(view.get(), PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n);
    free(params);
  } else {
    pixman_image_set_filter(view.get(), PIXMAN_FILTER_BILINEAR, nullptr, 0);
  }
  PixmanImage mask;
  // A solid mask of alpha fade scales the source's opacity; at 255 no mask is needed.
  if (d.fade != 255) mask = SolidImage(0, 0, 0, d.fade);
  Region32 region = DrawRegion(*dc, box);
  if (region.Empty()) return true;
  ScopedClip clip(s->image(), region);
  pixman_image_composite32(PIXMAN_OP_OVER, view.get(), mask.get(), s->image(), box.left, box.top, 0, 0, box.left,
                           box.top, box.right - box.left, box.bottom - box.top);
  return true;
}

}  // namespace os::gdi
