// A thread's recent lookups in a handle table (the GDI objects, the DCs),
// so that the handles one drawing call uses again and again are found
// without the table's lock.
//
// Why it stays right: a handle is never reused, so an entry can only go
// stale when its object is removed, and the table counts its removals (under
// its lock). An entry remembers the count it was found at and answers only
// while the count is unchanged; any removal, by any thread, empties every
// thread's answers. Adding objects leaves them valid.
//
// Use: read the table's RemovalCount before Find(); when Find() misses, look
// up under the table's lock and Remember() what was found with the count read
// before.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace os::gdi {

template <typename T>
class RecentHandles {
 public:
  // The object of id found at the removal count era, or null.
  T* Find(std::uintptr_t id, std::uint64_t era) const {
    const Entry& e = entries_[SlotOf(id)];
    return e.id == id && e.era == era ? e.object : nullptr;
  }
  void Remember(std::uintptr_t id, std::uint64_t era, T* object) { entries_[SlotOf(id)] = Entry{id, era, object}; }

 private:
  // Handles are numbered in steps of 8, so the handles made one after the
  // other (a window's images, say) take slots one after the other.
  static constexpr std::size_t kSize = 64;
  static std::size_t SlotOf(std::uintptr_t id) { return (id >> 3) % kSize; }
  struct Entry {
    std::uintptr_t id = 0;
    std::uint64_t era = 0;
    T* object = nullptr;
  };
  Entry entries_[kSize];
};

// The removal count of a handle table: bumped under the table's lock by
// every removal, read without it.
class RemovalCount {
 public:
  std::uint64_t Now() const { return count_.load(std::memory_order_acquire); }
  void Bump() { count_.fetch_add(1, std::memory_order_acq_rel); }

 private:
  std::atomic<std::uint64_t> count_{1};
};

}  // namespace os::gdi
