#include "platform/MainLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framecore/base/WTime.h"
#include "tests/platform/DrivenClock.h"

using zmplatform::LoopRef;
using zmplatform::MainLoop;

namespace {

using zmplatformtest::DrivenClock;

using MainLoopPosts = DrivenClock;
using MainLoopTimers = DrivenClock;
using MainLoopLifetime = DrivenClock;
using MainLoopTurns = DrivenClock;

TEST_F(MainLoopPosts, RunInPostingOrderAndNeverInsideThePost) {
    MainLoop loop;
    std::vector<int> seen;
    EXPECT_TRUE(loop.Post([&] {
        seen.push_back(1);
        // A post made on the loop thread, from a task, runs after this task has returned.
        EXPECT_TRUE(loop.Post([&] { seen.push_back(3); }));
        seen.push_back(2);
    }));
    EXPECT_TRUE(loop.Post([&] { seen.push_back(4); }));
    EXPECT_TRUE(seen.empty());
    // Posts queued while the loop runs are part of the same idle run, after the earlier ones.
    EXPECT_EQ(loop.RunUntilIdle(), 3u);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 4, 3}));
    EXPECT_EQ(loop.RunUntilIdle(), 0u);
}

TEST_F(MainLoopPosts, EachThreadsPostsKeepTheirOrder) {
    MainLoop loop;
    constexpr int kThreads = 4, kPosts = 500;
    std::vector<std::vector<int>> seen(kThreads);
    std::vector<std::thread> threads;
    LoopRef ref = loop.Ref();
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPosts; ++i) EXPECT_TRUE(ref.Post([&, t, i] { seen[t].push_back(i); }));
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(loop.RunUntilIdle(), static_cast<uint32_t>(kThreads * kPosts));
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(kPosts));
        for (int i = 0; i < kPosts; ++i) ASSERT_EQ(seen[t][i], i);
    }
}

TEST_F(MainLoopPosts, RunningBelongsToTheLoopThreadAndIsNotReentrant) {
    MainLoop loop;
    int runs = 0;
    loop.Post([&] { ++runs; });
    uint32_t fromOther = 99;
    bool runFromOther = true;
    std::thread([&] {
        fromOther = loop.RunUntilIdle();
        runFromOther = loop.Run();
    }).join();
    EXPECT_EQ(fromOther, 0u);
    EXPECT_FALSE(runFromOther);
    EXPECT_EQ(runs, 0);

    uint32_t nested = 99;
    loop.Post([&] { nested = loop.RunUntilIdle(); });
    loop.Post([&] { ++runs; });
    EXPECT_EQ(loop.RunUntilIdle(), 3u);
    EXPECT_EQ(nested, 0u);
    EXPECT_EQ(runs, 2);
}

TEST_F(MainLoopPosts, CallsAndTasksShareOneOrderAcrossQueueGrowthAndWrap) {
    MainLoop loop;
    std::vector<int> seen;
    int posted = 0;
    auto call = [](void* a, void* b) {
        static_cast<std::vector<int>*>(a)->push_back(static_cast<int>(reinterpret_cast<intptr_t>(b)));
    };
    auto postOne = [&] {
        int n = posted++;
        if (n % 2)
            return loop.PostCall(call, nullptr, &seen, reinterpret_cast<void*>(static_cast<intptr_t>(n)));
        return loop.Post([&seen, n] { seen.push_back(n); });
    };
    // Keep a few posts queued while posting more than are run: the ring's head moves around
    // and the ring grows while it is wrapped.
    for (int round = 0; round < 300; ++round) {
        for (int i = 0; i < 7; ++i) ASSERT_TRUE(postOne());
        size_t stop = seen.size() + 5;
        ASSERT_TRUE(loop.RunUntil([&] { return seen.size() >= stop; }, 1000));
    }
    loop.RunUntilIdle();
    ASSERT_EQ(seen.size(), static_cast<size_t>(posted));
    for (int i = 0; i < posted; ++i) ASSERT_EQ(seen[i], i);
}

