/*
 * Draws a label's text and works out the label's size from that text. Setters that change the
 * text, font, padding or HTML mode set estimate_stale_, so the next EstimateSize measures again;
 * otherwise EstimateSize returns cached_estimate_ while the available size stays the same.
 * Painting and measuring both go through DrawLabelText, which chooses HTML or plain drawing;
 * measuring passes DT_CALCRECT and a colour of 0. SetAttribute maps markup names onto text_style_
 * flags and onto the setters.
 */
#include "ui/controls/label.h"

#include "os/gui/text/text_out.h"
#include "ui/base/attribute_values.h"
#include "ui/core/paint_manager.h"
#include "ui/render/render_engine.h"

namespace DuiLib {

// Default alignment: a single line, vertically centred.
CLabelUI::CLabelUI() : text_style_(os::DT_VCENTER | os::DT_SINGLELINE) {}
CLabelUI::~CLabelUI() = default;

CControlUI* CLabelUI::Create() { return new CLabelUI; }

const wchar_t* CLabelUI::GetClass() const { return L"LabelUI"; }

void* CLabelUI::GetInterface(const wchar_t* name) {
  if (IsAttributeName(name, L"Label")) return this;
  return CControlUI::GetInterface(name);
}

// Asks for cursor handling only while enabled.
std::uint32_t CLabelUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_SETCURSOR : 0; }

// The parent is asked to lay out again only when the size follows the text.
void CLabelUI::SetText(const wchar_t* text) {
  CControlUI::SetText(text);
  estimate_stale_ = true;
  if (auto_calc_width_ || auto_calc_height_) NeedParentUpdate();
}

// Focus events only update focused_ and are not passed to the base class.
void CLabelUI::DoEvent(UiEvent& event) {
  if (event.Type == UIEVENT_SETFOCUS) {
    focused_ = true;
    return;
  }
  if (event.Type == UIEVENT_KILLFOCUS) {
    focused_ = false;
    return;
  }
  CControlUI::DoEvent(event);
}

void CLabelUI::SetTextColor(std::uint32_t colour) {
  text_colour_ = colour;
  Invalidate();
}

void CLabelUI::SetDisabledTextColor(std::uint32_t colour) {
  disabled_text_colour_ = colour;
  Invalidate();
}

void CLabelUI::SetFont(int id) {
  font_ = id;
  estimate_stale_ = true;
  Invalidate();
}

os::RECT CLabelUI::GetTextPadding() const { return ScaleRect(text_padding_); }

void CLabelUI::SetTextPadding(os::RECT padding) {
  text_padding_ = padding;
  estimate_stale_ = true;
  Invalidate();
}

void CLabelUI::SetShowHtml(bool v) {
  if (show_html_ == v) return;
  show_html_ = v;
  estimate_stale_ = true;
  Invalidate();
}

void CLabelUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  auto is = [name](const wchar_t* n) { return IsAttributeName(name, n); };
  // A null value is treated as empty, so no flag below changes.
  const std::wstring_view v = value ? value : L"";
  // Words are checked in order left, centre, right, so the last match wins; "left right" gives
  // right alignment.
  if (is(L"align")) {
    if (v.find(L"left") != v.npos) text_style_ &= ~(os::DT_CENTER | os::DT_RIGHT);
    if (v.find(L"center") != v.npos) text_style_ = (text_style_ & ~os::DT_RIGHT) | os::DT_CENTER;
    if (v.find(L"right") != v.npos) text_style_ = (text_style_ & ~os::DT_CENTER) | os::DT_RIGHT;
  } else if (is(L"valign")) {
    // Each vertical choice also forces a single line and drops word breaking.
    if (v.find(L"top") != v.npos)
      text_style_ = (text_style_ & ~(os::DT_VCENTER | os::DT_BOTTOM | os::DT_WORDBREAK)) | os::DT_SINGLELINE;
    if (v.find(L"vcenter") != v.npos)
      text_style_ = (text_style_ & ~(os::DT_BOTTOM | os::DT_WORDBREAK)) | os::DT_VCENTER | os::DT_SINGLELINE;
    if (v.find(L"bottom") != v.npos)
      text_style_ = (text_style_ & ~(os::DT_VCENTER | os::DT_WORDBREAK)) | os::DT_BOTTOM | os::DT_SINGLELINE;
  } else if (is(L"endellipsis")) {
    text_style_ = IsTrueValue(value) ? (text_style_ | os::DT_END_ELLIPSIS) : (text_style_ & ~os::DT_END_ELLIPSIS);
  } else if (is(L"wordbreak")) {
    // Word breaking turns off single-line mode; turning it off restores single-line mode.
    if (IsTrueValue(value))
      text_style_ = (text_style_ & ~os::DT_SINGLELINE) | os::DT_WORDBREAK | os::DT_EDITCONTROL;
    else
      text_style_ = (text_style_ & ~(os::DT_WORDBREAK | os::DT_EDITCONTROL)) | os::DT_SINGLELINE;
  } else if (is(L"noprefix")) {
    text_style_ = IsTrueValue(value) ? (text_style_ | os::DT_NOPREFIX) : (text_style_ & ~os::DT_NOPREFIX);
  } else if (is(L"font")) {
    SetFont(ParseIntValue(value));
  } else if (is(L"textcolor")) {
    SetTextColor(ParseColourValue(value, false));
  } else if (is(L"disabledtextcolor")) {
    SetDisabledTextColor(ParseColourValue(value, false));
  } else if (is(L"textpadding")) {
    SetTextPadding(ParseRectValue(value));
  } else if (is(L"showhtml")) {
    SetShowHtml(IsTrueValue(value));
  } else if (is(L"autocalcwidth")) {
    SetAutoCalcWidth(IsTrueValue(value));
  } else if (is(L"autocalcheight")) {
    SetAutoCalcHeight(IsTrueValue(value));
  } else {
    CControlUI::SetAttribute(name, value);
  }
}

