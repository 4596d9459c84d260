/*
 * Draws the combo's arrow and selected item inside the box. SetAttribute stores the arrow image
 * string. Each PaintStatusImage call picks a state cell from the strip, rewrites the string's
 * quoted source part as that cell plus a dest at the right edge, and records the cell width.
 * PaintText then leaves that width free on the right and has the selected item draw itself there.
 */
#include "ui/ext/combo/combo_box.h"

#include "ui/base/attribute_values.h"
#include "ui/core/paint_manager.h"

namespace DuiLib {

CControlUI* CComboBoxUI::Create() { return new CComboBoxUI; }

const wchar_t* CComboBoxUI::GetClass() const { return L"ComboBoxUI"; }

void CComboBoxUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  // Only "arrowimage" is handled here; every other name goes through the combo's own attribute
  // list.
  if (IsAttributeName(name, L"arrowimage"))
    arrow_image_ = value;
  else
    CComboUI::SetAttribute(name, value);
}

void CComboBoxUI::PaintStatusImage(os::HDC dc) {
  // With no arrow image the plain combo state images are used, and arrow_width_ keeps its last
  // value.
  if (arrow_image_.IsEmpty()) {
    CComboUI::PaintStatusImage(dc);
    return;
  }
  if (IsFocused())
    button_state_ |= UISTATE_FOCUSED;
  else
    button_state_ &= ~UISTATE_FOCUSED;
  if (!IsEnabled())
    button_state_ |= UISTATE_DISABLED;
  else
    button_state_ &= ~UISTATE_DISABLED;
  // Cell order in the strip: 0 normal, 1 hot, 2 pushed, 3 focused, 4 disabled, with the same
  // precedence as the base combo.
  int state = 0;
  if (button_state_ & UISTATE_DISABLED)
    state = 4;
  else if (button_state_ & UISTATE_PUSHED)
    state = 2;
  else if (button_state_ & UISTATE_HOT)
    state = 1;
  else if (button_state_ & UISTATE_FOCUSED)
    state = 3;

  CUIString modifier = arrow_image_;
  const int source = modifier.Find(L"source");
  if (source < 0) return;
  // Starts the search for the opening quote past the six letters of "source" and one more
  // character.
  const int open = modifier.Find(L'\'', source + 7);
  if (open < 0) return;
  const int close = modifier.Find(L'\'', open + 1);
  if (close < 0) return;
  // The numbers are read from the quoted part only.
  const CUIString numbers = modifier.Mid(open + 1, close - open - 1);
  int src[4];
  ParseIntList(numbers.GetData(), src, 4);
  // Example: source='0,0,100,20' gives a cell width of 20, so pushed (state 2) takes x 40..60.
  arrow_width_ = (src[2] - src[0]) / 5;
  const os::RECT from{src[0] + state * arrow_width_, src[1], src[0] + (state + 1) * arrow_width_, src[3]};
  const os::RECT border = GetBorderRectSize();
  const int uniform = GetBorderSize();
  // Per-side border sizes win when any is non-zero; otherwise the uniform border size is used on
  // all four sides.
  const os::RECT b = (border.left || border.top || border.right || border.bottom)
                         ? border
                         : os::RECT{uniform, uniform, uniform, uniform};
  // The dest is relative to the control. A 120x30 box with a 1-pixel border gives {1,1,119,29};
  // with a 20-wide cell, left becomes 99.
  os::RECT to{b.left, b.top, (pos_.right - pos_.left) - b.right, (pos_.bottom - pos_.top) - b.bottom};
  to.left = to.right - arrow_width_;
  CUIString replacement;
  replacement.Format(L"source='%d,%d,%d,%d' dest='%d,%d,%d,%d'", static_cast<int>(from.left),
                     static_cast<int>(from.top), static_cast<int>(from.right), static_cast<int>(from.bottom),
                     static_cast<int>(to.left), static_cast<int>(to.top), static_cast<int>(to.right),
                     static_cast<int>(to.bottom));
  // Text before "source" and after the closing quote is kept, so other modifiers in the value
  // still apply.
  arrow_modifier_ = modifier.Left(source) + replacement + modifier.Mid(close + 1);
  DrawImage(dc, arrow_image_.GetData(), arrow_modifier_.GetData());
}

void CComboBoxUI::PaintText(os::HDC dc) {
  os::RECT rc{pos_.left + text_padding_.left, pos_.top + text_padding_.top, pos_.right - text_padding_.right,
              pos_.bottom - text_padding_.bottom};
  // arrow_width_ is the width from the last PaintStatusImage call and is 0 until an arrow has been
  // drawn.
  rc.right -= arrow_width_;
  if (cur_sel_ < 0) return;
  CControlUI* selected = GetItemAt(cur_sel_);
  if (!selected) return;
  if (auto* item = static_cast<IListItemUI*>(selected->GetInterface(L"ListItem"))) {
    item->DrawItemText(dc, rc);
    return;
  }
  // A non-list-item child is painted by moving it into the box for the call and then restoring its
  // rect.
  const os::RECT old = selected->GetPos();
  selected->SetPos(rc, true);
  selected->DoPaint(dc, rc, nullptr);
  selected->SetPos(old, true);
}

}  // namespace DuiLib