TEST_F(MainLoopPosts, EmptyTasksAreRefused) {
    MainLoop loop;
    EXPECT_FALSE(loop.Post(nullptr));
    EXPECT_FALSE(loop.PostCall(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(loop.PostDelayed(5, nullptr), 0u);
    EXPECT_EQ(loop.AddTimer(5, nullptr), 0u);
    EXPECT_EQ(loop.RunUntilIdle(), 0u);
}

TEST_F(MainLoopTimers, DelayedTasksFireOnTheDrivenClockInDueOrder) {
    MainLoop loop;
    std::vector<int> seen;
    loop.PostDelayed(30, [&] { seen.push_back(30); });
    loop.PostDelayed(10, [&] { seen.push_back(10); });
    loop.PostDelayed(10, [&] { seen.push_back(11); });  // same due time: creation order
    loop.PostDelayed(0, [&] { seen.push_back(0); });
    EXPECT_EQ(loop.RunUntilIdle(), 1u);
    EXPECT_EQ(seen, (std::vector<int>{0}));
    WBASELIB::TestClock::Advance(9);
    EXPECT_EQ(loop.RunUntilIdle(), 0u);
    WBASELIB::TestClock::Advance(1);
    EXPECT_EQ(loop.RunUntilIdle(), 2u);
    WBASELIB::TestClock::Advance(100);
    EXPECT_EQ(loop.RunUntilIdle(), 1u);
    EXPECT_EQ(seen, (std::vector<int>{0, 10, 11, 30}));
    EXPECT_EQ(loop.RunUntilIdle(), 0u);
}

TEST_F(MainLoopTimers, RepeatingTimersFireEachIntervalAndCoalesceWhenLate) {
    MainLoop loop;
    int ticks = 0;
    zmplatform::LoopTimerId id = loop.AddTimer(100, [&] { ++ticks; });
    ASSERT_NE(id, 0u);
    for (int i = 1; i <= 3; ++i) {
        WBASELIB::TestClock::Advance(100);
        EXPECT_EQ(loop.RunUntilIdle(), 1u);
        EXPECT_EQ(ticks, i);
    }
    // Ten intervals late: one run, then back on a whole interval from now.
    WBASELIB::TestClock::Advance(1000);
    EXPECT_EQ(loop.RunUntilIdle(), 1u);
    WBASELIB::TestClock::Advance(99);
    EXPECT_EQ(loop.RunUntilIdle(), 0u);
    WBASELIB::TestClock::Advance(1);
    EXPECT_EQ(loop.RunUntilIdle(), 1u);
    EXPECT_EQ(ticks, 5);

    EXPECT_TRUE(loop.CancelTimer(id));
    EXPECT_FALSE(loop.CancelTimer(id));
    WBASELIB::TestClock::Advance(500);
    EXPECT_EQ(loop.RunUntilIdle(), 0u);
    EXPECT_EQ(ticks, 5);
}

TEST_F(MainLoopTimers, TasksCancelThemselvesAndEachOther) {
    MainLoop loop;
    int selfRuns = 0, victimRuns = 0;
    zmplatform::LoopTimerId self = 0, victim = 0;
    self = loop.AddTimer(10, [&] {
        ++selfRuns;
        EXPECT_TRUE(loop.CancelTimer(self));
        EXPECT_TRUE(loop.CancelTimer(victim));
    });
    victim = loop.PostDelayed(10, [&] { ++victimRuns; });
    WBASELIB::TestClock::Advance(50);
    EXPECT_EQ(loop.RunUntilIdle(), 1u);
    WBASELIB::TestClock::Advance(50);
    EXPECT_EQ(loop.RunUntilIdle(), 0u);
    EXPECT_EQ(selfRuns, 1);
    EXPECT_EQ(victimRuns, 0);
    // A delayed task that has run cannot be cancelled any more.
    zmplatform::LoopTimerId once = loop.PostDelayed(1, [] {});
    WBASELIB::TestClock::Advance(1);
    loop.RunUntilIdle();
    EXPECT_FALSE(loop.CancelTimer(once));
}

TEST_F(MainLoopTimers, RunWaitsForPostsAndTimersUntilQuit) {
    MainLoop loop;
    LoopRef ref = loop.Ref();
    std::atomic<int> fired{0};
    std::atomic<bool> stop{false};
    loop.PostDelayed(1000, [&] {
        ++fired;
        ref.Quit();
    });
    // Another thread drives the clock and posts while the loop waits.
    std::thread driver([&] {
        ref.Post([&] { ++fired; });
        while (!stop) {
            WBASELIB::TestClock::Advance(100);
            WBASELIB::Sleep(1);
        }
    });
    EXPECT_TRUE(loop.Run());
    stop = true;
    driver.join();
    EXPECT_EQ(fired, 2);
}

TEST_F(MainLoopTimers, RunUntilStopsWhenDoneOrWhenTheClockRunsOut) {
    MainLoop loop;
    bool flag = false;
    loop.PostDelayed(20, [&] { flag = true; });
    std::atomic<bool> stop{false};
    std::thread driver([&] {
        while (!stop) {
            WBASELIB::TestClock::Advance(10);
            WBASELIB::Sleep(1);
        }
    });
    EXPECT_TRUE(loop.RunUntil([&] { return flag; }, 10000));
    EXPECT_FALSE(loop.RunUntil([] { return false; }, 200));
    stop = true;
    driver.join();
}

// A check that consumes what it looks at (a new picture, new sound) may answer yes only once:
// the yes it gave in the middle of a turn is the answer, not a second look after the turn.
TEST_F(MainLoopTimers, RunUntilKeepsTheYesAChecksGivesInsideATurn) {
    MainLoop loop;
    int seen = 0;
    for (int i = 0; i < 3; ++i) loop.Post([&] { ++seen; });
    bool given = false;
    auto onceAfterFirstPost = [&] {
        if (given || seen != 1) return false;
        given = true;
        return true;
    };
    // The clock is frozen: a lost yes would run the loop to nothing but its own bound, never met.
    std::atomic<bool> stop{false};
    std::thread driver([&] {
        while (!stop) {
            WBASELIB::TestClock::Advance(10);
            WBASELIB::Sleep(1);
        }
    });
    EXPECT_TRUE(loop.RunUntil(onceAfterFirstPost, 300));
    stop = true;
    driver.join();
    EXPECT_TRUE(given);
    EXPECT_EQ(seen, 1);  // the turn ended at the yes
}

// On the real clock a running loop with nothing due sleeps for a whole second at a time: a
// post, a timer added or a Quit from another thread must wake it at once, also when it comes
// just as the loop decides to sleep. A wake-up lost shows as a Run that takes a second.
TEST(MainLoopWaking, PostsTimersAndQuitFromOtherThreadsWakeASleepingRun) {
    ASSERT_FALSE(WBASELIB::TestClock::Installed());
    struct Case {
        const char* name;
        void (*wake)(const LoopRef& ref);
    };
    const Case cases[] = {
        {"post", [](const LoopRef& ref) { ref.Post([ref] { ref.Quit(); }); }},
        {"call", [](const LoopRef& ref) {
             static LoopRef target;
             target = ref;
             ref.PostCall([](void*, void*) { target.Quit(); }, nullptr, nullptr, nullptr);
         }},
        {"timer due now", [](const LoopRef& ref) { ref.PostDelayed(0, [ref] { ref.Quit(); }); }},
        {"quit", [](const LoopRef& ref) { ref.Quit(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainLoop loop;
        LoopRef ref = loop.Ref();
        for (int round = 0; round < 20; ++round) {
            std::atomic<uint64_t> sent{0};
            std::thread waker([&] {
                // Mostly after the loop fell asleep, now and then right as it decides to.
                if (round % 4 != 0) WBASELIB::Sleep(2);
                sent = WBASELIB::GetTickCount64();
                c.wake(ref);
            });
            EXPECT_TRUE(loop.Run());
            waker.join();
            const uint64_t took = WBASELIB::GetTickCount64() - sent;
            ASSERT_LT(took, 500u) << "round " << round;
        }
    }
}

// A timer's task may hold things whose destructors use the loop: the loop lets go of a task
// outside its lock, also of a repeating timer that cancelled itself.
TEST_F(MainLoopTimers, ATimerThatCancelsItselfIsReleasedOutsideTheLoopsLock) {
    struct PostsWhenDestroyed {
        PostsWhenDestroyed(LoopRef l, bool* f) : loop(std::move(l)), posted(f) {}
        ~PostsWhenDestroyed() { *posted = loop.Post([] {}); }
        LoopRef loop;
        bool* posted;
    };
    MainLoop loop;
    bool posted = false;
    auto guard = std::make_shared<PostsWhenDestroyed>(loop.Ref(), &posted);
    zmplatform::LoopTimerId id = 0;
    id = loop.AddTimer(10, [&loop, &id, guard] { EXPECT_TRUE(loop.CancelTimer(id)); });
    guard.reset();
    WBASELIB::TestClock::Advance(10);
    EXPECT_EQ(loop.RunUntilIdle(), 2u);  // the timer, then the post its capture made
    EXPECT_TRUE(posted);
}

TEST_F(MainLoopTurns, PostsOfATurnRunInTheNextAndObserversCloseEachTurn) {
    MainLoop loop;
    std::vector<std::string> seen;
    loop.AddTurnObserver([&] { seen.push_back("observe"); });
    loop.PostDelayed(0, [&] {
        seen.push_back("timer");
        loop.PostDelayed(0, [&] { seen.push_back("timer from timer"); });
    });
    loop.Post([&] {
        seen.push_back("a");
        loop.Post([&] { seen.push_back("from a"); });
    });
    loop.Post([&] { seen.push_back("b"); });
    EXPECT_EQ(loop.RunOneTurn(), 3u);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "timer", "observe"}));
    seen.clear();
    EXPECT_EQ(loop.RunOneTurn(), 2u);
    EXPECT_EQ(seen, (std::vector<std::string>{"from a", "timer from timer", "observe"}));
    seen.clear();
    // A turn with nothing to run calls no observer.
    EXPECT_EQ(loop.RunOneTurn(), 0u);
    EXPECT_EQ(loop.RunUntilIdle(), 0u);
    EXPECT_TRUE(seen.empty());
    // An observer's post runs in the next turn, which ends with the observers again.
    bool posted = false;
    loop.AddTurnObserver([&] {
        if (!posted) loop.Post([&] { seen.push_back("from observer"); });
        posted = true;
    });
    loop.Post([&] { seen.push_back("c"); });
    EXPECT_EQ(loop.RunUntilIdle(), 2u);
    EXPECT_EQ(seen, (std::vector<std::string>{"c", "observe", "from observer", "observe"}));
}

TEST_F(MainLoopTurns, ObserversRemovedOrAddedDuringATurn) {
    MainLoop loop;
    std::vector<std::string> seen;
    zmplatform::LoopObserverId second = 0, third = 0, removed = 0;
    loop.AddTurnObserver([&] {
        seen.push_back("first");
        if (second) {
            EXPECT_TRUE(loop.RemoveTurnObserver(second));
            removed = second;
            second = 0;
        }
        if (!third) third = loop.AddTurnObserver([&] { seen.push_back("third"); });
    });
    second = loop.AddTurnObserver([&] { seen.push_back("second"); });
    zmplatform::LoopObserverId self = 0;
    self = loop.AddTurnObserver([&] {
        seen.push_back("once");
        EXPECT_TRUE(loop.RemoveTurnObserver(self));
    });
    EXPECT_EQ(loop.AddTurnObserver(nullptr), 0u);
    loop.Post([] {});
    loop.RunUntilIdle();
    // The second was removed by the first before its call; the third, added while observers
    // were being called, waits for the next turn.
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "once"}));
    seen.clear();
    loop.Post([] {});
    loop.RunUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "third"}));
    EXPECT_FALSE(loop.RemoveTurnObserver(removed));
    EXPECT_FALSE(loop.RemoveTurnObserver(12345));
}

