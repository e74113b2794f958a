// One subscriber, several threads or a re-entering handler: events arrive one at a time, in
// one order, and nothing follows the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Object.h"
#include "platform/reactive/Lifetime.h"
#include "platform/reactive/Signal.h"
#include "support/TestSupport.h"
#include "tests/platform/DrivenClock.h"
#include "tests/platform/reactive/Recorder.h"

using zmplatform::DispatchQueue;
using zmplatform::Error;
using zmplatform::Object;
using zmplatform::rx::CompositeDisposable;
using zmplatform::rx::Disposable;
using zmplatform::rx::Property;
using zmplatform::rx::Scheduler;
using zmplatform::rx::Signal;
using zmplatform::rx::Subject;
using zmplatformtest::Events;
using zmplatformtest::Recorder;
using zmtest::WaitUntil;

namespace {

std::vector<int> Count(int n) {
    std::vector<int> v(n);
    for (int i = 0; i < n; ++i) v[i] = i;
    return v;
}

// Records each event once its handler is through; while the value 1 is in its handler, the
// test's other send runs on another thread.
class SlowWatcher {
public:
    template <class T>
    void Watch(const Signal<T>& signal, std::function<void()> sendOther) {
        signal.subscribe(
            [this, sendOther](const T& v) {
                if (v == 1) m_other = std::make_unique<zmplatformtest::SendMeanwhile>(sendOther);
                m_seen.Add(Recorder::Text(v));
            },
            [this](const Error& e) { m_seen.Add(Recorder::ErrorText(e)); }, [this] { m_seen.Add("C"); });
    }
    // Once the other send is through.
    Events Seen() {
        if (m_other) m_other->Join();
        return m_seen.Events();
    }

private:
    std::unique_ptr<zmplatformtest::SendMeanwhile> m_other;
    Recorder m_seen;
};

TEST(Threads, AnEventSentWhileAHandlerRunsWaitsForItAndEveryoneEndsOnTheLatestValue) {
    struct Case {
        const char* name;
        std::function<void(const Subject<int>&)> other;
        Events expected;
    };
    const Case cases[] = {
        {"value", [](const Subject<int>& s) { s.sendNext(2); }, {"1", "2"}},
        {"completion", [](const Subject<int>& s) { s.sendCompleted(); }, {"1", "C"}},
        {"error", [](const Subject<int>& s) { s.sendError(Error("zm.test", 5)); }, {"1", "E5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Subject<int> subject;
        SlowWatcher watcher;
        watcher.Watch(subject.signal(), [&] { c.other(subject); });
        subject.sendNext(1);
        EXPECT_EQ(watcher.Seen(), c.expected);
    }

    // A property assigned on two threads: its subscriber ends on the value it reads.
    Property<int> property(0);
    SlowWatcher watcher;
    watcher.Watch(property.signal(), [&] { property = 2; });
    property = 1;
    EXPECT_EQ(property.get(), 2);
    EXPECT_EQ(watcher.Seen(), (Events{"0", "1", "2"}));
}

// A handler that corrects the value it is given assigns the property from inside the
// delivery; the subscribers after it see the value and then the correction, not the other
// way round.
TEST(Threads, EverySubscriberEndsOnTheValueAHandlerAssignsFromInsideADelivery) {
    Property<int> volume(0);
    volume.signal().subscribe([&](const int& v) {
        if (v > 10) volume = 10;
    });
    Recorder seen;
    seen.Watch(volume.signal());
    volume = 50;
    EXPECT_EQ(volume.get(), 10);
    EXPECT_EQ(seen.Events(), (Events{"0", "50", "10"}));
}

TEST(Threads, FloodedFromFourThreadsASubscriberIsCalledOneAtATimeAndTakeStopsAtItsCount) {
    constexpr int kThreads = 4, kValues = 5000;
    Subject<int> subject;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::vector<int> next(kThreads, 0);  // touched by the subscriber only
    bool inOrder = true;
    subject.signal().subscribe([&](const int& v) {
        if (inside.fetch_add(1) != 0) overlapped = true;
        if (next[v / kValues]++ != v % kValues) inOrder = false;
        inside.fetch_sub(1);
    });
    std::atomic<int> taken{0};
    subject.signal().take(100).subscribe([&](const int&) { ++taken; });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kValues; ++i) subject.sendNext(t * kValues + i);
        });
    for (auto& t : threads) t.join();
    EXPECT_FALSE(overlapped);
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(taken, 100);
    for (int n : next) EXPECT_EQ(n, kValues);
}

