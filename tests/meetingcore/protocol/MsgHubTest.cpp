#include "meetingcore/protocol/MsgMgr.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ProtocolLogCapture.h"
#include "platform/MainLoop.h"

namespace {

struct Seen {
    int handler;
    uint32_t id;
    uint64_t w;
    int64_t l;
    int64_t l2;
    bool operator==(const Seen&) const = default;
};

// A handler that records what it sees and registers itself for the lifetime of the object.
class Recorder : public MsgHandler {
public:
    Recorder(int tag, std::vector<Seen>* log, int result = 1) : m_tag(tag), m_log(log), m_result(result) {
        MsgMgr::getInstance()->addMsgHandler(this);
    }
    ~Recorder() override { MsgMgr::getInstance()->removeMsgHandler(this); }
    int handleMsg(void* record) override {
        auto* r = static_cast<MsgMgrRecord*>(record);
        m_log->push_back(Seen{m_tag, r->nMsgID, r->wParam, r->lParam, r->lParam2});
        if (onMsg) onMsg(r);
        return m_result;
    }
    std::function<void(MsgMgrRecord*)> onMsg;

private:
    int m_tag;
    std::vector<Seen>* m_log;
    int m_result;
};

class MsgHub : public ::testing::Test {
protected:
    bool Logged(const std::string& text) { return m_log.Count(text) > 0; }
    zmtest::ProtocolLogCapture m_log;
    MsgMgr* hub = MsgMgr::getInstance();
};

TEST_F(MsgHub, EveryMessageReachesEveryHandlerOnTheMainLoopInOrder) {
    zmplatform::MainLoop loop;
    std::vector<Seen> log;
    Recorder a(1, &log), b(2, &log);
    EXPECT_TRUE(hub->sendMsg(1125, 0xFFFFFFFFFFFFFFFFull, -5, INT64_MIN));
    EXPECT_TRUE(hub->sendMsg(4242, 1, 2, 3));  // an id no handler of the hub knows
    EXPECT_TRUE(log.empty());                  // nothing before the main loop runs
    loop.RunUntilIdle();
    std::vector<Seen> want{{1, 1125, 0xFFFFFFFFFFFFFFFFull, -5, INT64_MIN},
                           {2, 1125, 0xFFFFFFFFFFFFFFFFull, -5, INT64_MIN},
                           {1, 4242, 1, 2, 3},
                           {2, 4242, 1, 2, 3}};
    EXPECT_EQ(log, want);
}

TEST_F(MsgHub, RegistrationChangesDuringDispatchTakeEffectAtOnce) {
    zmplatform::MainLoop loop;
    std::vector<Seen> log;
    Recorder first(1, &log), second(2, &log);
    auto late = std::make_unique<Recorder>(3, &log);
    Recorder* added = nullptr;
    std::vector<Seen> addedLog;
    first.onMsg = [&](MsgMgrRecord* r) {
        if (r->wParam == 1) hub->removeMsgHandler(&second);  // the next handler misses this record
        if (r->wParam == 1) added = new Recorder(4, &addedLog);  // first sees the next record
    };
    hub->sendMsg(1125, 1, 0, 0);
    hub->sendMsg(1125, 2, 0, 0);
    loop.RunUntilIdle();
    EXPECT_EQ(log, (std::vector<Seen>{{1, 1125, 1, 0, 0}, {3, 1125, 1, 0, 0}, {1, 1125, 2, 0, 0}, {3, 1125, 2, 0, 0}}));
    EXPECT_EQ(addedLog, (std::vector<Seen>{{4, 1125, 2, 0, 0}}));
    delete added;

    // Registered twice: called twice per record; one removal takes both registrations away.
    log.clear();
    first.onMsg = nullptr;
    hub->addMsgHandler(late.get());
    hub->sendMsg(1125, 3, 0, 0);
    loop.RunUntilIdle();
    EXPECT_EQ(log, (std::vector<Seen>{{1, 1125, 3, 0, 0}, {3, 1125, 3, 0, 0}, {3, 1125, 3, 0, 0}}));
    size_t before = hub->GetHandlerCount();
    hub->removeMsgHandler(late.get());
    EXPECT_EQ(hub->GetHandlerCount(), before - 2);
    hub->removeMsgHandler(late.get());  // unknown now: nothing changes
    EXPECT_EQ(hub->GetHandlerCount(), before - 2);
    hub->addMsgHandler(nullptr);
    EXPECT_EQ(hub->GetHandlerCount(), before - 2);
}

TEST_F(MsgHub, ABacklogArrivesWholeAndInOrderFromRecycledRecords) {
    zmplatform::MainLoop loop;
    std::vector<Seen> log;
    Recorder r(1, &log);
    for (int i = 0; i < 250; ++i) ASSERT_TRUE(hub->sendMsg(1125, i, 0, 0));
    uint32_t grown = hub->GetPoolTotal();
    EXPECT_GE(grown, 300u);
    EXPECT_EQ(grown % 100, 0u);
    loop.RunUntilIdle();
    ASSERT_EQ(log.size(), 250u);
    for (int i = 0; i < 250; ++i) EXPECT_EQ(log[i].w, static_cast<uint64_t>(i));
    // Records came back: a second backlog of the same size needs no new ones.
    for (int i = 0; i < 250; ++i) ASSERT_TRUE(hub->sendMsg(1125, i, 0, 0));
    loop.RunUntilIdle();
    EXPECT_EQ(hub->GetPoolTotal(), grown);
}

TEST_F(MsgHub, ProducersOnManyThreadsKeepTheirOwnOrder) {
    zmplatform::MainLoop loop;
    std::vector<Seen> log;
    Recorder r(1, &log);
    constexpr int kThreads = 4, kEach = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) EXPECT_TRUE(hub->sendMsg(1125, t, i, 0));
        });
    loop.RunUntil([&] { return log.size() == kThreads * kEach; }, 10000);
    for (auto& th : threads) th.join();
    loop.RunUntilIdle();
    ASSERT_EQ(log.size(), static_cast<size_t>(kThreads * kEach));
    std::vector<int64_t> next(kThreads, 0);
    for (auto& s : log) EXPECT_EQ(s.l, next[s.w]++);
}

