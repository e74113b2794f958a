#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "framecore/base/WMemoryAllocator.h"

using WBASELIB::WBuffer;
using WBASELIB::WMemoryAllocator;
using WBASELIB::WPoolLayout;

namespace {

TEST(PoolLayoutTest, ClassesForMinimumAndMaximum) {
    struct Case {
        uint32_t minimum, maximum;
        uint32_t unit, classes, largest;
    };
    const Case cases[] = {
        {128, 0x21C0000, 128, 20, 0x4000000},  // the framework pool: 128 bytes to 64 MB
        {256, 0x40000, 256, 11, 0x40000},
        {256, 0x20000, 256, 10, 0x20000},
        {200, 1000, 128, 4, 1024},  // unit is the power of two below the minimum
        {0, 1, 1, 1, 1},
        {1, 5, 1, 4, 8},
        {4096, 100, 4096, 1, 4096},  // maximum below the unit: one class
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minimum << "/" << c.maximum);
        WPoolLayout l;
        ASSERT_TRUE(l.Compute(c.minimum, c.maximum));
        EXPECT_EQ(l.unit, c.unit);
        EXPECT_EQ(l.classCount, c.classes);
        EXPECT_EQ(l.ClassSize(l.classCount - 1), c.largest);
        EXPECT_EQ(1u << l.shift, l.unit);
    }
    WPoolLayout l;
    EXPECT_FALSE(l.Compute(128, 0));
    EXPECT_FALSE(l.Compute(1, 0xFFFFFFFF));  // a class above 2 GB
}

TEST(PoolLayoutTest, ClassForSize) {
    WPoolLayout l;
    ASSERT_TRUE(l.Compute(128, 0x21C0000));
    struct Case {
        uint32_t size;
        int32_t index;
    };
    const Case cases[] = {{0, 0},       {1, 0},        {128, 0},        {129, 1},         {256, 1},
                          {257, 2},     {1500, 4},     {0x21C0000, 19}, {0x4000000, 19},  {0x4000001, -1},
                          {0xFFFFFFFF, -1}};
    for (const Case& c : cases) EXPECT_EQ(l.ClassFor(c.size), c.index) << c.size;
}

class WPoolTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_pool.Init2(128, 0x10000, 4)); }
    WMemoryAllocator m_pool;
};

TEST_F(WPoolTest, AllocServesTheFittingClassAndRefusesAboveMaximum) {
    struct Case {
        uint32_t size;
        uint32_t capacity;
    };
    for (const Case& c : {Case{1, 128}, Case{128, 128}, Case{129, 256}, Case{0x10000, 0x10000}}) {
        WBuffer* b = m_pool.Alloc(c.size);
        ASSERT_NE(b, nullptr) << c.size;
        EXPECT_EQ(b->GetBufferSize(), c.capacity);
        EXPECT_EQ(b->m_nRef.load(), 1);
        EXPECT_EQ(b->GetDataLen(), 0u);
        b->Release();
    }
    EXPECT_EQ(m_pool.Alloc(0x10001), nullptr);

    WMemoryAllocator unset;
    EXPECT_EQ(unset.Alloc(1), nullptr);
    EXPECT_FALSE(unset.Init2(128, 1024, 0));
    EXPECT_EQ(unset.Alloc(1), nullptr);
}

TEST_F(WPoolTest, ReleasedBufferComesBackFirstWithItsOldBytes) {
    WBuffer* a = m_pool.Alloc(100);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(m_pool.GetBatches(), 1u);
    EXPECT_EQ(m_pool.GetBufferCount(), 4u);
    ASSERT_TRUE(a->SetData("hello", 5));
    a->m_qwPos = 3;
    EXPECT_EQ(a->AddRef(), 2);
    EXPECT_EQ(a->Release(), 1);
    EXPECT_EQ(a->Release(), 0);

    WBuffer* b = m_pool.Alloc(10);
    EXPECT_EQ(b, a);  // last in, first out
    EXPECT_EQ(b->m_nRef.load(), 1);
    EXPECT_EQ(b->GetDataLen(), 0u);
    EXPECT_EQ(b->m_qwPos, 0u);
    EXPECT_EQ(std::memcmp(b->GetBuffer(), "hello", 5), 0);  // not zeroed
    b->Release();
}

