#include <gtest/gtest.h>

#include <sys/ipc.h>
#include <sys/msg.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"
#include "framecore/base/WTime.h"
#include "framecore/framework/FrameLog.h"
#include "framecore/framework/TimerManager.h"

namespace {

struct Fired {
    uint32_t msgID;
    uint64_t timerId;
    int64_t extra;
    uint64_t user;
};
std::vector<Fired> g_fired;
std::vector<std::string> g_log;
int g_result = 1;

int Record(uint32_t msgID, uint64_t event, int64_t source, uint32_t, uint64_t user) {
    g_fired.push_back({msgID, event, source, user});
    return g_result;
}

void CaptureLog(int, const char*, int, const char* text) { g_log.push_back(text); }

ZbTimerNotify CallbackNotify(uint64_t user, uint64_t extra = 0) {
    ZbTimerNotify z;
    z.nNotifyMode = ZBTIMER_NOTIFY_CALLBACK;
    z.pCallback = Record;
    z.nMsgID = 300;
    z.dwUserData = user;
    z.qwExtraParam = extra;
    return z;
}

// The wheel driven by hand on a frozen test clock; no timer thread.
class TimerWheelTest : public ::testing::Test {
protected:
    void SetUp() override {
        WBASELIB::TestClock::Install(true);
        g_fired.clear();
        g_log.clear();
        g_result = 1;
        m_prevSink = FRAMEWORKSDK::SetFrameLogSink(CaptureLog);
        m_mgr = new TimerManager;
        m_mgr->NonDelegatingAddRef();
        m_mgr->SetCurrentPosition();
        m_mgr->SetTimeOutCallback(TimerManager::CTimerOutCallBack);
    }
    void TearDown() override {
        m_mgr->NonDelegatingRelease();
        FRAMEWORKSDK::SetFrameLogSink(m_prevSink);
        WBASELIB::TestClock::Uninstall();
    }
    // Moves the clock and runs one pass of the wheel.
    void Step(uint64_t ms) {
        WBASELIB::TestClock::Advance(ms);
        m_mgr->Advance();
    }
    size_t FiredFor(uint64_t user) const {
        size_t n = 0;
        for (const Fired& f : g_fired) n += f.user == user;
        return n;
    }

