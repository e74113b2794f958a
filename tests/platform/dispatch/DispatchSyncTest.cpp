// Semaphores, groups, the resettable once and the operation queue.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "framecore/base/WTime.h"
#include "platform/MainLoop.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchSync.h"
#include "platform/dispatch/OperationQueue.h"
#include "platform/dispatch/ResettableOnce.h"
#include "support/TestSupport.h"
#include "tests/platform/DrivenClock.h"

using zmplatform::DispatchGroup;
using zmplatform::DispatchQueue;
using zmplatform::DispatchSemaphore;
using zmplatform::MainLoop;
using zmplatform::Operation;
using zmplatform::OperationQueue;
using zmplatform::ResettableOnce;
using zmplatform::SerialQueue;
using zmtest::WaitUntil;

namespace {

using FrozenClockWaits = zmplatformtest::DrivenClock;

using SemaphoreWaits = FrozenClockWaits;
using GroupWaits = FrozenClockWaits;

// A wait that runs on a pool worker; its result is -1 until it returns. Constructed, the
// wait has begun (it shows as blocked) or is over.
struct PendingWait {
    template <class Wait>
    explicit PendingWait(Wait wait) {
        uint32_t blocked = zmplatform::GetDispatchPoolStats().blocked;
        EXPECT_TRUE(DispatchQueue::global().async([this, wait] { result = wait() ? 1 : 0; }));
        EXPECT_TRUE(WaitUntil([&] { return zmplatform::GetDispatchPoolStats().blocked > blocked || result != -1; }));
    }
    ~PendingWait() { EXPECT_TRUE(WaitUntil([this] { return result != -1; })); }
    std::atomic<int> result{-1};
};

TEST_F(SemaphoreWaits, TimeOutOnlyAsTheClockIsAdvancedAndTakeWhatIsSignalled) {
    DispatchSemaphore sem;
    EXPECT_FALSE(sem.wait(0));
    {
        PendingWait waiter([sem] { return sem.wait(1000); });
        WBASELIB::TestClock::Advance(999);
        WBASELIB::Sleep(20);  // the waiter sees the clock one short of its time-out
        EXPECT_EQ(waiter.result, -1);
        WBASELIB::TestClock::Advance(1);
        EXPECT_TRUE(WaitUntil([&] { return waiter.result != -1; }));
        EXPECT_EQ(waiter.result, 0);
    }
    {
        PendingWait waiter([sem] { return sem.wait(1000); });
        sem.signal();
        EXPECT_TRUE(WaitUntil([&] { return waiter.result != -1; }));
        EXPECT_EQ(waiter.result, 1);
    }
    DispatchSemaphore two(2);
    EXPECT_TRUE(two.wait(0));
    EXPECT_TRUE(two.wait());
    EXPECT_FALSE(two.wait(0));
}

TEST_F(GroupWaits, NotifyAndWaitFollowEveryMemberIncludingDroppedOnes) {
    MainLoop loop;
    DispatchGroup group;
    SerialQueue queue("zm.test.group");
    DispatchSemaphore gate;
    std::atomic<int> ran{0};
    uint32_t blocked = zmplatform::GetDispatchPoolStats().blocked;
    ASSERT_TRUE(group.async(queue, [&] {
        gate.wait();
        ++ran;
    }));
    ASSERT_TRUE(WaitUntil([&] { return zmplatform::GetDispatchPoolStats().blocked > blocked; }));
    ASSERT_TRUE(group.async(DispatchQueue::global(), [&] { ++ran; }));
    group.enter();
    bool notified = false;
    ASSERT_TRUE(group.notify(DispatchQueue::main(), [&] { notified = true; }));
    {
        PendingWait waiter([group] { return group.wait(500); });
        WBASELIB::TestClock::Advance(500);
        EXPECT_TRUE(WaitUntil([&] { return waiter.result != -1; }));
        EXPECT_EQ(waiter.result, 0);  // still in flight
    }
    gate.signal();
    EXPECT_TRUE(group.leave());
    EXPECT_TRUE(group.wait());
    EXPECT_EQ(ran, 2);
    EXPECT_TRUE(loop.RunUntil([&] { return notified; }, 1000));
    EXPECT_FALSE(group.leave());  // nothing in flight

    // A member dropped by its dying queue leaves the group too.
    auto doomed = std::make_unique<SerialQueue>("zm.test.group-doomed");
    DispatchSemaphore hold;
    ASSERT_TRUE(doomed->async([hold] { hold.wait(); }));
    ASSERT_TRUE(group.async(*doomed, [&] { ++ran; }));
    DispatchQueue doomedQueue = *doomed;
    doomed.reset();
    hold.signal();
    EXPECT_TRUE(group.wait());
    EXPECT_FALSE(group.async(doomedQueue, [&] { ++ran; }));
    EXPECT_TRUE(group.wait(0));
    EXPECT_EQ(ran, 2);
    EXPECT_FALSE(group.async(queue, nullptr));
    EXPECT_FALSE(group.notify(queue, nullptr));
}

struct Meeting {
    int id;
};

TEST(ResettableOnceHolder, RacingThreadsShareOneObjectAndAResetMakesANewOne) {
    ResettableOnce<Meeting> holder;
    std::atomic<int> made{0};
    auto make = [&] { return std::make_shared<Meeting>(Meeting{++made}); };
    for (int round = 1; round <= 2; ++round) {
        constexpr int kThreads = 8;
        std::vector<std::shared_ptr<Meeting>> got(kThreads);
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                ++ready;
                while (ready < kThreads) std::this_thread::yield();
                got[t] = holder.get(make);
            });
        for (auto& th : threads) th.join();
        for (const auto& m : got) {
            ASSERT_TRUE(m);
            EXPECT_EQ(m.get(), got[0].get());
        }
        EXPECT_EQ(made, round);
        EXPECT_EQ(got[0]->id, round);
        std::shared_ptr<Meeting> old = holder.reset();
        EXPECT_EQ(old, got[0]);
        EXPECT_FALSE(holder.peek());
    }
    // A make that fails leaves nothing; the next get tries again.
    EXPECT_FALSE(holder.get([] { return std::shared_ptr<Meeting>(); }));
    EXPECT_TRUE(holder.get(make));
}

