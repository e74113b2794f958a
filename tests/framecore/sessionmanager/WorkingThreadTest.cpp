// Working threads: draining socket queues into the callback, the free flag, pausing, unknown
// messages, TCP events inside a send batch, and the rule that spreads UDP sessions over up to
// four threads.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "framecore/base/WThread.h"
#include "framecore/base/WTime.h"
#include "framecore/sessionmanager/SessionEvent.h"
#include "framecore/sessionmanager/WorkingThread.h"
#include "framecore/wnetwork/WTcpSock.h"
#include "tests/framecore/sessionmanager/FakeNetwork.h"
#include "tests/support/TestSupport.h"

using sesstest::FakeNetwork;

namespace {

class RecordingCallback : public INetworkMsgCallback {
public:
    struct Seen {
        bool udp;
        uint32_t sock;
        uint32_t kind;
        pthread_t thread;
        bool inSendBatch;  // the thread held a TCP send batch
    };
    uint32_t OnUdpNetworkMsg(uint32_t sock, WNET_EVENT* e, bool* free) override { return Record(true, sock, e, free); }
    uint32_t OnTcpNetworkMsg(uint32_t sock, WNET_EVENT* e, bool* free) override { return Record(false, sock, e, free); }

    std::vector<Seen> Events() {
        std::lock_guard<std::mutex> g(lock);
        return seen;
    }
    // Events of this kind are kept by the callback (not given back by the thread).
    uint32_t keepKind = 0;
    std::vector<WNET_EVENT*> kept;
    // Set, the callback pauses this thread while it handles an event.
    std::atomic<CWorkingThread*> pauseOnRecord{nullptr};

private:
    uint32_t Record(bool udp, uint32_t sock, WNET_EVENT* e, bool* free) {
        std::lock_guard<std::mutex> g(lock);
        seen.push_back(Seen{udp, sock, e->nEventType, pthread_self(), WNET_NETWORK::TcpSendBatch::Open()});
        *free = e->nEventType != keepKind;
        if (!*free) kept.push_back(e);
        if (CWorkingThread* t = pauseOnRecord.load()) t->Pause(true);
        return 0;
    }
    std::mutex lock;
    std::vector<Seen> seen;
};

struct WorkingThreadFixture : ::testing::Test {
    FakeNetwork net;
    RecordingCallback cb;
    WBASELIB::WElementAllocator<WBASE_MSG> pool{100};

