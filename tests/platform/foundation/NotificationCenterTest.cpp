#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchSync.h"
#include "platform/foundation/NotificationCenter.h"
#include "support/TestSupport.h"

using zmplatform::DispatchQueue;
using zmplatform::DispatchSemaphore;
using zmplatform::MainLoop;
using zmplatform::Notification;
using zmplatform::NotificationCenter;
using zmplatform::NotificationToken;
using zmplatform::Object;
using zmplatform::Value;
using zmtest::WaitUntil;

namespace {

class Screen : public Object {
public:
    std::vector<std::string> heard;
};

TEST(NotificationDelivery, APostFromInsideADeliveryArrivesAfterItInOrder) {
    NotificationCenter center;
    std::vector<std::string> seen;
    NotificationToken a = center.addObserver("", nullptr, DispatchQueue(), [&](const Notification& n) {
        seen.push_back("a:" + n.name);
        if (n.name == "first") center.post("second");
    });
    NotificationToken b =
        center.addObserver("", nullptr, DispatchQueue(), [&](const Notification& n) { seen.push_back("b:" + n.name); });
    center.post("first");
    EXPECT_EQ(seen, (std::vector<std::string>{"a:first", "b:first", "a:second", "b:second"}));
}

TEST(NotificationDelivery, RemovedObserversAreNotCalledAgainAndNewOnesMissThePost) {
    NotificationCenter center;
    std::vector<std::string> seen;
    NotificationToken b, c;
    NotificationToken a = center.addObserver("kPaasOnlineReconnectFail", nullptr, DispatchQueue(), [&](const Notification&) {
        seen.push_back("a");
        b.reset();
        if (!c)
            c = center.addObserver("kPaasOnlineReconnectFail", nullptr, DispatchQueue(),
                                   [&](const Notification&) { seen.push_back("c"); });
    });
    b = center.addObserver("kPaasOnlineReconnectFail", nullptr, DispatchQueue(), [&](const Notification&) {
        seen.push_back("b");
    });
    NotificationToken self;
    self = center.addObserver("kPaasOnlineReconnectFail", nullptr, DispatchQueue(), [&](const Notification&) {
        seen.push_back("self");
        self.reset();  // ends itself from its own call: no wait
    });
    center.post("kPaasOnlineReconnectFail");
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "self"}));
    seen.clear();
    center.post("kPaasOnlineReconnectFail");
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "c"}));
    EXPECT_FALSE(center.addObserver("x", nullptr, DispatchQueue(), nullptr));
}

TEST(NotificationDelivery, NamesAndSendersFilterWhatAnObserverHears) {
    NotificationCenter center;
    auto room = zmplatform::make<Screen>(), other = zmplatform::make<Screen>();
    std::vector<std::string> seen;
    auto record = [&](const char* who) {
        return [&seen, who](const Notification& n) {
            seen.push_back(std::string(who) + ":" + n.name + ":" + n.userInfo["step"].asText());
        };
    };
    NotificationToken any = center.addObserver("stepChanged", nullptr, DispatchQueue(), record("any"));
    NotificationToken fromRoom = center.addObserver("stepChanged", room, DispatchQueue(), record("room"));
    NotificationToken allNames = center.addObserver("", room, DispatchQueue(), record("all"));
    center.post("stepChanged", room, Value(Value::Dict{{"step", Value("1")}}));
    center.post("stepChanged", other, Value(Value::Dict{{"step", Value("2")}}));
    center.post("stepChanged", nullptr, Value(Value::Dict{{"step", Value("3")}}));
    center.post("other", room, Value(Value::Dict{{"step", Value("4")}}));
    EXPECT_EQ(seen, (std::vector<std::string>{"any:stepChanged:1", "room:stepChanged:1", "all:stepChanged:1",
                                              "any:stepChanged:2", "any:stepChanged:3", "all:other:4"}));
}

TEST(NotificationDelivery, QueuedDeliveriesRunOnTheQueueAndNotForADeadOwner) {
    MainLoop loop;
    NotificationCenter center;
    auto screen = zmplatform::make<Screen>();
    ASSERT_TRUE(center.observe<Screen>(screen, "appDidBecomeActive", DispatchQueue::main(),
                                       [](Screen& s, const Notification& n) { s.heard.push_back(n.name); }));
    std::thread([&] { center.post("appDidBecomeActive"); }).join();
    EXPECT_TRUE(screen->heard.empty());  // waits on the main queue
    EXPECT_EQ(loop.RunUntilIdle(), 1u);
    EXPECT_EQ(screen->heard, (std::vector<std::string>{"appDidBecomeActive"}));

    // Queued, then the owner goes before the loop gets to it: the delivery calls nothing.
    std::weak_ptr<Screen> watch = screen;
    center.post("appDidBecomeActive");
    screen.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(loop.RunUntilIdle(), 1u);
    // The observation ended with its owner: nothing is queued any more.
    center.post("appDidBecomeActive");
    EXPECT_EQ(loop.RunUntilIdle(), 0u);
}

TEST(NotificationDelivery, EndingAnObservationWaitsForItsCallOnAnotherThread) {
    NotificationCenter center;
    DispatchSemaphore entered, gate;
    std::atomic<int> calls{0};
    NotificationToken token = center.addObserver("n", nullptr, DispatchQueue(), [&, entered, gate](const Notification&) {
        entered.signal();
        gate.wait();
        ++calls;
    });
    std::thread poster([&] { center.post("n"); });
    ASSERT_TRUE(entered.wait(5000));
    std::atomic<bool> ended{false};
    std::thread ender([&] {
        token.reset();
        ended = true;
    });
    EXPECT_FALSE(WaitUntil([&] { return ended.load(); }, std::chrono::milliseconds(50)));
    gate.signal();
    ender.join();
    poster.join();
    EXPECT_TRUE(ended);
    EXPECT_EQ(calls, 1);
    center.post("n");
    EXPECT_EQ(calls, 1);
}

}  // namespace
