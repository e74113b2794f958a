// The TCP manager: socket ids and their reuse, the id checks, work threads filling up, the
// idle check, and closing sockets that are still connecting.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <cstdio>

#include "peers/proxy/FakeProxy.h"
#include "framecore/base/WTime.h"
#include "framecore/wnetwork/GlobalConfig.h"
#include "tests/framecore/wnetwork/TcpTestUtil.h"

using namespace WNET_NETWORK;
using namespace tcptest;
using namespace std::chrono_literals;

namespace {

// Connects with a time-out so the socket is usable at once; the peer end is accepted.
uint32_t Open(Layer& layer, RawListener& listener, Recorder& rec, std::vector<std::unique_ptr<zmtest::RawConn>>& peers) {
    WBASE_NOTIFY n = rec.Notify();
    uint32_t id = layer.tcp.Connect(Loopback(), listener.port(), 3000, &n, 0);
    if (id != 0) peers.push_back(listener.Accept());
    return id;
}

TEST(TcpManagerIds, FreshObjectsTakeNewIdsAndRecycledObjectsKeepTheirs) {
    Recorder rec;
    Layer layer(1000);
    RawListener listener(64);
    std::vector<std::unique_ptr<zmtest::RawConn>> peers;
    EXPECT_EQ(Open(layer, listener, rec, peers), 256u);
    EXPECT_EQ(Open(layer, listener, rec, peers), 257u);
    EXPECT_EQ(Open(layer, listener, rec, peers), 258u);
    EXPECT_EQ(layer.tcp.Close(257), WNET_OK);
    // Fresh objects are still free in the pool: they come first.
    EXPECT_EQ(Open(layer, listener, rec, peers), 259u);
    EXPECT_EQ(layer.tcp.GetOpenSockets(), 3u);
}

TEST(TcpManagerIds, OnceEveryIdIsGivenOutAClosedIdIsReused) {
    Recorder rec;
    Layer layer(3);
    RawListener listener(8);
    std::vector<std::unique_ptr<zmtest::RawConn>> peers;
    EXPECT_EQ(Open(layer, listener, rec, peers), 256u);
    EXPECT_EQ(Open(layer, listener, rec, peers), 257u);
    EXPECT_EQ(Open(layer, listener, rec, peers), 258u);
    EXPECT_EQ(Open(layer, listener, rec, peers), 0u);  // table full
    EXPECT_EQ(layer.tcp.Close(257), WNET_OK);
    EXPECT_EQ(Open(layer, listener, rec, peers), 257u);
    EXPECT_EQ(layer.tcp.Close(256), WNET_OK);
    EXPECT_EQ(layer.tcp.Close(258), WNET_OK);
    EXPECT_EQ(Open(layer, listener, rec, peers), 256u);
    EXPECT_EQ(Open(layer, listener, rec, peers), 258u);
}

TEST(TcpManagerIds, OperationsOnBadIdsGiveClearResults) {
    Layer layer(4);
    int32_t v = 1, len = 4;
    char data[] = "x";
    WBASE_NOTIFY n{};
    struct Case {
        uint32_t id;
        uint32_t result;
    } cases[] = {{0, WNET_ERR_INVALID_SOCK},   {5, WNET_ERR_INVALID_SOCK}, {255, WNET_ERR_INVALID_SOCK},
                 {260, WNET_ERR_INVALID_SOCK}, {256, WNET_ERR_FAILED},     {259, WNET_ERR_FAILED}};
    for (const auto& c : cases) {
        EXPECT_EQ(layer.tcp.Close(c.id), c.result) << c.id;
        EXPECT_EQ(layer.tcp.Send(c.id, data, 1, false), c.result) << c.id;
        EXPECT_EQ(layer.tcp.PauseRead(c.id, true), c.result) << c.id;
        EXPECT_EQ(layer.tcp.SetUserData(c.id, 1), c.result) << c.id;
        EXPECT_EQ(layer.tcp.SetParam(c.id, WNET_PARAM_TIMEOUT, &v, &len), c.result) << c.id;
        EXPECT_EQ(layer.tcp.GetParam(c.id, WNET_PARAM_TIMEOUT, &v, &len), c.result) << c.id;
        EXPECT_EQ(layer.tcp.SetNotify(c.id, &n), c.result) << c.id;
        EXPECT_EQ(layer.tcp.PopupMsg(c.id, 0), nullptr) << c.id;
    }
    // A stopped manager answers "failed" and hands out nothing.
    layer.tcp.Stop();
    EXPECT_EQ(layer.tcp.Close(256), WNET_ERR_FAILED);
    EXPECT_EQ(layer.tcp.Send(256, data, 1, false), WNET_ERR_FAILED);
    EXPECT_EQ(layer.tcp.Connect(Loopback(), 80, 0, &n, 0), 0u);
    EXPECT_EQ(layer.tcp.Start(nullptr, 10), WNET_ERR_INVALID_PARAM);
    EXPECT_EQ(layer.tcp.Start(&layer.memory, 0), WNET_ERR_INVALID_PARAM);
    // Send counts every call, even refused ones.
    uint32_t sends, recvs, out, in;
    ASSERT_EQ(layer.tcp.GetNetworkStat(&sends, &recvs, &out, &in), WNET_OK);
    EXPECT_EQ(sends, 7u);
    EXPECT_EQ(out, 7u);
}

TEST(TcpManagerThreads, TheSixtyFourthSocketStartsTheSecondWorkThread) {
    Recorder rec;
    Layer layer(200);
    RawListener listener(128);
    std::vector<std::unique_ptr<zmtest::RawConn>> peers;
    for (uint32_t i = 0; i < 63; ++i) ASSERT_EQ(Open(layer, listener, rec, peers), 256 + i);
    EXPECT_EQ(layer.tcp.GetStartedWorkThreads(), 1u);
    EXPECT_EQ(layer.tcp.GetWorkThreadSockCount(256), 63u);
    ASSERT_EQ(Open(layer, listener, rec, peers), 319u);
    EXPECT_EQ(layer.tcp.GetStartedWorkThreads(), 2u);
    EXPECT_EQ(layer.tcp.GetWorkThreadSockCount(319), 1u);

    // Both threads serve their sockets: data goes both ways on the first and the last.
    for (uint32_t id : {256u, 319u}) {
        auto& peer = peers[id - 256];
        ASSERT_NE(peer, nullptr);
        ASSERT_TRUE(peer->Write("ping"));
        ASSERT_TRUE(rec.WaitFor(WNET_EVENT_TCP_RECV_COMPLETE, id));
        std::string data;
        std::vector<uint32_t> kinds;
        ASSERT_TRUE(layer.DrainUntil(id, kinds, data, [&] { return data == "ping"; }));
        char pong[] = "pong";
        ASSERT_EQ(layer.tcp.Send(id, pong, 4, false), WNET_OK);
        EXPECT_EQ(peer->ReadExact(4), std::optional<std::string>("pong"));
    }
    // Closing leaves the thread's list.
    EXPECT_EQ(layer.tcp.Close(319), WNET_OK);
    EXPECT_EQ(layer.tcp.GetWorkThreadSockCount(319), 0u);
}

// Drives the clock past the idle check; uninstalls it whatever happens.
class TcpManagerClock : public ::testing::Test {
protected:
    void SetUp() override {
        WBASELIB::TestClock::Install(false);
        ASSERT_TRUE(timers.StartTimer());
    }
    void TearDown() override {
        timers.StopTimer();
        WBASELIB::TestClock::Uninstall();
    }

