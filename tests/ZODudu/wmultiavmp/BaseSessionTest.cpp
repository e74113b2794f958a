#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ZODudu/wmultiavmp/BaseSession.h"
#include "ZODudu/wmultiavmp/GlobalInterface.h"
#include "tests/support/StandaloneSessionManager.h"
#include "tests/support/TestSupport.h"

namespace {

using wmultiavmp::CBaseSession;
using wmultiavmp::CReconnectorState;
using wmultiavmp::CSessionExecutorCenter;

// A session manager that hands out ids, records what it was asked and queues the events the
// test pushes, notifying the session's notify as the real one does.
class FakeManager : public zmtest::StandaloneSessionManager {
public:
    struct Created {
        std::string link;
        SESSIONTYPE type;
        uint16_t appId;
        uint32_t udpPort;
    };

    uint16_t CreateSession2(const char* link, SESSIONTYPE type, uint16_t appId, WBASE_NOTIFY* notify,
                            uint32_t udpPort) override {
        std::function<void(uint16_t)> hook;
        uint16_t id = 0;
        {
            std::lock_guard<std::mutex> g(m);
            created.push_back({link, type, appId, udpPort});
            if (refuse) return 0;
            id = ++nextId;
            notifies[id] = *notify;
            hook = onCreate;
        }
        if (hook) hook(id);
        return id;
    }
    HRESULT Send(uint16_t, unsigned char*, uint32_t) override { return S_OK; }
    HRESULT GetSessionInfo(uint16_t, SESSIONINFO*) override { return E_FAIL; }
    SESSION_EVENT2* GetEvent(uint16_t id) override {
        std::lock_guard<std::mutex> g(m);
        auto& q = queues[id];
        if (q.empty()) return nullptr;
        SESSION_EVENT2* e = q.front().release();
        q.pop_front();
        return e;
    }
    HRESULT FreeEvent(uint16_t, SESSION_EVENT2* e) override {
        delete[] e->pData;
        delete e;
        return S_OK;
    }
    HRESULT CloseSession(uint16_t id) override {
        std::lock_guard<std::mutex> g(m);
        closed.push_back(id);
        queues.erase(id);
        return S_OK;
    }
    HRESULT SetSessionTimeout(uint16_t id, uint32_t ms) override {
        std::lock_guard<std::mutex> g(m);
        timeouts[id] = ms;
        return S_OK;
    }

    // Queues an event (with a copy of data) and notifies the session's notify.
    void Push(uint16_t id, uint32_t code, const std::string& data = "", uint16_t eventId = 0) {
        auto e = std::make_unique<SESSION_EVENT2>();
        e->nEvent = code;
        e->wSessionID = eventId != 0 ? eventId : id;
        if (!data.empty()) {
            e->pData = new uint8_t[data.size()];
            std::copy(data.begin(), data.end(), e->pData);
            e->dwDataLen = static_cast<uint32_t>(data.size());
        }
        WBASE_NOTIFY n{};
        {
            std::lock_guard<std::mutex> g(m);
            queues[id].push_back(std::move(e));
            n = notifies[id];
        }
        if (n.pCallback) n.pCallback(n.nMsgID, code, id, 0, n.dwUserData);
    }
    std::vector<uint16_t> Closed() {
        std::lock_guard<std::mutex> g(m);
        return closed;
    }

    std::mutex m;
    std::vector<Created> created;
    std::map<uint16_t, WBASE_NOTIFY> notifies;
    std::map<uint16_t, std::deque<std::unique_ptr<SESSION_EVENT2>>> queues;
    std::map<uint16_t, uint32_t> timeouts;
    std::vector<uint16_t> closed;
    std::function<void(uint16_t)> onCreate;
    uint16_t nextId = 0;
    bool refuse = false;
};

// A session that records what reaches it and on which thread.
class Probe : public CBaseSession {
public:
    Probe(wmultiavmp::SessionUsage usage, SESSIONTYPE type) : CBaseSession(usage, type) {}
    ~Probe() override { Detach(); }

