// The counting operator new (CountedAllocations.h).
#include "tests/support/CountedAllocations.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {
thread_local bool g_counting = false;
std::atomic<uint64_t> g_bytes{0};
std::atomic<uint64_t> g_calls{0};

void Count(std::size_t size) {
    if (!g_counting) return;
    g_bytes.fetch_add(size, std::memory_order_relaxed);
    g_calls.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

namespace zmtest {
void CountAllocations(bool on) {
    if (on) {
        g_bytes = 0;
        g_calls = 0;
    }
    g_counting = on;
}
uint64_t AllocatedBytes() { return g_bytes.load(); }
uint64_t Allocations() { return g_calls.load(); }
}  // namespace zmtest

void* operator new(std::size_t size) {
    Count(size);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    Count(size);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
