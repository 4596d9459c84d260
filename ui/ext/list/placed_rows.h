// The rows a list body placed at its last layout, each with the rect it
// took and the scroll position it was placed at, so that a scroll finds the
// rows that meet the view without walking every row.
//
// A scroll positions only the rows that meet the view before or after it;
// the others keep the place they had. That is sound because a row that does
// not meet the view stays outside it: every row inside the view is always
// at its true place, and a row out of view is brought up to date when one
// asks for it (PlaceRow) or at the next layout. Rows stacked top to bottom
// (tops never decreasing, grids of container items included) are found by
// binary search over their tops and over the running maximum of their
// bottoms; any other order makes every row a candidate.
//
// The record is only good until the body's rows change: adding, moving or
// removing a row forgets it (Clear) until the next layout.
//
// Threads: UI thread only, as the body.
#pragma once
#include <cstdint>
#include <vector>

#include "os/gui/types.h"

namespace DuiLib {

class CControlUI;

class CPlacedRows {
 public:
  // Forgets the rows; Valid() is false until the next layout.
  void Clear();
  // A layout starts at the scroll position.
  void Begin(os::SIZE scroll);
  // Records a row, the body's child at the index, after it took its place;
  // float children are noted apart.
  void Add(CControlUI* row, int index);
  void AddFloat() { floats_ = true; }
  bool Valid() const { return valid_; }

  // Places every row that meets the band [top, bottom) of the view at the
  // scroll position `from` or at `to` where it belongs at `to`
  // (SetPos(..., true)).
  void PlaceMeeting(int top, int bottom, os::SIZE from, os::SIZE to) const;
  // Places the row where it belongs at the scroll position; false when it
  // is not recorded.
  bool PlaceRow(CControlUI* row, os::SIZE scroll) const;
  // The child indexes [*first, *last) of the rows that meet the band
  // [top, bottom) at the scroll position; false (nothing narrowed) when
  // the record is not good or float children lie among the rows.
  bool ChildRange(int top, int bottom, os::SIZE scroll, int* first, int* last) const;

 private:
  struct Row {
    CControlUI* control;
    int index;      // in the body's child list
    os::RECT rect;  // at the layout's scroll position
  };
  // The first row and one past the last row that may meet the band at the
  // scroll position.
  void Range(int top, int bottom, os::SIZE scroll, std::size_t* first, std::size_t* last) const;
  void Place(const Row& row, os::SIZE scroll) const;

  std::vector<Row> rows_;
  std::vector<std::int64_t> max_bottoms_;  // the largest bottom up to each row
  os::SIZE placed_at_{};
  bool ordered_ = true;
  bool floats_ = false;
  bool valid_ = false;
};

}  // namespace DuiLib
