// TCP listeners: a connection reaches the owner only with its first bytes; silent ones are
// closed unseen; removing a listener closes what its owner never took.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "framecore/base/WTime.h"
#include "framecore/wnetwork/GlobalConfig.h"
#include "framecore/wnetwork/WListenManager.h"
#include "tests/framecore/wnetwork/TcpTestUtil.h"

using namespace WNET_NETWORK;
using namespace tcptest;
using namespace std::chrono_literals;

namespace {

class ListenTest : public ::testing::Test {
protected:
    void SetUp() override {
        listen.SetEventAllocator(&layer.events);
        ASSERT_EQ(listen.Start(&layer.tcp), WNET_OK);
    }
    void TearDown() override { listen.Stop(); }

    uint32_t AddListener(uint16_t* port) {
        *port = zmtest::FreeTcpPort();
        WBASE_NOTIFY n = rec.Notify();
        return listen.AddListen(Loopback(), *port, &n);
    }

    // Pops the listener's next event, expecting an ACCEPTED one; returns the new socket id.
    uint32_t TakeAccepted(uint32_t listenID) {
        if (!rec.WaitFor(WNET_EVENT_TCP_ACCEPTED, listenID)) return 0;
        WNET_EVENT* ev = listen.PopupMsg(listenID, 0);
        if (!ev || ev->nEventType != WNET_EVENT_TCP_ACCEPTED) return 0;
        uint32_t id = ev->nSockID;
        accepted = *ev;
        layer.tcp.FreeMsg(ev);
        return id;
    }

    Recorder rec;
    Layer layer;
    CListenManager listen;
    WNET_EVENT accepted{};
};

TEST_F(ListenTest, ClientThatSendsIsHandedOverWithItsFirstBytes) {
    uint16_t port;
    uint32_t lid = AddListener(&port);
    ASSERT_GE(lid, 1u);
    auto client = zmtest::RawConn::Connect(port);
    ASSERT_NE(client, nullptr);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(rec.Count(WNET_EVENT_TCP_ACCEPTED, lid), 0u);  // silent so far: unknown to the owner

    ASSERT_TRUE(client->Write("0123456789"));
    uint32_t sid = TakeAccepted(lid);
    ASSERT_GE(sid, WNET_TCP_SOCKID_BASE);
    EXPECT_EQ(accepted.nRemoteIP, Loopback());
    EXPECT_NE(accepted.nRemotePort, 0);
    EXPECT_EQ(accepted.nLocalIP, Loopback());
    EXPECT_EQ(accepted.nLocalPort, port);
    EXPECT_EQ(accepted.nUserData, 0u);
    EXPECT_EQ(NoDelayOfOtherEnd(*client), 1);  // accepted sockets send without Nagle's delay

    ASSERT_TRUE(rec.WaitFor(WNET_EVENT_TCP_RECV_COMPLETE, sid));
    std::string data;
    std::vector<uint32_t> kinds;
    ASSERT_TRUE(layer.DrainUntil(sid, kinds, data, [&] { return data.size() >= 10; }));
    EXPECT_EQ(data, "0123456789");

    // The owner now talks on the socket with its own user data.
    ASSERT_EQ(layer.tcp.SetUserData(sid, 9), WNET_OK);
    char reply[] = "ok";
    ASSERT_EQ(layer.tcp.Send(sid, reply, 2, false), WNET_OK);
    EXPECT_EQ(client->ReadExact(2), std::optional<std::string>("ok"));
    ASSERT_TRUE(client->Write("more"));
    data.clear();
    ASSERT_TRUE(zmtest::WaitUntil([&] {
        while (WNET_EVENT* ev = layer.tcp.PopupMsg(sid, 0)) {
            EXPECT_EQ(ev->nUserData, 9u);
            data.append(reinterpret_cast<const char*>(ev->pData), ev->nDataLen);
            layer.tcp.FreeMsg(ev);
        }
        return data == "more";
    }));
    client->Close();
    ASSERT_TRUE(rec.WaitFor(WNET_EVENT_TCP_CLOSED, sid));
    EXPECT_EQ(layer.tcp.Close(sid), WNET_OK);
    EXPECT_EQ(listen.GetPendingCount(), 0u);
}

TEST_F(ListenTest, SilentClientIsClosedAfterTheAcceptTimeOutWithoutAnyEvent) {
    uint16_t port;
    uint32_t lid = AddListener(&port);
    ASSERT_NE(lid, 0u);
    // A time-out the real clock cannot reach during the test: the driven clock passes it,
    // so a slow start cannot let it pass before the connection is seen pending.
    int32_t ms = 60000, len = 4;
    ASSERT_EQ(listen.SetParam(lid, WNET_PARAM_ACCEPT_TIMEOUT, &ms, &len), WNET_OK);
    auto client = zmtest::RawConn::Connect(port);
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return listen.GetPendingCount() == 1; }));
    // The clock is frozen only now: the listener thread is polling its listener, not in a
    // bounded wait that a frozen clock would never end.
    struct ClockGuard {
        ClockGuard() { WBASELIB::TestClock::Install(true); }
        ~ClockGuard() { WBASELIB::TestClock::Uninstall(); }
    } clock;
    WBASELIB::TestClock::Advance(ms / 2);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(listen.GetPendingCount(), 1u);  // not before its time
    WBASELIB::TestClock::Advance(ms / 2 + 1);
    EXPECT_TRUE(client->WaitClosed(10s));
    EXPECT_TRUE(zmtest::WaitUntil([&] { return listen.GetPendingCount() == 0 && layer.tcp.GetOpenSockets() == 0; }));
    EXPECT_EQ(rec.Count(), 0u);
    EXPECT_EQ(listen.PopupMsg(lid, 0), nullptr);
}