TEST_F(WPoolTest, ClassGrowsByWholeBatches) {
    std::vector<WBuffer*> held;
    for (int i = 0; i < 9; ++i) held.push_back(m_pool.Alloc(200));
    EXPECT_EQ(m_pool.GetBatches(), 3u);  // batches of 4
    EXPECT_EQ(m_pool.GetBufferCount(), 12u);
    EXPECT_EQ(m_pool.GetCarvedBytes(), 12u * 256u);
    std::set<uint8_t*> distinct;
    for (WBuffer* b : held) distinct.insert(b->GetBuffer());
    EXPECT_EQ(distinct.size(), held.size());
    for (WBuffer* b : held) b->Release();
    for (int i = 0; i < 9; ++i) held[i] = m_pool.Alloc(200);
    EXPECT_EQ(m_pool.GetBatches(), 3u);  // reused, no new batch
    for (WBuffer* b : held) b->Release();

    EXPECT_TRUE(m_pool.BatchAlloc(5000, 2));
    EXPECT_FALSE(m_pool.BatchAlloc(0x20000, 2));
    EXPECT_EQ(m_pool.GetBatches(), 4u);
}

TEST_F(WPoolTest, DataThatDoesNotFitLeavesTheBufferUnchanged) {
    WBuffer* b = m_pool.Alloc(128);
    ASSERT_NE(b, nullptr);
    uint8_t bytes[256];
    std::memset(bytes, 0xAB, sizeof(bytes));
    EXPECT_FALSE(b->SetData(bytes, 129));
    EXPECT_FALSE(b->SetData(nullptr, 1));
    ASSERT_TRUE(b->SetData(bytes, 120));
    EXPECT_FALSE(b->AppendData(bytes, 10));
    EXPECT_FALSE(b->AppendData(bytes, 0xFFFFFFFF));  // no wrap of length + len
    EXPECT_EQ(b->GetDataLen(), 120u);
    EXPECT_TRUE(b->AppendData(bytes, 8));
    EXPECT_EQ(b->GetDataLen(), 128u);
    EXPECT_FALSE(b->SetDataLen(129));
    EXPECT_EQ(b->GetDataLen(), 128u);
    b->Release();
}

TEST_F(WPoolTest, ReinitClearsEverything) {
    WBuffer* b = m_pool.Alloc(1000);
    ASSERT_NE(b, nullptr);
    b->Release();
    ASSERT_TRUE(m_pool.Init2(256, 0x40000, 10));
    EXPECT_EQ(m_pool.GetBatches(), 0u);
    EXPECT_EQ(m_pool.GetClassCount(), 11u);
    WBuffer* c = m_pool.Alloc(1);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetBufferSize(), 256u);
    c->Release();
}

