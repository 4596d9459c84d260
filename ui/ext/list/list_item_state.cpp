/*
 * Keeps one list item's index, selected flag, hot bit and owner, and does the work that every kind
 * of list item shares. Items call these methods and pass themselves as self. Select and
 * HandleRowMouse call back into the owner, and the owner in turn calls the item's Select or
 * SelectMulti. The drawing methods read colours, images, padding and column rects from the owner's
 * ListInfo, so they draw nothing useful until SetOwner has found an "IListOwner" interface.
 * InvalidateItem repaints only the part of the item that shows through its scrolling parents.
 */
#include "ui/ext/list/list_item_state.h"

#include "os/gui/window/defs.h"
#include "os/gui/window/rects.h"
#include "os/gui/window/window_api.h"
#include "ui/core/paint_manager.h"
#include "ui/layout/container.h"
#include "ui/render/render_engine.h"

namespace DuiLib {

void ListItemState::SetOwner(CControlUI* owner_control) {
  // A control without the "IListOwner" interface, or no control at all, leaves owner null; the
  // selection calls then change only the local flag and the drawing methods draw nothing.
  owner = owner_control ? static_cast<IListOwnerUI*>(owner_control->GetInterface(L"IListOwner")) : nullptr;
}

bool ListItemState::Select(CControlUI* self, bool select) {
  if (!self->IsEnabled()) return false;
  // This runs even when the item is already selected, so the owner's other selected items are
  // cleared on every select.
  if (owner && select) owner->UnSelectItem(index, true);
  if (selected == select) return true;
  // The flag is set before the owner is told. With CListUI as owner, its SelectItem calls this
  // item's Select(true) again, and that inner call returns early at the equality check instead of
  // recursing.
  selected = select;
  if (owner) {
    if (select)
      owner->SelectItem(index, false);
    else
      owner->UnSelectItem(index, false);
  }
  InvalidateItem(self);
  return true;
}

bool ListItemState::SelectMulti(CControlUI* self, bool select) {
  if (!self->IsEnabled()) return false;
  if (selected == select) return true;
  selected = select;
  InvalidateItem(self);
  return true;
}

void ListItemState::AfterSetVisible(CControlUI* self) {
  // Nothing happens while the item is visible or not selected. The flag is cleared first, so the
  // owner's clear-all finds this item already deselected.
  if (self->IsVisible() || !selected) return;
  selected = false;
  if (owner) owner->SelectItem(-1, false);
}

bool ListItemState::Activate(CControlUI* self, bool activated) {
  if (!activated) return false;
  if (CPaintManagerUI* m = self->GetManager()) m->SendNotify(self, L"itemactivate");
  return true;
}

bool ListItemState::HandleRowMouse(CControlUI* self, UiEvent& event) {
  CPaintManagerUI* m = self->GetManager();
  const bool enabled = self->IsEnabled();
  // Right-button selection is off without an owner.
  const bool right_selects = owner && owner->GetListInfo()->bRSelected;
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_RBUTTONDOWN:
      // A right press selects only when the owner's bRSelected is set; otherwise it is left to
      // other handlers.
      if (!enabled || (event.Type == UIEVENT_RBUTTONDOWN && !right_selects)) return false;
      if (event.Type == UIEVENT_BUTTONDOWN && self->IsRichEvent() && m) m->SendNotify(self, L"buttondown");
      // GetKeyState is negative while the key is held. Ctrl or Shift hands the click to the
      // owner's multi-selection, which toggles the item or selects a range.
      if (owner && (os::GetKeyState(os::VK_CONTROL) < 0 || os::GetKeyState(os::VK_SHIFT) < 0)) {
        owner->SelectMultiItem(index, false);
      } else {
        // Selecting through the item's own "ListItem" interface lets the item's Select override
        // apply. If the control has no such interface nothing is selected, but the press still
        // counts as handled.
        auto* item = static_cast<IListItemUI*>(self->GetInterface(L"ListItem"));
        if (item) item->Select(true);
      }
      return true;
    case UIEVENT_BUTTONUP:
      if (!enabled) return false;
      if (m) m->SendNotify(self, L"itemclick");
      return true;
    case UIEVENT_MOUSEENTER:
      if (!enabled) return false;
      button_state |= kHot;
      InvalidateItem(self);
      if (self->IsRichEvent() && m) m->SendNotify(self, L"mouseenter");
      return true;
    case UIEVENT_MOUSELEAVE:
      // A leave without a prior enter is not handled and causes no repaint.
      if (!(button_state & kHot)) return false;
      button_state &= ~kHot;
      InvalidateItem(self);
      if (self->IsRichEvent() && m) m->SendNotify(self, L"mouseleave");
      return true;
    default:
      return false;
  }
}

void ListItemState::InvalidateItem(CControlUI* self) {
  if (!self->IsVisible()) return;
  CControlUI* parent = self->GetParent();
  // Without a container parent or a manager, the whole control is invalidated unclipped.
  auto* container = parent ? static_cast<CContainerUI*>(parent->GetInterface(L"Container")) : nullptr;
  CPaintManagerUI* m = self->GetManager();
  if (!container || !m) {
    self->Invalidate();
    return;
  }
  os::RECT client = container->GetClientPos();
  // The visible scroll bars are taken off the client area so the repaint does not cover them.
  // Example: client {0,0,200,100}, item {0,90,200,130} and a 17-wide vertical bar give the rect
  // {0,90,183,100}.
  if (CScrollBarUI* v = container->GetVerticalScrollBar(); v && v->IsVisible()) client.right -= v->GetFixedWidth();
  if (CScrollBarUI* h = container->GetHorizontalScrollBar(); h && h->IsVisible()) client.bottom -= h->GetFixedHeight();
  os::RECT item = self->GetPos();
  os::RECT shown{};
  // An item scrolled fully out of view repaints nothing.
  if (!os::IntersectRect(&shown, &item, &client)) return;
  // Each ancestor, starting from the grandparent, narrows the rect further. If any ancestor misses
  // the rect, nothing is repainted.
  for (CControlUI* up = parent->GetParent(); up; up = up->GetParent()) {
    const os::RECT ancestor = up->GetPos();
    os::RECT narrowed{};
    if (!os::IntersectRect(&narrowed, &shown, &ancestor)) return;
    shown = narrowed;
  }
  m->Invalidate(shown);
}

