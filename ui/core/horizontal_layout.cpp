/*
 * Lays out children from left to right. SetPos measures the visible, non-floating children, shares
 * the width left after the fixed ones among those whose estimate is zero, then places each child
 * and reports the total size to the scroll bars. Floating children are left out of the measuring
 * and are placed by SetFloatPos.
 */
#include "ui/core/horizontal_layout.h"
#include "ui/core/attribute_values.h"

#include <algorithm>


namespace DuiLib {

CControlUI* CHorizontalLayoutUI::Create() { return new CHorizontalLayoutUI; }

const wchar_t* CHorizontalLayoutUI::GetClass() const { return L"HorizontalLayoutUI"; }

void* CHorizontalLayoutUI::GetInterface(const wchar_t* name) {
  // The name is compared without case, and any other name goes to the container.
  if (CUIString(name).CompareNoCase(L"HorizontalLayout") == 0) return static_cast<CHorizontalLayoutUI*>(this);
  return CContainerUI::GetInterface(name);
}

void CHorizontalLayoutUI::SetSepWidth(int width) { sep_size_ = width; }
// The width is stored unscaled, and the getter applies Scale on each call.
int CHorizontalLayoutUI::GetSepWidth() const { return Scale(sep_size_); }

void CHorizontalLayoutUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  if (CUIString(name).CompareNoCase(L"sepwidth") == 0) {
    SetSepWidth(ParseIntValue(value));
  } else if (!SetSeparatorAttribute(name, value)) {
    CContainerUI::SetAttribute(name, value);
  }
}