TEST_F(ListenTest, ClientClosingBeforeSendingIsDroppedUnseen) {
    uint16_t port;
    uint32_t lid = AddListener(&port);
    ASSERT_NE(lid, 0u);
    auto client = zmtest::RawConn::Connect(port);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return listen.GetPendingCount() == 1; }));
    client->Close();
    ASSERT_TRUE(zmtest::WaitUntil([&] { return listen.GetPendingCount() == 0 && layer.tcp.GetOpenSockets() == 0; }));
    EXPECT_EQ(rec.Count(), 0u);
}

TEST_F(ListenTest, RemovingAListenerClosesConnectionsItsOwnerNeverTook) {
    uint16_t port;
    uint32_t lid = AddListener(&port);
    ASSERT_NE(lid, 0u);
    auto announced = zmtest::RawConn::Connect(port);
    ASSERT_TRUE(announced->Write("hi"));
    ASSERT_TRUE(rec.WaitFor(WNET_EVENT_TCP_ACCEPTED, lid));
    auto pending = zmtest::RawConn::Connect(port);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return listen.GetPendingCount() == 1; }));

    EXPECT_EQ(listen.RemoveListen(lid), WNET_OK);
    EXPECT_TRUE(announced->WaitClosed());
    EXPECT_TRUE(pending->WaitClosed());
    EXPECT_EQ(layer.tcp.GetOpenSockets(), 0u);
    EXPECT_EQ(listen.RemoveListen(lid), WNET_ERR_FAILED);
    EXPECT_EQ(listen.PopupMsg(lid, 0), nullptr);
    // The port is free for a new listener.
    WBASE_NOTIFY n = rec.Notify();
    EXPECT_NE(listen.AddListen(Loopback(), port, &n), 0u);
}

