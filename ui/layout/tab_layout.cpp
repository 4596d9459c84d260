/*
 * Shows one selected child page and lays out only that page. cur_sel_ follows inserts and removals
 * so that it keeps naming the same page, and -1 means nothing is selected. Add, AddAt and Remove
 * keep that index and the pages' visibility in step. SelectItem switches pages and sends
 * "tabselect", and SetPos places the selected page inside the inset area.
 */
#include "ui/layout/tab_layout.h"

#include <algorithm>

#include "ui/base/attribute_values.h"
#include "ui/core/paint_manager.h"

namespace DuiLib {

CControlUI* CTabLayoutUI::Create() { return new CTabLayoutUI; }

const wchar_t* CTabLayoutUI::GetClass() const { return L"TabLayoutUI"; }

void* CTabLayoutUI::GetInterface(const wchar_t* name) {
  if (CUIString(name).CompareNoCase(L"TabLayout") == 0) return static_cast<CTabLayoutUI*>(this);
  return CContainerUI::GetInterface(name);
}

bool CTabLayoutUI::Add(CControlUI* control) {
  if (!CContainerUI::Add(control)) return false;
  // A page that is invisible when added to an empty selection stays unselected.
  if (cur_sel_ == -1 && control->IsVisible()) {
    cur_sel_ = GetItemIndex(control);
  } else {
    control->SetVisible(false);
  }
  return true;
}

bool CTabLayoutUI::AddAt(CControlUI* control, int index) {
  if (!CContainerUI::AddAt(control, index)) return false;
  if (cur_sel_ == -1 && control->IsVisible()) {
    cur_sel_ = GetItemIndex(control);
  } else if (cur_sel_ != -1 && index <= cur_sel_) {
    // The selected page moved one place on; a page put in front of it
    // must not show next to it.
    ++cur_sel_;
    control->SetVisible(false);
  } else {
    control->SetVisible(false);
  }
  return true;
}

bool CTabLayoutUI::Remove(CControlUI* control) {
  if (!control) return false;
  // The index is read before the base removal, because the control can no longer be found
  // afterwards.
  const int index = GetItemIndex(control);
  if (!CContainerUI::Remove(control)) return false;
  // When the selected page is removed, page 0 becomes the selection and is shown, with no
  // "tabselect" sent; an emptied layout goes back to -1.
  if (index == cur_sel_) {
    if (GetCount() > 0) {
      cur_sel_ = 0;
      GetItemAt(0)->SetVisible(true);
    } else {
      cur_sel_ = -1;
    }
    NeedParentUpdate();
  } else if (index < cur_sel_) {
    --cur_sel_;
  }
  return true;
}

void CTabLayoutUI::RemoveAll() {
  cur_sel_ = -1;
  CContainerUI::RemoveAll();
  NeedParentUpdate();
}

bool CTabLayoutUI::SelectItem(int index) {
  if (index < 0 || index >= GetCount()) return false;
  // Selecting the page that is already selected returns true and sends nothing.
  if (index == cur_sel_) return true;
  const int old = cur_sel_;
  cur_sel_ = index;
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* page = GetItemAt(i);
    if (i == index) {
      page->SetVisible(true);
      page->SetFocus();
      // SetPos places only cur_sel_, so it runs after the new page has been made visible.
      SetPos(pos_, true);
    } else {
      page->SetVisible(false);
    }
  }
  NeedParentUpdate();
  if (manager_) {
    manager_->SetNextTabControl(true);
    // lParam is -1 when nothing was selected before.
    manager_->SendNotify(this, L"tabselect", static_cast<os::WPARAM>(cur_sel_), static_cast<os::LPARAM>(old));
  }
  return true;
}

bool CTabLayoutUI::SelectItem(CControlUI* control) {
  const int index = GetItemIndex(control);
  return index >= 0 && SelectItem(index);
}

void CTabLayoutUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  // After the page is selected, the attribute still goes on to the base class.
  if (CUIString(name).CompareNoCase(L"selectedid") == 0) SelectItem(ParseIntValue(value));
  CContainerUI::SetAttribute(name, value);
}

void CTabLayoutUI::SetPos(os::RECT rc, bool need_invalidate) {
  CControlUI::SetPos(rc, need_invalidate);
  const os::RECT inset = GetInset();
  const os::RECT area{pos_.left + inset.left, pos_.top + inset.top, pos_.right - inset.right,
                      pos_.bottom - inset.bottom};
  const CPlacedChildren pages = PlacedChildren(CPlacedChildren::kPlaceFloats);
  for (auto it = pages.begin(); it != pages.end(); ++it) {
    // Every page except the selected one is skipped.
    if (it.index() != cur_sel_) continue;
    CControlUI* page = *it;
    const os::RECT p = page->GetPadding();
    const os::RECT room{area.left + p.left, area.top + p.top, area.right - p.right, area.bottom - p.bottom};
    const os::SIZE avail{room.right - room.left, room.bottom - room.top};
    // Example: a 300x200 area and padding of 10 on each side leave a room of 280x180, so an
    // estimate of 0x50 becomes 280x50, is clamped to the page's minimum and maximum, and is set at
    // the room's top-left.
    os::SIZE sz = page->EstimateSize(avail);
    if (sz.cx == 0) sz.cx = std::max(0, static_cast<int>(avail.cx));
    if (sz.cy == 0) sz.cy = std::max(0, static_cast<int>(avail.cy));
    sz.cx = std::min(std::max(sz.cx, page->GetMinWidth()), page->GetMaxWidth());
    sz.cy = std::min(std::max(sz.cy, page->GetMinHeight()), page->GetMaxHeight());
    page->SetPos({room.left, room.top, room.left + sz.cx, room.top + sz.cy}, true);
  }
}

}  // namespace DuiLib
