// The session manager over the real socket layer on 127.0.0.1, with scripted session objects:
// acceptance of session requests over UDP and TCP, routing, answers to pings and to reconnect
// requests for unknown sessions, raw applications, ids, queues and the lifecycle of closed
// sessions.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>

#include "framecore/base/WTime.h"
#include "tests/framecore/sessionmanager/ManagerTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace zmtest;

namespace {

class SessionManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(env.ok);
        mgr = std::make_unique<CWSessionManager>(&factory);
        ASSERT_EQ(mgr->StartWithParts(env.Net(), env.alloc, nullptr, false), S_OK);
        udpPort = FreeUdpPort();
        tcpPort = FreeTcpPort();
        ASSERT_NE(mgr->AddUdpListen2(kLoopback, udpPort, false), 0u);
        ASSERT_NE(mgr->AddTcpListen2(kLoopback, tcpPort, false), 0u);
        appNotify = app.Notify();
    }
    void TearDown() override {
        mgr->Stop();
        // As the framework does: the socket layer goes after the manager has stopped, and
        // before connections nobody took could notify a thread that no longer exists.
        env.net->ReleaseNetwork();
        mgr.reset();
        if (WBASELIB::TestClock::Installed()) WBASELIB::TestClock::Uninstall();
    }

    // Moves the clock on and wakes the manager's thread for its periodic pass: on a clock that
    // stands, a wait that thread began just after the move would end only at the next move.
    void AdvanceAndWake(uint32_t ms) {
        WBASELIB::TestClock::Advance(ms);
        ASSERT_TRUE(mgr->PostThreadMessage(kWakeOnly, 0, 0));
    }
    static constexpr uint32_t kWakeOnly = 1;  // a message the manager's thread only wakes for

    // Sends a request from the peer and returns the ack it gets (nullopt when none).
    std::optional<std::string> UdpRequest(RawUdpPeer& peer, const std::string& req,
                                          std::chrono::milliseconds bound = std::chrono::milliseconds(2000)) {
        peer.SendTo(req, udpPort);
        auto d = peer.Receive(bound);
        if (!d) return std::nullopt;
        return d->data;
    }

    // Declared before the manager: notified until it has stopped.
    NotifyCounter app, raw, first, second;
    NetworkAndPool env;
    FakeSessionFactory factory;
    std::unique_ptr<CWSessionManager> mgr;
    uint16_t udpPort = 0, tcpPort = 0;
    WBASE_NOTIFY appNotify{};
};

uint16_t AckResponder(const std::string& ack) { return uint16_t((uint8_t(ack[6]) << 8) | uint8_t(ack[7])); }

TEST_F(SessionManagerTest, UdpRequestIsAckedThenFirstDataPacketMakesTheSession) {
    ASSERT_EQ(mgr->RegisterApplication(700, &appNotify, 1), S_OK);
    RawUdpPeer peer;
    auto ack = UdpRequest(peer, SessionRequest(700, 0x1234, 0, std::string("\x00\x01\x02", 3)));
    ASSERT_TRUE(ack);
    ASSERT_EQ(ack->size(), 10u);
    EXPECT_EQ(ack->substr(0, 5), Header(10, 0x1234, 2));
    EXPECT_EQ(uint8_t((*ack)[5]), 0x10);  // accepted, security 1 chosen
    uint16_t id = AckResponder(*ack);
    ASSERT_NE(id, 0);
    EXPECT_TRUE(mgr->IsIdInUse(id));
    EXPECT_EQ(mgr->PendingUdpAccepts(), 1u);
    EXPECT_EQ(mgr->SessionCount(), 0u);  // no session before the peer's first packet

    // A repetition gets the same id and keeps one item.
    auto again = UdpRequest(peer, SessionRequest(700, 0x1234, 0, std::string("\x00\x01\x02", 3)));
    ASSERT_TRUE(again);
    EXPECT_EQ(AckResponder(*again), id);
    EXPECT_EQ(mgr->PendingUdpAccepts(), 1u);

    std::string data = Header(9, id, 0) + "ping";
    peer.SendTo(data, udpPort);
    ASSERT_TRUE(WaitUntil([&] { return mgr->SessionCount() == 1; }));
    FakeSession* s = factory.ById(id);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return s->udpPackets.load() == 1; }));
    EXPECT_EQ(s->FirstBytes().at(0), data);  // the completing packet is the session's first
    EXPECT_EQ(s->accepted.peerId, 0x1234);
    EXPECT_EQ(s->accepted.security, 1);
    EXPECT_FALSE(s->accepted.tcp);
    EXPECT_EQ(s->accepted.appId, 700);
    EXPECT_EQ(mgr->PendingUdpAccepts(), 0u);

    SESSION_EVENT2* e = mgr->GetEvent(id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->nEvent, SESSION_EVENT_ACCEPTED);
    EXPECT_EQ(e->wSessionID, id);
    mgr->FreeEvent(id, e);
    EXPECT_GE(app.count.load(), 1);

    // Later datagrams go straight to the session.
    peer.SendTo(Header(5, id, 6), udpPort);
    EXPECT_TRUE(WaitUntil([&] { return s->udpPackets.load() == 2; }));
}

