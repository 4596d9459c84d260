/*
 * Paints a vertical layout as a framed group. PaintBorder draws the frame inside the control and
 * then calls PaintText, which places the caption by CaptionRect. CaptionRect in turn sizes it by
 * CalcrectSize through the render engine's measuring pass. Because the caption is drawn after the
 * frame and filled with the background colour, it covers the frame's top line.
 */
#include "ui/ext/painted/group_box.h"

#include "os/gui/text/text_out.h"
#include "ui/base/attribute_values.h"
#include "ui/core/paint_manager.h"
#include "ui/render/render_engine.h"

namespace DuiLib {
namespace {

constexpr int kFrameInset = 5;
constexpr int kCaptionIndent = 15;  // from the frame: 20 from the control's edge

os::RECT Deflated(os::RECT r, int by) { return {r.left + by, r.top + by, r.right - by, r.bottom - by}; }

}  // namespace

CGroupBoxUI::CGroupBoxUI() : text_style_(os::DT_CENTER | os::DT_VCENTER | os::DT_SINGLELINE) {
  SetInset({20, 25, 20, 20});
}
CGroupBoxUI::~CGroupBoxUI() = default;

CControlUI* CGroupBoxUI::Create() { return new CGroupBoxUI; }

const wchar_t* CGroupBoxUI::GetClass() const { return L"GroupBoxUI"; }

void* CGroupBoxUI::GetInterface(const wchar_t* name) {
  if (IsAttributeName(name, L"GroupBox")) return static_cast<CGroupBoxUI*>(this);
  return CVerticalLayoutUI::GetInterface(name);
}

void CGroupBoxUI::SetTextColor(std::uint32_t colour) {
  text_colour_ = colour;
  Invalidate();
}
void CGroupBoxUI::SetDisabledTextColor(std::uint32_t colour) {
  disabled_text_colour_ = colour;
  Invalidate();
}
void CGroupBoxUI::SetFont(int id) {
  font_ = id;
  Invalidate();
}

void CGroupBoxUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  if (IsAttributeName(name, L"textcolor")) {
    SetTextColor(ParseColourValue(value));
  } else if (IsAttributeName(name, L"disabledtextcolor")) {
    SetDisabledTextColor(ParseColourValue(value));
  } else if (IsAttributeName(name, L"font")) {
    SetFont(ParseIntValue(value));
  }
  CVerticalLayoutUI::SetAttribute(name, value);
}

// The row is as wide as the room the caption has; the control's fixed
// position says nothing of that.
os::SIZE CGroupBoxUI::CalcrectSize(os::SIZE available) {
  // Without a paint manager there is nothing to measure with, and the size is 0 by 0.
  if (!manager_) return {};
  os::RECT rc{0, 0, available.cx, 20};
  const CUIString text = GetText();
  // DT_CALCRECT only measures, resizing rc to the text's extent.
  CRenderEngine::DrawText(manager_->GetPaintDC(), manager_, rc, text.GetData(), text_colour_, font_,
                          text_style_ | os::DT_CALCRECT);
  return {rc.right - rc.left, rc.bottom - rc.top};
}

os::RECT CGroupBoxUI::CaptionRect() {
  const os::RECT frame = Deflated(pos_, kFrameInset);
  const os::SIZE size = CalcrectSize({frame.right - frame.left, frame.bottom - frame.top});
  const int left = frame.left + kCaptionIndent;
  // One inset back up puts the caption's top on the control's top, so the frame's line at 5 pixels
  // down runs through it.
  const int top = frame.top - kFrameInset;
  return {left, top, left + size.cx, top + size.cy};
}

void CGroupBoxUI::PaintText(os::HDC dc) {
  const CUIString text = GetText();
  if (text.IsEmpty() || !manager_) return;
  // A colour of 0 means unset: the manager's default is stored into the member and kept from then
  // on.
  if (text_colour_ == 0) text_colour_ = manager_->GetDefaultFontColor();
  if (disabled_text_colour_ == 0) disabled_text_colour_ = manager_->GetDefaultDisabledColor();
  os::RECT caption = CaptionRect();
  CRenderEngine::DrawTextOnColor(dc, manager_, caption, text.GetData(),
                                 IsEnabled() ? text_colour_ : disabled_text_colour_, font_, text_style_,
                                 GetAdjustColor(bk_color_));
}

void CGroupBoxUI::PaintBorder(os::HDC dc) {
  const int width = GetBorderSize();
  const os::SIZE corner = GetBorderRound();
  if (width > 0) {
    const std::uint32_t colour =
        GetAdjustColor(IsFocused() && focus_border_color_ != 0 ? focus_border_color_ : border_color_);
    const os::RECT frame = Deflated(pos_, kFrameInset);
    // Either corner dimension above 0 makes the frame round.
    if (corner.cx > 0 || corner.cy > 0) {
      CRenderEngine::DrawRoundRect(dc, frame, width, corner.cx, corner.cy, colour, 0);
    } else {
      CRenderEngine::DrawRect(dc, frame, width, colour, 0);
    }
  }
  // Drawn after the frame, so the caption lies over its line.
  PaintText(dc);
}

}  // namespace DuiLib