TEST_F(ListenTest, BadArgumentsAndTheListenerLimit) {
    WBASE_NOTIFY n = rec.Notify();
    EXPECT_EQ(listen.AddListen(Loopback(), 0, &n), 0u);
    EXPECT_EQ(listen.AddListen(Loopback(), zmtest::FreeTcpPort(), nullptr), 0u);

    uint16_t port;
    uint32_t lid = AddListener(&port);
    ASSERT_NE(lid, 0u);
    // The same port twice cannot be bound.
    EXPECT_EQ(listen.AddListen(Loopback(), port, &n), 0u);

    int32_t v = 1000, len = 8;
    EXPECT_EQ(listen.SetParam(lid, WNET_PARAM_ACCEPT_TIMEOUT, &v, &len), WNET_ERR_FAILED);
    len = 4;
    EXPECT_EQ(listen.SetParam(lid, WNET_PARAM_TIMEOUT, &v, &len), WNET_ERR_FAILED);
    EXPECT_EQ(listen.SetParam(lid + 1, WNET_PARAM_ACCEPT_TIMEOUT, &v, &len), WNET_ERR_FAILED);
    EXPECT_EQ(listen.GetParam(lid, WNET_PARAM_ACCEPT_TIMEOUT, &v, &len), WNET_OK);
    EXPECT_EQ(v, 15000);
    EXPECT_EQ(listen.SetNotify(lid, nullptr), WNET_ERR_FAILED);
    EXPECT_EQ(listen.SetNotify(64, &n), WNET_ERR_FAILED);
    EXPECT_EQ(listen.PopupMsg(0, 0), nullptr);
    EXPECT_EQ(listen.PopupMsg(64, 0), nullptr);

    // 63 listeners at most.
    std::vector<uint32_t> ids{lid};
    for (int i = 0; i < 62; ++i) {
        uint32_t id = AddListener(&port);
        ASSERT_NE(id, 0u) << i;
        ids.push_back(id);
    }
    EXPECT_EQ(AddListener(&port), 0u);
    EXPECT_EQ(listen.RemoveListen(ids[10]), WNET_OK);
    EXPECT_EQ(AddListener(&port), ids[10]);
}

TEST_F(ListenTest, ManyConnectionsLeaveNoBookkeepingBehind) {
    uint16_t port;
    uint32_t lid = AddListener(&port);
    ASSERT_NE(lid, 0u);
    std::vector<uint32_t> sockets;
    auto connectAndTake = [&] {
        auto client = zmtest::RawConn::Connect(port);
        ASSERT_NE(client, nullptr);
        ASSERT_TRUE(client->Write("x"));
        uint32_t sid = TakeAccepted(lid);
        ASSERT_NE(sid, 0u);
        sockets.push_back(sid);
        rec.Clear();
    };
    ASSERT_NO_FATAL_FAILURE(connectAndTake());
    // A short accept time-out makes the check period short. The clock stands while the
    // connections are handed over, so that none of them times out however slow the machine;
    // it is frozen only now, with the listener thread polling its listener.
    struct ClockGuard {
        ClockGuard() { WBASELIB::TestClock::Install(true); }
        ~ClockGuard() { WBASELIB::TestClock::Uninstall(); }
    } clock;
    int32_t ms = 300, len = 4;
    ASSERT_EQ(listen.SetParam(lid, WNET_PARAM_ACCEPT_TIMEOUT, &ms, &len), WNET_OK);
    for (int i = 1; i < 20; ++i) ASSERT_NO_FATAL_FAILURE(connectAndTake()) << i;
    for (uint32_t sid : sockets) EXPECT_EQ(layer.tcp.Close(sid), WNET_OK);
    // Hand-over records only live for a check period.
    WBASELIB::TestClock::Advance(ms);
    EXPECT_TRUE(zmtest::WaitUntil([&] { return listen.GetHandOverCount() == 0; }, 30s));
    EXPECT_EQ(listen.GetPendingCount(), 0u);
}

