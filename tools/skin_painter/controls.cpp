// Buttons are pills at the size the layouts give them (so they are never
// stretched); glyphs are strokes of about 1.5 px with round ends.
#include <cmath>

#include "tools/skin_painter/palette.h"
#include "tools/skin_painter/pictures.h"

namespace skin_painter {

namespace {

using namespace palette;

enum class State { kNormal, kHover, kDisabled };

// A filled pill, with a one-pixel border when border.a > 0.
void Pill(cairo_t* cr, int w, int h, Colour fill, Colour border = Rgb(0, 0)) {
  FillRoundedRect(cr, 0, 0, w, h, h / 2.0, fill);
  if (border.a > 0) StrokeRoundedRect(cr, 0, 0, w, h, h / 2.0, border);
}

// The blue button of the main action: lighter under the mouse, grey when
// it cannot be used.
void PrimaryButton(cairo_t* cr, int w, int h, State state) {
  Pill(cr, w, h, state == State::kNormal ? kAccent : state == State::kHover ? kAccentHover : kDisabled);
}

// The same in the SDK-mode window, whose skin gives the disabled button
// white text (the window turns it grey later): a deeper grey keeps both
// readable.
void SdkPrimaryButton(cairo_t* cr, int w, int h, State state) {
  if (state != State::kDisabled) return PrimaryButton(cr, w, h, state);
  Pill(cr, w, h, kDisabledDeep);
}

// The white button beside it (its text is dark).
void PlainButton(cairo_t* cr, int w, int h, State state) {
  const bool hover = state == State::kHover;
  Pill(cr, w, h, hover ? Rgb(0xF2F5F9) : kWhite, hover ? kLineHover : kLine);
}

// The main button when an app follows: a download glyph left of the text,
// which the window moves 25 px to the right.
void AppButton(cairo_t* cr, int w, int h, State state) {
  PrimaryButton(cr, w, h, state);
  const Colour ink = state == State::kDisabled ? kDisabledGlyph : kWhite;
  const double cx = 37, top = h / 2.0 - 8;
  StrokePolyline(cr, {{cx, top}, {cx, top + 10}}, 2, ink);
  StrokePolyline(cr, {{cx - 4, top + 6}, {cx, top + 10}, {cx + 4, top + 6}}, 2, ink);
  StrokePolyline(cr, {{cx - 7, top + 11}, {cx - 7, top + 15}, {cx + 7, top + 15}, {cx + 7, top + 11}}, 2, ink);
}

// The browse button inside the path field (the text is blue).
void BrowseButton(cairo_t* cr, int w, int h, State state) {
  const bool hover = state == State::kHover;
  Pill(cr, w, h, hover ? kAccentSoft : kWhite, hover ? Rgb(0x80BFFF) : Rgb(0xB3D9FF));
}

// Caption glyphs: grey; under the mouse dark on a faint disc.
void CaptionGlyph(cairo_t* cr, int w, int h, State state, bool close) {
  const bool hover = state == State::kHover;
  if (hover) FillCircle(cr, w / 2.0, h / 2.0, w / 2.0, Rgb(0x000000, 0.07));
  const Colour ink = hover ? kInk : kGlyph;
  if (close) {
    StrokePolyline(cr, {{5, 5}, {11, 11}}, 1.4, ink);
    StrokePolyline(cr, {{11, 5}, {5, 11}}, 1.4, ink);
  } else {
    StrokePolyline(cr, {{4.5, 8}, {11.5, 8}}, 1.4, ink);
  }
}

void CloseButton(cairo_t* cr, int w, int h, State state) { CaptionGlyph(cr, w, h, state, true); }
void MinimiseButton(cairo_t* cr, int w, int h, State state) { CaptionGlyph(cr, w, h, state, false); }

// The chevron beside "自定义安装": down opens the custom card, up closes it.
void Chevron(cairo_t* cr, int w, int h, State state, bool up) {
  const bool hover = state == State::kHover;
  if (hover) FillCircle(cr, w / 2.0, h / 2.0, w / 2.0, Rgb(0x0080FF, 0.12));
  const Colour ink = hover ? kAccentDeep : kAccent;
  const double tip = up ? 6 : 10, base = up ? 9.5 : 6.5;
  StrokePolyline(cr, {{4.5, base}, {8, tip}, {11.5, base}}, 1.5, ink);
}

void ExpandDownButton(cairo_t* cr, int w, int h, State state) { Chevron(cr, w, h, state, false); }
void ExpandUpButton(cairo_t* cr, int w, int h, State state) { Chevron(cr, w, h, state, true); }

// A round option: a grey ring, or a blue disc with a white tick.
void OptionMark(cairo_t* cr, int w, int h, bool selected) {
  const double c = w / 2.0;
  if (selected) {
    FillCircle(cr, c, h / 2.0, c, kAccent);
    StrokePolyline(cr, {{4.6, 8.2}, {7.1, 10.6}, {11.5, 5.9}}, 1.6, kWhite);
  } else {
    FillCircle(cr, c, h / 2.0, c - 0.5, kWhite);
    cairo_new_sub_path(cr);
    cairo_arc(cr, c, h / 2.0, c - 0.5, 0, 2 * M_PI);
    SetColour(cr, Rgb(0xB8C0CC));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }
}

// A speech bubble with three dots, in link blue like its label.
void FeedbackIcon(cairo_t* cr, int, int) {
  const double l = 1.5, t = 2.5, r = 15.5, b = 12.5, k = 3;
  cairo_new_path(cr);
  cairo_arc(cr, l + k, t + k, k, M_PI, 3 * M_PI / 2);
  cairo_arc(cr, r - k, t + k, k, -M_PI / 2, 0);
  cairo_arc(cr, r - k, b - k, k, 0, M_PI / 2);
  cairo_line_to(cr, 8.5, b);
  cairo_line_to(cr, 4.8, 15.6);
  cairo_line_to(cr, 5.2, b);
  cairo_arc(cr, l + k, b - k, k, M_PI / 2, M_PI);
  cairo_close_path(cr);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, 1.3);
  SetColour(cr, kAccent);
  cairo_stroke(cr);
  for (double x : {5.5, 8.5, 11.5}) FillCircle(cr, x, 7.5, 1, kAccent);
}

// A pill across the whole picture; the fill runs from a lighter to the
// full blue (the bar stretches it over the filled part).
void ProgressBar(cairo_t* cr, int w, int h, bool fill) {
  RoundedRect(cr, 0, 0, w, h, h / 2.0);
  if (fill) {
    SetLinear(cr, 0, 0, w, 0, Rgb(0x59ABFF), kAccent);
  } else {
    SetColour(cr, kTrack);
  }
  cairo_fill(cr);
}

void CarouselDot(cairo_t* cr, int w, int h, bool current) {
  if (current) {
    FillCircle(cr, w / 2.0, h / 2.0, 4, kAccent);
  } else {
    FillCircle(cr, w / 2.0, h / 2.0, 3.5, Rgb(0xB4C3D6));
  }
}

void Arrow(cairo_t* cr, int w, int h) {
  const double y = h / 2.0;
  StrokePolyline(cr, {{4, y}, {w - 5.0, y}}, 3, kAccent);
  StrokePolyline(cr, {{w - 15.0, y - 9}, {w - 5.0, y}, {w - 15.0, y + 9}}, 3, kAccent);
}

Picture Make(std::string name, int w, int h, std::function<void(cairo_t*, int, int)> draw) {
  return Picture{std::move(name), w, h, std::move(draw)};
}

// The pictures "img/<stem>_normal.png", "img/<stem>_hover.png" and, with
// with_disabled, "img/<stem>_disable.png" of one button.
void AddButton(std::vector<Picture>& out, const std::string& stem, int w, int h,
               void (*draw)(cairo_t*, int, int, State), bool with_disabled) {
  out.push_back(
      Make("img/" + stem + "_normal.png", w, h, [draw](cairo_t* cr, int w, int h) { draw(cr, w, h, State::kNormal); }));
  out.push_back(
      Make("img/" + stem + "_hover.png", w, h, [draw](cairo_t* cr, int w, int h) { draw(cr, w, h, State::kHover); }));
  if (with_disabled) {
    out.push_back(Make("img/" + stem + "_disable.png", w, h,
                       [draw](cairo_t* cr, int w, int h) { draw(cr, w, h, State::kDisabled); }));
  }
}

}  // namespace

