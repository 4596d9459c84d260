/*
 * A scroll bar control with two end buttons, a thumb and a rail drawn on the thumb, keeping a
 * position clamped to [0, range]. Each change of range, position or button visibility goes through
 * SetPos, which asks LayoutScrollBar for the parts' rectangles from the bar's rect, thickness,
 * range and position. With an owner container, line and page steps and thumb drags go to the
 * owner's scroll methods, which move its children and set this bar's position back; without one,
 * the bar moves its own position. A press starts a timer whose ticks drag the thumb or repeat
 * steps until release. Each part is painted with its state's image, falling back to its normal
 * image and then to an outline.
 */
#include "ui/layout/scroll_bar.h"

#include <cstdlib>

#include "os/gui/window/rects.h"
#include "os/gui/window/window_api.h"
#include "ui/base/attribute_values.h"
#include "ui/core/paint_manager.h"
#include "ui/layout/container.h"
#include "ui/layout/scroll_bar_layout.h"
#include "ui/render/dpi_scaler.h"
#include "ui/render/render_engine.h"

namespace DuiLib {
namespace {

constexpr int kDefaultThickness = 16;
constexpr std::uint32_t kOutlineColour = 0xFF85E4FF;

// Used to skip the thumb and rail when the layout gave the thumb no area.
bool IsEmpty(const os::RECT& rc) { return rc.right <= rc.left || rc.bottom <= rc.top; }

}  // namespace

// Disabled wins over pushed, pushed over hot; a state whose image is empty falls through, so hot
// plus pushed with no pushed image uses the hot one. Normal is returned even when empty.
const CUIString& CScrollBarUI::StateImages::ForState(unsigned state) const {
  if ((state & UISTATE_DISABLED) && !disabled.IsEmpty()) return disabled;
  if ((state & UISTATE_PUSHED) && !pushed.IsEmpty()) return pushed;
  if ((state & UISTATE_HOT) && !hot.IsEmpty()) return hot;
  return normal;
}

// Vertical by default: 16 wide with no fixed height, so it takes the height it is placed in.
CScrollBarUI::CScrollBarUI() { fixed_size_ = {kDefaultThickness, 0}; }
CScrollBarUI::~CScrollBarUI() {
  // A press starts a manager timer for this bar; it is killed here in case the bar is deleted
  // while pressed.
  if (manager_) manager_->KillTimer(this, kTimerId);
}

CControlUI* CScrollBarUI::Create() { return new CScrollBarUI; }

const wchar_t* CScrollBarUI::GetClass() const { return L"ScrollBarUI"; }

void* CScrollBarUI::GetInterface(const wchar_t* name) {
  if (IsAttributeName(name, L"ScrollBar")) return this;
  return CControlUI::GetInterface(name);
}

// ---- Settings --------------------------------------------------------------------

void CScrollBarUI::SetHorizontal(bool horizontal) {
  if (horizontal_ == horizontal) return;
  horizontal_ = horizontal;
  // A default thickness is set only when the new cross axis has none, and then the other axis is
  // reset to 0; a bar made horizontal with a fixed height already set keeps it.
  if (horizontal_ && fixed_size_.cy == 0) fixed_size_ = {0, kDefaultThickness};
  if (!horizontal_ && fixed_size_.cx == 0) fixed_size_ = {kDefaultThickness, 0};
  // The thickness changes the owner's client rect, so the owner lays out again; a free bar asks
  // its parent.
  if (owner_) {
    owner_->NeedUpdate();
  } else {
    NeedParentUpdate();
  }
}

void CScrollBarUI::SetScrollRange(int range) {
  if (range_ == range) return;
  // Negative ranges become 0 and the position drops to the new end: at 150, a range of 100 leaves
  // 100.
  range_ = range < 0 ? 0 : range;
  if (position_ > range_) position_ = range_;
  SetPos(pos_, true);
}

void CScrollBarUI::SetScrollPos(int position) {
  if (position_ == position) return;
  // Example: with range 200, -5 becomes 0 and 250 becomes 200; SetPos then places the thumb again.
  position_ = position < 0 ? 0 : (position > range_ ? range_ : position);
  SetPos(pos_, true);
}

void CScrollBarUI::SetLineSize(int size) {
  // Sizes below 1 are ignored.
  if (size < 1) return;
  line_size_ = size;
}

void CScrollBarUI::SetShowScrollBar(bool show) {
  show_ = show;
  Invalidate();
}

void CScrollBarUI::SetShowButton1(bool show) {
  button1_.show = show;
  SetPos(pos_, true);
}

void CScrollBarUI::SetShowButton2(bool show) {
  button2_.show = show;
  SetPos(pos_, true);
}

void CScrollBarUI::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  // Only the flag and the focus mark change; the owner's ProcessScrollBar relays out after it
  // shows or hides a bar.
  focused_ = false;
}

