#include "os/base/process_heap.h"

#include <malloc.h>

#include <mutex>

namespace os {

void SetUpProcessHeap() {
  static std::once_flag once;
  std::call_once(once, [] {
    // A threshold set by hand stays fixed: glibc no longer moves it.
    ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeBlockBytes));
    ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(kLargeBlockBytes));
    ::mallopt(M_ARENA_MAX, kHeapArenas);
  });
}

void CompactProcessHeap() { ::malloc_trim(0); }

}  // namespace os
