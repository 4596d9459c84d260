// The look of a control: its setters and the seven paint steps.
#include "os/gui/window/rects.h"
#include "ui/core/control.h"
#include "ui/core/paint_manager.h"
#include "ui/render/render_engine.h"

namespace DuiLib {
namespace {

// Stores the value and reports whether it changed.
template <typename T>
bool Change(T& field, const T& value) {
  // Equal values return false without assigning, so setters skip the Invalidate.
  if (field == value) return false;
  field = value;
  return true;
}

// A colour for drawing that writes with the GDI rule (lines, opaque
// gradient bands). On a layered window pure black becomes blue 1: the
// layered fix-up cannot tell a pixel of 0 from an untouched, clear one.
std::uint32_t GdiInk(const CPaintManagerUI* manager, std::uint32_t colour) {
  return manager && manager->IsLayered() ? NudgePureBlack(colour) : colour;
}

}  // namespace

void CControlUI::SetBkImage(const wchar_t* image) {
  // Compared as strings, so setting the same path again causes no repaint.
  if (bk_image_ == image) return;
  bk_image_ = image;
  Invalidate();
}

void CControlUI::SetForeImage(const wchar_t* image) {
  if (fore_image_ == image) return;
  fore_image_ = image;
  Invalidate();
}

void CControlUI::SetGradient(const wchar_t* gradient) {
  if (gradient_ == gradient) return;
  gradient_ = gradient;
  Invalidate();
}

void CControlUI::SetBkColor(std::uint32_t colour) {
  if (Change(bk_color_, colour)) Invalidate();
}
void CControlUI::SetBkColor2(std::uint32_t colour) {
  if (Change(bk_color2_, colour)) Invalidate();
}
void CControlUI::SetBkColor3(std::uint32_t colour) {
  if (Change(bk_color3_, colour)) Invalidate();
}
void CControlUI::SetForeColor(std::uint32_t colour) {
  if (Change(fore_color_, colour)) Invalidate();
}
void CControlUI::SetBorderColor(std::uint32_t colour) {
  if (Change(border_color_, colour)) Invalidate();
}
void CControlUI::SetFocusBorderColor(std::uint32_t colour) {
  if (Change(focus_border_color_, colour)) Invalidate();
}
void CControlUI::SetColorHSL(bool hsl) {
  if (Change(color_hsl_, hsl)) Invalidate();
}

int CControlUI::GetBorderSize() const { return Scale(border_size_); }
void CControlUI::SetBorderSize(int size) {
  if (Change(border_size_, size)) Invalidate();
}

os::RECT CControlUI::GetBorderRectSize() const { return ScaleRect(border_rect_size_); }
void CControlUI::SetBorderSize(os::RECT sizes) {
  // Unlike the colour setters, the size, style and round setters invalidate even when nothing
  // changed.
  border_rect_size_ = sizes;
  Invalidate();
}
void CControlUI::SetLeftBorderSize(int size) {
  border_rect_size_.left = size;
  Invalidate();
}
void CControlUI::SetTopBorderSize(int size) {
  border_rect_size_.top = size;
  Invalidate();
}
void CControlUI::SetRightBorderSize(int size) {
  border_rect_size_.right = size;
  Invalidate();
}
void CControlUI::SetBottomBorderSize(int size) {
  border_rect_size_.bottom = size;
  Invalidate();
}
void CControlUI::SetBorderStyle(int style) {
  border_style_ = style;
  Invalidate();
}
os::SIZE CControlUI::GetBorderRound() const { return ScaleSize(border_round_); }
void CControlUI::SetBorderRound(os::SIZE round) {
  border_round_ = round;
  Invalidate();
}

bool CControlUI::DrawImage(os::HDC dc, const wchar_t* image, const wchar_t* modifier) {
  // Draws against pos_, clipped to paint_rect_, which only Paint sets, so outside a paint pass it
  // uses the last pass's rectangle.
  return CRenderEngine::DrawImageString(dc, manager_, pos_, paint_rect_, image, modifier, nullptr);
}

bool CControlUI::Paint(os::HDC dc, const os::RECT& paint, CControlUI* stop) {
  // Reaching the stop control ends the whole pass; a control outside the dirty area returns true
  // so its siblings still paint.
  if (stop == this) return false;
  // paint_rect_ keeps the intersection for the paint steps and DrawImage.
  if (!os::IntersectRect(&paint_rect_, &paint, &pos_)) return true;
  return DoPaint(dc, paint_rect_, stop);
}

bool CControlUI::DoPaint(os::HDC dc, const os::RECT& paint, CControlUI* /*stop*/) {
  const os::SIZE round = GetBorderRound();
  // The clip object lives until DoPaint returns, so a round clip covers all seven steps below.
  CRenderClip clip;
  if (round.cx > 0 || round.cy > 0) CRenderClip::GenerateRoundClip(dc, paint, pos_, round.cx, round.cy, clip);
  // Each step paints over the one before, so the background is at the bottom and the border on
  // top.
  PaintBkColor(dc);
  PaintBkImage(dc);
  PaintStatusImage(dc);
  PaintForeColor(dc);
  PaintForeImage(dc);
  PaintText(dc);
  PaintBorder(dc);
  return true;
}

void CControlUI::PaintBkColor(os::HDC dc) {
  // A bkcolor of 0 means no background at all, even when bkcolor2 or bkcolor3 are set.
  if (bk_color_ == 0) return;
  // Only "hor" (in any case) gives a horizontal gradient; an empty or any other value gives a
  // vertical one.
  const bool vertical = gradient_.CompareNoCase(L"hor") != 0;
  const std::uint32_t first = GdiInk(manager_, GetAdjustColor(bk_color_));
  // Example: a vertical gradient over pos top 0, bottom 100 draws bands 0 to 50 and 50 to 100,
  // each in 8 steps, meeting in bkcolor2.
  if (bk_color2_ != 0 && bk_color3_ != 0) {
    // Two halves across the gradient's direction: a horizontal gradient
    // splits at the horizontal middle, a vertical one at the vertical.
    os::RECT a = pos_;
    os::RECT b = pos_;
    if (vertical) {
      a.bottom = b.top = (pos_.top + pos_.bottom) / 2;
    } else {
      a.right = b.left = (pos_.left + pos_.right) / 2;
    }
    const std::uint32_t second = GdiInk(manager_, GetAdjustColor(bk_color2_));
    CRenderEngine::DrawGradient(dc, a, first, second, vertical, 8);
    CRenderEngine::DrawGradient(dc, b, second, GdiInk(manager_, GetAdjustColor(bk_color3_)), vertical, 8);
  } else if (bk_color2_ != 0) {
    // With two colours, one gradient covers the whole of pos in 16 steps.
    CRenderEngine::DrawGradient(dc, pos_, first, GdiInk(manager_, GetAdjustColor(bk_color2_)), vertical, 16);
  } else {
    // With a single colour, a fully opaque alpha fills only the repainted part, and anything less
    // fills the whole of pos.
    CRenderEngine::DrawColor(dc, bk_color_ >= 0xFF000000 ? paint_rect_ : pos_, GetAdjustColor(bk_color_));
  }
}

void CControlUI::PaintBkImage(os::HDC dc) {
  if (!bk_image_.IsEmpty()) DrawImage(dc, bk_image_.GetData());
}

// Empty here; this and PaintText are hooks a derived class can fill without changing DoPaint's
// order.
void CControlUI::PaintStatusImage(os::HDC /*dc*/) {}

void CControlUI::PaintForeColor(os::HDC dc) { CRenderEngine::DrawColor(dc, pos_, GetAdjustColor(fore_color_)); }

void CControlUI::PaintForeImage(os::HDC dc) {
  if (!fore_image_.IsEmpty()) DrawImage(dc, fore_image_.GetData());
}

void CControlUI::PaintText(os::HDC /*dc*/) {}

void CControlUI::PaintBorder(os::HDC dc) {
  // With no border colour and no focus colour there is no border, whatever the sizes.
  if (border_color_ == 0 && focus_border_color_ == 0) return;
  const int size = GetBorderSize();
  const os::SIZE round = GetBorderRound();
  const os::RECT sides = GetBorderRectSize();
  const std::uint32_t colour = GetAdjustColor(border_color_);
  const std::uint32_t focus_colour = GetAdjustColor(focus_border_color_);
  const bool use_focus = focused_ && focus_border_color_ != 0;
  // Branches in priority: rounded uniform border (focus colour when focused), focused square
  // uniform border, per-side lines in the normal colour, plain uniform border. Example: size 1, no
  // round, focused with a focus colour draws the focus rect and ignores side sizes.
  if (size > 0 && (round.cx > 0 || round.cy > 0)) {
    CRenderEngine::DrawRoundRect(dc, pos_, size, round.cx, round.cy, use_focus ? focus_colour : colour, border_style_);
  } else if (use_focus && size > 0) {
    CRenderEngine::DrawRect(dc, pos_, size, focus_colour, border_style_);
  } else if (sides.left > 0 || sides.top > 0 || sides.right > 0 || sides.bottom > 0) {
    PaintBorderLines(dc, sides, colour);
  } else if (size > 0) {
    CRenderEngine::DrawRect(dc, pos_, size, colour, border_style_);
  }
}

void CControlUI::PaintBorderLines(os::HDC dc, const os::RECT& sides, std::uint32_t colour) {
  const std::uint32_t ink = GdiInk(manager_, colour);
  const os::RECT& p = pos_;
  const int style = border_style_;
  if (sides.left > 0) CRenderEngine::DrawLine(dc, {p.left, p.top, p.left, p.bottom}, sides.left, ink, style);
  if (sides.top > 0) CRenderEngine::DrawLine(dc, {p.left, p.top, p.right, p.top}, sides.top, ink, style);
  // The right and bottom edges of a RECT are exclusive, so these lines sit one pixel in to stay
  // inside pos.
  if (sides.right > 0)
    CRenderEngine::DrawLine(dc, {p.right - 1, p.top, p.right - 1, p.bottom}, sides.right, ink, style);
  if (sides.bottom > 0) {
    CRenderEngine::DrawLine(dc, {p.left, p.bottom - 1, p.right, p.bottom - 1}, sides.bottom, ink, style);
  }
}

void CControlUI::DoPostPaint(os::HDC /*dc*/, const os::RECT& /*paint*/) {}

}  // namespace DuiLib