// Requests that must be refused with an ack, or ignored without one.
TEST_F(SessionManagerTest, BadUdpRequestsAreRefusedOrIgnored) {
    ASSERT_EQ(mgr->RegisterApplication(700, &appNotify, 1), S_OK);
    const std::string all("\x00\x01\x02", 3);
    struct Case {
        const char* name;
        std::string request;
        int byte5;  // -1: no answer at all
    } cases[] = {
        {"unregistered application", SessionRequest(701, 9, 0, all), 0x0F},
        {"security mismatch", SessionRequest(700, 9, 0, std::string("\x00\x02", 2)), 0x1F},
        {"invalid session type", SessionRequest(700, 9, 5, all), 0x1F},
        {"size field disagrees with offered count", SessionRequest(700, 9, 0, all, 12).substr(0, 12), -1},
        {"shorter than a request", SessionRequest(700, 9, 0, "").substr(0, 9), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawUdpPeer peer;
        auto ack = UdpRequest(peer, c.request, std::chrono::milliseconds(c.byte5 < 0 ? 300 : 2000));
        if (c.byte5 < 0) {
            EXPECT_FALSE(ack);
            continue;
        }
        ASSERT_TRUE(ack);
        EXPECT_EQ(uint8_t((*ack)[5]), c.byte5);
        EXPECT_EQ(AckResponder(*ack), 0);
    }
    EXPECT_EQ(mgr->PendingUdpAccepts(), 0u);
    EXPECT_EQ(mgr->SessionCount(), 0u);
}

TEST_F(SessionManagerTest, UnclaimedUdpAcceptTimesOutAndWrongSocketIsDropped) {
    WBASELIB::TestClock::Install(false);
    ASSERT_EQ(mgr->RegisterApplication(700, &appNotify, 0), S_OK);
    // A second UDP listen: the first data packet arrives on it, not on the request's socket.
    uint16_t otherPort = FreeUdpPort();
    ASSERT_NE(mgr->AddUdpListen2(kLoopback, otherPort, false), 0u);
    RawUdpPeer peer;
    auto ack = UdpRequest(peer, SessionRequest(700, 5, 1, std::string("\x00", 1)));
    ASSERT_TRUE(ack);
    uint16_t id = AckResponder(*ack);
    ASSERT_NE(id, 0);
    peer.SendTo(Header(8, id, 0) + "abc", otherPort);
    WBASELIB::Sleep(200);
    EXPECT_EQ(mgr->SessionCount(), 0u);
    EXPECT_EQ(mgr->PendingUdpAccepts(), 1u);

    AdvanceAndWake(31000);
    ASSERT_TRUE(WaitUntil([&] { return mgr->PendingUdpAccepts() == 0; }));
    EXPECT_FALSE(mgr->IsIdInUse(id));
    // The peer's late packet now finds nothing.
    peer.SendTo(Header(8, id, 0) + "abc", udpPort);
    WBASELIB::Sleep(100);
    EXPECT_EQ(mgr->SessionCount(), 0u);
}

// The id in an ack is no secret to whoever sends packets at the listen: a first packet from
// another address than the request's (another port of the same host too) must not make the
// session, or the requester would be shut out of its own session.
TEST_F(SessionManagerTest, FirstPacketFromAnotherAddressLeavesTheAcceptToItsRequester) {
    ASSERT_EQ(mgr->RegisterApplication(700, &appNotify, 0), S_OK);
    RawUdpPeer requester, other;
    auto ack = UdpRequest(requester, SessionRequest(700, 5, 1, std::string("\x00", 1)));
    ASSERT_TRUE(ack);
    const uint16_t id = AckResponder(*ack);
    ASSERT_NE(id, 0);
    for (uint8_t type : {uint8_t(0), uint8_t(6)}) {
        SCOPED_TRACE(int(type));
        other.SendTo(type == 0 ? Header(8, id, 0) + "bad" : Header(5, id, 6), udpPort);
    }
    WBASELIB::Sleep(200);
    EXPECT_EQ(mgr->SessionCount(), 0u);
    EXPECT_EQ(mgr->PendingUdpAccepts(), 1u);

    const std::string data = Header(9, id, 0) + "good";
    requester.SendTo(data, udpPort);
    ASSERT_TRUE(WaitUntil([&] { return mgr->SessionCount() == 1; }));
    FakeSession* s = factory.ById(id);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return s->udpPackets.load() == 1; }));
    EXPECT_EQ(s->FirstBytes().at(0), data);
}