    void TearDown() override {
        for (WNET_EVENT* e : cb.kept) net.UDP_FreeMsg(0, e);
    }
};

// TCP events are handled inside a send batch, so that the answers to a drained run of
// messages leave together; UDP events are not.
TEST_F(WorkingThreadFixture, OneNotificationDrainsTheSocketInOrderOnItsThread) {
    CWorkingThreadManager mgr;
    ASSERT_TRUE(mgr.Start(&net, &cb, &pool));

    net.QueueEvent(7, WNET_EVENT_UDP_RECV_COMPLETE, "a");
    net.QueueEvent(7, WNET_EVENT_UDP_CLOSED);
    net.QueueEvent(7, WNET_EVENT_UDP_RECV_COMPLETE, "b");
    net.QueueEvent(300, WNET_EVENT_TCP_CONNECTED);
    net.QueueEvent(300, WNET_EVENT_TCP_RECV_COMPLETE, "x");
    cb.keepKind = WNET_EVENT_UDP_CLOSED;

    WBASE_NOTIFY udp, tcp;
    uint16_t slot = 99;
    mgr.GetNotify(tcp, udp, &slot);
    EXPECT_EQ(slot, 0);
    // What the socket layer does for a socket that has events: one notification each.
    ASSERT_TRUE(WBASELIB::DeliverNotify(&udp, WNET_EVENT_UDP_RECV_COMPLETE, 7));
    ASSERT_TRUE(WBASELIB::DeliverNotify(&tcp, WNET_EVENT_TCP_CONNECTED, 300));

    ASSERT_TRUE(zmtest::WaitUntil([&] { return cb.Events().size() == 5; }));
    auto seen = cb.Events();
    std::vector<uint32_t> udpKinds, tcpKinds;
    for (const auto& s : seen) {
        if (s.udp) {
            EXPECT_EQ(s.sock, 7u);
            EXPECT_EQ(s.thread, mgr.UdpThread(0).GetThreadID());
            EXPECT_FALSE(s.inSendBatch);
            udpKinds.push_back(s.kind);
        } else {
            EXPECT_EQ(s.sock, 300u);
            EXPECT_EQ(s.thread, mgr.TcpThread().GetThreadID());
            EXPECT_TRUE(s.inSendBatch);
            tcpKinds.push_back(s.kind);
        }
    }
    EXPECT_EQ(udpKinds, (std::vector<uint32_t>{WNET_EVENT_UDP_RECV_COMPLETE, WNET_EVENT_UDP_CLOSED,
                                               WNET_EVENT_UDP_RECV_COMPLETE}));
    EXPECT_EQ(tcpKinds, (std::vector<uint32_t>{WNET_EVENT_TCP_CONNECTED, WNET_EVENT_TCP_RECV_COMPLETE}));
    // The kept event is not given back; all others are.
    ASSERT_TRUE(zmtest::WaitUntil([&] { return net.Freed() == 4; }));
    EXPECT_EQ(cb.kept.size(), 1u);
    mgr.Stop();
}

TEST_F(WorkingThreadFixture, UnknownMessagesAreConsumedWithoutEffect) {
    CWorkingThread t;
    ASSERT_TRUE(t.Start(&net, &cb, &pool));
    net.QueueEvent(5, WNET_EVENT_UDP_RECV_COMPLETE, "z");
    ASSERT_TRUE(t.PostThreadMessage(555, 0, 5));
    ASSERT_TRUE(zmtest::WaitUntil([&] { return t.UnknownMsgCount() == 1; }));
    EXPECT_TRUE(cb.Events().empty());
    EXPECT_EQ(net.Queued(5), 1u);
    // The thread still serves real messages afterwards.
    ASSERT_TRUE(t.PostThreadMessage(WORKING_MSG_UDP_EVENT, 0, 5));
    ASSERT_TRUE(zmtest::WaitUntil([&] { return cb.Events().size() == 1; }));
    t.Stop();
}

TEST_F(WorkingThreadFixture, PausedThreadHoldsAfterTheMessageItHandledAndStopEndsIt) {
    CWorkingThread t;
    ASSERT_TRUE(t.Start(&net, &cb, &pool));
    t.Pause(true);
    net.QueueEvent(1, WNET_EVENT_UDP_RECV_COMPLETE, "1");
    net.QueueEvent(2, WNET_EVENT_UDP_RECV_COMPLETE, "2");
    ASSERT_TRUE(t.PostThreadMessage(WORKING_MSG_UDP_EVENT, 0, 1));
    ASSERT_TRUE(t.PostThreadMessage(WORKING_MSG_UDP_EVENT, 0, 2));
    ASSERT_TRUE(zmtest::WaitUntil([&] { return cb.Events().size() == 1; }));
    WBASELIB::Sleep(60);
    EXPECT_EQ(cb.Events().size(), 1u);
    EXPECT_EQ(net.Queued(2), 1u);
    t.Pause(false);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return cb.Events().size() == 2; }));

    // Stop also ends a thread that is paused. The callback pauses it while it handles the
    // next message, so the pause cannot land before the thread has finished the last one.
    cb.pauseOnRecord = &t;
    net.QueueEvent(1, WNET_EVENT_UDP_RECV_COMPLETE, "3");
    ASSERT_TRUE(t.PostThreadMessage(WORKING_MSG_UDP_EVENT, 0, 1));
    ASSERT_TRUE(zmtest::WaitUntil([&] { return cb.Events().size() == 3; }));
    EXPECT_TRUE(t.IsPaused());
    t.Stop();
    EXPECT_FALSE(t.IsStarted());
    EXPECT_FALSE(t.IsPaused());
}

