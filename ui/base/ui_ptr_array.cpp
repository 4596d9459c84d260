/*
 * Implements CUIPtrArray over one malloc'ed block of void* slots, count_ of them in use and
 * capacity_ allocated. Add and InsertAt go through Grow, which raises the count first and
 * reallocates by the header's rule; Remove shifts the tail down and never shrinks the block.
 */
#include "ui/base/ui_ptr_array.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace DuiLib {

CUIPtrArray::CUIPtrArray(int preallocate) : capacity_(preallocate > 0 ? preallocate : 0) {
  if (capacity_ > 0) {
    data_ = static_cast<void**>(std::malloc(static_cast<std::size_t>(capacity_) * sizeof(void*)));
    if (!data_) capacity_ = 0;
  }
}

CUIPtrArray::CUIPtrArray(const CUIPtrArray& other) {
  // The copy starts empty from the member initializers and grows by Add, so its capacity follows
  // the growth rule, not other's capacity.
  for (int i = 0; i < other.count_; ++i) Add(other.data_[i]);
}

CUIPtrArray::~CUIPtrArray() { std::free(data_); }

void CUIPtrArray::Empty() {
  std::free(data_);
  data_ = nullptr;
  count_ = 0;
  capacity_ = 0;
}

void CUIPtrArray::Resize(int size) {
  Empty();
  if (size <= 0) return;
  data_ = static_cast<void**>(std::calloc(static_cast<std::size_t>(size), sizeof(void*)));
  if (!data_) return;
  count_ = size;
  capacity_ = size;
}

int CUIPtrArray::Find(void* item) const {
  for (int i = 0; i < count_; ++i) {
    if (data_[i] == item) return i;
  }
  return -1;
}

bool CUIPtrArray::Grow() {
  ++count_;
  if (count_ < capacity_) return true;
  // Doubling past INT_MAX / 2 would overflow int, so growth stops there and the count is put back.
  if (capacity_ > INT_MAX / 2) {
    --count_;
    return false;
  }
  const int capacity = capacity_ > 0 ? capacity_ * 2 : 11;
  auto* block = static_cast<void**>(std::realloc(data_, static_cast<std::size_t>(capacity) * sizeof(void*)));
  // On realloc failure the old block stays valid and is kept; only the count is undone.
  if (!block) {
    --count_;
    return false;
  }
  data_ = block;
  capacity_ = capacity;
  return true;
}

bool CUIPtrArray::Add(void* item) {
  if (!Grow()) return false;
  data_[count_ - 1] = item;
  return true;
}

bool CUIPtrArray::SetAt(int index, void* item) {
  if (index < 0 || index >= count_) return false;
  data_[index] = item;
  return true;
}

bool CUIPtrArray::InsertAt(int index, void* item) {
  if (index == count_) return Add(item);
  if (index < 0 || index > count_) return false;
  if (!Grow()) return false;
  // After Grow, count_ is one more than before, so count_ - index - 1 is the number of old
  // elements from index on: count 3, insert at 1 moves slots 1..2 to 2..3.
  std::memmove(&data_[index + 1], &data_[index], static_cast<std::size_t>(count_ - index - 1) * sizeof(void*));
  data_[index] = item;
  return true;
}

bool CUIPtrArray::Remove(int index) {
  if (index < 0 || index >= count_) return false;
  // The count drops first, then the slots after index move down: count 4, remove at 1 leaves count
  // 3 and moves slots 2..3 to 1..2. Removing the last element moves nothing.
  if (index < --count_) {
    std::memmove(&data_[index], &data_[index + 1], static_cast<std::size_t>(count_ - index) * sizeof(void*));
  }
  return true;
}

void* CUIPtrArray::GetAt(int index) const {
  if (index < 0 || index >= count_) return nullptr;
  return data_[index];
}

}  // namespace DuiLib
