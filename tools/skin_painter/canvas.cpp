/*
 * Provides the cairo drawing helpers used for the pictures. The path helpers build a sub-path and
 * then fill or stroke it with a colour they set themselves, and the gradient helper sets a
 * gradient as the current source. Text uses one font family, looked up through fontconfig on first
 * use and cached per weight. The first lookup failure is kept and stops further lookups; DrawText
 * then draws nothing, and CheckFonts reports the failure. ReleaseFonts frees the cached faces and
 * resets cairo's and fontconfig's global data, so it belongs after all drawing.
 */
#include "tools/skin_painter/canvas.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace skin_painter {

namespace {

constexpr const char* kFamily = "WenQuanYi Micro Hei";

// The regular and the bold face (fontconfig marks the bold one for
// synthetic emboldening: the family has no bold face of its own).
struct Faces {
  // face[0] is the regular weight and face[1] the bold one; error, once set, is never cleared.
  cairo_font_face_t* face[2] = {nullptr, nullptr};
  std::string error;
};

Faces& Loaded() {
  static Faces faces;
  return faces;
}

cairo_font_face_t* Face(bool bold) {
  Faces& faces = Loaded();
  cairo_font_face_t*& face = faces.face[bold ? 1 : 0];
  // Returns the cached face, or nullptr for good once any lookup has failed, even for the other
  // weight.
  if (face || !faces.error.empty()) return face;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(kFamily));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  FcChar8* family = nullptr;
  // FcFontMatch returns the closest font it can find, so the family is compared to confirm this
  // exact family is installed.
  if (!match || FcPatternGetString(match, FC_FAMILY, 0, &family) != FcResultMatch ||
      std::strcmp(reinterpret_cast<const char*>(family), kFamily) != 0) {
    faces.error = std::string("the font \"") + kFamily + "\" is not installed (Debian package fonts-wqy-microhei)";
    if (match) FcPatternDestroy(match);
    return nullptr;
  }
  // The reference binds to the cache slot, so this assignment also stores the face for later
  // calls.
  face = cairo_ft_font_face_create_for_pattern(match);
  FcPatternDestroy(match);
  return face;
}

}  // namespace

void SetColour(cairo_t* cr, Colour c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

void SetLinear(cairo_t* cr, double x0, double y0, double x1, double y1, Colour from, Colour to) {
  cairo_pattern_t* gradient = cairo_pattern_create_linear(x0, y0, x1, y1);
  cairo_pattern_add_color_stop_rgba(gradient, 0, from.r, from.g, from.b, from.a);
  cairo_pattern_add_color_stop_rgba(gradient, 1, to.r, to.g, to.b, to.a);
  // cairo keeps its own reference to the gradient, so it can be released right away.
  cairo_set_source(cr, gradient);
  cairo_pattern_destroy(gradient);
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // The radius is clamped to half of the smaller side; e.g. a 10 by 4 rectangle with r 8 gets r 2,
  // which gives fully round ends.
  r = std::min({r, w / 2, h / 2});
  // A new sub-path keeps the shape from being joined to any current point; the arcs then run
  // clockwise from the top right.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void FillRoundedRect(cairo_t* cr, double x, double y, double w, double h, double r, Colour c) {
  RoundedRect(cr, x, y, w, h, r);
  SetColour(cr, c);
  cairo_fill(cr);
}

void StrokeRoundedRect(cairo_t* cr, double x, double y, double w, double h, double r, Colour c, double width) {
  const double half = width / 2;
  // The path is inset by half the line width so the stroke stays inside w by h; e.g. width 3 on a
  // 312 px square gives a 309 px path starting at 1.5.
  RoundedRect(cr, x + half, y + half, w - width, h - width, r - half);
  SetColour(cr, c);
  cairo_set_line_width(cr, width);
  cairo_stroke(cr);
}

void FillCircle(cairo_t* cr, double cx, double cy, double r, Colour c) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
  SetColour(cr, c);
  cairo_fill(cr);
}

void StrokePolyline(cairo_t* cr, const std::vector<Point>& points, double width, Colour c) {
  if (points.empty()) return;
  cairo_new_path(cr);
  cairo_move_to(cr, points[0].x, points[0].y);
  for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, points[i].x, points[i].y);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, width);
  SetColour(cr, c);
  cairo_stroke(cr);
}

void SoftShadow(cairo_t* cr, double x, double y, double w, double h, double r, double dy, double spread, double alpha) {
  constexpr int kLayers = 8;
  // Eight layers are drawn, largest first, each with alpha/8, growing by spread/8 per layer; the
  // overlap makes the shadow darkest near the shape.
  for (int i = kLayers; i >= 1; --i) {
    const double grow = spread * i / kLayers;
    FillRoundedRect(cr, x - grow, y - grow + dy, w + 2 * grow, h + 2 * grow, r + grow, Rgb(0x1F3A66, alpha / kLayers));
  }
}

void DrawText(cairo_t* cr, const std::string& text, double size, bool bold, Colour c, double x, double baseline,
              Align align) {
  cairo_font_face_t* face = Face(bold);
  if (!face) return;
  // save and restore keep the font and its options out of the caller's context.
  cairo_save(cr);
  cairo_set_font_face(cr, face);
  cairo_set_font_size(cr, size);
  // Fixed rendering options, so the pictures do not follow the settings of
  // the machine that builds them.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  if (align == Align::kCenter) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    // Centring shifts the start left by half the advance width, so x becomes the middle of the
    // text.
    x -= extents.x_advance / 2;
  }
  cairo_move_to(cr, x, baseline);
  SetColour(cr, c);
  cairo_show_text(cr, text.c_str());
  cairo_restore(cr);
}

void ReleaseFonts() {
  Faces& faces = Loaded();
  for (cairo_font_face_t*& face : faces.face) {
    if (face) cairo_font_face_destroy(face);
    face = nullptr;
  }
  cairo_debug_reset_static_data();
  FcFini();
}

std::string CheckFonts() {
  // Loads both weights so that a missing font is reported before any drawing; an empty result
  // means both faces are ready.
  Face(false);
  Face(true);
  return Loaded().error;
}

}  // namespace skin_painter
