// Timers of the dispatch queues, all on the frozen test clock.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framecore/base/WTime.h"
#include "platform/MainLoop.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/NamedTimers.h"
#include "platform/dispatch/WallClock.h"
#include "support/TestSupport.h"
#include "tests/platform/DrivenClock.h"

using zmplatform::DispatchQueue;
using zmplatform::DispatchTimer;
using zmplatform::MainLoop;
using zmplatform::NamedTimers;
using zmplatform::SerialQueue;
using zmplatform::Timer;
using zmplatform::TimerToken;
using zmtest::WaitUntil;

namespace {

using FrozenClock = zmplatformtest::DrivenClock;

using AfterOnMain = FrozenClock;
using AfterOnQueues = FrozenClock;
using DispatchTimers = FrozenClock;
using WeakTargetTimer = FrozenClock;
using NamedTimerTable = FrozenClock;
using PinnedWallClock = FrozenClock;

TEST_F(AfterOnMain, RunsWhenTheClockReachesItAndCancelsBeforeButNotAfter) {
    MainLoop loop;
    std::vector<std::string> seen;
    TimerToken late = DispatchQueue::main().after(100, [&] { seen.push_back("late"); });
    TimerToken early = DispatchQueue::main().after(50, [&] { seen.push_back("early"); });
    TimerToken dropped = DispatchQueue::main().after(50, [&] { seen.push_back("dropped"); });
    ASSERT_TRUE(late && early && dropped);
    EXPECT_TRUE(dropped.cancel());
    EXPECT_FALSE(dropped.cancel());
    EXPECT_FALSE(dropped.pending());
    Advance(49);
    EXPECT_EQ(loop.RunUntilIdle(), 0u);
    Advance(1);
    loop.RunUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{"early"}));
    EXPECT_FALSE(early.pending());
    EXPECT_FALSE(early.cancel());  // fired: nothing to cancel
    EXPECT_TRUE(late.pending());
    Advance(50);
    loop.RunUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{"early", "late"}));
    // A block cancelling its own `after` finds it fired.
    TimerToken self;
    bool cancelledSelf = true;
    self = DispatchQueue::main().after(0, [&] { cancelledSelf = self.cancel(); });
    loop.RunUntilIdle();
    EXPECT_FALSE(cancelledSelf);
    EXPECT_FALSE(TimerToken().cancel());
}

// A block that holds its own token (or anything that holds it) must not outlive a loop that
// dropped it: the loop's end cancels the timer.
TEST_F(AfterOnMain, ADestroyedLoopLetsGoOfPendingBlocksWhoseTokensAreStillHeld) {
    auto loop = std::make_unique<MainLoop>();
    auto witness = std::make_shared<int>(0);
    std::weak_ptr<int> watch = witness;
    TimerToken once = DispatchQueue::main().after(100, [witness] {});
    DispatchTimer ticking = DispatchTimer::start(DispatchQueue::main(), 10, 10, [witness] {});
    auto selfHeld = std::make_shared<TimerToken>();
    *selfHeld = DispatchQueue::main().after(100, [selfHeld, witness] {});
    witness.reset();
    EXPECT_FALSE(watch.expired());
    loop.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(once.pending());
    EXPECT_FALSE(ticking.running());
    EXPECT_FALSE(once.cancel());
}

TEST_F(AfterOnQueues, RunOnTheirQueueInDueOrderOnceTheClockIsAdvanced) {
    SerialQueue queue("zm.test.after");
    std::mutex mutex;
    std::vector<std::string> seen;
    auto record = [&](const char* what) {
        return [&, what] {
            std::lock_guard<std::mutex> lock(mutex);
            seen.push_back(what + std::string(DispatchQueue::currentLabel() == "zm.test.after" ? "" : " elsewhere"));
        };
    };
    TimerToken second = queue.after(200, record("second"));
    TimerToken first = queue.after(100, record("first"));
    TimerToken cancelled = queue.after(100, record("cancelled"));
    EXPECT_TRUE(cancelled.cancel());
    Advance(200);
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return seen.size() >= 2;
    }));
    ASSERT_TRUE(queue.sync([] {}));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
    EXPECT_FALSE(first.pending());
}

