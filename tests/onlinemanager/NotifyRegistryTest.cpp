// The listener registry: one entry per listener, old places kept, removal during a dispatch, and
// use from several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "onlinemanager/NotifyRegistry.h"

namespace {

using onlinemanager::NotifyRegistry;

struct Listener {
    explicit Listener(std::string n = {}, std::vector<std::string>* l = nullptr) : name(std::move(n)), log(l) {}
    std::string name;
    std::vector<std::string>* log;
    std::function<void()> onCall;
    std::atomic<int> calls{0};
    void Hit() {
        ++calls;
        if (log != nullptr) log->push_back(name);
        if (onCall) onCall();
    }
};

std::vector<std::string> Walk(NotifyRegistry<Listener>& registry) {
    std::vector<std::string> order;
    registry.Dispatch([&](Listener* l) {
        order.push_back(l->name);
        l->Hit();
    });
    return order;
}

TEST(NotifyRegistryTest, OneEntryPerListenerAndARemovedOneComesBackInItsOldPlace) {
    NotifyRegistry<Listener> registry;
    Listener a{"a"}, b{"b"}, c{"c"};
    registry.AddNotify(&a);
    registry.AddNotify(&b);
    registry.AddNotify(&a);
    registry.AddNotify(nullptr);
    registry.AddNotify(&c);
    EXPECT_EQ(Walk(registry), (std::vector<std::string>{"a", "b", "c"}));

    registry.RmvNotify(&a);
    registry.RmvNotify(nullptr);
    registry.AddNotify(&a);  // before any dispatch purged it: the old entry is active again
    EXPECT_EQ(Walk(registry), (std::vector<std::string>{"a", "b", "c"}));

    registry.RmvNotify(&b);
    EXPECT_EQ(Walk(registry), (std::vector<std::string>{"a", "c"}));
    registry.AddNotify(&b);  // purged by that dispatch: appended
    EXPECT_EQ(Walk(registry), (std::vector<std::string>{"a", "c", "b"}));

    registry.ClearNotify();
    EXPECT_TRUE(Walk(registry).empty());
}

TEST(NotifyRegistryTest, ListenersRemovedDuringADispatchGetNoFurtherCall) {
    NotifyRegistry<Listener> registry;
    std::vector<std::string> log;
    Listener a{"a", &log}, b{"b", &log}, c{"c", &log}, d{"d", &log};
    // a removes itself and b, which is still to come.
    a.onCall = [&] {
        registry.RmvNotify(&a);
        registry.RmvNotify(&b);
    };
    for (Listener* l : {&a, &b, &c, &d}) registry.AddNotify(l);
    registry.Dispatch([](Listener* l) { l->Hit(); });
    EXPECT_EQ(log, (std::vector<std::string>{"a", "c", "d"}));

    log.clear();
    registry.Dispatch([](Listener* l) { l->Hit(); });
    EXPECT_EQ(log, (std::vector<std::string>{"c", "d"}));

    // A listener may add one during a dispatch: it is called from the next one on.
    Listener e{"e", &log};
    c.onCall = [&] { registry.AddNotify(&e); };
    log.clear();
    registry.Dispatch([](Listener* l) { l->Hit(); });
    EXPECT_EQ(log, (std::vector<std::string>{"c", "d"}));
    c.onCall = [&] { registry.ClearNotify(); };
    log.clear();
    registry.Dispatch([](Listener* l) { l->Hit(); });
    EXPECT_EQ(log, (std::vector<std::string>{"c"}));
    log.clear();
    registry.Dispatch([](Listener* l) { l->Hit(); });
    EXPECT_TRUE(log.empty());
}

TEST(NotifyRegistryTest, FourThreadsAddRemoveAndDispatchAtOnce) {
    NotifyRegistry<Listener> registry;
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::vector<Listener> own(kThreads);
    Listener stay{"stay"};
    registry.AddNotify(&stay);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                registry.AddNotify(&own[t]);
                registry.Dispatch([](Listener* l) { l->Hit(); });
                registry.RmvNotify(&own[t]);
            }
            registry.AddNotify(&own[t]);
        });
    }
    for (auto& th : threads) th.join();
    // Every dispatch reached the listener that never left.
    EXPECT_EQ(stay.calls.load(), kThreads * kRounds);
    for (Listener& l : own) l.calls = 0;
    stay.calls = 0;
    registry.Dispatch([](Listener* l) { l->Hit(); });
    EXPECT_EQ(stay.calls.load(), 1);
    for (Listener& l : own) EXPECT_EQ(l.calls.load(), 1);
}

}  // namespace
