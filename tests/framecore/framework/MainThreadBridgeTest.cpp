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

// What a bridge with a drop hands back, and when (see BridgeDrop). The drop is a plain function,
// so the tests reach their state through these.
std::vector<int>* g_dropped = nullptr;
std::thread::id* g_dropThread = nullptr;
// When set, the first drop lets a worker free the bridge and waits until it has.
std::binary_semaphore* g_firstDrop = nullptr;
std::binary_semaphore* g_bridgeFreed = nullptr;

void DropRecord(void* record) {
    if (g_dropped->empty() && g_firstDrop) {
        g_firstDrop->release();
        g_bridgeFreed->acquire();
    }
    g_dropped->push_back(static_cast<Record*>(record)->value);
    *g_dropThread = std::this_thread::get_id();
}

class BridgeDrops : public ::testing::Test {
protected:
    BridgeDrops() {
        g_dropped = &dropped;
        g_dropThread = &dropThread;
    }
    ~BridgeDrops() override {
        g_dropped = nullptr;
        g_dropThread = nullptr;
        g_firstDrop = g_bridgeFreed = nullptr;
    }
    std::vector<int> dropped;
    std::thread::id dropThread;
};

// Records whose posts die with the main loop go to the drop, each once and in posting order,
// on the thread destroying the loop; records that were delivered, or posted to the next main
// loop, never do.
TEST_F(BridgeDrops, RecordsPendingWhenTheMainLoopIsDestroyedAreHandedToTheDropInOrder) {
    RecordingHandler handler;
    MsgToUIThread bridge(&handler, BridgeDrop<&DropRecord>{});
    std::vector<Record> records;
    for (int i = 0; i < 200; ++i) records.push_back(Record{1, i});
    {
        zmplatform::MainLoop loop;
        for (int i = 0; i < 10; ++i) EXPECT_TRUE(bridge.SendMsgToMainThread(&records[i]));
        EXPECT_EQ(loop.RunUntilIdle(), 10u);
        std::thread worker([&] {
            for (int i = 10; i < 200; ++i) EXPECT_TRUE(bridge.SendMsgToMainThread(&records[i]));
        });
        worker.join();
    }
    std::vector<int> expected;
    for (int i = 10; i < 200; ++i) expected.push_back(i);
    EXPECT_EQ(dropped, expected);
    EXPECT_EQ(dropThread, std::this_thread::get_id());
    ASSERT_EQ(handler.seen.size(), 10u);

    zmplatform::MainLoop next;
    EXPECT_TRUE(bridge.SendMsgToMainThread(&records[0]));
    EXPECT_EQ(next.RunUntilIdle(), 1u);
    EXPECT_EQ(handler.seen.size(), 11u);
    EXPECT_EQ(dropped.size(), expected.size());
}

// A post holds no reference to the bridge's main-loop side, so the side can be freed while the
// loop still drops the posts: here a worker frees it during the first drop (there is no main
// loop then, so it is deleted at once). Run under the address checker: the drops after that one
// must not reach the freed side, and every record is still handed back.
TEST_F(BridgeDrops, TheDropIsCalledAfterTheBridgeIsGone) {
    std::binary_semaphore firstDrop(0), bridgeFreed(0);
    g_firstDrop = &firstDrop;
    g_bridgeFreed = &bridgeFreed;
    RecordingHandler handler;
    std::vector<Record> records;
    for (int i = 0; i < 100; ++i) records.push_back(Record{1, i});
    auto loop = std::make_unique<zmplatform::MainLoop>();
    auto* bridge = new MsgToUIThread(&handler, BridgeDrop<&DropRecord>{});
    for (auto& r : records) EXPECT_TRUE(bridge->SendMsgToMainThread(&r));
    std::thread worker([&] {
        firstDrop.acquire();
        EXPECT_FALSE(zmplatform::MainLoop::Main().Alive());
        delete bridge;
        bridgeFreed.release();
    });
    loop.reset();
    worker.join();
    ASSERT_EQ(dropped.size(), records.size());
    for (int i = 0; i < 100; ++i) EXPECT_EQ(dropped[i], i);
    EXPECT_TRUE(handler.seen.empty());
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
