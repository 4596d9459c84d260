// The four carousel pictures (664 x 355, the installing card's upper part):
// a headline on the left, a flat illustration on the right, on a light
// backdrop in each picture's own colour. The top 32 px stay pale (the
// title bar's logo and buttons are drawn over them) and nothing is drawn
// where the carousel dots sit (y 300 to 312, around the middle).
#include <cmath>
#include <string>

#include "tools/skin_painter/palette.h"
#include "tools/skin_painter/pictures.h"

namespace skin_painter {

namespace {

using namespace palette;

// The three colours of one slide: accent marks the caption bar, lit keys, tiles and badges; deep
// ends the illustration gradients; light is the bottom of the backdrop gradient.
struct Theme {
  Colour accent;
  Colour deep;
  Colour light;
};

// One theme per slide, in the order CarouselPictures uses them: blue for 0, teal for 1, violet for
// 2, coral for 3.
constexpr Theme kBlue{Rgb(0x0080FF), Rgb(0x0062E6), Rgb(0xDDEBFF)};
constexpr Theme kTeal{Rgb(0x10B3C6), Rgb(0x0A8FB8), Rgb(0xD9F3F7)};
constexpr Theme kViolet{Rgb(0x7B61FF), Rgb(0x5A48E0), Rgb(0xE8E3FF)};
constexpr Theme kCoral{Rgb(0xFF7A59), Rgb(0xF25A3A), Rgb(0xFFE9E1)};

// The vertical gradient starts at the same near-white on every slide, so the top stays pale and
// only the bottom takes the theme's light colour. The circles are nearly transparent; at 664 x 355
// the large one is centred at (514, 184.6).
void Backdrop(cairo_t* cr, int w, int h, const Theme& t) {
  cairo_rectangle(cr, 0, 0, w, h);
  SetLinear(cr, 0, 0, 0, h, Rgb(0xF7FAFF), t.light);
  cairo_fill(cr);
  FillCircle(cr, w - 150, h * 0.52, 175, Colour{t.accent.r, t.accent.g, t.accent.b, 0.07});
  FillCircle(cr, w - 30, 50, 60, Colour{t.accent.r, t.accent.g, t.accent.b, 0.06});
  FillCircle(cr, 40, h - 30, 90, Colour{1, 1, 1, 0.5});
}

// Headline, second line and accent bar share the left edge x = 64. The 32 x 4 bar has radius 2,
// half its height, so it is a pill.
void Caption(cairo_t* cr, const std::string& headline, const std::string& line, const Theme& t) {
  DrawText(cr, headline, 30, true, kInk, 64, 162);
  DrawText(cr, line, 16, false, kInkSoft, 64, 196);
  FillRoundedRect(cr, 64, 214, 32, 4, 2, t.accent);
}

// Replaces the alpha rather than scaling it.
Colour Faded(Colour c, double alpha) { return Colour{c.r, c.g, c.b, alpha}; }

// A monitor showing app tiles and a phone in front of it.
void PhoneAndMonitor(cairo_t* cr, const Theme& t) {
  // Each shadow is drawn before its shape with the same rectangle and radius, so the body covers
  // the inner part.
  SoftShadow(cr, 372, 78, 224, 144, 12, 8, 14, 0.16);
  FillRoundedRect(cr, 372, 78, 224, 144, 12, kWhite);
  // The screen is inset by 10 px on every side: 382 = 372 + 10 and 204 = 224 - 20.
  RoundedRect(cr, 382, 88, 204, 116, 6);
  SetLinear(cr, 382, 88, 586, 204, Rgb(0x45A8FF), t.deep);
  cairo_fill(cr);
  const Colour tiles[6] = {Rgb(0xFFFFFF, 0.95), Rgb(0xFFD65C), Rgb(0x5CE1A8),
                           Rgb(0xFF8A9A),       Rgb(0xB8A8FF), Rgb(0xFFFFFF, 0.95)};
  for (int i = 0; i < 6; ++i) {
    // A 3 x 2 grid on a 54 px pitch, which is a 40 px tile plus a 14 px gap. For example, i = 4
    // gives column 1, row 1, at (464, 153).
    FillRoundedRect(cr, 410 + (i % 3) * 54, 99 + (i / 3) * 54, 40, 40, 10, tiles[i]);
  }
  FillRoundedRect(cr, 472, 222, 24, 20, 0, Rgb(0xC9D6E6));
  FillRoundedRect(cr, 440, 240, 88, 8, 4, Rgb(0xB8C7DA));

  // The phone spans x 548 to 614 and overlaps the monitor's right edge at 596. It is drawn
  // afterwards, so it sits in front.
  SoftShadow(cr, 548, 130, 66, 128, 14, 6, 10, 0.2);
  FillRoundedRect(cr, 548, 130, 66, 128, 14, Rgb(0x1F2A3C));
  FillRoundedRect(cr, 552, 134, 58, 120, 10, Rgb(0xF5F8FF));
  FillRoundedRect(cr, 570, 138, 22, 4, 2, Rgb(0x1F2A3C));
  for (int i = 0; i < 6; ++i) {
    // Two columns by three rows. Only i = 0 and i = 3 pass i % 3 == 0, so just those two tiles are
    // full accent and the rest are at 0.35.
    FillRoundedRect(cr, 559 + (i % 2) * 26, 150 + (i / 2) * 26, 18, 18, 5, Faded(t.accent, i % 3 == 0 ? 1.0 : 0.35));
  }
  FillRoundedRect(cr, 568, 240, 26, 4, 2, Rgb(0xC9D6E6));
}

// A speed gauge near its top and a lightning badge.
void Gauge(cairo_t* cr, const Theme& t) {
  // Angles grow clockwise in cairo's y-down space, so the track from π to 2π is the upper half
  // circle. A value of 1.78π fills 78% of it.
  const double cx = 490, cy = 232, radius = 100, value = M_PI * 1.78;
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, 20);
  // Without a new path, cairo_arc would join the arc to the current point with a straight line.
  cairo_new_path(cr);
  cairo_arc(cr, cx, cy, radius, M_PI, 2 * M_PI);
  SetColour(cr, kWhite);
  cairo_stroke(cr);
  cairo_new_path(cr);
  cairo_arc(cr, cx, cy, radius, M_PI, value);
  SetLinear(cr, cx - radius, cy, cx + radius, cy - radius, Rgb(0x5CE1E6), t.deep);
  cairo_stroke(cr);
  // Nine ticks, one every π/8, run from radius 70 to 78, just inside the 20 px track, whose inner
  // edge is at radius 90.
  for (int i = 0; i <= 8; ++i) {
    const double a = M_PI + M_PI * i / 8;
    StrokePolyline(cr, {{cx + 70 * std::cos(a), cy + 70 * std::sin(a)}, {cx + 78 * std::cos(a), cy + 78 * std::sin(a)}},
                   2, Rgb(0xB4C3D6));
  }
  StrokePolyline(cr, {{cx, cy}, {cx + 74 * std::cos(value), cy + 74 * std::sin(value)}}, 6, kInk);
  FillCircle(cr, cx, cy, 13, kInk);
  FillCircle(cr, cx, cy, 5, kWhite);

