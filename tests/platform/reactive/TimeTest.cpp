// Schedulers and the operators that take time, driven through the main loop on the frozen
// test clock.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "framecore/base/WTime.h"
#include "platform/MainLoop.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/reactive/Signal.h"
#include "support/TestSupport.h"
#include "tests/platform/DrivenClock.h"
#include "tests/platform/reactive/Recorder.h"

using zmplatform::DispatchQueue;
using zmplatform::Error;
using zmplatform::MainLoop;
using zmplatform::SerialQueue;
using zmplatform::rx::Disposable;
using zmplatform::rx::Scheduler;
using zmplatform::rx::Signal;
using zmplatform::rx::Subject;
using zmplatformtest::Events;
using zmplatformtest::Recorder;
using zmtest::WaitUntil;

namespace {

using MainThreadScheduler = zmplatformtest::DrivenClock;
using Throttle = zmplatformtest::DrivenClock;
using Delay = zmplatformtest::DrivenClock;
using OtherSchedulers = zmplatformtest::DrivenClock;

// A screen subscribes to its view model's errors through the main scheduler: the
// subscription takes effect in a later turn, so an error sent in the same turn is lost.
TEST_F(MainThreadScheduler, AnErrorSentInTheTurnThatSubscribedIsLostAndTheNextArrives) {
    MainLoop loop;
    Subject<Error> errors;
    std::vector<int64_t> shown;
    loop.Post([&] {
        errors.signal().subscribeOn(Scheduler::mainThread()).subscribe([&](const Error& e) { shown.push_back(e.code()); });
        errors.sendNext(Error("zm.test", 1));
    });
    EXPECT_EQ(loop.RunOneTurn(), 1u);
    EXPECT_EQ(errors.subscriberCount(), 0u);
    EXPECT_EQ(loop.RunOneTurn(), 1u);  // the subscription
    errors.sendNext(Error("zm.test", 2));
    EXPECT_EQ(shown, (std::vector<int64_t>{2}));
}

TEST_F(MainThreadScheduler, DeliverOnMainThreadIsImmediateOnMainAndDeferredFromAWorker) {
    MainLoop loop;
    Subject<int> values;
    std::vector<std::string> seen;  // touched on the loop's thread only
    std::thread::id loopThread = std::this_thread::get_id();
    values.signal().deliverOnMainThread().subscribe([&](const int& v) {
        seen.push_back(std::to_string(v) + (std::this_thread::get_id() == loopThread ? "" : " off main"));
    });
    values.sendNext(1);
    EXPECT_EQ(seen, (std::vector<std::string>{"1"}));
    std::thread([&] { values.sendNext(2); }).join();
    EXPECT_EQ(seen.size(), 1u);
    // Sent on main while the worker's value waits: queued behind it, so the order holds.
    values.sendNext(3);
    EXPECT_EQ(seen.size(), 1u);
    loop.RunUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "3"}));
    values.sendNext(4);
    EXPECT_EQ(seen.back(), "4");
    // The main scheduler defers even on the main thread.
    bool ran = false;
    Scheduler::mainThread().schedule([&] { ran = true; });
    EXPECT_FALSE(ran);
    loop.RunUntilIdle();
    EXPECT_TRUE(ran);
    Disposable cancelled = Scheduler::mainThread().schedule([&] { ADD_FAILURE(); });
    cancelled.dispose();
    loop.RunUntilIdle();
    EXPECT_TRUE(cancelled.isDisposed());
}

// Video state changes re-arrange the video area once they have been quiet for 0.1 s.
TEST_F(Throttle, PassesAValueAfterTheQuietIntervalAndFlushesItAtCompletion) {
    MainLoop loop;
    Subject<int> states;
    Recorder seen;
    seen.Watch(states.signal().throttle(100));
    for (int v : {1, 2, 3}) {
        states.sendNext(v);
        Advance(50);
        loop.RunUntilIdle();
    }
    EXPECT_TRUE(seen.Events().empty());
    Advance(49);
    loop.RunUntilIdle();
    EXPECT_TRUE(seen.Events().empty());
    Advance(1);
    loop.RunUntilIdle();
    EXPECT_EQ(seen.Events(), (Events{"3"}));
    states.sendNext(4);
    states.sendCompleted();  // held value goes out first
    EXPECT_EQ(seen.Events(), (Events{"3", "4", "C"}));
    Advance(1000);
    loop.RunUntilIdle();
    EXPECT_EQ(seen.Events(), (Events{"3", "4", "C"}));

    Subject<int> quick;
    Recorder next;
    next.Watch(quick.signal().throttle(0));
    quick.sendNext(7);
    EXPECT_TRUE(next.Events().empty());
    loop.RunOneTurn();
    EXPECT_EQ(next.Events(), (Events{"7"}));
}

TEST_F(Delay, SendsValuesAndCompletionLaterButErrorsAtOnce) {
    MainLoop loop;
    Subject<int> source;
    Recorder seen;
    seen.Watch(source.signal().delay(100));
    source.sendNext(1);
    Advance(50);
    source.sendNext(2);
    source.sendCompleted();
    Advance(50);
    loop.RunUntilIdle();
    EXPECT_EQ(seen.Events(), (Events{"1"}));
    Advance(50);
    loop.RunUntilIdle();
    EXPECT_EQ(seen.Events(), (Events{"1", "2", "C"}));

    Subject<int> failing;
    Recorder failed;
    failed.Watch(failing.signal().delay(100));
    failing.sendNext(1);
    failing.sendError(Error("zm.test", 5));
    EXPECT_EQ(failed.Events(), (Events{"E5"}));
    Advance(100);
    loop.RunUntilIdle();
    EXPECT_EQ(failed.Events(), (Events{"E5"}));

    Recorder zero;
    zero.Watch(Signal<int>::value(9).delay(0));
    EXPECT_TRUE(zero.Events().empty());
    loop.RunOneTurn();
    EXPECT_EQ(zero.Events(), (Events{"9", "C"}));
}

TEST_F(OtherSchedulers, SubscribeOnABackgroundLaneAndDeliverOnASerialQueue) {
    SerialQueue queue("zm.test.rx");
    std::atomic<bool> bodyOnLane{false};
    std::string label;
    Recorder seen;
    Signal<int> work = Signal<int>::create([&](const zmplatform::rx::Subscriber<int>& s) {
        bodyOnLane = DispatchQueue::currentLabel().rfind("zm.rx.background.", 0) == 0;
        s.sendNext(1);
        s.sendNext(2);
        s.sendCompleted();
        return Disposable();
    });
    seen.Watch(work.subscribeOn(Scheduler::background(zmplatform::QoS::Background))
                   .deliverOn(Scheduler::on(queue))
                   .doNext([&](int) { label = DispatchQueue::currentLabel(); }));
    EXPECT_TRUE(WaitUntil([&] { return seen.Size() == 3; }));
    EXPECT_TRUE(bodyOnLane);
    EXPECT_TRUE(queue.sync([] {}));
    EXPECT_EQ(label, "zm.test.rx");
    EXPECT_EQ(seen.Events(), (Events{"1", "2", "C"}));

    // The immediate scheduler runs at once; the background one's delay follows the clock.
    bool now = false;
    EXPECT_TRUE(Scheduler::immediate().schedule([&] { now = true; }).isDisposed());
    EXPECT_TRUE(now);
    std::atomic<bool> later{false};
    Scheduler::background().after(500, [&] { later = true; });
    WBASELIB::Sleep(20);
    EXPECT_FALSE(later);
    Advance(500);
    EXPECT_TRUE(WaitUntil([&] { return later.load(); }));
}

}  // namespace
