/*
 * Makes a slider on top of the progress control: the progress value is the slider value, and a
 * thumb drawn over the fore image marks it. DoEvent changes the value on mouse down, drag, release
 * and wheel, with the UISTATE_CAPTURED bit in button_state_ marking a drag. While that bit is set,
 * outside SetValue calls are ignored so they do not fight the pointer. Release and wheel send
 * valuechanged, and a drag sends movevaluechanged when send_move_ is on. GetThumbRect and ValueAt
 * map between value and position through SliderThumbRect and SliderValueAt.
 */
#include "ui/ext/slider/slider.h"

#include <algorithm>
#include <limits>

#include "os/gui/text/text_out.h"
#include "os/gui/window/rects.h"
#include "os/gui/window/window_api.h"
#include "ui/base/attribute_values.h"
#include "ui/core/paint_manager.h"
#include "ui/render/dpi_scaler.h"

namespace DuiLib {

CSliderUI::CSliderUI() { text_style_ = os::DT_CENTER | os::DT_SINGLELINE; }
CSliderUI::~CSliderUI() = default;

CControlUI* CSliderUI::Create() { return new CSliderUI; }

const wchar_t* CSliderUI::GetClass() const { return L"SliderUI"; }

void* CSliderUI::GetInterface(const wchar_t* name) {
  if (IsAttributeName(name, L"Slider")) return this;
  return CProgressUI::GetInterface(name);
}

void CSliderUI::SetEnabled(bool enable) {
  CControlUI::SetEnabled(enable);
  // Disabling drops both the hot and the captured state, which ends any drag.
  if (!IsEnabled()) button_state_ = 0;
}

void CSliderUI::SetValue(int value) {
  if (button_state_ & UISTATE_CAPTURED) return;
  CProgressUI::SetValue(value);
}

void CSliderUI::SetThumbImage(const wchar_t* image) {
  thumb_image_ = image;
  Invalidate();
}
void CSliderUI::SetThumbHotImage(const wchar_t* image) {
  thumb_hot_image_ = image;
  Invalidate();
}
void CSliderUI::SetThumbPushedImage(const wchar_t* image) {
  thumb_pushed_image_ = image;
  Invalidate();
}

os::RECT CSliderUI::GetThumbRect() const {
  // The thumb size is DPI scaled only when the slider is attached to a paint manager.
  const os::SIZE thumb = manager_ ? ScaleSize(thumb_size_) : thumb_size_;
  return SliderThumbRect(pos_, thumb, {GetMinValue(), GetMaxValue()}, GetValue(), IsHorizontal());
}

int CSliderUI::ValueAt(os::POINT pt, SliderMath math) const {
  return SliderValueAt(pos_, thumb_size_, {GetMinValue(), GetMaxValue()}, IsHorizontal(), pt, math);
}

void CSliderUI::Notify(const wchar_t* type) {
  if (manager_) manager_->SendNotify(this, type);
}

void CSliderUI::DoEvent(UiEvent& event) {
  // With mouse input off, mouse events go to the parent, or to the label handling when there is no
  // parent.
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    if (parent_) {
      parent_->DoEvent(event);
    } else {
      CLabelUI::DoEvent(event);
    }
    return;
  }
  const bool enabled = IsEnabled();
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK: {
      if (!enabled) return;
      button_state_ |= UISTATE_CAPTURED;
      // Pressing starts a drag and moves the value to the point at once, if it lands in range and
      // differs from the current value; nothing is notified yet.
      const int v = ValueAt(event.ptMouse, SliderMath::kFloat);
      if (v != GetValue() && InRange(v)) {
        CProgressUI::SetValue(v);
        Invalidate();
      }
      UpdateText();
      return;
    }
    case UIEVENT_BUTTONUP:
    case UIEVENT_RBUTTONUP: {
      if (!enabled) break;
      button_state_ &= ~UISTATE_CAPTURED;
      // Release recomputes the value with integer math and notifies even when the value is
      // unchanged.
      const int v = ValueAt(event.ptMouse, SliderMath::kInteger);
      if (InRange(v)) {
        CProgressUI::SetValue(v);
        Notify(L"valuechanged");
        Invalidate();
      }
      UpdateText();
      return;
    }
    case UIEVENT_CONTEXTMENU:
      // Swallowed, so no context menu appears over the slider.
      return;
    case UIEVENT_SCROLLWHEEL: {
      if (!enabled) break;
      // A low word of 0 steps up by step_ and 1 steps down; other values fall through to the base
      // handler. The sum is done in 64 bits and clamped to int, so a value near INT_MAX stays at
      // INT_MAX.
      const int notch = static_cast<int>(event.wParam & 0xFFFF);
      if (notch != 0 && notch != 1) break;
      const long long next = static_cast<long long>(GetValue()) + (notch == 0 ? step_ : -static_cast<long long>(step_));
      SetValue(static_cast<int>(
          std::clamp<long long>(next, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
      Notify(L"valuechanged");
      return;
    }
    case UIEVENT_MOUSEMOVE: {
      if (button_state_ & UISTATE_CAPTURED) {
        // A drag cannot take the value out of the range.
        const int lo = std::min(GetMinValue(), GetMaxValue());
        const int hi = std::max(GetMinValue(), GetMaxValue());
        CProgressUI::SetValue(std::clamp(ValueAt(event.ptMouse, SliderMath::kFloat), lo, hi));
        if (send_move_) {
          UpdateText();
          Notify(L"movevaluechanged");
        }
        Invalidate();
      }
      // Hot state follows whether the pointer is over the thumb and is checked on every move.
      const os::RECT thumb = GetThumbRect();
      if (enabled && os::PtInRect(&thumb, event.ptMouse)) {
        button_state_ |= UISTATE_HOT;
      } else {
        button_state_ &= ~UISTATE_HOT;
      }
      Invalidate();
      return;
    }
    case UIEVENT_SETCURSOR:
      if (!enabled) break;
      os::SetCursor(os::LoadCursorW(nullptr, os::IDC_HAND));
      return;
    case UIEVENT_MOUSELEAVE:
      if (!enabled) return;
      button_state_ &= ~UISTATE_HOT;
      Invalidate();
      return;
    default:
      break;
  }
  CControlUI::DoEvent(event);
}

void CSliderUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  auto is = [name](const wchar_t* n) { return IsAttributeName(name, n); };
  if (is(L"thumbimage")) {
    SetThumbImage(value);
  } else if (is(L"thumbhotimage")) {
    SetThumbHotImage(value);
  } else if (is(L"thumbpushedimage")) {
    SetThumbPushedImage(value);
  } else if (is(L"thumbsize")) {
    SetThumbSize(ParseSizeValue(value));
  } else if (is(L"step")) {
    SetChangeStep(ParseIntValue(value));
  } else if (is(L"sendmove")) {
    SetCanSendMove(IsTrueValue(value));
  } else {
    CProgressUI::SetAttribute(name, value);
  }
}

void CSliderUI::PaintForeImage(os::HDC dc) {
  CProgressUI::PaintForeImage(dc);
  os::RECT thumb = GetThumbRect();
  // The thumb is made relative to the control and then divided by the DPI scale back to unscaled
  // units: a left of 150 at scale 150 gives 100.
  thumb.left -= pos_.left;
  thumb.right -= pos_.left;
  thumb.top -= pos_.top;
  thumb.bottom -= pos_.top;
  const int scale = manager_ ? manager_->GetDPIObj()->GetScale() : 100;
  image_modifier_.Format(L"dest='%d,%d,%d,%d'", MulDiv(thumb.left, 100, scale), MulDiv(thumb.top, 100, scale),
                         MulDiv(thumb.right, 100, scale), MulDiv(thumb.bottom, 100, scale));
  // When captured the pushed image is preferred, when hot the hot image; if that image is empty or
  // fails to draw, the normal thumb image is drawn.
  if (button_state_ & (UISTATE_CAPTURED | UISTATE_HOT)) {
    const CUIString& image = (button_state_ & UISTATE_CAPTURED) ? thumb_pushed_image_ : thumb_hot_image_;
    if (!image.IsEmpty() && DrawImage(dc, image.GetData(), image_modifier_.GetData())) return;
  }
  if (!thumb_image_.IsEmpty()) DrawImage(dc, thumb_image_.GetData(), image_modifier_.GetData());
}

}  // namespace DuiLib
