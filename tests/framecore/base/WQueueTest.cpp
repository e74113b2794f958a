#include "framecore/base/WElementAllocator.h"
#include "framecore/base/WMsgQueue.h"
#include "framecore/base/WTime.h"

#include "ClockGuard.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

using namespace WBASELIB;
using basetest::ClockGuard;

namespace {
struct Item {
    int value = 0;
};
}  // namespace

TEST(WElementAllocator, HandsOutBatchFromTheEndAndReusesFirstFreedFirst) {
    WElementAllocator<Item> pool(4);
    std::vector<Item*> got;
    for (int i = 0; i < 4; ++i) got.push_back(pool.Alloc());
    EXPECT_EQ(pool.GetTotal(), 4u);
    // One array: the last element first, the first element last, evenly spaced.
    auto addr = [&](int i) { return reinterpret_cast<uintptr_t>(got[i]); };
    for (int i = 0; i < 3; ++i) {
        EXPECT_GT(addr(i), addr(i + 1)) << i;
        EXPECT_EQ(addr(i) - addr(i + 1), addr(0) - addr(1)) << i;
    }

    got[2]->value = 7;
    pool.Free(got[2]);
    pool.Free(got[0]);
    EXPECT_EQ(pool.Alloc(), got[2]);
    EXPECT_EQ(got[2]->value, 7);  // contents survive recycling
    EXPECT_EQ(pool.Alloc(), got[0]);
    EXPECT_EQ(pool.GetTotal(), 4u);
    Item* fresh = pool.Alloc();  // free list empty: one more batch
    EXPECT_EQ(pool.GetTotal(), 8u);
    EXPECT_EQ(std::set<Item*>(got.begin(), got.end()).count(fresh), 0u);
    pool.Free(nullptr);  // ignored
}

TEST(WElementAllocator, FreeingSeveralAtOnceQueuesThemInTheOrderGiven) {
    WElementAllocator<Item> pool(6);
    std::vector<Item*> got;
    for (int i = 0; i < 6; ++i) got.push_back(pool.Alloc());
    pool.Free(got[5]);
    // Nulls are skipped; the rest go after the element already free, in array order.
    Item* some[] = {got[3], nullptr, got[0], got[4], nullptr};
    pool.Free(some, 5);
    Item* none[] = {nullptr, nullptr};
    pool.Free(none, 2);
    pool.Free(some, 0);
    for (Item* expected : {got[5], got[3], got[0], got[4]}) EXPECT_EQ(pool.Alloc(), expected);
    EXPECT_EQ(pool.GetTotal(), 6u);
    pool.Alloc();   // the free list is empty again: a new batch
    EXPECT_EQ(pool.GetTotal(), 12u);
}