    bool OnSessionData(uint8_t* data, uint32_t length, uint16_t id) override {
        if (onData) onData();
        if (block) {
            std::unique_lock<std::mutex> l(m);
            inHandler = true;
            cv.notify_all();
            cv.wait(l, [&] { return !block; });
        }
        std::lock_guard<std::mutex> g(m);
        received.emplace_back(reinterpret_cast<char*>(data), length);
        ids.push_back(id);
        threads.push_back(pthread_self());
        cv.notify_all();
        return true;
    }
    void OnSessionCreated(uint16_t id) override {
        CBaseSession::OnSessionCreated(id);
        std::lock_guard<std::mutex> g(m);
        created.push_back(id);
        cv.notify_all();
    }
    void OnCustomSessionMsg(uint32_t value) override {
        std::lock_guard<std::mutex> g(m);
        custom.push_back(value);
        cv.notify_all();
    }
    bool WaitFor(const std::function<bool()>& done) {
        std::unique_lock<std::mutex> l(m);
        return cv.wait_for(l, std::chrono::seconds(10), done);
    }
    void Unblock() {
        std::lock_guard<std::mutex> g(m);
        block = false;
        cv.notify_all();
    }

    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> received;
    std::vector<uint16_t> ids;
    std::vector<pthread_t> threads;
    std::vector<uint16_t> created;
    std::vector<uint32_t> custom;
    std::function<void()> onData;  // set before the session's first event
    bool block = false;
    bool inHandler = false;
};

class Executor : public ::testing::Test {
protected:
    void SetUp() override {
        global.m_pSessionManager = &manager;
        ASSERT_TRUE(Center().CheckInit(&manager));
    }
    void TearDown() override {
        sessions.clear();
        Center().Destroy();
        global.m_pSessionManager = nullptr;
    }
    static CSessionExecutorCenter& Center() { return CSessionExecutorCenter::GetInstance(); }
    Probe* NewSession(wmultiavmp::SessionUsage usage = wmultiavmp::SESSION_USAGE_RECEIVER,
                      SESSIONTYPE type = SESSIONTYPE_0) {
        sessions.push_back(std::make_unique<Probe>(usage, type));
        sessions.back()->SetGlobalInterface(&global);
        return sessions.back().get();
    }
    int ThreadOf(CBaseSession* s) {
        for (int n = 1; n <= 6; ++n)
            if (static_cast<WBASELIB::WThread*>(Center().GetThread(n)) == s->GetExecutor()) return n;
        return 0;
    }

