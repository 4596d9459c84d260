/*
 * The walk behind a container's range-for over its placed children: the iterator holds an index,
 * and each step asks Next for the following visible non-float child.
 */
#include "ui/layout/placed_children.h"

#include "ui/layout/container.h"

namespace DuiLib {

CControlUI* CPlacedChildren::Iterator::operator*() const { return static_cast<CControlUI*>(walk_->items_[index_]); }

CPlacedChildren::Iterator& CPlacedChildren::Iterator::operator++() {
  // Next starts one past the current child, so a child is never returned twice in a row.
  index_ = walk_->Next(index_ + 1);
  return *this;
}

bool CPlacedChildren::Iterator::operator==(std::default_sentinel_t) const { return index_ >= walk_->items_.GetSize(); }

// A hidden child is skipped before the float test, so this walk never positions a hidden float
// child; the end is the list's size, read again on every step.
int CPlacedChildren::Next(int index) const {
  for (; index < items_.GetSize(); ++index) {
    CControlUI* child = static_cast<CControlUI*>(items_[index]);
    if (!child->IsVisible()) continue;
    if (!child->IsFloat()) break;
    if (floats_ == kPlaceFloats) container_->SetFloatPos(index);
  }
  return index;
}

}  // namespace DuiLib