  SoftShadow(cr, 570, 62, 44, 44, 22, 5, 8, 0.2);
  FillCircle(cr, 592, 84, 22, t.accent);
  cairo_new_path(cr);
  // With no current point, the first cairo_line_to acts as a move.
  for (Point p : std::initializer_list<Point>{{595, 70}, {584, 87}, {591, 87}, {588, 99}, {600, 80}, {593, 80}}) {
    cairo_line_to(cr, p.x, p.y);
  }
  cairo_close_path(cr);
  SetColour(cr, kWhite);
  cairo_fill(cr);
}

// A keyboard with the movement keys lit, a mouse and a few game symbols.
void KeyboardAndMouse(cairo_t* cr, const Theme& t) {
  SoftShadow(cr, 368, 140, 200, 100, 12, 8, 12, 0.16);
  FillRoundedRect(cr, 368, 140, 200, 100, 12, kWhite);
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 9; ++col) {
      // Columns 3 to 6 of the last row are skipped because the key in column 2 is widened over
      // them.
      if (row == 3 && col > 2 && col < 7) continue;
      const bool lit = (row == 0 && col == 2) || (row == 1 && col >= 1 && col <= 3);
      double width = 16;
      // 96 px is five keys plus four gaps, so the bar ends at 516, the right edge of column 6.
      if (row == 3 && col == 2) width = 16 * 5 + 4 * 4;
      FillRoundedRect(cr, 380 + col * 20, 152 + row * 20, width, 16, 4, lit ? t.accent : Rgb(0xE9ECF5));
    }
  }
  // A radius of 23, half the 46 px width, rounds both ends of the mouse.
  SoftShadow(cr, 588, 150, 46, 80, 23, 8, 10, 0.16);
  FillRoundedRect(cr, 588, 150, 46, 80, 23, kWhite);
  StrokePolyline(cr, {{611, 152}, {611, 182}}, 1.5, Rgb(0xD5DAE5));
  FillRoundedRect(cr, 607, 160, 8, 14, 4, t.accent);

  cairo_new_path(cr);
  cairo_arc(cr, 420, 96, 13, 0, 2 * M_PI);
  cairo_set_line_width(cr, 4);
  SetColour(cr, Faded(t.accent, 0.8));
  cairo_stroke(cr);
  // The triangle repeats its first point to close. Its colour is teal on every slide, not the
  // theme's.
  StrokePolyline(cr, {{478, 108}, {492, 84}, {506, 108}, {478, 108}}, 4, Rgb(0x10B3C6, 0.8));
  StrokePolyline(cr, {{542, 86}, {562, 106}}, 4, Rgb(0xFF7A59, 0.8));
  StrokePolyline(cr, {{562, 86}, {542, 106}}, 4, Rgb(0xFF7A59, 0.8));
}