TEST(WElementAllocator, ConcurrentAllocAndFreeNeverHandOutOneElementTwice) {
    WElementAllocator<Item> pool(100);
    std::atomic<bool> clash{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            std::vector<Item*> mine;
            for (int round = 0; round < 200; ++round) {
                for (int i = 0; i < 20; ++i) {
                    Item* it = pool.Alloc();
                    if (it->value != 0) clash = true;
                    it->value = t + 1;
                    mine.push_back(it);
                }
                for (Item* it : mine) {
                    if (it->value != t + 1) clash = true;
                    it->value = 0;
                    if (t % 2 == 0) pool.Free(it);
                }
                if (t % 2 == 1) pool.Free(mine.data(), static_cast<uint32_t>(mine.size()));
                mine.clear();
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_FALSE(clash.load());
}

TEST(WMsgQueue, BoundedFifoAcrossTheRingWrap) {
    WMsgQueue<Item> q(3);
    Item items[8];
    int32_t count = -1;
    ASSERT_TRUE(q.PushMsg(&items[0], &count));
    EXPECT_EQ(count, 1);
    ASSERT_TRUE(q.PushMsg(&items[1]));
    ASSERT_TRUE(q.PushMsg(&items[2], &count));
    EXPECT_EQ(count, 3);
    EXPECT_FALSE(q.PushMsg(&items[3]));  // full
    // Pop one, push one, several times round the ring: order is kept.
    int next = 0;
    for (int i = 3; i < 8; ++i) {
        int32_t remaining = -1;
        EXPECT_EQ(q.PopMsg(0, &remaining), &items[next++]);
        EXPECT_EQ(remaining, 2);
        ASSERT_TRUE(q.PushMsg(&items[i]));
    }
    for (; next < 8; ++next) EXPECT_EQ(q.PopMsg(0), &items[next]);
    EXPECT_EQ(q.PopMsg(0), nullptr);
}

TEST(WMsgQueue, PopMsgsTakesUpToItsLimitOldestFirst) {
    WMsgQueue<Item> q(4);
    Item items[6];
    Item* out[4] = {};
    EXPECT_EQ(q.PopMsgs(out, 4, 0), 0u);   // empty: only looks
    // Across the ring's wrap: 0 and 1 go, 2..5 stay.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(q.PushMsg(&items[i]));
    EXPECT_EQ(q.PopMsg(0), &items[0]);
    EXPECT_EQ(q.PopMsg(0), &items[1]);
    ASSERT_TRUE(q.PushMsg(&items[4]));
    ASSERT_TRUE(q.PushMsg(&items[5]));
    EXPECT_EQ(q.PopMsgs(out, 0, 0), 0u);
    ASSERT_EQ(q.PopMsgs(out, 3, 0), 3u);
    EXPECT_EQ(out[0], &items[2]);
    EXPECT_EQ(out[1], &items[3]);
    EXPECT_EQ(out[2], &items[4]);
    ASSERT_EQ(q.PopMsgs(out, 4, 0), 1u);
    EXPECT_EQ(out[0], &items[5]);
    EXPECT_EQ(q.PopMsgs(out, 4, 0), 0u);
}

TEST(WMsgQueue, PopMsgsWaitsForTheFirstPushOrTheDrivenTimeOut) {
    ClockGuard clock(true);
    WMsgQueue<Item> q(10);
    Item items[2];
    Item* out[4] = {};
    std::atomic<uint32_t> taken{99};
    std::atomic<bool> done{false};
    std::thread consumer([&] {
        taken = q.PopMsgs(out, 4, 0xFFFFFFFFu);
        done = true;
    });
    Sleep(20);
    EXPECT_FALSE(done.load());
    ASSERT_TRUE(q.PushMsg(&items[0]));
    consumer.join();
    ASSERT_GE(taken.load(), 1u);
    EXPECT_EQ(out[0], &items[0]);

    done = false;
    std::thread timed([&] {
        taken = q.PopMsgs(out, 4, 1000);
        done = true;
    });
    Sleep(20);
    EXPECT_FALSE(done.load());
    for (int i = 0; i < 200 && !done.load(); ++i) {
        TestClock::Advance(1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    timed.join();
    EXPECT_EQ(taken.load(), 0u);
}

TEST(WMsgQueue, PopWaitsForAPushOrTheDrivenTimeOut) {
    ClockGuard clock(true);
    WMsgQueue<Item> q(10);
    Item item;
    std::atomic<Item*> popped{nullptr};
    std::atomic<bool> done{false};
    std::thread consumer([&] {
        popped = q.PopMsg(0xFFFFFFFFu);
        done = true;
    });
    Sleep(20);
    EXPECT_FALSE(done.load());
    ASSERT_TRUE(q.PushMsg(&item));
    consumer.join();
    EXPECT_EQ(popped.load(), &item);

    done = false;
    std::thread timed([&] {
        popped = q.PopMsg(1000);
        done = true;
    });
    Sleep(20);
    EXPECT_FALSE(done.load());
    // On a loaded machine the thread may read its start time only after an advance; keep
    // advancing (bounded) until its time-out has passed on the driven clock.
    for (int i = 0; i < 200 && !done.load(); ++i) {
        TestClock::Advance(1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    timed.join();
    EXPECT_EQ(popped.load(), nullptr);
}

// Consumers asleep on an empty queue; as many values pushed back to back. Only the first
// push finds the ring empty and signals: each consumer woken sees values left behind and
// wakes another, which would otherwise sleep while a value waits. Per way of waiting (without
// limit, with a limit far off, several at once) and number of sleepers.
TEST(WMsgQueue, EverySleeperWakesWhenValuesArriveTogether) {
    enum Wait { kUnlimited, kLimited, kSeveral };
    struct Case {
        Wait wait;
        int sleepers;
    };
    const Case cases[] = {{kUnlimited, 2}, {kUnlimited, 8}, {kLimited, 2}, {kLimited, 8}, {kSeveral, 2}, {kSeveral, 8}};
    for (const Case& tc : cases) {
        SCOPED_TRACE(testing::Message() << "wait " << tc.wait << ", sleepers " << tc.sleepers);
        WMsgQueue<Item> q(64);
        std::vector<Item> items(64);
        std::vector<std::atomic<int>> tids(tc.sleepers);
        for (auto& tid : tids) tid = 0;
        std::atomic<int> woken{0};
        std::vector<std::thread> consumers;
        for (int c = 0; c < tc.sleepers; ++c)
            consumers.emplace_back([&, c] {
                tids[c] = zmtest::CurrentThreadId();
                Item* got = nullptr;
                switch (tc.wait) {
                    case kUnlimited: got = q.PopMsg(0xFFFFFFFFu); break;
                    case kLimited: got = q.PopMsg(600000); break;  // never reached: a push ends it
                    case kSeveral: q.PopMsgs(&got, 1, 0xFFFFFFFFu); break;
                }
                if (got != nullptr) ++woken;
            });
        for (auto& tid : tids) ASSERT_TRUE(zmtest::WaitUntilAsleep(tid));
        for (int i = 0; i < tc.sleepers; ++i) ASSERT_TRUE(q.PushMsg(&items[i]));
        const bool all = zmtest::WaitUntil([&] { return woken.load() == tc.sleepers; });
        EXPECT_TRUE(all) << woken.load() << " woken";
        // Wakes those left asleep: a push into the empty ring signals one.
        for (size_t next = tc.sleepers; woken.load() < tc.sleepers && next < items.size(); ++next) {
            while (q.PopMsg(0) != nullptr) {
            }
            q.PushMsg(&items[next]);
            zmtest::WaitUntil([&] { return woken.load() == tc.sleepers; }, std::chrono::milliseconds(100));
        }
        for (auto& t : consumers) t.join();
    }
}

// A run queued with one take of the lock (PushSome) goes in in order, as far as it fits, and
// not at all once the queue is stopped.
TEST(WWaitQueue, PushSomeQueuesARunInOrderAsFarAsItFits) {
    WWaitQueue<int> q(5);
    const int run[7] = {1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(q.PushSome(run, 0), 0u);
    EXPECT_EQ(q.PushSome(run, 3), 3u);
    EXPECT_EQ(q.PushSome(run + 3, 4), 2u);  // two fit
    int out[8] = {};
    ASSERT_EQ(q.PopSome(out, 8, 0), 5u);
    EXPECT_EQ(std::vector<int>(out, out + 5), (std::vector<int>{1, 2, 3, 4, 5}));
    q.Stop();
    EXPECT_EQ(q.PushSome(run, 1), 0u);
}

// Consumers asleep on the empty queue; a run of as many values or more queued at once. The run
// is signalled once, when it fills the empty ring: a consumer that takes several at once finds
// the whole run; one at a time, each woken consumer wakes the next while values wait, so none
// sleeps through the run. Per number of sleepers and way of taking.
TEST(WWaitQueue, SleepersWakeForARunAndTheFirstFindsItWhole) {
    struct Case {
        int sleepers;
        bool several;  // each takes up to 8 at once
    };
    const Case cases[] = {{1, true}, {1, false}, {2, false}, {8, false}, {8, true}};
    for (const Case& tc : cases) {
        SCOPED_TRACE(testing::Message() << tc.sleepers << " sleepers, several " << tc.several);
        WWaitQueue<int> q(64);
        std::vector<std::atomic<int>> tids(tc.sleepers);
        for (auto& tid : tids) tid = 0;
        std::atomic<int> woken{0};
        std::atomic<uint32_t> most{0};
        std::vector<std::thread> consumers;
        for (int c = 0; c < tc.sleepers; ++c)
            consumers.emplace_back([&, c] {
                tids[c] = zmtest::CurrentThreadId();
                int got[8];
                const uint32_t n = tc.several ? q.PopSome(got, 8, 0xFFFFFFFFu) : (q.Pop(got, 0xFFFFFFFFu) ? 1u : 0u);
                uint32_t m = most.load();
                while (n > m && !most.compare_exchange_weak(m, n)) {
                }
                if (n > 0) ++woken;
            });
        for (auto& tid : tids) ASSERT_TRUE(zmtest::WaitUntilAsleep(tid));
        std::vector<int> run(static_cast<size_t>(tc.several ? 8 * tc.sleepers : tc.sleepers));
        for (size_t i = 0; i < run.size(); ++i) run[i] = static_cast<int>(i);
        ASSERT_EQ(q.PushSome(run.data(), static_cast<uint32_t>(run.size())), run.size());
        const bool all = zmtest::WaitUntil([&] { return woken.load() == tc.sleepers; });
        EXPECT_TRUE(all) << woken.load() << " woken";
        if (tc.several && tc.sleepers == 1) {
            EXPECT_EQ(most.load(), 8u);
        }
        if (!all) q.Stop();
        for (auto& t : consumers) t.join();
    }
}

// Several threads push into a small queue (retrying when it is full) while several others
// wait on it: each element is taken once, none is lost, and what one consumer takes from one
// producer comes in the order it was pushed, also for a consumer that takes several at once.
// Consumers that sleep are woken by the pushes only; one left asleep while elements wait fails
// the test (it is then woken by end marks pushed one at a time into the emptied ring).
TEST(WMsgQueue, ManyProducersAndConsumersTakeEachElementOnceInOrder) {
    constexpr int kProducers = 4, kConsumers = 4, kEach = 20000;
    WMsgQueue<Item> q(16);
    std::atomic<int> finished{0};
    std::atomic<bool> givenUp{false};
    std::vector<Item> items(kProducers * kEach + kConsumers);
    for (size_t i = 0; i < items.size(); ++i) items[i].value = static_cast<int>(i);
    std::vector<std::vector<int>> taken(kConsumers);
    std::vector<std::thread> threads;
    // Consumer 3 takes up to 5 at a time; an end mark it took beyond its own goes back.
    threads.emplace_back([&] {
        constexpr int c = kConsumers - 1;
        Item* got[5];
        int ends = 0;
        while (ends == 0 && !givenUp.load()) {
            const uint32_t n = q.PopMsgs(got, 5, 0xFFFFFFFFu);
            for (uint32_t i = 0; i < n; ++i) {
                if (got[i]->value >= kProducers * kEach)
                    ++ends;
                else
                    taken[c].push_back(got[i]->value);
            }
        }
        for (; ends > 1 && !givenUp.load(); --ends)
            while (!q.PushMsg(&items[kProducers * kEach]) && !givenUp.load()) std::this_thread::yield();
        ++finished;
    });
    for (int c = 0; c < kConsumers - 1; ++c)
        threads.emplace_back([&, c] {
            for (;;) {
                Item* it = q.PopMsg(c % 2 == 0 ? 0xFFFFFFFFu : 0);
                if (it == nullptr) {
                    if (givenUp.load()) {
                        ++finished;
                        return;
                    }
                    std::this_thread::yield();
                    continue;
                }
                if (it->value >= kProducers * kEach) {  // one end mark per consumer
                    ++finished;
                    return;
                }
                taken[c].push_back(it->value);
            }
        });
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i)
                while (!q.PushMsg(&items[p * kEach + i])) std::this_thread::yield();
        });
    for (auto& t : producers) t.join();
    for (int c = 0; c < kConsumers; ++c)
        while (!q.PushMsg(&items[kProducers * kEach + c])) std::this_thread::yield();
    const bool allFinished = zmtest::WaitUntil([&] { return finished.load() == kConsumers; });
    EXPECT_TRUE(allFinished) << kConsumers - finished.load() << " consumers still waiting";
    if (!allFinished) {
        givenUp = true;
        for (int i = 0; i < 100 && finished.load() < kConsumers; ++i) {
            while (q.PopMsg(0) != nullptr) {
            }
            q.PushMsg(&items[kProducers * kEach]);
            zmtest::WaitUntil([&] { return finished.load() == kConsumers; }, std::chrono::milliseconds(100));
        }
    }
    for (auto& t : threads) t.join();

    std::vector<int> seen(kProducers * kEach, 0);
    int outOfOrder = 0;
    for (int c = 0; c < kConsumers; ++c) {
        std::vector<int> last(kProducers, -1);
        for (int v : taken[c]) {
            ++seen[v];
            if (v < last[v / kEach]) ++outOfOrder;
            last[v / kEach] = v;
        }
    }
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), kProducers * kEach);
}

// A consumer woken by a push may destroy the queue as soon as it has the value, while the
// producer is still finishing that push (signalling the sleeper): the destructor waits for it.
// The tsan and asan presets see a push that touches the queue after its destruction.
TEST(WMsgQueue, TheConsumerMayDestroyTheQueueOnceItHasTheValue) {
    Item item;
    for (int round = 0; round < 300; ++round) {
        auto* q = new WMsgQueue<Item>(4);
        std::atomic<bool> waiting{false};
        std::thread consumer([&] {
            waiting = true;
            Item* got = q->PopMsg(0xFFFFFFFFu);
            EXPECT_EQ(got, &item);
            delete q;
        });
        while (!waiting.load()) std::this_thread::yield();
        // Now and then the consumer is already asleep, so the push signals it.
        if (round % 2 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        ASSERT_TRUE(q->PushMsg(&item));
        consumer.join();
    }
}

TEST(WMsgQueue, DestructionReturnsQueuedElementsToThePool) {
    WElementAllocator<Item> pool(3);
    std::set<Item*> first;
    {
        WMsgQueue<Item> q(5);
        q.SetAllocator(&pool);
        for (int i = 0; i < 3; ++i) {
            Item* it = pool.Alloc();
            first.insert(it);
            ASSERT_TRUE(q.PushMsg(it));
        }
    }
    // Without the return these would come from a new batch.
    std::set<Item*> again;
    for (int i = 0; i < 3; ++i) again.insert(pool.Alloc());
    EXPECT_EQ(again, first);
    EXPECT_EQ(pool.GetTotal(), 3u);
}

TEST(SimpleMsgQueue, BoundedFifoWithoutWaiting) {
    SimpleMsgQueue<Item> q(2);
    Item items[5];
    uint32_t count = 0;
    EXPECT_EQ(q.PopMsg(), nullptr);
    ASSERT_TRUE(q.PushMsg(&items[0], &count));
    EXPECT_EQ(count, 1u);
    ASSERT_TRUE(q.PushMsg(&items[1], &count));
    EXPECT_EQ(count, 2u);
    EXPECT_FALSE(q.PushMsg(&items[2]));
    int next = 0;
    for (int i = 2; i < 5; ++i) {
        uint32_t remaining = 9;
        EXPECT_EQ(q.PopMsg(0, &remaining), &items[next++]);
        EXPECT_EQ(remaining, 1u);
        ASSERT_TRUE(q.PushMsg(&items[i]));
    }
    EXPECT_EQ(q.PopMsg(), &items[3]);
    EXPECT_EQ(q.PopMsg(), &items[4]);
    EXPECT_EQ(q.PopMsg(), nullptr);
}
