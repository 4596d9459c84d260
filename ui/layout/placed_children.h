// The children a layout places: a container's visible children that are
// not float, in list order, each with its index in the list. The walk reads
// the list as it goes, as the layouts' own loops did.
//
// A placing walk (kPlaceFloats) also gives each visible float child its
// position (CContainerUI::SetFloatPos) as it passes it, so that every child
// gets its position, and its size event, in list order.
//
//   for (CControlUI* child : PlacedChildren()) ...       measure
//   for (CControlUI* child : PlacedChildren(CPlacedChildren::kPlaceFloats)) ...   place
//
// Threads: UI thread only, as the container.
#pragma once
#include <iterator>

#include "ui/base/ui_ptr_array.h"

namespace DuiLib {

class CContainerUI;
class CControlUI;

class CPlacedChildren {
 public:
  enum Floats { kSkipFloats, kPlaceFloats };

  class Iterator {
   public:
    CControlUI* operator*() const;
    // The child's index in the container's list.
    int index() const { return index_; }
    Iterator& operator++();
    bool operator==(std::default_sentinel_t) const;

   private:
    friend class CPlacedChildren;
    Iterator(const CPlacedChildren* walk, int index) : walk_(walk), index_(index) {}
    const CPlacedChildren* walk_;
    int index_;
  };

  // The walk over the container's children from the index on.
  CPlacedChildren(CContainerUI* container, const CUIPtrArray& items, Floats floats, int from)
      : container_(container), items_(items), floats_(floats), from_(from) {}

  Iterator begin() const { return Iterator(this, Next(from_)); }
  std::default_sentinel_t end() const { return {}; }

 private:
  // The index of the first placed child from index on (the count when there
  // is none), placing the float children passed in a placing walk.
  int Next(int index) const;

  CContainerUI* container_;
  const CUIPtrArray& items_;
  Floats floats_;
  int from_;
};

}  // namespace DuiLib
