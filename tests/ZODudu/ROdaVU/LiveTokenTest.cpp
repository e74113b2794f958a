// The live-token table the screen-share components' session notify records carry.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "ZODudu/ROdaVU/LiveToken.h"

namespace {

using vncmp::CLiveTokens;

void Count(void* object, void*) { ++*static_cast<int*>(object); }

TEST(LiveTokens, CallsReachOnlyLivingObjects) {
    int a = 0, b = 0;
    const uint64_t ta = CLiveTokens::Add(&a);
    const uint64_t tb = CLiveTokens::Add(&b);
    EXPECT_NE(ta, 0u);
    EXPECT_NE(ta, tb);
    EXPECT_TRUE(CLiveTokens::Call(ta, &Count, nullptr));
    EXPECT_TRUE(CLiveTokens::Call(tb, &Count, nullptr));
    CLiveTokens::Retire(ta);
    EXPECT_FALSE(CLiveTokens::Call(ta, &Count, nullptr)) << "a retired token";
    EXPECT_FALSE(CLiveTokens::Call(0, &Count, nullptr)) << "no token";
    EXPECT_FALSE(CLiveTokens::Call(tb + 1000000, &Count, nullptr)) << "a token never given";
    EXPECT_TRUE(CLiveTokens::Call(tb, &Count, nullptr)) << "the other object lives on";
    // Typed, the call gets the very object its token names, or does not run.
    int* reached = nullptr;
    EXPECT_TRUE(CLiveTokens::CallOn<int>(tb, [&](int& object) { reached = &object; }));
    EXPECT_EQ(reached, &b);
    EXPECT_FALSE(CLiveTokens::CallOn<int>(ta, [](int&) { ADD_FAILURE() << "a call on a retired token"; }));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    CLiveTokens::Retire(tb);
    CLiveTokens::Retire(tb);  // twice: nothing happens
    // A new object gets a token of its own, never a retired one.
    const uint64_t tc = CLiveTokens::Add(&a);
    EXPECT_NE(tc, ta);
    EXPECT_NE(tc, tb);
    CLiveTokens::Retire(tc);
}

// Retire returns only after a call under way has finished: the object's destructor runs after it.
TEST(LiveTokens, RetireWaitsForTheCallUnderWay) {
    struct Gate {
        std::mutex m;
        std::condition_variable cv;
        bool inside = false;
        bool open = false;
        std::atomic<bool> finished{false};
    } gate;
    int object = 0;
    const uint64_t token = CLiveTokens::Add(&object);
    std::thread caller([&] {
        CLiveTokens::Call(
            token,
            [](void*, void* context) {
                auto* g = static_cast<Gate*>(context);
                std::unique_lock<std::mutex> l(g->m);
                g->inside = true;
                g->cv.notify_all();
                g->cv.wait(l, [&] { return g->open; });
                g->finished = true;
            },
            &gate);
    });
    {
        std::unique_lock<std::mutex> l(gate.m);
        ASSERT_TRUE(gate.cv.wait_for(l, std::chrono::seconds(30), [&] { return gate.inside; }));
    }
    std::atomic<bool> retired{false};
    bool finishedWhenRetired = false;
    std::thread retirer([&] {
        CLiveTokens::Retire(token);
        finishedWhenRetired = gate.finished.load();
        retired = true;
    });
    // A new call after Retire began finds nothing, even while the old one runs.
    while (CLiveTokens::Call(token, [](void*, void*) {}, nullptr)) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(retired.load()) << "Retire returned while a call was running";
    {
        std::lock_guard<std::mutex> l(gate.m);
        gate.open = true;
        gate.cv.notify_all();
    }
    caller.join();
    retirer.join();
    EXPECT_TRUE(finishedWhenRetired);
}

}  // namespace
