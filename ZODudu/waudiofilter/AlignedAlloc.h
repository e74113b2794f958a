// Allocation of work buffers on a chosen boundary.
#pragma once

#include <cstdint>

// `size` bytes whose address is a multiple of `alignment` (a power of two, 1 to 128), with the
// distance back to the block's start in the byte before the address (always at least one byte).
// Null when the memory runs out, for an alignment of 0 or one that is not a power of two, and
// when size + alignment does not fit the address space.
void* aligned_malloc(uint64_t size, uint8_t alignment);
// Frees what aligned_malloc returned; null does nothing.
void aligned_free(void* p);
