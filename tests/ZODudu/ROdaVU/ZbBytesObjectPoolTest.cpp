#include "ZODudu/ROdaVU/ZbBytesObjectPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using Pool = zbutil::ZbBytesObjectPool<zbutil::ZbVoidClass>;
using Object = Pool::Object;

TEST(ZbBytesObjectPool, HandsOutTheSmallestUnusedBufferThatFitsAndKeepsTheListSorted) {
    Pool pool;
    Object* a = pool.Alloc(100);   // 128
    Object* b = pool.Alloc(64);    // 64, goes in front
    Object* c = pool.Alloc(128);   // a is in use: a second 128 after the first
    Object* d = pool.Alloc(0);
    ASSERT_TRUE(a && b && c && d);
    EXPECT_EQ(pool.GetCapacities(), (std::vector<uint32_t>{0, 64, 128, 128}));
    for (Object* o : {a, b, c, d}) EXPECT_EQ(o->GetRefCount(), 1u);
    a->Release();
    b->Release();
    c->Release();
    struct Case {
        uint32_t size;
        Object* expected;
    } cases[] = {{1, b}, {64, b}, {65, a}, {128, a}};   // the first of equal capacities
    for (const Case& k : cases) {
        Object* got = pool.Alloc(k.size);
        EXPECT_EQ(got, k.expected) << k.size;
        got->Release();
    }
    // Held buffers are passed over; a size above every capacity makes a new one.
    Object* held = pool.Alloc(65);
    EXPECT_EQ(held, a);
    EXPECT_EQ(pool.Alloc(65), c);
    Object* big = pool.Alloc(129);
    EXPECT_EQ(big->GetCapacity(), 192u);
    EXPECT_EQ(pool.GetCapacities(), (std::vector<uint32_t>{0, 64, 128, 128, 192}));
    EXPECT_EQ(pool.Alloc(UINT32_MAX), nullptr);
}

TEST(ZbBytesObjectPool, CountsReferencesAndFreesABufferOnlyAtZero) {
    Pool pool;
    Object* a = pool.Alloc(10);
    a->AddRef();
    a->Release();
    EXPECT_NE(pool.Alloc(10), a);   // still held once
    a->Release();
    a->Release();   // an extra release leaves it at 0
    EXPECT_EQ(a->GetRefCount(), 0u);
    EXPECT_EQ(pool.Alloc(10), a);
    EXPECT_EQ(a->GetRefCount(), 1u);
}

TEST(ZbBytesObjectPool, ThreadsNeverShareABuffer) {
    Pool pool;
    std::atomic<int> clashes{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                Object* o = pool.Alloc(static_cast<uint32_t>(64 * (1 + (i + t) % 3)));
                o->GetData()[0] = static_cast<uint8_t>(t);
                o->SetDataLen(1);
                if (o->GetRefCount() != 1 || o->GetData()[0] != t) ++clashes;
                o->Release();
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(clashes.load(), 0);
    EXPECT_LE(pool.GetCount(), 12u);
}

}  // namespace
