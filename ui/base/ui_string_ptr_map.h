// A chained hash map from wide-string keys to untyped pointers that it does
// not own: owners walk the keys with GetAt and free the data themselves
// before RemoveAll or Resize.
//
// Keys compare case-sensitively. A key's bucket is HashKey(key) modulo the
// bucket count; new nodes go to the head of their bucket, and a lookup with
// optimize moves the hit to the head, so repeated lookups stay short. Every
// map of the library is built with 83 buckets.
//
// Null data means "absent" to Find: a key stored with null data cannot be
// found, and Insert would add it a second time. Store non-null data only.
// A plain value type: one owner, one thread.
#pragma once
#include <cstdint>

#include "ui/base/ui_string.h"

namespace DuiLib {

class CUIStringPtrMap {
 public:
  // max(16, size) empty buckets.
  explicit CUIStringPtrMap(int size = 83);
  CUIStringPtrMap(const CUIStringPtrMap&) = delete;
  CUIStringPtrMap& operator=(const CUIStringPtrMap&) = delete;
  ~CUIStringPtrMap();

  // Deletes every node and the buckets, then makes size empty buckets (none
  // for size <= 0: every later Insert fails).
  void Resize(int size = 83);
  // The key's data, or null. With optimize the hit moves to the head of its
  // bucket (the order of GetAt changes; nothing else does).
  void* Find(const wchar_t* key, bool optimize = true) const;
  // False when there are no buckets or the key is found already.
  bool Insert(const wchar_t* key, void* data);
  // Replaces an existing key's data and returns the old data; else inserts
  // and returns null. Without buckets nothing is stored and data comes back.
  void* Set(const wchar_t* key, void* data);
  bool Remove(const wchar_t* key);
  // Deletes every node; the bucket count stays.
  void RemoveAll();
  int GetSize() const { return count_; }
  // The key of the index-th node, counting buckets from the last to the
  // first and each chain from its head; null outside 0..size-1.
  const wchar_t* GetAt(int index) const;

  // h = h * 33 + c over the key's UTF-16 units from the last to the first,
  // modulo 2^32 ("ab" -> 98 * 33 + 97 = 3331; "" -> 0).
  static std::uint32_t HashKey(const wchar_t* key);

 private:
  struct Node {
    CUIString key;
    void* data;
    Node* prev;
    Node* next;
  };

  Node* FindNode(const wchar_t* key) const;
  Node*& BucketOf(const wchar_t* key) const;
  void Unlink(Node* node) const;
  void DeleteNodes();

  Node** buckets_ = nullptr;
  int bucket_count_ = 0;
  int count_ = 0;
};

}  // namespace DuiLib
