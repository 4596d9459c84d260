/*
 * Implements the option and the check box: buttons with a selected state that the paint methods
 * consult to pick selected images, colours and font. Group membership is registered with the paint
 * manager by name, when SetManager runs with init and whenever SetGroup changes the name, and it
 * is removed in the destructor. Selected uses that list through DeselectOthers to keep a group
 * exclusive. StoreSelected is the only code here that changes selected_ and the UISTATE_SELECTED
 * bit; both Selected overrides stop when it reports no change, which also ends chains of
 * deselection between members. The check box can toggle itself on button-down.
 */
#include "ui/controls/option.h"

#include "os/gui/window/rects.h"
#include "ui/base/attribute_values.h"
#include "ui/base/ui_ptr_array.h"
#include "ui/controls/state_strip.h"
#include "ui/core/paint_manager.h"
#include "ui/render/render_engine.h"

namespace DuiLib {

COptionUI::COptionUI() = default;

COptionUI::~COptionUI() {
  // Leaves the group only when a manager is known; without one, membership was never registered.
  if (!group_.IsEmpty() && manager_) manager_->RemoveOptionGroup(group_.GetData(), this);
}

CControlUI* COptionUI::Create() { return new COptionUI; }

const wchar_t* COptionUI::GetClass() const { return L"OptionUI"; }

void* COptionUI::GetInterface(const wchar_t* name) {
  if (IsAttributeName(name, L"Option")) return this;
  return CButtonUI::GetInterface(name);
}

void COptionUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
  CButtonUI::SetManager(manager, parent, init);
  // A group set before the manager exists is only stored; it is joined here on init.
  if (init && !group_.IsEmpty() && manager_) manager_->AddOptionGroup(group_.GetData(), this);
}

void COptionUI::SetGroup(const wchar_t* name) {
  const wchar_t* next = name ? name : L"";
  // The same name again does nothing, so the option is not registered twice.
  if (group_ == next) return;
  if (!group_.IsEmpty() && manager_) manager_->RemoveOptionGroup(group_.GetData(), this);
  group_ = next;
  if (!group_.IsEmpty() && manager_) manager_->AddOptionGroup(group_.GetData(), this);
}

void COptionUI::SetGroupType(const wchar_t* type) { group_type_ = type ? type : L""; }

bool COptionUI::StoreSelected(bool selected) {
  if (selected_ == selected) return false;
  selected_ = selected;
  if (selected)
    state_ |= UISTATE_SELECTED;
  else
    state_ &= ~UISTATE_SELECTED;
  return true;
}

void COptionUI::SendSelectChanged(os::WPARAM wparam) {
  if (manager_) manager_->SendNotify(this, L"selectchanged", wparam, 0);
}

// Example: with this option's type "a", a member of type "A" stays selected (case-insensitive
// match), while a member of type "b" is deselected.
void COptionUI::DeselectOthers(bool every_type, bool notify) {
  for (int i = 0;; ++i) {
    // The array is fetched again on each step; a null array ends the loop.
    CUIPtrArray* members = manager_->GetOptionGroup(group_.GetData());
    if (!members || i >= members->GetSize()) break;
    auto* member = static_cast<COptionUI*>(members->GetAt(i));
    if (member == this) continue;
    if (every_type || group_type_.IsEmpty() || group_type_.CompareNoCase(member->GetGroupType()) != 0)
      member->Selected(false, notify);
  }
}

void COptionUI::Selected(bool selected, bool notify) {
  if (!StoreSelected(selected)) return;
  if (manager_) {
    // Only selecting touches the others, passing notify on to them; deselecting never selects
    // another member.
    if (selected && !group_.IsEmpty()) DeselectOthers(false, notify);
    if (notify) SendSelectChanged(0);
  }
  // Repaints even without a manager.
  Invalidate();
}

// In a group, activation always selects, so clicking the already selected option changes nothing;
// without a group it toggles.
bool COptionUI::Activate() {
  if (!CButtonUI::Activate()) return false;
  if (!group_.IsEmpty())
    Selected(true);
  else
    Selected(!selected_);
  Invalidate();
  return true;
}

void COptionUI::SetSelectedImage(const wchar_t* image) { StoreLook(selected_image_, image); }
void COptionUI::SetSelectedHotImage(const wchar_t* image) { StoreLook(selected_hot_image_, image); }
void COptionUI::SetSelectedPushedImage(const wchar_t* image) { StoreLook(selected_pushed_image_, image); }
void COptionUI::SetSelectedForeImage(const wchar_t* image) { StoreLook(selected_fore_image_, image); }
void COptionUI::SetSelectedStateImage(const wchar_t* image) { StoreLook(selected_state_image_, image); }
// A new count takes effect at the next selected paint, which splits the strip only while
// selected_image_ is empty.
void COptionUI::SetSelectedStateCount(int count) { StoreLook(selected_state_count_, count); }
void COptionUI::SetSelectedFont(int id) { StoreLook(selected_font_, id); }

void COptionUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  auto is = [name](const wchar_t* n) { return IsAttributeName(name, n); };
  if (is(L"group"))
    SetGroup(value);
  else if (is(L"grouptype"))
    SetGroupType(value);
  else if (is(L"selected"))
    Selected(IsTrueValue(value), true);
  else if (is(L"selectedimage"))
    SetSelectedImage(value);
  else if (is(L"selectedhotimage"))
    SetSelectedHotImage(value);
  else if (is(L"selectedpushedimage"))
    SetSelectedPushedImage(value);
  else if (is(L"selectedforeimage"))
    SetSelectedForeImage(value);
  else if (is(L"selectedstateimage"))
    SetSelectedStateImage(value);
  else if (is(L"selectedstatecount"))
    SetSelectedStateCount(ParseIntValue(value));
  else if (is(L"selectedbkcolor"))
    SetSelectedBkColor(ParseColourValue(value, false));
  else if (is(L"selectedtextcolor"))
    SetSelectedTextColor(ParseColourValue(value, false));
  else if (is(L"selectedfont"))
    SetSelectedFont(ParseIntValue(value));
  else
    CButtonUI::SetAttribute(name, value);
}