    FRAMEWORKSDK::PFN_FrameLogSink m_prevSink = nullptr;
    TimerManager* m_mgr = nullptr;
};

TEST_F(TimerWheelTest, StartRefusesOutOfRangeArguments) {
    auto timer = m_mgr->CreateTimer();
    ASSERT_TRUE(timer);
    ZbTimerNotify n = CallbackNotify(1);
    struct Case {
        uint32_t mode, ms;
        bool ok;
    };
    const Case cases[] = {{1, 5, false},       {1, 9, false},        {1, 10, true}, {0, 5, true},
                          {2, 100, false},     {0, 2621430, true},   {0, 2621440, false},
                          {1, 2621430, true},  {1, 0xFFFFFFFF, false}};
    for (const Case& c : cases) EXPECT_EQ(timer->Start(c.mode, c.ms, &n), c.ok) << c.mode << "/" << c.ms;
    EXPECT_FALSE(timer->Start(0, 100, nullptr));
    EXPECT_TRUE(timer->IsRunning());
    EXPECT_TRUE(timer->Stop());
    EXPECT_FALSE(timer->Stop());
    EXPECT_FALSE(timer->IsRunning());
}

TEST_F(TimerWheelTest, OneShotAndPeriodicTiming) {
    auto zero = m_mgr->CreateTimer();
    auto shot = m_mgr->CreateTimer();
    auto tick = m_mgr->CreateTimer();
    ZbTimerNotify n0 = CallbackNotify(0), n1 = CallbackNotify(1), n2 = CallbackNotify(2, 99);
    ASSERT_TRUE(zero->Start(0, 5, &n0));
    ASSERT_TRUE(shot->Start(0, 50, &n1));
    ASSERT_TRUE(tick->Start(1, 10, &n2));

    m_mgr->Advance();  // no time passed: the 0-tick timer is due on this pass
    EXPECT_EQ(FiredFor(0), 1u);
    EXPECT_FALSE(zero->IsRunning());
    EXPECT_EQ(FiredFor(2), 0u);

    Step(10);
    EXPECT_EQ(FiredFor(2), 1u);
    Step(20);  // one pass over two buckets still fires the 10 ms timer on each
    EXPECT_EQ(FiredFor(2), 3u);
    EXPECT_EQ(FiredFor(1), 0u);
    Step(20);
    EXPECT_EQ(FiredFor(1), 1u);  // 50 ms
    EXPECT_FALSE(shot->IsRunning());
    Step(100);
    EXPECT_EQ(FiredFor(1), 1u);
    EXPECT_EQ(FiredFor(2), 15u);
    EXPECT_TRUE(tick->IsRunning());

    const Fired& f = g_fired.back();
    EXPECT_EQ(f.msgID, 300u);
    EXPECT_TRUE(tick->IsTimer(static_cast<uint32_t>(f.timerId)));
    EXPECT_EQ(f.timerId >> 24, 0xFFu);
    EXPECT_EQ(f.extra, 99);
}

TEST_F(TimerWheelTest, ClockStepReanchorsInsteadOfFiringEverything) {
    auto tick = m_mgr->CreateTimer();
    auto later = m_mgr->CreateTimer();
    ZbTimerNotify n1 = CallbackNotify(1), n2 = CallbackNotify(2);
    ASSERT_TRUE(tick->Start(1, 100, &n1));
    ASSERT_TRUE(later->Start(0, 5000, &n2));

    Step(1000);  // ordinary elapsed time (below 2 s): everything in between fires
    EXPECT_EQ(FiredFor(1), 10u);

    uint32_t pos = m_mgr->GetCurrentPosition();
    Step(10000);  // a step of 10 s
    EXPECT_EQ(FiredFor(1), 10u);
    EXPECT_EQ(FiredFor(2), 0u);
    EXPECT_EQ(m_mgr->GetCurrentPosition(), pos);

    // Time goes on from the re-anchored position.
    Step(100);
    EXPECT_EQ(FiredFor(1), 11u);
    for (int i = 0; i < 39; ++i) Step(100);
    EXPECT_EQ(FiredFor(1), 50u);
    EXPECT_EQ(FiredFor(2), 1u);  // 5000 ms of wheel time after its start
}

TEST_F(TimerWheelTest, SlotsRunOutAndComeBack) {
    std::vector<std::shared_ptr<IZbTimer>> timers;
    for (int i = 0; i < 20000; ++i) {
        timers.push_back(m_mgr->CreateTimer());
        ASSERT_TRUE(timers.back()) << i;
    }
    EXPECT_FALSE(m_mgr->CreateTimer());
    WBASE_NOTIFY n{};
    n.nNotifyMode = 5;
    n.pCallback = Record;
    EXPECT_EQ(m_mgr->AddTimer(100, &n), 0u);
    EXPECT_EQ(m_mgr->GetFreeSlotCount(), 0);

    m_mgr->ReleaseTimer(timers[123]);
    EXPECT_FALSE(timers[123]);
    EXPECT_EQ(m_mgr->GetFreeSlotCount(), 1);
    auto again = m_mgr->CreateTimer();
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->IsTimer(0xFF000000u + 123));
    timers.clear();
    again.reset();
    EXPECT_EQ(m_mgr->GetFreeSlotCount(), 20000);
}

