#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "framecore/framework/ComponentDll.h"
#include "framecore/framework/FrameLog.h"
#include "framecore/framework/MemoryAllocator.h"

namespace {

std::vector<std::string> g_log;
void Capture(int, const char*, int, const char* text) { g_log.push_back(text); }

class MemoryAllocatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        m_prevSink = FRAMEWORKSDK::SetFrameLogSink(Capture);
        m_pool = new CMemoryAllocator;
        m_pool->NonDelegatingAddRef();
        ASSERT_TRUE(m_pool->Init2(128, 0x21C0000, 2));
        ASSERT_EQ(m_pool->QueryInterface(IID_IMemoryAllocator, reinterpret_cast<void**>(&m_alloc)), S_OK);
    }
    void TearDown() override {
        m_alloc->Release();
        EXPECT_EQ(m_pool->NonDelegatingRelease(), 0u);
        FRAMEWORKSDK::SetFrameLogSink(m_prevSink);
    }
    IWBuffer* Alloc(uint32_t size) {
        IWBuffer* b = nullptr;
        EXPECT_EQ(m_alloc->Alloc(size, &b), S_OK) << size;
        return b;
    }

    FRAMEWORKSDK::PFN_FrameLogSink m_prevSink = nullptr;
    CMemoryAllocator* m_pool = nullptr;
    IMemoryAllocator* m_alloc = nullptr;
};

TEST_F(MemoryAllocatorTest, SizeClassesAndLimits) {
    EXPECT_EQ(m_pool->GetClassCount(), 20u);
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_EQ(g_log[0], "Int memory allocator,cbAlign = 0,MaxSize = 35389440,IncCount = 2,ArraySize = 20,Shift = 7.\n");

    struct Case {
        uint32_t size, capacity;
    };
    for (const Case& c : {Case{1, 128}, Case{128, 128}, Case{129, 256}, Case{1500, 2048}, Case{0x21C0000, 0x4000000}}) {
        IWBuffer* b = Alloc(c.size);
        ASSERT_NE(b, nullptr);
        uint32_t cap = 0;
        EXPECT_EQ(b->GetBufferSize(&cap), S_OK);
        EXPECT_EQ(cap, c.capacity) << c.size;
        EXPECT_EQ(b->Release(), 0u);
    }

    g_log.clear();
    IWBuffer* b = reinterpret_cast<IWBuffer*>(1);
    EXPECT_EQ(m_alloc->Alloc(0x21C0001, &b), E_OUTOFMEMORY);
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_EQ(g_log[0], "Alloc memory failed,size 35389441 out of maxsize 35389440.\n");
    EXPECT_EQ(m_alloc->Alloc(10, nullptr), E_POINTER);

    // A pool that was never set up refuses cleanly.
    CMemoryAllocator unset;
    unset.NonDelegatingAddRef();
    EXPECT_FALSE(unset.Init2(128, 0, 2));
    EXPECT_EQ(unset.Alloc(10, &b), E_OUTOFMEMORY);
    EXPECT_EQ(b, nullptr);
}

TEST_F(MemoryAllocatorTest, ReleasedBufferComesBackZeroed) {
    IWBuffer* a = Alloc(100);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->SetData("payload", 7), S_OK);
    ASSERT_EQ(a->SetUserData(77), S_OK);
    uint8_t* bytes = a->Buffer();
    EXPECT_EQ(a->AddRef(), 2u);
    EXPECT_EQ(a->Release(), 1u);
    EXPECT_EQ(a->Release(), 0u);
    EXPECT_EQ(m_pool->GetFreedCount(), 1u);

    IWBuffer* b = Alloc(128);
    ASSERT_EQ(b, a);  // last in, first out
    uint64_t user = 1;
    uint32_t len = 1;
    EXPECT_EQ(b->GetUserData(&user), S_OK);
    EXPECT_EQ(b->GetDataLen(&len), S_OK);
    EXPECT_EQ(user, 0u);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(b->Buffer(), bytes);
    for (int i = 0; i < 128; ++i) ASSERT_EQ(bytes[i], 0) << i;
    b->Release();
}

TEST_F(MemoryAllocatorTest, BufferRefusesDataThatDoesNotFit) {
    IWBuffer* b = Alloc(128);
    ASSERT_NE(b, nullptr);
    uint8_t data[256] = {};
    EXPECT_EQ(b->SetData(data, 129), E_OUTOFMEMORY);
    EXPECT_EQ(b->SetData(nullptr, 1), E_POINTER);
    EXPECT_EQ(b->AppendData(nullptr, 1), E_POINTER);
    ASSERT_EQ(b->SetData(data, 120), S_OK);
    EXPECT_EQ(b->AppendData(data, 10), E_OUTOFMEMORY);
    EXPECT_EQ(b->DataLen(), 120u);
    EXPECT_EQ(b->AppendData(data, 8), S_OK);
    EXPECT_EQ(b->DataLen(), 128u);
    EXPECT_EQ(b->SetDataLen(129), E_INVALIDARG);
    EXPECT_EQ(b->DataLen(), 128u);
    EXPECT_EQ(b->SetDataLen(5), S_OK);
    EXPECT_EQ(b->AppendData(data, 0xFFFFFFF0u), E_OUTOFMEMORY);

    EXPECT_EQ(b->GetUserData(nullptr), E_POINTER);
    EXPECT_EQ(b->GetDataLen(nullptr), E_POINTER);
    EXPECT_EQ(b->GetBufferSize(nullptr), E_POINTER);
    EXPECT_EQ(b->GetBuffer(nullptr), E_POINTER);

    IWBuffer* same = nullptr;
    ASSERT_EQ(b->QueryInterface(IID_IWBuffer, reinterpret_cast<void**>(&same)), S_OK);
    EXPECT_EQ(same, b);
    same->Release();
    void* none = nullptr;
    EXPECT_EQ(b->QueryInterface(IID_IMemoryAllocator, &none), E_NOINTERFACE);
    b->Release();
}

