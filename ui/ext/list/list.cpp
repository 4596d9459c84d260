// The list's children, layout and forwarding to the body.
#include "ui/ext/list/list.h"

#include <algorithm>

#include "ui/base/attribute_values.h"
#include "ui/ext/list/list_body.h"
#include "ui/ext/list/list_header.h"

namespace DuiLib {

namespace {

// A header is recognised by its interface. A header item is recognised by its class name, so any
// class whose name contains "ListHeaderItemUI" also counts.
bool IsHeader(CControlUI* c) { return c && c->GetInterface(L"ListHeader") != nullptr; }
bool IsHeaderItem(CControlUI* c) {
  return c && std::wstring_view(c->GetClass()).find(L"ListHeaderItemUI") != std::wstring_view::npos;
}
// Null for controls without the "ListItem" interface. Add sends those to the vertical layout,
// while AddAt puts them in the body.
IListItemUI* AsItem(CControlUI* c) { return c ? static_cast<IListItemUI*>(c->GetInterface(L"ListItem")) : nullptr; }

}  // namespace

CListUI::CListUI() {
  // The body is added first and the header is then inserted at 0, giving the children [header,
  // body]. The base AddAt bypasses the header-swapping branch of Add.
  body_ = new CListBodyUI(this);
  header_ = new CListHeaderUI;
  Add(body_);
  CVerticalLayoutUI::AddAt(header_, 0);
}

CListUI::~CListUI() = default;

CControlUI* CListUI::Create() { return new CListUI; }

const wchar_t* CListUI::GetClass() const { return L"ListUI"; }

void* CListUI::GetInterface(const wchar_t* name) {
  if (IsAttributeName(name, L"List")) return this;
  if (IsAttributeName(name, L"IList") || IsAttributeName(name, L"IListOwner")) return static_cast<IListUI*>(this);
  return CVerticalLayoutUI::GetInterface(name);
}

std::uint32_t CListUI::GetControlFlags() const { return UIFLAG_TABSTOP; }

CContainerUI* CListUI::GetBody() const { return body_; }

// Capped at kMaxListColumns; every loop over info_.rcColumn uses nColumns as its bound.
void CListUI::UpdateColumnCount() { info_.nColumns = std::min(header_->GetCount(), kMaxListColumns); }

// ---- Children ------------------------------------------------------------------

CControlUI* CListUI::GetItemAt(int index) const { return body_->GetItemAt(index); }

int CListUI::GetCount() const { return body_->GetCount(); }

int CListUI::GetItemIndex(CControlUI* control) const {
  if (IsHeader(control)) return CVerticalLayoutUI::GetItemIndex(control);
  if (IsHeaderItem(control)) return header_->GetItemIndex(control);
  return body_->GetItemIndex(control);
}

bool CListUI::Add(CControlUI* control) {
  if (!control) return false;
  if (control == body_) return CVerticalLayoutUI::Add(control);
  if (IsHeader(control)) {
    // The current header is only swapped out while it has no items. Otherwise the new header is
    // just placed in front of it, and header_ keeps pointing at the old one.
    if (header_ != control && header_->GetCount() == 0) {
      CVerticalLayoutUI::Remove(header_);
      header_ = static_cast<CListHeaderUI*>(control->GetInterface(L"ListHeader"));
    }
    UpdateColumnCount();
    return CVerticalLayoutUI::AddAt(control, 0);
  }
  if (IsHeaderItem(control)) {
    const bool added = header_->Add(control);
    UpdateColumnCount();
    return added;
  }
  if (IListItemUI* item = AsItem(control)) {
    item->SetOwner(this);
    // The index is set before body_->Add, so with 3 items the new one gets index 3, its place once
    // appended.
    item->SetIndex(GetCount());
    return body_->Add(control);
  }
  return CVerticalLayoutUI::Add(control);
}

bool CListUI::AddAt(CControlUI* control, int index) {
  if (!control) return false;
  // A header's position is ignored: Add always puts it at 0.
  if (IsHeader(control)) return Add(control);
  if (IsHeaderItem(control)) {
    const bool added = header_->AddAt(control, index);
    UpdateColumnCount();
    return added;
  }
  if (!body_->AddAt(control, index)) return false;
  if (IListItemUI* item = AsItem(control)) {
    item->SetOwner(this);
    item->SetIndex(index);
  }
  // Later items move up one, so they are renumbered and the selection indices are shifted. For
  // example, selected {2,5} with an insertion at 3 becomes {2,6}.
  RenumberFrom(index + 1);
  AfterInsertion(index);
  return true;
}

bool CListUI::Remove(CControlUI* control) {
  if (!control) return false;
  if (IsHeader(control)) return CVerticalLayoutUI::Remove(control);
  if (IsHeaderItem(control)) {
    const bool removed = header_->Remove(control);
    UpdateColumnCount();
    return removed;
  }
  const int index = body_->GetItemIndex(control);
  if (index < 0) return false;
  // The qualified call keeps this within CListUI::RemoveAt rather than any subclass override.
  return CListUI::RemoveAt(index);
}

bool CListUI::RemoveAt(int index) {
  if (!body_->RemoveAt(index)) return false;
  // Items after the removed one move down, so they are renumbered from the removed index.
  RenumberFrom(index);
  AfterRemoval(index);
  return true;
}

void CListUI::RemoveAll() {
  // The selection state is cleared outright, since no index is left to adjust.
  cur_sel_ = -1;
  anchor_ = -1;
  expanded_ = -1;
  selected_.clear();
  body_->RemoveAll();
}

bool CListUI::SetItemIndex(CControlUI* control, int index) {
  if (IsHeader(control)) return CVerticalLayoutUI::SetItemIndex(control, index);
  if (IsHeaderItem(control)) return header_->SetItemIndex(control, index);
  const int old = body_->GetItemIndex(control);
  if (old < 0) return false;
  if (old == index) return true;
  if (!body_->SetItemIndex(control, index)) return false;
  // Every selected index names the same item afterwards.
  auto moved = [old, index](int i) {
    if (i == old) return index;
    // For old=2 and index=5, the moved item goes to 5 and items 3..5 become 2..4. For old=5 and
    // index=2, items 2..4 become 3..5.
    if (old < index && i > old && i <= index) return i - 1;
    if (index < old && i >= index && i < old) return i + 1;
    return i;
  };
  for (int& i : selected_) i = moved(i);
  if (cur_sel_ >= 0) cur_sel_ = moved(cur_sel_);
  if (expanded_ >= 0) expanded_ = moved(expanded_);
  // Only the span between the two positions changed order, so renumbering starts at its lower end.
  RenumberFrom(std::min(old, index));
  return true;
}

void CListUI::RenumberFrom(int index) {
  // A negative start is treated as 0. Children that are not list items keep their slot but get no
  // index.
  for (int i = std::max(index, 0); i < GetCount(); ++i) {
    if (IListItemUI* item = AsItem(GetItemAt(i))) item->SetIndex(i);
  }
}

void CListUI::AfterInsertion(int index) {
  for (int& i : selected_) {
    // Indices at the insertion point move up as well, because the new item takes that slot: a
    // current selection at 4 with an insertion at 4 becomes 5.
    if (i >= index) ++i;
  }
  if (cur_sel_ >= index) ++cur_sel_;
  if (anchor_ >= index) ++anchor_;
  if (expanded_ >= index) ++expanded_;
}

void CListUI::AfterRemoval(int index) {
  // The removed item leaves the selection; the others keep theirs under
  // their new indices.
  EraseSelected(index);
  for (int& i : selected_) {
    if (i > index) --i;
  }
  if (anchor_ == index) anchor_ = -1;
  if (anchor_ > index) --anchor_;
  if (expanded_ == index) expanded_ = -1;
  if (expanded_ > index) --expanded_;
  // The current selection is cleared before SelectItem, and the search starts at the removed
  // index, which now names the item that followed it.
  if (cur_sel_ == index) {
    cur_sel_ = -1;
    const int neighbour = FindSelectable(index, false);
    if (neighbour >= 0) SelectItem(neighbour, false);
  } else if (cur_sel_ > index) {
    --cur_sel_;
  }
}

// ---- Layout and forwarding ------------------------------------------------------

void CListUI::SetPos(os::RECT rc, bool need_invalidate) {
  // A hidden header's items are made visible for the duration and the header is laid out with zero
  // height at the list's width, so column rects exist even without a shown header.
  CVerticalLayoutUI::SetPos(rc, need_invalidate);
  UpdateColumnCount();
  const bool hidden = !header_->IsVisible();
  if (hidden) {
    for (int i = 0; i < header_->GetCount(); ++i) header_->GetItemAt(i)->SetInternVisible(true);
    header_->SetPos({rc.left, 0, rc.right, 0}, false);
  }
  for (int i = 0; i < info_.nColumns; ++i) {
    CControlUI* column = header_->GetItemAt(i);
    // Hidden or floating columns keep their previous rect in info_.
    if (!column->IsVisible() || column->IsFloat()) continue;
    info_.rcColumn[i] = column->GetPos();
  }
  if (hidden) {
    for (int i = 0; i < header_->GetCount(); ++i) header_->GetItemAt(i)->SetInternVisible(false);
  }
  // The body is laid out again at its own rect so that rows pick up the new column rects.
  body_->SetPos(body_->GetPos(), false);
}

void CListUI::Move(os::SIZE offset, bool need_invalidate) {
  CVerticalLayoutUI::Move(offset, need_invalidate);
  // A hidden header is moved as well, so the column positions SetPos reads from it stay in line
  // with the list.
  if (!header_->IsVisible()) header_->Move(offset, false);
}

int CListUI::GetChildPadding() const { return body_->GetChildPadding(); }
void CListUI::SetChildPadding(int padding) { body_->SetChildPadding(padding); }
bool CListUI::IsDelayedDestroy() const { return body_->IsDelayedDestroy(); }
void CListUI::SetDelayedDestroy(bool delayed) { body_->SetDelayedDestroy(delayed); }
os::SIZE CListUI::GetScrollPos() const { return body_->GetScrollPos(); }
os::SIZE CListUI::GetScrollRange() const { return body_->GetScrollRange(); }
void CListUI::SetScrollPos(os::SIZE pos, bool notify) { body_->SetScrollPos(pos, notify); }
void CListUI::LineUp() { body_->LineUp(); }
void CListUI::LineDown() { body_->LineDown(); }
void CListUI::PageUp() { body_->PageUp(); }
void CListUI::PageDown() { body_->PageDown(); }
void CListUI::HomeUp() { body_->HomeUp(); }
void CListUI::EndDown() { body_->EndDown(); }
void CListUI::LineLeft() { body_->LineLeft(); }
void CListUI::LineRight() { body_->LineRight(); }
void CListUI::PageLeft() { body_->PageLeft(); }
void CListUI::PageRight() { body_->PageRight(); }
void CListUI::HomeLeft() { body_->HomeLeft(); }
void CListUI::EndRight() { body_->EndRight(); }
void CListUI::EnableScrollBar(bool enable_vertical, bool enable_horizontal) {
  body_->EnableScrollBar(enable_vertical, enable_horizontal);
}
CScrollBarUI* CListUI::GetVerticalScrollBar() const { return body_->GetVerticalScrollBar(); }
CScrollBarUI* CListUI::GetHorizontalScrollBar() const { return body_->GetHorizontalScrollBar(); }

void CListUI::EnsureVisible(int index) {
  // Does nothing while no item is the current selection, whatever the index.
  if (cur_sel_ < 0) return;
  CControlUI* item = GetItemAt(index);
  if (!item) return;
  os::RECT r = body_->GetPos();
  const os::RECT inset = body_->GetInset();
  r.left += inset.left;
  r.top += inset.top;
  r.right -= inset.right;
  r.bottom -= inset.bottom;
  if (CScrollBarUI* h = body_->GetHorizontalScrollBar(); h && h->IsVisible()) r.bottom -= h->GetFixedHeight();
  body_->PlaceRow(item);  // a row out of view may lag behind the scroll position
  const os::RECT pos = item->GetPos();
  if (pos.top >= r.top && pos.bottom <= r.bottom) return;
  int dy = 0;
  if (pos.top < r.top) dy = pos.top - r.top;
  // For a view of 100..300 and an item at 320..350, dy = 50. For an item taller than the view, the
  // bottom rule is assigned last and wins.
  if (pos.bottom > r.bottom) dy = pos.bottom - r.bottom;
  Scroll(0, dy);
}

void CListUI::Scroll(int dx, int dy) {
  // The offset is added to the body's position, and a zero offset does nothing.
  if (dx == 0 && dy == 0) return;
  const os::SIZE pos = body_->GetScrollPos();
  body_->SetScrollPos({pos.cx + dx, pos.cy + dy});
}

}  // namespace DuiLib