TEST_F(MainLoopTurns, QuitEndsTheTurnAfterItsTaskAndTheRestRunsNext) {
    MainLoop loop;
    std::vector<std::string> seen;
    loop.AddTurnObserver([&] { seen.push_back("observe"); });
    loop.Post([&] {
        seen.push_back("a");
        loop.Quit();
    });
    loop.Post([&] { seen.push_back("b"); });
    EXPECT_TRUE(loop.Run());
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "observe"}));
    EXPECT_EQ(loop.RunUntilIdle(), 1u);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "observe", "b", "observe"}));
}

// The posts a turn stopped by RunUntil's condition or by Quit left behind keep their place
// ahead of posts queued after that turn, whichever run call takes them; a loop destroyed with
// such posts still pending drops them as it drops queued ones.
TEST_F(MainLoopTurns, PostsLeftByAStoppedTurnComeBeforeLaterPostsOrAreDropped) {
    using Seen = std::vector<std::string>;
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "run later");
        auto loop = std::make_unique<MainLoop>();
        Seen seen;
        bool done = false;
        loop->Post([&] {
            seen.push_back("a");
            done = true;
        });
        loop->Post([&] { seen.push_back("b"); });
        loop->Post([&] {
            seen.push_back("c");
            loop->Quit();
        });
        auto run = [](void* a, void* b) { static_cast<Seen*>(a)->push_back(static_cast<const char*>(b)); };
        auto drop = [](void* a, void* b) {
            static_cast<Seen*>(a)->push_back(std::string("dropped ") + static_cast<const char*>(b));
        };
        static char d[] = "d";
        loop->PostCall(run, drop, &seen, d);
        EXPECT_TRUE(loop->RunUntil([&] { return done; }, 1000));
        EXPECT_EQ(seen, (Seen{"a"}));
        loop->Post([&] { seen.push_back("e"); });
        if (destroy) {
            loop.reset();
            EXPECT_EQ(seen, (Seen{"a", "dropped d"}));
            continue;
        }
        EXPECT_TRUE(loop->Run());  // Quit ends the turn after "c"
        EXPECT_EQ(seen, (Seen{"a", "b", "c"}));
        EXPECT_EQ(loop->RunUntilIdle(), 2u);
        EXPECT_EQ(seen, (Seen{"a", "b", "c", "d", "e"}));
    }
}

