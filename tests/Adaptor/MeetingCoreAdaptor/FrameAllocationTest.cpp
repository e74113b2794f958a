// Steady camera frames through the video device adaptor allocate nothing: counted by replacing
// the program's operator new, on the writing thread only (the started core has threads of its
// own that allocate when they like).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/VideoDeviceAdaptor.h"
#include "tests/Adaptor/MeetingCoreAdaptor/AVDeviceFixture.h"

namespace {
thread_local bool g_counting = false;
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    if (g_counting) g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (g_counting) g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using FrameAllocationTest = avadaptortest::AVDeviceFixture;

TEST_F(FrameAllocationTest, SteadyFramesAllocateNothing) {
    Video({L"Front camera", L"Back camera"});
    for (uint64_t index : {0u, 1u}) {
        SCOPED_TRACE(index);
        auto adaptor = VideoDeviceAdaptor::initWithIndex(index);
        ASSERT_NE(nullptr, adaptor);
        std::vector<uint8_t> nv12(1280 * 720 * 3 / 2, 0x80);
        const uint64_t before = fakeav::Received().frames;
        g_allocations = 0;
        g_counting = true;
        for (int i = 0; i < 200; ++i)
            adaptor->writeVideoSample(i / 30.0, nv12.data(), nv12.size(), 1280, 720);
        g_counting = false;
        EXPECT_EQ(0, g_allocations.load());
        EXPECT_EQ(before + 200, fakeav::Received().frames);
    }
}

}  // namespace
