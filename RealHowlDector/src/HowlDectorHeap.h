// The howling detector's memory: one static arena with a single used-bytes counter. Blocks are
// never freed one by one; HowlDectorHeap_Open makes the whole arena free again. Not locked: the
// detector has one user at a time (HowlDector.h).
#pragma once

#include <cstddef>

inline constexpr size_t kHowlDectorHeapBytes = 688608;

// Makes the whole arena free again (every block handed out before is dropped).
void HowlDectorHeap_Open();
// A zeroed block of `size` bytes at a multiple of `alignment` (a power of two), or null when bit 0
// of `flags` is clear or the arena has no room left.
void* HowlDectorHeap_malloc(int flags, size_t size, size_t alignment);
// Bytes handed out since the last open (alignment gaps included).
size_t HowlDectorHeap_Used();
