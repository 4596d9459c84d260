/*
 * Turns mouse and keyboard events into state_ bits (hot, pushed, captured, focused, disabled) and
 * paints from those bits. DoEvent sets pushed and captured on a press inside, keeps pushed in step
 * with the pointer while captured, and on a release inside calls Activate, which sends "click" and
 * may select a page of a bound tab layout. At each paint step the look for the first state that
 * applies is chosen. Background and border check disabled, pushed, hot; images check disabled,
 * pushed, hot, focused; text colour and font check pushed, hot, focused. When the chosen look is
 * unset, the normal image or the label's own look is used.
 */
#include "ui/controls/button.h"

#include "os/gui/text/text_out.h"
#include "os/gui/window/rects.h"
#include "os/gui/window/window_api.h"
#include "ui/base/attribute_values.h"
#include "ui/controls/state_strip.h"
#include "ui/core/paint_manager.h"
#include "ui/layout/tab_layout.h"
#include "ui/render/render_engine.h"

namespace DuiLib {

// Button text defaults to one line, centred both ways.
CButtonUI::CButtonUI() { text_style_ = os::DT_CENTER | os::DT_VCENTER | os::DT_SINGLELINE; }
CButtonUI::~CButtonUI() = default;

CControlUI* CButtonUI::Create() { return new CButtonUI; }

const wchar_t* CButtonUI::GetClass() const { return L"ButtonUI"; }

void* CButtonUI::GetInterface(const wchar_t* name) {
  if (IsAttributeName(name, L"Button")) return this;
  return CLabelUI::GetInterface(name);
}

std::uint32_t CButtonUI::GetControlFlags() const {
  // A tab stop only while keyboard-enabled, and it asks for the cursor only while enabled.
  return (IsKeyboardEnabled() ? UIFLAG_TABSTOP : 0) | (IsEnabled() ? UIFLAG_SETCURSOR : 0);
}

bool CButtonUI::Activate() {
  // A failing base Activate, for example on a disabled control, stops the click and the tab
  // switch.
  if (!CControlUI::Activate()) return false;
  if (manager_) {
    manager_->SendNotify(this, L"click");
    // Binding needs both parts: an index of 0 or more and a name that the manager can find. A
    // control that is not a TabLayout is ignored.
    if (bind_tab_index_ >= 0) {
      CControlUI* bound = manager_->FindControl(bind_tab_name_.GetData());
      auto* tabs = bound ? static_cast<CTabLayoutUI*>(bound->GetInterface(L"TabLayout")) : nullptr;
      if (tabs) tabs->SelectItem(bind_tab_index_);
    }
  }
  return true;
}

void CButtonUI::SetEnabled(bool enable) {
  CControlUI::SetEnabled(enable);
  // Reads IsEnabled back rather than the argument, so the bit follows whatever the base call
  // decided.
  if (IsEnabled())
    state_ &= ~UISTATE_DISABLED;
  else
    state_ |= UISTATE_DISABLED;
}

void CButtonUI::SendRich(const wchar_t* type) {
  if (IsRichEvent() && manager_) manager_->SendNotify(this, type);
}

void CButtonUI::DoEvent(UiEvent& event) {
  const auto inside = [&] { return os::PtInRect(&pos_, event.ptMouse) != 0; };
  // With the mouse disabled, mouse events go to the parent, or to the label when there is no
  // parent, so the button never reacts to them.
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    if (parent_)
      parent_->DoEvent(event);
    else
      CLabelUI::DoEvent(event);
    return;
  }
  switch (event.Type) {
    case UIEVENT_SETFOCUS:
    case UIEVENT_KILLFOCUS:
      Invalidate();
      break;
    case UIEVENT_KEYDOWN:
      // Space or Return activates at once and returns, so the label never sees the key.
      if (IsKeyboardEnabled() && (event.chKey == L' ' || event.chKey == L'\r')) {
        Activate();
        return;
      }
      break;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      // A double click presses the button the same way as a single press. Capturing lets the
      // button-up count even after the pointer has wandered out.
      if (inside() && IsEnabled()) {
        state_ |= UISTATE_PUSHED | UISTATE_CAPTURED;
        Invalidate();
        SendRich(L"buttondown");
      }
      return;
    case UIEVENT_MOUSEMOVE:
      if (state_ & UISTATE_CAPTURED) {
        // While captured, leaving the button shows it raised and coming back shows it pressed, but
        // the capture stays.
        if (inside())
          state_ |= UISTATE_PUSHED;
        else
          state_ &= ~UISTATE_PUSHED;
        Invalidate();
      }
      return;
    case UIEVENT_BUTTONUP:
      if (state_ & UISTATE_CAPTURED) {
        // The bits are cleared before Activate, so a click handler that repaints sees the raised
        // look. Releasing outside clears them without a click.
        state_ &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
        Invalidate();
        if (inside()) Activate();
      }
      return;
    case UIEVENT_CONTEXTMENU:
      // The menu notification passes on the event's wParam and lParam unchanged.
      if (IsContextMenuUsed() && manager_) manager_->SendNotify(this, L"menu", event.wParam, event.lParam);
      return;
    case UIEVENT_MOUSEENTER:
      if (IsEnabled()) {
        state_ |= UISTATE_HOT;
        Invalidate();
        SendRich(L"mouseenter");
      }
      // Enter and leave fall through to the label's handling after the hot bit changes.
      break;
    case UIEVENT_MOUSELEAVE:
      if (IsEnabled()) {
        state_ &= ~UISTATE_HOT;
        Invalidate();
        SendRich(L"mouseleave");
      }
      break;
    default:
      break;
  }
  CLabelUI::DoEvent(event);
}

