// The program's operator new, replaced to count what one thread allocates: the work of a step
// measured without a clock, while the started core's own threads allocate as they like. A test
// that uses it lists tests/support/CountedAllocations.cpp among its sources (a replacement
// operator new must be linked in whole, not picked from a library).
#pragma once

#include <cstdint>

namespace zmtest {

// Counting on the calling thread; turning it on starts both counts again from zero.
void CountAllocations(bool on);
// What the counting thread allocated while counting was on: bytes, and calls.
uint64_t AllocatedBytes();
uint64_t Allocations();

}  // namespace zmtest