// A colour of 0 counts as unset, so an explicit 0 is replaced by the manager default.
void CLabelUI::FillDefaultColours() {
  if (!manager_) return;
  if (text_colour_ == 0) text_colour_ = manager_->GetDefaultFontColor();
  if (disabled_text_colour_ == 0) disabled_text_colour_ = manager_->GetDefaultDisabledColor();
}

void CLabelUI::DrawLabelText(os::HDC dc, os::RECT& rect, const wchar_t* text, std::uint32_t colour, int font,
                             unsigned style) {
  if (show_html_) {
    int no_links = 0;
    CRenderEngine::DrawHtmlText(dc, manager_, rect, text, colour, nullptr, nullptr, no_links, font, style);
  } else {
    CRenderEngine::DrawText(dc, manager_, rect, text, colour, font, style);
  }
}

os::RECT CLabelUI::TextRect() const {
  const os::RECT pad = GetTextPadding();
  return os::RECT{pos_.left + pad.left, pos_.top + pad.top, pos_.right - pad.right, pos_.bottom - pad.bottom};
}

void CLabelUI::PaintText(os::HDC dc) {
  FillDefaultColours();
  os::RECT rc = TextRect();
  const CUIString text = GetText();
  // Colours are filled in even when there is no text to draw.
  if (text.IsEmpty()) return;
  DrawLabelText(dc, rc, text.GetData(), IsEnabled() ? text_colour_ : disabled_text_colour_, font_, text_style_);
}

// Worked example: font height 16, scaled padding 2 top and 2 bottom, no fixed height gives cy = 16
// + 4 + 8 = 28; with auto width, the text is measured in {0,0,9999,28}, and a 40-pixel result
// gives cx = 40 plus the scaled left and right padding.
os::SIZE CLabelUI::EstimateSize(os::SIZE available) {
  // With both dimensions fixed, the fixed size is returned and the cache is neither read nor
  // changed.
  if (fixed_size_.cx > 0 && fixed_size_.cy > 0) return GetFixedSize();
  // The cache is keyed by the available size; any change in it forces a new measurement.
  if (available.cx != cached_available_.cx || available.cy != cached_available_.cy) estimate_stale_ = true;
  if (!estimate_stale_) return cached_estimate_;
  estimate_stale_ = false;
  cached_available_ = available;
  os::SIZE size = GetFixedSize();
  const os::RECT pad = GetTextPadding();
  // Alignment bits are stripped and DT_CALCRECT is added, so DrawLabelText fills rc with the
  // text's extent.
  const unsigned measure_style = (text_style_ & ~(os::DT_CENTER | os::DT_RIGHT)) | os::DT_CALCRECT;
  const CUIString text = GetText();
  if (text_style_ & os::DT_SINGLELINE) {
    if (size.cy == 0 && manager_) size.cy = manager_->GetFontInfo(font_)->tm.tmHeight + pad.top + pad.bottom + 8;
    if (size.cx == 0 && auto_calc_width_ && manager_) {
      os::RECT rc{0, 0, 9999, size.cy};
      ++measure_count_;
      DrawLabelText(manager_->GetPaintDC(), rc, text.GetData(), 0, font_, measure_style);
      size.cx = rc.right - rc.left + Scale(text_padding_.left + text_padding_.right);
    }
  } else if (size.cy == 0 && auto_calc_height_ && manager_) {
    // Multi-line: the width is bounded by the fixed width minus padding, and 9999 bounds the
    // height.
    os::RECT rc{pad.left, 0, size.cx - pad.right, 9999};
    ++measure_count_;
    DrawLabelText(manager_->GetPaintDC(), rc, text.GetData(), 0, font_, measure_style);
    size.cy = rc.bottom - rc.top + pad.top + pad.bottom;
  }
  // Stored even when no measurement was taken, so an unchanged call returns the same size.
  cached_estimate_ = size;
  return size;
}

}  // namespace DuiLib