void CHorizontalLayoutUI::SetPos(os::RECT rc, bool need_invalidate) {
  CControlUI::SetPos(rc, need_invalidate);
  rc = ClientRect();
  if (items_.GetSize() == 0) {
    // With no children the scroll bars still get a content size of zero.
    ProcessScrollBar(rc, 0, 0);
    return;
  }
  const int padding = GetChildPadding();
  // Only the vertical bar's range adds to the room; the width stays the
  // client's, so that children fill it rather than the scrolled width.
  const bool vbar = Shown(vertical_scroll_bar_), hbar = Shown(horizontal_scroll_bar_);
  os::SIZE avail{rc.right - rc.left, rc.bottom - rc.top};
  if (vbar) avail.cy += vertical_scroll_bar_->GetScrollRange();

  // Measuring pass: the fixed widths, and how many children share the rest.
  int count = 0, adjustables = 0, fixed = 0, needed_height = 0;
  for (int i = 0; i < items_.GetSize(); ++i) {
    CControlUI* child = GetItemAt(i);
    if (!child->IsVisible() || child->IsFloat()) continue;
    const os::RECT p = child->GetPadding();
    const int width_limit = child->GetFixedWidth() > 0 ? child->GetFixedWidth() : child->GetMaxWidth();
    const int height_limit = child->GetFixedHeight() > 0 ? child->GetFixedHeight() : child->GetMaxHeight();
    os::SIZE sz = child->EstimateSize({std::min(avail.cx, width_limit), std::min(avail.cy - p.top - p.bottom, height_limit)});
    // A zero estimated width marks a child that shares the leftover width; it adds only its
    // padding to fixed.
    if (sz.cx == 0) {
      ++adjustables;
    } else {
      sz.cx = std::min(std::max(sz.cx, child->GetMinWidth()), child->GetMaxWidth());
    }
    fixed += sz.cx + p.left + p.right;
    sz.cy = std::min(std::max({sz.cy, 0, child->GetMinHeight()}), child->GetMaxHeight());
    needed_height = std::max(needed_height, static_cast<int>(sz.cy + p.top + p.bottom));
    ++count;
  }
  // Padding goes only between children, so three children add two paddings.
  fixed += std::max(0, count - 1) * padding;
  // Example: 301 wide, one child 50 wide and two sharing children, padding 10: fixed is 70 and
  // share is (301 - 70) / 2 = 115.
  const int share = adjustables > 0 ? std::max(0, (avail.cx - fixed) / adjustables) : 0;

  int x = rc.left;
  if (hbar) {
    x -= horizontal_scroll_bar_->GetScrollPos();
  } else if (adjustables == 0) {
    if (child_align_ == kAlignCenter) {
      x += (avail.cx - fixed) / 2;
    } else if (child_align_ == kAlignRight) {
      x += avail.cx - fixed;
    }
  }

  // Placing pass.
  int remaining = avail.cx, remaining_fixed = fixed, adjusted = 0, needed_width = 0;
  bool first = true;
  for (int i = 0; i < items_.GetSize(); ++i) {
    CControlUI* child = GetItemAt(i);
    if (!child->IsVisible()) continue;
    if (child->IsFloat()) {
      SetFloatPos(i);
      continue;
    }
    const os::RECT p = child->GetPadding();
    remaining -= p.left;
    const int width_limit = child->GetFixedWidth() > 0 ? child->GetFixedWidth() : child->GetMaxWidth();
    const int height_limit = std::min(child->GetFixedHeight() > 0 ? child->GetFixedHeight() : child->GetMaxHeight(),
                                      static_cast<int>(avail.cy - p.top - p.bottom));
    // remaining_fixed becomes the fixed width still to come after this child, so the last sharing
    // child can take the rest.
    remaining_fixed -= p.left + p.right + (first ? 0 : padding);
    first = false;
    os::SIZE sz = child->EstimateSize({std::min(remaining, width_limit), height_limit});
    if (sz.cx == 0) {
      ++adjusted;
      // The last sharing child takes whatever is left, which absorbs the rounding of share: in the
      // 301 example the second sharing child gets 116, not 115.
      sz.cx = adjusted == adjustables ? std::max(0, remaining - remaining_fixed - static_cast<int>(p.right)) : share;
      sz.cx = std::min(std::max(sz.cx, child->GetMinWidth()), child->GetMaxWidth());
    } else {
      sz.cx = std::min(std::max(sz.cx, child->GetMinWidth()), child->GetMaxWidth());
      remaining_fixed -= sz.cx;
    }
    // The height comes from the limits, not from the estimate.
    sz.cy = child->GetMaxHeight();
    // A zero maximum means fill the available height less the vertical padding.
    if (sz.cy == 0) sz.cy = avail.cy - p.top - p.bottom;
    // When the two clash, the minimum height wins over the limit.
    sz.cy = std::max(std::min(std::max(sz.cy, 0), height_limit), child->GetMinHeight());

    os::RECT place;
    if (child_valign_ == kAlignVCenter) {
      int y = (rc.top + rc.bottom) / 2;
      // Centring uses the middle of the scrolled content: half the range down, less the scroll
      // position.
      if (vbar) y += vertical_scroll_bar_->GetScrollRange() / 2 - vertical_scroll_bar_->GetScrollPos();
      place.top = y - sz.cy / 2;
      place.bottom = place.top + sz.cy;
    } else if (child_valign_ == kAlignBottom) {
      int y = rc.bottom;
      if (vbar) y += vertical_scroll_bar_->GetScrollRange() - vertical_scroll_bar_->GetScrollPos();
      place.top = y - p.bottom - sz.cy;
      place.bottom = y - p.bottom;
    } else {
      const int y = rc.top - (vbar ? vertical_scroll_bar_->GetScrollPos() : 0);
      place.top = y + p.top;
      place.bottom = y + p.top + sz.cy;
    }
    place.left = x + p.left;
    place.right = x + p.left + sz.cx;
    child->SetPos(place, false);

    x += sz.cx + padding + p.left + p.right;
    needed_width += sz.cx + p.left + p.right;
    // remaining loses this child's width, its right padding and the gap, matching the p.left taken
    // off before.
    remaining -= sz.cx + padding + p.right;
  }
  // The gaps are added once here, because needed_width left them out.
  ProcessScrollBar(rc, needed_width + std::max(0, count - 1) * padding, needed_height);
}

}  // namespace DuiLib