    FakeManager manager;
    wmultiavmp::CGlobalInterface global;
    std::vector<std::unique_ptr<Probe>> sessions;
};

TEST_F(Executor, PlacesOnTheLeastLoadedThreadAndStartsAnotherPastTwentyPerThread) {
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(NewSession()->Start(700, "TCP:127.0.0.1:1", 0));
    EXPECT_EQ(5, Center().GetThread(1)->GetSessionCount());
    EXPECT_EQ(5, Center().GetThread(2)->GetSessionCount());
    Probe* eleventh = NewSession();
    ASSERT_TRUE(eleventh->Start(700, "TCP:127.0.0.1:1", 0));
    EXPECT_EQ(1, ThreadOf(eleventh));  // 5 and 5: the lower number wins

    while (Center().GetSessionCount() < 41) ASSERT_TRUE(NewSession()->Start(700, "TCP:127.0.0.1:1", 0));
    ASSERT_TRUE(NewSession()->Start(700, "TCP:127.0.0.1:1", 0));  // 41 counted: 41 / 2 is 20
    EXPECT_EQ(2, Center().GetRunningThreadCount());
    EXPECT_FALSE(Center().GetThread(3)->IsStarted());
    ASSERT_EQ(42, Center().GetSessionCount());

    Probe* next = NewSession();
    ASSERT_TRUE(next->Start(700, "TCP:127.0.0.1:1", 0));  // 42 counted: thread 3 starts and takes it
    EXPECT_EQ(3, Center().GetRunningThreadCount());
    EXPECT_EQ(3, ThreadOf(next));

    for (auto& s : sessions) s->Stop();
    EXPECT_EQ(0, Center().GetSessionCount());
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(0, Center().GetThread(n)->GetSessionCount()) << n;
    EXPECT_EQ(43u, manager.Closed().size());
}

TEST_F(Executor, FailedStartsAreNotCounted) {
    manager.refuse = true;
    EXPECT_FALSE(NewSession()->Start(700, "TCP:127.0.0.1:1", 0));
    EXPECT_FALSE(NewSession()->Start(700, "TCP:a", 0));
    EXPECT_EQ(0, Center().GetSessionCount());
}

TEST_F(Executor, PoolStartBeforeInitIsRefused) {
    Center().Destroy();
    Probe* s = NewSession();
    EXPECT_FALSE(s->Start(700, "TCP:127.0.0.1:1", 0));
    EXPECT_TRUE(manager.created.empty());
    EXPECT_FALSE(Center().CheckInit(nullptr));
    EXPECT_TRUE(Center().CheckInit(&manager));
    EXPECT_FALSE(Center().CheckInit(&manager));  // once only
}

// The executor stays on its manager while any owner holds it, refuses another one meanwhile,
// and follows a new manager once every owner released the old one.
TEST_F(Executor, FollowsANewSessionManagerOnceEveryOwnerReleasedTheOldOne) {
    bool owner = false;
    EXPECT_FALSE(Center().CheckInit(&manager, &owner));  // a second owner (SetUp was the first)
    EXPECT_TRUE(owner);
    FakeManager other;
    EXPECT_FALSE(Center().CheckInit(&other, &owner));
    EXPECT_FALSE(owner);
    Center().ReleaseSessionManager(&other);  // not bound: no effect

    Center().ReleaseSessionManager(&manager);
    Probe* s = NewSession();
    ASSERT_TRUE(s->Start(700, "TCP:127.0.0.1:1", 0));  // one owner left: still bound
    manager.Push(s->GetSessionID(), SESSION_EVENT_DATA, "a");
    ASSERT_TRUE(s->WaitFor([&] { return s->received.size() == 1; }));
    s->Stop();

    Center().ReleaseSessionManager(&manager);
    EXPECT_FALSE(Center().IsInitialized());
    EXPECT_EQ(nullptr, Center().GetThread(1)->GetSessionManager());
    EXPECT_FALSE(NewSession()->Start(700, "TCP:127.0.0.1:1", 0));

    wmultiavmp::CGlobalInterface otherGlobal;
    otherGlobal.m_pSessionManager = &other;
    ASSERT_TRUE(Center().CheckInit(&other, &owner));
    EXPECT_TRUE(owner);
    Probe* t = NewSession();
    t->SetGlobalInterface(&otherGlobal);
    ASSERT_TRUE(t->Start(700, "TCP:127.0.0.1:1", 0));
    other.Push(t->GetSessionID(), SESSION_EVENT_DATA, "b");
    ASSERT_TRUE(t->WaitFor([&] { return t->received.size() == 1; }));
    EXPECT_EQ("b", t->received.front());
    sessions.clear();
    Center().Destroy();  // before other goes
}

TEST_F(Executor, SessionTypeDecidesTheTransportsOfTheLink) {
    struct Case {
        SESSIONTYPE type;
        const char* addr;
        bool ok;
        const char* link;
        SESSIONTYPE createdType;
    };
    const Case cases[] = {
        {SESSIONTYPE_0, "UDP:127.0.0.1:5;KCP:127.0.0.1:6;TCP:127.0.0.1:7", true, "TCP:127.0.0.1:7", SESSIONTYPE_0},
        {SESSIONTYPE_2, "UDP:127.0.0.1:5;KCP:127.0.0.1:6;TCP:127.0.0.1:7", true, "KCP:127.0.0.1:6;TCP:127.0.0.1:7",
         SESSIONTYPE_2},
        {SESSIONTYPE_1, "UDP:127.0.0.1:5;KCP:127.0.0.1:6;TCP:127.0.0.1:7", true,
         "UDP:127.0.0.1:5;KCP:127.0.0.1:6;TCP:127.0.0.1:7", SESSIONTYPE_1},
        // Nothing left for the type: the raw link decides the type.
        {SESSIONTYPE_0, "KCP:127.0.0.1:6", true, "KCP:127.0.0.1:6", SESSIONTYPE_2},
        {SESSIONTYPE_0, "UDP:127.0.0.1:5", true, "UDP:127.0.0.1:5", SESSIONTYPE_1},
        {SESSIONTYPE_0, "TCP:a", false, nullptr, SESSIONTYPE_0},
        {SESSIONTYPE_0, "", false, nullptr, SESSIONTYPE_0},
        {SESSIONTYPE_0, "HTTP:127.0.0.1:80", false, nullptr, SESSIONTYPE_0},
    };
    for (const Case& c : cases) {
        manager.created.clear();
        Probe* s = NewSession(wmultiavmp::SESSION_USAGE_RECEIVER, c.type);
        EXPECT_EQ(c.ok, s->Start(701, c.addr, 9)) << c.addr;
        if (!c.ok) {
            EXPECT_TRUE(manager.created.empty()) << c.addr;
            EXPECT_EQ(0, s->GetSessionID());
            continue;
        }
        ASSERT_EQ(1u, manager.created.size()) << c.addr;
        EXPECT_EQ(c.link, manager.created[0].link) << c.addr;
        EXPECT_EQ(c.createdType, manager.created[0].type) << c.addr;
        EXPECT_EQ(701, manager.created[0].appId);
        EXPECT_EQ(9u, manager.created[0].udpPort);
        s->Stop();
    }
}

TEST_F(Executor, ClientVersionSetsTheSessionTimeOut) {
    Probe* plain = NewSession();
    ASSERT_TRUE(plain->Start(700, "TCP:127.0.0.1:1", 0));
    Probe* tlv = NewSession();
    tlv->SetClientVersion(true);
    ASSERT_TRUE(tlv->Start(700, "TCP:127.0.0.1:1", 0));
    EXPECT_EQ(0u, manager.timeouts.count(plain->GetSessionID()));
    EXPECT_EQ(15000u, manager.timeouts[tlv->GetSessionID()]);
}

TEST_F(Executor, EventsReachTheSessionOnItsExecutorThread) {
    Probe* s = NewSession();
    ASSERT_TRUE(s->Start(700, "TCP:127.0.0.1:1", 0));
    const uint16_t id = s->GetSessionID();
    manager.Push(id, SESSION_EVENT_CREATED);
    for (int i = 0; i < 20; ++i) manager.Push(id, SESSION_EVENT_DATA, "m" + std::to_string(i));
    ASSERT_TRUE(s->WaitFor([&] { return s->received.size() == 20; }));
    EXPECT_EQ(std::vector<uint16_t>{id}, s->created);
    EXPECT_EQ("m0", s->received.front());
    EXPECT_EQ("m19", s->received.back());
    for (pthread_t t : s->threads) EXPECT_TRUE(pthread_equal(t, s->GetExecutor()->GetThreadID()));
}

TEST_F(Executor, ServerCloseClosesTheClientSideOnTheExecutorThread) {
    Probe* s = NewSession();
    ASSERT_TRUE(s->Start(700, "TCP:127.0.0.1:1", 0));
    const uint16_t id = s->GetSessionID();
    const int thread = ThreadOf(s);
    manager.Push(id, SESSION_EVENT_CLOSED);
    // The session forgets its id before it closes the client side: wait for both.
    ASSERT_TRUE(zmtest::WaitUntil([&] { return s->GetSessionID() == 0 && !manager.Closed().empty(); }));
    EXPECT_EQ(std::vector<uint16_t>{id}, manager.Closed());
    EXPECT_EQ(0, Center().GetThread(thread)->GetSessionCount());
    EXPECT_EQ(0, Center().GetSessionCount());
    s->Stop();  // a second close does nothing
    EXPECT_EQ(1u, manager.Closed().size());
}

TEST_F(Executor, StopReturnsOnlyAfterTheExecutorLetGoEvenWhileTheHandlerIsBusy) {
    Probe* s = NewSession();
    ASSERT_TRUE(s->Start(700, "TCP:127.0.0.1:1", 0));
    s->block = true;
    manager.Push(s->GetSessionID(), SESSION_EVENT_DATA, "slow");
    ASSERT_TRUE(s->WaitFor([&] { return s->inHandler; }));

    std::atomic<bool> stopped{false};
    std::atomic<int> tid{0};
    std::thread stopper([&] {
        tid = zmtest::CurrentThreadId();
        s->Stop();
        stopped = true;
    });
    // The handler is still inside the session: Stop waits for it, asleep, and does not give
    // up after a while (a bounded wait of 20 x 4 ms would have returned long before).
    ASSERT_TRUE(zmtest::WaitUntilAsleep(tid));
    EXPECT_FALSE(zmtest::WaitUntil([&] { return stopped.load(); }, std::chrono::milliseconds(300)));
    s->Unblock();
    stopper.join();
    EXPECT_TRUE(stopped.load());
    EXPECT_EQ(1u, s->received.size());
    sessions.clear();  // destroying it now is safe
}

// Runs the step on a thread of its own; a step that has not returned after 10 s is a hang,
// which ends the test binary (a hung thread cannot be joined).
void MustReturn(const char* what, std::function<void()> step) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread t([step = std::move(step), done] {
        step();
        done->store(true);
    });
    if (!zmtest::WaitUntil([&] { return done->load(); }, std::chrono::seconds(10))) {
        std::fprintf(stderr, "hang: %s\n", what);
        std::fflush(stderr);
        std::_Exit(1);
    }
    t.join();
}

