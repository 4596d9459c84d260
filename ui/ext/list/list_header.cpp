/*
 * Lays out the column header in two passes over its placed children. The first pass estimates each
 * width, counts the zero-width ("adjustable") columns, sums the width the others and all paddings
 * need, and derives an equal share for the adjustable ones. The second pass places the children
 * left to right. Each child gets its estimated width, or in scale mode its percentage of the
 * header width less the owner's vertical bar. An adjustable child gets the share, and the last
 * adjustable child gets whatever remains. Heights fill the header unless a child has a fixed
 * height.
 */
#include "ui/ext/list/list_header.h"

#include <algorithm>

#include "ui/base/attribute_values.h"
#include "ui/core/paint_manager.h"
#include "ui/ext/list/list_header_item.h"

namespace DuiLib {

namespace {

// The minimum is applied first, so when a minimum exceeds a maximum the maximum wins.
int ClampWidth(const CControlUI* c, int w) { return std::min(std::max(w, c->GetMinWidth()), c->GetMaxWidth()); }
int ClampHeight(const CControlUI* c, int h) { return std::min(std::max(h, c->GetMinHeight()), c->GetMaxHeight()); }

}  // namespace

CControlUI* CListHeaderUI::Create() { return new CListHeaderUI; }

const wchar_t* CListHeaderUI::GetClass() const { return L"ListHeaderUI"; }

void* CListHeaderUI::GetInterface(const wchar_t* name) {
  if (IsAttributeName(name, L"ListHeader")) return this;
  return CHorizontalLayoutUI::GetInterface(name);
}

void CListHeaderUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  if (IsAttributeName(name, L"scaleheader"))
    SetScaleHeader(IsTrueValue(value));
  else
    CHorizontalLayoutUI::SetAttribute(name, value);
}

os::SIZE CListHeaderUI::EstimateSize(os::SIZE available) {
  os::SIZE size{0, GetFixedHeight()};
  if (size.cy == 0 && manager_) {
    for (int i = 0; i < items_.GetSize(); ++i)
      size.cy = std::max<int>(size.cy, GetItemAt(i)->EstimateSize(available).cy);
    size.cy = std::max<int>(size.cy, manager_->GetDefaultFontInfo()->tm.tmHeight + 6);
  }
  for (int i = 0; i < items_.GetSize(); ++i) size.cx += GetItemAt(i)->EstimateSize(available).cx;
  size.cx = std::max(size.cx, available.cx);
  return size;
}

void CListHeaderUI::SetPos(os::RECT rc, bool need_invalidate) {
  CControlUI::SetPos(rc, need_invalidate);
  const os::RECT r = InsetRect();
  // With no items only the header's own rect is stored.
  if (items_.GetSize() == 0) return;
  const int width = r.right - r.left, height = r.bottom - r.top;
  const int padding = GetChildPadding();

  int adjustables = 0, fixed = 0, estimated = 0;
  for (CControlUI* child : PlacedChildren()) {
    const os::RECT p = child->GetPadding();
    int w = child->EstimateSize({width, height}).cx;
    // A zero estimate marks the column adjustable and adds only its paddings to fixed.
    if (w == 0)
      ++adjustables;
    else
      w = ClampWidth(child, w);
    fixed += w + p.left + p.right;
    ++estimated;
  }
  // n children have n - 1 gaps between them.
  fixed += std::max(0, estimated - 1) * padding;
  // Example: width 500, fixed 300 and 2 adjustable columns give 100 each; an overfull header gives
  // 0.
  const int expand = adjustables > 0 ? std::max(0, (width - fixed) / adjustables) : 0;

  // Percentages are of the width the body's rows get beside the list's bar.
  int scale_base = width;
  // When the parent is a container with a vertical bar, the bar's width is taken off so that the
  // percentages match the rows beside it.
  if (parent_) {
    if (auto* owner = static_cast<CContainerUI*>(parent_->GetInterface(L"Container"))) {
      if (CScrollBarUI* bar = owner->GetVerticalScrollBar()) scale_base -= bar->GetWidth();
    }
  }

  int x = r.left, remaining = width, adjusted = 0;
  for (CControlUI* child : PlacedChildren(CPlacedChildren::kPlaceFloats)) {
    const os::RECT p = child->GetPadding();
    remaining -= p.left;
    int w = 0;
    if (scale_header_) {
      auto* item = static_cast<CListHeaderItemUI*>(child->GetInterface(L"ListHeaderItem"));
      const int scale = item ? item->GetScale() : 0;
      // Example: scale 25 of a 480 base gives 120. A child that is not a header item counts as
      // scale 0 and is sized as adjustable.
      w = static_cast<int>(static_cast<float>(scale) * static_cast<float>(scale_base) / 100.0f);
    } else {
      w = child->EstimateSize({remaining, height}).cx;
    }
    if (w != 0) {
      w = ClampWidth(child, w);
      // fixed now holds only what later sized columns still need, so the last adjustable column
      // can take the rest.
      fixed -= w;
    } else {
      ++adjusted;
      // The last adjustable column takes the leftover after its right padding and the remaining
      // fixed widths, which absorbs the rounding lost in the equal share.
      w = adjusted == adjustables ? std::max(0, remaining - p.right - fixed) : expand;
    }
    w = ClampWidth(child, w);
    int h = child->GetFixedHeight();
    // A child without a fixed height fills the header less its top and bottom padding.
    if (h == 0) h = height - p.top - p.bottom;
    h = ClampHeight(child, std::max(0, h));
    // The child's rect spans its width plus its right padding, and the next column starts after
    // one child-padding gap.
    child->SetPos({x + p.left, r.top + p.top, x + p.left + w + p.right, r.top + p.top + h}, true);
    x += w + p.left + p.right + padding;
    remaining -= w + p.right + padding;
  }
}

}  // namespace DuiLib
