#include "ZODudu/waudiofilter/AlignedAlloc.h"

#include <cstdlib>
#include <limits>

void* aligned_malloc(uint64_t size, uint8_t alignment) {
    if (alignment == 0 || (alignment & (alignment - 1)) != 0) return nullptr;
    if (size > std::numeric_limits<size_t>::max() - alignment) return nullptr;
    auto* block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size) + alignment));
    if (block == nullptr) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    uintptr_t aligned = (start + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
    if (aligned == start) aligned += alignment;   // keep a byte for the distance
    auto* p = reinterpret_cast<uint8_t*>(aligned);
    p[-1] = static_cast<uint8_t>(aligned - start);   // 1..alignment; 128 fits a byte
    return p;
}

void aligned_free(void* p) {
    if (p == nullptr) return;
    auto* q = static_cast<uint8_t*>(p);
    std::free(q - q[-1]);
}