TEST_F(TimerWheelTest, GroupRows) {
    struct Refused {
        uint32_t row, count;
    };
    for (const Refused& r : {Refused{200, 1}, Refused{0, 0}, Refused{5, 60001}, Refused{6, 20001}})
        EXPECT_FALSE(m_mgr->CreateGroupTimer(r.row, r.count)) << r.row << "/" << r.count;

    auto group = m_mgr->CreateGroupTimer(3, 10);
    ASSERT_TRUE(group);
    EXPECT_EQ(m_mgr->GetFreeSlotCount(), 20000 - 10);
    EXPECT_FALSE(m_mgr->CreateGroupTimer(3, 10));

    ZbTimerNotify n = CallbackNotify(7);
    EXPECT_FALSE(group->Start(10, 0, 100, &n));
    EXPECT_FALSE(group->Start(2, 1, 5, &n));
    ASSERT_TRUE(group->Start(2, 1, 100, &n));
    ASSERT_TRUE(group->Start(9, 0, 100, &n));
    EXPECT_TRUE(group->IsRunning(2));
    EXPECT_FALSE(group->IsRunning(3));
    Step(100);
    ASSERT_EQ(FiredFor(7), 2u);
    std::vector<uint32_t> ids = {static_cast<uint32_t>(g_fired[0].timerId), static_cast<uint32_t>(g_fired[1].timerId)};
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids[0], 3u * 0x1000000u + 2);
    EXPECT_EQ(ids[1], 3u * 0x1000000u + 9);
    EXPECT_TRUE(group->IsGroupTimer(ids[0]));
    EXPECT_FALSE(group->IsGroupTimer(4u * 0x1000000u + 2));
    EXPECT_EQ(group->GetTimerIndex(ids[1]), 9u);
    EXPECT_TRUE(group->Stop(2));
    EXPECT_FALSE(group->Stop(2));

    // A group member's id is not a timer RemoveTimer may free.
    EXPECT_EQ(m_mgr->RemoveTimer(ids[0]), E_UNEXPECTED);

    group->Start(2, 1, 100, &n);
    group.reset();  // releases the members, not the row
    EXPECT_EQ(m_mgr->GetFreeSlotCount(), 20000);
    EXPECT_FALSE(m_mgr->CreateGroupTimer(3, 10));
    EXPECT_TRUE(m_mgr->CreateGroupTimer(4, 10));
    Step(200);
    EXPECT_EQ(FiredFor(7), 2u);  // the released member does not fire any more
}

TEST_F(TimerWheelTest, AllocatorTimers) {
    WBASE_NOTIFY n{};
    n.nNotifyMode = 5;
    n.pCallback = Record;
    n.nMsgID = 4242;
    n.dwUserData = 77;
    EXPECT_EQ(m_mgr->AddTimer(0, &n), 0u);
    EXPECT_EQ(m_mgr->AddTimer(100, nullptr), 0u);
    EXPECT_EQ(m_mgr->AddTimer(2621440, &n), 0u);
    EXPECT_EQ(m_mgr->GetFreeSlotCount(), 20000);  // the failed start gave its slot back

    uint32_t id = m_mgr->AddTimer(50, &n);  // raised to 100 ms, periodic
    ASSERT_NE(id, 0u);
    EXPECT_EQ(id >> 24, 0xFFu);
    Step(90);
    EXPECT_TRUE(g_fired.empty());
    Step(10);
    ASSERT_EQ(g_fired.size(), 1u);
    // The caller's function gets (timer id, user data); its message id is not used.
    EXPECT_EQ(g_fired[0].msgID, id);
    EXPECT_EQ(g_fired[0].timerId, 77u);
    Step(100);
    EXPECT_EQ(g_fired.size(), 2u);

    auto object = m_mgr->CreateTimer();
    struct IdCase {
        uint32_t id;
        HRESULT expected;
    };
    const IdCase cases[] = {
        {0, E_UNEXPECTED},
        {0xFF000000u + 20000, E_UNEXPECTED},   // beyond the slots
        {0xFF000000u + 19999, E_UNEXPECTED},   // a free slot
        {0xFF000000u + 1, E_UNEXPECTED},       // a timer object's slot stays with its owner
        {id, S_OK},
        {id, E_UNEXPECTED},                    // already removed
    };
    ASSERT_TRUE(object->IsTimer(0xFF000000u + 1));
    for (const IdCase& c : cases) EXPECT_EQ(m_mgr->RemoveTimer(c.id), c.expected) << std::hex << c.id;
    Step(300);
    EXPECT_EQ(g_fired.size(), 2u);
}

struct TimerTarget : IWTimer {
    HRESULT OnTimer(uint32_t id) override {
        ids.push_back(id);
        return result;
    }
    std::vector<uint32_t> ids;
    HRESULT result = S_OK;
};

