// Steady traffic through the framing allocates nothing once its buffers exist: counted by
// replacing the program's operator new.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "ZODudu/ROdaVU/VncMPMsgProcessor.h"
#include "tests/ZODudu/ROdaVU/FramingFakes.h"

namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(FramingAllocation, SteadyTrafficAllocatesNothing) {
    for (bool refuse : {false, true}) {
        SCOPED_TRACE(refuse);
        vnctest::NullAllocator alloc;
        vnctest::CountingReader far;
        vnctest::LoopWriter loop, unused;
        vncmp::CVncMPMsgProcessor sender, receiver;
        ASSERT_TRUE(receiver.Init(&alloc, &far, &unused, 0x400000, false));
        ASSERT_TRUE(sender.Init(&alloc, &far, &loop, 2048, false));
        loop.to = &receiver;
        loop.refuseEveryThird = refuse;
        const vnctest::Bytes block = vnctest::PatternBlock(3 * vncmp::VNCMP_MAX_PACKET_DATA + 999);
        const uint32_t sizes[] = {200, 20000, vncmp::VNCMP_MAX_PACKET_DATA, 2 * vncmp::VNCMP_MAX_PACKET_DATA + 1,
                                  static_cast<uint32_t>(block.size())};
        auto round = [&] {
            for (uint32_t size : sizes) {
                sender.WriteData(block.data(), size);
                sender.SendData();
                sender.SendData();
            }
        };
        for (int i = 0; i < 3; ++i) round();   // the pool gets its buffers
        const uint64_t before = far.blocks;
        g_allocations = 0;
        g_counting = true;
        for (int i = 0; i < 50; ++i) round();
        g_counting = false;
        EXPECT_EQ(g_allocations.load(), 0);
        EXPECT_EQ(sender.GetBufferSize(), 0u);
        EXPECT_EQ(far.blocks - before, 50u * 5);
    }
}

}  // namespace
