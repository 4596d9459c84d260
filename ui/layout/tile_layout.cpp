/*
 * Lays the children out in a grid of equal-width cells, one row at a time. At the start of each
 * row it estimates that row's tiles to find the row's height, then centres each child in its cell
 * and moves the cursor on. The scroll positions shift the grid's origin, and the total content
 * height goes to ProcessScrollBar.
 */
#include "ui/layout/tile_layout.h"

#include <algorithm>

#include "ui/base/attribute_values.h"

namespace DuiLib {
namespace {

os::SIZE Clamp(os::SIZE sz, const CControlUI& c) {
  sz.cx = std::min(std::max(sz.cx, c.GetMinWidth()), c.GetMaxWidth());
  sz.cy = std::min(std::max(sz.cy, c.GetMinHeight()), c.GetMaxHeight());
  return sz;
}

}  // namespace

CControlUI* CTileLayoutUI::Create() { return new CTileLayoutUI; }

const wchar_t* CTileLayoutUI::GetClass() const { return L"TileLayoutUI"; }

void* CTileLayoutUI::GetInterface(const wchar_t* name) {
  if (CUIString(name).CompareNoCase(L"TileLayout") == 0) return static_cast<CTileLayoutUI*>(this);
  return CContainerUI::GetInterface(name);
}

os::SIZE CTileLayoutUI::GetItemSize() const { return ScaleSize(item_size_); }

void CTileLayoutUI::SetItemSize(os::SIZE size) {
  if (item_size_.cx != size.cx || item_size_.cy != size.cy) {
    item_size_ = size;
    // Only a changed size asks for a new layout.
    NeedUpdate();
  }
}

void CTileLayoutUI::SetColumns(int columns) {
  if (columns <= 0) return;
  columns_ = columns;
  NeedUpdate();
}

void CTileLayoutUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  const CUIString n(name);
  if (n.CompareNoCase(L"itemsize") == 0) {
    SetItemSize(ParseSizeValue(value));
  } else if (n.CompareNoCase(L"columns") == 0) {
    SetColumns(ParseIntValue(value));
  } else {
    CContainerUI::SetAttribute(name, value);
  }
}

void CTileLayoutUI::SetPos(os::RECT rc, bool need_invalidate) {
  CControlUI::SetPos(rc, need_invalidate);
  rc = ClientRect();
  if (items_.GetSize() == 0) {
    // With no children the scroll bars are still updated, with a content height of 0.
    ProcessScrollBar(rc, 0, 0);
    return;
  }
  const bool vbar = Shown(vertical_scroll_bar_), hbar = Shown(horizontal_scroll_bar_);
  const int width = rc.right - rc.left;
  const os::SIZE item = GetItemSize();
  // A set item width replaces the stored column count at every layout. Example: a width of 500 and
  // an item width of 120 give 4 columns; a width below the item width gives 0, which is then taken
  // as 1.
  if (item.cx > 0) columns_ = width / item.cx;
  if (columns_ == 0) columns_ = 1;
  // With a horizontal bar, the columns share its scroll range plus the visible width.
  const int column_width = (hbar ? horizontal_scroll_bar_->GetScrollRange() + width : width) / columns_;
  const int padding = GetChildPadding();
  const int half = child_padding_ / 2;

  // The origin moves back by the scroll positions, so the tiles scroll with the bars.
  const os::POINT origin{rc.left - (hbar ? horizontal_scroll_bar_->GetScrollPos() : 0),
                         rc.top - (vbar ? vertical_scroll_bar_->GetScrollPos() : 0)};
  os::POINT cell = origin;
  int row_height = 0, placed = 0, needed_height = 0;
  const CPlacedChildren children = PlacedChildren(CPlacedChildren::kPlaceFloats);
  for (auto it = children.begin(); it != children.end(); ++it) {
    CControlUI* child = *it;
    const bool row_start = placed % columns_ == 0;
    const bool row_end = (placed + 1) % columns_ == 0;
    if (row_start) {
      // The row is as high as its tallest tile.
      int k = 0;
      // The row is measured from this child's index for at most columns_ tiles. Each tile is
      // offered its column width less its padding, and a height of 9999.
      for (CControlUI* tile : PlacedChildren(CPlacedChildren::kSkipFloats, it.index())) {
        if (k == columns_) break;
        const os::RECT p = tile->GetPadding();
        const bool edge = k == 0 || (k + 1) % columns_ == 0;
        int offered = column_width - p.left - p.right - (edge ? half : padding);
        offered = std::min(std::max(offered, tile->GetMinWidth()), tile->GetMaxWidth());
        const os::SIZE sz = Clamp(tile->EstimateSize({offered, 9999}), *tile);
        row_height = std::max(row_height, static_cast<int>(sz.cy + p.top + p.bottom));
        ++k;
      }
    }
    const os::RECT p = child->GetPadding();
    os::RECT cell_rect{cell.x + p.left + half, cell.y + p.top, cell.x + column_width - p.right - half,
                       cell.y + row_height};
    // Each cell is inset by half the child padding on both sides, which leaves one full padding
    // between neighbours; the first and last columns drop that inset on their outer edges.
    if (row_start) cell_rect.left -= half;
    if (row_end) cell_rect.right += half;
    os::SIZE sz = child->EstimateSize({cell_rect.right - cell_rect.left, cell_rect.bottom - cell_rect.top});
    if (sz.cx == 0) sz.cx = cell_rect.right - cell_rect.left;
    if (sz.cy == 0) sz.cy = cell_rect.bottom - cell_rect.top;
    sz = Clamp(sz, *child);
    // Example: a cell spanning 0..125 and a child 100 wide give left = 12.
    const int left = (cell_rect.left + cell_rect.right - sz.cx) / 2;
    const int top = (cell_rect.top + cell_rect.bottom - sz.cy) / 2;
    child->SetPos({left, top, left + sz.cx, top + sz.cy}, true);

    // The content height is the bottom of the latest cell measured from the top, with the vertical
    // scroll position added back so that it does not depend on scrolling.
    needed_height = cell_rect.bottom - rc.top + (vbar ? vertical_scroll_bar_->GetScrollPos() : 0);
    ++placed;
    if (row_end) {
      cell.x = origin.x;
      // The next row starts one child padding below this row's tallest tile.
      cell.y += row_height + padding;
      row_height = 0;
    } else {
      cell.x += column_width;
    }
  }
  ProcessScrollBar(rc, 0, needed_height);
}

}  // namespace DuiLib