// A handler that lets pending input in before it answers runs a turn from inside its task:
// the rest of the enclosing turn's posts first, then the posts made since, the due timers
// and the observers, each once; the enclosing turn then only closes with its observers.
TEST_F(MainLoopTurns, ANestedTurnRunsWhatFollowsInTurnOrderAndNothingTwice) {
    using Seen = std::vector<std::string>;
    MainLoop loop;
    Seen seen;
    loop.AddTurnObserver([&] { seen.push_back("observe"); });
    int repeats = 0;
    loop.AddTimer(10, [&] { seen.push_back("repeat " + std::to_string(++repeats)); });
    loop.PostDelayed(10, [&] { seen.push_back("timer"); });
    uint32_t nested = 99;
    loop.Post([&] {
        seen.push_back("filter");
        loop.Post([&] { seen.push_back("from filter"); });
        nested = loop.RunOneTurn();
        seen.push_back("filter answers");
        // Still refused inside a task: runs that may go on without end.
        EXPECT_EQ(loop.RunUntilIdle(), 0u);
        EXPECT_FALSE(loop.RunUntil([] { return true; }, 10));
    });
    loop.Post([&] { seen.push_back("key"); });
    loop.PostCall([](void* a, void*) { static_cast<Seen*>(a)->push_back("call"); }, nullptr, &seen, nullptr);
    Advance(10);
    EXPECT_EQ(loop.RunOneTurn(), 1u);  // the filter; the nested turn ran the rest
    EXPECT_EQ(nested, 5u);
    EXPECT_EQ(seen, (Seen{"filter", "key", "call", "from filter", "repeat 1", "timer", "observe", "filter answers",
                          "observe"}));
    seen.clear();
    EXPECT_EQ(loop.RunUntilIdle(), 0u);
    Advance(10);
    EXPECT_EQ(loop.RunUntilIdle(), 1u);
    EXPECT_EQ(seen, (Seen{"repeat 2", "observe"}));
}