// Subscriptions come and go while four threads send and one ends the subject: no handler is
// called from two threads at once or after its end, and every chain is freed once it ended.
TEST(Threads, SubscribersComeAndGoWhileThreadsSendAndTheSubjectEnds) {
    constexpr int kSenders = 4;
    Subject<int> subject;
    struct Watch {
        std::atomic<int> inside{0};
        std::atomic<bool> overlapped{false}, ended{false}, afterEnd{false};
        std::atomic<int> ends{0};
    };
    auto witness = std::make_shared<int>(0);
    std::weak_ptr<int> watchWitness = witness;
    std::vector<std::shared_ptr<Watch>> watches;
    auto subscribe = [&] {
        auto w = std::make_shared<Watch>();
        watches.push_back(w);
        auto onEnd = [w] {
            if (w->inside.fetch_add(1) != 0) w->overlapped = true;
            ++w->ends;
            w->ended = true;
            w->inside.fetch_sub(1);
        };
        return subject.signal()
            .map([witness](int v) { return v + *witness; })
            .subscribe(
                [w](const int&) {
                    if (w->inside.fetch_add(1) != 0) w->overlapped = true;
                    if (w->ended) w->afterEnd = true;
                    w->inside.fetch_sub(1);
                },
                [onEnd](const Error&) { onEnd(); }, onEnd);
    };
    std::atomic<bool> stop{false};
    std::vector<std::thread> senders;
    for (int t = 0; t < kSenders; ++t)
        senders.emplace_back([&] {
            for (int i = 0; !stop; ++i) subject.sendNext(i);
        });
    std::vector<zmplatform::rx::Disposable> kept;
    for (int round = 0; round < 300; ++round) {
        subscribe().dispose();
        kept.push_back(subscribe());
    }
    witness.reset();
    subject.sendCompleted();
    stop = true;
    for (auto& t : senders) t.join();
    for (const auto& w : watches) {
        EXPECT_FALSE(w->overlapped);
        EXPECT_FALSE(w->afterEnd);
        EXPECT_LE(w->ends, 1);
    }
    for (size_t i = 1; i < watches.size(); i += 2) EXPECT_EQ(watches[i]->ends, 1);  // the kept ones
    EXPECT_EQ(subject.subscriberCount(), 0u);
    EXPECT_TRUE(watchWitness.expired());
}

// Chains of map, filter and doNext subscribed and disposed while three threads send: once
// dispose() has returned and a send made after it is through (every event taken before it
// has then been passed on), the handler is never entered again, not even by that send.
TEST(Threads, AfterDisposeReturnsNoNewEventReachesAChainWhileThreadsSend) {
    constexpr int kSenders = 3, kRounds = 60;
    Subject<int> subject;
    std::atomic<bool> stop{false};
    std::atomic<long> sent{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < kSenders; ++t)
        senders.emplace_back([&] {
            for (int i = 0; !stop; ++i) {
                subject.sendNext(i % 1000);
                sent.fetch_add(1, std::memory_order_relaxed);
            }
        });
    int late = 0, lateMarks = 0;
    for (int round = 0; round < kRounds; ++round) {
        auto calls = std::make_shared<std::atomic<int>>(0);
        auto marks = std::make_shared<std::atomic<int>>(0);
        Disposable d = subject.signal()
                           .map([](int v) { return v - 1; })
                           .filter([](int v) { return v != -3; })
                           .doNext([](int) {})
                           .subscribe([calls, marks](const int& v) {
                               calls->fetch_add(1);
                               if (v == -2) marks->fetch_add(1);
                           });
        const long before = sent.load();
        while (sent.load() < before + 10) std::this_thread::yield();
        d.dispose();
        subject.sendNext(-1);  // would arrive as -2
        const int settled = calls->load();
        const long after = sent.load();
        while (sent.load() < after + 100) std::this_thread::yield();
        late += calls->load() - settled;
        lateMarks += marks->load();
    }
    stop = true;
    for (auto& t : senders) t.join();
    EXPECT_EQ(late, 0);
    EXPECT_EQ(lateMarks, 0);
    EXPECT_EQ(subject.subscriberCount(), 0u);
}