// A closer waits only for a call into the session it closes, never for other sessions'
// handlers: so two executor threads whose handlers close sessions of each other's thread at
// the same time both go on, and so does a closer holding a lock that a handler of another
// session on that thread is waiting for.
TEST_F(Executor, ClosingWaitsOnlyForACallIntoTheClosedSession) {
    Probe* x = NewSession();  // thread 1
    Probe* z = NewSession();  // thread 2
    Probe* w = NewSession();  // thread 1
    Probe* y = NewSession();  // thread 2
    for (Probe* s : {x, z, w, y}) ASSERT_TRUE(s->Start(700, "TCP:127.0.0.1:1", 0));
    ASSERT_EQ(1, ThreadOf(x));
    ASSERT_EQ(2, ThreadOf(z));
    ASSERT_EQ(1, ThreadOf(w));
    ASSERT_EQ(2, ThreadOf(y));

    // Handlers on threads 1 and 2 meet, then each closes an idle session of the other thread.
    std::mutex m;
    std::condition_variable cv;
    int inside = 0;
    auto meet = [&] {
        std::unique_lock<std::mutex> l(m);
        ++inside;
        cv.notify_all();
        cv.wait(l, [&] { return inside == 2; });
    };
    x->onData = [&] { meet(); y->Stop(); };
    z->onData = [&] { meet(); w->Stop(); };
    manager.Push(x->GetSessionID(), SESSION_EVENT_DATA, "x");
    manager.Push(z->GetSessionID(), SESSION_EVENT_DATA, "z");
    MustReturn("handlers closing each other's thread's sessions", [&] {
        ASSERT_TRUE(x->WaitFor([&] { return x->received.size() == 1; }));
        ASSERT_TRUE(z->WaitFor([&] { return z->received.size() == 1; }));
    });
    EXPECT_EQ(0, y->GetSessionID());
    EXPECT_EQ(0, w->GetSessionID());
    EXPECT_EQ(1, Center().GetThread(1)->GetSessionCount());
    EXPECT_EQ(1, Center().GetThread(2)->GetSessionCount());

    // A closer holding a lock that a busy handler of another session of that thread waits for.
    std::mutex appLock;
    std::unique_lock<std::mutex> held(appLock);
    std::atomic<bool> zInside{false};
    z->onData = [&] {
        zInside = true;
        std::lock_guard<std::mutex> g(appLock);
    };
    ASSERT_TRUE(NewSession()->Start(700, "TCP:127.0.0.1:1", 0));  // thread 1 (a tie)
    Probe* v = NewSession();
    ASSERT_TRUE(v->Start(700, "TCP:127.0.0.1:1", 0));
    ASSERT_EQ(2, ThreadOf(v));
    manager.Push(z->GetSessionID(), SESSION_EVENT_DATA, "z2");
    ASSERT_TRUE(zmtest::WaitUntil([&] { return zInside.load(); }));
    MustReturn("closing under a lock a handler of another session waits for", [&] { v->Stop(); });
    EXPECT_EQ(0, v->GetSessionID());
    held.unlock();
    ASSERT_TRUE(z->WaitFor([&] { return z->received.size() == 2; }));
}