TEST_F(MemoryAllocatorTest, ClassesGrowByTwoBelowOneMegabyteAndOneAbove) {
    IWBuffer* small = Alloc(1000);
    EXPECT_EQ(m_pool->GetBufferCount(), 2u);
    IWBuffer* large = Alloc(0x100000);
    EXPECT_EQ(m_pool->GetBufferCount(), 3u);
    IWBuffer* large2 = Alloc(0x100000);
    EXPECT_EQ(m_pool->GetBufferCount(), 4u);
    EXPECT_EQ(m_pool->GetBatches(), 3u);
    small->Release();
    large->Release();
    large2->Release();
}

TEST_F(MemoryAllocatorTest, ConcurrentAllocAndRelease) {
    constexpr int kThreads = 6;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                IWBuffer* b = nullptr;
                if (m_alloc->Alloc(64 + (i % 4) * 500, &b) != S_OK) {
                    ++failures;
                    continue;
                }
                uint8_t mark = static_cast<uint8_t>(t + 1);
                std::memset(b->Buffer(), mark, 64);
                std::this_thread::yield();
                for (int k = 0; k < 64; ++k)
                    if (b->Buffer()[k] != mark) {
                        ++failures;
                        break;
                    }
                b->Release();
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
}

// Every give-back is counted while more threads give back at once than own a count slot of
// their own, and when a second wave of threads takes over the slots the first one left.
TEST_F(MemoryAllocatorTest, GiveBacksOnManyThreadsAreAllCounted) {
    constexpr int kThreads = 40;
    constexpr int kPerThread = 2000;
    const uint32_t before = m_pool->GetFreedCount();
    for (int wave = 0; wave < 2; ++wave) {
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&] {
                ++ready;
                while (ready.load() < kThreads) std::this_thread::yield();
                for (int i = 0; i < kPerThread; ++i) {
                    IWBuffer* b = nullptr;
                    if (m_alloc->Alloc(200, &b) == S_OK) b->Release();
                }
            });
        for (auto& th : threads) th.join();
        ASSERT_EQ(m_pool->GetFreedCount(), before + static_cast<uint32_t>((wave + 1) * kThreads * kPerThread))
            << "wave " << wave;
    }
}

// Holders on several threads add and drop references to one buffer at the same time: it goes
// back to its pool exactly once, with its last reference, and a release after that changes
// nothing (the class never hands the buffer out twice).
TEST_F(MemoryAllocatorTest, ABufferHeldOnSeveralThreadsGoesBackOnceWithItsLastReference) {
    constexpr int kThreads = 4;
    for (int round = 0; round < 40; ++round) {
        IWBuffer* b = Alloc(1000);
        ASSERT_NE(b, nullptr);
        const uint32_t freed = m_pool->GetFreedCount();
        for (int t = 1; t < kThreads; ++t) b->AddRef();
        std::atomic<int> ready{0}, lastOnes{0}, wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&] {
                ++ready;
                while (ready.load() < kThreads) std::this_thread::yield();
                for (int i = 0; i < 2000; ++i) {
                    if (b->AddRef() < 2) ++wrong;   // this thread holds one all along
                    if (b->Release() < 1) ++wrong;
                }
                if (b->Release() == 0) ++lastOnes;
            });
        for (auto& th : threads) th.join();
        ASSERT_EQ(wrong.load(), 0) << round;
        ASSERT_EQ(lastOnes.load(), 1) << round;
        ASSERT_EQ(m_pool->GetFreedCount(), freed + 1) << round;
        EXPECT_EQ(b->Release(), 1u);   // held by nobody: not given back again
        ASSERT_EQ(m_pool->GetFreedCount(), freed + 1) << round;
    }
    IWBuffer* x = Alloc(1000);
    IWBuffer* y = Alloc(1000);
    EXPECT_NE(x, y);
    x->Release();
    y->Release();
}

// Two threads release a buffer held once at the same moment (a caller's fault): exactly one of
// them gives it back, so the pool never hands it out twice.
TEST_F(MemoryAllocatorTest, TwoRacingReleasesOfABufferHeldOnceGiveItBackOnce) {
    for (int round = 0; round < 3000; ++round) {
        IWBuffer* b = Alloc(300);
        ASSERT_NE(b, nullptr);
        const uint32_t freed = m_pool->GetFreedCount();
        std::atomic<int> go{0};
        std::thread other([&] {
            ++go;
            while (go.load() < 2) {}
            b->Release();
        });
        ++go;
        while (go.load() < 2) {}
        b->Release();
        other.join();
        ASSERT_EQ(m_pool->GetFreedCount(), freed + 1) << round;
    }
}

TEST(MemoryAllocatorLifeTest, PoolBuffersCountAsLiveObjectsUntilCleared) {
    int32_t before = FRAMEWORKSDK::CFrameBaseObject::m_cObjects.load();
    {
        CMemoryAllocator pool;
        ASSERT_TRUE(pool.Init2(256, 0x40000, 10));
        IWBuffer* b = nullptr;
        ASSERT_EQ(pool.Alloc(300, &b), S_OK);
        EXPECT_EQ(FRAMEWORKSDK::CFrameBaseObject::m_cObjects.load(), before + 1 + 10);
        b->Release();
        pool.Clear();
        EXPECT_EQ(FRAMEWORKSDK::CFrameBaseObject::m_cObjects.load(), before + 1);
    }
    EXPECT_EQ(FRAMEWORKSDK::CFrameBaseObject::m_cObjects.load(), before);
}

}  // namespace
