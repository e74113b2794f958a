// Disposables, subscriptions and the operators that need no clock.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/reactive/Lifetime.h"
#include "platform/reactive/Signal.h"
#include "tests/platform/reactive/Recorder.h"

using zmplatform::Error;
using zmplatform::Object;
using zmplatform::rx::CompositeDisposable;
using zmplatform::rx::Disposable;
using zmplatform::rx::EventStream;
using zmplatform::rx::SerialDisposable;
using zmplatform::rx::Signal;
using zmplatform::rx::Subject;
using zmplatform::rx::Subscriber;
using zmplatform::rx::Unit;
using zmplatformtest::Events;
using zmplatformtest::Recorder;

namespace {

Error Failure(int64_t code) { return Error("zm.test", code); }

TEST(Disposables, DisposeOnceFromRacingThreadsAndLateMembersAreDisposedAtOnce) {
    std::atomic<int> runs{0};
    Disposable d = Disposable::create([&] { ++runs; });
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) threads.emplace_back([d] { d.dispose(); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(d.isDisposed());
    EXPECT_FALSE(Disposable().isDisposed());
    Disposable().dispose();  // an empty handle does nothing

    CompositeDisposable all;
    int members = 0;
    all.add(Disposable::create([&] { ++members; }));
    all.add(Disposable::create([&] { ++members; }));
    Disposable removed = Disposable::create([&] { members += 100; });
    all.add(removed);
    all.remove(removed);
    all.dispose();
    all.dispose();
    EXPECT_EQ(members, 2);
    all.add(Disposable::create([&] { ++members; }));  // after the end: at once
    EXPECT_EQ(members, 3);
    EXPECT_EQ(all.size(), 0u);

    SerialDisposable one;
    std::vector<std::string> gone;
    one.set(Disposable::create([&] { gone.push_back("first"); }));
    one.set(Disposable::create([&] { gone.push_back("second"); }));
    EXPECT_EQ(gone, (std::vector<std::string>{"first"}));
    one.dispose();
    one.set(Disposable::create([&] { gone.push_back("late"); }));
    EXPECT_EQ(gone, (std::vector<std::string>{"first", "second", "late"}));
}

TEST(Disposables, ACompositeDropsMembersThatEndedByThemselves) {
    CompositeDisposable all;
    for (int i = 0; i < 1000; ++i) {
        Disposable d = Disposable::create(nullptr);
        all.add(d);
        d.dispose();
    }
    EXPECT_LT(all.size(), 20u);
}

// A body that counts its subscriptions and how often what it started was stopped.
struct CountingSource {
    int subscribed = 0;
    int stopped = 0;
    std::vector<Subscriber<int>> subscribers;
    Signal<int> signal() {
        return Signal<int>::create([this](const Subscriber<int>& s) {
            ++subscribed;
            subscribers.push_back(s);
            return Disposable::create([this] { ++stopped; });
        });
    }
};

TEST(Subscriptions, OneTerminalEventThenNothing) {
    for (int round = 0; round < 100; ++round) {
        std::atomic<int> terminal{0};
        std::atomic<bool> go{false};
        CountingSource source;
        source.signal().subscribe(nullptr, [&](const Error&) { ++terminal; }, [&] { ++terminal; });
        Subscriber<int> s = source.subscribers.at(0);
        std::thread a([&] {
            while (!go) std::this_thread::yield();
            s.sendCompleted();
        });
        std::thread b([&] {
            while (!go) std::this_thread::yield();
            s.sendError(Failure(1));
        });
        go = true;
        a.join();
        b.join();
        ASSERT_EQ(terminal, 1) << "round " << round;
        ASSERT_EQ(source.stopped, 1);
        ASSERT_TRUE(s.isDisposed());
    }
    CountingSource source;
    Recorder seen;
    seen.Watch(source.signal());
    Subscriber<int> s = source.subscribers.at(0);
    s.sendNext(1);
    s.sendCompleted();
    s.sendNext(2);
    s.sendError(Failure(7));  // the late time-out
    s.sendCompleted();
    EXPECT_EQ(seen.Events(), (Events{"1", "C"}));
}

TEST(Subscriptions, DisposingStopsTheBodyOnceAndNothingArrivesAfter) {
    CountingSource source;
    Recorder seen;
    Disposable d = seen.Watch(source.signal());
    Subscriber<int> s = source.subscribers.at(0);
    s.sendNext(1);
    d.dispose();
    d.dispose();
    EXPECT_TRUE(d.isDisposed());
    EXPECT_EQ(source.stopped, 1);
    s.sendNext(2);
    s.sendCompleted();
    EXPECT_EQ(seen.Events(), (Events{"1"}));
    // Each subscription runs the body anew.
    seen.Watch(source.signal());
    EXPECT_EQ(source.subscribed, 2);
}

// A step of map, filter or doNext that disposes the subscription (through the Disposable
// subscribe() handed back) stops the value it is handling from going further down, and
// nothing follows.
TEST(Subscriptions, AStepThatDisposesTheSubscriptionStopsItsValueThere) {
    struct Case {
        const char* name;
        std::function<Signal<int>(const Signal<int>&, const std::function<void(int)>&)> build;
    };
    const Case cases[] = {
        {"map", [](const Signal<int>& s, const std::function<void(int)>& step) {
             return s.map([step](int v) {
                         step(v);
                         return v;
                     })
                 .filter([](int) { return true; });
         }},
        {"filter", [](const Signal<int>& s, const std::function<void(int)>& step) {
             return s.filter([step](int v) {
                         step(v);
                         return true;
                     })
                 .map([](int v) { return v; });
         }},
        {"doNext", [](const Signal<int>& s, const std::function<void(int)>& step) {
             return s.doNext(step).doNext([](int) {});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Subject<int> subject;
        Disposable d;
        std::vector<int> seen;
        d = c.build(subject.signal(), [&d](int v) {
                 if (v == 2) d.dispose();
             }).subscribe([&seen](const int& v) { seen.push_back(v); });
        for (int v : {1, 2, 3}) subject.sendNext(v);
        EXPECT_EQ(seen, (std::vector<int>{1}));
        EXPECT_TRUE(d.isDisposed());
        EXPECT_EQ(subject.subscriberCount(), 0u);
    }
}

TEST(Subscriptions, TheDisposableDoesNotKeepAFinishedOrAbandonedSubscription) {
    auto witness = std::make_shared<int>(0);
    std::weak_ptr<int> watch = witness;
    Disposable d;
    {
        auto producer = std::make_shared<std::vector<Subscriber<int>>>();
        Signal<int> signal = Signal<int>::create([producer](const Subscriber<int>& s) {
            producer->push_back(s);
            return Disposable();
        });
        d = signal.map([witness](int v) { return v + *witness; }).subscribe([](const int&) {});
        witness.reset();
        EXPECT_FALSE(watch.expired());
    }  // the producer goes without ending it
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(d.isDisposed());
    d.dispose();
}

// One row: what to build on the values 1, 2, 2, 3, 1 (then completion) and what arrives.
struct OperatorCase {
    const char* name;
    std::function<Signal<int>(const Signal<int>&)> build;
    Events expected;
};

TEST(Operators, OnFiveValues) {
    const Error oops = Failure(9);
    const OperatorCase cases[] = {
        {"map", [](const Signal<int>& s) { return s.map([](int v) { return v * 10; }); }, {"10", "20", "20", "30", "10", "C"}},
        {"map to another type", [](const Signal<int>& s) {
             return s.map([](int v) { return std::string(v, 'x'); }).map([](const std::string& t) { return int(t.size()); });
         }, {"1", "2", "2", "3", "1", "C"}},
        {"filter", [](const Signal<int>& s) { return s.filter([](int v) { return v != 2; }); }, {"1", "3", "1", "C"}},
        {"skip 2", [](const Signal<int>& s) { return s.skip(2); }, {"2", "3", "1", "C"}},
        {"skip past the end", [](const Signal<int>& s) { return s.skip(9); }, {"C"}},
        {"take 2", [](const Signal<int>& s) { return s.take(2); }, {"1", "2", "C"}},
        {"take 0", [](const Signal<int>& s) { return s.take(0); }, {"C"}},
        {"distinctUntilChanged", [](const Signal<int>& s) { return s.distinctUntilChanged(); }, {"1", "2", "3", "1", "C"}},
        {"startWith", [](const Signal<int>& s) { return s.startWith(0).take(3); }, {"0", "1", "2", "C"}},
        {"then", [](const Signal<int>& s) { return s.then([] { return Signal<int>::value(42); }); }, {"42", "C"}},
        {"merge completes once both have", [](const Signal<int>& s) { return s.take(1).merge(Signal<int>::value(7)); }, {"1", "7", "C"}},
        {"flattenMap", [](const Signal<int>& s) {
             return s.take(3).flattenMap([](int v) { return Signal<int>::values({v, -v}); });
         }, {"1", "-1", "2", "-2", "2", "-2", "C"}},
        {"catchError goes on with another signal", [oops](const Signal<int>& s) {
             return s.take(2).then([oops] { return Signal<int>::error(oops); }).catchError([](const Error& e) {
                 return Signal<int>::value(int(e.code()));
             });
         }, {"9", "C"}},
        {"an error passes the value operators", [oops](const Signal<int>& s) {
             return Signal<int>::merge({s.take(1), Signal<int>::error(oops)}).map([](int v) { return v; }).skip(0).distinctUntilChanged();
         }, {"1", "E9"}},
    };
    for (const OperatorCase& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder seen;
        seen.Watch(c.build(Signal<int>::values({1, 2, 2, 3, 1})));
        EXPECT_EQ(seen.Events(), c.expected);
    }
}

TEST(Operators, DoNextDoErrorAndDoCompletedRunBeforePassingOn) {
    std::vector<std::string> order;
    Signal<int>::values({1})
        .doNext([&](int v) { order.push_back("do " + std::to_string(v)); })
        .doCompleted([&] { order.push_back("do C"); })
        .subscribe([&](const int& v) { order.push_back("got " + std::to_string(v)); }, nullptr,
                   [&] { order.push_back("got C"); });
    Signal<int>::error(Failure(3)).doError([&](const Error& e) { order.push_back("do E" + std::to_string(e.code())); })
        .subscribe(nullptr, [&](const Error&) { order.push_back("got E"); });
    EXPECT_EQ(order, (std::vector<std::string>{"do 1", "got 1", "do C", "got C", "do E3", "got E"}));
}

TEST(Combining, CombineLatestWaitsForEverySourceThenSendsEachChange) {
    Subject<int> rooms;
    Subject<std::string> names;
    std::vector<std::tuple<int, std::string>> seen;
    bool completed = false;
    zmplatform::rx::combineLatest(rooms.signal(), names.signal())
        .subscribe([&](const std::tuple<int, std::string>& t) { seen.push_back(t); }, nullptr, [&] { completed = true; });
    rooms.sendNext(1);
    rooms.sendNext(2);
    EXPECT_TRUE(seen.empty());
    names.sendNext("a");
    names.sendNext("b");
    rooms.sendNext(3);
    rooms.sendCompleted();
    EXPECT_FALSE(completed);
    names.sendCompleted();
    EXPECT_TRUE(completed);
    EXPECT_EQ(seen, (std::vector<std::tuple<int, std::string>>{{2, "a"}, {2, "b"}, {3, "b"}}));

    Subject<int> a, b;
    Recorder vectors;
    zmplatform::rx::combineLatest(std::vector<Signal<int>>{a.signal(), b.signal()})
        .map([](const std::vector<int>& v) { return v.at(0) * 10 + v.at(1); })
        .subscribe([&](const int& v) { vectors.Add(std::to_string(v)); },
                   [&](const Error& e) { vectors.Add(Recorder::ErrorText(e)); });
    b.sendNext(1);
    a.sendNext(2);
    a.sendError(Failure(4));
    b.sendNext(5);
    EXPECT_EQ(vectors.Events(), (Events{"21", "E4"}));
}

TEST(Combining, SwitchToLatestFollowsTheNewestInnerAndDisposesTheOneBefore) {
    CountingSource first, second;
    Subject<Signal<int>> outer;
    Recorder seen;
    seen.Watch(outer.signal().switchToLatest());
    outer.sendNext(first.signal());
    first.subscribers.at(0).sendNext(1);
    outer.sendNext(second.signal());
    EXPECT_EQ(first.stopped, 1);
    first.subscribers.at(0).sendNext(99);  // from the old one: dropped
    second.subscribers.at(0).sendNext(2);
    outer.sendCompleted();
    EXPECT_EQ(seen.Events(), (Events{"1", "2"}));  // the latest inner is still running
    second.subscribers.at(0).sendCompleted();
    EXPECT_EQ(seen.Events(), (Events{"1", "2", "C"}));
    EXPECT_EQ(second.stopped, 1);
}

TEST(Combining, MergedSourcesOnFourThreadsArriveWholeAndOneAtATime) {
    constexpr int kThreads = 4, kValues = 2000;
    std::vector<Subject<int>> sources(kThreads);
    std::vector<Signal<int>> signals;
    for (const auto& s : sources) signals.push_back(s.signal());
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::vector<int> next(kThreads, 0);  // touched only by the merged subscriber
    bool inOrder = true, completed = false;
    Signal<int>::merge(signals).subscribe(
        [&](const int& v) {
            if (inside.fetch_add(1) != 0) overlapped = true;
            int thread = v / kValues, i = v % kValues;
            if (next[thread]++ != i) inOrder = false;
            inside.fetch_sub(1);
        },
        nullptr, [&] { completed = true; });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kValues; ++i) sources[t].sendNext(t * kValues + i);
            sources[t].sendCompleted();
        });
    for (auto& t : threads) t.join();
    EXPECT_FALSE(overlapped);
    EXPECT_TRUE(inOrder);
    EXPECT_TRUE(completed);
    for (int n : next) EXPECT_EQ(n, kValues);
}

class Screen : public Object {};

TEST(TakeUntil, EndsOnTheTriggersValueOrCompletionButNotItsError) {
    struct Case {
        const char* name;
        std::function<void(const Subject<Unit>&)> trigger;
        Events expected;
    };
    const Case cases[] = {
        {"value", [](const Subject<Unit>& t) { t.sendNext(Unit()); }, {"1", "C"}},
        {"completion", [](const Subject<Unit>& t) { t.sendCompleted(); }, {"1", "C"}},
        {"error", [](const Subject<Unit>& t) { t.sendError(Failure(1)); }, {"1", "2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Subject<int> source;
        Subject<Unit> trigger;
        Recorder seen;
        seen.Watch(source.signal().takeUntil(trigger.signal()));
        source.sendNext(1);
        c.trigger(trigger);
        source.sendNext(2);
        EXPECT_EQ(seen.Events(), c.expected);
        if (seen.Events().back() == "C") {
            EXPECT_EQ(source.subscriberCount(), 0u);
        }
    }
}

// The usual binding of a screen: a long-lived subject, taken until the screen goes. Nothing of
// the chain may stay behind (ASan's leak check at exit shows a cycle that the counts miss).
TEST(TakeUntil, WillDeallocEndsTheSubscriptionAndFreesItsChain) {
    Subject<int> hub;
    auto screen = zmplatform::make<Screen>();
    std::weak_ptr<Screen> weakScreen = screen;
    auto witness = std::make_shared<int>(0);
    std::weak_ptr<int> watch = witness;
    Recorder seen;
    seen.Watch(hub.signal()
                   .takeUntil(zmplatform::rx::willDealloc(*screen))
                   .filter([witness, weakScreen](int) { return !weakScreen.expired(); }));
    witness.reset();
    hub.sendNext(1);
    EXPECT_EQ(hub.subscriberCount(), 1u);
    EXPECT_FALSE(watch.expired());
    screen.reset();
    EXPECT_EQ(seen.Events(), (Events{"1", "C"}));
    EXPECT_EQ(hub.subscriberCount(), 0u);
    EXPECT_TRUE(watch.expired());
    hub.sendNext(2);
    EXPECT_EQ(seen.Events(), (Events{"1", "C"}));

    // Subscribed once the object has begun to go (from a hook): completes at once.
    auto late = zmplatform::make<Screen>();
    Recorder lateSeen;
    late->addDeallocHook([&lateSeen](Object& o) { lateSeen.Watch(zmplatform::rx::willDealloc(o)); });
    late.reset();
    EXPECT_EQ(lateSeen.Events(), (Events{"C"}));
}

// A screen that binds again and again (every time it is shown) asks for its ending each time:
// the object keeps one ending, not one more per call, and every subscription still ends with it.
TEST(TakeUntil, WillDeallocAskedManyTimesKeepsOneEndingPerObject) {
    auto screen = zmplatform::make<Screen>();
    const size_t before = mallinfo2().uordblks;
    for (int i = 0; i < 20000; ++i) (void)zmplatform::rx::willDealloc(*screen);
    const size_t after = mallinfo2().uordblks;
    EXPECT_LT(after > before ? after - before : 0, size_t{256} * 1024) << "bytes kept by 20000 calls";
    Recorder first, second;
    first.Watch(zmplatform::rx::willDealloc(*screen));
    second.Watch(zmplatform::rx::willDealloc(*screen));
    screen.reset();
    EXPECT_EQ(first.Events(), (Events{"C"}));
    EXPECT_EQ(second.Events(), (Events{"C"}));
}

class Delegate {
public:
    void OnUserStatusChanged(int user, const std::string& status) {
        statuses.push_back(status);  // the method's own body first
        statusChanged.fire(user, status);
    }
    std::vector<std::string> statuses;
    EventStream<int, std::string> statusChanged;
};

TEST(EventStreams, FireAfterTheMethodBodyOnTheCallersThread) {
    Delegate delegate;
    std::vector<std::string> seen;
    std::thread::id caller;
    delegate.statusChanged.signal().subscribe([&](const std::tuple<int, std::string>& call) {
        seen.push_back(std::to_string(std::get<0>(call)) + ":" + std::get<1>(call) + " after " +
                       std::to_string(delegate.statuses.size()));
        caller = std::this_thread::get_id();
    });
    std::thread other([&] { delegate.OnUserStatusChanged(7, "busy"); });
    std::thread::id otherId = other.get_id();
    other.join();
    EXPECT_EQ(seen, (std::vector<std::string>{"7:busy after 1"}));
    EXPECT_EQ(caller, otherId);
}

}  // namespace
