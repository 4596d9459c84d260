/*
 * Implements a string-keyed map of untyped pointers as an array of buckets, each a doubly linked
 * chain of heap Nodes holding a CUIString copy of the key. The map deletes its nodes and key
 * copies but never the stored pointers. HashKey picks the bucket and FindNode and Find walk its
 * chain; Find with optimize moves a hit to the front, which also changes the order GetAt reports.
 */
#include "ui/base/ui_string_ptr_map.h"

#include <cstdlib>
#include <cwchar>
#include <new>

namespace DuiLib {
namespace {

// wcscmp(a, b) == 0 for the short keys of the maps, without a library call.
bool SameText(const wchar_t* a, const wchar_t* b) {
  while (*a == *b) {
    if (*a == L'\0') return true;
    ++a;
    ++b;
  }
  return false;
}

}  // namespace

// At least 16 buckets; the count stays fixed until Resize.
CUIStringPtrMap::CUIStringPtrMap(int size) { Resize(size < 16 ? 16 : size); }

CUIStringPtrMap::~CUIStringPtrMap() {
  DeleteNodes();
  delete[] buckets_;
}

void CUIStringPtrMap::DeleteNodes() {
  for (int i = 0; i < bucket_count_; ++i) {
    Node* node = buckets_[i];
    while (node) {
      Node* next = node->next;
      delete node;
      node = next;
    }
    buckets_[i] = nullptr;
  }
  count_ = 0;
}

// Drops every entry before replacing the bucket array, so it is not a rehash; size <= 0 leaves no
// buckets, and lookups and inserts then fail.
void CUIStringPtrMap::Resize(int size) {
  DeleteNodes();
  delete[] buckets_;
  buckets_ = nullptr;
  bucket_count_ = 0;
  if (size <= 0) return;
  buckets_ = new Node*[static_cast<std::size_t>(size)]();
  bucket_count_ = size;
}

void CUIStringPtrMap::RemoveAll() { DeleteNodes(); }

// The sum of the UTF-16 units u[j] times 33^j (mod 2^32), which is the
// units taken last to first with h = h * 33 + u; summed first to last here,
// in one pass.
std::uint32_t CUIStringPtrMap::HashKey(const wchar_t* key) {
  std::uint32_t h = 0;
  if (!key) return h;
  std::uint32_t power = 1;
  auto add = [&h, &power](std::uint32_t unit) {
    h += unit * power;
    power *= 33;
  };
  // Worked: L"ab" gives 97 + 98 * 33 = 3331, the same as 98 * 33 + 97 taken last to first. Each
  // character counts as its UTF-16 units.
  for (const wchar_t* p = key; *p; ++p) {
    const auto c = static_cast<std::uint32_t>(*p);
    if (c > 0xFFFF && c <= 0x10FFFF) {
      // A character beyond the BMP is two UTF-16 units, the high surrogate
      // first.
      const std::uint32_t v = c - 0x10000;
      // U+10000 gives v = 0 and the units 0xD800, 0xDC00; values above 0x10FFFF keep only their
      // low 16 bits.
      add(0xD800 + (v >> 10));
      add(0xDC00 + (v & 0x3FF));
    } else {
      add(c & 0xFFFF);
    }
  }
  return h;
}

// Returns the bucket slot itself, so callers can replace the chain head through it.
CUIStringPtrMap::Node*& CUIStringPtrMap::BucketOf(const wchar_t* key) const {
  return buckets_[HashKey(key) % static_cast<std::uint32_t>(bucket_count_)];
}

CUIStringPtrMap::Node* CUIStringPtrMap::FindNode(const wchar_t* key) const {
  if (!key || bucket_count_ == 0) return nullptr;
  for (Node* node = BucketOf(key); node; node = node->next) {
    if (SameText(node->key.GetData(), key)) return node;
  }
  return nullptr;
}

void CUIStringPtrMap::Unlink(Node* node) const {
  if (node->prev) {
    node->prev->next = node->next;
  } else {
    // A node without prev is its chain's head, so the slot found by rehashing its key is pointed
    // past it.
    BucketOf(node->key.GetData()) = node->next;
  }
  if (node->next) node->next->prev = node->prev;
  node->prev = nullptr;
  node->next = nullptr;
}

void* CUIStringPtrMap::Find(const wchar_t* key, bool optimize) const {
  if (count_ == 0 || !key || bucket_count_ == 0) return nullptr;
  Node*& head = BucketOf(key);
  Node* node = head;
  while (node && !SameText(node->key.GetData(), key)) node = node->next;
  if (!node) return nullptr;
  // Find is const yet may reorder a chain; the entries and count stay the same. head is non-null
  // here because the hit has a prev.
  if (optimize && node->prev) {
    // Not the head: unlinked without touching it, then made the head.
    node->prev->next = node->next;
    if (node->next) node->next->prev = node->prev;
    node->prev = nullptr;
    node->next = head;
    head->prev = node;
    head = node;
  }
  return node->data;
}

bool CUIStringPtrMap::Insert(const wchar_t* key, void* data) {
  if (!key || bucket_count_ == 0) return false;
  // When Find returns a value for the key nothing is inserted; a hit is moved to its chain's head
  // on the way.
  if (Find(key, true)) return false;
  Node*& head = BucketOf(key);
  // The new node becomes the chain head.
  Node* node = new Node{CUIString(key), data, nullptr, head};
  if (head) head->prev = node;
  head = node;
  ++count_;
  return true;
}

void* CUIStringPtrMap::Set(const wchar_t* key, void* data) {
  // Returns the old value when the key exists, null after inserting, and data itself when nothing
  // can be stored.
  if (!key || bucket_count_ == 0) return data;
  if (Node* node = FindNode(key)) {
    void* old = node->data;
    node->data = data;
    return old;
  }
  Insert(key, data);
  return nullptr;
}

bool CUIStringPtrMap::Remove(const wchar_t* key) {
  Node* node = FindNode(key);
  if (!node) return false;
  Unlink(node);
  delete node;
  --count_;
  return true;
}

const wchar_t* CUIStringPtrMap::GetAt(int index) const {
  if (index < 0 || index >= count_) return nullptr;
  int position = 0;
  // Walks buckets from last to first and each chain from its head, so an index holds only until
  // the next insert, remove or optimizing Find, and each call walks from the start.
  for (int b = bucket_count_; b-- > 0;) {
    for (Node* node = buckets_[b]; node; node = node->next) {
      if (position++ == index) return node->key.GetData();
    }
  }
  return nullptr;
}

}  // namespace DuiLib
