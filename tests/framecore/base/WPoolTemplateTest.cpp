#include "framecore/base/WFlexBuffer.h"
#include "framecore/base/WPoolTemplate.h"
#include "framecore/base/WTime.h"

#include "ClockGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using namespace WBASELIB;
using basetest::ClockGuard;

namespace {

// An element type of its own, as the pools' users derive one.
struct StampedBuffer : WFlexBuffer {
    explicit StampedBuffer(uint32_t size) : WFlexBuffer(size) {}
    uint32_t stamp = 0;
};

using Pool = WPoolTemplate<StampedBuffer>;

// Keeps advancing the frozen test clock (bounded) until done is set: the waiting thread may
// read its start time only after an advance on a loaded machine.
void AdvanceUntil(const std::atomic<bool>& done, uint32_t stepMs) {
    for (int i = 0; i < 400 && !done.load(); ++i) {
        TestClock::Advance(stepMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

TEST(WFlexBuffer, GrowsToExactlyWhatIsAskedAndKeepsNothingOfTheOldBytes) {
    WFlexBuffer none(0);
    EXPECT_EQ(none.GetPtr(), nullptr);
    EXPECT_EQ(none.GetCapacity(), 0u);

    WFlexBuffer b(16);
    EXPECT_EQ(b.GetCapacity(), 16u);
    EXPECT_EQ(b.GetDataLen(), 0u);
    uint8_t* first = b.GetPtr();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(b.GetPtr(10), first);  // fits: the same bytes
    ASSERT_TRUE(b.SetData("0123456789", 10));
    EXPECT_EQ(b.GetDataLen(), 10u);
    EXPECT_EQ(std::memcmp(b.GetPtr(), "0123456789", 10), 0);

    uint8_t* grown = b.GetPtr(40);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(b.GetCapacity(), 40u);
    EXPECT_EQ(b.GetDataLen(), 0u);  // the content went with the old bytes

    const std::string big(100, 'x');
    ASSERT_TRUE(b.SetData(big.data(), 100));
    EXPECT_EQ(b.GetCapacity(), 100u);
    EXPECT_EQ(b.GetDataLen(), 100u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b.GetPtr()), 100), big);

    // Moving its own bytes down within the buffer.
    ASSERT_TRUE(b.SetData(b.GetPtr() + 50, 50));
    EXPECT_EQ(b.GetDataLen(), 50u);

    EXPECT_FALSE(b.SetDataLen(101));
    EXPECT_EQ(b.GetDataLen(), 50u);
    EXPECT_TRUE(b.SetDataLen(100));
    EXPECT_FALSE(b.SetData(nullptr, 5));
    EXPECT_EQ(b.GetDataLen(), 100u);
    EXPECT_TRUE(b.SetData(nullptr, 0));
    EXPECT_EQ(b.GetDataLen(), 0u);
    EXPECT_EQ(b.GetCapacity(), 100u);  // never shrinks
}

TEST(WPoolTemplate, ElementsGoFromFreeToDataAndBackInOrder) {
    Pool pool(4, 64);
    EXPECT_EQ(pool.GetElementCount(), 4u);
    EXPECT_EQ(pool.GetFreeCount(), 4u);
    std::vector<StampedBuffer*> taken;
    for (uint32_t i = 0; i < 4; ++i) {
        StampedBuffer* e = pool.GetFreeElement(0);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->GetCapacity(), 64u);
        e->stamp = i;
        taken.push_back(e);
    }
    EXPECT_EQ(pool.GetFreeElement(0), nullptr);  // none left, no wait

    for (StampedBuffer* e : taken) pool.PutDataElement(e);
    EXPECT_EQ(pool.GetDataCount(), 4u);
    StampedBuffer* oldest = pool.GetDataElement(0);
    ASSERT_NE(oldest, nullptr);
    EXPECT_EQ(oldest->stamp, 0u);

    // Data list now 1, 2, 3: one dropped from the tail (3), one from the head (1).
    EXPECT_EQ(pool.DropDataElements(1, 1), 1u);
    EXPECT_EQ(pool.DropDataElements(1, 0), 1u);
    EXPECT_EQ(pool.GetDataCount(), 1u);
    StampedBuffer* left = pool.GetDataElement(0);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->stamp, 2u);
    EXPECT_EQ(pool.GetDataElement(0), nullptr);
    EXPECT_EQ(pool.DropDataElements(5, 0), 0u);

    // The dropped ones are free again, in the order they were dropped, behind nothing else.
    EXPECT_EQ(pool.GetFreeCount(), 2u);
    EXPECT_EQ(pool.GetFreeElement(0)->stamp, 3u);
    EXPECT_EQ(pool.GetFreeElement(0)->stamp, 1u);
    pool.PutFreeElement(oldest);
    pool.PutFreeElement(left);
    pool.PutFreeElement(nullptr);
    EXPECT_EQ(pool.GetFreeCount(), 2u);
}

