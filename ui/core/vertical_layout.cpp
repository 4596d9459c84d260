/*
 * A vertical stack container. SetPos places the non-floating visible children top to bottom in two
 * passes. The first pass adds up fixed heights and counts children whose estimated height is zero,
 * which stretch. The second places each child, gives stretchers an equal share with the last one
 * taking the remainder, applies horizontal alignment and scroll offsets, and reports the content
 * size to ProcessScrollBar.
 */
#include "ui/core/vertical_layout.h"
#include "ui/core/attribute_values.h"

#include <algorithm>


namespace DuiLib {

CControlUI* CVerticalLayoutUI::Create() { return new CVerticalLayoutUI; }

const wchar_t* CVerticalLayoutUI::GetClass() const { return L"VerticalLayoutUI"; }

void* CVerticalLayoutUI::GetInterface(const wchar_t* name) {
  // The name is compared without case; unknown names go to CContainerUI.
  if (CUIString(name).CompareNoCase(L"VerticalLayout") == 0) return static_cast<CVerticalLayoutUI*>(this);
  return CContainerUI::GetInterface(name);
}

void CVerticalLayoutUI::SetSepHeight(int height) { sep_size_ = height; }
// The stored value is unscaled and passes through Scale on every read.
int CVerticalLayoutUI::GetSepHeight() const { return Scale(sep_size_); }

void CVerticalLayoutUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  if (CUIString(name).CompareNoCase(L"sepheight") == 0) {
    SetSepHeight(ParseIntValue(value));
  } else if (!SetSeparatorAttribute(name, value)) {
    CContainerUI::SetAttribute(name, value);
  }
}

