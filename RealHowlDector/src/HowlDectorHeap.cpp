#include "RealHowlDector/src/HowlDectorHeap.h"

#include <cstdint>
#include <cstring>

namespace {
alignas(64) unsigned char g_arena[kHowlDectorHeapBytes];
size_t g_used = 0;
}  // namespace

void HowlDectorHeap_Open() { g_used = 0; }

void* HowlDectorHeap_malloc(int flags, size_t size, size_t alignment) {
    if ((flags & 1) == 0) return nullptr;
    if (alignment == 0 || (alignment & (alignment - 1)) != 0) alignment = 16;
    const size_t start = (g_used + alignment - 1) & ~(alignment - 1);
    if (start > kHowlDectorHeapBytes || size > kHowlDectorHeapBytes - start) return nullptr;
    g_used = start + size;
    std::memset(g_arena + start, 0, size);
    return g_arena + start;
}

size_t HowlDectorHeap_Used() { return g_used; }
