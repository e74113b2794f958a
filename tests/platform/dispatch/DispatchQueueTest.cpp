#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framecore/base/WTime.h"
#include "platform/MainLoop.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchSync.h"
#include "support/TestSupport.h"
#include "tests/platform/DrivenClock.h"

using zmplatform::DispatchBlock;
using zmplatform::DispatchQueue;
using zmplatform::DispatchSemaphore;
using zmplatform::GetDispatchPoolStats;
using zmplatform::MainLoop;
using zmplatform::QoS;
using zmplatform::SerialQueue;
using zmtest::WaitUntil;

namespace {

TEST(SerialQueues, KeepEachProducersOrderAndRunOneBlockAtATime) {
    SerialQueue queue("zm.test.fifo");
    constexpr int kProducers = 4, kPosts = 2000;
    std::vector<std::pair<int, int>> seen;  // touched only by the queue's blocks
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false}, wrongLabel{false};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            for (int i = 0; i < kPosts; ++i)
                ASSERT_TRUE(queue.async([&, p, i] {
                    if (inside.fetch_add(1) != 0) overlapped = true;
                    if (DispatchQueue::currentLabel() != "zm.test.fifo") wrongLabel = true;
                    seen.emplace_back(p, i);
                    inside.fetch_sub(1);
                }));
        });
    for (auto& t : producers) t.join();
    // A sync queued after every post returns once all of them ran.
    ASSERT_TRUE(queue.sync([] {}));
    EXPECT_FALSE(overlapped);
    EXPECT_FALSE(wrongLabel);
    ASSERT_EQ(seen.size(), static_cast<size_t>(kProducers * kPosts));
    std::vector<int> next(kProducers, 0);
    for (const auto& [p, i] : seen) ASSERT_EQ(i, next[p]++) << "producer " << p;
}

TEST(SerialQueues, LabelsNameTheQueueOfTheRunningBlock) {
    SerialQueue outer("zm.test.outer"), inner("zm.test.inner");
    EXPECT_EQ(DispatchQueue::currentLabel(), "");
    std::vector<std::string> labels;
    ASSERT_TRUE(outer.sync([&] {
        labels.push_back(DispatchQueue::currentLabel());
        inner.sync([&] { labels.push_back(DispatchQueue::currentLabel()); });
        labels.push_back(DispatchQueue::currentLabel());
    }));
    ASSERT_TRUE(DispatchQueue::global(QoS::Utility).sync([&] { labels.push_back(DispatchQueue::currentLabel()); }));
    EXPECT_EQ(labels, (std::vector<std::string>{"zm.test.outer", "zm.test.inner", "zm.test.outer",
                                                "zm.global.utility"}));
    EXPECT_EQ(outer.label(), "zm.test.outer");
}

// Every sync that would wait for the queue (or a queue) its caller is holding runs inline.
TEST(SerialQueues, SyncOntoAHeldQueueRunsInlineInsteadOfDeadlocking) {
    SerialQueue a("zm.test.a"), b("zm.test.b");
    std::vector<std::string> steps;
    ASSERT_TRUE(a.sync([&] {
        steps.push_back("a");
        EXPECT_TRUE(a.sync([&] { steps.push_back("a in a"); }));
        EXPECT_TRUE(b.sync([&] {
            steps.push_back("b in a");
            // a waits for this block: syncing back onto it runs here.
            EXPECT_TRUE(a.sync([&] { steps.push_back("a in b in a"); }));
            EXPECT_TRUE(DispatchQueue(a).isCurrent());
        }));
    }));
    EXPECT_EQ(steps, (std::vector<std::string>{"a", "a in a", "b in a", "a in b in a"}));
    EXPECT_FALSE(DispatchQueue(a).isCurrent());
}