// A close handler gives its session up first (the id goes to 0), then goes on with the object:
// a destructor on another thread then finds nothing to close, and must still wait for the
// handler before the object goes.
class SlowCloser : public CBaseSession {
public:
    SlowCloser(std::atomic<bool>* inside, std::atomic<bool>* letGo, std::atomic<bool>* gone)
        : CBaseSession(wmultiavmp::SESSION_USAGE_RECEIVER, SESSIONTYPE_0), m_inside(inside), m_letGo(letGo),
          m_gone(gone) {}
    ~SlowCloser() override { Detach(); }
    void OnSessionClosed(uint16_t id) override {
        CBaseSession::OnSessionClosed(id);
        *m_inside = true;
        zmtest::WaitUntil([&] { return m_letGo->load(); }, std::chrono::seconds(20));
        if (!m_gone->load()) closedTo = GetSessionID();  // the object, unless it went (the fault)
    }
    uint16_t closedTo = 1;

private:
    std::atomic<bool>* m_inside;
    std::atomic<bool>* m_letGo;
    std::atomic<bool>* m_gone;
};

TEST_F(Executor, ASessionObjectGoesOnlyOnceTheHandlerThatClosedItReturned) {
    std::atomic<bool> inside{false}, letGo{false}, gone{false};
    auto s = std::make_unique<SlowCloser>(&inside, &letGo, &gone);
    s->SetGlobalInterface(&global);
    ASSERT_TRUE(s->Start(700, "TCP:127.0.0.1:1", 0));
    manager.Push(s->GetSessionID(), SESSION_EVENT_CLOSED);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return inside.load(); }));
    EXPECT_EQ(0, s->GetSessionID()) << "the handler gave the session up";
    std::atomic<int> tid{0};
    std::thread destroyer([&] {
        tid = zmtest::CurrentThreadId();
        s.reset();
        gone = true;
    });
    zmtest::WaitUntilAsleep(tid);  // the destructor waits, or (the fault) has returned already
    EXPECT_FALSE(gone.load()) << "the object went while its close handler ran";
    letGo = true;
    destroyer.join();
    EXPECT_TRUE(gone.load());
}