TEST_F(TimerWheelTest, DeliveryModesAndFailedDeliveries) {
    TimerTarget target;
    auto objectTimer = m_mgr->CreateTimer();
    ZbTimerNotify obj = ZbTimerNotify::ForObject(&target);
    ASSERT_TRUE(objectTimer->Start(1, 100, &obj));
    Step(100);
    ASSERT_EQ(target.ids.size(), 1u);
    EXPECT_TRUE(objectTimer->IsTimer(target.ids[0]));
    EXPECT_TRUE(g_log.empty());

    target.result = E_FAIL;
    Step(100);
    ASSERT_EQ(g_log.size(), 1u);
    uint32_t slot = target.ids[0] & 0xFFFFFF;
    EXPECT_EQ(g_log[0], "Failed to notify timer out event, Notify.nNotifyMode: 4, groupnum = 255, id_idx = " +
                            std::to_string(slot) + ", result: 0.\n");
    EXPECT_TRUE(objectTimer->IsRunning());  // a failed delivery keeps the timer running
    objectTimer->Stop();

    // Mode 6: a System V message with the timer id and the extra parameter.
    int queue = msgget(IPC_PRIVATE, IPC_CREAT | 0600);
    ASSERT_GE(queue, 0);
    auto queued = m_mgr->CreateTimer();
    ZbTimerNotify q;
    q.nNotifyMode = ZBTIMER_NOTIFY_MSGQUEUE;
    q.msgQueue.nQueueID = queue;
    q.msgQueue.nMsgType = 12;
    q.qwExtraParam = 0x1234;
    ASSERT_TRUE(queued->Start(0, 10, &q));
    Step(10);
    struct {
        long type;
        char text[64];
    } msg{};
    ssize_t got = msgrcv(queue, &msg, sizeof(msg.text), 0, IPC_NOWAIT);
    msgctl(queue, IPC_RMID, nullptr);
    ASSERT_EQ(got, 20);
    EXPECT_EQ(msg.type, 12);
    int64_t event = 0;
    uint64_t source = 0;
    std::memcpy(&event, msg.text, 8);
    std::memcpy(&source, msg.text + 8, 8);
    EXPECT_TRUE(queued->IsTimer(static_cast<uint32_t>(event)));
    EXPECT_EQ(source, 0x1234u);

    // Records that deliver nothing are logged.
    g_log.clear();
    ZbTimerNotify none;
    none.nNotifyMode = 9;
    ZbTimerNotify noQueue = q;
    noQueue.msgQueue.nQueueID = -1;
    ZbTimerNotify refused = CallbackNotify(5);
    g_result = 0;
    ASSERT_TRUE(queued->Start(0, 10, &none));
    Step(10);
    ASSERT_TRUE(queued->Start(0, 10, &noQueue));
    Step(10);
    ASSERT_TRUE(queued->Start(0, 10, &refused));
    Step(10);
    EXPECT_EQ(g_log.size(), 3u);
    EXPECT_EQ(FiredFor(5), 1u);
}

// Callbacks run with the wheel's lock held and may change timers of the same bucket.
std::shared_ptr<IZbTimer> g_victim;
std::shared_ptr<IZbTimer> g_self;
int g_selfRuns = 0;
int Mutator(uint32_t, uint64_t, int64_t, uint32_t, uint64_t user) {
    if (user == 1 && g_victim) g_victim->Stop();
    if (user == 3 && g_self) {
        ++g_selfRuns;
        ZbTimerNotify again;
        again.nNotifyMode = ZBTIMER_NOTIFY_CALLBACK;
        again.pCallback = Mutator;
        again.dwUserData = 3;
        g_self->Start(0, 0, &again);  // due in the bucket being drained
    }
    return Record(0, 0, 0, 0, user);
}

