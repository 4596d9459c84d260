// The process heap, as the program's entry finds it set up.
//
// The Windows process heap hands a large block straight to the system when
// it is freed, whatever was freed before, and its threads share it. glibc's
// malloc raises its large-block threshold to the size of each such block
// freed, so later blocks of that size (the downloader's cache pieces, the
// codec's buffers) come from the heap and stay resident after they are
// freed; and it gives threads arenas of their own, each keeping what its
// thread freed. A process that outlives such work (the installer downloads,
// then unpacks) holds both at once.
//
// SetUpProcessHeap closes the gap: blocks of kLargeBlockBytes and more are
// mapped on their own and unmapped on free, free memory at the top of the
// heap goes back to the system above the same size, and the threads share
// at most kHeapArenas arenas. Called once by a program's entry, before any
// thread starts; later calls change nothing.
#pragma once
#include <cstddef>

namespace os {

inline constexpr std::size_t kLargeBlockBytes = 128 << 10;
inline constexpr int kHeapArenas = 2;

void SetUpProcessHeap();

// Gives the free pages inside the heap and its arenas back to the system
// (HeapCompact): for a caller that has just freed much in many small
// blocks, before work that needs the memory. Costs a walk of the heap.
void CompactProcessHeap();

}  // namespace os
