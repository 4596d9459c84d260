// The container's scroll bars: creating them, the scroll position and its
// steps, and showing and placing the bars for the content's size.
#include <algorithm>

#include "os/gui/window/window_api.h"
#include "ui/core/paint_manager.h"
#include "ui/layout/container.h"

namespace DuiLib {

// The inset comes through GetInset, so a derived container's override decides the value used; the
// scroll bars are not taken off here.
os::RECT CContainerUI::InsetRect() const {
  os::RECT rc = pos_;
  const os::RECT inset = GetInset();
  rc.left += inset.left;
  rc.top += inset.top;
  rc.right -= inset.right;
  rc.bottom -= inset.bottom;
  return rc;
}

// Bars count only when shown, so a created but hidden bar leaves its width or height to the
// children. With a 200-wide inset rect and a shown 16-wide vertical bar, the client is 184 wide.
os::RECT CContainerUI::ClientRect() const {
  os::RECT rc = InsetRect();
  if (Shown(vertical_scroll_bar_)) rc.right -= vertical_scroll_bar_->GetFixedWidth();
  if (Shown(horizontal_scroll_bar_)) rc.bottom -= horizontal_scroll_bar_->GetFixedHeight();
  return rc;
}

// Example: a client from top 0 to 300 with the vertical bar at 50 of range 200 gives top -50 and
// bottom 450, the 500 pixels of content shifted by the scroll.
os::RECT CContainerUI::ScrolledRect(os::RECT rc) const {
  if (Shown(vertical_scroll_bar_)) {
    rc.top -= vertical_scroll_bar_->GetScrollPos();
    rc.bottom = rc.bottom - vertical_scroll_bar_->GetScrollPos() + vertical_scroll_bar_->GetScrollRange();
  }
  if (Shown(horizontal_scroll_bar_)) {
    rc.left -= horizontal_scroll_bar_->GetScrollPos();
    rc.right = rc.right - horizontal_scroll_bar_->GetScrollPos() + horizontal_scroll_bar_->GetScrollRange();
  }
  return rc;
}

os::RECT CContainerUI::GetClientPos() const { return ScrolledRect(ClientRect()); }

// ---- Position and steps ---------------------------------------------------------

os::SIZE CContainerUI::GetScrollPos() const {
  return {Shown(horizontal_scroll_bar_) ? horizontal_scroll_bar_->GetScrollPos() : 0,
          Shown(vertical_scroll_bar_) ? vertical_scroll_bar_->GetScrollPos() : 0};
}

os::SIZE CContainerUI::GetScrollRange() const {
  return {Shown(horizontal_scroll_bar_) ? horizontal_scroll_bar_->GetScrollRange() : 0,
          Shown(vertical_scroll_bar_) ? vertical_scroll_bar_->GetScrollRange() : 0};
}

// Each bar clamps the request to [0, range], so dx and dy are the moves that really happened: at
// 150 of range 200, a request for 300 gives dy 50. A coordinate whose bar is missing or hidden
// stays put.
void CContainerUI::SetScrollPos(os::SIZE pos, bool notify) {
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
  // Nothing moved, so the children are not touched and no notification is sent, as when a key is
  // pressed again at an end.
  if (dx == 0 && dy == 0) return;
  // Only visible non-float children are shifted, against the scroll: scrolling down by 50 moves
  // them 50 up. Float children keep their place.
  for (CControlUI* child : PlacedChildren()) {
    os::RECT rc = child->GetPos();
    rc.left -= dx;
    rc.right -= dx;
    rc.top -= dy;
    rc.bottom -= dy;
    child->SetPos(rc, true);
  }
  Invalidate();
  // Example: with a line size of 20, position 0 sends 1 and position 45 sends 3.
  if (vertical_scroll_bar_ && manager_ && notify) {
    const int line = vertical_scroll_bar_->GetLineSize();
    manager_->SendNotify(this, L"scroll", static_cast<os::WPARAM>((vertical_scroll_bar_->GetScrollPos() + line) / line),
                         0);
  }
}

void CContainerUI::SetScrollStepSize(int size) {
  // Zero and negative sizes are ignored, so once a step is set this call cannot bring back the
  // default line.
  if (size > 0) scroll_step_size_ = size;
}

// Stored unscaled and returned through Scale; the line methods treat a result of 0 as no step set.
int CContainerUI::GetScrollStepSize() const { return Scale(scroll_step_size_); }

// A relative move; SetScrollPos clamps it and notifies.
void CContainerUI::ScrollBy(int dx, int dy) {
  const os::SIZE sz = GetScrollPos();
  SetScrollPos({sz.cx + dx, sz.cy + dy});
}

int CContainerUI::VerticalLine() const {
  if (const int step = GetScrollStepSize()) return step;
  // Example: with no step and a default font 16 pixels high, a line is 24.
  return manager_ ? manager_->GetDefaultFontInfo()->tm.tmHeight + 8 : 8;
}

int CContainerUI::HorizontalLine() const {
  if (const int step = GetScrollStepSize()) return step;
  return 8;
}

int CContainerUI::VerticalPage() const {
  // The inset as stored, unscaled, as the page step has always used it.
  int page = pos_.bottom - pos_.top - inset_.top - inset_.bottom;
  if (Shown(horizontal_scroll_bar_)) page -= horizontal_scroll_bar_->GetFixedHeight();
  return page;
}

// A page is the client width: a 300-wide control with insets of 10 and 10 and a shown 16-wide
// vertical bar pages by 264.
int CContainerUI::HorizontalPage() const {
  const os::RECT inset = GetInset();
  int page = pos_.right - pos_.left - inset.left - inset.right;
  if (Shown(vertical_scroll_bar_)) page -= vertical_scroll_bar_->GetFixedWidth();
  return page;
}

void CContainerUI::LineUp() { ScrollBy(0, -VerticalLine()); }
void CContainerUI::LineDown() { ScrollBy(0, VerticalLine()); }
void CContainerUI::PageUp() { ScrollBy(0, -VerticalPage()); }
void CContainerUI::PageDown() { ScrollBy(0, VerticalPage()); }
void CContainerUI::HomeUp() { SetScrollPos({GetScrollPos().cx, 0}); }

void CContainerUI::EndDown() {
  // The window's pending paint is done before the move; the target is the vertical range, which is
  // the bottom end of the position.
  if (manager_) os::UpdateWindow(manager_->GetPaintWindow());
  SetScrollPos({GetScrollPos().cx, GetScrollRange().cy});
}

void CContainerUI::LineLeft() { ScrollBy(-HorizontalLine(), 0); }
void CContainerUI::LineRight() { ScrollBy(HorizontalLine(), 0); }
void CContainerUI::PageLeft() { ScrollBy(-HorizontalPage(), 0); }
void CContainerUI::PageRight() { ScrollBy(HorizontalPage(), 0); }
void CContainerUI::HomeLeft() { SetScrollPos({0, GetScrollPos().cy}); }

void CContainerUI::EndRight() {
  if (manager_) os::UpdateWindow(manager_->GetPaintWindow());
  SetScrollPos({GetScrollRange().cx, GetScrollPos().cy});
}

// ---- The bars -------------------------------------------------------------------

void CContainerUI::EnableScrollBar(bool enable_vertical, bool enable_horizontal) {
  // Builds one bar with this container as owner, so its steps come back here. The manager is set
  // without a parent and without init; defaults and the show flag are applied only when a manager
  // exists.
  const auto make = [this](bool horizontal) {
    auto* bar = new CScrollBarUI;
    if (horizontal) bar->SetHorizontal(true);
    bar->SetOwner(this);
    bar->SetManager(manager_, nullptr, false);
    if (manager_) {
      if (const wchar_t* defaults = manager_->GetDefaultAttributeList(horizontal ? L"HScrollBar" : L"VScrollBar")) {
        bar->ApplyAttributeList(defaults);
      }
      bar->SetShowScrollBar(show_scrollbar_);
    }
    return bar;
  };
  // An existing bar is kept with its position and style; only a change in the bars asked for
  // creates or deletes one.
  if (enable_vertical && !vertical_scroll_bar_) {
    vertical_scroll_bar_ = make(false);
  } else if (!enable_vertical && vertical_scroll_bar_) {
    delete vertical_scroll_bar_;
    vertical_scroll_bar_ = nullptr;
  }
  if (enable_horizontal && !horizontal_scroll_bar_) {
    horizontal_scroll_bar_ = make(true);
  } else if (!enable_horizontal && horizontal_scroll_bar_) {
    delete horizontal_scroll_bar_;
    horizontal_scroll_bar_ = nullptr;
  }
  // The bar set changed, so the layout must run again to give the children room or take it back.
  NeedUpdate();
}

CScrollBarUI* CContainerUI::GetVerticalScrollBar() const { return vertical_scroll_bar_; }
CScrollBarUI* CContainerUI::GetHorizontalScrollBar() const { return horizontal_scroll_bar_; }

void CContainerUI::SetFixedScrollbar(bool fixed) {
  fixed_scrollbar_ = fixed;
  Invalidate();
}

void CContainerUI::SetShowScrollbar(bool show) {
  show_scrollbar_ = show;
  if (vertical_scroll_bar_) vertical_scroll_bar_->SetShowScrollBar(show);
  if (horizontal_scroll_bar_) horizontal_scroll_bar_->SetShowScrollBar(show);
}

void CContainerUI::ProcessScrollBar(os::RECT rc, int cx_required, int cy_required) {
  // Lays the container out again as a bar appeared or went; the count
  // tells nested calls that they run inside such a relayout.
  const auto relayout = [this] {
    ++scroll_relayouts_;
    SetPos(pos_, true);
    --scroll_relayouts_;
  };
  // Returns false when a relayout ran: the rectangle it was given is stale.
  const auto process = [&](CScrollBarUI* bar, bool horizontal) {
    if (!bar) return true;
    // Example: rc 300 high and content 500 high give an overflow of 200, the range the vertical
    // bar needs.
    const int available = horizontal ? rc.right - rc.left : rc.bottom - rc.top;
    const int required = horizontal ? cx_required : cy_required;
    const int overflow = required - available;
    // A hidden bar appears as soon as content overflows, starting at the top of its range.
    if (!bar->IsVisible()) {
      if (overflow <= 0) return true;
      bar->SetVisible(true);
      bar->SetScrollRange(overflow);
      bar->SetScrollPos(0);
      relayout();
      return false;
    }
    // Inside a relayout that a bar change started, the bar stays shown; below it gets range 0 once
    // the overflow is gone.
    if (overflow <= 0 && scroll_relayouts_ == 0) {
      bar->SetVisible(false);
      bar->SetScrollPos(0);
      bar->SetScrollRange(0);
      relayout();
      return false;
    }
    // The bar sits just outside rc, on its right or bottom edge, so rc is the area without the
    // bar.
    const os::RECT place = horizontal ? os::RECT{rc.left, rc.bottom, rc.right, rc.bottom + bar->GetFixedHeight()}
                                      : os::RECT{rc.right, rc.top, rc.right + bar->GetFixedWidth(), rc.bottom};
    bar->SetPos(place, true);
    const int range = std::max(overflow, 0);
    if (bar->GetScrollRange() != range) {
      const int old = bar->GetScrollPos();
      bar->SetScrollRange(range);
      // The bar clamps its position to a smaller range, e.g. from 150 to 100 when the range drops
      // to 100; the children were placed for 150, so the container is laid out again.
      if (bar->GetScrollPos() < old) {
        relayout();
        return false;
      }
    }
    return true;
  };
  // The horizontal bar goes first; if it started a relayout, rc and the sizes given here are stale
  // and the vertical bar is not processed with them.
  if (!process(horizontal_scroll_bar_, true)) return;
  process(vertical_scroll_bar_, false);
}

}  // namespace DuiLib
