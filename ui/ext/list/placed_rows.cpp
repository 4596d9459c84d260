/*
 * Records where each body row was placed at the last layout and, when the view scrolls,
 * repositions only the rows that meet the view. Begin starts a record at the layout's scroll
 * position, and Add then takes the rows in child order. Range turns a band of the view into layout
 * coordinates and uses binary search while the rows' tops never decrease. Place moves a row by the
 * scroll difference since layout, and PlaceMeeting, PlaceRow and ChildRange build on these two.
 */
#include "ui/ext/list/placed_rows.h"

#include <algorithm>

#include "ui/core/control.h"

namespace DuiLib {

void CPlacedRows::Clear() {
  rows_.clear();
  max_bottoms_.clear();
  valid_ = false;
}

void CPlacedRows::Begin(os::SIZE scroll) {
  Clear();
  placed_at_ = scroll;
  ordered_ = true;
  floats_ = false;
  valid_ = true;
}

void CPlacedRows::Add(CControlUI* row, int index) {
  const os::RECT rect = row->GetPos();
  // A single top that goes back up marks the record unordered, and Range then returns every row.
  if (!rows_.empty() && rect.top < rows_.back().rect.top) ordered_ = false;
  // The running maximum of bottoms never decreases, which upper_bound needs; a tall early row
  // keeps later short rows as candidates.
  max_bottoms_.push_back(std::max<std::int64_t>(max_bottoms_.empty() ? rect.bottom : max_bottoms_.back(), rect.bottom));
  rows_.push_back({row, index, rect});
}

void CPlacedRows::Range(int top, int bottom, os::SIZE scroll, std::size_t* first, std::size_t* last) const {
  if (!ordered_) {
    *first = 0;
    *last = rows_.size();
    return;
  }
  // The band seen from the layout's scroll position.
  const std::int64_t d = std::int64_t{scroll.cy} - placed_at_.cy;
  // The band is shifted into layout coordinates. Example: placed at cy 0 and now at cy 300, the
  // view band [0,400) becomes [300,700).
  const std::int64_t band_top = top + d, band_bottom = bottom + d;
  *first = static_cast<std::size_t>(std::upper_bound(max_bottoms_.begin(), max_bottoms_.end(), band_top) -
                                    max_bottoms_.begin());
  *last = static_cast<std::size_t>(
      std::lower_bound(rows_.begin(), rows_.end(), band_bottom,
                       [](const Row& row, std::int64_t value) { return row.rect.top < value; }) -
      rows_.begin());
  *last = std::max(*first, *last);
}

void CPlacedRows::Place(const Row& row, os::SIZE scroll) const {
  // Example: a row laid out at top 500 with cy 0 goes to top 200 at cy 300.
  const int dx = scroll.cx - placed_at_.cx, dy = scroll.cy - placed_at_.cy;
  row.control->SetPos({row.rect.left - dx, row.rect.top - dy, row.rect.right - dx, row.rect.bottom - dy}, true);
}

void CPlacedRows::PlaceMeeting(int top, int bottom, os::SIZE from, os::SIZE to) const {
  std::size_t a0 = 0, a1 = 0, b0 = 0, b1 = 0;
  Range(top, bottom, from, &a0, &a1);
  Range(top, bottom, to, &b0, &b1);
  // When the rows meeting the view before and after the scroll do not overlap, both sets are
  // placed and the rows between them are left alone; otherwise their union is placed.
  if (a1 < b0 || b1 < a0) {
    for (std::size_t i = a0; i < a1; ++i) Place(rows_[i], to);
    for (std::size_t i = b0; i < b1; ++i) Place(rows_[i], to);
    return;
  }
  for (std::size_t i = std::min(a0, b0), end = std::max(a1, b1); i < end; ++i) Place(rows_[i], to);
}

bool CPlacedRows::PlaceRow(CControlUI* row, os::SIZE scroll) const {
  // A linear search by control pointer.
  for (const Row& r : rows_) {
    if (r.control != row) continue;
    Place(r, scroll);
    return true;
  }
  return false;
}

}  // namespace DuiLib

namespace DuiLib {

bool CPlacedRows::ChildRange(int top, int bottom, os::SIZE scroll, int* first, int* last) const {
  // Float children or unordered rows give no narrowing, and the caller then has to walk every
  // child.
  if (!valid_ || floats_ || !ordered_) return false;
  std::size_t a = 0, b = 0;
  Range(top, bottom, scroll, &a, &b);
  if (a >= b) {
    *first = *last = 0;
  } else {
    *first = rows_[a].index;
    *last = rows_[b - 1].index + 1;
  }
  return true;
}

}  // namespace DuiLib
