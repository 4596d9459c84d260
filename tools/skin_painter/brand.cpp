// The platform's mark: a rounded tile in a diagonal blue gradient carrying a
// white V whose right arm is a paler blue; from 48 px on, a light dot sits
// between the arms.
#include "tools/skin_painter/brand.h"

#include "tools/skin_painter/palette.h"
#include "tools/skin_painter/pictures.h"

namespace skin_painter {

using namespace palette;

namespace {

// The app pictures and the icon frame share this corner (at 104 px).
constexpr double kIconCorner = 24;

// The icon frame is drawn at three times the 104 px it is shown at.
constexpr double kFrameScale = 3;

// The default picture of an app: a violet-blue tile with four rounded squares.
void AppLogo(cairo_t* cr, int w, int h) {
  RoundedRect(cr, 0, 0, w, h, kIconCorner * w / 104);
  SetLinear(cr, 0, 0, w, h, Rgb(0x8C6BFF), Rgb(0x3D7BFF));
  cairo_fill(cr);
  const double cell = w * 0.21, gap = w * 0.08, start = (w - 2 * cell - gap) / 2;
  for (int row = 0; row < 2; ++row) {
    for (int col = 0; col < 2; ++col) {
      const double x = start + col * (cell + gap), y = start + row * (cell + gap);
      FillRoundedRect(cr, x, y, cell, cell, cell * 0.3, Rgb(0xFFFFFF, row == 0 && col == 1 ? 0.6 : 0.95));
    }
  }
}

// Drawn over the app icon (it comes after the icon in the layout): white
// outside a rounded square, so square icons get the rounded corners of the
// default pictures, and a faint ring that outlines the icon on white.
void IconFrame(cairo_t* cr, int w, int h) {
  SetColour(cr, kWhite);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  RoundedRect(cr, 0, 0, w, h, kIconCorner * kFrameScale);
  cairo_fill(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  StrokeRoundedRect(cr, 0, 0, w, h, kIconCorner * kFrameScale, Rgb(0x1F3A66, 0.10), kFrameScale);
}

// The platform logo of the start card: the mark over the wordmark.
void PlatformLogo(cairo_t* cr, int w, int) {
  DrawMark(cr, (w - 88) / 2.0, 16, 88);
  DrawText(cr, "Vexqo", 26, true, kInk, w / 2.0, 146, Align::kCenter);
}

// The tag beside the platform logo's wordmark.
void LogoTag(cairo_t* cr, int w, int h) {
  FillRoundedRect(cr, 0, 0, w, h, h / 2.0, kAccentSoft);
  DrawText(cr, "电脑版", 11, true, kAccent, w / 2.0, 14.8, Align::kCenter);
}

// The small mark and the wordmark of the title bar.
void TitleLogo(cairo_t* cr, int, int h) {
  DrawMark(cr, 0, 0, h);
  DrawText(cr, "Vexqo", 13, true, kInk, h + 5, 12.6);
}

}  // namespace

void DrawMark(cairo_t* cr, double x, double y, double size) {
  auto at = [&](double fx, double fy) { return Point{x + fx * size, y + fy * size}; };
  RoundedRect(cr, x, y, size, size, size * 0.24);
  SetLinear(cr, x, y, x + size, y + size, Rgb(0x45A8FF), kAccentDeep);
  cairo_fill(cr);
  const double stroke = size * 0.13;
  StrokePolyline(cr, {at(0.5, 0.7), at(0.7, 0.33)}, stroke, Rgb(0xCFE6FF));
  StrokePolyline(cr, {at(0.3, 0.33), at(0.5, 0.7)}, stroke, kWhite);
  if (size >= 48) FillCircle(cr, at(0.5, 0.3).x, at(0.5, 0.3).y, size * 0.06, Rgb(0x9BE7FF));
}

std::vector<Picture> BrandPictures() {
  return {
      {"img/vxq.png", 120, 160, PlatformLogo},
      {"img/main_logo_tag.png", 47, 21, LogoTag},
      {"img/vxq_title.png", 88, 16, TitleLogo},
      {"img/sdk_vxq.png", 104, 104, [](cairo_t* cr, int w, int) { DrawMark(cr, 0, 0, w); }},
      {"img/app_logo.png", 104, 104, AppLogo},
      {"img/icon_background.png", 312, 312, IconFrame},
  };
}

}  // namespace skin_painter
