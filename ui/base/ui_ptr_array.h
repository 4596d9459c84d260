// A growable array of untyped pointers that it does not own: destroying or
// emptying the array frees only its block.
//
// Growth: an append or insert first raises the count; when the count
// reaches the capacity the block doubles, or becomes 11 slots when it was
// empty. So capacity 11 holds counts 1..10 and the 11th element makes it 22.
// A plain value type: one owner, one thread.
#pragma once

namespace DuiLib {

class CUIPtrArray {
 public:
  // Capacity n (slots not zeroed); nothing is allocated for n <= 0.
  explicit CUIPtrArray(int preallocate = 0);
  // An empty array, then Add of every element of other.
  CUIPtrArray(const CUIPtrArray& other);
  CUIPtrArray& operator=(const CUIPtrArray&) = delete;
  ~CUIPtrArray();

  // Frees the block: no data, count and capacity 0.
  void Empty();
  // Empty, then a zeroed block of n slots; count = capacity = n.
  void Resize(int size);
  bool IsEmpty() const { return count_ == 0; }
  // Index of the first equal pointer, -1 when absent.
  int Find(void* item) const;
  // False, and the array unchanged, when the block cannot grow.
  bool Add(void* item);
  // Only for 0 <= index < count.
  bool SetAt(int index, void* item);
  // index == count appends; index < 0 or > count gives false.
  bool InsertAt(int index, void* item);
  // Only for 0 <= index < count; the tail moves down.
  bool Remove(int index);
  int GetSize() const { return count_; }
  void* GetData() { return data_; }
  // Null outside 0..count-1.
  void* GetAt(int index) const;
  // No range check: index must lie in 0..count-1.
  void* operator[](int index) const { return data_[index]; }

 private:
  // Raises the count by one and grows the block when it is reached.
  bool Grow();

  void** data_ = nullptr;
  int count_ = 0;
  int capacity_ = 0;
};

}  // namespace DuiLib