TEST_F(WPoolTest, ConcurrentOwnersNeverShareABuffer) {
    constexpr int kThreads = 6;
    constexpr int kRounds = 3000;
    std::atomic<int> clashes{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<WBuffer*> mine;
            for (int i = 0; i < kRounds; ++i) {
                uint32_t size = (i % 3 == 0) ? 1400 : (i % 3 == 1 ? 100 : 3000);
                WBuffer* b = m_pool.Alloc(size);
                if (!b) {
                    ++clashes;
                    continue;
                }
                std::memset(b->GetBuffer(), t + 1, size);
                mine.push_back(b);
                if (mine.size() > 8) {
                    WBuffer* old = mine.front();
                    mine.erase(mine.begin());
                    for (uint32_t k = 0; k < 100; ++k)
                        if (old->GetBuffer()[k] != t + 1) {
                            ++clashes;
                            break;
                        }
                    old->Release();
                }
            }
            for (WBuffer* b : mine) b->Release();
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(clashes.load(), 0);
}

// Each thread keeps freed buffers in a cache of its own; what it keeps must reach other threads
// when it ends, must never outlive a clear of the pool, and must not be lost when the thread
// moves on to other pools.
TEST_F(WPoolTest, BuffersCachedByAThreadGoBackWhenItEnds) {
    std::thread worker([&] {
        std::vector<WBuffer*> held;
        for (int i = 0; i < 8; ++i) held.push_back(m_pool.Alloc(200));
        for (WBuffer* b : held) b->Release();
    });
    worker.join();
    const uint32_t batches = m_pool.GetBatches();
    EXPECT_EQ(batches, 2u);
    std::vector<WBuffer*> held;
    for (int i = 0; i < 8; ++i) held.push_back(m_pool.Alloc(200));
    EXPECT_EQ(m_pool.GetBatches(), batches);  // the worker's buffers, not new ones
    for (WBuffer* b : held) b->Release();
}

// Buffers a thread gives back or takes while it ends, from the destructor of another of its
// thread-local objects after its cache went back, go to the shared class: none is lost, so
// threads ending that way one after another do not make the pool grow.
struct ReleasesWhenItsThreadEnds {
    WBuffer* held = nullptr;
    WMemoryAllocator* pool = nullptr;
    ~ReleasesWhenItsThreadEnds() {
        if (held) held->Release();
        if (WBuffer* again = pool ? pool->Alloc(200) : nullptr) again->Release();
    }
};

TEST_F(WPoolTest, BuffersGivenBackWhileAThreadEndsAreNotLost) {
    for (int t = 0; t < 50; ++t)
        std::thread([&] {
            thread_local ReleasesWhenItsThreadEnds late;   // made before the cache: ends after
            late.pool = &m_pool;
            WBuffer* b = m_pool.Alloc(200);   // the thread's cache is made here
            ASSERT_NE(b, nullptr);
            b->Release();
            late.held = m_pool.Alloc(200);
        }).join();
    EXPECT_EQ(m_pool.GetBatches(), 1u);   // one batch of 4 served every thread
}

TEST_F(WPoolTest, AClearedPoolTakesNoBufferFromAThreadCacheOfBefore) {
    WBuffer* a = m_pool.Alloc(200);
    ASSERT_NE(a, nullptr);
    a->Release();  // kept in this thread's cache
    ASSERT_TRUE(m_pool.Init2(128, 0x10000, 4));
    EXPECT_EQ(m_pool.GetBatches(), 0u);
    WBuffer* b = m_pool.Alloc(200);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(m_pool.GetBatches(), 1u);  // carved anew: the old buffer went with the old blocks
    std::memset(b->GetBuffer(), 1, b->GetBufferSize());
    b->Release();
}

// Buffers taken on one thread and given back on others, as a socket thread hands packets to
// their consumers, while consumer threads come and go: no buffer is handed out twice, and what
// the consumers give back reaches the taker again, so the pool stops growing at what is in
// flight plus the threads' caches.
TEST(WPoolCacheTest, BuffersReleasedOnOtherThreadsComeBackToTheTaker) {
    WMemoryAllocator pool;
    ASSERT_TRUE(pool.Init2(128, 0x10000, 16));
    constexpr int kMessages = 40000, kInFlight = 64, kConsumers = 3;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<WBuffer*> queue;
    bool done = false;
    std::atomic<int> clashes{0};
    auto consume = [&](int count) {
        for (int n = 0; n < count; ++n) {
            WBuffer* b = nullptr;
            {
                std::unique_lock<std::mutex> g(lock);
                changed.wait(g, [&] { return !queue.empty() || done; });
                if (queue.empty()) return;
                b = queue.front();
                queue.pop_front();
            }
            changed.notify_all();
            const uint8_t mark = b->GetBuffer()[0];
            for (uint32_t k = 1; k < 200; ++k)
                if (b->GetBuffer()[k] != mark) {
                    ++clashes;
                    break;
                }
            b->Release();
        }
    };
    // Each consumer handles a share and ends; a new one takes its place until all is consumed.
    std::vector<std::thread> consumers;
    std::atomic<bool> stop{false};
    for (int c = 0; c < kConsumers; ++c)
        consumers.emplace_back([&] {
            while (!stop.load()) {
                std::thread shift([&] { consume(1000); });
                shift.join();
            }
        });
    for (int i = 0; i < kMessages; ++i) {
        WBuffer* b = pool.Alloc(200);
        if (b == nullptr) {
            ++clashes;
            break;
        }
        std::memset(b->GetBuffer(), i & 0xFF, 200);
        std::unique_lock<std::mutex> g(lock);
        changed.wait(g, [&] { return queue.size() < kInFlight; });
        queue.push_back(b);
        changed.notify_all();
    }
    {
        std::unique_lock<std::mutex> g(lock);
        changed.wait(g, [&] { return queue.empty(); });
        done = true;
    }
    stop.store(true);
    changed.notify_all();
    for (auto& t : consumers) t.join();
    EXPECT_EQ(clashes.load(), 0);
    // In flight, the taker's cache, and each consumer's cache before it spills: a few hundred,
    // not one per message.
    const uint32_t limit = 64;
    EXPECT_LE(pool.GetBufferCount(), kInFlight + (kConsumers + 2) * limit + 2 * 16u);
}

TEST(WPoolCacheTest, AThreadMovingAcrossManyPoolsLosesNoBuffer) {
    constexpr int kPools = 7;
    std::vector<std::unique_ptr<WMemoryAllocator>> pools;
    for (int i = 0; i < kPools; ++i) {
        pools.push_back(std::make_unique<WMemoryAllocator>());
        ASSERT_TRUE(pools.back()->Init2(128, 0x10000, 4));
    }
    std::thread worker([&] {
        for (int round = 0; round < 20; ++round)
            for (auto& p : pools) {
                WBuffer* b = p->Alloc(200);
                if (b) b->Release();
            }
    });
    worker.join();
    // Buffers dropped when the worker's cache made room for another pool would have been
    // carved again round after round.
    for (auto& p : pools) EXPECT_EQ(p->GetBatches(), 1u);
}

// What a living thread keeps in its cache after a burst: a burst of large buffers stays with
// the thread (the next burst takes no lock and reuses what this core cleared), but the large
// classes together stay within 4 MB, buffers above 1 MB are not kept at all, and a small class
// keeps at most 64. Measured as what another thread must carve anew to take the same burst.
TEST(WPoolCacheTest, ALivingThreadKeepsABoundedShareOfWhatItGaveBack) {
    struct Part {
        uint32_t size, count;
    };
    struct Case {
        const char* name;
        std::vector<Part> burst;
        uint64_t minKept, maxKept;
    };
    constexpr uint64_t KB = 1024, MB = 1024 * KB;
    const Case cases[] = {
        {"32 frames of 64 KB", {{64 * 1024, 32}}, 2 * MB, 2 * MB},
        {"8 to 128 KB, 7.5 MB in all", {{8192, 64}, {16384, 64}, {32768, 64}, {65536, 32}, {131072, 16}}, 1 * MB,
         4 * MB},
        {"4 buffers of 2 MB", {{2 * 1024 * 1024, 4}}, 0, 0},
        {"100 buffers of 200 bytes", {{200, 100}}, 1 * KB, 64 * 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WMemoryAllocator pool;
        ASSERT_TRUE(pool.Init2(256, 4 * 1024 * 1024, 1));
        auto takeBurst = [&](std::vector<WBuffer*>& held) {
            for (const Part& p : c.burst)
                for (uint32_t i = 0; i < p.count; ++i) {
                    WBuffer* b = pool.Alloc(p.size);
                    if (b) held.push_back(b);
                }
        };
        std::mutex lock;
        std::condition_variable changed;
        bool released = false, measured = false;
        std::thread worker([&] {
            std::vector<WBuffer*> held;
            takeBurst(held);
            for (WBuffer* b : held) b->Release();
            std::unique_lock<std::mutex> g(lock);
            released = true;
            changed.notify_all();
            changed.wait(g, [&] { return measured; });  // alive, its cache full, until measured
        });
        {
            std::unique_lock<std::mutex> g(lock);
            changed.wait(g, [&] { return released; });
        }
        const uint64_t before = pool.GetCarvedBytes();
        std::vector<WBuffer*> again;
        takeBurst(again);
        const uint64_t kept = pool.GetCarvedBytes() - before;
        {
            std::lock_guard<std::mutex> g(lock);
            measured = true;
        }
        changed.notify_all();
        worker.join();
        size_t expected = 0;
        for (const Part& p : c.burst) expected += p.count;
        EXPECT_EQ(again.size(), expected);
        EXPECT_GE(kept, c.minKept);
        EXPECT_LE(kept, c.maxKept);
        for (WBuffer* b : again) b->Release();
    }
}

TEST(QvtMemoryTest, NullSafeHelpers) {
    EXPECT_EQ(QvtFree(nullptr), nullptr);
    EXPECT_EQ(QvtStrLen(nullptr), 0u);
    EXPECT_EQ(QvtStrLen("abc"), 3u);
    char* p = static_cast<char*>(QvtMalloc(8));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(QvtMemCpy(p, "1234567", 8), p);
    EXPECT_STREQ(p, "1234567");
    EXPECT_EQ(QvtMemCpy(p, nullptr, 8), p);
    EXPECT_STREQ(p, "1234567");
    EXPECT_EQ(QvtFree(p), nullptr);
}

}  // namespace