TEST(OperationQueues, CancelAllLetsTheRunningOperationFinishAndDropsTheRest) {
    OperationQueue queue("zm.test.render");
    DispatchSemaphore started, gate;
    std::atomic<bool> sawCancel{false}, firstDone{false};
    std::vector<int> order;  // written by the operations only
    std::shared_ptr<Operation> first = queue.addOperation([&] {
        started.signal();
        gate.wait();
        sawCancel = OperationQueue::currentOperation()->isCancelled();
        order.push_back(1);
        firstDone = true;
    });
    auto witness = std::make_shared<int>(0);
    std::weak_ptr<int> watch = witness;
    std::shared_ptr<Operation> second = queue.addOperation([&order, witness] { order.push_back(2); });
    std::shared_ptr<Operation> third = queue.addOperation([&order] { order.push_back(3); });
    witness.reset();
    ASSERT_TRUE(first && second && third);
    ASSERT_TRUE(started.wait(5000));
    EXPECT_TRUE(first->isExecuting());
    EXPECT_EQ(queue.operationCount(), 3u);

    queue.cancelAll();
    EXPECT_TRUE(watch.expired());  // the dropped blocks are gone at once
    EXPECT_TRUE(second->isCancelled() && second->isFinished());
    EXPECT_TRUE(third->isFinished());
    EXPECT_TRUE(first->isCancelled());
    EXPECT_FALSE(first->isFinished());
    EXPECT_FALSE(second->cancel());  // already dropped

    // Added after the cancel: runs.
    std::shared_ptr<Operation> fourth = queue.addOperation([&order] { order.push_back(4); });
    gate.signal();
    EXPECT_TRUE(queue.waitUntilAllOperationsAreFinished());
    EXPECT_TRUE(sawCancel);
    EXPECT_TRUE(firstDone);
    EXPECT_EQ(order, (std::vector<int>{1, 4}));
    EXPECT_EQ(queue.operationCount(), 0u);
    EXPECT_FALSE(queue.addOperation(nullptr));
}

TEST(OperationQueues, OneCancelledOperationIsSkippedAndAnOperationCannotWaitForItsQueue) {
    OperationQueue queue("zm.test.ops");
    DispatchSemaphore gate;
    std::vector<int> order;
    std::atomic<bool> waitedForSelf{true};
    queue.addOperation([&] {
        gate.wait();
        waitedForSelf = queue.waitUntilAllOperationsAreFinished(0);
        order.push_back(1);
    });
    std::shared_ptr<Operation> skipped = queue.addOperation([&] { order.push_back(2); });
    queue.addOperation([&] { order.push_back(3); });
    EXPECT_TRUE(skipped->cancel());
    EXPECT_FALSE(skipped->cancel());
    gate.signal();
    EXPECT_TRUE(queue.waitUntilAllOperationsAreFinished());
    EXPECT_FALSE(waitedForSelf);
    EXPECT_EQ(order, (std::vector<int>{1, 3}));
    EXPECT_EQ(OperationQueue::currentOperation(), nullptr);
}

}  // namespace
