// The combo's box: selection, child list, keys, wheel and painting.
#include "ui/ext/combo/combo.h"

#include "os/gui/text/text_out.h"
#include "os/gui/window/defs.h"
#include "os/gui/window/rects.h"
#include "ui/base/attribute_values.h"
#include "ui/core/paint_manager.h"
#include "ui/ext/combo/combo_wnd.h"
#include "ui/render/render_engine.h"

namespace DuiLib {

namespace {

// Virtual-key code of F4; in the key handler it opens the pop-up like a click.
constexpr int kVkF4 = 0x73;

// Null for a null control or one without the ListItem interface.
IListItemUI* AsItem(CControlUI* c) { return c ? static_cast<IListItemUI*>(c->GetInterface(L"ListItem")) : nullptr; }

}  // namespace

CComboUI::CComboUI() { info_.uTextStyle = os::DT_VCENTER; }

CComboUI::~CComboUI() {
  // Detach cuts the pop-up's link first, so its later final message cannot call back into this
  // destroyed object.
  if (window_) window_->Detach();
}

CControlUI* CComboUI::Create() { return new CComboUI; }

const wchar_t* CComboUI::GetClass() const { return L"ComboUI"; }

void* CComboUI::GetInterface(const wchar_t* name) {
  if (IsAttributeName(name, L"Combo")) return this;
  if (IsAttributeName(name, L"IListOwner")) return static_cast<IListOwnerUI*>(this);
  return CContainerUI::GetInterface(name);
}

bool CComboUI::Activate() {
  if (!CControlUI::Activate()) return false;
  // "predropdown" is sent on every activation, even when the pop-up is already open; only the
  // first opening creates a window.
  if (manager_) manager_->SendNotify(this, L"predropdown");
  if (window_) return true;
  window_ = new CComboWnd;
  window_->Init(this);
  if (manager_) manager_->SendNotify(this, L"dropdown");
  Invalidate();
  return true;
}

void CComboUI::DropWindowGone() {
  window_ = nullptr;
  // Ends the pushed look set on button-down, which lasts as long as the pop-up is open.
  button_state_ &= ~UISTATE_PUSHED;
  Invalidate();
}

CUIString CComboUI::GetText() const {
  // With no selection the combo's own text is shown; a selection whose child is missing shows
  // empty text.
  if (cur_sel_ < 0) return CControlUI::GetText();
  CControlUI* selected = GetItemAt(cur_sel_);
  return selected ? selected->GetText() : CUIString();
}

void CComboUI::SetPos(os::RECT rc, bool need_invalidate) {
  const os::RECT old = GetPos();
  // An unchanged rect returns early, so layout passes with the same rect neither close the pop-up
  // nor touch children.
  if (rc.left == old.left && rc.top == old.top && rc.right == old.right && rc.bottom == old.bottom) return;
  if (window_) window_->Close(1);
  // Children get empty rects, since they are laid out only inside the pop-up.
  for (int i = 0; i < items_.GetSize(); ++i) ChildAt(i)->SetPos(os::RECT{}, true);
  CControlUI::SetPos(rc, need_invalidate);
}

// Calls CControlUI directly, not CContainerUI, as DoPaint does below; the box moves as a single
// control.
void CComboUI::Move(os::SIZE offset, bool need_invalidate) { CControlUI::Move(offset, need_invalidate); }

void CComboUI::SetEnabled(bool enable) {
  CContainerUI::SetEnabled(enable);
  // Clearing every state bit drops hot, pushed and captured, so a disabled box never paints those
  // images.
  if (!IsEnabled()) button_state_ = 0;
}

os::SIZE CComboUI::EstimateSize(os::SIZE available) {
  if (fixed_size_.cy == 0) {
    const int font_height = manager_ ? manager_->GetDefaultFontInfo()->tm.tmHeight : 0;
    // Example: default font height 16 and no fixed height give a height of 28 at the fixed width.
    return os::SIZE{fixed_size_.cx, font_height + 12};
  }
  return CControlUI::EstimateSize(available);
}

bool CComboUI::DoPaint(os::HDC dc, const os::RECT& paint, CControlUI* stop) {
  // Skips container painting, so the children are never drawn in the closed box.
  return CControlUI::DoPaint(dc, paint, stop);
}

// ---- Selection -----------------------------------------------------------------

bool CComboUI::SelectItem(int index, bool take_focus) {
  if (index == cur_sel_) return true;
  const int count = items_.GetSize();
  // Example: 3 items and index 7 clamp to 2; with no items the index becomes -1 and the selection
  // is cleared.
  if (index >= count) index = count - 1;
  // A target that cannot take the selection leaves it where it is.
  CControlUI* target = index >= 0 ? ChildAt(index) : nullptr;
  IListItemUI* item = AsItem(target);
  // Rejects a disabled target or a child without the ListItem interface, leaving the old selection
  // selected.
  if (index >= 0 && (!target || !target->IsEnabled() || !item)) return false;
  // Checked again after clamping: index 7 clamped to an already selected 2 succeeds without
  // notifying.
  if (index == cur_sel_) return true;
  const int old = cur_sel_;
  if (old >= 0) {
    CControlUI* previous = ChildAt(old);
    if (!previous) return false;
    if (IListItemUI* previous_item = AsItem(previous)) previous_item->Select(false);
    cur_sel_ = -1;
  }
  // Clearing (negative index) still reports false after deselecting.
  if (index < 0) return false;
  cur_sel_ = index;
  // Focus goes to the item while the pop-up is open, or when the caller asks for it.
  if (window_ || take_focus) target->SetFocus();
  item->Select(true);
  // wParam is the new index and lParam the previous one, -1 when nothing was selected.
  if (manager_) manager_->SendNotify(this, L"itemselect", static_cast<os::WPARAM>(index), old);
  Invalidate();
  return true;
}

void CComboUI::SelectFound(int index) {
  // A negative search result means no item can take the selection, so it stays as it is.
  if (index >= 0) SelectItem(index, false);
}

// ---- Events --------------------------------------------------------------------

void CComboUI::DoEvent(UiEvent& event) {
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    // With mouse input off, mouse events go to the parent, or to the container handling when there
    // is none.
    if (parent_)
      parent_->DoEvent(event);
    else
      CContainerUI::DoEvent(event);
    return;
  }
  switch (event.Type) {
    case UIEVENT_SETFOCUS:
    case UIEVENT_KILLFOCUS:
      Invalidate();
      break;
    case UIEVENT_BUTTONDOWN:
      if (IsEnabled()) {
        Activate();
        // Pushed stays until DropWindowGone; captured is cleared by the next button-up.
        button_state_ |= UISTATE_PUSHED | UISTATE_CAPTURED;
      }
      return;
    case UIEVENT_BUTTONUP:
      if (button_state_ & UISTATE_CAPTURED) {
        button_state_ &= ~UISTATE_CAPTURED;
        Invalidate();
      }
      return;
    case UIEVENT_MOUSEMOVE:
    case UIEVENT_CONTEXTMENU:
      return;
    case UIEVENT_KEYDOWN: {
      if (!IsKeyboardEnabled()) return;
      switch (event.chKey) {
        // Page keys move one selectable item, the same as the arrows.
        case os::VK_PRIOR:
        case os::VK_UP:
          SelectFound(FindSelectable(cur_sel_ - 1, false));
          return;
        case os::VK_NEXT:
        case os::VK_DOWN:
          SelectFound(FindSelectable(cur_sel_ + 1, true));
          return;
        case os::VK_END:
          SelectFound(FindSelectable(GetCount() - 1, false));
          return;
        case os::VK_HOME:
          SelectFound(FindSelectable(0, false));
          return;
        case kVkF4:
          Activate();
          return;
        default:
          break;
      }
      break;
    }
    case UIEVENT_SCROLLWHEEL: {
      if (!scroll_select_) return;
      // Low word 1 means down, the value CComboWnd puts in wParam for a downward wheel.
      const bool down = (event.wParam & 0xFFFF) == 1;
      SelectFound(FindSelectable(cur_sel_ + (down ? 1 : -1), down));
      return;
    }
    case UIEVENT_MOUSEENTER:
      // Hot is only set when the pointer is really inside the box rect.
      if (os::PtInRect(&pos_, event.ptMouse)) {
        button_state_ |= UISTATE_HOT;
        Invalidate();
      }
      return;
    case UIEVENT_MOUSELEAVE:
      if (button_state_ & UISTATE_HOT) {
        button_state_ &= ~UISTATE_HOT;
        Invalidate();
      }
      return;
    default:
      break;
  }
  CControlUI::DoEvent(event);
}

