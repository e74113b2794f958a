#include "framecore/base/WTime.h"
#include "framecore/base/WTimerManager.h"

#include "ClockGuard.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace WBASELIB;
using basetest::ClockGuard;

namespace {

int ProbeCallback(uint32_t, uint64_t user) {
    ++*reinterpret_cast<std::atomic<uint32_t>*>(user);
    return 0;
}

// A timer whose firings (clock times relative to the start) are recorded, and whose
// callback can do more work through a hook.
struct Recorder : ITimer {
    std::function<uint32_t()> now;
    std::function<int(uint32_t)> hook;
    std::mutex mu;
    std::vector<uint32_t> times;
    int OnTimer(uint32_t id) override {
        {
            std::lock_guard<std::mutex> g(mu);
            times.push_back(now());
        }
        return hook ? hook(id) : 0;
    }
    std::vector<uint32_t> Times() {
        std::lock_guard<std::mutex> g(mu);
        return times;
    }
};

// A manager of resolution 10 ms and four levels on a frozen clock. Step() moves the clock
// 10 ms at a time and waits until the timer thread has done everything that tick caused: a
// probe of interval 0 fires at every level-0 visit, and a visit requested behind the tick's
// own messages shows that those have been handled.
class Driven {
public:
    Driven() : m_clock(true), m_tm(10, 10000) {
        m_t0 = GetTickCount();
        EXPECT_TRUE(m_tm.StartTimer(false));
        m_probeId = m_tm.AddTimer(&ProbeCallback, reinterpret_cast<uint64_t>(&m_probe), 0);
        EXPECT_NE(m_probeId, 0u);
    }
    WTimerManager& tm() { return m_tm; }
    uint32_t Now() const { return GetTickCount() - m_t0; }
    Recorder* NewRecorder() {
        m_recorders.emplace_back(new Recorder);
        m_recorders.back()->now = [this] { return Now(); };
        return m_recorders.back().get();
    }
    void Step(uint32_t ms) {
        for (uint32_t i = 0; i < ms / 10; ++i) {
            uint32_t before = m_probe.load();
            TestClock::Advance(10);
            ASSERT_TRUE(zmtest::WaitUntil([&] { return m_probe.load() > before; }));
            before = m_probe.load();
            ASSERT_TRUE(m_tm.PushMsg(WTIMER_MSG_LEVEL, 0, 0));
            ASSERT_TRUE(zmtest::WaitUntil([&] { return m_probe.load() > before; }));
        }
    }
    uint32_t probeId() const { return m_probeId; }

private:
    ClockGuard m_clock;
    WTimerManager m_tm;
    uint32_t m_t0;
    std::atomic<uint32_t> m_probe{0};
    uint32_t m_probeId = 0;
    std::vector<std::unique_ptr<Recorder>> m_recorders;
};

}  // namespace

TEST(WTimerManager, LevelsArePowersOfTenOfTheResolution) {
    struct Case {
        uint32_t resolution, maximum;
        std::vector<uint32_t> periods;
    } cases[] = {
        {10, 10000, {10, 100, 1000, 10000}},
        {10000, 10000, {10000}},
        {10, 999, {10, 100}},
        {10, 5, {10}},  // a maximum below the resolution still gives one level
        {1, 1000, {1, 10, 100, 1000}},
        {0, 1000, {}},
    };
    for (const Case& c : cases) {
        WTimerManager tm(c.resolution, c.maximum);
        ASSERT_EQ(tm.GetLevelCount(), c.periods.size()) << c.resolution << "/" << c.maximum;
        for (uint32_t i = 0; i < c.periods.size(); ++i) EXPECT_EQ(tm.GetLevelPeriod(i), c.periods[i]);
    }
    WTimerManager none(0, 1000);
    EXPECT_FALSE(none.StartTimer(false));
}

