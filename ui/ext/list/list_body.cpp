/*
 * Lays out the list body's rows and scrolls them without placing every row each time. SetPos runs
 * two passes: it measures the children, then places them while recording each row in rows_. After
 * that it sizes the bars, and the header's width and horizontal position take part. Every change
 * to the children clears that record, so until the next SetPos, ChildrenToPaint and SetScrollPos
 * fall back to the base walk and a full layout. SetScrollPos and SetPos both end by shifting the
 * header's columns and copying their rects into the owner list's ListInfo.
 */
#include "ui/ext/list/list_body.h"

#include <algorithm>
#include <cstdint>

#include "ui/base/coord_limit.h"
#include "ui/ext/list/list.h"
#include "ui/ext/list/list_header.h"

namespace DuiLib {

namespace {

using Wide = std::int64_t;

// The minimum is applied first, then the maximum, so the maximum wins when the two cross.
int ClampHeight(const CControlUI* c, int h) { return std::min(std::max(h, c->GetMinHeight()), c->GetMaxHeight()); }
int ClampWidth(const CControlUI* c, int w) { return std::min(std::max(w, c->GetMinWidth()), c->GetMaxWidth()); }

}  // namespace

int CListBodyUI::GetScrollStepSize() const {
  // The qualified call reaches CContainerUI's version on the owner, not any override CListUI may
  // have.
  return owner_ ? owner_->CContainerUI::GetScrollStepSize() : CVerticalLayoutUI::GetScrollStepSize();
}

void CListBodyUI::DoEvent(UiEvent& event) {
  // With mouse input switched off on the body, mouse events go whole to the owner list, so clicks
  // on rows still reach its selection handling.
  if (!IsMouseEnabled() && IsMouseEvent(event.Type) && owner_) {
    owner_->DoEvent(event);
    return;
  }
  CVerticalLayoutUI::DoEvent(event);
}

bool CListBodyUI::Add(CControlUI* control) {
  // Each change to the rows clears the placement record; ChildrenToPaint and PlaceRow then defer
  // to the base walk until SetPos rebuilds it.
  rows_.Clear();
  return CVerticalLayoutUI::Add(control);
}

bool CListBodyUI::AddAt(CControlUI* control, int index) {
  rows_.Clear();
  return CVerticalLayoutUI::AddAt(control, index);
}

bool CListBodyUI::Remove(CControlUI* control) {
  rows_.Clear();
  return CVerticalLayoutUI::Remove(control);
}

bool CListBodyUI::RemoveAt(int index) {
  rows_.Clear();
  return CVerticalLayoutUI::RemoveAt(index);
}

void CListBodyUI::RemoveAll() {
  rows_.Clear();
  CVerticalLayoutUI::RemoveAll();
}

bool CListBodyUI::SetItemIndex(CControlUI* control, int index) {
  rows_.Clear();
  return CVerticalLayoutUI::SetItemIndex(control, index);
}

os::SIZE CListBodyUI::ShownScrollPos() const {
  // A hidden bar counts as position 0, the same value the rows are placed for in SetPos.
  return {Shown(horizontal_scroll_bar_) ? horizontal_scroll_bar_->GetScrollPos() : 0,
          Shown(vertical_scroll_bar_) ? vertical_scroll_bar_->GetScrollPos() : 0};
}

void CListBodyUI::PlaceRow(CControlUI* row) {
  // When the record is cleared, the row keeps its last place until the next layout.
  if (rows_.Valid()) rows_.PlaceRow(row, ShownScrollPos());
}

void CListBodyUI::SetPos(os::RECT rc, bool need_invalidate) {
  CControlUI::SetPos(rc, need_invalidate);
  rc = InsetRect();
  CScrollBarUI* const vbar = vertical_scroll_bar_;
  CScrollBarUI* const hbar = horizontal_scroll_bar_;
  // When the owner has a fixed scrollbar, the vertical bar's width is reserved even while the bar
  // is hidden, so the rows do not widen and narrow as it comes and goes.
  if (owner_ && owner_->IsFixedScrollbar() && vbar)
    rc.right -= vbar->GetFixedWidth();
  else if (Shown(vbar))
    rc.right -= vbar->GetFixedWidth();
  if (Shown(hbar)) rc.bottom -= hbar->GetFixedHeight();

  const Wide view_width = Wide{rc.right} - rc.left, view_height = Wide{rc.bottom} - rc.top;
  Wide avail_width = view_width;
  // The available width includes the horizontal scroll range, so children may be as wide as the
  // content rather than the view.
  if (Shown(hbar)) avail_width += hbar->GetScrollRange();
  const os::SIZE available{ClampToInt(avail_width), ClampToInt(view_height)};
  const Wide padding = child_padding_;

  // Measuring pass.
  int adjustables = 0, estimated = 0;
  Wide fixed = 0, needed_width = 0;
  // Children that estimate a height of 0 are adjustable and share what the fixed rows leave. The
  // fixed sum takes each row's padding and, below, the child padding between rows (4 rows with
  // padding 2 add 6).
  for (CControlUI* child : PlacedChildren()) {
    const os::RECT p = child->GetPadding();
    os::SIZE sz = child->EstimateSize(available);
    if (sz.cy == 0)
      ++adjustables;
    else
      sz.cy = ClampHeight(child, sz.cy);
    fixed += Wide{sz.cy} + p.top + p.bottom;
    sz.cx = ClampWidth(child, std::max<int>(sz.cx, 0));
    needed_width = std::max<Wide>(needed_width, sz.cx);
    ++estimated;
  }
  fixed += std::max(0, estimated - 1) * padding;

  CListHeaderUI* header = owner_ ? owner_->GetHeader() : nullptr;
  if (header && header->GetCount() > 0) {
    const int width = header->EstimateSize({ClampToInt(view_width), ClampToInt(view_height)}).cx;
    // A header with items sets the needed width outright, replacing the widest row.
    needed_width = std::max(width, 0);
    if (Shown(hbar)) {
      os::RECT hp = header->GetPos();
      // The header is moved so that its left edge sits at rc.left minus the horizontal position,
      // e.g. at 10 - 50 = -40 for a scroll of 50.
      const Wide shift = Wide{rc.left} - hbar->GetScrollPos() - hp.left;
      hp.left = ClampCoord(hp.left + shift);
      hp.right = ClampCoord(hp.right + shift);
      header->SetPos(hp);
    }
  }

  // The leftover height is split evenly, and a negative share becomes 0: a view of 300 with 100
  // fixed and 2 adjustables gives 100 each.
  const Wide expand = adjustables > 0 ? std::max<Wide>(0, (view_height - fixed) / adjustables) : 0;
  Wide y = rc.top, x = rc.left;
  if (Shown(vbar)) y -= vbar->GetScrollPos();
  if (Shown(hbar)) x -= hbar->GetScrollPos();

  // Placing pass; each row is recorded with the place it took.
  rows_.Begin(ShownScrollPos());
  // One float marker is recorded if any child floats; the loop stops at the first.
  for (int i = 0; i < items_.GetSize(); ++i) {
    if (ChildAt(i)->IsFloat()) {
      rows_.AddFloat();
      break;
    }
  }
  int adjusted = 0;
  Wide remaining = view_height, fixed_left = fixed, needed_height = 0;
  const CPlacedChildren walk = PlacedChildren(CPlacedChildren::kPlaceFloats);
  for (auto it = walk.begin(); it != std::default_sentinel; ++it) {
    CControlUI* const child = *it;
    const os::RECT p = child->GetPadding();
    remaining -= p.top;
    os::SIZE sz = child->EstimateSize({available.cx, ClampToInt(remaining)});
    if (sz.cy == 0) {
      ++adjusted;
      // The last adjustable row takes what is actually left instead of the even share, which
      // absorbs rounding from the division.
      sz.cy = ClampToInt(adjusted == adjustables ? std::max<Wide>(0, remaining - p.bottom - fixed_left) : expand);
    } else {
      fixed_left -= sz.cy;
    }
    sz.cy = ClampHeight(child, sz.cy);
    // Every row gets the larger of the needed width and the available width less its padding, so
    // all rows span the same width.
    sz.cx = ClampWidth(child, ClampToInt(std::max<Wide>(needed_width, avail_width - p.left - p.right)));
    const Wide left = x + p.left, top = y + p.top;
    child->SetPos({ClampCoord(left), ClampCoord(top), ClampCoord(left + sz.cx), ClampCoord(top + sz.cy + p.bottom)},
                  true);
    rows_.Add(child, it.index());
    y += Wide{sz.cy} + p.top + p.bottom + padding;
    needed_height += Wide{sz.cy} + p.top + p.bottom;
    remaining -= sz.cy + padding + p.bottom;
  }
  needed_height += std::max(0, estimated - 1) * padding;

  // The horizontal bar comes and goes with the needed width.
  if (hbar) {
    // When the bar first appears, its position is reset to 0 and its height is taken from the
    // view. For example, needed 800 against a view of 600 gives a range of 200.
    if (needed_width > view_width) {
      const int range = ClampCoord(needed_width - view_width);
      if (hbar->IsVisible()) {
        hbar->SetScrollRange(range);
      } else {
        hbar->SetVisible(true);
        hbar->SetScrollRange(range);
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
      if (columns >= 1) needed_height = Wide{first->GetFixedHeight()} * ((items_.GetSize() - 1) / columns + 1);
    }
  }
  ProcessScrollBar(rc, ClampCoord(needed_width), ClampCoord(needed_height));
}

void CListBodyUI::ChildrenToPaint(const os::RECT& paint, int* first, int* last) const {
  // When the record cannot answer, the base class picks the children to paint.
  if (!rows_.ChildRange(paint.top, paint.bottom, ShownScrollPos(), first, last)) {
    CVerticalLayoutUI::ChildrenToPaint(paint, first, last);
  }
}

// The notify flag is ignored. With a valid record, only rows that meet the view before or after
// the move are placed.
void CListBodyUI::SetScrollPos(os::SIZE pos, bool /*notify*/) {
  const os::SIZE from = ShownScrollPos();
  if (Shown(vertical_scroll_bar_)) vertical_scroll_bar_->SetScrollPos(pos.cy);
  if (Shown(horizontal_scroll_bar_)) horizontal_scroll_bar_->SetScrollPos(pos.cx);
  const os::SIZE to = ShownScrollPos();
  int dx = to.cx - from.cx;
  if (dx != 0 || to.cy != from.cy) {
    if (rows_.Valid()) {
      const os::RECT view = ClientRect();
      rows_.PlaceMeeting(view.top, view.bottom, from, to);
    } else {
      // The rows changed since the last layout: they are laid out for the
      // new position, the header with them.
      SetPos(pos_, true);
      // The full SetPos has already placed the header for the new position, so the columns are not
      // shifted a second time.
      dx = 0;
    }
    Invalidate();
  }
  // This runs even without a change; with dx 0 it only refreshes the column rects.
  MoveColumns(dx);
}

// Columns that are hidden or floating keep their position and their old rect. A hidden header's
// items are made visible for the duration, so their rects can still be moved and read.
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