// Turns nest a bounded number of levels; the post the refused level made is not lost and
// runs in the next turn. A nested turn in an observer works the same.
TEST_F(MainLoopTurns, NestedTurnsAreBoundedAndLoseNothing) {
    MainLoop loop;
    int depth = 0, deepest = 0, runs = 0;
    std::vector<uint32_t> results;
    std::function<void()> dive = [&] {
        ++runs;
        deepest = std::max(deepest, ++depth);
        if (runs <= zmplatform::kMaxNestedTurns + 1) loop.Post(dive);
        results.push_back(loop.RunOneTurn());
        --depth;
    };
    loop.Post(dive);
    EXPECT_EQ(loop.RunOneTurn(), 1u);
    EXPECT_EQ(deepest, zmplatform::kMaxNestedTurns + 1);
    EXPECT_EQ(runs, zmplatform::kMaxNestedTurns + 1);
    // Innermost first: the refused level ran nothing, every other one ran one task.
    std::vector<uint32_t> expected(zmplatform::kMaxNestedTurns + 1, 1u);
    expected[0] = 0;
    EXPECT_EQ(results, expected);
    EXPECT_EQ(loop.RunOneTurn(), 1u);  // the refused level's post
    EXPECT_EQ(runs, zmplatform::kMaxNestedTurns + 2);

    std::vector<std::string> seen;
    bool once = true;
    loop.AddTurnObserver([&] {
        seen.push_back("observe");
        if (!once) return;
        once = false;
        loop.Post([&] { seen.push_back("late"); });
        seen.push_back("nested " + std::to_string(loop.RunOneTurn()));
    });
    loop.Post([&] { seen.push_back("a"); });
    EXPECT_EQ(loop.RunUntilIdle(), 1u);  // "late" ran in the observer's nested turn
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "observe", "late", "observe", "nested 1"}));
}

