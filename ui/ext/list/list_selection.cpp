// The list's selection: single, Ctrl and Shift multi-selection, select all,
// and the expanded item.
#include <algorithm>

#include "os/gui/window/defs.h"
#include "os/gui/window/window_api.h"
#include "ui/core/paint_manager.h"
#include "ui/ext/list/list.h"
#include "ui/ext/list/list_body.h"

namespace DuiLib {

namespace {

// GetKeyState sets its high bit while the key is down, which makes the value negative.
bool KeyHeld(int vk) { return os::GetKeyState(vk) < 0; }

}  // namespace

IListItemUI* CListUI::ItemAt(int index) const {
  CControlUI* c = GetItemAt(index);
  // Gives null both for an index with no control and for a control that is not a list item.
  return c ? static_cast<IListItemUI*>(c->GetInterface(L"ListItem")) : nullptr;
}

bool CListUI::IsSelectable(int index) const {
  CControlUI* c = GetItemAt(index);
  return c && c->IsEnabled() && c->GetInterface(L"ListItem") != nullptr;
}

// A linear search; selected_ holds indexes in the order they were selected, without duplicates.
bool CListUI::IsSelectedIndex(int index) const {
  return std::find(selected_.begin(), selected_.end(), index) != selected_.end();
}

void CListUI::EraseSelected(int index) {
  selected_.erase(std::remove(selected_.begin(), selected_.end(), index), selected_.end());
}

void CListUI::Notify(int wparam, int lparam) {
  if (manager_)
    manager_->SendNotify(this, L"itemselect", static_cast<os::WPARAM>(static_cast<os::LPARAM>(wparam)), lparam);
}

void CListUI::FocusItem(int index) {
  if (CControlUI* c = GetItemAt(index)) c->SetFocus();
}

// Returns the earliest entry still in selected_, which need not be cur_sel_, the last one
// selected.
int CListUI::GetCurSel() const { return selected_.empty() ? -1 : selected_.front(); }

// Walks selected_ in selection order. Example: with {4,1,7}, -1 gives 4, 4 gives 1, and 7 or an
// unselected index gives -1.
int CListUI::GetNextSelected(int index) const {
  if (selected_.empty()) return -1;
  if (index < 0) return selected_.front();
  const auto it = std::find(selected_.begin(), selected_.end(), index);
  if (it == selected_.end() || it + 1 == selected_.end()) return -1;
  return *(it + 1);
}

bool CListUI::SelectItem(int index, bool take_focus) {
  // Resetting the anchor makes the next Shift range start from this selection.
  anchor_ = -1;
  // An item that cannot take the selection leaves it where it is; a
  // negative index clears it.
  if (index >= 0 && !IsSelectable(index)) return false;
  // Every other selected item is cleared before the checks below, so a negative index clears all
  // of them and then returns false.
  UnSelectItem(index, true);
  if (index < 0) return false;
  // An index that is already selected returns true without a notification.
  if (IsSelectedIndex(index)) return true;
  IListItemUI* item = ItemAt(index);
  if (!item || !item->Select(true)) return false;
  // previous is read after the item's Select. When that Select re-enters SelectItem, as
  // ListItemState::Select does through its owner, the inner call has already set cur_sel_ and sent
  // "itemselect", so the outer call neither sends it again nor pushes a duplicate.
  const int previous = cur_sel_;
  cur_sel_ = index;
  if (!IsSelectedIndex(index)) selected_.push_back(index);
  EnsureVisible(index);
  if (take_focus) FocusItem(index);
  if (cur_sel_ != previous) Notify(index, 0);
  return true;
}

bool CListUI::SelectMultiItem(int index, bool take_focus) {
  // With multi-selection off, Ctrl and Shift clicks act as plain single selection.
  if (!multi_select_) return SelectItem(index, take_focus);
  if (index < 0) {
    UnSelectAllItems();
    return true;
  }
  // The anchor is fixed at the first multi-select since the last SelectItem, taken from the
  // current selection or from this index, and Ctrl clicks keep it.
  if (anchor_ == -1) anchor_ = cur_sel_ >= 0 ? cur_sel_ : index;
  if (!IsSelectable(index)) return false;
  IListItemUI* item = ItemAt(index);
  // Ctrl toggles one item: an already selected one is removed and reported with wparam -1.
  if (KeyHeld(os::VK_CONTROL)) {
    if (IsSelectedIndex(index)) {
      item->SelectMulti(false);
      if (cur_sel_ == index) cur_sel_ = -1;
      EraseSelected(index);
      Notify(-1, 0);
      return true;
    }
    if (!item->SelectMulti(true)) return false;
  } else if (KeyHeld(os::VK_SHIFT)) {
    // Shift replaces the selection with the inclusive range between the anchor and index, skipping
    // unselectable items. Example: anchor 2 and index 5 select 2, 3, 4 and 5, and the notification
    // carries 5 and 2.
    UnSelectAllItems();
    const int anchor = anchor_;
    for (int i = std::min(anchor, index); i <= std::max(anchor, index); ++i) {
      IListItemUI* each = IsSelectable(i) ? ItemAt(i) : nullptr;
      if (each && each->SelectMulti(true) && !IsSelectedIndex(i)) selected_.push_back(i);
    }
    cur_sel_ = index;
    EnsureVisible(index);
    if (take_focus) FocusItem(index);
    Notify(index, anchor);
    return true;
  } else if (!item->SelectMulti(true)) {
    return false;
  }
  cur_sel_ = index;
  if (!IsSelectedIndex(index)) selected_.push_back(index);
  EnsureVisible(index);
  if (take_focus) FocusItem(index);
  Notify(index, 0);
  return true;
}

bool CListUI::UnSelectItem(int index, bool others) {
  if (!others) {
    // Only that one item is cleared; an index that is unselectable or not selected returns false.
    if (index < 0 || !IsSelectable(index) || !IsSelectedIndex(index)) return false;
    if (!ItemAt(index)->SelectMulti(false)) return false;
    if (cur_sel_ == index) cur_sel_ = -1;
    EraseSelected(index);
    return true;
  }
  // Walking backwards keeps the erase from shifting entries not yet visited. Entries whose items
  // are unselectable, or refuse SelectMulti(false), stay in selected_.
  for (int k = static_cast<int>(selected_.size()) - 1; k >= 0; --k) {
    const int i = selected_[k];
    if (i == index || !IsSelectable(i)) continue;
    if (!ItemAt(i)->SelectMulti(false)) continue;
    if (cur_sel_ == i) cur_sel_ = -1;
    selected_.erase(selected_.begin() + k);
  }
  if (multi_select_) Notify(-1, -1);
  return true;
}

void CListUI::SelectAllItems() {
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* c = GetItemAt(i);
    IListItemUI* item = ItemAt(i);
    // Hidden and disabled items are skipped, and cur_sel_ ends at the last item selected.
    if (!item || !c->IsVisible() || !c->IsEnabled()) continue;
    if (!item->SelectMulti(true)) continue;
    if (!IsSelectedIndex(i)) selected_.push_back(i);
    cur_sel_ = i;
  }
  if (multi_select_) Notify(-1, -1);
}