TEST_F(WorkingThreadFixture, StartNeedsEveryArgument) {
    CWorkingThread t;
    EXPECT_FALSE(t.Start(nullptr, &cb, &pool));
    EXPECT_FALSE(t.Start(&net, nullptr, &pool));
    EXPECT_FALSE(t.Start(&net, &cb, nullptr));
    EXPECT_FALSE(t.IsStarted());
    t.Stop();  // nothing to stop
    CWorkingThreadManager mgr;
    EXPECT_FALSE(mgr.Start(&net, nullptr, &pool));
}

// Stands for sessions whose application takes its events on a thread of its own: each TCP
// event it is handed makes three notifications to that thread, under the layer's hold as a
// session makes them; a fourth kind of notify calls back at once (an application taking
// events on the layer's thread). At every event it records what the application's thread has
// been posted so far.
class NotifyingCallback : public INetworkMsgCallback {
public:
    struct Seen {
        uint32_t event;                 // events handled before this one
        std::vector<int64_t> arrived;   // posted to the application thread meanwhile, in order
    };
    WBASELIB::WThread app;  // never started: its queue only collects
    WBASE_NOTIFY appNotify{};
    WBASE_NOTIFY direct{};
    uint32_t directAtEvent = 0xFFFFFFFFu;
    std::vector<Seen> seen;
    std::vector<int64_t> arrivedBeforeDirect;
    bool directCalled = false;

    NotifyingCallback() {
        app.GetThreadMsgNotify(appNotify, 300);
        direct.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        direct.pCallback = &NotifyingCallback::Direct;
        direct.dwUserData = reinterpret_cast<uint64_t>(this);
    }
    // What the application's thread has been posted since the last look, in order.
    std::vector<int64_t> Take() {
        std::vector<int64_t> out;
        WBASE_MSG m{};
        while (app.PeekMessage(&m)) out.push_back(static_cast<int64_t>(m.wParam) * 1000 + m.lParam);
        return out;
    }
    uint32_t OnUdpNetworkMsg(uint32_t, WNET_EVENT*, bool* free) override {
        *free = true;
        return 0;
    }
    uint32_t OnTcpNetworkMsg(uint32_t, WNET_EVENT*, bool* free) override {
        *free = true;
        const uint32_t k = static_cast<uint32_t>(seen.size());
        seen.push_back(Seen{k, Take()});
        zmsession::NotifyHold hold;
        for (int32_t i = 0; i < 3; ++i) zmsession::NotifyApplication(appNotify, static_cast<uint16_t>(i), int32_t(k));
        if (k == directAtEvent) zmsession::NotifyApplication(direct, 7, int32_t(k));
        return 0;
    }

private:
    static int Direct(uint32_t, uint64_t, int64_t, uint32_t, uint64_t self) {
        auto* cb = reinterpret_cast<NotifyingCallback*>(self);
        cb->directCalled = true;
        cb->arrivedBeforeDirect = cb->Take();
        return 1;
    }
};

std::vector<int64_t> Made(uint32_t fromEvent, uint32_t toEvent) {
    std::vector<int64_t> out;
    for (uint32_t k = fromEvent; k < toEvent; ++k)
        for (int64_t i = 0; i < 3; ++i) out.push_back(int64_t(k) * 1000 + i);
    return out;
}

