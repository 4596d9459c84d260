// The window backgrounds: white, with a light blue tint at the top that
// fades out, and two faint discs in the tinted corner. Nothing below the
// tint, so a background stretched to another height (the custom-install
// picture is 596 px for a window of 580 or 528) still looks the same.
#include "tools/skin_painter/palette.h"
#include "tools/skin_painter/pictures.h"

namespace skin_painter {

namespace {

using namespace palette;

constexpr double kCorner = 4;  // the windows' round corners

void Surface(cairo_t* cr, int w, int h, double tint, bool discs) {
  RoundedRect(cr, 0, 0, w, h, kCorner);
  cairo_clip(cr);
  SetColour(cr, kWhite);
  cairo_paint(cr);
  cairo_rectangle(cr, 0, 0, w, tint);
  SetLinear(cr, 0, 0, 0, tint, kHeaderTint, Rgb(0xFFFFFF, 0));
  cairo_fill(cr);
  if (discs) {
    FillCircle(cr, w - 60, -10, tint * 0.55, Rgb(0x0080FF, 0.045));
    FillCircle(cr, w + 10, tint * 0.45, tint * 0.32, Rgb(0x0080FF, 0.04));
  }
}

}  // namespace

std::vector<Picture> BackgroundPictures() {
  return {
      {"img/bkg_main.png", 664, 480, [](cairo_t* cr, int w, int h) { Surface(cr, w, h, 300, true); }},
      {"img/bkg_custom_install.png", 664, 596, [](cairo_t* cr, int w, int h) { Surface(cr, w, h, 300, true); }},
      {"img/bkg_sdk_main.png", 606, 412, [](cairo_t* cr, int w, int h) { Surface(cr, w, h, 150, true); }},
      {"img/bkg_message.png", 464, 220, [](cairo_t* cr, int w, int h) { Surface(cr, w, h, 90, false); }},
  };
}

}  // namespace skin_painter