void CScrollBarUI::SetEnabled(bool enable) {
  CControlUI::SetEnabled(enable);
  // A disabled bar drops every hot, pushed and captured mark on its parts, so nothing looks
  // pressed when it is enabled again.
  if (!IsEnabled()) button1_.state = button2_.state = thumb_.state = 0;
}

void CScrollBarUI::SetFocus() {
  // An owned bar hands focus to its owner.
  if (owner_) {
    owner_->SetFocus();
  } else {
    CControlUI::SetFocus();
  }
}

void CScrollBarUI::StoreImage(CUIString& field, const wchar_t* image) {
  // Every image setter stores the text and repaints the bar.
  field = image;
  Invalidate();
}

void CScrollBarUI::SetBkNormalImage(const wchar_t* image) { StoreImage(bk_.normal, image); }
void CScrollBarUI::SetBkHotImage(const wchar_t* image) { StoreImage(bk_.hot, image); }
void CScrollBarUI::SetBkPushedImage(const wchar_t* image) { StoreImage(bk_.pushed, image); }
void CScrollBarUI::SetBkDisabledImage(const wchar_t* image) { StoreImage(bk_.disabled, image); }
void CScrollBarUI::SetButton1NormalImage(const wchar_t* image) { StoreImage(button1_.images.normal, image); }
void CScrollBarUI::SetButton1HotImage(const wchar_t* image) { StoreImage(button1_.images.hot, image); }
void CScrollBarUI::SetButton1PushedImage(const wchar_t* image) { StoreImage(button1_.images.pushed, image); }
void CScrollBarUI::SetButton1DisabledImage(const wchar_t* image) { StoreImage(button1_.images.disabled, image); }
void CScrollBarUI::SetButton2NormalImage(const wchar_t* image) { StoreImage(button2_.images.normal, image); }
void CScrollBarUI::SetButton2HotImage(const wchar_t* image) { StoreImage(button2_.images.hot, image); }
void CScrollBarUI::SetButton2PushedImage(const wchar_t* image) { StoreImage(button2_.images.pushed, image); }
void CScrollBarUI::SetButton2DisabledImage(const wchar_t* image) { StoreImage(button2_.images.disabled, image); }
void CScrollBarUI::SetThumbNormalImage(const wchar_t* image) { StoreImage(thumb_.images.normal, image); }
void CScrollBarUI::SetThumbHotImage(const wchar_t* image) { StoreImage(thumb_.images.hot, image); }
void CScrollBarUI::SetThumbPushedImage(const wchar_t* image) { StoreImage(thumb_.images.pushed, image); }
void CScrollBarUI::SetThumbDisabledImage(const wchar_t* image) { StoreImage(thumb_.images.disabled, image); }
void CScrollBarUI::SetRailNormalImage(const wchar_t* image) { StoreImage(rail_.normal, image); }
void CScrollBarUI::SetRailHotImage(const wchar_t* image) { StoreImage(rail_.hot, image); }
void CScrollBarUI::SetRailPushedImage(const wchar_t* image) { StoreImage(rail_.pushed, image); }
void CScrollBarUI::SetRailDisabledImage(const wchar_t* image) { StoreImage(rail_.disabled, image); }

void CScrollBarUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  using Setter = void (CScrollBarUI::*)(const wchar_t*);
  // Name-to-setter table for the twenty image attributes; names are compared by IsAttributeName
  // and the first match wins.
  static constexpr struct {
    const wchar_t* name;
    Setter setter;
  } kImages[] = {
      {L"button1normalimage", &CScrollBarUI::SetButton1NormalImage},
      {L"button1hotimage", &CScrollBarUI::SetButton1HotImage},
      {L"button1pushedimage", &CScrollBarUI::SetButton1PushedImage},
      {L"button1disabledimage", &CScrollBarUI::SetButton1DisabledImage},
      {L"button2normalimage", &CScrollBarUI::SetButton2NormalImage},
      {L"button2hotimage", &CScrollBarUI::SetButton2HotImage},
      {L"button2pushedimage", &CScrollBarUI::SetButton2PushedImage},
      {L"button2disabledimage", &CScrollBarUI::SetButton2DisabledImage},
      {L"thumbnormalimage", &CScrollBarUI::SetThumbNormalImage},
      {L"thumbhotimage", &CScrollBarUI::SetThumbHotImage},
      {L"thumbpushedimage", &CScrollBarUI::SetThumbPushedImage},
      {L"thumbdisabledimage", &CScrollBarUI::SetThumbDisabledImage},
      {L"railnormalimage", &CScrollBarUI::SetRailNormalImage},
      {L"railhotimage", &CScrollBarUI::SetRailHotImage},
      {L"railpushedimage", &CScrollBarUI::SetRailPushedImage},
      {L"raildisabledimage", &CScrollBarUI::SetRailDisabledImage},
      {L"bknormalimage", &CScrollBarUI::SetBkNormalImage},
      {L"bkhotimage", &CScrollBarUI::SetBkHotImage},
      {L"bkpushedimage", &CScrollBarUI::SetBkPushedImage},
      {L"bkdisabledimage", &CScrollBarUI::SetBkDisabledImage},
  };
  for (const auto& image : kImages) {
    if (IsAttributeName(name, image.name)) {
      (this->*image.setter)(value);
      return;
    }
  }
  // Other names go to the bar's own settings, then to the base control.
  if (IsAttributeName(name, L"hor")) {
    SetHorizontal(IsTrueValue(value));
  } else if (IsAttributeName(name, L"linesize")) {
    SetLineSize(ParseIntValue(value));
  } else if (IsAttributeName(name, L"range")) {
    SetScrollRange(ParseIntValue(value));
  } else if (IsAttributeName(name, L"value")) {
    SetScrollPos(ParseIntValue(value));
  } else if (IsAttributeName(name, L"showbutton1")) {
    SetShowButton1(IsTrueValue(value));
  } else if (IsAttributeName(name, L"showbutton2")) {
    SetShowButton2(IsTrueValue(value));
  } else {
    CControlUI::SetAttribute(name, value);
  }
}

// ---- Layout ----------------------------------------------------------------------

void CScrollBarUI::SetPos(os::RECT rc, bool need_invalidate) {
  CControlUI::SetPos(rc, need_invalidate);
  // The thickness is the fixed size across the bar: the height of a horizontal bar, the width of a
  // vertical one.
  const int thickness = horizontal_ ? GetFixedHeight() : GetFixedWidth();
  const ScrollBarParts parts =
      LayoutScrollBar(pos_, thickness, horizontal_, range_, position_, button1_.show, button2_.show);
  button1_.rect = parts.button1;
  button2_.rect = parts.button2;
  thumb_.rect = parts.thumb;
}

// ---- Scrolling -------------------------------------------------------------------

void CScrollBarUI::LineStep(int direction) {
  // A free bar steps its own position by line_size_, clamped by SetScrollPos; an owned one lets
  // the owner step, which moves the children and sets this bar's position back.
  if (!owner_) {
    SetScrollPos(static_cast<int>(position_) + direction * line_size_);
  } else if (horizontal_) {
    direction < 0 ? owner_->LineLeft() : owner_->LineRight();
  } else {
    direction < 0 ? owner_->LineUp() : owner_->LineDown();
  }
}

void CScrollBarUI::PageStep(int direction) {
  if (!owner_) {
    // Without an owner a page is the bar's own length in pixels, e.g. 200 for a 200-pixel vertical
    // bar.
    const int length = horizontal_ ? pos_.right - pos_.left : pos_.bottom - pos_.top;
    SetScrollPos(static_cast<int>(position_) + direction * length);
  } else if (horizontal_) {
    direction < 0 ? owner_->PageLeft() : owner_->PageRight();
  } else {
    direction < 0 ? owner_->PageUp() : owner_->PageDown();
  }
}

void CScrollBarUI::PageTowards(os::POINT pt) {
  // A point before the thumb pages back, one after it pages forward, one on the thumb does
  // nothing; a held press on the track stops paging once the thumb reaches the cursor.
  const int at = Along(pt);
  if (at < (horizontal_ ? thumb_.rect.left : thumb_.rect.top)) {
    PageStep(-1);
  } else if (at > (horizontal_ ? thumb_.rect.right : thumb_.rect.bottom)) {
    PageStep(+1);
  }
}

void CScrollBarUI::SendScroll() {
  if (manager_) manager_->SendNotify(this, L"scroll");
}