TEST_F(TimerWheelTest, CallbacksMayChangeTimersOfTheBucketBeingDrained) {
    auto first = m_mgr->CreateTimer();
    g_victim = m_mgr->CreateTimer();
    g_self = m_mgr->CreateTimer();
    ZbTimerNotify a;
    a.nNotifyMode = ZBTIMER_NOTIFY_CALLBACK;
    a.pCallback = Mutator;
    a.dwUserData = 1;
    ZbTimerNotify b = a;
    b.dwUserData = 2;
    ZbTimerNotify c = a;
    c.dwUserData = 3;
    ASSERT_TRUE(first->Start(0, 100, &a));
    ASSERT_TRUE(g_victim->Start(0, 100, &b));
    ASSERT_TRUE(g_self->Start(0, 100, &c));
    Step(100);
    EXPECT_EQ(FiredFor(1), 1u);
    EXPECT_EQ(FiredFor(2), 0u);  // stopped by the first callback before its turn
    EXPECT_EQ(g_selfRuns, 1);    // restarting itself into the same bucket waits for the next pass
    m_mgr->Advance();
    EXPECT_EQ(g_selfRuns, 2);
    g_self->Stop();
    g_victim.reset();
    g_self.reset();
}

TEST_F(TimerWheelTest, DiagnosticDumpsGoToTheFrameworkLog) {
    auto a = m_mgr->CreateTimer();
    auto group = m_mgr->CreateGroupTimer(2, 4);
    ZbTimerNotify n = CallbackNotify(1);
    ASSERT_TRUE(a->Start(1, 250, &n));
    ASSERT_TRUE(group->Start(3, 0, 120, &n));
    // The dumps go to the framework log, never to the process's standard output.
    testing::internal::CaptureStdout();
    m_mgr->PrintFreeTimerCount();
    m_mgr->PrintTimerTable();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    std::string out;
    for (const std::string& line : g_log) out += line;
    EXPECT_NE(out.find("\r\nFree Timer node num = 19995--------------\r\n"), std::string::npos);
    EXPECT_NE(out.find("\r\n  trackid  grpnum  grp-idx  timerid  len(ms)\r"), std::string::npos);
    uint32_t pos = m_mgr->GetCurrentPosition();
    char line[128];
    std::snprintf(line, sizeof(line), "  %7u  %6d  %7d  %7d  %7d\r\n", (pos + 12) % 262144, 2, 3, 4, 120);
    EXPECT_NE(out.find(line), std::string::npos) << out;
    std::snprintf(line, sizeof(line), "  %7u  %6d  %7d  %7d  %7d\r\n", (pos + 25) % 262144, 255, 0, 0, 250);
    EXPECT_NE(out.find(line), std::string::npos) << out;
}

TEST(TimerManagerServiceTest, ThreadDeliversOnTheDrivenClockAndAnswersItsInterfaces) {
    WBASELIB::TestClock::Install(true);
    auto* mgr = new TimerManager;
    mgr->NonDelegatingAddRef();

    ITimerAllocator* alloc = nullptr;
    IZbTimerManager* timers = nullptr;
    ASSERT_EQ(mgr->QueryInterface(IID_ITimerAllocator, reinterpret_cast<void**>(&alloc)), S_OK);
    ASSERT_EQ(alloc->QueryInterface(IID_IZbTimerManager, reinterpret_cast<void**>(&timers)), S_OK);

    static std::atomic<int> hits{0};
    hits = 0;
    ASSERT_TRUE(mgr->StartTimerService());
    auto t = timers->CreateTimer();
    ZbTimerNotify n;
    n.nNotifyMode = ZBTIMER_NOTIFY_CALLBACK;
    n.pCallback = [](uint32_t, uint64_t, int64_t, uint32_t, uint64_t) {
        ++hits;
        return 1;
    };
    ASSERT_TRUE(t->Start(0, 1000, &n));
    WBASELIB::TestClock::Advance(1000);
    EXPECT_TRUE(zmtest::WaitUntil([] { return hits.load() == 1; }));
    t.reset();
    mgr->StopThread();
    EXPECT_FALSE(mgr->IsStarted());

    auto late = timers->CreateTimer();
    auto lateGroup = timers->CreateGroupTimer(1, 2);
    timers->Release();
    alloc->Release();
    EXPECT_EQ(mgr->NonDelegatingRelease(), 0u);
    // Timer objects that outlive their manager are inert.
    EXPECT_FALSE(late->Start(0, 100, &n));
    EXPECT_FALSE(late->IsRunning());
    EXPECT_FALSE(lateGroup->Start(0, 0, 100, &n));
    late.reset();
    lateGroup.reset();
    WBASELIB::TestClock::Uninstall();
}

}  // namespace
