// Subjects, properties, channels and multicast connections.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framecore/base/WTime.h"
#include "platform/MainLoop.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/reactive/Signal.h"
#include "tests/platform/DrivenClock.h"
#include "tests/platform/reactive/Recorder.h"

using zmplatform::DispatchQueue;
using zmplatform::Error;
using zmplatform::MainLoop;
using zmplatform::rx::BehaviorSubject;
using zmplatform::rx::Channel;
using zmplatform::rx::CompositeDisposable;
using zmplatform::rx::Disposable;
using zmplatform::rx::MulticastConnection;
using zmplatform::rx::Property;
using zmplatform::rx::Publish;
using zmplatform::rx::ReplaySubject;
using zmplatform::rx::Signal;
using zmplatform::rx::Subject;
using zmplatform::rx::Subscriber;
using zmplatformtest::Events;
using zmplatformtest::Recorder;

namespace {

TEST(Subjects, PassEventsToCurrentSubscribersAndTheEndToLateOnes) {
    Subject<int> plain;
    ReplaySubject<int> replay(2);
    BehaviorSubject<int> behavior(0);
    Recorder early, latePlain, lateReplay, lateBehavior;
    early.Watch(plain.signal());
    for (int v : {1, 2, 3}) {
        plain.sendNext(v);
        replay.sendNext(v);
        behavior.sendNext(v);
    }
    latePlain.Watch(plain.signal());
    lateReplay.Watch(replay.signal());
    lateBehavior.Watch(behavior.signal());
    EXPECT_EQ(behavior.value(), 3);
    plain.sendNext(4);
    plain.sendCompleted();
    plain.sendNext(5);  // after the end: dropped
    replay.sendError(Error("zm.test", 8));
    EXPECT_EQ(early.Events(), (Events{"1", "2", "3", "4", "C"}));
    EXPECT_EQ(latePlain.Events(), (Events{"4", "C"}));
    EXPECT_EQ(lateReplay.Events(), (Events{"2", "3", "E8"}));
    EXPECT_EQ(lateBehavior.Events(), (Events{"3"}));
    Recorder afterEnd, afterError;
    afterEnd.Watch(plain.signal());
    afterError.Watch(replay.signal());
    EXPECT_EQ(afterEnd.Events(), (Events{"C"}));
    EXPECT_EQ(afterError.Events(), (Events{"2", "3", "E8"}));
    EXPECT_EQ(plain.subscriberCount(), 0u);
}

// A handler may send, subscribe and dispose on the subject it is called by.
TEST(Subjects, HandlersMaySendSubscribeAndDisposeFromInsideADelivery) {
    Subject<int> subject;
    std::vector<std::string> seen;
    Disposable second, added;
    Disposable first = subject.signal().subscribe([&](const int& v) {
        seen.push_back("first " + std::to_string(v));
        if (v == 1) {
            second.dispose();
            subject.sendNext(2);  // nested: passed on once this delivery is through
            added = subject.signal().subscribe([&](const int& w) { seen.push_back("added " + std::to_string(w)); });
        }
        if (v == 3) first.dispose();
    });
    second = subject.signal().subscribe([&](const int& v) { seen.push_back("second " + std::to_string(v)); });
    subject.sendNext(1);
    subject.sendNext(3);
    subject.sendNext(4);
    EXPECT_EQ(seen, (std::vector<std::string>{"first 1", "first 2", "first 3", "added 3", "added 4"}));
    EXPECT_EQ(subject.subscriberCount(), 1u);
}

// A subscription that ends during a delivery (its handler disposes it, or another handler
// does) is let go of by the subject once that send is through, not kept until the next
// change of its subscribers.
TEST(Subjects, ASubscriptionEndedDuringADeliveryIsFreedWhenTheSendReturns) {
    for (bool self : {true, false}) {
        SCOPED_TRACE(self ? "disposed by its own handler" : "disposed by another handler");
        Subject<int> subject;
        auto witness = std::make_shared<int>(1);
        std::weak_ptr<int> watch = witness;
        std::vector<int> seen;
        Disposable chain;
        Disposable other = subject.signal().subscribe([&](const int& v) {
            if (!self && v == 2) chain.dispose();
        });
        chain = subject.signal().map([witness](int v) { return v * *witness; }).subscribe([&](const int& v) {
            seen.push_back(v);
            if (self && v == 2) chain.dispose();
        });
        witness.reset();
        subject.sendNext(1);
        EXPECT_FALSE(watch.expired());
        subject.sendNext(2);
        EXPECT_TRUE(watch.expired());
        subject.sendNext(3);
        EXPECT_EQ(seen, self ? (std::vector<int>{1, 2}) : (std::vector<int>{1}));
        EXPECT_EQ(subject.subscriberCount(), 1u);
    }
}

// What owns a subject may be deleted by one of the subject's own subscribers, from inside the
// event (value or end, plain or replaying, directly or from a handler of a second subject the
// event was handed on to). The event still reaches the subscribers after it, events sent into
// the subject earlier in that delivery still go out, and everything is freed once the send
// returns.
TEST(Subjects, ASubscriberMayDeleteWhatOwnsTheSubjectFromInsideItsEvent) {
    enum class Send { Value, Completion, Error };
    struct Case {
        const char* name;
        bool replaying;
        Send send;
        bool viaSecondSubject;  // deleted by a handler of a subject the event is sent on to
        Events seenAfter;       // by the subscriber after the one that deletes
    };
    const Case cases[] = {
        {"plain value", false, Send::Value, false, {"1", "2"}},
        {"plain completion", false, Send::Completion, false, {"C"}},
        {"plain error", false, Send::Error, false, {"E3"}},
        {"replaying value", true, Send::Value, false, {"1", "2"}},
        {"replaying completion", true, Send::Completion, false, {"C"}},
        {"replaying error", true, Send::Error, false, {"E3"}},
        {"plain value, via a second subject", false, Send::Value, true, {"1", "2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct Owner {
            explicit Owner(bool replaying) : subject(replaying ? ReplaySubject<int>(4) : Subject<int>()) {}
            Subject<int> subject;
            Subject<int> handedOn;
        };
        auto owner = std::make_unique<Owner>(c.replaying);
        auto witness = std::make_shared<int>(0);  // held by the subscriber that deletes
        std::weak_ptr<int> watch = witness;
        Subject<int> second;
        Recorder after;
        auto drop = [&owner] { owner.reset(); };
        second.signal().subscribe([drop](const int&) { drop(); });
        const Subject<int>& subject = owner->subject;
        if (c.viaSecondSubject)
            subject.signal().subscribe([&second, &subject, witness](const int& v) {
                if (v != 1) return;
                subject.sendNext(2);  // queued behind 1, sent before the owner goes
                second.sendNext(v);
            });
        else
            subject.signal().subscribe(
                [&subject, drop, witness](const int& v) {
                    if (v != 1) return;
                    subject.sendNext(2);
                    drop();
                },
                [drop](const Error&) { drop(); }, [drop] { drop(); });
        after.Watch(subject.signal());
        witness.reset();
        switch (c.send) {
            case Send::Value: subject.sendNext(1); break;
            case Send::Completion: subject.sendCompleted(); break;
            case Send::Error: subject.sendError(Error("zm.test", 3)); break;
        }
        EXPECT_EQ(owner, nullptr);
        EXPECT_EQ(after.Events(), c.seenAfter);
        EXPECT_TRUE(watch.expired()) << "the subject and its subscribers are freed once the send returns";
    }
}

// A subscriber that holds the last handle of its subject ends its own subscription during an
// event: the subject goes with the subscriber, which the subject lets go of at that turn's end.
TEST(Subjects, ASubscriberHoldingTheLastHandleMayEndItsOwnSubscription) {
    for (bool replaying : {false, true}) {
        SCOPED_TRACE(replaying ? "replaying" : "plain");
        auto handle = std::make_shared<Subject<int>>(replaying ? ReplaySubject<int>(2) : Subject<int>());
        Subject<int>* subject = handle.get();
        std::weak_ptr<Subject<int>> watch = handle;
        std::vector<int> seen;
        auto self = std::make_shared<Disposable>();
        *self = subject->signal().subscribe([handle, self, &seen](const int& v) {
            seen.push_back(v);
            self->dispose();
        });
        handle.reset();  // now only the subscriber holds the subject
        subject->sendNext(1);
        EXPECT_EQ(seen, (std::vector<int>{1}));
        EXPECT_TRUE(watch.expired());
    }
}

TEST(Subjects, ABehaviorSubscriberWhileAnotherThreadSendsSeesTheCurrentValueThenEachLaterOneOnce) {
    constexpr int kValues = 20000, kSubscribers = 8;
    BehaviorSubject<int> subject(0);
    std::atomic<bool> started{false};
    std::thread sender([&] {
        for (int i = 1; i <= kValues; ++i) {
            subject.sendNext(i);
            if (i == 100) started = true;
        }
        subject.sendCompleted();
    });
    while (!started) std::this_thread::yield();
    std::vector<std::unique_ptr<Recorder>> recorders;
    for (int s = 0; s < kSubscribers; ++s) {
        recorders.push_back(std::make_unique<Recorder>());
        recorders.back()->Watch(subject.signal());
    }
    sender.join();
    for (const auto& r : recorders) {
        Events events = r->Events();
        ASSERT_GE(events.size(), 2u);
        ASSERT_EQ(events.back(), "C");
        int first = std::stoi(events.front());
        EXPECT_GE(first, 100);
        for (size_t i = 0; i + 1 < events.size(); ++i) ASSERT_EQ(std::stoi(events[i]), first + int(i));
        EXPECT_EQ(std::stoi(events[events.size() - 2]), kValues);
    }
}

// Values that count their copies alive: a subject keeps its own copy of what it replays or
// queues (a send from inside a handler is passed on after the send that runs it returns to
// the subject, the sender's temporary gone by then), and frees every copy it made.
std::atomic<int> g_valuesAlive{0};
struct KeptText {
    explicit KeptText(std::string t) : text(std::move(t)) { ++g_valuesAlive; }
    KeptText(const KeptText& other) : text(other.text) { ++g_valuesAlive; }
    KeptText& operator=(const KeptText&) = default;
    ~KeptText() { --g_valuesAlive; }
    std::string text;
};
struct ConstKeptText {  // not assignable: a full replay buffer drops its oldest copy
    explicit ConstKeptText(std::string t) : text(std::move(t)) { ++g_valuesAlive; }
    ConstKeptText(const ConstKeptText& other) : text(other.text) { ++g_valuesAlive; }
    ~ConstKeptText() { --g_valuesAlive; }
    const std::string text;
};

template <class V>
void ExpectKeptCopies() {
    {
        Subject<V> plain;
        ReplaySubject<V> replay(2);
        std::vector<std::string> seen, replayed;
        Disposable nested = plain.signal().subscribe([&](const V& v) {
            seen.push_back(v.text);
            if (v.text == "outer") plain.sendNext(V(std::string(40, 'n')));  // past the short-string buffer
        });
        plain.sendNext(V("outer"));
        for (const char* t : {"1", "2", "3"}) replay.sendNext(V(t));
        replay.sendNext(V(std::string(40, 'r')));
        Disposable late = replay.signal().subscribe([&](const V& v) { replayed.push_back(v.text); });
        replay.sendNext(V("5"));
        EXPECT_EQ(seen, (std::vector<std::string>{"outer", std::string(40, 'n')}));
        EXPECT_EQ(replayed, (std::vector<std::string>{"3", std::string(40, 'r'), "5"}));
        EXPECT_EQ(g_valuesAlive.load(), 2);  // the replay buffer's
    }
    EXPECT_EQ(g_valuesAlive.load(), 0);
}

TEST(Subjects, KeepTheirOwnCopiesOfWhatTheyReplayOrQueueAndFreeEveryOne) {
    ExpectKeptCopies<KeptText>();
    ExpectKeptCopies<ConstKeptText>();
}

// A replaying subject keeps a copy of each value it replays, made as the value was sent: a
// value whose assignment writes through a reference it holds (a pair with a reference member)
// must not be assigned onto an older kept copy, which would write into what that one refers to.
TEST(Subjects, AReplayBufferKeepsCopiesAndNeverAssignsThroughAnOlderOne) {
    int first = 1, second = 2;
    using Ref = std::pair<std::string, int&>;
    ReplaySubject<Ref> replay(1);
    replay.sendNext(Ref("first", first));
    replay.sendNext(Ref("second", second));
    EXPECT_EQ(first, 1) << "the second value was assigned onto the first one's copy";
    std::vector<std::string> replayed;
    int* referred = nullptr;
    Disposable late = replay.signal().subscribe([&](const Ref& v) {
        replayed.push_back(v.first);
        referred = &v.second;
    });
    EXPECT_EQ(replayed, (std::vector<std::string>{"second"}));
    EXPECT_EQ(referred, &second);
}

TEST(Properties, SendTheCurrentValueThenEveryAssignmentOrOnlyChanges) {
    Property<int> every(1);
    Property<int> distinct(1, Publish::DistinctValues);
    Recorder allSeen, changesSeen;
    allSeen.Watch(every.signal());
    changesSeen.Watch(distinct.signal());
    for (int v : {1, 2, 2}) {
        every.set(v);
        distinct = v;
    }
    EXPECT_EQ(allSeen.Events(), (Events{"1", "1", "2", "2"}));
    EXPECT_EQ(changesSeen.Events(), (Events{"1", "2"}));
    EXPECT_EQ(every.get(), 2);
}

// The reachability watch of the network settings: skip the value at the time of the call and
// the next one, keep mobile data (1) and Wi-Fi (2), drop a repeat. Mobile, none, mobile
// gives one value, since none is filtered out before the repeat is looked at.
TEST(Properties, TheNetworkKindWatchGivesOneValueForMobileNoneMobile) {
    Property<int> currentNetwork(2);
    std::vector<int> hints;
    currentNetwork.signal()
        .skip(2)
        .filter([](int kind) { return kind == 1 || kind == 2; })
        .distinctUntilChanged()
        .subscribe([&](const int& kind) { hints.push_back(kind); });
    currentNetwork = 2;  // the next value: skipped
    for (int kind : {1, 0, 1}) currentNetwork = kind;
    EXPECT_EQ(hints, (std::vector<int>{1}));
    currentNetwork = 2;
    currentNetwork = 2;  // published again (every assignment), dropped as a repeat
    EXPECT_EQ(hints, (std::vector<int>{1, 2}));
}

TEST(Channels, BindTwoPropertiesBothWaysWithoutEcho) {
    Property<std::string> field("typed");
    Property<std::string> model("stored");
    Recorder fieldSeen, modelSeen;
    fieldSeen.Watch(field.signal());
    modelSeen.Watch(model.signal());
    Disposable binding = zmplatform::rx::bind(field.channel(), model.channel());
    EXPECT_EQ(field.get(), "stored");  // the field takes the model's value
    field = "edited";
    EXPECT_EQ(model.get(), "edited");
    model = "reset";
    EXPECT_EQ(field.get(), "reset");
    EXPECT_EQ(fieldSeen.Events(), (Events{"typed", "stored", "edited", "reset"}));
    EXPECT_EQ(modelSeen.Events(), (Events{"stored", "edited", "reset"}));
    binding.dispose();
    field = "alone";
    EXPECT_EQ(model.get(), "reset");

    Channel<int> channel;
    Recorder leading, following;
    channel.following().sendNext(1);
    leading.Watch(channel.leading().values());  // gets the following end's latest value
    following.Watch(channel.following().values());
    channel.leading().sendNext(2);
    channel.following().sendNext(3);
    EXPECT_EQ(leading.Events(), (Events{"1", "3"}));
    EXPECT_EQ(following.Events(), (Events{"2"}));
}

// A stage of a chain: a cold signal that counts its subscriptions and stops, and completes
// (after one value) when its timer on the main queue fires.
struct Stage {
    int subscribed = 0;
    int stopped = 0;
    Signal<int> signal(int value, uint32_t ms) {
        return Signal<int>::create([this, value, ms](const Subscriber<int>& s) {
            ++subscribed;
            zmplatform::TimerToken timer = DispatchQueue::main().after(ms, [s, value] {
                s.sendNext(value);
                s.sendCompleted();
            });
            return Disposable::create([this, timer] {
                ++stopped;
                timer.cancel();
            });
        });
    }
};

using MulticastChain = zmplatformtest::DrivenClock;

// Three stages, each published; a stage's completion connects the next; every connection in
// one composite. Disposing it while the second stage runs stops each connection once, and
// nothing arrives afterwards.
TEST_F(MulticastChain, DisposingTheCompositeMidStageStopsEveryConnectionOnce) {
    MainLoop loop;
    Stage stages[3];
    std::vector<MulticastConnection<int>> connections;
    for (int i = 0; i < 3; ++i) connections.push_back(stages[i].signal(i + 1, 100).publish());
    CompositeDisposable all;
    Recorder seen;
    for (int i = 0; i < 3; ++i) {
        seen.Watch(connections[i].signal());
        if (i < 2)
            connections[i].signal().subscribe(nullptr, nullptr, [&all, &connections, i] {
                all.add(connections[i + 1].connect());
            });
    }
    all.add(connections[0].connect());
    EXPECT_EQ(connections[0].connect(), connections[0].connect());  // connect once
    Advance(100);
    loop.RunUntilIdle();
    EXPECT_EQ(seen.Events(), (Events{"1", "C"}));
    EXPECT_EQ(stages[1].subscribed, 1);
    all.dispose();
    Advance(1000);
    loop.RunUntilIdle();
    EXPECT_EQ(seen.Events(), (Events{"1", "C"}));
    for (const Stage& s : stages) EXPECT_LE(s.stopped, 1);
    EXPECT_EQ(stages[0].stopped, 1);  // ended by its completion
    EXPECT_EQ(stages[1].stopped, 1);  // by the dispose
    EXPECT_EQ(stages[2].subscribed, 0);
    all.add(connections[2].connect());  // too late: disposed at once
    EXPECT_EQ(stages[2].stopped, 1);
}

}  // namespace