TEST(WTimerManager, IntervalsGoToTheLevelThatVisitsThemClosestToDue) {
    WTimerManager tm(10, 10000);
    struct Case {
        uint32_t interval, level;
    } cases[] = {
        {250, 0}, {300, 1}, {1200, 1}, {1230, 0}, {1500, 1}, {5000, 2}, {20000, 3},
        {0, 0},   {5, 0},   {10, 0},   {99, 0},   {100, 1}, {450, 0},  {500, 1},
        {999, 1}, {4000, 2}, {100000, 3}, {0xFFFFFFFFu, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(tm.LevelForInterval(c.interval), c.level) << c.interval;
}

TEST(WTimerManager, RefusesTimersWithoutTargetOrBeforeStart) {
    WTimerManager tm(10, 10000);
    Recorder r;
    r.now = [] { return 0u; };
    EXPECT_EQ(tm.AddTimer(&r, 100), 0u);
    EXPECT_EQ(tm.AddTimer(&ProbeCallback, 0, 100), 0u);
    tm.RemoveTimer(1);  // nothing to do, must not crash
    ASSERT_TRUE(tm.StartTimer(false));
    EXPECT_EQ(tm.AddTimer(static_cast<ITimer*>(nullptr), 100), 0u);
    EXPECT_EQ(tm.AddTimer(static_cast<TimerCallback>(nullptr), 0, 100), 0u);
    EXPECT_EQ(tm.AddTimer(&r, 100), 1u);
    tm.StopTimer();
    EXPECT_EQ(tm.AddTimer(&r, 100), 0u);
}

TEST(WTimerManager, TimersFireAtTheLevelVisitClosestToTheirDueTime) {
    Driven d;
    Recorder* fast = d.NewRecorder();  // level 0, visited every 10 ms
    ASSERT_NE(d.tm().AddTimer(fast, 250), 0u);
    d.Step(30);
    Recorder* slow = d.NewRecorder();  // level 1, visited every 100 ms
    ASSERT_NE(d.tm().AddTimer(slow, 300), 0u);
    Recorder* lateLevel = d.NewRecorder();  // level 1, added 60 ms before a visit
    d.Step(40);
    ASSERT_NE(d.tm().AddTimer(lateLevel, 300), 0u);
    d.Step(800 - 70);
    EXPECT_EQ(fast->Times(), (std::vector<uint32_t>{250, 500, 750}));
    // Added at 30: the visit at 300 is 30 ms early, which is within half a period.
    EXPECT_EQ(slow->Times(), (std::vector<uint32_t>{300, 600}));
    // Added at 70: 300 is 70 ms early, too early; it fires at 400, then 700 from there.
    EXPECT_EQ(lateLevel->Times(), (std::vector<uint32_t>{400, 700}));
}

TEST(WTimerManager, CallbackResultOneRemovesTheTimerAndItsIdReturnsWithItsNode) {
    Driven d;
    Recorder* once = d.NewRecorder();
    once->hook = [](uint32_t) { return 1; };
    uint32_t onceId = d.tm().AddTimer(once, 50);
    ASSERT_EQ(onceId, 2u);  // the probe has 1
    d.Step(200);
    EXPECT_EQ(once->Times(), (std::vector<uint32_t>{50}));

    // Nodes are reused first freed, first reused, after the rest of the first batch of 100;
    // the reused node brings its id back.
    std::set<uint32_t> ids;
    Recorder* idle = d.NewRecorder();
    for (int i = 0; i < 98; ++i) ids.insert(d.tm().AddTimer(idle, 10000));
    EXPECT_EQ(ids.count(onceId), 0u);
    EXPECT_EQ(*ids.begin(), 3u);
    EXPECT_EQ(*ids.rbegin(), 100u);
    EXPECT_EQ(d.tm().AddTimer(idle, 10000), onceId);
    EXPECT_EQ(d.tm().AddTimer(idle, 10000), 101u);
}

TEST(WTimerManager, RemovingAnotherTimerFromACallbackStopsItForGood) {
    // Both orders in the level list: the victim walked after the remover (removed before
    // its turn) and before it (fires once in that visit, then never).
    for (bool victimFirstInWalk : {false, true}) {
        Driven d;
        Recorder* victim = d.NewRecorder();
        Recorder* remover = d.NewRecorder();
        uint32_t victimId = 0;
        remover->hook = [&](uint32_t) {
            d.tm().RemoveTimer(victimId);
            return 0;
        };
        // New timers go to the head of their level's list, which is walked first.
        if (victimFirstInWalk) {
            ASSERT_NE(d.tm().AddTimer(remover, 50), 0u);
            victimId = d.tm().AddTimer(victim, 50);
        } else {
            victimId = d.tm().AddTimer(victim, 50);
            ASSERT_NE(d.tm().AddTimer(remover, 50), 0u);
        }
        d.Step(200);
        EXPECT_EQ(remover->Times().size(), 4u);
        EXPECT_EQ(victim->Times(), victimFirstInWalk ? std::vector<uint32_t>{50} : std::vector<uint32_t>{})
            << victimFirstInWalk;
    }
}

TEST(WTimerManager, DeferredRemovalSparesANewTimerThatReusedTheNode) {
    Driven d;
    Recorder* keep = d.NewRecorder();
    Recorder* victim = d.NewRecorder();
    Recorder* remover = d.NewRecorder();
    Recorder* adder = d.NewRecorder();
    Recorder* added = d.NewRecorder();
    uint32_t victimId = 0, addedId = 0;
    remover->hook = [&](uint32_t) {
        if (victimId) d.tm().RemoveTimer(victimId);  // from inside a callback, during the walk
        victimId = 0;
        return 0;
    };
    adder->hook = [&](uint32_t) {
        if (!addedId) addedId = d.tm().AddTimer(added, 50);
        return 0;
    };
    // Walk order at each visit: remover, victim, adder. The victim's node is freed during the
    // walk; with the first batch used up, the adder's new timer gets that node and its id
    // while the deferred removal of that id is still queued.
    ASSERT_NE(d.tm().AddTimer(adder, 50), 0u);
    victimId = d.tm().AddTimer(victim, 50);
    ASSERT_NE(d.tm().AddTimer(remover, 50), 0u);
    const uint32_t oldVictimId = victimId;
    for (int i = 0; i < 96; ++i) ASSERT_NE(d.tm().AddTimer(keep, 10000), 0u);
    d.Step(50);
    ASSERT_EQ(addedId, oldVictimId);
    d.Step(100);
    EXPECT_TRUE(victim->Times().empty());
    EXPECT_EQ(added->Times(), (std::vector<uint32_t>{100, 150}));
}

TEST(WTimerManager, RemoveFromAnotherThreadAndRestartWithFreshIds) {
    Driven d;
    Recorder* r = d.NewRecorder();
    uint32_t id = d.tm().AddTimer(r, 20);
    d.Step(40);
    EXPECT_EQ(r->Times().size(), 2u);
    std::thread([&] { d.tm().RemoveTimer(id); }).join();
    d.Step(60);
    EXPECT_EQ(r->Times().size(), 2u);
    d.tm().RemoveTimer(12345);  // unknown: nothing happens

    d.tm().StopTimer();
    EXPECT_FALSE(d.tm().IsStarted());
    EXPECT_EQ(d.tm().AddTimer(r, 20), 0u);
    ASSERT_TRUE(d.tm().StartTimer(false));
    EXPECT_EQ(d.tm().AddTimer(r, 20), 1u);
}

TEST(WTimerManager, AStallIsCaughtUpWithOneVisitPerLevel) {
    // A process that could not run for 100 s (10,000 ticks of 10 ms): every level is due many
    // times over. The backlog must neither flood the 1000-message queue nor fire a timer once
    // per missed period; each due timer fires once, then keeps its cadence from there.
    Driven d;
    struct Case {
        uint32_t interval;
        Recorder* r;
    } cases[] = {{20, nullptr}, {300, nullptr}, {5000, nullptr}, {20000, nullptr}};
    std::atomic<uint32_t> deepest{0};
    for (Case& c : cases) {
        c.r = d.NewRecorder();
        c.r->hook = [&](uint32_t) {
            uint32_t q = d.tm().GetQueuedMessages();
            uint32_t seen = deepest.load();
            while (q > seen && !deepest.compare_exchange_weak(seen, q)) {
            }
            return 0;
        };
        ASSERT_NE(d.tm().AddTimer(c.r, c.interval), 0u);
    }
    TestClock::Advance(100000);
    ASSERT_TRUE(zmtest::WaitUntil([&] {
        for (const Case& c : cases)
            if (c.r->Times().empty()) return false;
        return true;
    }));
    // Visits of the other levels may still be queued behind the one running, nothing more.
    EXPECT_LT(deepest.load(), d.tm().GetLevelCount());
    EXPECT_TRUE(d.tm().PushMsg(WTIMER_MSG_LEVEL, 0, 0));
    d.Step(40);
    for (const Case& c : cases) {
        std::vector<uint32_t> times = c.r->Times();
        ASSERT_FALSE(times.empty());
        EXPECT_EQ(times.front(), 100000u) << c.interval;
        // Only the 20 ms timer is due again within the 40 ms after the stall.
        const std::vector<uint32_t> expected =
            c.interval == 20 ? std::vector<uint32_t>{100000, 100020, 100040} : std::vector<uint32_t>{100000};
        EXPECT_EQ(times, expected) << c.interval;
    }
}

TEST(WTimerManager, RemoveFromAnotherThreadWaitsForTheRunningCallback) {
    // The owner of a target removes its timer and then deletes the target: removal must not
    // return while the target's callback still runs on the timer thread.
    Driven d;
    Recorder* slow = d.NewRecorder();
    std::atomic<bool> entered{false}, release{false}, exited{false};
    slow->hook = [&](uint32_t) {
        entered = true;
        zmtest::WaitUntil([&] { return release.load(); });
        exited = true;
        return 0;
    };
    uint32_t id = d.tm().AddTimer(slow, 10);
    ASSERT_NE(id, 0u);
    TestClock::Advance(10);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return entered.load(); }));
    std::atomic<bool> returned{false}, callbackDoneAtReturn{false};
    std::thread remover([&] {
        d.tm().RemoveTimer(id);
        callbackDoneAtReturn = exited.load();
        returned = true;
    });
    EXPECT_FALSE(zmtest::WaitUntil([&] { return returned.load(); }, std::chrono::milliseconds(50)));
    release = true;
    remover.join();
    EXPECT_TRUE(callbackDoneAtReturn.load());
    d.Step(50);
    EXPECT_EQ(slow->Times().size(), 1u);

    // Removing itself from inside its own callback neither waits nor fires again.
    Recorder* self = d.NewRecorder();
    self->hook = [&](uint32_t own) {
        d.tm().RemoveTimer(own);
        return 0;
    };
    ASSERT_NE(d.tm().AddTimer(self, 10), 0u);
    d.Step(50);
    EXPECT_EQ(self->Times().size(), 1u);
}