TEST(WPoolTemplate, AWaitEndsWithAnElementOrOnTheDrivenTimeOut) {
    ClockGuard clock(true);
    Pool pool(1, 8);
    StampedBuffer* only = pool.GetFreeElement(0);
    ASSERT_NE(only, nullptr);

    // A free element that comes back during the wait ends it.
    std::atomic<StampedBuffer*> got{nullptr};
    std::atomic<bool> done{false};
    std::thread waiter([&] {
        got = pool.GetFreeElement(0xFFFFFFFFu);
        done = true;
    });
    Sleep(20);
    EXPECT_FALSE(done.load());
    pool.PutFreeElement(only);
    waiter.join();
    EXPECT_EQ(got.load(), only);

    // With nothing coming, the waits end when the driven clock passes their time-out.
    for (bool dataList : {false, true}) {
        done = false;
        got = only;
        std::thread timed([&] {
            got = dataList ? pool.GetDataElement(1000) : pool.GetFreeElement(1000);
            done = true;
        });
        Sleep(20);
        EXPECT_FALSE(done.load()) << "a wait of 1 s ended on the real clock";
        AdvanceUntil(done, 600);
        timed.join();
        EXPECT_TRUE(done.load());
        EXPECT_EQ(got.load(), nullptr);
    }
}

TEST(WPoolTemplate, StopEndsEveryWaitAtOnceAndLaterTakesFindNothing) {
    Pool pool(2, 8);
    StampedBuffer* a = pool.GetFreeElement(0);
    StampedBuffer* b = pool.GetFreeElement(0);
    ASSERT_NE(b, nullptr);
    std::atomic<int> ended{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            if (pool.GetFreeElement(0xFFFFFFFFu) == nullptr) ++ended;
        });
        waiters.emplace_back([&] {
            if (pool.GetDataElement(0xFFFFFFFFu) == nullptr) ++ended;
        });
    }
    Sleep(20);
    EXPECT_EQ(ended.load(), 0);
    pool.Stop();
    for (auto& t : waiters) t.join();  // no time-out would end these
    EXPECT_EQ(ended.load(), 6);

    // Stopped: elements may still come back, but no take hands one out.
    pool.PutFreeElement(a);
    pool.PutDataElement(b);
    EXPECT_EQ(pool.GetFreeElement(0), nullptr);
    EXPECT_EQ(pool.GetDataElement(100), nullptr);
    EXPECT_EQ(pool.DropDataElements(1, 0), 0u);
    EXPECT_EQ(pool.GetDataCount(), 1u);
}

TEST(WPoolTemplate, DestroyingThePoolEndsTheWaitsUnderWayFirst) {
    auto pool = std::make_unique<Pool>(1, 8);
    Pool* p = pool.get();
    ASSERT_NE(p->GetFreeElement(0), nullptr);  // the only element stays out: freed with the pool
    std::atomic<int> nulls{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i) {
        waiters.emplace_back([p, &nulls] { nulls += p->GetFreeElement(0xFFFFFFFFu) == nullptr; });
        waiters.emplace_back([p, &nulls] { nulls += p->GetDataElement(0xFFFFFFFFu) == nullptr; });
    }
    for (int i = 0; i < 1000 && p->GetTakesUnderWay() < 4; ++i) Sleep(2);
    ASSERT_EQ(p->GetTakesUnderWay(), 4);
    Sleep(10);  // into their waits
    // The destructor must not free the semaphores while a waiter still sits on one.
    pool.reset();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(nulls.load(), 4);

    Pool other(2, 8);
    StampedBuffer* e = other.GetFreeElement(0);
    other.Destroy();
    other.PutFreeElement(e);  // after Destroy a put is ignored, not a use of freed memory
    EXPECT_EQ(other.GetFreeCount(), 0u);
    EXPECT_EQ(other.GetFreeElement(0), nullptr);
}