// Each pending UDP request holds a session id until the peer's first packet or its time-out:
// a sender of many requests is refused (result 15, no id) before the ids run out, per source
// address and in all, and the refusals end when the items become sessions or time out.
TEST_F(SessionManagerTest, PendingUdpRequestsAreCappedPerAddressAndInAll) {
    WBASELIB::TestClock::Install(true);  // no request times out before the clock is moved
    ASSERT_EQ(mgr->RegisterApplication(700, &appNotify, 0), S_OK);
    const std::string offered("\x00", 1);
    // Sends count requests (source ids from firstSrc) from peer; the responder ids of the
    // answers, 0 for a refusal, nullopt without answer (every id up to 65535 may be given).
    // Datagrams may be lost or late on a busy host: a request without an answer is sent
    // again, as a requester does (a repetition is answered like the first), until a generous
    // bound; no item times out meanwhile, the clock stands. A request sent twice is answered
    // twice: before returning, a ping is echoed back after everything the peer sent before it
    // (one socket, handled in order), so no repetition is still on its way to the manager
    // (where it would renew its item after the clock has moved) and no second answer is left
    // for the next call to take as its own.
    uint32_t barriers = 0;
    auto requests = [&](RawUdpPeer& peer, uint16_t firstSrc, int count) {
        std::vector<std::optional<uint16_t>> ids(static_cast<size_t>(count));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        auto isPingReply = [](const std::string& d) { return d.size() == 13 && (uint8_t(d[4]) >> 4) == 8; };
        while (std::chrono::steady_clock::now() < deadline) {
            int waiting = 0;
            for (int i = 0; i < count; ++i)
                if (!ids[size_t(i)]) {
                    peer.SendTo(SessionRequest(700, uint16_t(firstSrc + i), 1, offered), udpPort);
                    ++waiting;
                }
            if (waiting == 0) break;
            while (waiting > 0) {
                auto ack = peer.Receive(std::chrono::milliseconds(500));
                if (!ack) break;
                const std::string& a = ack->data;
                if (isPingReply(a)) continue;  // a repeated ping of an earlier call
                if (a.size() != 10) {
                    ADD_FAILURE() << "not an ack: " << a.size() << " bytes";
                    continue;
                }
                const int index = ((uint8_t(a[2]) << 8) | uint8_t(a[3])) - int(firstSrc);
                if (index < 0 || index >= count) continue;  // a late answer to an earlier call
                std::optional<uint16_t>& id = ids[size_t(index)];
                if (!id) --waiting;
                id = AckResponder(a);
            }
        }
        const uint32_t mark = ++barriers;
        const std::string ping = Header(13, 0, 7) + Be16(0x7F00) + Be16(0x0001) + Be16(uint16_t(mark >> 16)) +
                                 Be16(uint16_t(mark));
        bool echoed = false;
        while (!echoed && std::chrono::steady_clock::now() < deadline) {
            peer.SendTo(ping, udpPort);
            while (auto d = peer.Receive(std::chrono::milliseconds(500))) {
                if (isPingReply(d->data) && d->data.substr(5) == ping.substr(5)) {
                    echoed = true;
                    break;
                }
            }
        }
        EXPECT_TRUE(echoed) << "no echo of the ping after the requests";
        return ids;
    };
    auto accepted = [](const std::vector<std::optional<uint16_t>>& ids) {
        return size_t(std::count_if(ids.begin(), ids.end(), [](auto id) { return id && *id != 0; }));
    };
    auto refused = [](const std::vector<std::optional<uint16_t>>& ids) {
        return size_t(std::count(ids.begin(), ids.end(), std::optional<uint16_t>(0)));
    };
    const size_t perAddress = CWSessionManager::kMaxUdpAcceptsPerAddress;
    const size_t total = CWSessionManager::kMaxUdpAccepts;
    struct Case {
        const char* name;
        const char* from;
        int count;
        size_t accepted;  // of count
        size_t pending;   // pending requests afterwards
    } cases[] = {
        {"one address up to its cap", "127.0.0.1", int(perAddress), perAddress, perAddress},
        {"one more from that address", "127.0.0.1", 1, 0, perAddress},
        {"other addresses up to the total", nullptr, int(total - perAddress), total - perAddress, total},
        {"one more from a new address", "127.0.0.200", 1, 0, total},
    };
    std::vector<std::unique_ptr<RawUdpPeer>> peers;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t got = 0, refusals = 0;
        auto tally = [&](const std::vector<std::optional<uint16_t>>& ids) {
            got += accepted(ids);
            refusals += refused(ids);
        };
        if (c.from) {
            peers.push_back(std::make_unique<RawUdpPeer>(0, c.from));
            tally(requests(*peers.back(), 1000, c.count));
        } else {
            for (int sent = 0, a = 2; sent < c.count; sent += int(perAddress), ++a) {
                peers.push_back(std::make_unique<RawUdpPeer>(0, ("127.0.0." + std::to_string(a)).c_str()));
                tally(requests(*peers.back(), 1000, std::min(int(perAddress), c.count - sent)));
            }
        }
        EXPECT_EQ(got, c.accepted);
        EXPECT_EQ(refusals, size_t(c.count) - c.accepted);
        EXPECT_EQ(mgr->PendingUdpAccepts(), c.pending);
    }
    // A repetition of a pending request is not a new one: it gets its id again.
    auto again = requests(*peers.front(), 1000, 1);
    EXPECT_EQ(accepted(again), 1u);
    EXPECT_EQ(mgr->PendingUdpAccepts(), total);

    // Once the items time out their ids are free and requests are taken again.
    AdvanceAndWake(31000);
    ASSERT_TRUE(WaitUntil([&] { return mgr->PendingUdpAccepts() == 0; }, std::chrono::milliseconds(30000)));
    EXPECT_EQ(accepted(requests(*peers.front(), 3000, 1)), 1u);

    // With every id in use a request is refused like the others.
    while (mgr->AllocSessionID() != 0) {
    }
    EXPECT_EQ(refused(requests(*peers.back(), 4000, 1)), 1u);
}

