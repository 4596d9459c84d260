/*
 * One resizable header column. `button_state_` keeps hot, pushed, captured and focused bits that
 * drive which image is painted. A press inside the drag zone starts a capture when dragging is
 * allowed; a press elsewhere marks the column pushed and sends a click notification. While
 * captured, each mouse move rewrites the fixed width and asks the parent to lay out again, and the
 * release ends the capture. Painting chooses a state image, falls back to the normal one, then
 * draws the separator image at the thumb rect. Skin attributes are parsed straight into the
 * fields.
 */
#include "ui/ext/list/list_header_item.h"

#include "os/gui/text/text_out.h"
#include "os/gui/window/rects.h"
#include "os/gui/window/window_api.h"
#include "ui/base/attribute_values.h"
#include "ui/core/paint_manager.h"
#include "ui/ext/list/text_style.h"
#include "ui/render/render_engine.h"

namespace DuiLib {

// Drags are checked against this minimum, so a column can never be dragged narrower than 16 unless
// the skin changes it.
CListHeaderItemUI::CListHeaderItemUI() { SetMinWidth(16); }

CControlUI* CListHeaderItemUI::Create() { return new CListHeaderItemUI; }

const wchar_t* CListHeaderItemUI::GetClass() const { return L"ListHeaderItemUI"; }

void* CListHeaderItemUI::GetInterface(const wchar_t* name) {
  if (IsAttributeName(name, L"ListHeaderItem")) return this;
  return CContainerUI::GetInterface(name);
}

std::uint32_t CListHeaderItemUI::GetControlFlags() const {
  // A zero separator width leaves no strip to hover, so no cursor events are asked for.
  return (IsEnabled() && sep_width_ != 0) ? UIFLAG_SETCURSOR : 0;
}

void CListHeaderItemUI::SetEnabled(bool enable) {
  CContainerUI::SetEnabled(enable);
  if (!IsEnabled()) button_state_ = 0;
}

void CListHeaderItemUI::SetDragable(bool dragable) {
  dragable_ = dragable;
  // Turning dragging off in the middle of a drag ends the capture, so later moves stop resizing.
  if (!dragable_) button_state_ &= ~UISTATE_CAPTURED;
}

void CListHeaderItemUI::SetTextPadding(os::RECT padding) {
  text_padding_ = padding;
  Invalidate();
}

void CListHeaderItemUI::SetShowHtml(bool show) {
  // An unchanged value skips the repaint.
  if (show_html_ == show) return;
  show_html_ = show;
  Invalidate();
}

void CListHeaderItemUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  // Every image attribute stores its string as given and repaints.
  auto image = [this, value](CUIString& slot) {
    slot = value;
    Invalidate();
  };
  if (IsAttributeName(name, L"dragable")) {
    SetDragable(IsTrueValue(value));
  } else if (IsAttributeName(name, L"sepwidth")) {
    SetSepWidth(ParseIntValue(value));
  } else if (IsAttributeName(name, L"align")) {
    ApplyHorizontalAlign(value, &text_style_);
  } else if (IsAttributeName(name, L"endellipsis")) {
    SetStyleBit(&text_style_, os::DT_END_ELLIPSIS, IsTrueValue(value));
  } else if (IsAttributeName(name, L"font")) {
    font_ = ParseIntValue(value);
  } else if (IsAttributeName(name, L"textcolor")) {
    text_colour_ = ParseColourValue(value, false);
  } else if (IsAttributeName(name, L"textpadding")) {
    SetTextPadding(ParseRectValue(value));
  } else if (IsAttributeName(name, L"showhtml")) {
    SetShowHtml(IsTrueValue(value));
  } else if (IsAttributeName(name, L"normalimage")) {
    image(normal_image_);
  } else if (IsAttributeName(name, L"hotimage")) {
    image(hot_image_);
  } else if (IsAttributeName(name, L"pushedimage")) {
    image(pushed_image_);
  } else if (IsAttributeName(name, L"focusedimage")) {
    image(focused_image_);
  } else if (IsAttributeName(name, L"sepimage")) {
    image(sep_image_);
  } else if (IsAttributeName(name, L"scale")) {
    SetScale(ParseIntValue(value));
  } else {
    // Anything not listed falls to the layout's attributes.
    CHorizontalLayoutUI::SetAttribute(name, value);
  }
}

os::SIZE CListHeaderItemUI::EstimateSize(os::SIZE available) {
  // Without a fixed height the result is (fixed width, font height + 14), e.g. 16 + 14 = 30, or
  // just 14 without a manager. A fixed width of 0 makes the header treat the column as adjustable.
  if (fixed_size_.cy == 0) {
    const int font_height = manager_ ? manager_->GetDefaultFontInfo()->tm.tmHeight : 0;
    return os::SIZE{fixed_size_.cx, font_height + 14};
  }
  return CControlUI::EstimateSize(available);
}

os::RECT CListHeaderItemUI::GetThumbRect() const {
  // Example: pos 100..200 with sep_width_ 4 gives 196..200; with -4 it gives 100..104 at the left
  // edge.
  if (sep_width_ >= 0) return os::RECT{pos_.right - sep_width_, pos_.top, pos_.right, pos_.bottom};
  return os::RECT{pos_.left, pos_.top, pos_.left - sep_width_, pos_.bottom};
}

os::RECT CListHeaderItemUI::DragZone() const {
  os::RECT zone = GetThumbRect();
  // Widening into the item makes 196..200 grab from 192.
  if (sep_width_ >= 0)
    zone.left -= 4;
  else
    zone.right += 4;
  return zone;
}

void CListHeaderItemUI::NotifyHeader() {
  // The parent lays out again and recomputes every column from the new fixed width.
  if (parent_) parent_->NeedParentUpdate();
}