void CButtonUI::SetNormalImage(const wchar_t* image) { StoreLook(normal_image_, image); }
void CButtonUI::SetHotImage(const wchar_t* image) { StoreLook(hot_image_, image); }
void CButtonUI::SetPushedImage(const wchar_t* image) { StoreLook(pushed_image_, image); }
void CButtonUI::SetFocusedImage(const wchar_t* image) { StoreLook(focused_image_, image); }
void CButtonUI::SetDisabledImage(const wchar_t* image) { StoreLook(disabled_image_, image); }
void CButtonUI::SetHotForeImage(const wchar_t* image) { StoreLook(hot_fore_image_, image); }
void CButtonUI::SetPushedForeImage(const wchar_t* image) { StoreLook(pushed_fore_image_, image); }

void CButtonUI::SetStateImage(const wchar_t* image) {
  normal_image_.Empty();
  state_image_ = image;
  Invalidate();
}

void CButtonUI::SetStateCount(int count) { StoreLook(state_count_, count); }
void CButtonUI::SetHotFont(int id) { StoreLook(hot_font_, id); }
void CButtonUI::SetPushedFont(int id) { StoreLook(pushed_font_, id); }
void CButtonUI::SetFocusedFont(int id) { StoreLook(focused_font_, id); }
void CButtonUI::SetHotBkColor(std::uint32_t colour) { StoreLook(hot_bk_colour_, colour); }
void CButtonUI::SetPushedBkColor(std::uint32_t colour) { StoreLook(pushed_bk_colour_, colour); }
void CButtonUI::SetDisabledBkColor(std::uint32_t colour) { StoreLook(disabled_bk_colour_, colour); }
void CButtonUI::SetHotBorderColor(std::uint32_t colour) {
  // Equal colours return early, so setting the same colour again causes no repaint.
  if (hot_border_colour_ == colour) return;
  hot_border_colour_ = colour;
  Invalidate();
}
void CButtonUI::SetPushedBorderColor(std::uint32_t colour) {
  if (pushed_border_colour_ == colour) return;
  pushed_border_colour_ = colour;
  Invalidate();
}
void CButtonUI::SetDisabledBorderColor(std::uint32_t colour) {
  if (disabled_border_colour_ == colour) return;
  disabled_border_colour_ = colour;
  Invalidate();
}
void CButtonUI::SetBindTabLayoutIndex(int index) {
  // A negative index leaves the earlier binding in place; it is not a way to unbind.
  if (index >= 0) bind_tab_index_ = index;
}
void CButtonUI::SetBindTabLayoutName(const wchar_t* name) {
  if (name) bind_tab_name_ = name;
}

void CButtonUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  // The three border colour names below are matched with wcscmp, so they must be spelled exactly;
  // the rest go through IsAttributeName.
  auto is = [name](const wchar_t* n) { return IsAttributeName(name, n); };
  if (is(L"normalimage"))
    SetNormalImage(value);
  else if (is(L"hotimage"))
    SetHotImage(value);
  else if (is(L"pushedimage"))
    SetPushedImage(value);
  else if (is(L"focusedimage"))
    SetFocusedImage(value);
  else if (is(L"disabledimage"))
    SetDisabledImage(value);
  else if (is(L"hotforeimage"))
    SetHotForeImage(value);
  else if (is(L"pushedforeimage"))
    SetPushedForeImage(value);
  else if (is(L"stateimage"))
    SetStateImage(value);
  else if (is(L"statecount"))
    SetStateCount(ParseIntValue(value));
  else if (is(L"bindtabindex"))
    SetBindTabLayoutIndex(ParseIntValue(value));
  else if (is(L"bindtablayoutname"))
    SetBindTabLayoutName(value);
  else if (is(L"hotbkcolor"))
    SetHotBkColor(ParseColourValue(value, false));
  else if (is(L"pushedbkcolor"))
    SetPushedBkColor(ParseColourValue(value, false));
  else if (is(L"disabledbkcolor"))
    SetDisabledBkColor(ParseColourValue(value, false));
  else if (is(L"hottextcolor"))
    SetHotTextColor(ParseColourValue(value, false));
  else if (is(L"pushedtextcolor"))
    SetPushedTextColor(ParseColourValue(value, false));
  else if (is(L"focusedtextcolor"))
    SetFocusedTextColor(ParseColourValue(value, false));
  else if (std::wcscmp(name, L"hotbordercolor") == 0)
    SetHotBorderColor(ParseColourValue(value, false));
  else if (std::wcscmp(name, L"pushedbordercolor") == 0)
    SetPushedBorderColor(ParseColourValue(value, false));
  else if (std::wcscmp(name, L"disabledbordercolor") == 0)
    SetDisabledBorderColor(ParseColourValue(value, false));
  else if (is(L"hotfont"))
    SetHotFont(ParseIntValue(value));
  else if (is(L"pushedfont"))
    SetPushedFont(ParseIntValue(value));
  else if (is(L"focuedfont"))
    SetFocusedFont(ParseIntValue(value));
  else
    CLabelUI::SetAttribute(name, value);
}

void CButtonUI::RefreshState() {
  if (IsFocused())
    state_ |= UISTATE_FOCUSED;
  else
    state_ &= ~UISTATE_FOCUSED;
  if (!IsEnabled())
    state_ |= UISTATE_DISABLED;
  else
    state_ &= ~UISTATE_DISABLED;
  if (manager_ && !os::IsWindowEnabled(manager_->GetPaintWindow())) state_ &= UISTATE_DISABLED;
}

// A colour of 0 means unset, so a disabled button with no disabled colour still gives 0 and the
// caller draws its default, even if a pushed colour is set.
std::uint32_t CButtonUI::StateColour(std::uint32_t disabled, std::uint32_t pushed, std::uint32_t hot) const {
  if (state_ & UISTATE_DISABLED) return disabled;
  if (state_ & UISTATE_PUSHED) return pushed;
  if (state_ & UISTATE_HOT) return hot;
  return 0;
}

void CButtonUI::PaintBkColor(os::HDC dc) {
  // A non-zero state colour replaces the label's background for this paint; otherwise the label
  // paints its own.
  if (const std::uint32_t c = StateColour(disabled_bk_colour_, pushed_bk_colour_, hot_bk_colour_)) {
    CRenderEngine::DrawColor(dc, paint_rect_, GetAdjustColor(c));
    return;
  }
  CLabelUI::PaintBkColor(dc);
}

