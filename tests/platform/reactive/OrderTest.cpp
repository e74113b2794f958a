// One subscriber, several threads or a re-entering handler: events arrive one at a time, in
// one order, and nothing follows the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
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
using zmplatform::rx::Property;
using zmplatform::rx::Scheduler;
using zmplatform::rx::Signal;
using zmplatform::rx::Subject;
using zmplatformtest::Events;
using zmplatformtest::Recorder;
using zmtest::WaitUntil;

namespace {

// Records each event once its handler is through; a value of 1 is held in its handler until
// the test lets it go, so the test can send from another thread while it is being handled.
class SlowWatcher {
public:
    template <class T>
    void Watch(const Signal<T>& signal) {
        signal.subscribe(
            [this](const T& v) {
                if (v == 1) {
                    m_inFirst = true;
                    EXPECT_TRUE(WaitUntil([this] { return m_letGo.load(); }));
                }
                m_seen.Add(Recorder::Text(v));
            },
            [this](const Error& e) { m_seen.Add(Recorder::ErrorText(e)); }, [this] { m_seen.Add("C"); });
    }
    // Runs send on another thread while the value 1 is in its handler, and lets that value
    // go once send returned (or, when send waits for the handler, after a short while).
    void WhileHandlingOne(const std::function<void()>& sendOne, const std::function<void()>& sendOther) {
        std::atomic<bool> otherReturned{false};
        std::thread other([&] {
            EXPECT_TRUE(WaitUntil([this] { return m_inFirst.load(); }));
            sendOther();
            otherReturned = true;
        });
        std::thread letGo([&] {
            WaitUntil([&] { return otherReturned.load(); }, std::chrono::milliseconds(200));
            m_letGo = true;
        });
        sendOne();
        other.join();
        letGo.join();
    }
    Events Seen() const { return m_seen.Events(); }

private:
    std::atomic<bool> m_inFirst{false}, m_letGo{false};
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
        watcher.Watch(subject.signal());
        watcher.WhileHandlingOne([&] { subject.sendNext(1); }, [&] { c.other(subject); });
        EXPECT_EQ(watcher.Seen(), c.expected);
    }

    // A property assigned on two threads: its subscriber ends on the value it reads.
    Property<int> property(0);
    SlowWatcher watcher;
    watcher.Watch(property.signal());
    watcher.WhileHandlingOne([&] { property = 1; }, [&] { property = 2; });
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

class Window : public Object {};

// The window goes on another thread while a value for it is being handled: the completion
// comes after that value, and nothing after the completion.
TEST(Threads, TakeUntilATriggerOnAnotherThreadEndsAfterTheValueBeingHandled) {
    Subject<int> hub;
    auto window = zmplatform::make<Window>();
    SlowWatcher watcher;
    watcher.Watch(hub.signal().takeUntil(zmplatform::rx::willDealloc(*window)));
    watcher.WhileHandlingOne([&] { hub.sendNext(1); }, [&] { window.reset(); });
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

std::vector<int> Count(int n) {
    std::vector<int> v(n);
    for (int i = 0; i < n; ++i) v[i] = i;
    return v;
}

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