TEST_F(SessionManagerTest, ReconnectForUnknownSessionIsRefusedAndNothingElse) {
    // Reconnect request: dst 0x2222 (unknown), type 0, security 0, app 700, own id 0x0077.
    std::string rereq = Header(12, 0x2222, 4) + char(0x00) + Be16(700) + Be16(0x0077) + Be16(3);
    RawUdpPeer peer;
    auto ack = UdpRequest(peer, rereq);
    ASSERT_TRUE(ack);
    EXPECT_EQ(*ack, Header(10, 0x0077, 2) + char(0x0F) + Be16(0x2222) + Be16(0));
    EXPECT_FALSE(peer.Receive(std::chrono::milliseconds(200)));
    EXPECT_EQ(mgr->SessionCount(), 0u);
    EXPECT_EQ(mgr->PendingUdpAccepts(), 0u);

    // Over TCP the same answer, then the connection is closed.
    auto conn = RawConn::Connect(tcpPort);
    ASSERT_TRUE(conn);
    conn->Write(rereq);
    auto tcpAck = conn->ReadExact(10);
    ASSERT_TRUE(tcpAck);
    EXPECT_EQ(*tcpAck, *ack);
    EXPECT_TRUE(conn->WaitClosed());
}

TEST_F(SessionManagerTest, PingIsEchoedOtherSizesGoToRawApplications) {
    RawUdpPeer peer;
    std::string ping = Header(13, 0, 7) + std::string("\x7F\x00\x00\x01\x00\x00\x30\x39", 8);
    auto reply = UdpRequest(peer, ping);
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, Header(13, 0, 8) + ping.substr(5));

    WBASE_NOTIFY rawNotify = raw.Notify();
    SESSIONRAWAPP app{};
    std::memcpy(app.pattern, "\x00\x0C", 2);
    app.dwPatternLen = 2;
    app.bExact = 1;
    app.bUdp = 1;
    uint32_t rawId = mgr->RegisterRawApplication(&app, &rawNotify);
    ASSERT_EQ(rawId, CRawAppManager::kFirstRawAppId);
    std::string shortPing = Header(12, 0, 7) + std::string(7, '\x01');
    peer.SendTo(shortPing, udpPort);
    ASSERT_TRUE(WaitUntil([&] { return raw.count.load() == 1; }));
    EXPECT_EQ(raw.lastEvent.load(), uint64_t(WNET_EVENT_UDP_RECV_COMPLETE));
    WNET_EVENT* e = mgr->GetRawEvent(rawId);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(e->pData), e->nDataLen), shortPing);
    mgr->FreeRawEvent(rawId, e);
    EXPECT_EQ(mgr->GetRawEvent(rawId), nullptr);
    EXPECT_FALSE(peer.Receive(std::chrono::milliseconds(100)));

    // Once the only UDP raw application is gone, such datagrams are simply dropped.
    mgr->UnRegisterRawApplication(rawId);
    peer.SendTo(shortPing, udpPort);
    WBASELIB::Sleep(100);
    EXPECT_EQ(raw.count.load(), 1);
}

TEST_F(SessionManagerTest, TcpRequestMakesSessionAtOnceRefusalClosesTheConnection) {
    ASSERT_EQ(mgr->RegisterApplication(800, &appNotify, 2), S_OK);
    auto conn = RawConn::Connect(tcpPort);
    ASSERT_TRUE(conn);
    conn->Write(SessionRequest(800, 0x4321, 2, std::string("\x00\x01\x02", 3)));
    auto ack = conn->ReadExact(10);
    ASSERT_TRUE(ack);
    EXPECT_EQ(uint8_t((*ack)[5]), 0x20);
    uint16_t id = AckResponder(*ack);
    ASSERT_NE(id, 0);
    ASSERT_TRUE(WaitUntil([&] { return mgr->SessionCount() == 1; }));
    FakeSession* s = factory.ById(id);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->accepted.tcp);
    EXPECT_EQ(s->accepted.type, 2);
    SESSION_EVENT2* e = mgr->GetEvent(id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->nEvent, SESSION_EVENT_ACCEPTED);
    mgr->FreeEvent(id, e);
    // The connection now belongs to the session.
    conn->Write(Header(8, id, 0) + "xyz");
    EXPECT_TRUE(WaitUntil([&] { return s->tcpPackets.load() == 1; }));

    struct Case {
        const char* name;
        std::string first;
        bool acked;
    } cases[] = {
        {"unregistered application", SessionRequest(801, 1, 0, std::string("\x00\x01\x02", 3)), true},
        {"security mismatch", SessionRequest(800, 1, 0, std::string("\x00\x01", 2)), true},
        {"request split over two segments", SessionRequest(800, 1, 0, std::string("\x00\x01\x02", 3)).substr(0, 8),
         false},
        {"not session traffic", "GET / HTTP/1.1\r\n\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bad = RawConn::Connect(tcpPort);
        ASSERT_TRUE(bad);
        bad->Write(c.first);
        if (c.acked) {
            auto refusal = bad->ReadExact(10);
            ASSERT_TRUE(refusal);
            EXPECT_EQ(uint8_t((*refusal)[5]) & 0x0F, 0x0F);
            EXPECT_EQ(AckResponder(*refusal), 0);
        }
        EXPECT_TRUE(bad->WaitClosed());
    }
    EXPECT_EQ(mgr->SessionCount(), 1u);
}