void CListHeaderItemUI::DoEvent(UiEvent& event) {
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    if (parent_)
      parent_->DoEvent(event);
    else
      CHorizontalLayoutUI::DoEvent(event);
    return;
  }
  // A focus change repaints and then still reaches the layout through the default case.
  if (event.Type == UIEVENT_SETFOCUS || event.Type == UIEVENT_KILLFOCUS) Invalidate();
  const os::RECT zone = DragZone();
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      if (!IsEnabled()) return;
      // A press in the zone on a column that cannot be dragged does nothing: no capture and no
      // click notification.
      if (os::PtInRect(&zone, event.ptMouse)) {
        if (dragable_) {
          button_state_ |= UISTATE_CAPTURED;
          last_mouse_ = event.ptMouse;
        }
      } else {
        button_state_ |= UISTATE_PUSHED;
        if (manager_) manager_->SendNotify(this, ClickNotification());
        Invalidate();
      }
      return;
    case UIEVENT_BUTTONUP:
      // The release after a drag triggers one more relayout; the release after a plain press only
      // repaints.
      if (button_state_ & UISTATE_CAPTURED) {
        button_state_ &= ~UISTATE_CAPTURED;
        NotifyHeader();
      } else if (button_state_ & UISTATE_PUSHED) {
        button_state_ &= ~UISTATE_PUSHED;
        Invalidate();
      }
      return;
    case UIEVENT_MOUSEMOVE:
      if (button_state_ & UISTATE_CAPTURED) {
        os::RECT rc = pos_;
        // The right edge follows the mouse for a right-hand separator and the left edge for a
        // left-hand one, so dragging right widens the first and narrows the second. Example: a
        // 100-wide column with right padding 0 and dx = 10 becomes 110.
        const int dx = event.ptMouse.x - last_mouse_.x;
        if (sep_width_ >= 0)
          rc.right += dx;
        else
          rc.left += dx;
        const int width = rc.right - rc.left - GetPadding().right;
        // A width equal to the minimum is rejected. last_mouse_ advances only on accepted moves,
        // so a drag below the minimum is measured from the last accepted point.
        if (width > GetMinWidth()) {
          fixed_size_.cx = width;
          last_mouse_ = event.ptMouse;
          NotifyHeader();
        }
        return;
      }
      break;
    case UIEVENT_SETCURSOR:
      // The resize cursor shows only over the zone of an enabled, draggable column.
      if (IsEnabled() && dragable_ && os::PtInRect(&zone, event.ptMouse)) {
        os::SetCursor(os::LoadCursorW(nullptr, os::IDC_SIZEWE));
        return;
      }
      break;
    case UIEVENT_MOUSEENTER:
      if (IsEnabled()) {
        button_state_ |= UISTATE_HOT;
        Invalidate();
      }
      return;
    case UIEVENT_MOUSELEAVE:
      if (IsEnabled()) {
        button_state_ &= ~UISTATE_HOT;
        Invalidate();
      }
      return;
    default:
      break;
  }
  CHorizontalLayoutUI::DoEvent(event);
}

void CListHeaderItemUI::PaintStatusImage(os::HDC dc) {
  // The focused bit is refreshed from real focus at every paint.
  if (IsFocused())
    button_state_ |= UISTATE_FOCUSED;
  else
    button_state_ &= ~UISTATE_FOCUSED;
  const CUIString* state = nullptr;
  // Precedence is pushed, then hot, then focused; if the chosen image is empty or fails to draw,
  // the normal image is drawn instead.
  if (button_state_ & UISTATE_PUSHED)
    state = &pushed_image_;
  else if (button_state_ & UISTATE_HOT)
    state = &hot_image_;
  else if (button_state_ & UISTATE_FOCUSED)
    state = &focused_image_;
  if (state && !state->IsEmpty()) {
    if (!DrawImage(dc, state->GetData()) && !normal_image_.IsEmpty()) DrawImage(dc, normal_image_.GetData());
  } else if (!normal_image_.IsEmpty()) {
    DrawImage(dc, normal_image_.GetData());
  }
  if (sep_image_.IsEmpty()) return;
  os::RECT thumb = GetThumbRect();
  // The dest modifier takes item-relative coordinates, so a 196..200 thumb in an item at left 100
  // becomes 96..100.
  os::OffsetRect(&thumb, -pos_.left, -pos_.top);
  sep_modifier_.FormatShort(L"dest='%d,%d,%d,%d'", static_cast<int>(thumb.left), static_cast<int>(thumb.top),
                            static_cast<int>(thumb.right), static_cast<int>(thumb.bottom));
  DrawImage(dc, sep_image_.GetData(), sep_modifier_.GetData());
}

void CListHeaderItemUI::PaintText(os::HDC dc) {
  // The default colour is stored into the field on the first paint and kept after that.
  if (text_colour_ == 0 && manager_) text_colour_ = manager_->GetDefaultFontColor();
  const CUIString text = GetText();
  // Empty text or no manager draws nothing, though the colour may already have been set.
  if (text.IsEmpty() || !manager_) return;
  os::RECT rc = pos_;
  rc.left += text_padding_.left;
  rc.top += text_padding_.top;
  rc.right -= text_padding_.right;
  rc.bottom -= text_padding_.bottom;
  if (show_html_) {
    int links = 0;
    // The link count from HTML drawing is not used.
    CRenderEngine::DrawHtmlText(dc, manager_, rc, text.GetData(), text_colour_, nullptr, nullptr, links, font_,
                                text_style_);
  } else {
    CRenderEngine::DrawText(dc, manager_, rc, text.GetData(), text_colour_, font_, text_style_);
  }
}

}  // namespace DuiLib