void ListItemState::DrawBackground(CControlUI* self, os::HDC dc, const os::RECT& rc, bool fore_images) const {
  if (!owner) return;
  const ListInfo& info = *owner->GetListInfo();
  // With alternating backgrounds, odd rows start with no fill (colour 0), so index 3 shows the
  // owner's background only while it is hot or selected.
  const bool odd_alt = info.bAlternateBk && (index % 2) != 0;
  const bool hot = (button_state & kHot) != 0;
  const bool enabled = self->IsEnabled();
  std::uint32_t colour = odd_alt ? 0 : info.dwBkColor;
  if (hot && info.dwHotBkColor != 0) colour = info.dwHotBkColor;
  if (selected && info.dwSelectedBkColor != 0) colour = info.dwSelectedBkColor;
  // A disabled colour overrides the hot and selected colours. Selected beats hot because it is
  // applied last.
  if (!enabled && info.dwDisabledBkColor != 0)
    CRenderEngine::DrawColor(dc, rc, self->GetAdjustColor(info.dwDisabledBkColor));
  else if (colour != 0)
    CRenderEngine::DrawColor(dc, rc, self->GetAdjustColor(colour));

  const auto draw = [self, dc](const CUIString& image) {
    return !image.IsEmpty() && self->DrawImage(dc, image.GetData());
  };
  // The disabled image ends the drawing only if it was actually drawn; otherwise the state images
  // below still apply.
  if (!enabled && draw(info.sDisabledImage)) return;
  // The fore image is drawn even when the selected image failed, but only a drawn selected image
  // stops the fallback to the hot and background images.
  if (selected && !info.sSelectedImage.IsEmpty()) {
    const bool drawn = draw(info.sSelectedImage);
    if (fore_images) draw(info.sSelectedForeImage);
    if (drawn) return;
  }
  if (hot && !info.sHotImage.IsEmpty()) {
    const bool drawn = draw(info.sHotImage);
    if (fore_images) draw(info.sHotForeImage);
    if (drawn) return;
  }
  const CUIString& own = self->GetBkImage();
  if (!own.IsEmpty()) {
    // Odd alternate rows skip the item's own background image. That branch never returns, so grid
    // lines follow.
    if (!odd_alt) {
      draw(own);
      if (fore_images) draw(info.sForeImage);
    }
  } else if (!info.sBkImage.IsEmpty()) {
    const bool drawn = draw(info.sBkImage);
    if (fore_images) draw(info.sForeImage);
    // Without fore images, a drawn shared background image also skips the grid lines.
    if (drawn && !fore_images) return;
  }

  if (info.dwLineColor == 0) return;
  const std::uint32_t line = self->GetAdjustColor(info.dwLineColor);
  // The row line sits on the last pixel row of the item.
  if (info.bShowRowLine) CRenderEngine::DrawLine(dc, {rc.left, rc.bottom - 1, rc.right, rc.bottom - 1}, 1, line);
  if (info.bShowColumnLine) {
    // Column lines follow the header's column rects, capped at kMaxListColumns, and run the item's
    // full height.
    for (int i = 0; i < info.nColumns && i < kMaxListColumns; ++i) {
      const int x = info.rcColumn[i].right - 1;
      CRenderEngine::DrawLine(dc, {x, rc.top, x, rc.bottom}, 1, line);
    }
  }
}

// The owner is dereferenced without a check, so callers need a non-null owner. The precedence is
// disabled, then selected, then hot, then normal.
std::uint32_t ListItemState::TextColour(const CControlUI* self) const {
  const ListInfo& info = *owner->GetListInfo();
  std::uint32_t colour = (button_state & kHot) ? info.dwHotTextColor : info.dwTextColor;
  if (selected) colour = info.dwSelectedTextColor;
  if (!self->IsEnabled()) colour = info.dwDisabledTextColor;
  return colour;
}

void ListItemState::DrawText(CControlUI* self, os::HDC dc, const os::RECT& rc) const {
  const CUIString text = self->GetText();
  CPaintManagerUI* m = self->GetManager();
  if (text.IsEmpty() || !owner || !m) return;
  const ListInfo& info = *owner->GetListInfo();
  // The padding is DPI-scaled before it is applied.
  const os::RECT pad = m->GetDPIObj()->ScaleRect(info.rcTextPadding);
  os::RECT r{rc.left + pad.left, rc.top + pad.top, rc.right - pad.right, rc.bottom - pad.bottom};
  if (info.bShowHtml) {
    // The HTML link count is a required out-parameter; its result is not used here.
    int links = 0;
    CRenderEngine::DrawHtmlText(dc, m, r, text.GetData(), TextColour(self), nullptr, nullptr, links, info.nFont,
                                info.uTextStyle);
  } else {
    CRenderEngine::DrawText(dc, m, r, text.GetData(), TextColour(self), info.nFont, info.uTextStyle);
  }
}

}  // namespace DuiLib
