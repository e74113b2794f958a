#include "meetingcore/protocol/MsgMgr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "ProtocolLogCapture.h"
#include "platform/MainLoop.h"
#include "tests/support/TestSupport.h"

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

TEST_F(MsgHub, AHandlerRemovedFromAnotherThreadIsNotRunningOnceTheRemovalReturns) {
    zmplatform::MainLoop loop;
    std::vector<Seen> log;
    Recorder busy(1, &log);
    std::binary_semaphore entered(0);
    std::atomic<bool> removing{false}, returned{false};
    std::atomic<int> removerId{0};
    bool returnedWhileRunning = false;
    busy.onMsg = [&](MsgMgrRecord*) {
        entered.release();
        while (!removing.load()) std::this_thread::yield();
        // The removal is under way on the other thread: the call goes on until the remover is
        // seen blocked, waiting for it, or has returned early (the fault looked for).
        zmtest::WaitUntilAsleep(removerId);
        returnedWhileRunning = returned.load();
    };
    std::thread remover([&] {
        entered.acquire();
        removerId = zmtest::CurrentThreadId();
        removing = true;
        hub->removeMsgHandler(&busy);
        returned = true;
    });
    ASSERT_TRUE(hub->sendMsg(1125, 1, 0, 0));
    ASSERT_TRUE(hub->sendMsg(1125, 2, 0, 0));  // after the removal: offered to nobody
    EXPECT_TRUE(loop.RunUntil([&] { return returned.load(); }, 10000));
    remover.join();
    loop.RunUntilIdle();
    EXPECT_FALSE(returnedWhileRunning);
    EXPECT_EQ(log, (std::vector<Seen>{{1, 1125, 1, 0, 0}}));
}

// A handler that counts its calls made after its removal returned.
class Transient : public MsgHandler {
public:
    explicit Transient(std::atomic<int>* late) : m_late(late) {}
    int handleMsg(void*) override {
        if (removed.load()) m_late->fetch_add(1);
        return 0;
    }
    std::atomic<bool> removed{false};

private:
    std::atomic<int>* m_late;
};

TEST_F(MsgHub, HandlersComeAndGoOnOtherThreadsWhileRecordsFlowFromMany) {
    // Producers post from several threads while other threads add and remove (and then free)
    // handlers of their own. Every record reaches the handler that stays, in each producer's
    // order; a handler is never called once its removal returned (nor after it was freed: the
    // address checker watches that).
    zmplatform::MainLoop loop;
    std::vector<Seen> log;
    Recorder stays(0, &log);
    constexpr int kProducers = 3, kEach = 3000, kChurners = 2;
    std::atomic<int> late{0};
    std::atomic<bool> producing{true};
    std::atomic<int> churned{0};
    std::vector<std::thread> producers, churners;
    for (int c = 0; c < kChurners; ++c)
        churners.emplace_back([&] {
            while (producing.load()) {
                auto transient = std::make_unique<Transient>(&late);
                hub->addMsgHandler(transient.get());
                std::this_thread::yield();
                hub->removeMsgHandler(transient.get());
                transient->removed = true;
                std::this_thread::yield();
                churned.fetch_add(1);
            }
        });
    for (int t = 0; t < kProducers; ++t)
        producers.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) EXPECT_TRUE(hub->sendMsg(1125, t, i, 0));
        });
    EXPECT_TRUE(loop.RunUntil([&] { return log.size() == kProducers * kEach && churned.load() > 10; }, 20000));
    producing = false;
    for (auto& th : producers) th.join();
    for (auto& th : churners) th.join();
    loop.RunUntilIdle();
    EXPECT_EQ(late.load(), 0);
    ASSERT_EQ(log.size(), static_cast<size_t>(kProducers * kEach));
    std::vector<int64_t> next(kProducers, 0);
    for (auto& s : log) ASSERT_EQ(s.l, next[s.w]++) << "producer " << s.w;
}

TEST_F(MsgHub, RecordsKeptByThreadsThatEndedAreReused) {
    zmplatform::MainLoop loop;
    std::vector<Seen> log;
    Recorder r(1, &log);
    // Each round a new thread posts a few records and ends; the main loop takes them. Records a
    // thread held when it ended must come back, or the pool grows round after round; enough
    // rounds run to take every record the pool has made.
    constexpr int kEach = 33;
    auto round = [&] {
        std::thread([&] {
            for (int i = 0; i < kEach; ++i) ASSERT_TRUE(hub->sendMsg(1125, i, 0, 0));
        }).join();
        loop.RunUntilIdle();
    };
    round();
    const uint32_t total = hub->GetPoolTotal();
    const int rounds = static_cast<int>(total / 4) + 50;
    for (int i = 0; i < rounds; ++i) round();
    EXPECT_EQ(hub->GetPoolTotal(), total);
    EXPECT_EQ(log.size(), static_cast<size_t>((rounds + 1) * kEach));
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

// A main loop destroyed with records still queued: they never reach a handler and come back
// to the pool (or every loop that dies with a backlog would leave the pool that much bigger);
// a task among them is deleted without running. Run under the leak checker too.
TEST_F(MsgHub, RecordsPendingWhenTheMainLoopIsDestroyedComeBackAndTheirTasksAreDeletedUnrun) {
    std::vector<Seen> log;
    Recorder r(1, &log);
    int runs = 0, deleted = 0;
    std::thread::id where;
    auto round = [&] {
        zmplatform::MainLoop loop;
        ASSERT_TRUE(hub->sendMsg(1125, 0, 0, 0));
        EXPECT_EQ(loop.RunUntilIdle(), 1u);
        // A backlog from this thread and from a worker, tasks among the records.
        auto backlog = [&] {
            for (int i = 0; i < 300; ++i) {
                if (i % 100 == 0)
                    ASSERT_TRUE(hub->sendMsg(MSGMGR_RUN_TASK,
                                             reinterpret_cast<uintptr_t>(new CountingTask(&runs, &deleted, &where)), 0, 0));
                else
                    ASSERT_TRUE(hub->sendMsg(1125, i, 0, 0));
            }
        };
        backlog();
        std::thread(backlog).join();
    };
    // Warm-up: the first rounds may still grow the pool, as records wait in this thread's cache
    // where the worker cannot take them.
    for (int i = 0; i < 3; ++i) round();
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(deleted, 18);
    const uint32_t total = hub->GetPoolTotal();
    for (int i = 0; i < 10; ++i) round();
    EXPECT_EQ(hub->GetPoolTotal(), total);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(deleted, 78);
    EXPECT_EQ(log.size(), 13u);  // the one record per round that ran
}

// A dropped task's destructor may post: with its loop gone the post is refused, the record goes
// back to the pool, and nothing waits.
TEST_F(MsgHub, ADroppedTaskMayPostFromItsDestructor) {
    class PostingTask : public MsgMgrTask {
    public:
        explicit PostingTask(int* refused) : m_refused(refused) {}
        ~PostingTask() override {
            if (!MsgMgr::getInstance()->sendMsg(1125, 0, 0, 0)) ++*m_refused;
        }
        void Run(MsgMgrRecord*) override { ADD_FAILURE() << "a dropped task ran"; }

    private:
        int* m_refused;
    };
    int refused = 0;
    {
        zmplatform::MainLoop loop;
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(hub->sendMsg(MSGMGR_RUN_TASK, reinterpret_cast<uintptr_t>(new PostingTask(&refused)), 0, 0));
    }
    EXPECT_EQ(refused, 3);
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