TEST_F(SessionManagerTest, RawTcpApplicationTakesMatchingConnections) {
    WBASE_NOTIFY n1 = first.Notify(), n2 = second.Notify();
    SESSIONRAWAPP a{};
    std::memcpy(a.pattern, "get ", 4);
    a.dwPatternLen = 4;
    a.bTcp = 1;
    SESSIONRAWAPP b = a;
    b.bExact = 1;
    uint32_t id1 = mgr->RegisterRawApplication(&a, &n1);
    uint32_t id2 = mgr->RegisterRawApplication(&b, &n2);
    EXPECT_EQ(id1, 65536u);
    EXPECT_EQ(id2, 65537u);

    // Other letter case, longer than the pattern: the first registration takes it.
    auto conn = RawConn::Connect(tcpPort);
    ASSERT_TRUE(conn);
    conn->Write("GET /x");
    ASSERT_TRUE(WaitUntil([&] { return first.count.load() >= 1; }));
    WNET_EVENT* e = mgr->GetRawEvent(id1);
    ASSERT_NE(e, nullptr);
    uint32_t sock = e->nSockID;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(e->pData), e->nDataLen), "GET /x");
    mgr->FreeRawEvent(id1, e);
    // Later bytes come to the same application through its own thread; it may answer.
    conn->Write("more");
    ASSERT_TRUE(WaitUntil([&] { return first.count.load() >= 2; }));
    e = mgr->GetRawEvent(id1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(e->pData), e->nDataLen), "more");
    mgr->FreeRawEvent(id1, e);
    char reply[] = "OK";
    EXPECT_EQ(env.Net()->TCP_Send(sock, reply, 2), 0u);
    EXPECT_EQ(conn->ReadExact(2).value_or(""), "OK");
    EXPECT_EQ(second.count.load(), 0);

    // Exactly the pattern's bytes is not enough: nobody takes it and it is closed.
    auto exact = RawConn::Connect(tcpPort);
    ASSERT_TRUE(exact);
    exact->Write("GET ");
    EXPECT_TRUE(exact->WaitClosed());

    // Ids are never reused.
    mgr->UnRegisterRawApplication(id2);
    EXPECT_EQ(mgr->RegisterRawApplication(&b, &n2), 65538u);
}

TEST_F(SessionManagerTest, BadArgumentsGetClearResults) {
    WBASE_NOTIFY n = app.Notify();
    EXPECT_EQ(mgr->CreateSession3("TCP:127.0.0.1:1", SESSIONTYPE(3), 1, &n, 0, false), 0);
    EXPECT_EQ(mgr->CreateSession3("TCP:127.0.0.1:1", SESSIONTYPE_0, 1, nullptr, 0, false), 0);
    EXPECT_EQ(mgr->CreateSession3(nullptr, SESSIONTYPE_0, 1, &n, 0, false), 0);
    EXPECT_EQ(factory.Made(), 0u);

    const uint16_t unknown = 4242;
    SESSIONINFO info;
    uint8_t byte = 0;
    char buf[8];
    int32_t len = sizeof(buf);
    EXPECT_EQ(mgr->Send(unknown, &byte, 1), E_FAIL);
    EXPECT_EQ(mgr->GetSessionInfo(unknown, &info), E_FAIL);
    EXPECT_EQ(mgr->GetSessionInfo(unknown, nullptr), E_POINTER);
    EXPECT_EQ(mgr->SetSessionNotify(unknown, &n), E_FAIL);
    EXPECT_EQ(mgr->SetUserData(unknown, 1, 2), E_FAIL);
    EXPECT_EQ(mgr->SetSessionTimeout(unknown, 20000), E_FAIL);
    EXPECT_EQ(mgr->SetSessionParam(unknown, 1, "x", 1), E_FAIL);
    EXPECT_EQ(mgr->GetSessionParam(unknown, 1, buf, &len), E_FAIL);
    EXPECT_EQ(mgr->GetEvent(unknown), nullptr);
    EXPECT_EQ(mgr->CloseSession(unknown), S_OK);
    EXPECT_EQ(mgr->FreeEvent(unknown, nullptr), S_OK);

    EXPECT_EQ(mgr->RegisterApplication(1, nullptr, 0), E_POINTER);
    EXPECT_EQ(mgr->RegisterApplication(1, &n, 3), E_FAIL);
    EXPECT_EQ(mgr->RegisterApplication(1, &n, 0), S_OK);
    EXPECT_EQ(mgr->RegisterApplication(1, &n, 2), E_FAIL);  // the first registration stays

    SESSIONRAWAPP raw{};
    raw.dwPatternLen = 33;
    raw.bUdp = 1;
    EXPECT_EQ(mgr->RegisterRawApplication(&raw, &n), 0u);
    raw.dwPatternLen = 1;
    EXPECT_EQ(mgr->RegisterRawApplication(nullptr, &n), 0u);
    EXPECT_EQ(mgr->RegisterRawApplication(&raw, nullptr), 0u);
    EXPECT_EQ(mgr->GetRawEvent(12345), nullptr);

    SESSIONSRVADDRITEM* items = nullptr;
    EXPECT_EQ(mgr->ParseAndSortAddrLink(nullptr, 3, 0, nullptr, &items), 0u);
    EXPECT_EQ(mgr->ParseAndSortAddrLink("TCP:127.0.0.1:1", 3, 0, nullptr, nullptr), 0u);
    EXPECT_EQ(mgr->ParseAndSortAddrLink("no address here", 3, 0, nullptr, &items), 0u);

    CWSessionManager stopped(&factory);
    EXPECT_EQ(stopped.AddUdpListen2(kLoopback, 0, false), 0u);
    EXPECT_EQ(stopped.RemoveUdpListen(2), E_POINTER);
    EXPECT_EQ(stopped.RemoveTcpListen(2), E_POINTER);
    EXPECT_EQ(stopped.CreateSession("TCP:127.0.0.1:1", SESSIONTYPE_0, 1, &n), 0);
}