    // Moves the clock on by whole check periods until pred holds: the check thread may only
    // begin its first wait after the first step.
    static bool AdvanceUntil(const std::function<bool()>& pred) {
        return zmtest::WaitUntil([&] {
            if (pred()) return true;
            WBASELIB::TestClock::Advance(kTcpIdleCheckPeriod);
            return zmtest::WaitUntil(pred, 20ms);
        });
    }

    // Housekeeping timers as the layer's settings make them: one level of 10 s.
    WBASELIB::WTimerManager timers{10000, 10000};
};

TEST_F(TcpManagerClock, SilentSocketIsClosedByTheIdleCheck) {
    Recorder rec;
    Layer layer(100, &timers);
    RawListener listener;
    std::vector<std::unique_ptr<zmtest::RawConn>> peers;
    uint32_t idle = Open(layer, listener, rec, peers);
    uint32_t forever = Open(layer, listener, rec, peers);
    ASSERT_NE(idle, 0u);
    ASSERT_NE(forever, 0u);
    int32_t v = 1000, len = 4;
    ASSERT_EQ(layer.tcp.SetParam(idle, WNET_PARAM_TIMEOUT, &v, &len), WNET_OK);
    v = -1;  // no idle time-out
    ASSERT_EQ(layer.tcp.SetParam(forever, WNET_PARAM_TIMEOUT, &v, &len), WNET_OK);

    ASSERT_TRUE(AdvanceUntil([&] { return rec.Count(WNET_EVENT_TCP_CLOSED, idle) > 0; }));
    EXPECT_EQ(layer.Drain(idle), std::vector<uint32_t>{WNET_EVENT_TCP_CLOSED});
    EXPECT_TRUE(peers[0]->WaitClosed());
    EXPECT_EQ(rec.Count(WNET_EVENT_TCP_CLOSED, forever), 0u);

    // Later checks do not report the same socket again.
    for (int i = 0; i < 3; ++i) {
        WBASELIB::TestClock::Advance(kTcpIdleCheckPeriod);
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(rec.Count(WNET_EVENT_TCP_CLOSED, idle), 1u);
    EXPECT_EQ(layer.tcp.Close(idle), WNET_OK);
}

// The idle check closes on its own thread while the work thread polls the socket it shut:
// the owner, still reacting to the close, must never be told "connected" after it.
TEST_F(TcpManagerClock, TheIdleCloseIsNotFollowedByConnected) {
    struct SlowOwner {
        std::mutex lock;
        std::condition_variable cv;
        std::vector<uint64_t> events;
        static int Callback(uint32_t, uint64_t event, int64_t, uint32_t, uint64_t user) {
            auto* self = reinterpret_cast<SlowOwner*>(user);
            std::unique_lock<std::mutex> g(self->lock);
            self->events.push_back(event);
            self->cv.notify_all();
            // Holds the close announcement, and the socket's event lock with it, while the
            // work thread wakes on the shut descriptor; ends early if a later event comes.
            if (event == WNET_EVENT_TCP_CLOSED)
                self->cv.wait_for(g, 300ms, [&] { return self->events.back() != WNET_EVENT_TCP_CLOSED; });
            return 1;
        }
    } owner;
    Layer layer(100, &timers);
    RawListener listener;
    WBASE_NOTIFY n{};
    n.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    n.pCallback = &SlowOwner::Callback;
    n.nMsgID = 7;
    n.dwUserData = reinterpret_cast<uint64_t>(&owner);
    uint32_t id = layer.tcp.Connect(Loopback(), listener.port(), 3000, &n, 0);
    ASSERT_NE(id, 0u);
    std::unique_ptr<zmtest::RawConn> peer = listener.Accept();
    ASSERT_NE(peer, nullptr);
    int32_t v = 1000, len = 4;
    ASSERT_EQ(layer.tcp.SetParam(id, WNET_PARAM_TIMEOUT, &v, &len), WNET_OK);
    auto closed = [&] {
        std::lock_guard<std::mutex> g(owner.lock);
        return !owner.events.empty();
    };
    ASSERT_TRUE(AdvanceUntil(closed));
    EXPECT_EQ(layer.Drain(id), std::vector<uint32_t>{WNET_EVENT_TCP_CLOSED});
    {
        std::lock_guard<std::mutex> g(owner.lock);
        EXPECT_EQ(owner.events, std::vector<uint64_t>{WNET_EVENT_TCP_CLOSED});
    }
    EXPECT_EQ(layer.tcp.Close(id), WNET_OK);
}

// A listener with a backlog of 0 whose accept queue is already full: connects to it stay
// in progress.
struct FullListener {
    RawListener listener{0};
    std::unique_ptr<zmtest::RawConn> filler = zmtest::RawConn::Connect(listener.port());
};

TEST_F(TcpManagerClock, ConnectingSocketTimesOutWithConnectFailed) {
    Recorder rec;
    Layer layer(100, &timers);
    FullListener full;
    ASSERT_NE(full.filler, nullptr);
    WBASE_NOTIFY n = rec.Notify();
    uint32_t id = layer.tcp.Connect(Loopback(), full.listener.port(), 0, &n, 0);
    ASSERT_NE(id, 0u);
    int32_t v = 500, len = 4;
    ASSERT_EQ(layer.tcp.SetParam(id, WNET_PARAM_TIMEOUT, &v, &len), WNET_OK);
    ASSERT_TRUE(AdvanceUntil([&] { return rec.Count(WNET_EVENT_TCP_CONNECT_FAILED, id) > 0; }));
    EXPECT_EQ(layer.Drain(id), std::vector<uint32_t>{WNET_EVENT_TCP_CONNECT_FAILED});
    EXPECT_EQ(rec.Count(WNET_EVENT_TCP_CONNECTED, id), 0u);
    EXPECT_EQ(layer.tcp.Close(id), WNET_OK);
}

TEST(TcpManagerClose, ClosingAConnectingSocketReportsNothingAndFreesItsId) {
    Recorder rec;
    Layer layer(1);
    FullListener full;
    ASSERT_NE(full.filler, nullptr);
    WBASE_NOTIFY n = rec.Notify();
    uint32_t id = layer.tcp.Connect(Loopback(), full.listener.port(), 0, &n, 0);
    ASSERT_EQ(id, 256u);
    EXPECT_EQ(layer.tcp.Close(id), WNET_OK);
    EXPECT_EQ(layer.tcp.Close(id), WNET_ERR_FAILED);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(rec.Count(), 0u);
    EXPECT_EQ(layer.tcp.GetOpenSockets(), 0u);
    // The only slot is free again.
    RawListener listener;
    EXPECT_EQ(layer.tcp.Connect(Loopback(), listener.port(), 3000, &n, 0), 256u);
}

}  // namespace

namespace {

// Connections go through the stored proxy while one is set; the socket is connected as soon
// as the tunnel stands.
class TcpManagerProxy : public ::testing::TestWithParam<zmtest::ProxyKind> {
protected:
    void TearDown() override { CGlobalConfig::SetProxy(nullptr); }
};

TEST_P(TcpManagerProxy, ConnectGoesThroughTheTunnel) {
    Recorder rec;
    Layer layer;
    RawListener listener;
    zmtest::FakeProxy proxy(GetParam());
    WNET_PROXY p{};
    p.nType = GetParam() == zmtest::ProxyKind::Socks4   ? WNET_PROXY_SOCKS4
              : GetParam() == zmtest::ProxyKind::Socks5 ? WNET_PROXY_SOCKS5
                                                        : WNET_PROXY_HTTP;
    std::snprintf(p.szHost, sizeof(p.szHost), "127.0.0.1");
    p.nPort = proxy.port();
    CGlobalConfig::SetProxy(&p);

    WBASE_NOTIFY n = rec.Notify();
    uint32_t id = layer.tcp.Connect(Loopback(), listener.port(), 0, &n, 0);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(rec.WaitFor(WNET_EVENT_TCP_CONNECTED, id));
    EXPECT_EQ(layer.Drain(id), std::vector<uint32_t>{WNET_EVENT_TCP_CONNECTED});
    auto peer = listener.Accept();
    ASSERT_NE(peer, nullptr);
    char hi[] = "through";
    ASSERT_EQ(layer.tcp.Send(id, hi, 7, false), WNET_OK);
    EXPECT_EQ(peer->ReadExact(7), std::optional<std::string>("through"));
    ASSERT_TRUE(peer->Write("back"));
    std::string data;
    std::vector<uint32_t> kinds;
    EXPECT_TRUE(layer.DrainUntil(id, kinds, data, [&] { return data == "back"; }));
    EXPECT_EQ(proxy.connections(), 1);
    EXPECT_EQ(layer.tcp.Close(id), WNET_OK);

    // A proxy that refuses gives no socket.
    p.nPort = zmtest::FreeTcpPort();
    CGlobalConfig::SetProxy(&p);
    EXPECT_EQ(layer.tcp.Connect(Loopback(), listener.port(), 0, &n, 0), 0u);
    EXPECT_EQ(layer.tcp.GetOpenSockets(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TcpManagerProxy,
                         ::testing::Values(zmtest::ProxyKind::Socks4, zmtest::ProxyKind::Socks5,
                                           zmtest::ProxyKind::Http));

}  // namespace