class CountingTask : public MsgMgrTask {
public:
    CountingTask(int* runs, int* deleted, std::thread::id* where) : m_runs(runs), m_deleted(deleted), m_where(where) {}
    ~CountingTask() override { ++*m_deleted; }
    void Run(MsgMgrRecord* record) override {
        EXPECT_EQ(record->nMsgID, MSGMGR_RUN_TASK);
        ++*m_runs;
        *m_where = std::this_thread::get_id();
    }

private:
    int* m_runs;
    int* m_deleted;
    std::thread::id* m_where;
};

TEST_F(MsgHub, TaskMessagesRunTheirTaskOnTheMainLoopAndNoHandlerSeesThem) {
    zmplatform::MainLoop loop;
    std::vector<Seen> log;
    Recorder r(1, &log);
    int runs = 0, deleted = 0;
    std::thread::id where;
    std::thread([&] {
        auto* task = new CountingTask(&runs, &deleted, &where);
        EXPECT_TRUE(hub->sendMsg(MSGMGR_RUN_TASK, reinterpret_cast<uintptr_t>(task), 0, 0));
    }).join();
    EXPECT_EQ(runs, 0);
    loop.RunUntilIdle();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(where, std::this_thread::get_id());
    EXPECT_TRUE(log.empty());
}

TEST_F(MsgHub, BadInputGetsAClearResult) {
    std::vector<Seen> log;
    {
        // No main loop: refused, and the record goes back to the pool.
        uint32_t total = hub->GetPoolTotal();
        for (int i = 0; i < 300; ++i) EXPECT_FALSE(hub->sendMsg(1125, i, 0, 0));
        EXPECT_EQ(hub->GetPoolTotal(), std::max(total, 100u));
        EXPECT_TRUE(Logged("not posted, no main loop"));
    }
    zmplatform::MainLoop loop;
    Recorder silent(1, &log, 0);
    EXPECT_EQ(hub->handleMsg(nullptr), 0);
    EXPECT_FALSE(hub->sendMsg(0, 1, 2, 3));
    EXPECT_TRUE(Logged("message id 0 refused"));
    EXPECT_TRUE(hub->sendMsg(MSGMGR_RUN_TASK, 0, 0, 0));
    EXPECT_TRUE(hub->sendMsg(31337, 0, 0, 0));
    loop.RunUntilIdle();
    EXPECT_TRUE(Logged("task message without a task"));
    EXPECT_TRUE(Logged("message 31337 taken by no handler"));
    EXPECT_EQ(log, (std::vector<Seen>{{1, 31337, 0, 0, 0}}));  // the task message reached no handler
}

}  // namespace