// An owner that does not keep up: its listener's queue (three events here, a thousand in
// use) fills. The listener is then left alone with one notification instead of being polled
// in a loop, connections wait in the kernel's backlog instead of being accepted and dropped,
// and every one of them reaches the owner, with its bytes, once it drains the queue.
TEST_F(ListenTest, AFullListenerWaitsForItsOwnerAndLosesNoConnection) {
    listen.SetEventQueueLimit(3);
    uint16_t port;
    uint32_t lid = AddListener(&port);
    ASSERT_NE(lid, 0u);
    const std::string tags = "abcdefgh";
    std::vector<std::unique_ptr<zmtest::RawConn>> clients;
    for (char tag : tags) {
        clients.push_back(zmtest::RawConn::Connect(port));
        ASSERT_NE(clients.back(), nullptr);
        ASSERT_TRUE(clients.back()->Write(std::string(1, tag)));
    }
    // Three announcements and one word that the queue is full.
    ASSERT_TRUE(rec.WaitFor(WNET_EVENT_TCP_ACCEPTED, lid, 4));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(rec.Count(WNET_EVENT_TCP_ACCEPTED, lid), 4u);
    EXPECT_EQ(layer.tcp.GetOpenSockets(), 3u);

    std::string received;
    std::vector<uint32_t> sockets;
    ASSERT_TRUE(zmtest::WaitUntil([&] {
        while (WNET_EVENT* ev = listen.PopupMsg(lid, 0)) {
            if (ev->nEventType == WNET_EVENT_TCP_ACCEPTED) sockets.push_back(ev->nSockID);
            layer.tcp.FreeMsg(ev);
        }
        for (uint32_t sid : sockets) layer.Drain(sid, &received);
        return received.size() == tags.size();
    }));
    std::sort(received.begin(), received.end());
    EXPECT_EQ(received, tags);
    EXPECT_EQ(sockets.size(), tags.size());
    for (auto& c : clients) EXPECT_FALSE(c->WaitClosed(1ms));
    for (uint32_t sid : sockets) EXPECT_EQ(layer.tcp.Close(sid), WNET_OK);
}

// Connections that never send hold a listener's room only for a while: once the oldest has
// been silent for a second, a peer waiting in the backlog takes its place and is announced
// with its first bytes, long before the accept time-out would have made room.
TEST_F(ListenTest, SilentConnectionsGiveWayToAPeerThatSends) {
    listen.SetEventQueueLimit(3);
    uint16_t port;
    uint32_t lid = AddListener(&port);
    ASSERT_NE(lid, 0u);
    int32_t ms = 60000, len = 4;
    ASSERT_EQ(listen.SetParam(lid, WNET_PARAM_ACCEPT_TIMEOUT, &ms, &len), WNET_OK);
    std::vector<std::unique_ptr<zmtest::RawConn>> silent;
    for (size_t i = 1; i <= 3; ++i) {
        silent.push_back(zmtest::RawConn::Connect(port));
        ASSERT_NE(silent.back(), nullptr);
        ASSERT_TRUE(zmtest::WaitUntil([&] { return listen.GetPendingCount() == i; }));
        std::this_thread::sleep_for(5ms);  // each one accepted at its own millisecond
    }
    auto peer = zmtest::RawConn::Connect(port);
    ASSERT_NE(peer, nullptr);
    ASSERT_TRUE(peer->Write("hello"));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(listen.GetPendingCount(), 3u);  // the silent ones are young yet: the peer waits
    EXPECT_EQ(layer.tcp.GetOpenSockets(), 3u);

    struct ClockGuard {
        ClockGuard() { WBASELIB::TestClock::Install(true); }
        ~ClockGuard() { WBASELIB::TestClock::Uninstall(); }
    } clock;
    WBASELIB::TestClock::Advance(kListenMakeRoomAfterMs);
    uint32_t sid = TakeAccepted(lid);
    ASSERT_GE(sid, WNET_TCP_SOCKID_BASE);
    std::string data;
    std::vector<uint32_t> kinds;
    ASSERT_TRUE(layer.DrainUntil(sid, kinds, data, [&] { return data.size() >= 5; }));
    EXPECT_EQ(data, "hello");
    EXPECT_TRUE(silent[0]->WaitClosed(5s));  // the longest silent one made room
    EXPECT_FALSE(silent[1]->WaitClosed(1ms));
    EXPECT_FALSE(silent[2]->WaitClosed(1ms));
    EXPECT_EQ(listen.GetPendingCount(), 2u);
    EXPECT_EQ(layer.tcp.Close(sid), WNET_OK);
}