TEST(SerialQueues, ADestroyedQueueDropsItsBlocksAndReleasesAWaitingSync) {
    auto queue = std::make_unique<SerialQueue>("zm.test.doomed");
    DispatchQueue handle = *queue;
    DispatchSemaphore gate;
    auto witness = std::make_shared<int>(0);
    std::weak_ptr<int> watch = witness;
    std::atomic<int> ran{0};
    uint32_t blockedBefore = GetDispatchPoolStats().blocked;
    ASSERT_TRUE(handle.async([gate] { gate.wait(); }));
    ASSERT_TRUE(handle.async([&ran, witness] { ++ran; }));
    witness.reset();
    ASSERT_TRUE(WaitUntil([&] { return GetDispatchPoolStats().blocked >= blockedBefore + 1; }));
    // A pool block waits in a sync behind the blocked one; then both show as blocked.
    std::atomic<int> syncResult{-1};
    ASSERT_TRUE(DispatchQueue::global().async([&] { syncResult = handle.sync([&] { ++ran; }) ? 1 : 0; }));
    ASSERT_TRUE(WaitUntil([&] { return GetDispatchPoolStats().blocked >= blockedBefore + 2; }));
    queue.reset();
    EXPECT_TRUE(WaitUntil([&] { return syncResult != -1; }));
    EXPECT_EQ(syncResult, 0);
    EXPECT_TRUE(watch.expired());
    // Later posts are refused and their blocks destroyed unrun.
    auto late = std::make_shared<int>(0);
    std::weak_ptr<int> lateWatch = late;
    EXPECT_FALSE(handle.async([&ran, late] { ++ran; }));
    late.reset();
    EXPECT_TRUE(lateWatch.expired());
    EXPECT_FALSE(handle.sync([&] { ++ran; }));
    EXPECT_FALSE(handle.after(1, [&] { ++ran; }));
    EXPECT_FALSE(handle.alive());
    // The block that was running finishes, and its worker no longer shows as blocked: a later
    // test that counts blocked workers must not take this one for its own.
    gate.signal();
    EXPECT_TRUE(WaitUntil([&] { return GetDispatchPoolStats().blocked <= blockedBefore; }));
    EXPECT_EQ(ran, 0);
}

TEST(MainQueue, SyncFromAWorkerReturnsOnceTheLoopRanIt) {
    MainLoop loop;
    std::thread::id loopThread = std::this_thread::get_id();
    std::atomic<bool> ranOnLoop{false}, returned{false}, result{false};
    std::string label;
    std::thread worker([&] {
        result = DispatchQueue::main().sync([&] {
            ranOnLoop = std::this_thread::get_id() == loopThread;
            label = DispatchQueue::currentLabel();
        });
        returned = true;
    });
    EXPECT_TRUE(loop.RunUntil([&] { return returned.load(); }, 5000));
    worker.join();
    EXPECT_TRUE(result);
    EXPECT_TRUE(ranOnLoop);
    EXPECT_EQ(label, "zm.main");
}

TEST(MainQueue, SyncOnTheLoopThreadAndBackFromAQueueItWaitsForRunsInline) {
    MainLoop loop;
    SerialQueue queue("zm.test.from-main");
    std::vector<std::string> steps;
    // Not running the loop: the loop's thread holds the main queue anyway.
    EXPECT_TRUE(DispatchQueue::main().sync([&] { steps.push_back("main"); }));
    ASSERT_TRUE(DispatchQueue::main().async([&] {
        steps.push_back("posted");
        EXPECT_TRUE(queue.sync([&] {
            // The loop waits for this block: a sync onto the main queue runs here.
            EXPECT_TRUE(DispatchQueue::main().sync([&] { steps.push_back("main in queue"); }));
            EXPECT_TRUE(DispatchQueue::main().isCurrent());
        }));
    }));
    loop.RunUntilIdle();
    EXPECT_EQ(steps, (std::vector<std::string>{"main", "posted", "main in queue"}));
}

