#include "framecore/base/WBaseMsg.h"
#include "framecore/base/WThread.h"
#include "framecore/base/WTime.h"

#include "ClockGuard.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/ipc.h>
#include <sys/msg.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

using namespace WBASELIB;
using basetest::ClockGuard;

namespace {

// The usual worker: records every message until asked to stop; counts its time-outs.
class RecordingWorker : public WThread {
public:
    explicit RecordingWorker(uint32_t tickMs = 50) : m_tick(tickMs) {}
    ~RecordingWorker() override { StopThread(); }

    uint32_t ThreadProcEx() override {
        for (;;) {
            WBASE_MSG m;
            uint32_t r = WaitForThreadMsg(m_tick, &m);
            if (r == WTHREAD_WAIT_STOP) break;
            if (r == WTHREAD_WAIT_MSG) {
                std::lock_guard<std::mutex> g(m_mu);
                m_got.push_back(m);
            } else {
                ++timeouts;
            }
        }
        return 42;
    }
    std::vector<WBASE_MSG> Got() {
        std::lock_guard<std::mutex> g(m_mu);
        return m_got;
    }
    std::atomic<int> timeouts{0};

private:
    uint32_t m_tick;
    std::mutex m_mu;
    std::vector<WBASE_MSG> m_got;
};

// A worker whose body only waits to be told to stop.
class BlockingWorker : public WThread {
public:
    uint32_t ThreadProcEx() override {
        running = true;
        while (WaitForThreadExit(WTHREAD_WAIT_INFINITE) != WTHREAD_WAIT_STOP) {
        }
        running = false;
        return 7;
    }
    std::atomic<bool> running{false};
};

}  // namespace

