// The scrolling item area of a list: stacks the items top to bottom (or, for
// container items of a fixed width, in a grid), sizes its bars for them and
// the header's width, and moves the header's columns with the horizontal
// scroll position so that cells stay under their columns. Made by the list
// only.
//
// Threads: UI thread only.
#pragma once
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

 private:
  void MoveColumns(int dx);

  CListUI* owner_;
};

}  // namespace DuiLib