TEST(MainQueue, PostsFollowTheInstalledLoopAndADestroyedLoopReleasesAWaitingSync) {
    EXPECT_FALSE(DispatchQueue::main().alive());
    EXPECT_FALSE(DispatchQueue::main().async([] {}));
    EXPECT_FALSE(DispatchQueue::main().sync([] {}));
    EXPECT_FALSE(DispatchQueue::main().after(1, [] {}));

    auto loop = std::make_unique<MainLoop>();
    EXPECT_TRUE(DispatchQueue::main().alive());
    std::atomic<int> syncResult{-1};
    std::atomic<bool> ran{false};
    uint32_t blockedBefore = GetDispatchPoolStats().blocked;
    ASSERT_TRUE(DispatchQueue::global().async([&] { syncResult = DispatchQueue::main().sync([&] { ran = true; }) ? 1 : 0; }));
    ASSERT_TRUE(WaitUntil([&] { return GetDispatchPoolStats().blocked >= blockedBefore + 1; }));
    loop.reset();
    EXPECT_TRUE(WaitUntil([&] { return syncResult != -1; }));
    EXPECT_EQ(syncResult, 0);
    EXPECT_FALSE(ran);

    MainLoop next;
    int count = 0;
    EXPECT_TRUE(DispatchQueue::main().async([&] { ++count; }));
    EXPECT_EQ(next.RunUntilIdle(), 1u);
    EXPECT_EQ(count, 1);
}

TEST(DispatchQueues, EmptyBlocksAndEmptyHandlesAreRefused) {
    MainLoop loop;
    SerialQueue serial("zm.test.refuse");
    for (const DispatchQueue& queue : {DispatchQueue::main(), DispatchQueue::global(), serial.queue()}) {
        SCOPED_TRACE(queue.label());
        EXPECT_FALSE(queue.async(nullptr));
        EXPECT_FALSE(queue.sync(nullptr));
        EXPECT_FALSE(queue.after(5, nullptr));
    }
    DispatchQueue empty;
    EXPECT_FALSE(empty.async([] {}));
    EXPECT_FALSE(empty.sync([] {}));
    EXPECT_FALSE(empty.alive());
    EXPECT_FALSE(empty.isCurrent());
    EXPECT_EQ(empty.label(), "");
    EXPECT_EQ(loop.RunUntilIdle(), 0u);
}

// Workers that run out of work look for more a while before they sleep, and a post made
// meanwhile wakes nobody: a post that comes just as a worker gives up looking must still run.
// Blocks go one at a time, each posted a little later after the last ran (gaps around the
// workers' looking time), then in bursts from several threads; every one of them runs.
TEST(DispatchPool, BlocksPostedWhileWorkersStopLookingForWorkAllRun) {
    struct Case {
        const char* name;
        int serialQueues;  // 0: the global queue
    };
    const Case cases[] = {{"one serial queue", 1}, {"eight serial queues", 8}, {"global queue", 0}};
    using Clock = std::chrono::steady_clock;
    const auto busyFor = [](std::chrono::microseconds gap) {
        const auto until = Clock::now() + gap;
        while (Clock::now() < until) std::this_thread::yield();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<SerialQueue>> serials;
        for (int i = 0; i < c.serialQueues; ++i)
            serials.push_back(std::make_unique<SerialQueue>("zm.test.spin." + std::to_string(i)));
        const auto queueFor = [&](int i) {
            return serials.empty() ? DispatchQueue::global() : serials[i % serials.size()]->queue();
        };
        std::atomic<int> ran{-1};
        int posted = 0;
        for (int gapUs : {0, 30, 90, 150, 250, 600}) {
            for (int k = 0; k < 100; ++k, ++posted) {
                busyFor(std::chrono::microseconds(gapUs));
                const int i = posted;
                ASSERT_TRUE(queueFor(i).async([&ran, i] { ran.store(i); }));
                // A bound that only a lost block reaches.
                const auto deadline = Clock::now() + std::chrono::seconds(10);
                while (ran.load() != i) {
                    ASSERT_LT(Clock::now(), deadline) << "block " << i << " after a gap of " << gapUs << " us";
                    std::this_thread::yield();
                }
            }
        }
        std::atomic<int> burst{0};
        constexpr int kThreads = 4, kPosts = 500;
        std::vector<std::thread> producers;
        for (int t = 0; t < kThreads; ++t)
            producers.emplace_back([&, t] {
                for (int i = 0; i < kPosts; ++i) {
                    queueFor(t * kPosts + i).async([&burst] { burst.fetch_add(1); });
                    if (i % 50 == 0) busyFor(std::chrono::microseconds(200));
                }
            });
        for (auto& t : producers) t.join();
        EXPECT_TRUE(WaitUntil([&] { return burst.load() == kThreads * kPosts; }, std::chrono::seconds(20)));
        EXPECT_EQ(burst.load(), kThreads * kPosts);
    }
}