void CListUI::UnSelectAllItems() {
  // selected_ is emptied even for entries whose items could not be deselected, and no notification
  // is sent.
  for (const int i : selected_) {
    if (IsSelectable(i)) ItemAt(i)->SelectMulti(false);
  }
  selected_.clear();
  cur_sel_ = -1;
}

void CListUI::SetMultiSelect(bool multi) {
  multi_select_ = multi;
  if (!multi) UnSelectAllItems();
}

bool CListUI::ExpandItem(int index, bool expand) {
  // With single expansion, the expanded item is collapsed first, even when expand is false or
  // index is that same item. With bMultiExpandable set, expand false changes no item and only asks
  // for a new layout.
  if (expanded_ >= 0 && !info_.bMultiExpandable) {
    if (IListItemUI* item = ItemAt(expanded_)) item->Expand(false);
    expanded_ = -1;
  }
  if (expand) {
    CControlUI* c = GetItemAt(index);
    IListItemUI* item = ItemAt(index);
    if (!c || !c->IsVisible() || !item) return false;
    expanded_ = index;
    // expanded_ is set before Expand is called and reset to -1 if the item refuses.
    if (!item->Expand(true)) {
      expanded_ = -1;
      return false;
    }
  }
  NeedUpdate();
  return true;
}

}  // namespace DuiLib