void CVerticalLayoutUI::SetPos(os::RECT rc, bool need_invalidate) {
  CControlUI::SetPos(rc, need_invalidate);
  rc = ClientRect();
  // With no children, the scroll bars are told the content size is zero.
  if (items_.GetSize() == 0) {
    ProcessScrollBar(rc, 0, 0);
    return;
  }
  const int padding = GetChildPadding();
  // The scrolled content: the bars' ranges add to the room.
  const bool vbar = Shown(vertical_scroll_bar_), hbar = Shown(horizontal_scroll_bar_);
  // The visible bars' scroll ranges are added, so content is laid out over the whole scrolled
  // area.
  os::SIZE avail{rc.right - rc.left, rc.bottom - rc.top};
  if (hbar) avail.cx += horizontal_scroll_bar_->GetScrollRange();
  if (vbar) avail.cy += vertical_scroll_bar_->GetScrollRange();

  // Measuring pass: the fixed heights, and how many children share the rest.
  int count = 0, adjustables = 0, fixed = 0, needed_width = 0;
  for (int i = 0; i < items_.GetSize(); ++i) {
    CControlUI* child = GetItemAt(i);
    if (!child->IsVisible() || child->IsFloat()) continue;
    const os::RECT p = child->GetPadding();
    const int width_limit = child->GetFixedWidth() > 0 ? child->GetFixedWidth() : child->GetMaxWidth();
    const int height_limit = child->GetFixedHeight() > 0 ? child->GetFixedHeight() : child->GetMaxHeight();
    os::SIZE sz = child->EstimateSize({std::min(avail.cx - p.left - p.right, width_limit), std::min(avail.cy, height_limit)});
    // A zero estimated height marks a stretcher; its padding still counts toward fixed.
    if (sz.cy == 0) {
      ++adjustables;
    } else {
      sz.cy = std::min(std::max(sz.cy, child->GetMinHeight()), child->GetMaxHeight());
    }
    fixed += sz.cy + p.top + p.bottom;
    sz.cx = std::min(std::max({sz.cx, 0, child->GetMinWidth()}), child->GetMaxWidth());
    needed_width = std::max(needed_width, static_cast<int>(sz.cx + p.left + p.right));
    ++count;
  }
  fixed += std::max(0, count - 1) * padding;
  // Example: avail 400, fixed 100 and 2 stretchers give 150 each; a negative result becomes 0.
  const int share = adjustables > 0 ? std::max(0, (avail.cy - fixed) / adjustables) : 0;

  int y = rc.top;
  if (vbar) {
    y -= vertical_scroll_bar_->GetScrollPos();
  } else if (adjustables == 0) {
    if (child_valign_ == kAlignVCenter) {
      y += (avail.cy - fixed) / 2;
    } else if (child_valign_ == kAlignBottom) {
      y += avail.cy - fixed;
    }
  }

  // Placing pass.
  int remaining = avail.cy, remaining_fixed = fixed, adjusted = 0, needed_height = 0;
  bool first = true;
  for (int i = 0; i < items_.GetSize(); ++i) {
    CControlUI* child = GetItemAt(i);
    if (!child->IsVisible()) continue;
    if (child->IsFloat()) {
      // Floating children are placed by SetFloatPos and take no part in the stacking.
      SetFloatPos(i);
      continue;
    }
    const os::RECT p = child->GetPadding();
    remaining -= p.top;
    const int width_limit = std::min(child->GetFixedWidth() > 0 ? child->GetFixedWidth() : child->GetMaxWidth(),
                                     static_cast<int>(avail.cx - p.left - p.right));
    const int height_limit = child->GetFixedHeight() > 0 ? child->GetFixedHeight() : child->GetMaxHeight();
    // What must still fit below this child: its own padding plus the gap before it, except for the
    // first child.
    remaining_fixed -= p.top + p.bottom + (first ? 0 : padding);
    first = false;
    os::SIZE sz = child->EstimateSize({width_limit, std::min(remaining, height_limit)});
    if (sz.cy == 0) {
      ++adjusted;
      // The last stretcher takes what is left instead of the share, so the integer-division
      // leftover lands there.
      sz.cy = adjusted == adjustables ? std::max(0, remaining - remaining_fixed - static_cast<int>(p.bottom)) : share;
      sz.cy = std::min(std::max(sz.cy, child->GetMinHeight()), child->GetMaxHeight());
    } else {
      sz.cy = std::min(std::max(sz.cy, child->GetMinHeight()), child->GetMaxHeight());
      remaining_fixed -= sz.cy;
    }
    sz.cx = std::max(sz.cx, 0);
    // A zero estimated width means the full available width less the horizontal padding.
    if (sz.cx == 0) sz.cx = avail.cx - p.left - p.right;
    sz.cx = std::max(std::min(sz.cx, width_limit), child->GetMinWidth());

    os::RECT place;
    if (child_align_ == kAlignCenter) {
      int x = (rc.left + rc.right) / 2;
      // Centred on the scrolled content: half the range, less the current scroll position.
      if (hbar) x += horizontal_scroll_bar_->GetScrollRange() / 2 - horizontal_scroll_bar_->GetScrollPos();
      place.left = x - sz.cx / 2;
      place.right = place.left + sz.cx;
    } else if (child_align_ == kAlignRight) {
      int x = rc.right;
      if (hbar) x += horizontal_scroll_bar_->GetScrollRange() - horizontal_scroll_bar_->GetScrollPos();
      place.left = x - p.right - sz.cx;
      place.right = x - p.right;
    } else {
      const int x = rc.left - (hbar ? horizontal_scroll_bar_->GetScrollPos() : 0);
      place.left = x + p.left;
      place.right = x + p.left + sz.cx;
    }
    place.top = y + p.top;
    place.bottom = y + p.top + sz.cy;
    child->SetPos(place, false);

    y += sz.cy + padding + p.top + p.bottom;
    needed_height += sz.cy + p.top + p.bottom;
    remaining -= sz.cy + padding + p.bottom;
  }
  // The total height includes the gaps between counted children.
  ProcessScrollBar(rc, needed_width, needed_height + std::max(0, count - 1) * padding);
}

}  // namespace DuiLib