// A drain of a socket's events hands an application that takes its events on its own thread
// the notifications of a run of events together (one post and at most one wake-up for the
// run, not one per event), in the order they were made, at the latest after every
// kEventsPerHandOff events and at the end of the drain; a notification of another kind made
// meanwhile comes after those made before it. Per number of events in the drain.
TEST_F(WorkingThreadFixture, DrainHandsTheApplicationThreadItsNotificationsInRuns) {
    constexpr uint32_t kRun = CWorkingThread::kEventsPerHandOff;
    static_assert(kRun > 2, "runs of one event are posts per event");
    for (uint32_t events : {1u, kRun - 1, kRun, 2 * kRun + 3}) {
        SCOPED_TRACE(testing::Message() << events << " events");
        NotifyingCallback ncb;
        CWorkingThread t;
        ASSERT_TRUE(t.Start(&net, &ncb, &pool));
        for (uint32_t k = 0; k < events; ++k) net.QueueEvent(300, WNET_EVENT_TCP_RECV_COMPLETE, "x");
        t.ProcessTcpMsg(300);
        ASSERT_EQ(ncb.seen.size(), events);
        std::vector<int64_t> all;
        for (const auto& s : ncb.seen) {
            // Nothing reaches the application's thread within a run; each run whole at its end.
            const std::vector<int64_t> expected =
                (s.event > 0 && s.event % kRun == 0) ? Made(s.event - kRun, s.event) : std::vector<int64_t>{};
            EXPECT_EQ(s.arrived, expected) << "at event " << s.event;
            all.insert(all.end(), s.arrived.begin(), s.arrived.end());
        }
        const std::vector<int64_t> rest = ncb.Take();
        EXPECT_EQ(rest, Made(events - (events % kRun == 0 ? kRun : events % kRun), events));
        all.insert(all.end(), rest.begin(), rest.end());
        EXPECT_EQ(all, Made(0, events));
        EXPECT_EQ(zmsession::NotifyBatch::Pending(), 0u);
        t.Stop();
    }
    // A notification of another kind made within a run comes after the posts made before it,
    // which it finds queued; the run's later posts follow at its end.
    NotifyingCallback ncb;
    ncb.directAtEvent = 1;
    CWorkingThread t;
    ASSERT_TRUE(t.Start(&net, &ncb, &pool));
    for (uint32_t k = 0; k < 3; ++k) net.QueueEvent(300, WNET_EVENT_TCP_RECV_COMPLETE, "x");
    t.ProcessTcpMsg(300);
    ASSERT_EQ(ncb.seen.size(), 3u);
    for (const auto& s : ncb.seen) EXPECT_TRUE(s.arrived.empty()) << "at event " << s.event;
    EXPECT_TRUE(ncb.directCalled);
    EXPECT_EQ(ncb.arrivedBeforeDirect, Made(0, 2));
    EXPECT_EQ(ncb.Take(), Made(2, 3));
    t.Stop();
}

