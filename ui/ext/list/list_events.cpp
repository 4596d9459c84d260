// The list's keys and wheel.
#include <algorithm>

#include "os/gui/window/defs.h"
#include "os/gui/window/window_api.h"
#include "ui/ext/list/list.h"

namespace DuiLib {

void CListUI::MoveSelectionTo(int target, bool forward) {
  // An unselectable target is replaced by the nearest selectable item in the given direction; when
  // none is found the selection is left untouched.
  if (!IsSelectable(target)) target = FindSelectable(target, forward);
  if (target < 0) return;
  // Clearing first collapses any multi-selection to the single target.
  UnSelectAllItems();
  SelectItem(target, true);
}

void CListUI::DoEvent(UiEvent& event) {
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    if (parent_)
      parent_->DoEvent(event);
    else
      CVerticalLayoutUI::DoEvent(event);
    return;
  }
  if (event.Type == UIEVENT_SETFOCUS || event.Type == UIEVENT_KILLFOCUS) {
    // Focus changes only set the flag and are not passed to the layout.
    focused_ = event.Type == UIEVENT_SETFOCUS;
    return;
  }
  if (event.Type == UIEVENT_KEYDOWN) {
    const int count = GetCount();
    switch (event.chKey) {
      case os::VK_RETURN:
        // Return activates the current item, not every selected one.
        if (cur_sel_ >= 0) {
          if (CControlUI* c = GetItemAt(cur_sel_)) c->Activate();
        }
        return;
      case os::VK_PRIOR:
        PageUp();
        return;
      case os::VK_NEXT:
        PageDown();
        return;
      case os::VK_HOME:
        if (const int first = FindSelectable(0, false); first >= 0) SelectItem(first, true);
        return;
      case os::VK_END:
        // The last item that can take the selection; none keeps it.
        if (const int last = FindSelectable(count - 1, false); last >= 0) SelectItem(last, true);
        return;
      case os::VK_UP:
        if (!selected_.empty()) {
          // Up moves from the topmost selected item; e.g. a selection {3, 5} targets 2, and the
          // result is clamped at 0.
          const int m = *std::min_element(selected_.begin(), selected_.end());
          MoveSelectionTo(std::max(m - 1, 0), false);
        }
        return;
      case os::VK_DOWN:
        if (!selected_.empty()) {
          const int m = *std::max_element(selected_.begin(), selected_.end());
          // Down moves from the lowest selected item; m + 2 > count only when m is the last index,
          // so with 10 items m = 9 stays at 9 and m = 4 targets 5.
          MoveSelectionTo(m + 2 > count ? count - 1 : m + 1, true);
        }
        return;
      case 0x41:  // 'A'
        // GetKeyState is negative while Control is held; without multi-select or Control, 'A'
        // falls through to the layout.
        if (multi_select_ && os::GetKeyState(os::VK_CONTROL) < 0) {
          UnSelectAllItems();
          SelectAllItems();
          return;
        }
        break;
      default:
        break;
    }
  }
  if (event.Type == UIEVENT_SCROLLWHEEL) {
    // The low word of wParam is 0 for up and 1 for down; any other code falls through to the
    // layout.
    const os::WPARAM code = event.wParam & 0xFFFF;
    if (code == 0 || code == 1) {
      const bool up = code == 0;
      // In a single-select list with scroll-select set, the wheel moves the selection by one
      // selectable item instead of scrolling.
      if (scroll_select_ && !multi_select_) {
        const int next = up ? FindSelectable(cur_sel_ - 1, false) : FindSelectable(cur_sel_ + 1, true);
        if (next >= 0) SelectItem(next, true);
      } else if (up) {
        LineUp();
      } else {
        LineDown();
      }
      return;
    }
  }
  CVerticalLayoutUI::DoEvent(event);
}

}  // namespace DuiLib