// Time without a report is not silence: when the process stood still for a second, bytes
// a connection sent may still wait to be read. Such a connection keeps its place, however
// long its report was in coming; the oldest one that really sent nothing makes room.
TEST_F(ListenTest, AConnectionWhoseBytesWaitUnreadIsNotTakenForSilent) {
    listen.SetEventQueueLimit(3);
    uint16_t port;
    uint32_t lid = AddListener(&port);
    ASSERT_NE(lid, 0u);
    int32_t ms = 60000, len = 4;
    ASSERT_EQ(listen.SetParam(lid, WNET_PARAM_ACCEPT_TIMEOUT, &ms, &len), WNET_OK);
    // The first connection is the layer's first socket. Its reading stands, as a work thread
    // that has not run yet would, before it sends.
    auto sender = zmtest::RawConn::Connect(port);
    ASSERT_NE(sender, nullptr);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return listen.GetPendingCount() == 1; }));
    const uint32_t senderID = WNET_TCP_SOCKID_BASE;
    ASSERT_EQ(layer.tcp.PauseRead(senderID, true), WNET_OK);
    ASSERT_TRUE(sender->Write("early"));
    std::vector<std::unique_ptr<zmtest::RawConn>> silent;
    for (size_t i = 2; i <= 3; ++i) {
        std::this_thread::sleep_for(5ms);  // each one accepted at its own millisecond
        silent.push_back(zmtest::RawConn::Connect(port));
        ASSERT_NE(silent.back(), nullptr);
        ASSERT_TRUE(zmtest::WaitUntil([&] { return listen.GetPendingCount() == i; }));
    }
    auto peer = zmtest::RawConn::Connect(port);
    ASSERT_NE(peer, nullptr);
    ASSERT_TRUE(peer->Write("hello"));

    struct ClockGuard {
        ClockGuard() { WBASELIB::TestClock::Install(true); }
        ~ClockGuard() { WBASELIB::TestClock::Uninstall(); }
    } clock;
    WBASELIB::TestClock::Advance(kListenMakeRoomAfterMs);
    uint32_t sid = TakeAccepted(lid);
    ASSERT_GE(sid, WNET_TCP_SOCKID_BASE);
    EXPECT_NE(sid, senderID);
    std::string data;
    std::vector<uint32_t> kinds;
    ASSERT_TRUE(layer.DrainUntil(sid, kinds, data, [&] { return data.size() >= 5; }));
    EXPECT_EQ(data, "hello");
    EXPECT_TRUE(silent[0]->WaitClosed(5s));  // the oldest that sent nothing made room
    EXPECT_FALSE(sender->WaitClosed(1ms));
    EXPECT_FALSE(silent[1]->WaitClosed(1ms));

    // Once read, the sender's bytes announce it as any other.
    ASSERT_EQ(layer.tcp.PauseRead(senderID, false), WNET_OK);
    ASSERT_TRUE(rec.WaitFor(WNET_EVENT_TCP_ACCEPTED, lid, 2));
    WNET_EVENT* ev = listen.PopupMsg(lid, 0);
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(ev->nEventType, WNET_EVENT_TCP_ACCEPTED);
    EXPECT_EQ(ev->nSockID, senderID);
    layer.tcp.FreeMsg(ev);
    data.clear();
    kinds.clear();
    ASSERT_TRUE(layer.DrainUntil(senderID, kinds, data, [&] { return data.size() >= 5; }));
    EXPECT_EQ(data, "early");
    EXPECT_EQ(layer.tcp.Close(sid), WNET_OK);
    EXPECT_EQ(layer.tcp.Close(senderID), WNET_OK);
}

