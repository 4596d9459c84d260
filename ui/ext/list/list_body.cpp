#include "ui/ext/list/list_body.h"

#include <algorithm>

#include "ui/ext/list/list.h"
#include "ui/ext/list/list_header.h"

namespace DuiLib {

namespace {

int ClampHeight(const CControlUI* c, int h) { return std::min(std::max(h, c->GetMinHeight()), c->GetMaxHeight()); }
int ClampWidth(const CControlUI* c, int w) { return std::min(std::max(w, c->GetMinWidth()), c->GetMaxWidth()); }

}  // namespace

int CListBodyUI::GetScrollStepSize() const {
  return owner_ ? owner_->CContainerUI::GetScrollStepSize() : CVerticalLayoutUI::GetScrollStepSize();
}

void CListBodyUI::DoEvent(UiEvent& event) {
  if (!IsMouseEnabled() && IsMouseEvent(event.Type) && owner_) {
    owner_->DoEvent(event);
    return;
  }
  CVerticalLayoutUI::DoEvent(event);
}

void CListBodyUI::SetPos(os::RECT rc, bool need_invalidate) {
  CControlUI::SetPos(rc, need_invalidate);
  rc = InsetRect();
  CScrollBarUI* const vbar = vertical_scroll_bar_;
  CScrollBarUI* const hbar = horizontal_scroll_bar_;
  if (owner_ && owner_->IsFixedScrollbar() && vbar)
    rc.right -= vbar->GetFixedWidth();
  else if (Shown(vbar))
    rc.right -= vbar->GetFixedWidth();
  if (Shown(hbar)) rc.bottom -= hbar->GetFixedHeight();

  os::SIZE available{rc.right - rc.left, rc.bottom - rc.top};
  if (Shown(hbar)) available.cx += hbar->GetScrollRange();

  // Measuring pass.
  int adjustables = 0, fixed = 0, estimated = 0, needed_width = 0;
  for (CControlUI* child : PlacedChildren()) {
    const os::RECT p = child->GetPadding();
    os::SIZE sz = child->EstimateSize(available);
    if (sz.cy == 0)
      ++adjustables;
    else
      sz.cy = ClampHeight(child, sz.cy);
    fixed += sz.cy + p.top + p.bottom;
    sz.cx = ClampWidth(child, std::max<int>(sz.cx, 0));
    needed_width = std::max<int>(needed_width, sz.cx);
    ++estimated;
  }
  fixed += std::max(0, estimated - 1) * child_padding_;

  CListHeaderUI* header = owner_ ? owner_->GetHeader() : nullptr;
  if (header && header->GetCount() > 0) {
    const int width = header->EstimateSize({rc.right - rc.left, rc.bottom - rc.top}).cx;
    needed_width = std::max(width, 0);
    if (Shown(hbar)) {
      os::RECT hp = header->GetPos();
      const int shift = rc.left - hbar->GetScrollPos() - hp.left;
      hp.left += shift;
      hp.right += shift;
      header->SetPos(hp);
    }
  }

  const int expand = adjustables > 0 ? std::max(0, (available.cy - fixed) / adjustables) : 0;
  int y = rc.top, x = rc.left;
  if (Shown(vbar)) y -= vbar->GetScrollPos();
  if (Shown(hbar)) x -= hbar->GetScrollPos();

  // Placing pass.
  int adjusted = 0, remaining = available.cy, fixed_left = fixed, needed_height = 0;
  for (CControlUI* child : PlacedChildren(CPlacedChildren::kPlaceFloats)) {
    const os::RECT p = child->GetPadding();
    remaining -= p.top;
    os::SIZE sz = child->EstimateSize({available.cx, remaining});
    if (sz.cy == 0) {
      ++adjusted;
      sz.cy = adjusted == adjustables ? std::max(0, remaining - p.bottom - fixed_left) : expand;
    } else {
      fixed_left -= sz.cy;
    }
    sz.cy = ClampHeight(child, sz.cy);
    sz.cx = ClampWidth(child, std::max<int>(needed_width, available.cx - p.left - p.right));
    child->SetPos({x + p.left, y + p.top, x + p.left + sz.cx, y + p.top + sz.cy + p.bottom}, true);
    y += sz.cy + p.top + p.bottom + child_padding_;
    needed_height += sz.cy + p.top + p.bottom;
    remaining -= sz.cy + child_padding_ + p.bottom;
  }
  needed_height += std::max(0, estimated - 1) * child_padding_;

  // The horizontal bar comes and goes with the needed width.
  if (hbar) {
    if (needed_width > rc.right - rc.left) {
      if (hbar->IsVisible()) {
        hbar->SetScrollRange(needed_width - (rc.right - rc.left));
      } else {
        hbar->SetVisible(true);
        hbar->SetScrollRange(needed_width - (rc.right - rc.left));
        hbar->SetScrollPos(0);
        rc.bottom -= hbar->GetFixedHeight();
      }
    } else if (hbar->IsVisible()) {
      hbar->SetVisible(false);
      hbar->SetScrollRange(0);
      hbar->SetScrollPos(0);
      rc.bottom += hbar->GetFixedHeight();
    }
  }

  // Container items of a fixed width lay themselves out as a grid.
  if (owner_ && owner_->GetListType() == kListTypeList && items_.GetSize() > 0) {
    CControlUI* first = GetItemAt(0);
    const int w = first->GetFixedWidth();
    if (w > 0) {
      const int columns = (rc.right - rc.left) / w;
      if (columns >= 1) needed_height = first->GetFixedHeight() * ((items_.GetSize() - 1) / columns + 1);
    }
  }
  ProcessScrollBar(rc, needed_width, needed_height);
}

void CListBodyUI::SetScrollPos(os::SIZE pos, bool /*notify*/) {
  int dx = 0, dy = 0;
  if (Shown(vertical_scroll_bar_)) {
    const int old = vertical_scroll_bar_->GetScrollPos();
    vertical_scroll_bar_->SetScrollPos(pos.cy);
    dy = vertical_scroll_bar_->GetScrollPos() - old;
  }
  if (Shown(horizontal_scroll_bar_)) {
    const int old = horizontal_scroll_bar_->GetScrollPos();
    horizontal_scroll_bar_->SetScrollPos(pos.cx);
    dx = horizontal_scroll_bar_->GetScrollPos() - old;
  }
  if (dx != 0 || dy != 0) {
    for (CControlUI* child : PlacedChildren()) {
      os::RECT rc = child->GetPos();
      rc.left -= dx;
      rc.right -= dx;
      rc.top -= dy;
      rc.bottom -= dy;
      child->SetPos(rc, true);
    }
    Invalidate();
  }
  MoveColumns(dx);
}

void CListBodyUI::MoveColumns(int dx) {
  CListHeaderUI* header = owner_ ? owner_->GetHeader() : nullptr;
  if (!header) return;
  ListInfo* info = owner_->GetListInfo();
  info->nColumns = std::min(header->GetCount(), kMaxListColumns);
  const bool hidden = !header->IsVisible();
  if (hidden) {
    for (int i = 0; i < header->GetCount(); ++i) header->GetItemAt(i)->SetInternVisible(true);
  }
  for (int i = 0; i < info->nColumns; ++i) {
    CControlUI* column = header->GetItemAt(i);
    if (!column->IsVisible() || column->IsFloat()) continue;
    os::RECT rc = column->GetPos();
    rc.left -= dx;
    rc.right -= dx;
    column->SetPos(rc);
    info->rcColumn[i] = column->GetPos();
  }
  if (hidden) {
    for (int i = 0; i < header->GetCount(); ++i) header->GetItemAt(i)->SetInternVisible(false);
  }
}

}  // namespace DuiLib
