// Drawing helpers of the skin painter, over cairo: colours, rounded shapes,
// gradients, soft shadows and text in the font that the skin's layouts name
// (WenQuanYi Micro Hei, the face that the UI resolves "微软雅黑" and
// "Microsoft YaHei" to). Every shape is anti-aliased; every picture is an
// 8-bit RGBA surface with straight alpha once written as PNG.
#pragma once
#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

namespace skin_painter {

struct Colour {
  double r, g, b, a;
};

// 0xRRGGBB with an opacity of 0..1.
constexpr Colour Rgb(std::uint32_t rgb, double alpha = 1.0) {
  return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, alpha};
}

struct Point {
  double x, y;
};

void SetColour(cairo_t* cr, Colour c);
// A linear gradient from (x0, y0) to (x1, y1) as the source.
void SetLinear(cairo_t* cr, double x0, double y0, double x1, double y1, Colour from, Colour to);

// The path of a rectangle whose corners are arcs of radius r (at most half
// the shorter side, so a large radius gives a pill).
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
void FillRoundedRect(cairo_t* cr, double x, double y, double w, double h, double r, Colour c);
// A one-pixel border drawn inside the rectangle, on whole pixels.
void StrokeRoundedRect(cairo_t* cr, double x, double y, double w, double h, double r, Colour c, double width = 1.0);
void FillCircle(cairo_t* cr, double cx, double cy, double r, Colour c);
// An open polyline with round caps and joins.
void StrokePolyline(cairo_t* cr, const std::vector<Point>& points, double width, Colour c);

// A soft shadow under a rounded rectangle: layers of growing size and
// falling opacity, moved down by dy.
void SoftShadow(cairo_t* cr, double x, double y, double w, double h, double r, double dy, double spread, double alpha);

enum class Align { kLeft, kCenter };

// UTF-8 text of `size` pixels; x is its left edge or its centre, baseline
// the y of its baseline.
void DrawText(cairo_t* cr, const std::string& text, double size, bool bold, Colour c, double x, double baseline,
              Align align = Align::kLeft);

// Releases the fonts and the font library's caches (for a clean exit).
void ReleaseFonts();
// Empty when the skin's face is installed; otherwise why it is not.
std::string CheckFonts();

}  // namespace skin_painter