// A field and a model bound both ways, assigned on two threads at once: each handler of one
// assigns the other, on whichever thread is passing the value on, and neither waits for the
// other for good.
TEST(Threads, PropertiesBoundBothWaysAssignedOnTwoThreadsAtOnceDoNotDeadlock) {
    // Shared with the two threads; left behind on purpose when they are stuck, so a deadlock
    // fails the test instead of freeing what the stuck threads still hold.
    struct Shared {
        Property<int> field{0}, model{0};
        std::atomic<int> finished{0}, ready{0};
        zmplatform::rx::Disposable binding;
    };
    auto* shared = new Shared;
    Property<int>& field = shared->field;
    Property<int>& model = shared->model;
    shared->binding = zmplatform::rx::bind(field.channel(), model.channel());
    std::thread typing([shared] {
        ++shared->ready;
        while (shared->ready < 2) std::this_thread::yield();
        for (int i = 1; i <= 20000; ++i) shared->field = i;
        ++shared->finished;
    });
    std::thread syncing([shared] {
        ++shared->ready;
        while (shared->ready < 2) std::this_thread::yield();
        for (int i = 1; i <= 20000; ++i) shared->model = -i;
        ++shared->finished;
    });
    bool done = WaitUntil([&] { return shared->finished.load() == 2; });
    if (!done) {
        typing.detach();  // stuck for good: the test fails without waiting for them
        syncing.detach();
    } else {
        typing.join();
        syncing.join();
    }
    ASSERT_TRUE(done);
    shared->binding.dispose();
    delete shared;
}

