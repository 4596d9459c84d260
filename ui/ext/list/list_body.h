// The scrolling item area of a list: stacks the items top to bottom (or, for
// container items of a fixed width, in a grid), sizes its bars for them and
// the header's width, and moves the header's columns with the horizontal
// scroll position so that cells stay under their columns. Made by the list
// only.
//
// A scroll positions the rows that meet the view before or after it, not
// every row, and a paint walks the rows that meet it (placed_rows.h): their
// cost follows the rows shown, not the row count. A row out of view may keep an older place until it is asked for
// (PlaceRow) or the next layout. Sums of the layout are kept in 64 bits
// (ui/base/coord_limit.h).
//
// Threads: UI thread only.
#pragma once
#include "ui/ext/list/placed_rows.h"
#include "ui/layout/vertical_layout.h"

namespace DuiLib {

class CListUI;

class CListBodyUI : public CVerticalLayoutUI {
 public:
  explicit CListBodyUI(CListUI* owner) : owner_(owner) {}

  void SetPos(os::RECT rc, bool need_invalidate = true) override;
  void DoEvent(UiEvent& event) override;
  // Moves the items by the change and the header's columns with the
  // horizontal position, refreshing the list's column rects.
  void SetScrollPos(os::SIZE pos, bool notify = true) override;
  // The owner list's step, its own without owner.
  int GetScrollStepSize() const override;
  // Changes to the rows forget the rows' record until the next layout.
  bool Add(CControlUI* control) override;
  bool AddAt(CControlUI* control, int index) override;
  bool Remove(CControlUI* control) override;
  bool RemoveAt(int index) override;
  void RemoveAll() override;
  bool SetItemIndex(CControlUI* control, int index) override;

  // Brings a row's position up to date with the scroll position (a row out
  // of view may lag behind it).
  void PlaceRow(CControlUI* row);

 private:
  void MoveColumns(int dx);
  // The rows that meet the rect.
  void ChildrenToPaint(const os::RECT& paint, int* first, int* last) const override;
  // The scroll position the rows are placed for (0 for a hidden bar).
  os::SIZE ShownScrollPos() const;

  CListUI* owner_;
  CPlacedRows rows_;
};

}  // namespace DuiLib