// Destroy while a handler restarts its session (a reconnect at shutdown): the restart is
// refused and Destroy returns.
TEST_F(Executor, DestroyWhileAHandlerRestartsItsSession) {
    Probe* s = NewSession();
    ASSERT_TRUE(s->Start(700, "TCP:127.0.0.1:1", 0));
    std::atomic<bool> inside{false};
    std::atomic<bool> go{false};
    std::atomic<int> restarted{-1};
    s->onData = [&] {
        inside = true;
        while (!go.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        restarted = s->Start(700, "TCP:127.0.0.1:1", 0) ? 1 : 0;
    };
    manager.Push(s->GetSessionID(), SESSION_EVENT_DATA, "d");
    ASSERT_TRUE(zmtest::WaitUntil([&] { return inside.load(); }));
    std::atomic<int> tid{0};
    MustReturn("Destroy during a restart from a handler", [&] {
        std::thread destroyer([&] {
            tid = zmtest::CurrentThreadId();
            Center().Destroy();
        });
        ASSERT_TRUE(zmtest::WaitUntilAsleep(tid));  // Destroy is waiting for thread 1
        go = true;
        destroyer.join();
    });
    EXPECT_EQ(0, restarted.load());
    EXPECT_FALSE(Center().IsInitialized());
    ASSERT_TRUE(Center().CheckInit(&manager));  // for TearDown
}

TEST_F(Executor, CustomMessagesReachLiveSessionsOnly) {
    Probe* live = NewSession();
    ASSERT_TRUE(live->Start(700, "TCP:127.0.0.1:1", 0));
    auto gone = std::make_unique<Probe>(wmultiavmp::SESSION_USAGE_RECEIVER, SESSIONTYPE_0);
    CBaseSession* stale = gone.get();
    gone.reset();
    Center().PostCustomMsg2BaseSession(stale, 1);  // thread 1: nobody runs it
    Center().PostCustomMsg2BaseSession(live, 2);
    ASSERT_TRUE(live->WaitFor([&] { return !live->custom.empty(); }));
    EXPECT_EQ(std::vector<uint32_t>{2}, live->custom);
}

TEST_F(Executor, OwnThreadSessionAdoptsAnIdOnlyWhileItIsBeingCreated) {
    Probe* s = NewSession(wmultiavmp::SESSION_USAGE_SENDER);
    // The created event arrives before CreateSession returns the id.
    manager.onCreate = [&](uint16_t id) {
        SESSION_EVENT2 e{};
        e.nEvent = SESSION_EVENT_CREATED;
        e.wSessionID = id;
        s->ProcessSessionEvent(&e);
    };
    ASSERT_TRUE(s->Start(700, "TCP:127.0.0.1:1", 0));
    const uint16_t id = s->GetSessionID();
    EXPECT_EQ(std::vector<uint16_t>{id}, s->created);
    manager.onCreate = nullptr;

    struct Case {
        uint16_t own;  // 0: the session is closed first
        uint16_t eventId;
        bool handled;
    };
    // Data for another id is dropped with a session open, and also with none open (a closed
    // session never takes an id handed to someone else).
    const Case cases[] = {{id, static_cast<uint16_t>(id + 7), false}, {id, id, true}, {0, 7, false}};
    for (const Case& c : cases) {
        if (c.own == 0) s->Stop();
        const size_t before = s->received.size();
        SESSION_EVENT2 e{};
        uint8_t byte = 'x';
        e.nEvent = SESSION_EVENT_DATA;
        e.wSessionID = c.eventId;
        e.pData = &byte;
        e.dwDataLen = 1;
        s->ProcessSessionEvent(&e);
        EXPECT_EQ(c.handled ? before + 1 : before, s->received.size()) << c.own << " " << c.eventId;
        EXPECT_EQ(c.own, s->GetSessionID());
    }
}

TEST_F(Executor, OwnThreadSessionDrainsItsEventsAndStops) {
    Probe* s = NewSession(wmultiavmp::SESSION_USAGE_SENDER);
    ASSERT_TRUE(s->Start(700, "TCP:127.0.0.1:1", 0));
    EXPECT_EQ(s, s->GetExecutor());
    EXPECT_EQ(0, Center().GetSessionCount());  // not a pool session
    manager.Push(s->GetSessionID(), SESSION_EVENT_DATA, "own");
    ASSERT_TRUE(s->WaitFor([&] { return s->received.size() == 1; }));
    EXPECT_TRUE(pthread_equal(s->threads[0], s->GetThreadID()));
    s->Stop();
    EXPECT_FALSE(s->IsStarted());
    EXPECT_EQ(1u, manager.Closed().size());
}

TEST(ReconnectorState, Transitions) {
    struct Step {
        const char* op;
        int32_t state;
        bool needConnect;
        bool online;
    };
    auto run = [](CReconnectorState& r, const char* op) {
        const std::string o = op;
        if (o == "start") r.OnConnectStart();
        if (o == "ok") r.OnConnectEstablished();
        if (o == "fail") r.OnConnectFail();
        if (o == "reset") r.Reset();
    };
    const std::vector<Step> onlyAfterFirst = {
        {"fail", 0, false, false},  {"start", 1, false, false}, {"fail", 3, false, false},
        {"start", 1, false, false}, {"ok", 2, false, true},     {"fail", 3, true, false},
        {"fail", 3, true, false},   {"reset", 0, false, false}, {"start", 1, false, false},
        {"fail", 3, false, false},
    };
    const std::vector<Step> always = {
        {"fail", 0, false, false}, {"start", 1, false, false}, {"fail", 3, true, false}, {"ok", 2, false, true},
    };
    for (const auto& [flag, steps] : {std::make_pair(true, onlyAfterFirst), std::make_pair(false, always)}) {
        CReconnectorState r(flag);
        for (const Step& s : steps) {
            run(r, s.op);
            EXPECT_EQ(s.state, r.GetState()) << flag << " " << s.op;
            EXPECT_EQ(s.needConnect, r.NeedConnect()) << flag << " " << s.op;
            EXPECT_EQ(s.online, r.IsOnline()) << flag << " " << s.op;
        }
    }
}

}  // namespace