// While a handler of 1 runs, another thread sends 2 (it waits for its turn) and then a third
// ends the subject. The value took its place before the end: it reaches the subscribers that
// are there when its turn comes (also one added while it waited), then the end follows.
TEST(Threads, AValueWaitingForItsTurnReachesEverySubscriberBeforeAnEndTakenAfterIt) {
    struct Case {
        const char* name;
        std::function<void(const Subject<int>&)> end;
        const char* seenEnd;
    };
    const Case cases[] = {
        {"completion", [](const Subject<int>& s) { s.sendCompleted(); }, "C"},
        {"error", [](const Subject<int>& s) { s.sendError(Error("zm.test", 5)); }, "E5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Subject<int> subject;
        std::unique_ptr<zmplatformtest::SendMeanwhile> value, end;
        Recorder early, joined, late;
        subject.signal().subscribe([&](const int& v) {
            if (v != 1) return;
            value = std::make_unique<zmplatformtest::SendMeanwhile>([&] { subject.sendNext(2); });
            joined.Watch(subject.signal());
            end = std::make_unique<zmplatformtest::SendMeanwhile>([&] { c.end(subject); });
        });
        early.Watch(subject.signal());
        subject.sendNext(1);
        value->Join();
        end->Join();
        late.Watch(subject.signal());
        EXPECT_EQ(early.Events(), (Events{"1", "2", c.seenEnd}));
        EXPECT_EQ(joined.Events(), (Events{"2", c.seenEnd}));
        EXPECT_EQ(late.Events(), (Events{c.seenEnd}));
        EXPECT_EQ(subject.subscriberCount(), 0u);
    }
}

// Each subject's handler hands the values sent into it on to the other subject, on two
// threads at once, so a handler often sends into a subject whose turn another thread holds.
// Every value handed on arrives once, and in the order its thread sent it.
TEST(Threads, ValuesHandedBetweenTwoSubjectsByHandlersOnTwoThreadsAllArriveInOrder) {
    constexpr int kValues = 10000, kHanded = 1000000;
    // Left behind on purpose when the threads are stuck (see the test above).
    struct Shared {
        Subject<int> x, y;
        std::vector<int> atX, atY;  // each touched by one subscriber, called one at a time
        std::atomic<int> finished{0}, ready{0};
        CompositeDisposable subscriptions;
    };
    auto* shared = new Shared;
    shared->subscriptions.add(shared->x.signal().subscribe([shared](const int& v) {
        if (v < kHanded)
            shared->y.sendNext(v + kHanded);
        else
            shared->atX.push_back(v - kHanded);
    }));
    shared->subscriptions.add(shared->y.signal().subscribe([shared](const int& v) {
        if (v < kHanded)
            shared->x.sendNext(v + kHanded);
        else
            shared->atY.push_back(v - kHanded);
    }));
    auto sender = [shared](Subject<int> Shared::*into) {
        return std::thread([shared, into] {
            ++shared->ready;
            while (shared->ready < 2) std::this_thread::yield();
            for (int i = 0; i < kValues; ++i) (shared->*into).sendNext(i);
            ++shared->finished;
        });
    };
    std::thread toX = sender(&Shared::x), toY = sender(&Shared::y);
    bool done = WaitUntil([&] { return shared->finished.load() == 2; });
    if (!done) {
        toX.detach();
        toY.detach();
    } else {
        toX.join();
        toY.join();
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(shared->atY, Count(kValues));  // sent into x, handed on to y
    EXPECT_EQ(shared->atX, Count(kValues));
    shared->subscriptions.dispose();
    delete shared;
}

// The same with values that own memory, one subject replaying: the copies kept of a value
// left to the other thread, or sent from a handler, are made and freed whole (each arrives
// intact, once and in order) whichever thread passes it on.
TEST(Threads, OwnedValuesHandedBetweenAPlainAndAReplayingSubjectOnTwoThreadsArriveIntact) {
    constexpr int kValues = 3000;
    const std::string pad(48, 'v');  // past the short-string buffer
    struct Shared {
        Subject<std::string> x;
        zmplatform::rx::ReplaySubject<std::string> y{2};
        std::vector<std::string> atX, atY;  // each touched by one subscriber, called one at a time
        std::atomic<int> finished{0}, ready{0};
        CompositeDisposable subscriptions;
    };
    auto* shared = new Shared;  // left behind on purpose when the threads are stuck
    shared->subscriptions.add(shared->x.signal().subscribe([shared](const std::string& v) {
        if (v[0] != 'h')
            shared->y.sendNext("h" + v);
        else
            shared->atX.push_back(v.substr(1));
    }));
    shared->subscriptions.add(shared->y.signal().subscribe([shared](const std::string& v) {
        if (v[0] != 'h')
            shared->x.sendNext("h" + v);
        else
            shared->atY.push_back(v.substr(1));
    }));
    auto sender = [shared, &pad](auto into) {
        return std::thread([shared, into, &pad] {
            ++shared->ready;
            while (shared->ready < 2) std::this_thread::yield();
            for (int i = 0; i < kValues; ++i) into(*shared).sendNext(std::to_string(i) + pad);
            ++shared->finished;
        });
    };
    std::thread toX = sender([](Shared& s) -> Subject<std::string>& { return s.x; });
    std::thread toY = sender([](Shared& s) -> Subject<std::string>& { return s.y; });
    bool done = WaitUntil([&] { return shared->finished.load() == 2; });
    if (!done) {
        toX.detach();
        toY.detach();
    } else {
        toX.join();
        toY.join();
    }
    ASSERT_TRUE(done);
    std::vector<std::string> expected;
    for (int i = 0; i < kValues; ++i) expected.push_back(std::to_string(i) + pad);
    EXPECT_EQ(shared->atY, expected);  // sent into x, handed on to y
    EXPECT_EQ(shared->atX, expected);
    shared->subscriptions.dispose();
    delete shared;
}

// While a handler of a subject waits for it, another thread's handler of a second subject
// sends into the first: that send returns at once (its value waits for its turn, passed on
// by the thread whose turn comes before it), so the handler that waits for it is not stuck.
TEST(Threads, ASendFromAHandlerOfAnotherSubjectReturnsWhileTheTurnBeforeItIsHeld) {
    Subject<int> held, other;
    std::vector<int> seen;  // touched by held's subscriber only, called one at a time
    std::atomic<bool> returned{false}, sawReturn{false};
    std::thread sender;
    other.signal().subscribe([&](const int& v) { held.sendNext(v); });
    held.signal().subscribe([&](const int& v) {
        seen.push_back(v);
        if (v != 1) return;
        sender = std::thread([&] {
            other.sendNext(2);
            returned = true;
        });
        sawReturn = WaitUntil([&] { return returned.load(); });
    });
    held.sendNext(1);
    sender.join();
    EXPECT_TRUE(sawReturn.load()) << "the send waited for the handler it was sent during";
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

// A thread whose send waits for another thread's handler sleeps until that turn ends: it does
// not wake up in the meantime to look again.
TEST(Threads, ASenderWaitingForItsTurnSleepsUntilTheTurnEnds) {
    // How often the thread gave up the processor of its own accord so far.
    auto switches = [](int tid) {
        std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
        return -1L;
    };
    Subject<int> subject;
    std::vector<int> seen;
    std::atomic<int> tid{0};
    long during = -1;
    std::thread sender;
    subject.signal().subscribe([&](const int& v) {
        seen.push_back(v);
        if (v != 1) return;
        sender = std::thread([&] {
            tid = zmtest::CurrentThreadId();
            subject.sendNext(2);
        });
        ASSERT_TRUE(zmtest::WaitUntilAsleep(tid));
        const long before = switches(tid);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));  // measured, not waited for
        during = switches(tid) - before;
    });
    subject.sendNext(1);
    sender.join();
    EXPECT_LE(during, 2) << "woke up while the turn was held";
    EXPECT_GE(during, 0);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

class Window : public Object {};

// The window goes on another thread while a value for it is being handled: the completion
// comes after that value, and nothing after the completion.
TEST(Threads, TakeUntilATriggerOnAnotherThreadEndsAfterTheValueBeingHandled) {
    Subject<int> hub;
    auto window = zmplatform::make<Window>();
    SlowWatcher watcher;
    watcher.Watch(hub.signal().takeUntil(zmplatform::rx::willDealloc(*window)), [&] { window.reset(); });
    hub.sendNext(1);
    hub.sendNext(2);
    EXPECT_EQ(watcher.Seen(), (Events{"1", "C"}));
    EXPECT_EQ(hub.subscriberCount(), 0u);
}

// What a subscriber of a signal delivered on a concurrent queue (or delayed on one) gets.
struct Arrivals {
    std::mutex mutex;
    std::vector<int> values;
    bool completedLast = false;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false}, completed{false};

    void Watch(const Signal<int>& signal) {
        signal.subscribe(
            [this](const int& v) {
                if (inside.fetch_add(1) != 0) overlapped = true;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    values.push_back(v);
                }
                inside.fetch_sub(1);
            },
            nullptr, [this] { completed = true; });
    }
    void ExpectInOrder(int count) {
        ASSERT_TRUE(WaitUntil([this] { return completed.load(); }));
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_FALSE(overlapped);
        EXPECT_EQ(values.size(), size_t(count));
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    }
};

TEST(Threads, DeliverOnAConcurrentQueuePassesEventsOnInOrderOneAtATime) {
    Arrivals arrivals;
    arrivals.Watch(Signal<int>::values(Count(500)).deliverOn(Scheduler::on(DispatchQueue::global())));
    arrivals.ExpectInOrder(500);
}

using DelayedThreads = zmplatformtest::DrivenClock;

// Every timer comes due in one step of the clock; the timer thread posts them all to the
// global queue, which runs them at once.
TEST_F(DelayedThreads, DelayOnAConcurrentQueueKeepsTheOrder) {
    Subject<int> source;
    Arrivals arrivals;
    arrivals.Watch(source.signal().delay(100, Scheduler::on(DispatchQueue::global())));
    for (int v : Count(300)) source.sendNext(v);
    source.sendCompleted();
    Advance(100);
    arrivals.ExpectInOrder(300);
}

}  // namespace