TEST_F(SessionManagerTest, ClosedSessionDeliversNothingAndIsFreedLater) {
    WBASELIB::TestClock::Install(false);
    WBASE_NOTIFY n = app.Notify();
    uint16_t id = mgr->CreateSession("TCP:127.0.0.1:1", SESSIONTYPE_0, 1, &n);
    ASSERT_NE(id, 0);
    FakeSession* s = factory.ById(id);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->Post(SESSION_EVENT_CREATED));
    EXPECT_EQ(mgr->SetUserData(id, 7, 8), S_OK);
    uint8_t payload[3] = {1, 2, 3};
    EXPECT_EQ(mgr->Send(id, payload, 3), S_OK);
    SESSION_EVENT2* e = mgr->GetEvent(id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->nEvent, SESSION_EVENT_CREATED);
    EXPECT_EQ(e->dwUserData1, 7u);  // the user words at the time the event is taken
    EXPECT_EQ(e->dwUserData2, 8u);
    mgr->FreeEvent(id, e);

    EXPECT_TRUE(s->Post(SESSION_EVENT_DATA));
    EXPECT_EQ(mgr->CloseSession(id), S_OK);
    EXPECT_EQ(mgr->GetEvent(id), nullptr);  // queued events went with the queue
    EXPECT_EQ(mgr->Send(id, payload, 3), E_FAIL);
    EXPECT_EQ(mgr->SessionCount(), 0u);
    EXPECT_EQ(mgr->ClosedSessionCount(), 1u);
    EXPECT_TRUE(mgr->IsIdInUse(id));  // not reused while the object may still be finishing

    WBASELIB::TestClock::Advance(10000);
    WBASELIB::Sleep(50);
    EXPECT_EQ(mgr->ClosedSessionCount(), 1u);
    AdvanceAndWake(6000);
    ASSERT_TRUE(WaitUntil([&] { return mgr->ClosedSessionCount() == 0; }));
    // The manager thread takes the object off the list, closes it, puts it back in the pool
    // and frees its id last.
    EXPECT_TRUE(WaitUntil([&] { return !mgr->IsIdInUse(id); }));
    EXPECT_GE(s->closes.load(), 1);

    // A failed create leaves nothing allocated.
    FakeSession* reused = nullptr;
    uint16_t id2 = mgr->CreateSession("TCP:127.0.0.1:1", SESSIONTYPE_1, 1, &n);
    ASSERT_NE(id2, 0);
    reused = factory.ById(id2);
    ASSERT_EQ(reused, s);  // the pooled object is reused
    mgr->CloseSession(id2);
    s->createResult = false;
    AdvanceAndWake(16000);
    ASSERT_TRUE(WaitUntil([&] { return mgr->ClosedSessionCount() == 0 && !mgr->IsIdInUse(id2); }));
    uint16_t failed = mgr->CreateSession("TCP:127.0.0.1:1", SESSIONTYPE_1, 1, &n);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(mgr->SessionCount(), 0u);
}

TEST_F(SessionManagerTest, GracefulCloseIsRemovedByTheManagerThreadOnceClosed) {
    WBASE_NOTIFY n = app.Notify();
    uint16_t id = mgr->CreateSession("TCP:127.0.0.1:1", SESSIONTYPE_0, 1, &n);
    ASSERT_NE(id, 0);
    FakeSession* s = factory.ById(id);
    s->preCloseResult = false;
    mgr->CloseSession(id);
    EXPECT_EQ(mgr->SessionCount(), 1u);  // still finishing its sends
    EXPECT_EQ(mgr->GetEvent(id), nullptr);
    // Its timer finds it closed: the manager thread takes it out.
    mgr->PostThreadMessage(SESSIONMGR_MSG_TIMER, 1, id);
    EXPECT_TRUE(WaitUntil([&] { return mgr->SessionCount() == 0 && mgr->ClosedSessionCount() == 1; }));
}