TEST_F(DispatchTimers, TickOnTheMainLoopUntilCancelledWithoutABurstWhenLate) {
    MainLoop loop;
    int ticks = 0;
    DispatchTimer timer = DispatchTimer::start(DispatchQueue::main(), 0, 1000, [&] { ++ticks; });
    ASSERT_TRUE(timer);
    EXPECT_EQ(loop.RunUntilIdle(), 1u);  // fires at once
    Advance(1000);
    EXPECT_EQ(loop.RunUntilIdle(), 1u);
    Advance(10000);  // ten ticks late: one tick
    EXPECT_EQ(loop.RunUntilIdle(), 1u);
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(timer.running());
    EXPECT_TRUE(timer.cancel());
    EXPECT_FALSE(timer.cancel());
    Advance(5000);
    EXPECT_EQ(loop.RunUntilIdle(), 0u);
    {
        DispatchTimer scoped = DispatchTimer::start(DispatchQueue::main(), 10, 10, [&] { ++ticks; });
    }  // destroyed: cancelled
    Advance(100);
    EXPECT_EQ(loop.RunUntilIdle(), 0u);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(DispatchTimer::start(DispatchQueue::main(), 0, 10, nullptr));
}

TEST_F(DispatchTimers, TickOnASerialQueueAndStopWhenTheQueueIsGone) {
    auto queue = std::make_unique<SerialQueue>("zm.test.ticks");
    std::atomic<int> ticks{0};
    std::atomic<bool> wrongQueue{false};
    DispatchTimer timer = DispatchTimer::start(*queue, 0, 1000, [&] {
        if (DispatchQueue::currentLabel() != "zm.test.ticks") wrongQueue = true;
        ++ticks;
    });
    ASSERT_TRUE(WaitUntil([&] { return ticks == 1; }));
    Advance(1000);
    ASSERT_TRUE(WaitUntil([&] { return ticks == 2; }));
    Advance(1000);
    ASSERT_TRUE(WaitUntil([&] { return ticks == 3; }));
    EXPECT_FALSE(wrongQueue);
    // The queue goes: the next tick finds nowhere to run and stops the timer.
    queue.reset();
    Advance(1000);
    EXPECT_TRUE(WaitUntil([&] { return !timer.running(); }));
    EXPECT_EQ(ticks, 3);
}

struct Screen {
    int ticks = 0;
};

TEST_F(WeakTargetTimer, TicksWhileItsTargetLivesAndCancelsItselfAfter) {
    MainLoop loop;
    auto screen = std::make_shared<Screen>();
    std::weak_ptr<Screen> watch = screen;
    Timer timer = Timer::scheduled<Screen>(DispatchQueue::main(), 15000, true, screen, [](Screen& s) { ++s.ticks; });
    EXPECT_TRUE(timer.isValid());
    Advance(15000);
    loop.RunUntilIdle();
    Advance(15000);
    loop.RunUntilIdle();
    EXPECT_EQ(screen->ticks, 2);
    screen.reset();
    EXPECT_TRUE(watch.expired());  // the timer did not keep it
    Advance(15000);
    EXPECT_EQ(loop.RunUntilIdle(), 1u);  // finds the target gone
    EXPECT_FALSE(timer.isValid());
    Advance(15000);
    EXPECT_EQ(loop.RunUntilIdle(), 0u);

    // A one-shot timer, invalidated before it fires.
    auto other = std::make_shared<Screen>();
    Timer once = Timer::scheduled<Screen>(DispatchQueue::main(), 10, false, other, [](Screen& s) { ++s.ticks; });
    EXPECT_TRUE(once.invalidate());
    Advance(10);
    EXPECT_EQ(loop.RunUntilIdle(), 0u);
    EXPECT_EQ(other->ticks, 0);
}