TEST(WTimerManager, FiresOnTheRealClockAndStopsInItsDestructor) {
    std::atomic<uint32_t> count{0};
    {
        WTimerManager tm(5, 1000);
        ASSERT_TRUE(tm.StartTimer(false));
        ASSERT_NE(tm.AddTimer(&ProbeCallback, reinterpret_cast<uint64_t>(&count), 10), 0u);
        EXPECT_TRUE(zmtest::WaitUntil([&] { return count.load() >= 3; }));
    }
    uint32_t after = count.load();
    Sleep(30);
    EXPECT_EQ(count.load(), after);
}

TEST(WTimerManager, StopFromInsideACallbackIsIgnored) {
    Driven d;
    Recorder* r = d.NewRecorder();
    r->hook = [&](uint32_t) {
        d.tm().StopTimer();
        return 0;
    };
    ASSERT_NE(d.tm().AddTimer(r, 10), 0u);
    d.Step(30);
    EXPECT_EQ(r->Times().size(), 3u);
    EXPECT_TRUE(d.tm().IsStarted());
}

namespace {
struct Churn {
    WTimerManager* tm;
    std::atomic<uint32_t> fired{0};
    std::atomic<uint32_t> victim{0};
};
int ChurnCallback(uint32_t id, uint64_t user) {
    Churn* c = reinterpret_cast<Churn*>(user);
    ++c->fired;
    // Every few firings: remove another live timer, or add a short-lived one.
    if (id % 3 == 0) c->tm->RemoveTimer(c->victim.exchange(0));
    if (id % 5 == 0) c->victim = c->tm->AddTimer(&ChurnCallback, user, 2);
    return id % 7 == 0 ? 1 : 0;
}
}  // namespace