void CButtonUI::PaintStatusImage(os::HDC dc) {
  // The strip is cut only while normal_image_ is empty, so a set normal image overrides the strip
  // and SetStateImage forces a new cut.
  if (!state_image_.IsEmpty() && state_count_ > 0 && normal_image_.IsEmpty()) {
    StateStrip strip;
    if (LoadStateStrip(manager_, state_image_.GetData(), &strip)) {
      normal_image_ = StripPart(strip, state_count_, 0, false);
      // Parts are chosen by count. With 2 parts, part 1 is both hot and pushed. With 3, part 2
      // then replaces pushed. With 4, part 3 becomes disabled. Example: 4 parts give normal 0, hot
      // 1, pushed 2, disabled 3.
      if (state_count_ >= 2) hot_image_ = pushed_image_ = StripPart(strip, state_count_, 1, false);
      if (state_count_ >= 3) pushed_image_ = StripPart(strip, state_count_, 2, false);
      if (state_count_ >= 4) disabled_image_ = StripPart(strip, state_count_, 3, false);
    }
  }
  // State is refreshed before choosing, so focus or enabled changes made elsewhere show in this
  // paint.
  RefreshState();
  const CUIString* chosen = nullptr;
  if (state_ & UISTATE_DISABLED)
    chosen = &disabled_image_;
  else if (state_ & UISTATE_PUSHED)
    chosen = &pushed_image_;
  else if (state_ & UISTATE_HOT)
    chosen = &hot_image_;
  else if (state_ & UISTATE_FOCUSED)
    chosen = &focused_image_;
  // An unset or failed state image falls back to the normal image rather than drawing nothing.
  if (chosen && !chosen->IsEmpty() && DrawImage(dc, chosen->GetData())) return;
  if (!normal_image_.IsEmpty()) DrawImage(dc, normal_image_.GetData());
}

void CButtonUI::PaintForeImage(os::HDC dc) {
  // Only pushed and hot have fore images; otherwise, or when the image is unset or fails to draw,
  // the label draws its fore image.
  const CUIString* chosen = (state_ & UISTATE_PUSHED) ? &pushed_fore_image_
                            : (state_ & UISTATE_HOT)  ? &hot_fore_image_
                                                      : nullptr;
  if (chosen && !chosen->IsEmpty() && DrawImage(dc, chosen->GetData())) return;
  CLabelUI::PaintForeImage(dc);
}

void CButtonUI::PaintText(os::HDC dc) {
  RefreshState();
  FillDefaultColours();
  const CUIString text = GetText();
  if (text.IsEmpty()) return;
  os::RECT rc = TextRect();
  // The base colour is set by enabled or disabled first. A non-zero pushed, hot or focused colour,
  // in that order, then replaces it, so a hot colour can win over the disabled colour.
  std::uint32_t colour = IsEnabled() ? text_colour_ : disabled_text_colour_;
  if ((state_ & UISTATE_PUSHED) && pushed_text_colour_)
    colour = pushed_text_colour_;
  else if ((state_ & UISTATE_HOT) && hot_text_colour_)
    colour = hot_text_colour_;
  else if ((state_ & UISTATE_FOCUSED) && focused_text_colour_)
    colour = focused_text_colour_;
  int font = font_;
  // A font id of -1 means unset, so the label's font_ stays unless a state font is given.
  if ((state_ & UISTATE_PUSHED) && pushed_font_ != -1)
    font = pushed_font_;
  else if ((state_ & UISTATE_HOT) && hot_font_ != -1)
    font = hot_font_;
  else if ((state_ & UISTATE_FOCUSED) && focused_font_ != -1)
    font = focused_font_;
  DrawLabelText(dc, rc, text.GetData(), colour, font, text_style_);
}

void CButtonUI::PaintBorder(os::HDC dc) {
  const std::uint32_t c = StateColour(disabled_border_colour_, pushed_border_colour_, hot_border_colour_);
  // With no state colour the label draws its normal border.
  if (c == 0) {
    CLabelUI::PaintBorder(dc);
    return;
  }
  const std::uint32_t colour = GetAdjustColor(c);
  // The stored (unscaled) widths and corner, as the state border draws them.
  if (border_size_ > 0 && (border_round_.cx > 0 || border_round_.cy > 0)) {
    CRenderEngine::DrawRoundRect(dc, pos_, border_size_, border_round_.cx, border_round_.cy, colour, border_style_);
  } else if (border_rect_size_.left > 0 || border_rect_size_.top > 0 || border_rect_size_.right > 0 ||
             border_rect_size_.bottom > 0) {
    PaintBorderLines(dc, border_rect_size_, colour);
  } else if (border_size_ > 0) {
    CRenderEngine::DrawRect(dc, pos_, border_size_, colour, border_style_);
  }
}

}  // namespace DuiLib