void COptionUI::PaintBkColor(os::HDC dc) {
  if (!selected_) {
    CButtonUI::PaintBkColor(dc);
    return;
  }
  // With no selected background colour, nothing is drawn and the normal background is not used
  // either.
  if (selected_bk_colour_ != 0) CRenderEngine::DrawColor(dc, paint_rect_, GetAdjustColor(selected_bk_colour_));
}

void COptionUI::PaintStatusImage(os::HDC dc) {
  if (!selected_) {
    CButtonUI::PaintStatusImage(dc);
    return;
  }
  // Splits the strip into frames: count 1 gives only the normal image, 2 makes frame 1 both hot
  // and pushed, 3 moves pushed to frame 2.
  if (!selected_state_image_.IsEmpty() && selected_state_count_ > 0 && selected_image_.IsEmpty()) {
    StateStrip strip;
    if (LoadStateStrip(manager_, selected_state_image_.GetData(), &strip)) {
      selected_image_ = StripPart(strip, selected_state_count_, 0, true);
      if (selected_state_count_ >= 2)
        selected_hot_image_ = selected_pushed_image_ = StripPart(strip, selected_state_count_, 1, true);
      if (selected_state_count_ >= 3) selected_pushed_image_ = StripPart(strip, selected_state_count_, 2, true);
    }
  }
  const CUIString* chosen = nullptr;
  // Pushed takes priority over hot; when the chosen image fails to draw, or none applies, the
  // plain selected image is used.
  if ((state_ & UISTATE_PUSHED) && !selected_pushed_image_.IsEmpty())
    chosen = &selected_pushed_image_;
  else if ((state_ & UISTATE_HOT) && !selected_hot_image_.IsEmpty())
    chosen = &selected_hot_image_;
  if (chosen && DrawImage(dc, chosen->GetData())) return;
  if (!selected_image_.IsEmpty()) DrawImage(dc, selected_image_.GetData());
}

void COptionUI::PaintForeImage(os::HDC dc) {
  // Falls back to the button's fore image when not selected, when no selected fore image is set,
  // or when drawing it fails.
  if (selected_ && !selected_fore_image_.IsEmpty() && DrawImage(dc, selected_fore_image_.GetData())) return;
  CButtonUI::PaintForeImage(dc);
}

void COptionUI::PaintText(os::HDC dc) {
  if (!selected_) {
    CButtonUI::PaintText(dc);
    return;
  }
  RefreshState();
  FillDefaultColours();
  const CUIString text = GetText();
  if (text.IsEmpty()) return;
  os::RECT rc = TextRect();
  // Disabled colour first, then the selected text colour when non-zero, then the normal text
  // colour.
  const std::uint32_t colour = !IsEnabled()            ? disabled_text_colour_
                               : selected_text_colour_ ? selected_text_colour_
                                                       : text_colour_;
  // A selected font of -1 means the normal font.
  DrawLabelText(dc, rc, text.GetData(), colour, selected_font_ != -1 ? selected_font_ : font_, text_style_);
}

CCheckBoxUI::CCheckBoxUI() = default;
CCheckBoxUI::~CCheckBoxUI() = default;

CControlUI* CCheckBoxUI::Create() { return new CCheckBoxUI; }

const wchar_t* CCheckBoxUI::GetClass() const { return L"CheckBoxUI"; }

void* CCheckBoxUI::GetInterface(const wchar_t* name) {
  if (IsAttributeName(name, L"CheckBox")) return this;
  return COptionUI::GetInterface(name);
}

// Within a group, only selecting notifies (wParam 1), and every other member is deselected
// whatever its type; deselecting a grouped check box sends nothing.
void CCheckBoxUI::Selected(bool selected, bool notify) {
  if (!StoreSelected(selected)) return;
  if (manager_) {
    if (!group_.IsEmpty()) {
      if (selected) {
        DeselectOthers(true, notify);
        if (notify) SendSelectChanged(1);
      }
    } else if (notify) {
      SendSelectChanged(selected ? 1 : 0);
    }
  }
  Invalidate();
}

void CCheckBoxUI::DoEvent(UiEvent& event) {
  // With the mouse disabled, mouse events go to the parent, or to the base class when there is no
  // parent.
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    if (parent_)
      parent_->DoEvent(event);
    else
      COptionUI::DoEvent(event);
    return;
  }
  // Button-down and double-click are consumed even outside the box or while disabled; they toggle
  // only inside pos_ while enabled.
  if (auto_check_ && (event.Type == UIEVENT_BUTTONDOWN || event.Type == UIEVENT_DBLCLICK)) {
    if (os::PtInRect(&pos_, event.ptMouse) && IsEnabled()) {
      Selected(!selected_, true);
      if (manager_) manager_->SendNotify(this, L"checkclick");
      Invalidate();
    }
    return;
  }
  COptionUI::DoEvent(event);
}

void CCheckBoxUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  // The attribute is also passed on to the option's SetAttribute.
  if (IsAttributeName(name, L"EnableAutoCheck")) SetAutoCheck(IsTrueValue(value));
  COptionUI::SetAttribute(name, value);
}

}  // namespace DuiLib
