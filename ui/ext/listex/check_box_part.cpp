/*
 * Runs a check box drawn inside a list item: the checked flag, the UISTATE bits for the box, its
 * size and images from attributes, its mouse handling and its painting. The box sits 6 pixels from
 * the item's left edge, centred vertically, and every hit test and image uses that rect.
 * HandleMouse presses and captures on a down, tracks the pointer while captured, and toggles the
 * check on a release inside the box. Paint draws the selected image for a checked box, or else the
 * image of the current state or the normal image, and then the fore image.
 */
#include "ui/ext/listex/check_box_part.h"

#include "os/gui/window/rects.h"
#include "ui/base/attribute_values.h"

namespace DuiLib {

void CheckBoxPart::SetCheck(CControlUI* item, bool checked) {
  // Setting the same value does not repaint.
  if (checked_ == checked) return;
  checked_ = checked;
  if (checked)
    state_ |= UISTATE_SELECTED;
  else
    state_ &= ~UISTATE_SELECTED;
  item->Invalidate();
}

bool CheckBoxPart::SetAttribute(const wchar_t* name, const wchar_t* value) {
  const auto is = [name](const wchar_t* expected) { return IsAttributeName(name, expected); };
  if (is(L"checkboxwidth") || is(L"checkboxheight")) {
    const int v = ParseIntValue(value);
    // One parse serves both attributes, and negative values leave the size unchanged.
    if (v >= 0) (is(L"checkboxwidth") ? width_ : height_) = v;
  } else if (is(L"checkboxnormalimage")) {
    normal_ = value;
  } else if (is(L"checkboxhotimage")) {
    hot_ = value;
  } else if (is(L"checkboxpushedimage")) {
    pushed_ = value;
  } else if (is(L"checkboxfocusedimage")) {
    focused_ = value;
  } else if (is(L"checkboxdisabledimage")) {
    disabled_ = value;
  } else if (is(L"checkboxselectedimage")) {
    selected_ = value;
  } else if (is(L"checkboxforeimage")) {
    fore_ = value;
  } else {
    return false;
  }
  return true;
}

os::RECT CheckBoxPart::Rect(const os::RECT& item) const {
  const int left = item.left + 6;
  // Example: an item with top 0, bottom 30 and a box height of 16 gives top 7 and bottom 23.
  const int top = item.top + (item.bottom - item.top - height_) / 2;
  return os::RECT{left, top, left + width_, top + height_};
}

bool CheckBoxPart::HandleMouse(CControlUI* item, const UiEvent& event, bool track_hot, bool* handled) {
  const os::RECT box = Rect(item->GetPos());
  const bool inside = os::PtInRect(&box, event.ptMouse) != 0;
  *handled = false;
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    // A double click presses the box just like a button down.
    case UIEVENT_DBLCLICK:
      if (!inside) return false;
      state_ |= UISTATE_PUSHED | UISTATE_CAPTURED;
      item->Invalidate();
      *handled = true;
      return false;
    case UIEVENT_MOUSEMOVE:
      if (state_ & UISTATE_CAPTURED) {
        // While captured, the pushed bit follows the pointer in and out of the box.
        state_ = inside ? (state_ | UISTATE_PUSHED) : (state_ & ~UISTATE_PUSHED);
        item->Invalidate();
      } else if (track_hot) {
        state_ = inside ? (state_ | UISTATE_HOT) : (state_ & ~UISTATE_HOT);
        item->Invalidate();
      }
      return false;
    case UIEVENT_BUTTONUP: {
      if (!(state_ & UISTATE_CAPTURED)) return false;
      state_ &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
      item->Invalidate();
      *handled = true;
      // A release outside the box ends the capture and is still consumed, but does not toggle.
      if (!inside) return false;
      SetCheck(item, !checked_);
      return true;
    }
    case UIEVENT_MOUSEENTER:
      // Entering the row makes the box hot only when the pointer lands on the box itself.
      if (inside) {
        state_ |= UISTATE_HOT;
        item->Invalidate();
      }
      return false;
    case UIEVENT_MOUSELEAVE:
      state_ &= ~UISTATE_HOT;
      item->Invalidate();
      return false;
    default:
      return false;
  }
}

void CheckBoxPart::Paint(CControlUI* item, os::HDC dc) {
  state_ &= ~UISTATE_PUSHED;
  const os::RECT box = Rect(item->GetPos());
  const os::RECT pos = item->GetPos();
  CUIString modifier;
  // The dest modifier places the image at the box's offset within the item, because the item draws
  // relative to its own position.
  modifier.FormatShort(L"dest='%d,%d,%d,%d'", static_cast<int>(box.left - pos.left),
                       static_cast<int>(box.top - pos.top), static_cast<int>(box.right - pos.left),
                       static_cast<int>(box.bottom - pos.top));
  const auto draw = [&](const CUIString& image) {
    return !image.IsEmpty() && item->DrawImage(dc, image.GetData(), modifier.GetData());
  };
  // A checked box whose selected image draws goes straight to the fore image; otherwise the state
  // image is tried first.
  if (!(checked_ && draw(selected_))) {
    state_ = item->IsFocused() ? (state_ | UISTATE_FOCUSED) : (state_ & ~UISTATE_FOCUSED);
    state_ = item->IsEnabled() ? (state_ & ~UISTATE_DISABLED) : (state_ | UISTATE_DISABLED);
    const CUIString* chosen = (state_ & UISTATE_DISABLED)  ? &disabled_
                              : (state_ & UISTATE_PUSHED)  ? &pushed_
                              : (state_ & UISTATE_HOT)     ? &hot_
                              : (state_ & UISTATE_FOCUSED) ? &focused_
                                                           : nullptr;
    if (chosen && draw(*chosen)) return;
    // A drawn state or normal image returns at once, so the fore image is drawn only over the
    // selected image or when neither of those was drawn.
    if (draw(normal_)) return;
  }
  draw(fore_);
}

}  // namespace DuiLib