// Slot choice: sessions per started thread above 20 start the next thread; the first empty set
// wins, else the smallest set below 1000 (first on ties), else slot 0.
TEST_F(WorkingThreadFixture, UdpSlotChoiceAndThreadGrowth) {
    struct Case {
        const char* name;
        uint32_t sessionCountForThreads;  // drives the number of started threads
        std::vector<size_t> setSizes;     // sessions registered per slot before the choice
        uint32_t sessionCount;            // count at the time of the choice
        uint16_t expectSlot;
        uint32_t expectThreads;
    };
    const Case cases[] = {
        {"21 sessions on one thread start slot 1, which is empty", 0, {21}, 21, 1, 2},
        {"20 sessions on one thread start nothing", 0, {20}, 20, 0, 1},
        {"empty slot 1 wins", 21, {3, 0}, 0, 1, 2},
        {"equal sets: the first", 21, {2, 2}, 0, 0, 2},
        {"smallest set, first on ties", 42, {5, 1, 1}, 0, 1, 3},
        {"every set full: slot 0", 21, {1000, 1000}, 0, 0, 2},
        {"full set skipped for a smaller one", 21, {1000, 999}, 0, 1, 2},
        {"never more than four threads", 200, {60, 60, 60, 60}, 240, 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CWorkingThreadManager mgr;
        ASSERT_TRUE(mgr.Start(&net, &cb, &pool));
        WBASE_NOTIFY n;
        uint16_t slot = 0;
        if (c.sessionCountForThreads) {
            mgr.SetSessionCount(c.sessionCountForThreads);
            for (int i = 0; i < 4; ++i) mgr.GetUdpNotify(n, &slot);
        }
        uint16_t id = 1;
        for (size_t s = 0; s < c.setSizes.size(); ++s)
            for (size_t k = 0; k < c.setSizes[s]; ++k) mgr.UpdateRefSessionCount(uint16_t(s), id++, true);
        mgr.SetSessionCount(c.sessionCount);
        mgr.GetUdpNotify(n, &slot);
        EXPECT_EQ(slot, c.expectSlot);
        EXPECT_EQ(mgr.GetStartedUdpThreads(), c.expectThreads);
        EXPECT_TRUE(mgr.UdpThread(slot).IsStarted());
        // The notify posts to the chosen slot's thread.
        WBASE_NOTIFY own;
        mgr.UdpThread(slot).GetUdpNotify(own);
        EXPECT_EQ(n.dwUserData, own.dwUserData);
        EXPECT_EQ(n.nMsgID, WORKING_MSG_UDP_EVENT);
        mgr.Stop();
    }
}

TEST_F(WorkingThreadFixture, SessionSetsFollowRegistrationAndRemoval) {
    CWorkingThreadManager mgr;
    ASSERT_TRUE(mgr.Start(&net, &cb, &pool));
    mgr.UpdateRefSessionCount(4, 10, true);  // no such slot
    for (uint16_t s = 0; s < 4; ++s) EXPECT_EQ(mgr.GetSlotSessionCount(s), 0u);
    mgr.UpdateRefSessionCount(0, 10, true);
    mgr.UpdateRefSessionCount(1, 11, true);
    mgr.UpdateRefSessionCount(0, 11, false);  // removed from whichever set holds it
    EXPECT_EQ(mgr.GetSlotSessionCount(0), 1u);
    EXPECT_EQ(mgr.GetSlotSessionCount(1), 0u);
    mgr.UpdateRefSessionCount(0, 99, false);  // unknown: nothing
    EXPECT_EQ(mgr.GetSlotSessionCount(0), 1u);

    // Several sessions created before any is registered all go to the same slot.
    WBASE_NOTIFY n;
    uint16_t a = 9, b = 9;
    mgr.UpdateRefSessionCount(0, 10, false);
    mgr.GetUdpNotify(n, &a);
    mgr.GetUdpNotify(n, &b);
    EXPECT_EQ(a, b);
    // A started slot stays up after its set empties, until Stop.
    mgr.SetSessionCount(21);
    mgr.GetUdpNotify(n, &a);
    EXPECT_EQ(mgr.GetStartedUdpThreads(), 2u);
    mgr.SetSessionCount(0);
    mgr.GetUdpNotify(n, &a);
    EXPECT_TRUE(mgr.UdpThread(1).IsStarted());
    mgr.Stop();
    EXPECT_FALSE(mgr.UdpThread(1).IsStarted());
    EXPECT_FALSE(mgr.TcpThread().IsStarted());
}

// A session's notification is resolved when it is posted, not when it is made: held (by a
// NotifyHold, or gathered by a drain's NotifyBatch) it goes to the notify its target names
// then, and is dropped once the target was closed, also when it was opened anew meanwhile
// (the next session on the same object). One made after the change goes the same way. Per
// way of holding and per change made while held.
TEST(NotifyTargetTest, HeldNotificationGoesWhereItsTargetPointsWhenPosted) {
    enum class Change { None, SetNotify, Close, CloseAndReopen };
    struct Case {
        const char* name;
        Change change;
        std::vector<uint64_t> first, second;  // events posted to each thread
    } cases[] = {
        {"unchanged", Change::None, {10, 11, 12}, {}},
        {"notify changed", Change::SetNotify, {}, {10, 11, 12}},
        {"closed", Change::Close, {}, {}},
        {"closed and reopened", Change::CloseAndReopen, {12}, {}},
    };
    for (bool batch : {false, true}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << k.name << (batch ? ", in a drain" : ", held"));
            WBASELIB::WThread first, second;  // never started: their queues only collect
            WBASE_NOTIFY n1{}, n2{};
            first.GetThreadMsgNotify(n1, 5);
            second.GetThreadMsgNotify(n2, 5);
            zmsession::NotifyTarget target;
            target.Open(n1);
            auto change = [&] {
                if (k.change == Change::SetNotify) target.Change(n2);
                if (k.change == Change::Close || k.change == Change::CloseAndReopen) target.Close();
                if (k.change == Change::CloseAndReopen) target.Open(n1);
            };
            {
                std::unique_ptr<zmsession::NotifyBatch> drain(batch ? new zmsession::NotifyBatch : nullptr);
                {
                    zmsession::NotifyHold hold;
                    EXPECT_TRUE(zmsession::NotifyApplication(target, 9, 10));
                    EXPECT_TRUE(zmsession::NotifyApplication(target, 9, 11));
                    if (!batch) change();
                }
                if (batch) {
                    EXPECT_EQ(zmsession::NotifyBatch::Pending(), 2u);
                    change();
                }
            }
            EXPECT_TRUE(zmsession::NotifyApplication(target, 9, 12));
            auto posted = [](WBASELIB::WThread& t) {
                std::vector<uint64_t> out;
                WBASE_MSG m{};
                while (t.PeekMessage(&m)) {
                    EXPECT_EQ(m.lParam, 9);
                    out.push_back(m.wParam);
                }
                return out;
            };
            EXPECT_EQ(posted(first), k.first);
            EXPECT_EQ(posted(second), k.second);
        }
    }
}

}  // namespace