using GlobalPool = zmplatformtest::DrivenClock;

// Each block holds a pool worker until all sixteen have started: the pool must grow past
// its width, since every worker it has is blocked.
TEST_F(GlobalPool, BlockedWorkersMakeRoomAndIdleExtraThreadsRetireOnTheDrivenClock) {
    constexpr int kTasks = 16;
    DispatchSemaphore gate;
    std::atomic<int> started{0}, finished{0};
    for (int i = 0; i < kTasks; ++i) {
        QoS qos = i % 2 ? QoS::Background : QoS::UserInitiated;
        ASSERT_TRUE(DispatchQueue::global(qos).async([&] {
            if (started.fetch_add(1) + 1 == kTasks)
                for (int k = 0; k < kTasks; ++k) gate.signal();
            gate.wait();
            finished.fetch_add(1);
        }));
    }
    EXPECT_TRUE(WaitUntil([&] { return finished == kTasks; }, std::chrono::seconds(20)));
    zmplatform::DispatchPoolStats stats = GetDispatchPoolStats();
    EXPECT_GE(stats.threads, std::min<uint32_t>(kTasks, stats.cap));
    // Idle extra threads end once the clock says they waited long enough.
    if (stats.threads > stats.width) {
        WBASELIB::TestClock::Advance(zmplatform::kPoolIdleRetireMs - 1);
        WBASELIB::Sleep(20);  // let the workers see the clock one short of their time
        EXPECT_GT(GetDispatchPoolStats().threads, stats.width);
        WBASELIB::TestClock::Advance(1);
        EXPECT_TRUE(WaitUntil([&] { return GetDispatchPoolStats().threads <= stats.width; }));
    }
}

// An idle pool costs no processor time, also where threads beyond the width wait in the
// slices of a test clock (woken every few milliseconds until the clock lets them retire): a
// worker looks for work only right after work, not each time its wait runs out. Measured as
// the process's processor time over a little real time; a loaded machine only lowers it.
TEST_F(GlobalPool, AnIdlePoolGrownPastItsWidthDoesNotSpin) {
    const uint32_t width = GetDispatchPoolStats().width;
    const int tasks = static_cast<int>(std::max<uint32_t>(16, 3 * width));
    DispatchSemaphore gate;
    std::atomic<int> started{0}, finished{0};
    for (int i = 0; i < tasks; ++i) {
        ASSERT_TRUE(DispatchQueue::global().async([&] {
            if (started.fetch_add(1) + 1 == tasks)
                for (int k = 0; k < tasks; ++k) gate.signal();
            gate.wait();
            finished.fetch_add(1);
        }));
    }
    ASSERT_TRUE(WaitUntil([&] { return finished == tasks; }, std::chrono::seconds(20)));
    ASSERT_GT(GetDispatchPoolStats().threads, width);
    const auto processorSeconds = [] {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    };
    WBASELIB::Sleep(50);  // the last workers' looks end
    const double before = processorSeconds();
    const auto realStart = std::chrono::steady_clock::now();
    WBASELIB::Sleep(200);
    const double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count();
    const double used = processorSeconds() - before;
    // Idle: the waits' wake-ups only (a few hundredths of a processor); spinning threads
    // take whole processors.
    EXPECT_LT(used, 0.5 * real) << used << " s of processor time in " << real << " s";
    // The extra threads retire once the clock says so, as for the next test.
    WBASELIB::TestClock::Advance(zmplatform::kPoolIdleRetireMs);
    EXPECT_TRUE(WaitUntil([&] { return GetDispatchPoolStats().threads <= width; }));
}

}  // namespace