TEST_F(NamedTimerTable, ASecondStartReplacesAndATaskMayCancelOrRestartItsOwnName) {
    MainLoop loop;
    NamedTimers timers;
    std::vector<std::string> seen;
    ASSERT_TRUE(timers.start("EntranceConfigTimer", 45000, false, [&] { seen.push_back("first"); }));
    ASSERT_TRUE(timers.start("EntranceConfigTimer", 15000, false, [&] {
        seen.push_back("second");
        // Fired: cancelling its own name does nothing.
        EXPECT_FALSE(timers.cancel("EntranceConfigTimer"));
    }));
    EXPECT_TRUE(timers.isRunning("EntranceConfigTimer"));
    Advance(15000);
    loop.RunUntilIdle();
    EXPECT_FALSE(timers.isRunning("EntranceConfigTimer"));
    Advance(30000);
    loop.RunUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{"second"}));

    // A repeating timer that cancels itself on its third tick.
    int ticks = 0;
    ASSERT_TRUE(timers.start("poll", 100, true, [&] {
        if (++ticks == 3) {
            EXPECT_TRUE(timers.cancel("poll"));
        }
    }));
    for (int i = 0; i < 5; ++i) {
        Advance(100);
        loop.RunUntilIdle();
    }
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(timers.isRunning("poll"));

    // A once-timer that starts its own name again from its task.
    int rounds = 0;
    std::function<void()> again = [&] {
        if (++rounds < 3) timers.start("again", 10, false, again);
    };
    ASSERT_TRUE(timers.start("again", 10, false, again));
    for (int i = 0; i < 4; ++i) {
        Advance(10);
        loop.RunUntilIdle();
    }
    EXPECT_EQ(rounds, 3);

    EXPECT_FALSE(timers.cancel("never started"));
    EXPECT_FALSE(timers.start("empty", 10, false, nullptr));
    EXPECT_FALSE(timers.isRunning("empty"));
}

TEST_F(NamedTimerTable, PerformsBelongToTheirOwnerAndKey) {
    MainLoop loop;
    NamedTimers timers;
    auto pen = std::make_shared<Screen>();
    auto other = std::make_shared<Screen>();
    auto count = [](Screen& s) { ++s.ticks; };
    ASSERT_TRUE(timers.performAfter<Screen>(pen, "disconnectDevice", 10000, count));
    ASSERT_TRUE(timers.performAfter<Screen>(pen, "disconnectDevice", 10000, count));
    ASSERT_TRUE(timers.performAfter<Screen>(pen, "refresh", 500, count));
    ASSERT_TRUE(timers.performAfter<Screen>(other, "disconnectDevice", 10000, count));
    // Both pending calls of the pen under the key go; the other key and owner stay.
    EXPECT_TRUE(timers.cancelPerform(pen.get(), "disconnectDevice"));
    EXPECT_FALSE(timers.cancelPerform(pen.get(), "disconnectDevice"));
    Advance(10000);
    loop.RunUntilIdle();
    EXPECT_EQ(pen->ticks, 1);
    EXPECT_EQ(other->ticks, 1);
    EXPECT_FALSE(timers.cancelPerform(pen.get(), "refresh"));  // fired

    // A call whose owner has gone does nothing; one of a cancelled owner never runs.
    std::weak_ptr<Screen> watch = other;
    ASSERT_TRUE(timers.performAfter<Screen>(other, "late", 10, [](Screen&) { ADD_FAILURE() << "owner gone"; }));
    ASSERT_TRUE(timers.performAfter<Screen>(pen, "late", 10, [](Screen&) { ADD_FAILURE() << "cancelled"; }));
    timers.cancelPerforms(pen.get());
    other.reset();
    EXPECT_TRUE(watch.expired());
    Advance(10);
    loop.RunUntilIdle();
    EXPECT_FALSE(timers.performAfter<Screen>(nullptr, "x", 1, count));
}

TEST_F(PinnedWallClock, StandsAtItsPinAndMovesWithTheDrivenClock) {
    zmplatform::WallClock::Pin(1700000000.25);
    EXPECT_TRUE(zmplatform::WallClock::Pinned());
    EXPECT_DOUBLE_EQ(zmplatform::WallClock::Now(), 1700000000.25);
    Advance(1500);
    EXPECT_DOUBLE_EQ(zmplatform::WallClock::Now(), 1700000001.75);
    zmplatform::WallClock::Unpin();
    EXPECT_FALSE(zmplatform::WallClock::Pinned());
    EXPECT_GT(zmplatform::WallClock::Now(), 1.5e9);  // the real calendar again
}

}  // namespace