TEST_F(MainLoopLifetime, DestroyedLoopDropsPendingAndLaterWork) {
    auto loop = std::make_unique<MainLoop>();
    LoopRef ref = loop->Ref();
    auto witness = std::make_shared<int>(0);
    std::weak_ptr<int> watch = witness;
    int ran = 0;
    ref.Post([&ran, witness] { ++ran; });
    ref.PostDelayed(5, [&ran, witness] { ++ran; });
    ref.AddTimer(5, [&ran, witness] { ++ran; });
    ref.AddTurnObserver([&ran, witness] { ++ran; });
    int dropped = 0;
    auto run = [](void* a, void*) { ++*static_cast<int*>(a); };
    auto drop = [](void*, void* b) { ++*static_cast<int*>(b); };
    ref.PostCall(run, drop, &ran, &dropped);
    ref.PostCall(run, drop, &ran, &dropped);
    ref.PostCall(run, nullptr, &ran, &dropped);
    witness.reset();
    EXPECT_FALSE(watch.expired());
    loop.reset();
    // Every pending task was destroyed unrun; each dropped call's drop ran once.
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(dropped, 2);
    EXPECT_FALSE(ref.Alive());
    EXPECT_FALSE(ref.Post([&] { ++ran; }));
    EXPECT_EQ(ref.PostDelayed(1, [&] { ++ran; }), 0u);
    EXPECT_EQ(ref.AddTurnObserver([&] { ++ran; }), 0u);
    EXPECT_FALSE(ref.CancelTimer(1));
    EXPECT_EQ(ran, 0);
}

// What a drop may rely on (the main-thread bridge hands records back through it): it is called
// on the destroying thread, in queue order, with no lock held (it may use the loop's handle,
// which takes the loop's lock), once the loop refuses posts and is no longer the main loop.
TEST_F(MainLoopLifetime, DropsRunInOrderOnTheDestroyingThreadWithNoLockHeld) {
    struct Drops {
        LoopRef ref;
        std::thread::id thread;
        std::vector<intptr_t> order;
        int refusedPosts = 0;
        int sawMain = 0;
    } drops;
    auto loop = std::make_unique<MainLoop>();
    ASSERT_TRUE(loop->IsMain());
    drops.ref = loop->Ref();
    auto run = [](void*, void*) { ADD_FAILURE() << "a dropped call ran"; };
    auto drop = [](void* a, void* b) {
        auto* d = static_cast<Drops*>(a);
        d->thread = std::this_thread::get_id();
        d->order.push_back(reinterpret_cast<intptr_t>(b));
        if (!d->ref.Post([] {}) && !d->ref.Alive()) ++d->refusedPosts;
        if (MainLoop::Main().Alive()) ++d->sawMain;
    };
    for (intptr_t i = 1; i <= 3; ++i) loop->PostCall(run, drop, &drops, reinterpret_cast<void*>(i));
    loop.reset();
    EXPECT_EQ(drops.thread, std::this_thread::get_id());
    EXPECT_EQ(drops.order, (std::vector<intptr_t>{1, 2, 3}));
    EXPECT_EQ(drops.refusedPosts, 3);
    EXPECT_EQ(drops.sawMain, 0);
}

TEST_F(MainLoopLifetime, FirstLoopIsTheMainLoopUntilItIsDestroyed) {
    EXPECT_FALSE(MainLoop::Main().Alive());
    EXPECT_FALSE(MainLoop::PostToMain([] {}));
    int ran = 0;
    {
        MainLoop main;
        MainLoop other;
        EXPECT_TRUE(main.IsMain());
        EXPECT_FALSE(other.IsMain());
        EXPECT_TRUE(MainLoop::Main().IsLoopThread());
        std::thread([&] { EXPECT_TRUE(MainLoop::PostToMain([&] { ++ran; })); }).join();
        EXPECT_EQ(other.RunUntilIdle(), 0u);
        EXPECT_EQ(main.RunUntilIdle(), 1u);
    }
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(MainLoop::Main().Alive());
    MainLoop next;
    EXPECT_TRUE(next.IsMain());
}

}  // namespace