TEST(WThread, WorkerReceivesPostedMessagesInOrderAndStops) {
    RecordingWorker w;
    ASSERT_TRUE(w.StartThread());
    EXPECT_TRUE(w.IsStarted());
    EXPECT_NE(w.GetThreadID(), pthread_t{});
    for (uint32_t i = 0; i < 100; ++i)
        ASSERT_TRUE(WThread::PostThreadMessage(&w, 1000 + i, i * 3, -static_cast<int64_t>(i)));
    ASSERT_TRUE(w.PostThreadMessage(5, 0xFFFFFFFFFFFFFFFFull, INT64_MIN));
    ASSERT_TRUE(zmtest::WaitUntil([&] { return w.Got().size() == 101; }));
    auto got = w.Got();
    for (uint32_t i = 0; i < 100; ++i) {
        EXPECT_EQ(got[i].nMsgID, 1000 + i);
        EXPECT_EQ(got[i].wParam, i * 3);
        EXPECT_EQ(got[i].lParam, -static_cast<int64_t>(i));
    }
    EXPECT_EQ(got[100].wParam, 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(got[100].lParam, INT64_MIN);

    w.StopThread();
    EXPECT_FALSE(w.IsStarted());
    EXPECT_EQ(w.GetThreadID(), pthread_t{});
    uint32_t code = 0;
    EXPECT_EQ(w.GetExitCode(&code), 1);
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(w.GetExitCode(nullptr), 1);

    // Stopped objects start again.
    ASSERT_TRUE(w.StartThread());
    ASSERT_TRUE(w.PostThreadMessage(77, 1, 2));
    EXPECT_TRUE(zmtest::WaitUntil([&] { return w.Got().size() == 102; }));
}

TEST(WThread, FullQueueRefusesPostsUntilOneIsTaken) {
    WThread idle;  // never started: nothing drains
    for (uint32_t i = 0; i < WTHREAD_QUEUE_CAPACITY; ++i) ASSERT_TRUE(idle.PostThreadMessage(i, 0, 0)) << i;
    EXPECT_FALSE(idle.PostThreadMessage(99999, 0, 0));
    EXPECT_FALSE(WThread::PostThreadMessage(nullptr, 1, 0, 0));
    WBASE_MSG m{};
    ASSERT_TRUE(idle.PeekMessage(&m));
    EXPECT_EQ(m.nMsgID, 0u);
    EXPECT_TRUE(idle.PostThreadMessage(10000, 0, 0));
    EXPECT_FALSE(idle.PostThreadMessage(10001, 0, 0));
    idle.ClearMsgQueue();
    EXPECT_FALSE(idle.PeekMessage(&m));
    EXPECT_TRUE(idle.PostThreadMessage(1, 0, 0));
}

// A run of messages posted at once arrives whole and in order, as far as the queue has room.
TEST(WThread, PostedRunArrivesInOrderAsFarAsTheQueueHasRoom) {
    WThread idle;  // never started: nothing drains
    std::vector<WBASE_MSG> run(5);
    for (uint32_t i = 0; i < run.size(); ++i) run[i] = WBASE_MSG{300, i, int64_t(i) + 10};
    EXPECT_EQ(WThread::PostThreadMessages(nullptr, run.data(), 5), 0u);
    EXPECT_EQ(WThread::PostThreadMessages(&idle, run.data(), 0), 0u);
    EXPECT_EQ(WThread::PostThreadMessages(&idle, run.data(), 5), 5u);
    for (uint32_t i = 5; i < WTHREAD_QUEUE_CAPACITY - 2; ++i) ASSERT_TRUE(idle.PostThreadMessage(1, 0, 0));
    EXPECT_EQ(WThread::PostThreadMessages(&idle, run.data(), 5), 2u);  // two places left
    WBASE_MSG m{};
    for (uint32_t i = 0; i < 5; ++i) {
        ASSERT_TRUE(idle.PeekMessage(&m));
        EXPECT_EQ(m.nMsgID, 300u);
        EXPECT_EQ(m.wParam, i);
        EXPECT_EQ(m.lParam, int64_t(i) + 10);
    }
    idle.ClearMsgQueue();
}

TEST(WThread, WaitAndPeekOnTheCallersOwnQueue) {
    WThread t;
    WBASE_MSG m{};
    EXPECT_EQ(t.WaitForThreadMsg(0, &m), WTHREAD_WAIT_TIMEOUT);
    EXPECT_FALSE(t.PeekMessage(&m));
    ASSERT_TRUE(t.PostThreadMessage(3, 4, 5));
    ASSERT_TRUE(t.PostThreadMessage(6, 7, 8));
    EXPECT_EQ(t.WaitForThreadMsg(0, &m), WTHREAD_WAIT_MSG);
    EXPECT_EQ(m.nMsgID, 3u);
    EXPECT_EQ(m.wParam, 4u);
    EXPECT_EQ(m.lParam, 5);
    EXPECT_TRUE(t.PeekMessage(nullptr));  // taken and dropped
    EXPECT_FALSE(t.PeekMessage(&m));
}

TEST(WThread, TimedWaitEndsWhenTheDrivenClockPassesTheTimeOut) {
    ClockGuard clock(true);
    WThread t;
    std::atomic<uint32_t> r{~0u};
    std::atomic<int> waiterId{0};
    std::thread waiter([&] {
        waiterId = zmtest::CurrentThreadId();
        r = t.WaitForThreadMsg(5000, nullptr);
    });
    // The clock is advanced only once the wait has read it: a thread that starts late on a
    // loaded machine would count its 5000 ms from after the advances, and wait for good.
    const bool waiting = zmtest::WaitUntilAsleep(waiterId);
    Sleep(80);  // more than one 50 ms slice of real time: the frozen clock holds the wait
    EXPECT_EQ(r.load(), ~0u);
    TestClock::Advance(4999);
    Sleep(20);
    EXPECT_EQ(r.load(), ~0u);
    TestClock::Advance(1);
    const bool ended = zmtest::WaitUntil([&] { return r.load() != ~0u; });
    if (!ended) TestClock::Advance(10000);  // lets the waiter end so that the test can
    waiter.join();
    EXPECT_TRUE(waiting);
    EXPECT_TRUE(ended);
    EXPECT_EQ(r.load(), WTHREAD_WAIT_TIMEOUT);

    // A message ends an unlimited wait.
    std::thread unlimited([&] {
        WBASE_MSG m{};
        r = t.WaitForThreadMsg(WTHREAD_WAIT_INFINITE, &m);
        if (m.nMsgID != 9) r = 100;
    });
    Sleep(20);
    ASSERT_TRUE(t.PostThreadMessage(9, 0, 0));
    unlimited.join();
    EXPECT_EQ(r.load(), WTHREAD_WAIT_MSG);
}

TEST(WThread, BodyTimeOutsFollowTheDrivenClock) {
    ClockGuard clock(true);
    RecordingWorker w(1000);
    ASSERT_TRUE(w.StartThread());
    Sleep(60);
    EXPECT_EQ(w.timeouts.load(), 0);
    // Each tick of the body starts when it reads the clock; an advance made just before that read
    // belongs to the next tick, so a tick may need a second advance, but never fires without one.
    for (int i = 1; i <= 3; ++i) {
        bool fired = false;
        for (int tries = 0; tries < 5 && !fired; ++tries) {
            TestClock::Advance(1000);
            fired = zmtest::WaitUntil([&] { return w.timeouts.load() >= i; }, std::chrono::milliseconds(500));
        }
        ASSERT_TRUE(fired) << i;
        EXPECT_EQ(w.timeouts.load(), i);
    }
}

class StoppedWorker : public WThread {
public:
    // Exposes the stop flag effect without running a body that drains the queue.
    uint32_t ThreadProcEx() override {
        while (!gate.load()) Sleep(1);
        return 0;
    }
    std::atomic<bool> gate{false};
};

TEST(WThread, AfterStopEachWaitReturnsStopAndConsumesOneMessage) {
    StoppedWorker w;
    ASSERT_TRUE(w.StartThread());
    ASSERT_TRUE(w.PostThreadMessage(1, 0, 0));
    ASSERT_TRUE(w.PostThreadMessage(2, 0, 0));
    w.SetStop();  // stop flag plus message 199 behind the two
    EXPECT_TRUE(w.IsStopRequested());
    WBASE_MSG m{};
    EXPECT_EQ(w.WaitForThreadMsg(0, &m), WTHREAD_WAIT_STOP);
    EXPECT_EQ(w.WaitForThreadMsg(1000, &m), WTHREAD_WAIT_STOP);
    ASSERT_TRUE(w.PeekMessage(&m));
    EXPECT_EQ(m.nMsgID, WBASE_MSG_QUIT);
    EXPECT_EQ(m.wParam, 0u);
    EXPECT_EQ(m.lParam, 0);
    EXPECT_EQ(w.WaitForThreadExit(0), WTHREAD_WAIT_STOP);
    w.gate = true;
    w.StopThread();
}

TEST(WThread, NeverStartedWorkerIgnoresStopAndStopThreadOnlyEmptiesTheQueue) {
    WThread t;
    ASSERT_TRUE(t.PostThreadMessage(1, 0, 0));
    t.SetStop();
    EXPECT_FALSE(t.IsStopRequested());
    WBASE_MSG m{};
    ASSERT_TRUE(t.PeekMessage(&m));
    EXPECT_EQ(m.nMsgID, 1u);  // no 199 was posted
    EXPECT_FALSE(t.PeekMessage(&m));
    ASSERT_TRUE(t.PostThreadMessage(2, 0, 0));
    t.StopThread();
    EXPECT_FALSE(t.PeekMessage(&m));
    EXPECT_FALSE(t.IsStarted());
    EXPECT_EQ(t.Suspend(), 0);
    EXPECT_EQ(t.Resume(), 0);
    EXPECT_EQ(t.SetPriority(5), 0);
}

TEST(WThread, SecondStartKeepsTheRunningThreadAndItsStopFlag) {
    BlockingWorker w;
    ASSERT_TRUE(w.StartThread());
    ASSERT_TRUE(zmtest::WaitUntil([&] { return w.running.load(); }));
    pthread_t first = w.GetThreadID();
    w.SetStop();
    ASSERT_TRUE(zmtest::WaitUntil([&] { return !w.running.load(); }));
    // The thread has ended by itself but was not joined: it still counts as started.
    EXPECT_TRUE(w.StartThread());
    EXPECT_TRUE(w.IsStopRequested());
    EXPECT_TRUE(pthread_equal(first, w.GetThreadID()));
    w.StopThread();
    uint32_t code = 0;
    w.GetExitCode(&code);
    EXPECT_EQ(code, 7u);
}

TEST(WThread, WaitForThreadExitWaitsForTheStopFlagOrTheDrivenTime) {
    ClockGuard clock(true);
    BlockingWorker w;
    ASSERT_TRUE(w.StartThread());
    ASSERT_TRUE(zmtest::WaitUntil([&] { return w.running.load(); }));
    std::atomic<uint32_t> r{~0u};
    std::atomic<int> sleeperId{0};
    std::thread sleeper([&] {
        sleeperId = zmtest::CurrentThreadId();
        r = w.WaitForThreadExit(30);
    });
    const bool waiting = zmtest::WaitUntilAsleep(sleeperId);  // its 30 ms count from here
    Sleep(40);
    EXPECT_EQ(r.load(), ~0u);  // 30 ms have not passed on the frozen clock
    TestClock::Advance(30);
    const bool ended = zmtest::WaitUntil([&] { return r.load() != ~0u; });
    if (!ended) TestClock::Advance(1000);  // lets the sleeper end so that the test can
    sleeper.join();
    EXPECT_TRUE(waiting);
    EXPECT_TRUE(ended);
    EXPECT_EQ(r.load(), WTHREAD_WAIT_TIMEOUT);
    EXPECT_EQ(w.WaitForThreadExit(0), WTHREAD_WAIT_TIMEOUT);
    EXPECT_TRUE(w.running.load());  // the unlimited wait inside the body goes on
    w.StopThread();
    EXPECT_FALSE(w.running.load());
}

namespace {
std::atomic<bool> g_bodyEntered{false};
std::atomic<bool> g_bodyEnded{false};

// A subclass that forgets to stop its thread in its own destructor. Once running, its body
// only touches the base part, which the base destructor keeps alive until the join.
class ForgetfulWorker : public WThread {
public:
    uint32_t ThreadProcEx() override {
        WThread* base = this;
        g_bodyEntered = true;
        while (base->WaitForThreadMsg(WTHREAD_WAIT_INFINITE, nullptr) != WTHREAD_WAIT_STOP) {
        }
        g_bodyEnded = true;
        return 0;
    }
};
}  // namespace

TEST(WThread, DestructorStopsAndJoinsARunningThread) {
    g_bodyEntered = false;
    g_bodyEnded = false;
    auto* w = new ForgetfulWorker;
    ASSERT_TRUE(w->StartThread());
    ASSERT_TRUE(zmtest::WaitUntil([] { return g_bodyEntered.load(); }));
    for (int i = 0; i < 50; ++i) w->PostThreadMessage(1, 0, 0);
    delete w;  // no StopThread: the destructor must not leave the thread running
    EXPECT_TRUE(g_bodyEnded.load());
}

TEST(WThread, AutoDeleteWorkerDeletesItselfWhenItsBodyEnds) {
    static std::atomic<int> destroyed{0};
    class Once : public WThread {
    public:
        ~Once() override { ++destroyed; }
        uint32_t ThreadProcEx() override { return 3; }
    };
    destroyed = 0;
    auto* o = new Once;
    o->SetAutoDelete(true);
    ASSERT_TRUE(o->StartThread());
    EXPECT_TRUE(zmtest::WaitUntil([&] { return destroyed.load() == 1; }));
}

TEST(WBaseNotify, CallbackModeDeliversThroughTheThreadNotify) {
    WThread t;
    WBASE_NOTIFY n{};
    t.GetThreadMsgNotify(n, 300);
    EXPECT_EQ(n.nNotifyMode, WBASE_NOTIFYMODE_CALLBACK);
    EXPECT_EQ(n.nMsgID, 300u);
    ASSERT_TRUE(DeliverNotify(&n, 7, 9));
    WBASE_MSG m{};
    ASSERT_TRUE(t.PeekMessage(&m));
    EXPECT_EQ(m.nMsgID, 300u);
    EXPECT_EQ(m.wParam, 7u);
    EXPECT_EQ(m.lParam, 9);

    // A full queue is a failed delivery.
    for (uint32_t i = 0; i < WTHREAD_QUEUE_CAPACITY; ++i) ASSERT_TRUE(t.PostThreadMessage(1, 0, 0));
    EXPECT_FALSE(DeliverNotify(&n, 1, 1));
}

namespace {
struct CallRecord {
    uint32_t msg = 0;
    uint64_t event = 0;
    int64_t source = 0;
    uint32_t reserved = 99;
    uint64_t user = 0;
};
CallRecord g_call;
int g_result = 0;
int RecordCall(uint32_t msg, uint64_t event, int64_t source, uint32_t reserved, uint64_t user) {
    g_call = {msg, event, source, reserved, user};
    return g_result;
}
}  // namespace

TEST(WBaseNotify, DeliveryResultFollowsModeTargetAndBitZero) {
    WBASE_NOTIFY cb{};
    cb.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    cb.pCallback = &RecordCall;
    cb.nMsgID = 12;
    cb.dwUserData = 0xABCDEF0123ull;

    struct Case {
        int callbackResult;
        bool delivered;
    } cases[] = {{1, true}, {3, true}, {0, false}, {2, false}, {-1, true}};
    for (const Case& c : cases) {
        g_result = c.callbackResult;
        g_call = {};
        EXPECT_EQ(DeliverNotify(&cb, 4100, -5), c.delivered) << c.callbackResult;
        EXPECT_EQ(g_call.msg, 12u);
        EXPECT_EQ(g_call.event, 4100u);
        EXPECT_EQ(g_call.source, -5);
        EXPECT_EQ(g_call.reserved, 0u);
        EXPECT_EQ(g_call.user, 0xABCDEF0123ull);
    }

    g_result = 1;
    WBASE_NOTIFY noCallback = cb;
    noCallback.pCallback = nullptr;
    WBASE_NOTIFY otherMode = cb;
    otherMode.nNotifyMode = 4;
    WBASE_NOTIFY noQueue{};
    noQueue.nNotifyMode = WBASE_NOTIFYMODE_MSGQUEUE;
    noQueue.msgQueue.nQueueID = -1;
    noQueue.msgQueue.nMsgType = 1;
    g_call = {};
    EXPECT_FALSE(DeliverNotify(nullptr, 1, 1));
    EXPECT_FALSE(DeliverNotify(&noCallback, 1, 1));
    EXPECT_FALSE(DeliverNotify(&otherMode, 1, 1));
    EXPECT_FALSE(DeliverNotify(&noQueue, 1, 1));
    EXPECT_EQ(g_call.msg, 0u);  // none of them called anything
}

TEST(WBaseNotify, MessageQueueModeSendsEventAndSourceWithoutBlocking) {
    int qid = msgget(IPC_PRIVATE, IPC_CREAT | 0600);
    if (qid < 0) GTEST_SKIP() << "System V message queues unavailable: " << std::strerror(errno);
    struct Remover {
        int id;
        ~Remover() { msgctl(id, IPC_RMID, nullptr); }
    } remover{qid};

    WBASE_NOTIFY n{};
    n.nNotifyMode = WBASE_NOTIFYMODE_MSGQUEUE;
    n.msgQueue.nQueueID = qid;
    n.msgQueue.nMsgType = 17;
    ASSERT_TRUE(DeliverNotify(&n, static_cast<uint64_t>(-3), 0x1122334455667788ll));

    struct {
        long type;
        char text[64];
    } buf{};
    ssize_t len = msgrcv(qid, &buf, sizeof(buf.text), 0, IPC_NOWAIT);
    ASSERT_EQ(len, static_cast<ssize_t>(WBASE_NOTIFY_MSGTEXT_LEN));
    EXPECT_EQ(buf.type, 17);
    int64_t ev;
    uint64_t src;
    std::memcpy(&ev, buf.text, 8);
    std::memcpy(&src, buf.text + 8, 8);
    EXPECT_EQ(ev, -3);
    EXPECT_EQ(src, 0x1122334455667788ull);

    // A message type the kernel refuses (must be positive) is a failed delivery, not a block.
    n.msgQueue.nMsgType = 0;
    EXPECT_FALSE(DeliverNotify(&n, 1, 1));
    // A full queue fails at once instead of blocking the notifying thread.
    msqid_ds ds{};
    ASSERT_EQ(msgctl(qid, IPC_STAT, &ds), 0);
    n.msgQueue.nMsgType = 1;
    size_t fits = ds.msg_qbytes / WBASE_NOTIFY_MSGTEXT_LEN;
    for (size_t i = 0; i < fits; ++i) ASSERT_TRUE(DeliverNotify(&n, i, 0)) << i;
    EXPECT_FALSE(DeliverNotify(&n, 0, 0));
}
