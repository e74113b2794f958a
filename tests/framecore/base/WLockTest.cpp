#include "framecore/base/WLock.h"
#include "framecore/base/WRWLock.h"
#include "framecore/base/WSemaphore.h"
#include "framecore/base/WTime.h"

#include "ClockGuard.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace WBASELIB;
using basetest::ClockGuard;

namespace {
// Whether another thread gets the lock right now; it lets the lock go again at once.
bool OtherThreadGets(WLock& lock) {
    bool got = false;
    std::thread([&] {
        got = lock.TryLock();
        if (got) lock.UnLock();
    }).join();
    return got;
}
}  // namespace

TEST(WLock, RecursiveForOwnerExclusiveForOthers) {
    WLock lock;
    ASSERT_EQ(lock.Lock(), 0);
    ASSERT_EQ(lock.Lock(), 0);
    EXPECT_TRUE(lock.TryLock());  // the owner may take it again without waiting
    EXPECT_FALSE(OtherThreadGets(lock));
    EXPECT_EQ(lock.UnLock(), 0);
    EXPECT_EQ(lock.UnLock(), 0);
    EXPECT_EQ(lock.UnLock(), 0);
    EXPECT_TRUE(OtherThreadGets(lock));
}

TEST(WLock, AutoLockGuardsScopeAndAcceptsNull) {
    WLock lock;
    {
        WAutoLock guard(&lock);
        EXPECT_FALSE(OtherThreadGets(lock));
    }
    EXPECT_TRUE(OtherThreadGets(lock));
    WAutoLock none(nullptr);  // must not crash
}

TEST(WRWLock, ReadersShareWriterExcludes) {
    WRWLock rw;
    ASSERT_EQ(rw.RDLock(), 0);
    // A second reader gets in while the first holds it.
    std::atomic<bool> readerIn{false};
    std::thread([&] {
        readerIn = rw.RDLock() == 0;
        rw.RDUnLock();
    }).join();
    EXPECT_TRUE(readerIn);

    std::atomic<bool> writerIn{false};
    std::thread writer([&] {
        rw.WRLock();
        writerIn = true;
        rw.WRUnLock();
    });
    Sleep(20);
    EXPECT_FALSE(writerIn.load());  // held off by the reader
    EXPECT_EQ(rw.RDUnLock(), 0);
    writer.join();
    EXPECT_TRUE(writerIn.load());
}

TEST(WSemaphore, CountsUpToMaximumAndZeroWaitOnlyLooks) {
    WSemaphore sem(0, 3);
    EXPECT_EQ(sem.WaitSemaphore(0), WSEM_WAIT_TIMEOUT);
    EXPECT_EQ(sem.ReleaseSemaphore(5), 1);  // stops silently at 3
    for (int i = 0; i < 3; ++i) EXPECT_EQ(sem.WaitSemaphore(0), 0u) << i;
    EXPECT_EQ(sem.WaitSemaphore(0), WSEM_WAIT_TIMEOUT);
    EXPECT_EQ(sem.ReleaseSemaphore(0), 1);
    EXPECT_EQ(sem.ReleaseSemaphore(-2), 1);
    EXPECT_EQ(sem.WaitSemaphore(0), WSEM_WAIT_TIMEOUT);
}

TEST(WSemaphore, TimedWaitEndsOnlyWhenTheDrivenClockPassesTheTimeOut) {
    ClockGuard clock(true);
    WSemaphore sem(0, 1);
    std::atomic<uint32_t> result{~0u};
    std::atomic<int> waiterId{0};
    std::thread waiter([&] {
        waiterId = zmtest::CurrentThreadId();
        result = sem.WaitSemaphore(60000);
    });
    // The wait counts from its own first clock reading, so the clock moves only once the
    // waiter is asleep in it: a thread that starts late under load would count from after the
    // first step and still be waiting after the last.
    const bool waiting = zmtest::WaitUntilAsleep(waiterId);
    Sleep(30);
    EXPECT_EQ(result.load(), ~0u);  // a minute of waiting has not passed on the clock
    TestClock::Advance(59999);
    Sleep(30);
    EXPECT_EQ(result.load(), ~0u);
    TestClock::Advance(1);
    const bool ended = zmtest::WaitUntil([&] { return result.load() != ~0u; });
    if (!ended) TestClock::Advance(120000);  // lets the waiter end so that the test can
    waiter.join();
    EXPECT_TRUE(waiting);
    EXPECT_TRUE(ended);
    EXPECT_EQ(result.load(), WSEM_WAIT_TIMEOUT);
}

// A wait for a deadline worked out from an earlier clock reading (a timer thread's next
// tick) ends at that deadline even when the clock passed part or all of it before the call:
// counted from the call, the frozen clock would hold it until the clock moved again.
TEST(WSemaphore, AWaitCountedFromAnEarlierReadingEndsAtItsDeadline) {
    ClockGuard clock(true);
    WSemaphore sem(0, 1);
    const uint32_t start = GetTickCount();
    TestClock::Advance(10);
    std::atomic<uint32_t> result{~0u};
    std::thread late([&] { result = sem.WaitSemaphoreFrom(start, 10); });
    const bool ended = zmtest::WaitUntil([&] { return result.load() != ~0u; }, std::chrono::milliseconds(500));
    if (!ended) TestClock::Advance(10);  // lets the waiter end so that the test can
    late.join();
    EXPECT_TRUE(ended);
    EXPECT_EQ(result.load(), WSEM_WAIT_TIMEOUT);

    result = ~0u;
    std::thread partly([&] { result = sem.WaitSemaphoreFrom(start, 20); });
    Sleep(30);
    EXPECT_EQ(result.load(), ~0u);  // 10 of its 20 ms are still to come
    TestClock::Advance(10);
    const bool endedAtDeadline = zmtest::WaitUntil([&] { return result.load() != ~0u; });
    if (!endedAtDeadline) TestClock::Advance(20);
    partly.join();
    EXPECT_TRUE(endedAtDeadline);
    EXPECT_EQ(result.load(), WSEM_WAIT_TIMEOUT);

    sem.ReleaseSemaphore(1);
    EXPECT_EQ(sem.WaitSemaphoreFrom(start, 10), 0u);  // a count is taken whatever the time
}

TEST(WSemaphore, ReleaseWakesTimedAndUnlimitedWaiters) {
    ClockGuard clock(true);
    WSemaphore sem(0, 10);
    std::atomic<int> taken{0};
    std::thread a([&] { taken += sem.WaitSemaphore(WSEM_WAIT_INFINITE) == 0; });
    std::thread b([&] { taken += sem.WaitSemaphore(60000) == 0; });
    Sleep(20);
    EXPECT_EQ(taken.load(), 0);
    sem.ReleaseSemaphore(2);
    a.join();
    b.join();
    EXPECT_EQ(taken.load(), 2);
}