// ---- Children ------------------------------------------------------------------

void CComboUI::RenumberFrom(int index) {
  // Negative starts are treated as 0; each list child gets its position as its index.
  for (int i = index < 0 ? 0 : index; i < items_.GetSize(); ++i) {
    if (IListItemUI* item = AsItem(ChildAt(i))) item->SetIndex(i);
  }
}

bool CComboUI::Add(CControlUI* control) {
  if (IListItemUI* item = AsItem(control)) {
    item->SetOwner(this);
    // The current size is the slot the appended control will take.
    item->SetIndex(items_.GetSize());
  }
  return CContainerUI::Add(control);
}

bool CComboUI::AddAt(CControlUI* control, int index) {
  if (!CContainerUI::AddAt(control, index)) return false;
  if (IListItemUI* item = AsItem(control)) {
    item->SetOwner(this);
    item->SetIndex(index);
  }
  RenumberFrom(index + 1);
  // Example: selection at 2 and an insert at 1 move the selection to 3; an insert at the selected
  // slot also shifts it.
  if (cur_sel_ >= index) ++cur_sel_;
  return true;
}

bool CComboUI::Remove(CControlUI* control) {
  const int index = items_.Find(control);
  if (index < 0) return false;
  return RemoveAt(index);
}

bool CComboUI::RemoveAt(int index) {
  CControlUI* control = ChildAt(index);
  if (!control || !CContainerUI::Remove(control)) return false;
  RenumberFrom(index);
  if (index == cur_sel_) {
    cur_sel_ = -1;
    // The child that moved into the removed slot is tried first as the new selection; the search
    // result decides.
    SelectFound(FindSelectable(index, false));
  } else if (index < cur_sel_) {
    // Example: selection 4 and removal at 1 leave the same item selected at 3.
    --cur_sel_;
  }
  return true;
}

