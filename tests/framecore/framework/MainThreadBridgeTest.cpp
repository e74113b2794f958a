#include "framecore/framework/MsgToUIThread.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <semaphore>
#include <thread>
#include <vector>

#include "platform/MainLoop.h"

namespace {

struct Record {
    uint32_t id;
    int value;
};

class RecordingHandler : public MsgHandler {
public:
    int handleMsg(void* record) override {
        auto* r = static_cast<Record*>(record);
        seen.push_back(r->value);
        threads.push_back(std::this_thread::get_id());
        return 1;
    }
    std::vector<int> seen;
    std::vector<std::thread::id> threads;
};

TEST(MainThreadBridge, PostFromTheMainThreadReturnsBeforeTheHandlerRuns) {
    zmplatform::MainLoop loop;
    RecordingHandler handler;
    MsgToUIThread bridge(&handler);
    Record r{7, 1};
    EXPECT_TRUE(bridge.SendMsgToMainThread(&r));
    EXPECT_TRUE(handler.seen.empty());
    EXPECT_EQ(loop.RunUntilIdle(), 1u);
    EXPECT_EQ(handler.seen, std::vector<int>{1});
}

TEST(MainThreadBridge, WorkerPostsAreHandledOnTheMainThreadInPostingOrder) {
    zmplatform::MainLoop loop;
    RecordingHandler handler;
    MsgToUIThread bridge(&handler);
    std::vector<Record> records;
    for (int i = 0; i < 50; ++i) records.push_back(Record{1, i});
    std::thread worker([&] {
        for (auto& r : records) EXPECT_TRUE(bridge.SendMsgToMainThread(&r));
    });
    worker.join();
    EXPECT_EQ(loop.RunUntilIdle(), 50u);
    ASSERT_EQ(handler.seen.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(handler.seen[i], i);
    for (auto id : handler.threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(MainThreadBridge, RecordsThatCannotBeDeliveredAreRefusedOrSkipped) {
    RecordingHandler handler;
    Record r{1, 1};
    {
        // No main loop: the post is refused and the caller keeps the record.
        MsgToUIThread bridge(&handler);
        EXPECT_FALSE(bridge.SendMsgToMainThread(&r));
    }
    zmplatform::MainLoop loop;
    MsgToUIThread bridge(&handler);
    EXPECT_FALSE(bridge.SendMsgToMainThread(nullptr));
    Record zero{0, 2};
    EXPECT_TRUE(bridge.SendMsgToMainThread(&zero));  // queued, but a zero id is not delivered
    EXPECT_EQ(loop.RunUntilIdle(), 1u);
    EXPECT_TRUE(handler.seen.empty());
}

TEST(MainThreadBridge, PostsPendingWhenTheBridgeIsDestroyedCallNothing) {
    zmplatform::MainLoop loop;
    RecordingHandler handler;
    Record r{3, 3};
    auto bridge = std::make_unique<MsgToUIThread>(&handler);
    EXPECT_TRUE(bridge->SendMsgToMainThread(&r));
    EXPECT_TRUE(bridge->SendMsgToMainThread(&r));
    bridge.reset();
    // The posts still run (under the address checker: on a live main-loop side) and find no
    // handler; a third task, queued behind them, frees the main-loop side.
    EXPECT_EQ(loop.RunUntilIdle(), 3u);
    EXPECT_TRUE(handler.seen.empty());
}

TEST(MainThreadBridge, TheMainLoopSideOutlivesPostsFromManyThreadsAndIsFreedWhetherTheyRunOrAreDropped) {
    // Run under the address checker: a post must never reach a freed main-loop side, and the
    // side must be freed in the end (also when the loop drops the posts instead of running them).
    // Worker threads post while the bridge is made and destroyed again and again on the main
    // thread; each worker posts through the bridge of its round only.
    for (bool runThem : {true, false}) {
        SCOPED_TRACE(runThem ? "posts run" : "posts dropped with the loop");
        RecordingHandler handler;
        Record r{9, 9};
        auto loop = std::make_unique<zmplatform::MainLoop>();
        for (int round = 0; round < 20; ++round) {
            auto bridge = std::make_unique<MsgToUIThread>(&handler);
            std::vector<std::thread> workers;
            for (int t = 0; t < 3; ++t)
                workers.emplace_back([&] {
                    for (int i = 0; i < 50; ++i) EXPECT_TRUE(bridge->SendMsgToMainThread(&r));
                });
            if (round % 2) loop->RunOneTurn();  // some posts run while others are still made
            for (auto& w : workers) w.join();
            bridge.reset();
            if (runThem) loop->RunUntilIdle();
        }
        loop.reset();
        for (auto id : handler.threads) EXPECT_EQ(id, std::this_thread::get_id());
    }
}

TEST(MainThreadBridge, PostsDroppedWithTheMainLoopReleaseTheBridgeSide) {
    // Run under the leak checker: a post dropped with the loop must give back its hold on the
    // main-loop side, or that object would never be freed.
    RecordingHandler handler;
    MsgToUIThread bridge(&handler);
    Record r{5, 5};
    {
        zmplatform::MainLoop loop;
        EXPECT_TRUE(bridge.SendMsgToMainThread(&r));
        EXPECT_TRUE(bridge.SendMsgToMainThread(&r));
    }
    zmplatform::MainLoop next;
    EXPECT_TRUE(bridge.SendMsgToMainThread(&r));
    EXPECT_EQ(next.RunUntilIdle(), 1u);
    EXPECT_EQ(handler.seen, std::vector<int>{5});
}

TEST(MainThreadBridge, AThreadThatPostedToAnEndedMainLoopPostsToTheNextOne) {
    // One worker thread posts once per phase; each phase has a main loop of its own (or none).
    RecordingHandler handler;
    MsgToUIThread bridge(&handler);
    Record records[3] = {{1, 1}, {1, 2}, {1, 3}};
    bool sent[3] = {false, false, false};
    std::binary_semaphore go(0), done(0);
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) {
            go.acquire();
            sent[i] = bridge.SendMsgToMainThread(&records[i]);
            done.release();
        }
    });
    auto phase = [&](int i) {
        go.release();
        done.acquire();
        return sent[i];
    };
    {
        zmplatform::MainLoop first;
        EXPECT_TRUE(phase(0));
        EXPECT_EQ(first.RunUntilIdle(), 1u);
    }
    {
        zmplatform::MainLoop second;
        EXPECT_TRUE(phase(1));
        EXPECT_EQ(second.RunUntilIdle(), 1u);
    }
    EXPECT_FALSE(phase(2));  // no main loop now: refused, the caller keeps the record
    worker.join();
    EXPECT_EQ(handler.seen, (std::vector<int>{1, 2}));
}

}  // namespace

namespace {

// Destroying a bridge off the main thread while its main loop exists is a fault (a delivery
// could be running the handler): debug builds stop there. Release builds detach as usual,
// which is harmless here because nothing is being delivered.
TEST(MainThreadBridgeDeathTest, DestroyingTheBridgeOffTheMainThreadStopsDebugBuilds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RecordingHandler handler;
    // Without a main loop nothing can be delivered: any thread may destroy a bridge.
    auto early = std::make_unique<MsgToUIThread>(&handler);
    std::thread([&] { early.reset(); }).join();

    zmplatform::MainLoop loop;
    auto bridge = std::make_unique<MsgToUIThread>(&handler);
    EXPECT_DEBUG_DEATH(std::thread([&] { bridge.reset(); }).join(), "destroyed on the main thread");
    bridge.reset();  // on the main thread: fine
}

}  // namespace