// Three app windows side by side in depth; the front one shows content.
void Windows(cairo_t* cr, const Theme& t) {
  const Colour dots[3] = {Rgb(0xFF6B6B), Rgb(0xFFC53D), Rgb(0x3DD68C)};
  for (int i = 0; i < 3; ++i) {
    // Each window sits 32 px right and 18 px down of the one before. The last, at x 460, is drawn
    // on top.
    const double x = 396 + i * 32, y = 70 + i * 18;
    const bool front = i == 2;
    SoftShadow(cr, x, y, 150, 176, 12, 8, 12, 0.14);
    FillRoundedRect(cr, x, y, 150, 176, 12, front ? kWhite : Rgb(0xF9FAFC));
    for (int d = 0; d < 3; ++d) FillCircle(cr, x + 14 + d * 10, y + 12, 3, front ? dots[d] : Rgb(0xD5DAE5));
    if (!front) {
      // Back windows get only a tinted block; continue skips the content of the front window.
      FillRoundedRect(cr, x + 12, y + 28, 126, 40, 8, Faded(t.accent, 0.15));
      continue;
    }
    RoundedRect(cr, x + 12, y + 28, 126, 60, 8);
    SetLinear(cr, x + 12, y + 28, x + 138, y + 88, Rgb(0xFFA37F), t.deep);
    cairo_fill(cr);
    FillCircle(cr, x + 40, y + 58, 14, Rgb(0xFFFFFF, 0.9));
    FillRoundedRect(cr, x + 62, y + 50, 60, 6, 3, Rgb(0xFFFFFF, 0.9));
    FillRoundedRect(cr, x + 62, y + 62, 40, 6, 3, Rgb(0xFFFFFF, 0.6));
    const double widths[3] = {126, 100, 112};
    for (int r = 0; r < 3; ++r) FillRoundedRect(cr, x + 12, y + 102 + r * 16, widths[r], 8, 4, Rgb(0xE6EAF2));
    FillRoundedRect(cr, x + 12, y + 152, 52, 14, 7, t.accent);
  }
}

Picture Slide(int index, const Theme& theme, std::string headline, std::string line,
              void (*art)(cairo_t*, const Theme&)) {
  // The lambda copies the theme, both strings and the function pointer, so draw still works after
  // Slide returns. The art is drawn last, over the backdrop.
  return Picture{"img/carousel_" + std::to_string(index) + ".png", 664, 355,
                 [theme, headline, line, art](cairo_t* cr, int w, int h) {
                   Backdrop(cr, w, h, theme);
                   Caption(cr, headline, line, theme);
                   art(cr, theme);
                 }};
}

}  // namespace

// Each index appears once, and it names the file: img/carousel_0.png to img/carousel_3.png.
std::vector<Picture> CarouselPictures() {
  return {
      Slide(0, kBlue, "手机应用 电脑畅用", "大屏显示，键鼠操作更顺手", PhoneAndMonitor),
      Slide(1, kTeal, "轻快流畅", "启动迅速，运行稳定不卡顿", Gauge),
      Slide(2, kViolet, "键鼠操控", "按键映射，游戏操作随心", KeyboardAndMouse),
      Slide(3, kCoral, "多开多窗", "多个应用同时运行，互不打扰", Windows),
  };
}

}  // namespace skin_painter