// A listener whose accept fails reports it once and is left alone until its owner has taken
// the report; only then is it tried, and reported, again.
TEST_F(ListenTest, AFailingListenerReportsOnceUntilItsOwnerTakesTheReport) {
    uint16_t port;
    uint32_t lid = AddListener(&port);
    ASSERT_NE(lid, 0u);
    const int fd = listen.GetListenDescriptor(lid);
    ASSERT_GE(fd, 0);
    // Shut down for reading, a listening socket stays readable and every accept fails.
    ASSERT_EQ(::shutdown(fd, SHUT_RD), 0);
    ASSERT_TRUE(rec.WaitFor(WNET_EVENT_TCP_LISTEN_FAILED, lid));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(rec.Count(WNET_EVENT_TCP_LISTEN_FAILED, lid), 1u);

    WNET_EVENT* ev = listen.PopupMsg(lid, 0);
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(ev->nEventType, WNET_EVENT_TCP_LISTEN_FAILED);
    EXPECT_EQ(ev->nSockID, lid);
    EXPECT_EQ(ev->nLocalIP, Loopback());
    EXPECT_EQ(ev->nLocalPort, port);
    layer.tcp.FreeMsg(ev);
    EXPECT_EQ(listen.PopupMsg(lid, 0), nullptr);
    ASSERT_TRUE(rec.WaitFor(WNET_EVENT_TCP_LISTEN_FAILED, lid, 2));
    EXPECT_EQ(listen.RemoveListen(lid), WNET_OK);
}

}  // namespace

namespace {

// With the layer's settings up (pools, timers and, where the system has it, IPv6), a
// listener on any address and a connection to it go through the dual-stack paths: IPv4
// peers still show as IPv4 addresses.
TEST(ListenWithSettings, AnyAddressListenerAndConnectionOnTheSettingsPools) {
    int probe = ::socket(AF_INET6, SOCK_STREAM, 0);
    if (probe < 0) GTEST_SKIP() << "no IPv6 sockets here";
    ::close(probe);
    ASSERT_EQ(CGlobalConfig::Init(true, nullptr), 0u);
    {
        Recorder rec;
        CEventTcpManager tcp;
        ASSERT_EQ(tcp.Start(CGlobalConfig::m_pMemoryAllocator, 10), WNET_OK);
        CListenManager listen;
        ASSERT_EQ(listen.Start(&tcp), WNET_OK);
        uint16_t port = zmtest::FreeTcpPort();
        WBASE_NOTIFY n = rec.Notify();
        uint32_t lid = listen.AddListen(0, port, &n);
        ASSERT_NE(lid, 0u);

        uint32_t client = tcp.Connect(Loopback(), port, 3000, &n, 0);
        ASSERT_NE(client, 0u);
        char hi[] = "hi";
        ASSERT_EQ(tcp.Send(client, hi, 2, false), WNET_OK);
        ASSERT_TRUE(rec.WaitFor(WNET_EVENT_TCP_ACCEPTED, lid));
        WNET_EVENT* ev = listen.PopupMsg(lid, 0);
        ASSERT_NE(ev, nullptr);
        EXPECT_EQ(ev->nRemoteIP, Loopback());
        EXPECT_EQ(ev->nLocalIP, Loopback());
        EXPECT_EQ(ev->nLocalPort, port);
        uint32_t server = ev->nSockID;
        CGlobalConfig::FreeEvent(ev);
        ASSERT_TRUE(rec.WaitFor(WNET_EVENT_TCP_RECV_COMPLETE, server));
        ev = tcp.PopupMsg(server, 0);
        ASSERT_NE(ev, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(ev->pData), ev->nDataLen), "hi");
        CGlobalConfig::FreeEvent(ev);
        EXPECT_EQ(tcp.Close(server), WNET_OK);
        ASSERT_TRUE(rec.WaitFor(WNET_EVENT_TCP_CLOSED, client));
        EXPECT_EQ(tcp.Close(client), WNET_OK);
        listen.Stop();
        tcp.Stop();
    }
    CGlobalConfig::Release();
}

}  // namespace