void CScrollBarUI::OnTimer() {
  ++repeat_count_;
  // While the thumb is held, each tick applies the drag's start position plus the delta from mouse
  // moves; an owned bar changes only its own axis of the owner's position.
  if (thumb_.state & UISTATE_CAPTURED) {
    const int position = drag_start_position_ + drag_delta_;
    if (!owner_) {
      SetScrollPos(position);
    } else {
      os::SIZE sz = owner_->GetScrollPos();
      (horizontal_ ? sz.cx : sz.cy) = position;
      owner_->SetScrollPos(sz);
    }
    Invalidate();
    SendScroll();
    return;
  }
  // Held buttons and track presses repeat only after kRepeatDelay ticks, so a short click steps
  // once.
  if (repeat_count_ <= kRepeatDelay) return;
  if (button1_.state & UISTATE_PUSHED) {
    LineStep(-1);
  } else if (button2_.state & UISTATE_PUSHED) {
    LineStep(+1);
  } else {
    os::POINT pt{};
    os::GetCursorPos(&pt);
    // GetCursorPos gives screen coordinates, while the thumb rect is in the window's client
    // coordinates.
    if (manager_) os::ScreenToClient(manager_->GetPaintWindow(), &pt);
    PageTowards(pt);
  }
  SendScroll();
}

void CScrollBarUI::DoEvent(UiEvent& event) {
  // Events the bar does not handle go to its owner container, so the owner sees them as its own.
  const auto pass_on = [&] {
    if (owner_) {
      owner_->DoEvent(event);
    } else {
      CControlUI::DoEvent(event);
    }
  };
  // With the mouse off, mouse events pass through untouched.
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    pass_on();
    return;
  }
  const os::POINT pt = event.ptMouse;
  switch (event.Type) {
    case UIEVENT_SETFOCUS:
    case UIEVENT_KILLFOCUS:
    case UIEVENT_CONTEXTMENU:
      return;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      if (!IsEnabled()) return;
      drag_delta_ = 0;
      repeat_count_ = 0;
      // The timer drives repeats and thumb drags until BUTTONUP kills it.
      if (manager_) manager_->SetTimer(this, kTimerId, kTimerPeriod);
      // Buttons are tested before the thumb, and any other point in the bar is the track.
      if (os::PtInRect(&button1_.rect, pt)) {
        button1_.state |= UISTATE_PUSHED;
        LineStep(-1);
      } else if (os::PtInRect(&button2_.rect, pt)) {
        button2_.state |= UISTATE_PUSHED;
        LineStep(+1);
      } else if (os::PtInRect(&thumb_.rect, pt)) {
        thumb_.state |= UISTATE_CAPTURED | UISTATE_PUSHED;
        press_point_ = pt;
        // The drag is measured from this point and this position; the position itself changes only
        // on timer ticks.
        drag_start_position_ = static_cast<int>(position_);
      } else {
        PageTowards(pt);
      }
      SendScroll();
      return;
    case UIEVENT_BUTTONUP:
      drag_delta_ = 0;
      repeat_count_ = 0;
      if (manager_) manager_->KillTimer(this, kTimerId);
      // Only one part is released per button-up, in the order thumb, button 1, button 2.
      if (thumb_.state & UISTATE_CAPTURED) {
        thumb_.state &= ~(UISTATE_CAPTURED | UISTATE_PUSHED);
        Invalidate();
      } else if (button1_.state & UISTATE_PUSHED) {
        button1_.state &= ~UISTATE_PUSHED;
        Invalidate();
      } else if (button2_.state & UISTATE_PUSHED) {
        button2_.state &= ~UISTATE_PUSHED;
        Invalidate();
      }
      return;
    case UIEVENT_MOUSEMOVE:
      if (thumb_.state & UISTATE_CAPTURED) {
        const auto span = [&](const os::RECT& r) { return horizontal_ ? r.right - r.left : r.bottom - r.top; };
        // The pixels the thumb can travel: the bar's length less the thumb and any shown buttons.
        // Example: a 200-long bar, 16-long buttons and a 40-long thumb leave 128; with range 256,
        // a 32-pixel move gives a delta of 64.
        std::int64_t divisor = span(pos_) - span(thumb_.rect);
        if (button1_.show) divisor -= span(button1_.rect);
        if (button2_.show) divisor -= span(button2_.rect);
        divisor = std::llabs(divisor);
        if (divisor != 0) {
          // The product is taken in 64 bits so a long drag times a large range does not overflow
          // int; a travel of zero leaves the delta as it was.
          drag_delta_ = static_cast<int>(static_cast<std::int64_t>(Along(pt) - Along(press_point_)) * range_ / divisor);
        }
      } else {
        const bool on_thumb = os::PtInRect(&thumb_.rect, pt) != 0;
        if (on_thumb && IsEnabled() && !(thumb_.state & UISTATE_HOT)) {
          thumb_.state |= UISTATE_HOT;
          Invalidate();
        } else if (!on_thumb && (thumb_.state & UISTATE_HOT)) {
          thumb_.state &= ~UISTATE_HOT;
          Invalidate();
        }
      }
      return;
    case UIEVENT_TIMER:
      // Only this bar's own timer is handled here; other timers are passed on.
      if (event.wParam == kTimerId) {
        OnTimer();
      } else {
        pass_on();
      }
      return;
    case UIEVENT_MOUSEENTER:
      if (!IsEnabled()) return;
      // Entering the bar lights both buttons, and the thumb only when the cursor is on it.
      button1_.state |= UISTATE_HOT;
      button2_.state |= UISTATE_HOT;
      if (os::PtInRect(&thumb_.rect, pt)) thumb_.state |= UISTATE_HOT;
      Invalidate();
      return;
    case UIEVENT_MOUSELEAVE:
      if (!IsEnabled()) return;
      button1_.state &= ~UISTATE_HOT;
      button2_.state &= ~UISTATE_HOT;
      thumb_.state &= ~UISTATE_HOT;
      Invalidate();
      return;
    default:
      pass_on();
      return;
  }
}