TEST(WTimerManager, AddAndRemoveFromManyThreadsWhileTimersFire) {
    WTimerManager tm(1, 1000);
    ASSERT_TRUE(tm.StartTimer(false));
    Churn churn;
    churn.tm = &tm;
    // The threads churn in rounds until timers have fired while they did (a loaded machine may
    // not run the timer thread at all during one round of a few milliseconds), within a bound.
    constexpr uint32_t kFiredWhileChurning = 20;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            std::vector<uint32_t> mine;
            do {
                for (int i = 0; i < 300; ++i) {
                    uint32_t id =
                        tm.AddTimer(&ChurnCallback, reinterpret_cast<uint64_t>(&churn), 1 + (i * 7 + t) % 40);
                    if (id) mine.push_back(id);
                    if (i % 2 == 1) {
                        tm.RemoveTimer(mine.front());
                        mine.erase(mine.begin());
                    }
                    if (i % 50 == 0) Sleep(1);
                }
                for (uint32_t id : mine) tm.RemoveTimer(id);
                mine.clear();
            } while (churn.fired.load() < kFiredWhileChurning && std::chrono::steady_clock::now() < deadline);
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_GE(churn.fired.load(), kFiredWhileChurning);
    tm.StopTimer();
    // Fully stopped: nothing fires any more, and the manager starts afresh.
    uint32_t after = churn.fired.load();
    Sleep(10);
    EXPECT_EQ(churn.fired.load(), after);
    ASSERT_TRUE(tm.StartTimer(false));
    EXPECT_EQ(tm.AddTimer(&ChurnCallback, reinterpret_cast<uint64_t>(&churn), 1000), 1u);
}