// Closing a session or changing its notify waits only for the posts under way, however many
// threads keep posting notifications of other sessions meanwhile (working threads draining
// busy sockets): a close called from the application's UI thread must not stall behind them.
// The posters stop after a few seconds whatever happens, so that a close that cannot get
// through ends the test with a failure instead of hanging it.
TEST(NotifyTargetTest, CloseAndChangeGetThroughWhileOtherSessionsPostWithoutPause) {
    using Clock = std::chrono::steady_clock;
    constexpr int kPosters = 8;
    constexpr int kCycles = 100;
    WBASELIB::WThread app, other;  // never started: a drainer empties their queues
    WBASE_NOTIFY appNotify{}, otherNotify{};
    app.GetThreadMsgNotify(appNotify, 5);
    other.GetThreadMsgNotify(otherNotify, 5);
    std::vector<std::unique_ptr<zmsession::NotifyTarget>> busy;
    for (int i = 0; i < kPosters; ++i) {
        busy.push_back(std::make_unique<zmsession::NotifyTarget>());
        busy.back()->Open(appNotify);
    }
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(5);
    std::atomic<bool> stop{false};
    std::atomic<int> running{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kPosters; ++i) {
        threads.emplace_back([&, i] {
            ++running;
            while (!stop.load(std::memory_order_relaxed) && Clock::now() < giveUp)
                zmsession::NotifyApplication(*busy[i], static_cast<uint16_t>(100 + i), 1);
        });
    }
    threads.emplace_back([&] {
        WBASE_MSG m{};
        while (!stop.load() && Clock::now() < giveUp) {
            while (app.PeekMessage(&m)) {
            }
            while (other.PeekMessage(&m)) {
            }
            std::this_thread::yield();
        }
    });
    while (running.load() < kPosters) std::this_thread::yield();
    zmsession::NotifyTarget target;
    Clock::duration longest{};
    int cycles = 0;
    for (; cycles < kCycles && Clock::now() < giveUp; ++cycles) {
        const Clock::time_point t0 = Clock::now();
        target.Open(appNotify);
        target.Change(otherNotify);
        target.Close();
        longest = std::max(longest, Clock::now() - t0);
    }
    const bool before = Clock::now() < giveUp;
    stop = true;
    for (std::thread& t : threads) t.join();
    EXPECT_TRUE(before) << "only " << cycles << " of " << kCycles << " cycles before the posters stopped";
    EXPECT_EQ(cycles, kCycles);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count(), 1000);
}