void CComboUI::RemoveAll() {
  // Reset first so no index points into the emptied child list.
  cur_sel_ = -1;
  CContainerUI::RemoveAll();
}

bool CComboUI::SetItemIndex(CControlUI* control, int index) {
  const int old = items_.Find(control);
  if (old < 0) return false;
  if (old == index) return true;
  // The selected control is kept by pointer so its new index can be found after the move.
  CControlUI* selected = cur_sel_ >= 0 ? ChildAt(cur_sel_) : nullptr;
  if (!CContainerUI::SetItemIndex(control, index)) return false;
  // Only indices from the lower of the two positions change. Example: moving 5 to 2 renumbers from
  // 2.
  RenumberFrom(old < index ? old : index);
  if (selected) cur_sel_ = items_.Find(selected);
  return true;
}

// ---- Painting ------------------------------------------------------------------

void CComboUI::PaintStatusImage(os::HDC dc) {
  // Focus and enabled bits are refreshed on each paint, so they follow the control's current
  // state.
  if (IsFocused())
    button_state_ |= UISTATE_FOCUSED;
  else
    button_state_ &= ~UISTATE_FOCUSED;
  if (!IsEnabled())
    button_state_ |= UISTATE_DISABLED;
  else
    button_state_ &= ~UISTATE_DISABLED;
  const CUIString* chosen = nullptr;
  // Precedence: disabled, then pushed, hot, focused.
  if (button_state_ & UISTATE_DISABLED)
    chosen = &disabled_image_;
  else if (button_state_ & UISTATE_PUSHED)
    chosen = &pushed_image_;
  else if (button_state_ & UISTATE_HOT)
    chosen = &hot_image_;
  else if (button_state_ & UISTATE_FOCUSED)
    chosen = &focused_image_;
  // An empty state image, or one that fails to draw, falls back to the normal image.
  if (chosen && !chosen->IsEmpty() && DrawImage(dc, chosen->GetData())) return;
  if (!normal_image_.IsEmpty()) DrawImage(dc, normal_image_.GetData());
}

void CComboUI::PaintText(os::HDC dc) {
  if (!manager_) return;
  // Colours left at 0 are filled from the manager's defaults on first paint, so 0 always means
  // "use the default".
  if (text_colour_ == 0) text_colour_ = manager_->GetDefaultFontColor();
  if (disabled_text_colour_ == 0) disabled_text_colour_ = manager_->GetDefaultDisabledColor();
  os::RECT rc{pos_.left + text_padding_.left, pos_.top + text_padding_.top, pos_.right - text_padding_.right,
              pos_.bottom - text_padding_.bottom};
  const CUIString text = GetText();
  if (text.IsEmpty()) return;
  const std::uint32_t colour = IsEnabled() ? text_colour_ : disabled_text_colour_;
  if (show_html_) {
    int links = 0;
    // The link count filled in by the HTML drawer is not used.
    CRenderEngine::DrawHtmlText(dc, manager_, rc, text.GetData(), colour, nullptr, nullptr, links, font_, text_style_);
  } else {
    CRenderEngine::DrawText(dc, manager_, rc, text.GetData(), colour, font_, text_style_);
  }
}

}  // namespace DuiLib