TEST(WPoolTemplate, ProducerAndConsumerThreadsPassEveryElementOnce) {
    Pool pool(8, 4);
    constexpr uint32_t kItems = 20000;
    std::thread producer([&] {
        for (uint32_t i = 0; i < kItems; ++i) {
            StampedBuffer* e = pool.GetFreeElement(0xFFFFFFFFu);
            ASSERT_NE(e, nullptr);
            e->stamp = i;
            e->SetData(&i, sizeof i);
            pool.PutDataElement(e);
        }
    });
    uint32_t expected = 0;
    bool inOrder = true;
    while (expected < kItems) {
        StampedBuffer* e = pool.GetDataElement(0xFFFFFFFFu);
        ASSERT_NE(e, nullptr);
        uint32_t copied = 0;
        std::memcpy(&copied, e->GetPtr(), sizeof copied);
        inOrder = inOrder && e->stamp == expected && copied == expected;
        ++expected;
        pool.PutFreeElement(e);
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(pool.GetFreeCount(), 8u);
}

namespace {

StampedBuffer* TakeFree(Pool* p) { return p->GetFreeElement(0xFFFFFFFFu); }
StampedBuffer* TakeData(Pool* p) { return p->GetDataElement(0xFFFFFFFFu); }

// Runs take on a thread of its own, then stops the pool while busy (if any) runs over and over
// on another thread, and tells whether the take ended with null within a few real seconds. A
// take still stuck then is woken by a put of an element from outside the pool when the pool
// has room for its count, else left behind with the pool, so that the test fails, not hangs.
bool StopEndsTake(Pool* pool, StampedBuffer* (*take)(Pool*), void (*busy)(Pool*)) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto got = std::make_shared<std::atomic<StampedBuffer*>>(nullptr);
    std::thread waiter([pool, take, done, got] {
        *got = take(pool);
        *done = true;
    });
    const auto until = [](auto&& ready, int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!ready() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    };
    until([&] { return pool->GetTakesUnderWay() > 0; }, 3000);
    std::atomic<bool> stopped{false};
    std::atomic<uint32_t> turns{0};
    std::thread other;
    if (busy != nullptr) {
        other = std::thread([&] {
            while (!stopped.load()) {
                busy(pool);
                ++turns;
            }
        });
        until([&] { return turns.load() >= 20; }, 3000);
    }
    pool->Stop();
    stopped = true;
    if (other.joinable()) other.join();
    until([&] { return done->load(); }, 3000);
    const bool ended = done->load();
    if (!ended) {
        if (pool->GetElementCount() == 0) {
            waiter.detach();
            return false;
        }
        StampedBuffer outsider(1);
        (take == &TakeFree ? pool->PutFreeElement(&outsider) : pool->PutDataElement(&outsider));
        waiter.join();
        return false;
    }
    waiter.join();
    return got->load() == nullptr;
}

}  // namespace

TEST(WPoolTemplate, StopEndsTheWaitsOfAPoolWithoutElements) {
    for (auto take : {&TakeFree, &TakeData}) {
        auto* pool = new Pool(0, 8);
        const bool ended = StopEndsTake(pool, take, nullptr);
        EXPECT_TRUE(ended) << (take == &TakeFree ? "free" : "data") << " wait outlived Stop";
        if (ended) delete pool;  // else a thread still waits on it
    }
}

TEST(WPoolTemplate, StopEndsAConsumersWaitWhileAnotherThreadDropsData) {
    // A drop that runs while the pool stops must not swallow the wake-up Stop gives the waiting
    // consumer. The window is a few instructions wide, so the race is run many times, on two
    // threads kept for all rounds: each round a fresh pool, the consumer waiting on its data
    // list, the dropper dropping from it over and over, then Stop.
    constexpr int kRounds = 1500;
    std::atomic<Pool*> pool{nullptr};
    std::atomic<int> round{-1};       // the round the two threads are to run
    std::atomic<int> consumed{-1};    // the last round whose take ended
    std::atomic<int> dropping{-1};    // the round the dropper has started dropping in
    std::atomic<int> dropped{-1};     // the last round the dropper has stopped dropping in
    std::atomic<bool> stopDropping{false};
    std::atomic<bool> nonNull{false};
    std::thread consumer([&] {
        for (int r = 0; r < kRounds; ++r) {
            while (round.load() < r) std::this_thread::yield();
            if (pool.load()->GetDataElement(0xFFFFFFFFu) != nullptr) nonNull = true;
            consumed = r;
        }
    });
    std::thread dropper([&] {
        for (int r = 0; r < kRounds; ++r) {
            while (round.load() < r) std::this_thread::yield();
            dropping = r;
            while (!stopDropping.load()) pool.load()->DropDataElements(1, 0);
            dropped = r;
        }
    });
    const auto until = [](auto&& ready, int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!ready() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
        return ready();
    };
    int stuck = 0;
    for (int r = 0; r < kRounds; ++r) {
        auto current = std::make_unique<Pool>(2, 8);
        pool = current.get();
        round = r;
        until([&] { return current->GetTakesUnderWay() > 0 && dropping.load() == r; }, 3000);
        current->Stop();
        stopDropping = true;
        if (!until([&] { return consumed.load() == r; }, 3000)) {
            ++stuck;
            StampedBuffer outsider(1);
            current->PutDataElement(&outsider);  // wakes it: it finds the pool stopped
            until([&] { return consumed.load() == r; }, 3000);
        }
        until([&] { return dropped.load() == r; }, 3000);
        stopDropping = false;
    }
    consumer.join();
    dropper.join();
    EXPECT_EQ(stuck, 0) << "consumers that slept through Stop";
    EXPECT_FALSE(nonNull.load());
}
