// The simple item base and the label item.
#include "ui/ext/list/list_element.h"

#include "os/gui/window/defs.h"
#include "ui/base/attribute_values.h"
#include "ui/core/paint_manager.h"

namespace DuiLib {

// ---- CListElementUI ----------------------------------------------------------

const wchar_t* CListElementUI::GetClass() const { return L"ListElementUI"; }

void* CListElementUI::GetInterface(const wchar_t* name) {
  if (IsAttributeName(name, L"ListItem")) return static_cast<IListItemUI*>(this);
  if (IsAttributeName(name, L"ListElement")) return this;
  return CControlUI::GetInterface(name);
}

// The base activation result is passed through the item state, as in the container row.
bool CListElementUI::Activate() { return state_.Activate(this, CControlUI::Activate()); }

void CListElementUI::SetVisible(bool visible) {
  CControlUI::SetVisible(visible);
  state_.AfterSetVisible(this);
}

void CListElementUI::SetEnabled(bool enable) {
  CControlUI::SetEnabled(enable);
  // Disabling clears hover and press bits, so IsHot turns false at once.
  if (!IsEnabled()) state_.button_state = 0;
}

void CListElementUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  if (IsAttributeName(name, L"selected"))
    Select(true);
  else
    CControlUI::SetAttribute(name, value);
}

void CListElementUI::DoEvent(UiEvent& event) {
  const bool activates =
      event.Type == UIEVENT_DBLCLICK || (event.Type == UIEVENT_KEYDOWN && event.chKey == os::VK_RETURN);
  // Return activates even on a mouse-disabled item; a mouse double-click does so only when the
  // item takes mouse input.
  if (activates && IsEnabled() && (IsMouseEnabled() || !IsMouseEvent(event.Type))) {
    Activate();
    InvalidateListItem();
    return;
  }
  // All other events, keys and the wheel among them, reach the owner list when there is one.
  if (state_.owner)
    state_.owner->DoEvent(event);
  else
    CControlUI::DoEvent(event);
}

// ---- CListLabelElementUI -----------------------------------------------------

CControlUI* CListLabelElementUI::Create() { return new CListLabelElementUI; }

const wchar_t* CListLabelElementUI::GetClass() const { return L"ListLabelElementUI"; }

void* CListLabelElementUI::GetInterface(const wchar_t* name) {
  if (IsAttributeName(name, L"ListLabelElement")) return this;
  return CListElementUI::GetInterface(name);
}

void CListLabelElementUI::DoEvent(UiEvent& event) {
  // Without an owner the base handler receives the event; because it is a mouse event on a
  // mouse-disabled item, the base will not activate and passes it to CControlUI.
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    if (state_.owner)
      state_.owner->DoEvent(event);
    else
      CListElementUI::DoEvent(event);
    return;
  }
  // Hover and press handling gets first chance, then the base does activation and forwarding.
  if (state_.HandleRowMouse(this, event)) return;
  CListElementUI::DoEvent(event);
}

os::SIZE CListLabelElementUI::EstimateSize(os::SIZE available) {
  // An ownerless label reserves no space.
  if (!state_.owner) return os::SIZE{0, 0};
  os::SIZE size{GetFixedWidth(), GetFixedHeight()};
  if (size.cy == 0 && manager_) {
    const ListInfo& info = *state_.owner->GetListInfo();
    // Example: a 16-pixel font with text padding top 2 and bottom 2 gives 16 + 8 + 4 = 28. Without
    // a manager the height stays 0.
    size.cy = manager_->GetFontInfo(info.nFont)->tm.tmHeight + 8 + info.rcTextPadding.top + info.rcTextPadding.bottom;
  }
  if (size.cx == 0) size.cx = available.cx;
  return size;
}

bool CListLabelElementUI::DoPaint(os::HDC dc, const os::RECT& /*paint*/, CControlUI* /*stop*/) {
  // Only background and text are painted; the paint and stop arguments are ignored, and true is
  // always returned.
  DrawItemBk(dc, pos_);
  DrawItemText(dc, pos_);
  return true;
}

void CListLabelElementUI::DrawItemText(os::HDC dc, const os::RECT& rc) { state_.DrawText(this, dc, rc); }

}  // namespace DuiLib