// On its own (not embedded in the framework) the manager is a component like any other: both
// faces and IUnknown lead to it, a null out pointer is refused, and its last reference frees it.
TEST(SessionManagerComponentTest, StandaloneManagerAnswersBothFacesAndGoesWithItsLastReference) {
    const int32_t before = FRAMEWORKSDK::CFrameBaseObject::m_cObjects.load();
    auto* m = new CWSessionManager;
    EXPECT_GT(FRAMEWORKSDK::CFrameBaseObject::m_cObjects.load(), before);
    EXPECT_EQ(m->NonDelegatingQueryInterface(IID_ISessionManager, nullptr), E_POINTER);
    ISessionManager* sm = nullptr;
    ASSERT_EQ(m->NonDelegatingQueryInterface(IID_ISessionManager, reinterpret_cast<void**>(&sm)), S_OK);
    ISessionManager2* sm2 = nullptr;
    ASSERT_EQ(sm->QueryInterface(IID_ISessionManager2, reinterpret_cast<void**>(&sm2)), S_OK);
    EXPECT_EQ(static_cast<CWSessionManager*>(sm2), m);
    EXPECT_EQ(static_cast<CWSessionManager*>(sm), m);
    constexpr _GUID kOther = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(sm2->QueryInterface(kOther, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(m->OnTimer(1), E_FAIL);
    // A manager that never started refuses listens through the older face too.
    EXPECT_EQ(sm->AddTcpListen(kLoopback, 1), 0u);
    EXPECT_EQ(sm2->Release(), 1u);
    EXPECT_EQ(sm->Release(), 0u);
    EXPECT_EQ(FRAMEWORKSDK::CFrameBaseObject::m_cObjects.load(), before);
}

TEST(SessionIdTest, IdsRunOverTheWholeRangeFromARandomStart) {
    FakeSessionFactory factory;
    std::set<uint16_t> firsts;
    for (int i = 0; i < 4; ++i) {
        CWSessionManager m(&factory);
        firsts.insert(m.AllocSessionID());
    }
    EXPECT_GT(firsts.size(), 1u);  // not a function of the clock

    CWSessionManager m(&factory);
    uint16_t first = m.AllocSessionID();
    uint16_t prev = first;
    for (uint32_t i = 1; i < 65535; ++i) {
        uint16_t id = m.AllocSessionID();
        ASSERT_NE(id, 0);
        ASSERT_EQ(id, prev == 65535 ? 1 : prev + 1);
        prev = id;
    }
    EXPECT_EQ(m.AllocSessionID(), 0);  // all in use
    m.FreeSessionID(first);
    m.FreeSessionID(0);  // nothing
    EXPECT_EQ(m.AllocSessionID(), first);
    EXPECT_EQ(m.AllocSessionID(), 0);
}

TEST(SessionManagerStartTest, AllIdsInUseRefusesNewSessions) {
    NetworkAndPool env;
    ASSERT_TRUE(env.ok);
    FakeSessionFactory factory;
    CWSessionManager m(&factory);
    ASSERT_EQ(m.StartWithParts(env.Net(), env.alloc, nullptr, false), S_OK);
    while (m.AllocSessionID() != 0) {
    }
    NotifyCounter c;
    WBASE_NOTIFY n = c.Notify();
    EXPECT_EQ(m.CreateSession("TCP:127.0.0.1:1", SESSIONTYPE_0, 1, &n), 0);
    EXPECT_EQ(factory.Made(), 0u);
    EXPECT_EQ(m.Stop(), S_OK);
    EXPECT_EQ(m.StartWithParts(nullptr, env.alloc, nullptr, false), E_POINTER);
}

}  // namespace

namespace {

TEST_F(SessionManagerTest, NetworkTypeListenersHearTheDefaultTypeAtOnce) {
    WBASE_NOTIFY n = first.Notify();
    int owner = 0;
    EXPECT_TRUE(mgr->AddNetcardTypeNotify(&owner, n));
    EXPECT_EQ(first.count.load(), 1);
    EXPECT_EQ(first.lastEvent.load(), uint64_t(SESSION_EVENT_NETCARDTYPE));
    EXPECT_EQ(first.lastSource.load(), 2);  // nothing detected yet
    EXPECT_EQ(mgr->GetNetcardType(), 0);
    EXPECT_TRUE(mgr->RemoveNetcardTypeNotify(&owner, n));
    EXPECT_FALSE(mgr->RemoveNetcardTypeNotify(&owner, n));
    EXPECT_EQ(mgr->DisableDetectNetcardType(), S_OK);
}

// The network-type thread starts with the first session a client makes and checks at once,
// then once per check period of the clock; listeners hear only changes. An address link
// without a usable address ends the thread; the next session starts it again.
// Listeners are told outside the manager's listener lock: one may remove itself and add
// another from inside its notify.
struct SelfRemovingListener {
    CWSessionManager* mgr = nullptr;
    NotifyCounter* replacement = nullptr;
    int calls = 0;
    WBASE_NOTIFY Notify() {
        WBASE_NOTIFY n{};
        n.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        n.pCallback = &SelfRemovingListener::Callback;
        n.dwUserData = reinterpret_cast<uint64_t>(this);
        return n;
    }
    static int Callback(uint32_t, uint64_t, int64_t source, uint32_t, uint64_t user) {
        auto* self = reinterpret_cast<SelfRemovingListener*>(user);
        ++self->calls;
        if (source == 3) {  // a detected change: hand over to the replacement
            self->mgr->RemoveNetcardTypeNotify(self, WBASE_NOTIFY{});
            self->mgr->AddNetcardTypeNotify(self->replacement, self->replacement->Notify());
        }
        return 1;
    }
};

TEST_F(SessionManagerTest, NetworkTypeListenerMayChangeTheListenersFromItsNotify) {
    SelfRemovingListener leaving;
    leaving.mgr = mgr.get();
    leaving.replacement = &second;
    int other = 0;
    ASSERT_TRUE(mgr->AddNetcardTypeNotify(&leaving, leaving.Notify()));
    ASSERT_TRUE(mgr->AddNetcardTypeNotify(&other, first.Notify()));
    ASSERT_EQ(leaving.calls, 1);  // the default type at once
    mgr->PostThreadMessage(SESSIONMGR_MSG_NETCARD, 0, 3);
    ASSERT_TRUE(WaitUntil([&] { return first.count.load() == 2 && second.count.load() == 1; }));
    EXPECT_EQ(leaving.calls, 2);
    EXPECT_EQ(second.lastSource.load(), 3);
    mgr->PostThreadMessage(SESSIONMGR_MSG_NETCARD, 0, 1);
    ASSERT_TRUE(WaitUntil([&] { return first.count.load() == 3 && second.count.load() == 2; }));
    EXPECT_EQ(leaving.calls, 2);  // removed: no longer told
}

TEST_F(SessionManagerTest, NetworkTypeThreadChecksEachPeriodAndTellsListenersOfChanges) {
    WBASELIB::TestClock::Install(false);
    std::atomic<int> cardType{3};
    std::atomic<int> lookups{0};
    std::atomic<uint32_t> askedIp{0};
    std::atomic<uint32_t> askedPort{0};
    NetTypeUpdate::Lookups l;
    l.firstServer = [](const std::string& link, uint32_t* ip, uint16_t* port) {
        if (link != "TCP:127.0.0.9:4000") return false;
        *ip = htonl(0x7F000009);
        *port = 4000;
        return true;
    };
    l.localAddress = [&](uint32_t ip, uint16_t port, uint32_t* local) {
        askedIp = ip;
        askedPort = port;
        *local = htonl(0x7F000001);
        ++lookups;
        return true;
    };
    l.classify = [&](uint32_t) { return cardType.load(); };
    mgr->SetNetTypeLookups(l, 5000);
    int owner = 0;
    ASSERT_TRUE(mgr->AddNetcardTypeNotify(&owner, first.Notify()));
    ASSERT_EQ(first.count.load(), 1);

    WBASE_NOTIFY n = app.Notify();
    ASSERT_NE(mgr->CreateSession("UDP:", SESSIONTYPE_1, 1, &n), 0);
    EXPECT_TRUE(WaitUntil([&] { return !mgr->IsNetTypeThreadRunning(); }));
    EXPECT_EQ(lookups.load(), 0);

    ASSERT_NE(mgr->CreateSession("TCP:127.0.0.9:4000", SESSIONTYPE_0, 1, &n), 0);
    // The type is published before the listeners are told: wait for both.
    ASSERT_TRUE(WaitUntil([&] { return mgr->GetNetcardType() == 3 && first.count.load() >= 2; }));
    EXPECT_EQ(askedIp.load(), htonl(0x7F000009));
    EXPECT_EQ(askedPort.load(), 4000u);
    EXPECT_EQ(first.count.load(), 2);
    EXPECT_EQ(first.lastSource.load(), 3);
    EXPECT_EQ(first.lastEvent.load(), uint64_t(SESSION_EVENT_NETCARDTYPE));
    // Another session does not start a second thread; no check before the period is over.
    ASSERT_NE(mgr->CreateSession("TCP:127.0.0.9:4000", SESSIONTYPE_0, 1, &n), 0);
    WBASELIB::TestClock::Advance(4000);
    WBASELIB::Sleep(50);
    EXPECT_EQ(lookups.load(), 1);

    cardType = 1;
    WBASELIB::TestClock::Advance(1500);
    ASSERT_TRUE(WaitUntil([&] { return mgr->GetNetcardType() == 1 && first.count.load() >= 3; }));
    EXPECT_EQ(first.count.load(), 3);
    EXPECT_EQ(first.lastSource.load(), 1);
    // The same type again reaches no listener.
    WBASELIB::TestClock::Advance(5600);
    ASSERT_TRUE(WaitUntil([&] { return lookups.load() >= 3; }));
    WBASELIB::Sleep(50);
    EXPECT_EQ(first.count.load(), 3);

    EXPECT_EQ(mgr->DisableDetectNetcardType(), S_OK);
    EXPECT_FALSE(mgr->IsNetTypeThreadRunning());
    ASSERT_NE(mgr->CreateSession("TCP:127.0.0.9:4000", SESSIONTYPE_0, 1, &n), 0);
    EXPECT_FALSE(mgr->IsNetTypeThreadRunning());
}

}  // namespace
