/*
 * A list row built from arbitrary child controls. It hands selection, activation, hover and row
 * painting to the shared ListItemState member `state_`. Events go through a fixed chain: mouse
 * events on a mouse-disabled row go to the owner, a double-click or Return activates the row, and
 * row mouse handling comes next. After that, timers and context menus become notifications and
 * everything else goes to the owner. Layout may first move the row into a grid and then lines each
 * child up under the header column of the same index. Painting draws the row background under the
 * children.
 */
#include "ui/ext/list/list_container_element.h"

#include "os/gui/window/defs.h"
#include "ui/base/attribute_values.h"
#include "ui/core/paint_manager.h"
#include "ui/ext/list/list_header.h"

namespace DuiLib {

CControlUI* CListContainerElementUI::Create() { return new CListContainerElementUI; }

const wchar_t* CListContainerElementUI::GetClass() const { return L"ListContainerElementUI"; }

void* CListContainerElementUI::GetInterface(const wchar_t* name) {
  if (IsAttributeName(name, L"ListItem")) return static_cast<IListItemUI*>(this);
  if (IsAttributeName(name, L"ListContainerElement")) return this;
  return CContainerUI::GetInterface(name);
}

// The base control's activation result is handed to the item state, which decides what this
// returns.
bool CListContainerElementUI::Activate() { return state_.Activate(this, CControlUI::Activate()); }

void CListContainerElementUI::SetVisible(bool visible) {
  CContainerUI::SetVisible(visible);
  // Runs after the base call so the item state sees the new visibility.
  state_.AfterSetVisible(this);
}

void CListContainerElementUI::SetEnabled(bool enable) {
  CControlUI::SetEnabled(enable);
  // Clearing every bit drops the hot flag that IsHot reads, so a disabled row never reports itself
  // as hot.
  if (!IsEnabled()) state_.button_state = 0;
}

void CListContainerElementUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  // Any value selects the row, including "false".
  if (IsAttributeName(name, L"selected"))
    Select(true);
  else
    CHorizontalLayoutUI::SetAttribute(name, value);
}

void CListContainerElementUI::DoEvent(UiEvent& event) {
  // A mouse-disabled row is transparent to the mouse: the owner list gets the event, and only an
  // ownerless row lets the container handle it.
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    if (state_.owner)
      state_.owner->DoEvent(event);
    else
      CContainerUI::DoEvent(event);
    return;
  }
  // Double-click or Return on an enabled row activates it and repaints; a disabled row falls
  // through to the handlers below.
  if ((event.Type == UIEVENT_DBLCLICK || (event.Type == UIEVENT_KEYDOWN && event.chKey == os::VK_RETURN)) &&
      IsEnabled()) {
    Activate();
    InvalidateListItem();
    return;
  }
  // Row hover and press handling runs only after activation, so a double-click never reaches it;
  // true means the event was consumed.
  if (state_.HandleRowMouse(this, event)) return;
  if (event.Type == UIEVENT_TIMER) {
    if (manager_) manager_->SendNotify(this, L"timer", event.wParam, event.lParam);
    return;
  }
  if (event.Type == UIEVENT_CONTEXTMENU && IsContextMenuUsed()) {
    if (manager_) manager_->SendNotify(this, L"menu", event.wParam, event.lParam);
    return;
  }
  // Keys, the wheel and anything else unhandled go to the owner, so list navigation still works
  // while a row has the event.
  if (state_.owner)
    state_.owner->DoEvent(event);
  else
    CControlUI::DoEvent(event);
}

void CListContainerElementUI::SetPos(os::RECT rc, bool need_invalidate) {
  // Without an owner nothing is laid out, and even pos_ keeps its old value.
  if (!state_.owner) return;
  const int w = GetFixedWidth();
  if (state_.owner->GetListType() == kListTypeList && w > 0) {
    const int columns = (rc.right - rc.left) / w;
    if (columns >= 1) {
      // Example: a 300-wide rect with w = 100 gives 3 columns; index 4 with h = 20 gets left =
      // rc.left + 100 and top = rc.top - 60, i.e. the 3 rows that share earlier grid lines are
      // taken back off its stacked position.
      const int i = state_.index, h = rc.bottom - rc.top;
      const int left = rc.left + w * (i % columns);
      const int top = rc.top - (i - i / columns) * h;
      rc = os::RECT{left, top, left + w, top + h};
    }
  }
  CHorizontalLayoutUI::SetPos(rc, need_invalidate);
  // Only a plain list has header columns to follow.
  if (state_.owner->GetListType() != kListTypeList) return;
  auto* list = static_cast<IListUI*>(state_.owner);
  CListHeaderUI* header = list->GetHeader();
  if (!header || !header->IsVisible()) return;
  // Child k goes under header column k, and only its horizontal extent is copied. The loop stops
  // at the first index with no header column, and a column whose left and right are both 0 leaves
  // its child where the layout put it.
  for (int k = 0; k < items_.GetSize(); ++k) {
    CControlUI* column = header->GetItemAt(k);
    if (!column) break;
    const os::RECT c = column->GetPos();
    if (c.left == 0 && c.right == 0) continue;
    CControlUI* child = GetItemAt(k);
    os::RECT r = child->GetPos();
    r.left = c.left;
    r.right = c.right;
    child->SetPos(r, true);
  }
}

bool CListContainerElementUI::DoPaint(os::HDC dc, const os::RECT& paint, CControlUI* stop) {
  // The background covers the whole row rect, not just the dirty area, and is drawn before the
  // children so they paint over it.
  DrawItemBk(dc, pos_);
  return CContainerUI::DoPaint(dc, paint, stop);
}

void CListContainerElementUI::DrawItemBk(os::HDC dc, const os::RECT& rc) { state_.DrawBackground(this, dc, rc, true); }

void CListContainerElementUI::DrawItemText(os::HDC dc, const os::RECT& rc) { state_.DrawText(this, dc, rc); }

}  // namespace DuiLib
