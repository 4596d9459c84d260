/*
 * Implements the multi-line text control on top of the label. Painting with markup lays out up to
 * kMaxLinks links and records their rectangles and texts. Mouse events are hit-tested against
 * those rectangles to show the hand cursor, track the hovered link and notify "link" on button up.
 * Auto width is measured with DT_CALCRECT and stored back unscaled as the fixed width.
 */
#include "ui/controls/text.h"

#include "os/gui/text/text_out.h"
#include "os/gui/window/rects.h"
#include "os/gui/window/window_api.h"
#include "ui/base/attribute_values.h"
#include "ui/core/paint_manager.h"
#include "ui/render/dpi_scaler.h"
#include "ui/render/render_engine.h"

namespace DuiLib {

CTextUI::CTextUI() {
  text_style_ = os::DT_WORDBREAK;
  text_padding_ = os::RECT{2, 0, 2, 0};
}
CTextUI::~CTextUI() = default;

CControlUI* CTextUI::Create() { return new CTextUI; }

const wchar_t* CTextUI::GetClass() const { return L"TextUI"; }

void* CTextUI::GetInterface(const wchar_t* name) {
  if (IsAttributeName(name, L"Text")) return this;
  return CLabelUI::GetInterface(name);
}

// The manager sends set-cursor events only while links exist, so a plain or disabled text costs
// nothing.
std::uint32_t CTextUI::GetControlFlags() const { return (IsEnabled() && link_count_ > 0) ? UIFLAG_SETCURSOR : 0; }

int CTextUI::LinkAt(os::POINT pt) const {
  for (int i = 0; i < link_count_; ++i)
    if (os::PtInRect(&link_rects_[i], pt)) return i;
  return -1;
}

void CTextUI::DoEvent(UiEvent& event) {
  // With the mouse off, mouse events go to the parent instead, or to the label when there is no
  // parent.
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    if (parent_)
      parent_->DoEvent(event);
    else
      CLabelUI::DoEvent(event);
    return;
  }
  // Hit-tests against the rectangles of the last drawing, so a link still works only while its
  // latest layout is shown.
  const int link = LinkAt(event.ptMouse);
  switch (event.Type) {
    case UIEVENT_SETCURSOR:
      if (link >= 0) {
        os::SetCursor(os::LoadCursorW(nullptr, os::IDC_HAND));
        return;
      }
      break;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      // Pressing a link only repaints; the notification waits for button up.
      if (IsEnabled() && link >= 0) {
        Invalidate();
        return;
      }
      break;
    case UIEVENT_BUTTONUP:
      if (IsEnabled() && link >= 0) {
        // The notification carries the link index in wParam.
        if (manager_) manager_->SendNotify(this, L"link", static_cast<os::WPARAM>(link), 0);
        return;
      }
      break;
    case UIEVENT_CONTEXTMENU:
      // Context menus are swallowed here and never reach the label.
      return;
    case UIEVENT_MOUSEMOVE:
      // A repaint happens only when the hovered link changes, including moving off every link
      // (-1).
      if (IsEnabled() && link_count_ > 0 && link != hovered_link_) {
        hovered_link_ = link;
        Invalidate();
        return;
      }
      break;
    case UIEVENT_MOUSELEAVE:
      if (IsEnabled() && link_count_ > 0 && hovered_link_ != -1) {
        hovered_link_ = -1;
        Invalidate();
        return;
      }
      break;
    default:
      break;
  }
  CLabelUI::DoEvent(event);
}

void CTextUI::PaintText(os::HDC dc) {
  // Links are what this drawing lays out: a plain drawing lays out none,
  // so rectangles of an earlier drawing are never hit-tested again.
  link_count_ = 0;
  hovered_link_ = -1;
  const CUIString text = GetText();
  if (text.IsEmpty()) return;
  FillDefaultColours();
  os::RECT rc{pos_.left + text_padding_.left, pos_.top + text_padding_.top, pos_.right - text_padding_.right,
              pos_.bottom - text_padding_.bottom};
  const std::uint32_t colour = IsEnabled() ? text_colour_ : disabled_text_colour_;
  if (IsShowHtml()) {
    // link_count_ is set to the arrays' capacity just before it is passed to DrawHtmlText together
    // with the rectangle and text arrays.
    link_count_ = kMaxLinks;
    CRenderEngine::DrawHtmlText(dc, manager_, rc, text.GetData(), colour, link_rects_, link_texts_, link_count_, font_,
                                text_style_);
  } else {
    DrawLabelText(dc, rc, text.GetData(), colour, font_, text_style_);
  }
}

os::SIZE CTextUI::EstimateSize(os::SIZE available) {
  const os::RECT pad = GetTextPadding();
  // 9999 serves as an unbounded width or height for the measurement.
  const int width = auto_calc_width_ ? 9999 : GetFixedWidth();
  os::RECT rc{pad.left, 0, width - pad.right, 9999};
  if (manager_) {
    ++measure_count_;
    // DT_CALCRECT only measures and shrinks rc to the text's extent.
    DrawLabelText(manager_->GetPaintDC(), rc, GetText().GetData(), text_colour_, font_, text_style_ | os::DT_CALCRECT);
    if (auto_calc_width_) {
      // The measured width plus padding is in device pixels. It is divided back by the scale
      // percent because fixed sizes are stored unscaled.
      SetFixedWidth(MulDiv(rc.right - rc.left + pad.left + pad.right, 100, manager_->GetDPIObj()->GetScale()));
    }
  }
  // Returns the fixed size, so only the width comes from the measurement; the height stays
  // whatever is fixed.
  return CControlUI::EstimateSize(available);
}

}  // namespace DuiLib