// ---- Painting --------------------------------------------------------------------

CUIString CScrollBarUI::DestModifier(const os::RECT& rc) const {
  // Image dest coordinates are relative to the bar and unscaled: at scale 150, a part from 24 to
  // 48 pixels into the bar becomes dest 16 to 32.
  const int scale = manager_ ? manager_->GetDPIObj()->GetScale() : 100;
  const auto unscale = [scale](int v) { return MulDiv(v, 100, scale); };
  CUIString modifier;
  modifier.Format(L"dest='%d,%d,%d,%d'", unscale(rc.left - pos_.left), unscale(rc.top - pos_.top),
                  unscale(rc.right - pos_.left), unscale(rc.bottom - pos_.top));
  return modifier;
}

void CScrollBarUI::PaintPart(os::HDC dc, Part& part, bool outline) {
  // The disabled bit follows the bar's enabled state before the image is chosen.
  if (IsEnabled())
    part.state &= ~UISTATE_DISABLED;
  else
    part.state |= UISTATE_DISABLED;
  const CUIString modifier = DestModifier(part.rect);
  const CUIString& chosen = part.images.ForState(part.state);
  // If the state's image is empty or fails to draw, the normal image is tried, then an outline for
  // parts that ask for one; the rail asks for none.
  if (!chosen.IsEmpty() && DrawImage(dc, chosen.GetData(), modifier.GetData())) return;
  if (&chosen != &part.images.normal && !part.images.normal.IsEmpty() &&
      DrawImage(dc, part.images.normal.GetData(), modifier.GetData())) {
    return;
  }
  if (outline) CRenderEngine::DrawRect(dc, part.rect, 2, kOutlineColour);
}

bool CScrollBarUI::DoPaint(os::HDC dc, const os::RECT& /*paint*/, CControlUI* /*stop*/) {
  // With showing off the bar paints nothing but still lets the paint walk go on.
  if (!show_) return true;
  PaintBkColor(dc);
  PaintBkImage(dc);

  if (IsEnabled())
    thumb_.state &= ~UISTATE_DISABLED;
  else
    thumb_.state |= UISTATE_DISABLED;
  // The background image follows the thumb's state, falling back to the normal one when that image
  // is empty or fails.
  const CUIString& bk = bk_.ForState(thumb_.state);
  if (bk.IsEmpty() || !DrawImage(dc, bk.GetData())) {
    if (&bk != &bk_.normal && !bk_.normal.IsEmpty()) DrawImage(dc, bk_.normal.GetData());
  }

  if (button1_.show) PaintPart(dc, button1_, true);
  if (button2_.show) PaintPart(dc, button2_, true);
  // An empty thumb rect skips both the thumb and its rail.
  if (!IsEmpty(thumb_.rect)) {
    PaintPart(dc, thumb_, true);
    // The rail: a square of the bar's thickness on the thumb's middle.
    const int t = horizontal_ ? fixed_size_.cy : fixed_size_.cx;
    Part rail;
    rail.state = thumb_.state;
    rail.images = rail_;
    if (horizontal_) {
      // Example: a horizontal thumb from 40 to 100 with t 16 gives middle 70 and a rail from 62 to
      // 78.
      const int middle = (thumb_.rect.left + thumb_.rect.right) / 2;
      rail.rect = {middle - t / 2, thumb_.rect.top, middle - t / 2 + t, thumb_.rect.bottom};
    } else {
      const int middle = (thumb_.rect.top + thumb_.rect.bottom) / 2;
      rail.rect = {thumb_.rect.left, middle - t / 2, thumb_.rect.right, middle - t / 2 + t};
    }
    PaintPart(dc, rail, false);
  }
  PaintBorder(dc);
  return true;
}

}  // namespace DuiLib