std::vector<Picture> ControlPictures() {
  std::vector<Picture> out;
  AddButton(out, "main_btn", 148, 42, PrimaryButton, true);
  AddButton(out, "main_app_btn", 148, 42, AppButton, true);
  AddButton(out, "sdk_confirm_btn", 136, 48, SdkPrimaryButton, true);
  AddButton(out, "sdk_cancel_btn", 136, 48, PlainButton, false);
  AddButton(out, "confirm_btn", 112, 40, PrimaryButton, false);
  AddButton(out, "cancel_btn", 112, 40, PlainButton, false);
  AddButton(out, "browse_btn", 72, 28, BrowseButton, false);
  AddButton(out, "close_btn", 16, 16, CloseButton, false);
  AddButton(out, "minimum_btn", 16, 16, MinimiseButton, false);
  AddButton(out, "expand_down_btn", 16, 16, ExpandDownButton, false);
  AddButton(out, "expand_up_btn", 16, 16, ExpandUpButton, false);

  out.push_back(Make("img/normal_opt.png", 16, 16, [](cairo_t* cr, int w, int h) { OptionMark(cr, w, h, false); }));
  out.push_back(Make("img/select_opt.png", 16, 16, [](cairo_t* cr, int w, int h) { OptionMark(cr, w, h, true); }));
  out.push_back(Make("img/custom_install_edit.png", 614, 32,
                     [](cairo_t* cr, int w, int h) { FillRoundedRect(cr, 0, 0, w, h, h / 2.0, kFieldFill); }));
  out.push_back(
      Make("img/process_normal.png", 614, 4, [](cairo_t* cr, int w, int h) { ProgressBar(cr, w, h, false); }));
  out.push_back(Make("img/process_light.png", 614, 4, [](cairo_t* cr, int w, int h) { ProgressBar(cr, w, h, true); }));
  out.push_back(
      Make("img/carousel_enable_btn.png", 12, 12, [](cairo_t* cr, int w, int h) { CarouselDot(cr, w, h, true); }));
  out.push_back(
      Make("img/carousel_disable_btn.png", 12, 12, [](cairo_t* cr, int w, int h) { CarouselDot(cr, w, h, false); }));
  out.push_back(Make("img/feedback_icon.png", 17, 17, FeedbackIcon));
  out.push_back(Make("img/arrow.png", 39, 28, Arrow));
  return out;
}

}  // namespace skin_painter
