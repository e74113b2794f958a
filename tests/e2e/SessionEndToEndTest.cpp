// Two session managers in one process on 127.0.0.1: the server registers an application and
// listens on TCP and UDP, the client creates sessions of every type the connector allows over
// TCP, UDP and KCP address links. Each side sends as fast as Send takes messages: flow
// control answers E_PENDING and later send-ready, and the reliable sessions deliver every
// message intact and in order. A TCP connection cut under the client, and a UDP path cut
// between the two, are reconnected without losing anything on a reliable session; a session
// can share the client's UDP listen socket; the payload keys are a setting both ends use; the
// application's notify may call the manager back; applications that take events on threads of
// their own are notified of each event once, in order; a closed session delivers nothing more.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "framecore/base/WTime.h"
#include "framecore/sessionmanager/SessionEvent.h"
#include "peers/sessionserver/HangGuard.h"
#include "peers/sessionserver/SessionServer.h"
#include "peers/sessionserver/TcpRelay.h"
#include "peers/sessionserver/UdpRelay.h"
#include "SessionTestParts.h"
#include "support/TestSupport.h"

using namespace zmpeer;
using namespace e2e;
using std::chrono::milliseconds;

namespace {

constexpr uint16_t kApp = 700;
constexpr int kMessages = 10000;
constexpr uint32_t kLoopback = 0x0100007F;

// Every message arrives and in order, though some may come twice: a reliable session resends
// after a reconnection what the peer had not confirmed, and the receiver does not filter.
::testing::AssertionResult NothingLost(const std::vector<std::string>& got, int count, char side, int* repeats) {
    int next = 0;
    *repeats = 0;
    for (const std::string& m : got) {
        if (next < count && m == Message(next, side)) {
            ++next;
            continue;
        }
        bool earlier = false;
        for (int k = next - 1; k >= 0 && !earlier; --k) earlier = m == Message(k, side);
        if (!earlier) return ::testing::AssertionFailure() << "message " << next << " missing";
        ++*repeats;
    }
    if (next != count) return ::testing::AssertionFailure() << "only " << next << " of " << count << " messages";
    return ::testing::AssertionSuccess();
}

class SessionEndToEndTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(stack.Ok());
        ASSERT_TRUE(server.Start(kApp, 0));
        ASSERT_TRUE(client.Start());
    }
    void TearDown() override {
        client.Stop();
        server.Stop();
        // Pacing is a setting of the whole socket layer: later tests start without it.
        stack.Net()->UDP_SetPacedCtr(false, 0xFFFFFFFFu);
        if (WBASELIB::TestClock::Installed()) WBASELIB::TestClock::Uninstall();
    }

    // Connects and returns (client id, server id).
    std::pair<uint16_t, uint16_t> Connect(const std::string& link, SESSIONTYPE type) {
        const size_t known = serverSeen.Accepted().size();
        uint16_t c = client.Connect(link, type, kApp);
        if (c == 0) return {0, 0};
        if (!zmtest::WaitUntil([&] { return clientSeen.HasEvent(c, SESSION_EVENT_CREATED); }, milliseconds(10000)))
            return {c, 0};
        // Over UDP the server makes its session when the client's first packet arrives: the
        // client's first message goes out before the server's side is looked for.
        if (!SendAll(client, clientSeen, c, 0, 1, 'c')) return {c, 0};
        return {c, serverSeen.WaitAccepted(known)};
    }

    SessionStack stack;
    Recorder serverSeen, clientSeen;
    SessionServer server{stack, [this](const SessionEvent& e) { serverSeen(e); }};
    SessionEndpoint client{stack, [this](const SessionEvent& e) { clientSeen(e); }};
};

struct Link {
    const char* name;
    const char* proto;
    SESSIONTYPE type;
    bool reliable;
};

class SessionExchangeTest : public SessionEndToEndTest, public ::testing::WithParamInterface<Link> {};

// 10,000 messages each way, each side sending as fast as Send takes them. The server's
// application takes nothing until the client was refused once, so the client meets flow
// control whatever its transport: the ack buffer's limit (type 0 over TCP), the socket's send
// queue (types 1 and 2 over TCP, and UDP, whose socket is paced here), KCP's queue and
// unacknowledged bytes (KCP). A type-1 session runs a KCP entry as plain UDP, as the server
// runs it. A paced socket's queue holds at least a twentieth of the rate, so a sender slower
// than the pacer (a loaded machine, a sanitizer build) would never fill it: the clock stands
// still until the client was refused once, and the pacer lets nothing more out meanwhile.
TEST_P(SessionExchangeTest, TenThousandMessagesEachWayAsFastAsSendTakesThem) {
    const Link& l = GetParam();
    const bool tcp = std::string(l.proto) == "TCP";
    const bool datagrams = !tcp && !l.reliable;
    if (datagrams) client.Manager().InitPacedCtr(true, 20 * 1000 * 1000);
    auto [c, s] = Connect(server.AddrLink(l.proto), l.type);
    ASSERT_NE(c, 0);
    ASSERT_NE(s, 0);
    SESSIONINFO info;
    ASSERT_EQ(client.Manager().GetSessionInfo(c, &info), S_OK);
    EXPECT_EQ(info.dwState, uint32_t(SESSION_STATE_CREATED));
    EXPECT_EQ(info.bTcp, tcp ? 1u : 0u);
    EXPECT_EQ(info.dwSessionType, uint32_t(l.type));
    // A small send queue (and kernel send buffer on TCP), so that a paused reader or the pacer
    // holds the writer back soon however fast this machine runs it. A type-0 session over TCP
    // is held back by its own ack buffer.
    const int32_t small = 16 * 1024;
    const char* v = reinterpret_cast<const char*>(&small);
    if (!(tcp && l.type == SESSIONTYPE_0)) {
        ASSERT_EQ(client.Manager().SetSessionParam(c, SESSION_PARAM_SEND_BUFFER, v, 4), S_OK);
    }
    if (tcp) {
        ASSERT_EQ(client.Manager().SetSessionParam(c, SESSION_PARAM_SO_SNDBUF, v, 4), S_OK);
    }

    serverSeen.Hold(true);
    if (datagrams) WBASELIB::TestClock::Install(true);
    const auto release = [&] {
        serverSeen.Hold(false);
        if (datagrams && WBASELIB::TestClock::Installed()) WBASELIB::TestClock::Uninstall();
    };
    FlowStats up, down;
    ::testing::AssertionResult upSent = ::testing::AssertionSuccess();
    std::thread sender([&] {
        upSent = SendAll(client, clientSeen, c, 1, kMessages, 'c', &up, release);
        release();
    });
    EXPECT_TRUE(SendAll(server, serverSeen, s, 0, kMessages, 's', &down));
    sender.join();
    EXPECT_TRUE(upSent);
    EXPECT_GE(up.pending, 1);
    EXPECT_GE(up.ready, 1);

    if (l.reliable) {
        EXPECT_TRUE(AllArrive(serverSeen, s, kMessages));
        EXPECT_TRUE(AllArrive(clientSeen, c, kMessages));
        EXPECT_TRUE(AllInOrder(serverSeen.Data(s), kMessages, 'c'));
        EXPECT_TRUE(AllInOrder(clientSeen.Data(c), kMessages, 's'));
    } else {
        // Datagrams the peer had no room for are gone; those that came are whole, once each.
        EXPECT_TRUE(zmtest::WaitUntil([&] { return serverSeen.DataCount(s) > 0 && clientSeen.DataCount(c) > 0; }));
        WBASELIB::Sleep(200);
        EXPECT_TRUE(IntactOnce(serverSeen.Data(s), 'c'));
        EXPECT_TRUE(IntactOnce(clientSeen.Data(c), 's'));
    }
    ASSERT_EQ(client.Manager().GetSessionInfo(c, &info), S_OK);
    EXPECT_EQ(info.dwState, uint32_t(SESSION_STATE_CREATED));
    EXPECT_EQ(clientSeen.StateEvents(c), std::vector<uint32_t>{SESSION_EVENT_CREATED});
}

INSTANTIATE_TEST_SUITE_P(Links, SessionExchangeTest,
                         ::testing::Values(Link{"Type0Tcp", "TCP", SESSIONTYPE_0, true},
                                           Link{"Type1Tcp", "TCP", SESSIONTYPE_1, true},
                                           Link{"Type2Tcp", "TCP", SESSIONTYPE_2, true},
                                           Link{"Type1Udp", "UDP", SESSIONTYPE_1, false},
                                           Link{"Type1Kcp", "KCP", SESSIONTYPE_1, false},
                                           Link{"Type2Kcp", "KCP", SESSIONTYPE_2, true}),
                         [](const ::testing::TestParamInfo<Link>& i) { return std::string(i.param.name); });

// Pairs the connector does not allow fail at once with a create-fail event: a type-0 session
// runs over TCP only and a type-2 session over TCP or KCP.
TEST_F(SessionEndToEndTest, TypeATransportCannotCarryFailsTheCreate) {
    struct Case {
        const char* proto;
        SESSIONTYPE type;
    } cases[] = {{"UDP", SESSIONTYPE_0}, {"KCP", SESSIONTYPE_0}, {"UDP", SESSIONTYPE_2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.proto) + " type " + std::to_string(int(k.type)));
        uint16_t c = client.Connect(server.AddrLink(k.proto), k.type, kApp);
        ASSERT_NE(c, 0);
        EXPECT_TRUE(zmtest::WaitUntil([&] { return clientSeen.HasEvent(c, SESSION_EVENT_CREATEFAIL); }));
        EXPECT_EQ(client.Manager().Send(c, reinterpret_cast<unsigned char*>(const_cast<char*>("x")), 1), E_FAIL);
        client.Close(c);
    }
    EXPECT_TRUE(serverSeen.Accepted().empty());
}

// Half the messages each way, the client's connection cut under it while they are in flight,
// the rest once the client has reconnected. Returns the two session ids.
std::pair<uint16_t, uint16_t> CutAndReconnect(SessionEndToEndTest& t, SessionServer& server, SessionEndpoint& client,
                                              Recorder& serverSeen, Recorder& clientSeen) {
    TcpRelay relay(server.TcpPort());
    auto [c, s] = t.Connect("TCP:127.0.0.1:" + std::to_string(relay.Port()), SESSIONTYPE_0);
    EXPECT_NE(c, 0);
    EXPECT_NE(s, 0);
    if (!c || !s) return {0, 0};
    const int half = kMessages / 2;
    EXPECT_TRUE(SendAll(client, clientSeen, c, 1, half, 'c'));
    EXPECT_TRUE(SendAll(server, serverSeen, s, 0, half, 's'));
    EXPECT_TRUE(zmtest::WaitUntil([&] { return serverSeen.DataCount(s) >= size_t(half / 2); }, milliseconds(10000)));

    relay.Cut();
    EXPECT_TRUE(zmtest::WaitUntil([&] { return clientSeen.HasEvent(c, SESSION_EVENT_RECONNECTING); }, milliseconds(10000)));
    EXPECT_TRUE(zmtest::WaitUntil([&] { return clientSeen.HasEvent(c, SESSION_EVENT_RECONNECTED); }, milliseconds(15000)));
    EXPECT_TRUE(SendAll(client, clientSeen, c, half, kMessages, 'c'));
    EXPECT_GE(relay.Accepted(), 2);
    EXPECT_TRUE(SendAll(server, serverSeen, s, half, kMessages, 's'));
    // The tests decide what must have arrived.
    zmtest::WaitUntil([&] { return serverSeen.DataCount(s) >= size_t(kMessages); }, milliseconds(10000));
    zmtest::WaitUntil([&] { return clientSeen.DataCount(c) >= size_t(kMessages); }, milliseconds(10000));
    return {c, s};
}

TEST_F(SessionEndToEndTest, CutTcpConnectionReconnectsWithNothingInFlightLost) {
    auto [c, s] = CutAndReconnect(*this, server, client, serverSeen, clientSeen);
    ASSERT_NE(c, 0);
    auto events = clientSeen.StateEvents(c);
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0], SESSION_EVENT_CREATED);
    EXPECT_EQ(events[1], SESSION_EVENT_RECONNECTING);
    EXPECT_EQ(events[2], SESSION_EVENT_RECONNECTED);
    // What the client sent before the cut, partly still in flight then, all arrives in order.
    auto got = serverSeen.Data(s);
    int repeats = 0;
    const int half = kMessages / 2;
    EXPECT_TRUE(NothingLost(std::vector<std::string>(got.begin(), got.begin() + std::min<size_t>(got.size(), half)),
                            half, 'c', &repeats));
}

// Both ways, nothing is lost: what the server had in flight at the cut is resent once the
// client's reconnect request is accepted (exactly once, from the client's last received
// message on), and what the client sends after its reconnected event reaches the server even
// when the first bytes on the new connection are an acknowledgement rather than data.
TEST_F(SessionEndToEndTest, CutTcpConnectionLosesNothingEitherWay) {
    auto [c, s] = CutAndReconnect(*this, server, client, serverSeen, clientSeen);
    ASSERT_NE(c, 0);
    int repeats = 0;
    EXPECT_TRUE(NothingLost(serverSeen.Data(s), kMessages, 'c', &repeats));
    EXPECT_TRUE(AllInOrder(clientSeen.Data(c), kMessages, 's'));
}

struct UdpPath {
    const char* name;
    const char* proto;
    SESSIONTYPE type;
    bool reliable;
};

class UdpReconnectTest : public SessionEndToEndTest, public ::testing::WithParamInterface<UdpPath> {};

// The UDP path between the two goes dead while messages are in flight. On the driven clock
// the unanswered heartbeats declare the transport lost; the client's reconnector comes back
// from a new port (a new address for the server), the server takes its reconnect request and
// moves the session there, and the session goes on: over KCP nothing sent on either side
// before, during or after the cut is lost or doubled.
TEST_P(UdpReconnectTest, DeadPathIsReconnectedAndTheSessionGoesOn) {
    const UdpPath& p = GetParam();
    UdpRelay relay(server.UdpPort());
    WBASELIB::TestClock::Install(false);
    auto [c, s] = Connect(std::string(p.proto) + ":127.0.0.1:" + std::to_string(relay.Port()), p.type);
    ASSERT_NE(c, 0);
    ASSERT_NE(s, 0);
    const int half = kMessages / 2;
    ASSERT_TRUE(SendAll(client, clientSeen, c, 1, half, 'c'));
    ASSERT_TRUE(SendAll(server, serverSeen, s, 0, half, 's'));
    // Reliable: the first half is through (the senders hold little unacknowledged), so the
    // sends during the cut stay within flow control.
    const size_t through = p.reliable ? size_t(half) : 1;
    ASSERT_TRUE(AllArrive(serverSeen, s, through));
    ASSERT_TRUE(AllArrive(clientSeen, c, through));

    relay.Cut(true);
    // Sends go on while the path is dead: KCP keeps them, datagrams are lost.
    ASSERT_TRUE(SendAll(client, clientSeen, c, half, half + 100, 'c'));
    ASSERT_TRUE(SendAll(server, serverSeen, s, half, half + 100, 's'));
    bool lost = false;
    for (int i = 0; i < 100 && !lost; ++i) {
        WBASELIB::TestClock::Advance(1000);
        lost = zmtest::WaitUntil([&] { return clientSeen.HasEvent(c, SESSION_EVENT_RECONNECTING); }, milliseconds(20));
    }
    ASSERT_TRUE(lost);
    relay.Cut(false);
    bool back = false;
    for (int i = 0; i < 200 && !back; ++i) {
        WBASELIB::TestClock::Advance(250);
        back = zmtest::WaitUntil([&] { return clientSeen.HasEvent(c, SESSION_EVENT_RECONNECTED); }, milliseconds(20));
    }
    ASSERT_TRUE(back);
    EXPECT_GE(relay.Clients(), 2);  // the reconnection came from a new address
    ASSERT_TRUE(SendAll(client, clientSeen, c, half + 100, kMessages, 'c'));
    // The client is back once the server's answer arrived; the server moves the session to
    // the new address only when the first packet from there reaches it. Until then it has no
    // path to send on: its own sends wait for its side of the reconnection.
    ASSERT_TRUE(zmtest::WaitUntil([&] { return serverSeen.HasEvent(s, SESSION_EVENT_RECONNECTED); },
                                  milliseconds(10000)));
    ASSERT_TRUE(SendAll(server, serverSeen, s, half + 100, kMessages, 's'));

    if (p.reliable) {
        EXPECT_TRUE(AllArrive(serverSeen, s, kMessages));
        EXPECT_TRUE(AllArrive(clientSeen, c, kMessages));
        EXPECT_TRUE(AllInOrder(serverSeen.Data(s), kMessages, 'c'));
        EXPECT_TRUE(AllInOrder(clientSeen.Data(c), kMessages, 's'));
    } else {
        // What was sent after the reconnection comes through the new path.
        auto after = [](const std::vector<std::string>& got) {
            int n = 0;
            for (const std::string& m : got) n += IndexOf(m) >= half + 100;
            return n;
        };
        EXPECT_TRUE(zmtest::WaitUntil([&] { return after(serverSeen.Data(s)) > 0 && after(clientSeen.Data(c)) > 0; }));
        EXPECT_TRUE(IntactOnce(serverSeen.Data(s), 'c'));
        EXPECT_TRUE(IntactOnce(clientSeen.Data(c), 's'));
    }
    EXPECT_EQ(clientSeen.StateEvents(c),
              (std::vector<uint32_t>{SESSION_EVENT_CREATED, SESSION_EVENT_RECONNECTING, SESSION_EVENT_RECONNECTED}));
    auto serverEvents = serverSeen.StateEvents(s);
    ASSERT_FALSE(serverEvents.empty());
    EXPECT_EQ(serverEvents.back(), SESSION_EVENT_RECONNECTED);
    EXPECT_FALSE(serverSeen.HasEvent(s, SESSION_EVENT_CLOSED));
}

INSTANTIATE_TEST_SUITE_P(Paths, UdpReconnectTest,
                         ::testing::Values(UdpPath{"Type2Kcp", "KCP", SESSIONTYPE_2, true},
                                           UdpPath{"Type1Udp", "UDP", SESSIONTYPE_1, false}),
                         [](const ::testing::TestParamInfo<UdpPath>& i) { return std::string(i.param.name); });

// A type-1 session made with a UDP listen id talks through that listen's socket (one port
// for the listen and its sessions) and leaves it open when it closes.
TEST_F(SessionEndToEndTest, SessionOnTheSharedUdpListenTalksThroughItAndLeavesItOpen) {
    uint16_t port = 0;
    uint32_t listen = 0;
    for (int i = 0; i < 20 && listen == 0; ++i) {
        port = zmtest::FreeUdpPort();
        listen = client.Manager().AddUdpListen2(kLoopback, port, false);
    }
    ASSERT_NE(listen, 0u);
    const int kCount = 200;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const size_t known = serverSeen.Accepted().size();
        uint16_t c = client.Manager().CreateSession2(server.AddrLink("UDP").c_str(), SESSIONTYPE_1, kApp,
                                                     client.EventNotify(), listen);
        ASSERT_NE(c, 0);
        ASSERT_TRUE(zmtest::WaitUntil([&] { return clientSeen.HasEvent(c, SESSION_EVENT_CREATED); }));
        SESSIONINFO info;
        ASSERT_EQ(client.Manager().GetSessionInfo(c, &info), S_OK);
        EXPECT_EQ(info.wLocalPort, port);
        const char tag = char('a' + round);
        ASSERT_TRUE(SendAll(client, clientSeen, c, 0, kCount, tag));
        const uint16_t s = serverSeen.WaitAccepted(known);
        ASSERT_NE(s, 0);
        ASSERT_TRUE(SendAll(server, serverSeen, s, 0, kCount, char(tag + 10)));
        EXPECT_TRUE(zmtest::WaitUntil([&] { return serverSeen.DataCount(s) == size_t(kCount); }));
        EXPECT_TRUE(zmtest::WaitUntil([&] { return clientSeen.DataCount(c) == size_t(kCount); }));
        EXPECT_TRUE(AllInOrder(serverSeen.Data(s), kCount, tag));
        EXPECT_TRUE(AllInOrder(clientSeen.Data(c), kCount, char(tag + 10)));
        client.Close(c);
        EXPECT_TRUE(zmtest::WaitUntil([&] { return serverSeen.HasEvent(s, SESSION_EVENT_CLOSED); }));
    }
}

// The payload keys are a setting of the session layer: both ends set to the same keys talk;
// a client on the default keys gets bytes that are not what the server sent.
TEST_F(SessionEndToEndTest, PayloadKeysAreASettingBothEndsUse) {
    SessionSecurityKeys custom;
    custom.xorKey = 0x01020304u;
    custom.aesKey[0] ^= 0xFF;
    struct Case {
        const char* name;
        uint8_t security;
        const char* proto;
        bool clientCustom;
    } cases[] = {
        {"XOR over TCP, same keys", 1, "TCP", true},  {"AES over KCP, same keys", 2, "KCP", true},
        {"XOR, other keys", 1, "TCP", false},          {"AES, other keys", 2, "KCP", false},
    };
    uint16_t app = 800;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Recorder keyed;
        SessionServer other(stack, [&](const SessionEvent& e) { keyed(e); });
        ASSERT_TRUE(other.Start(++app, k.security));
        other.Manager().GetConfig()->SetSecurityKeys(custom);
        client.Manager().GetConfig()->SetSecurityKeys(k.clientCustom ? custom : SessionSecurityKeys());
        uint16_t c = client.Connect(other.AddrLink(k.proto), SESSIONTYPE_2, app);
        ASSERT_NE(c, 0);
        ASSERT_TRUE(zmtest::WaitUntil([&] { return clientSeen.HasEvent(c, SESSION_EVENT_CREATED); }));
        ASSERT_TRUE(SendAll(client, clientSeen, c, 0, 1, 'k'));
        const uint16_t s = keyed.WaitAccepted(0);
        ASSERT_NE(s, 0);
        ASSERT_TRUE(SendAll(other, keyed, s, 0, 20, 'K'));
        if (k.clientCustom) {
            ASSERT_TRUE(zmtest::WaitUntil([&] { return clientSeen.DataCount(c) == 20; }));
            EXPECT_TRUE(AllInOrder(clientSeen.Data(c), 20, 'K'));
            EXPECT_TRUE(zmtest::WaitUntil([&] { return keyed.DataCount(s) == 1; }));
            EXPECT_TRUE(AllInOrder(keyed.Data(s), 1, 'k'));
        } else {
            // Garbled (XOR), or not even KCP any more (AES over KCP): nothing arrives as sent.
            WBASELIB::Sleep(300);
            std::set<std::string> sent;
            for (int i = 0; i < 20; ++i) sent.insert(Message(i, 'K'));
            for (const std::string& m : clientSeen.Data(c)) EXPECT_EQ(sent.count(m), 0u);
        }
        client.Close(c);
        other.Stop();
    }
    client.Manager().GetConfig()->SetSecurityKeys(SessionSecurityKeys());
}

TEST_F(SessionEndToEndTest, ClosedSessionDeliversNothingMoreAndIsFreed) {
    WBASELIB::TestClock::Install(false);
    auto [c, s] = Connect(server.AddrLink("TCP"), SESSIONTYPE_0);
    ASSERT_NE(c, 0);
    ASSERT_NE(s, 0);
    ASSERT_TRUE(SendAll(server, serverSeen, s, 0, 10, 's'));
    ASSERT_TRUE(zmtest::WaitUntil([&] { return clientSeen.DataCount(c) == 10; }));
    ASSERT_TRUE(zmtest::WaitUntil([&] { return serverSeen.DataCount(s) == 1; }));

    EXPECT_EQ(client.Manager().CloseSession(c), S_OK);
    EXPECT_EQ(client.Manager().GetEvent(c), nullptr);
    EXPECT_EQ(client.Manager().Send(c, reinterpret_cast<unsigned char*>(const_cast<char*>("x")), 1), E_FAIL);
    // The server learns of the close; what it still sends reaches nobody.
    EXPECT_TRUE(zmtest::WaitUntil([&] { return serverSeen.HasEvent(s, SESSION_EVENT_CLOSED); }, milliseconds(10000)));
    server.Send(s, Message(10, 's'));
    WBASELIB::Sleep(200);
    EXPECT_EQ(clientSeen.DataCount(c), 10u);

    // The object waits before it is reused, then is freed with its id.
    EXPECT_TRUE(zmtest::WaitUntil([&] { return client.Manager().SessionCount() == 0; }, milliseconds(10000)));
    EXPECT_TRUE(client.Manager().IsIdInUse(c));
    WBASELIB::TestClock::Advance(16000);
    EXPECT_TRUE(zmtest::WaitUntil([&] { return client.Manager().ClosedSessionCount() == 0; }, milliseconds(5000)));
    // The manager thread takes the object off the list before it frees the id.
    EXPECT_TRUE(zmtest::WaitUntil([&] { return !client.Manager().IsIdInUse(c); }, milliseconds(5000)));
}

// An application whose notify is a plain callback handles its sessions inside it, on the
// layer's own threads: it drains the queue, sets its user words and notify, answers each
// message and closes the session after the last. None of it may wait for a lock the thread
// calling it holds.
class CallbackApp {
public:
    explicit CallbackApp(CWSessionManager& mgr) : m_mgr(mgr) {
        m_notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        m_notify.pCallback = &CallbackApp::OnNotify;
        m_notify.nMsgID = 1;
        m_notify.dwUserData = reinterpret_cast<uint64_t>(this);
    }
    WBASE_NOTIFY* Notify() { return &m_notify; }
    std::atomic<int> answered{0}, closed{0};
    int closeAfter = 50;

private:
    static int OnNotify(uint32_t, uint64_t, int64_t source, uint32_t, uint64_t user) {
        auto* self = reinterpret_cast<CallbackApp*>(user);
        const uint16_t id = static_cast<uint16_t>(source);
        CWSessionManager& m = self->m_mgr;
        m.SetUserData(id, 1, 2);
        m.SetSessionNotify(id, &self->m_notify);
        SESSIONINFO info;
        m.GetSessionInfo(id, &info);
        while (SESSION_EVENT2* e = m.GetEvent(id)) {
            const bool data = e->nEvent == SESSION_EVENT_DATA;
            const std::string bytes = data ? std::string(reinterpret_cast<char*>(e->pData), e->dwDataLen) : "";
            m.FreeEvent(id, e);
            if (!data) continue;
            m.Send(id, reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data())), uint32_t(bytes.size()));
            if (IndexOf(bytes) + 1 == self->closeAfter) {
                m.CloseSession(id);
                ++self->closed;
                break;
            }
            ++self->answered;
        }
        return 1;
    }

    CWSessionManager& m_mgr;
    WBASE_NOTIFY m_notify{};
};

TEST_F(SessionEndToEndTest, NotifyCallbackMayCallTheManagerBackOnTheLayersThreads) {
    CallbackApp app(server.Manager());
    const uint16_t kCallbackApp = 900;
    ASSERT_EQ(server.Manager().RegisterApplication(kCallbackApp, app.Notify(), 0), S_OK);
    // A thread stuck in the callback would also keep the endpoints from stopping: both stop
    // inside the bound.
    HangGuard guard(std::chrono::seconds(60), "a notify callback calling the manager back");
    [&] {
        struct Case {
            const char* proto;
            SESSIONTYPE type;
        } cases[] = {{"TCP", SESSIONTYPE_0}, {"KCP", SESSIONTYPE_2}, {"UDP", SESSIONTYPE_1}};
        int sessions = 0;
        for (const Case& k : cases) {
            SCOPED_TRACE(k.proto);
            uint16_t c = client.Connect(server.AddrLink(k.proto), k.type, kCallbackApp);
            ASSERT_NE(c, 0);
            ASSERT_TRUE(zmtest::WaitUntil([&] { return clientSeen.HasEvent(c, SESSION_EVENT_CREATED); }));
            ASSERT_TRUE(SendAll(client, clientSeen, c, 0, app.closeAfter, 'q'));
            ++sessions;
            EXPECT_TRUE(zmtest::WaitUntil([&] { return app.closed.load() == sessions; }, milliseconds(10000)));
            // The server closed it from inside the callback; the answers that came are whole.
            EXPECT_TRUE(
                zmtest::WaitUntil([&] { return clientSeen.HasEvent(c, SESSION_EVENT_CLOSED); }, milliseconds(10000)));
            EXPECT_EQ(app.answered.load(), sessions * (app.closeAfter - 1));
            EXPECT_TRUE(IntactOnce(clientSeen.Data(c), 'q'));
            client.Close(c);
        }
    }();
    client.Stop();
    server.Stop();
}

// An application thread of its own per group of sessions: each notification it is posted
// names a session, whose queue it then drains. It records, per session, the codes notified
// and the codes of the events taken.
class NotifiedThread : public WBASELIB::WThread {
public:
    static constexpr uint32_t kMsg = 88;
    explicit NotifiedThread(CWSessionManager& mgr) : m_mgr(mgr) {}
    ~NotifiedThread() override { StopThread(); }
    WBASE_NOTIFY Notify() {
        WBASE_NOTIFY n{};
        GetThreadMsgNotify(n, kMsg);
        return n;
    }
    std::vector<uint32_t> Notified(uint16_t s) {
        std::lock_guard<std::mutex> g(m_lock);
        return m_notified[s];
    }
    std::vector<uint32_t> Taken(uint16_t s) {
        std::lock_guard<std::mutex> g(m_lock);
        return m_taken[s];
    }
    // Data events taken of s.
    size_t DataTaken(uint16_t s) {
        std::lock_guard<std::mutex> g(m_lock);
        size_t n = 0;
        for (uint32_t c : m_taken[s]) n += c == SESSION_EVENT_DATA;
        return n;
    }

protected:
    uint32_t ThreadProcEx() override {
        for (;;) {
            WBASE_MSG m{};
            const uint32_t r = WaitForThreadMsg(WBASELIB::WTHREAD_WAIT_INFINITE, &m);
            if (r == WBASELIB::WTHREAD_WAIT_STOP) return 0;
            if (r != WBASELIB::WTHREAD_WAIT_MSG || m.nMsgID != kMsg) continue;
            const uint16_t id = static_cast<uint16_t>(m.lParam);
            std::lock_guard<std::mutex> g(m_lock);
            m_notified[id].push_back(static_cast<uint32_t>(m.wParam));
            while (SESSION_EVENT2* e = m_mgr.GetEvent(id)) {
                m_taken[id].push_back(e->nEvent);
                m_mgr.FreeEvent(id, e);
            }
        }
    }

private:
    CWSessionManager& m_mgr;
    std::mutex m_lock;
    std::map<uint16_t, std::vector<uint32_t>> m_notified, m_taken;
};

// Client sessions over TCP share the client's working thread; their applications take events
// on two threads of their own. Data floods in and out (the client meets flow control:
// send-ready events), then the server closes each session. A client session notifies every
// event it queues: per session, the thread it named was notified of exactly the events taken,
// in the same order, none twice or missing, and the other thread of none.
TEST_F(SessionEndToEndTest, ApplicationThreadsAreNotifiedOfEveryEventOnceInOrder) {
    constexpr int kSessions = 4;
    constexpr int kEach = 1000;  // with everything else, well below a thread queue's capacity
    NotifiedThread first(client.Manager()), second(client.Manager());
    NotifiedThread* apps[2] = {&first, &second};
    // The manager stops before the threads it posts to go, also when the test ends early.
    struct StopFirst {
        SessionEndpoint& endpoint;
        ~StopFirst() { endpoint.Stop(); }
    } stopFirst{client};
    for (NotifiedThread* a : apps) ASSERT_TRUE(a->StartThread());
    CWSessionManager& mgr = client.Manager();
    std::vector<uint16_t> cs, ss;
    for (int i = 0; i < kSessions; ++i) {
        WBASE_NOTIFY n = apps[i % 2]->Notify();
        const size_t known = serverSeen.Accepted().size();
        const uint16_t c = mgr.CreateSession(server.AddrLink("TCP").c_str(), SESSIONTYPE_0, kApp, &n);
        ASSERT_NE(c, 0);
        const uint16_t s = serverSeen.WaitAccepted(known);
        ASSERT_NE(s, 0);
        const int32_t limit = 4096;
        ASSERT_EQ(mgr.SetSessionParam(c, SESSION_PARAM_ACK_BUFFER_LIMIT, reinterpret_cast<const char*>(&limit), 4),
                  S_OK);
        cs.push_back(c);
        ss.push_back(s);
        // Sends fail until the client's side is made.
        ASSERT_TRUE(zmtest::WaitUntil(
            [&] {
                const std::vector<uint32_t> taken = apps[i % 2]->Taken(c);
                return !taken.empty() && taken.front() == SESSION_EVENT_CREATED;
            },
            milliseconds(10000)));
    }
    HangGuard guard(std::chrono::seconds(120), "floods to and from application threads");
    std::vector<std::thread> senders;
    std::atomic<int> refused{0}, failed{0};
    // Sends each message until it is taken; counts the refusals of the client's sends.
    auto flood = [&](SessionEndpoint& from, uint16_t session, char tag, bool count) {
        for (int k = 0; k < kEach; ++k) {
            for (;;) {
                const HRESULT hr = from.Send(session, Message(k, tag));
                if (hr != E_PENDING) {
                    if (hr != S_OK) ++failed;
                    break;
                }
                if (count) ++refused;
                std::this_thread::yield();
            }
        }
    };
    for (int i = 0; i < kSessions; ++i) {
        senders.emplace_back([&, i] { flood(server, ss[i], 's', false); });
        senders.emplace_back([&, i] { flood(client, cs[i], 'c', true); });
    }
    for (auto& t : senders) t.join();
    for (int i = 0; i < kSessions; ++i) {
        EXPECT_TRUE(zmtest::WaitUntil([&] { return apps[i % 2]->DataTaken(cs[i]) == size_t(kEach); },
                                      milliseconds(20000)));
        EXPECT_TRUE(zmtest::WaitUntil([&] { return serverSeen.DataCount(ss[i]) == size_t(kEach); },
                                      milliseconds(20000)))
            << serverSeen.DataCount(ss[i]) << " of session " << i << ", failed sends " << failed.load();
        server.Close(ss[i]);
    }
    EXPECT_GT(refused.load(), 0);
    EXPECT_EQ(failed.load(), 0);
    for (int i = 0; i < kSessions; ++i) {
        SCOPED_TRACE(testing::Message() << "session " << i);
        NotifiedThread& own = *apps[i % 2];
        ASSERT_TRUE(zmtest::WaitUntil(
            [&] {
                const std::vector<uint32_t> taken = own.Taken(cs[i]);
                return !taken.empty() && taken.back() == SESSION_EVENT_CLOSED &&
                       own.Notified(cs[i]).size() >= taken.size();
            },
            milliseconds(20000)));
        const std::vector<uint32_t> taken = own.Taken(cs[i]);
        EXPECT_EQ(taken.front(), SESSION_EVENT_CREATED);
        EXPECT_EQ(own.DataTaken(cs[i]), size_t(kEach));
        EXPECT_EQ(own.Notified(cs[i]), taken);
        EXPECT_TRUE(apps[(i + 1) % 2]->Notified(cs[i]).empty());
    }
    for (uint16_t c : cs) mgr.CloseSession(c);
}

// An echo application that answers from inside the handler, which an endpoint made with
// Delivery::NotifyingThread runs on the session layer's threads: it must not wait there, so a
// refused answer and those behind it wait for the session's send-ready.
class InlineEcho {
public:
    void operator()(const SessionEvent& e) {
        if (!endpoint) return;
        std::deque<std::string>* backlog = nullptr;
        {
            // One session's events come one at a time: only the table is shared between threads.
            std::lock_guard<std::mutex> g(m_lock);
            backlog = &m_backlog[e.session];
        }
        if (e.code == SESSION_EVENT_DATA) {
            backlog->push_back(e.data);
        } else if (e.code != SESSION_EVENT_SENDREADY) {
            return;
        }
        while (!backlog->empty()) {
            const HRESULT hr = endpoint->Send(e.session, backlog->front());
            if (hr == E_PENDING) return;
            if (hr != S_OK) ++failed;
            backlog->pop_front();
        }
    }

    SessionEndpoint* endpoint = nullptr;
    std::atomic<int> failed{0};

private:
    std::mutex m_lock;
    std::map<uint16_t, std::deque<std::string>> m_backlog;
};

// Both ends hand events to their handlers on the layer's threads: the server echoes from its
// handler (its sends may announce send-ready on the same thread, back into the drain that is
// running), the endpoints' own threads drain on their idle passes too. Every echo comes back
// once, whole and in order.
TEST(SessionHandlerOnLayerThreads, EchoesComeBackInOrderOnEveryReliableLink) {
    struct Case {
        const char* proto;
        SESSIONTYPE type;
    } cases[] = {{"TCP", SESSIONTYPE_0}, {"TCP", SESSIONTYPE_2}, {"KCP", SESSIONTYPE_2}};
    constexpr int kEchoes = 3000;
    SessionStack stack;
    ASSERT_TRUE(stack.Ok());
    InlineEcho echo;
    Recorder seen;
    SessionServer server(stack, std::ref(echo), SessionEndpoint::Delivery::NotifyingThread);
    SessionEndpoint client(stack, std::ref(seen), SessionEndpoint::Delivery::NotifyingThread);
    echo.endpoint = &server;
    ASSERT_TRUE(server.Start(kApp, 0));
    ASSERT_TRUE(client.Start());
    HangGuard guard(std::chrono::seconds(120), "echoes answered on the layer's threads");
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.proto) + " type " + std::to_string(int(k.type)));
        const uint16_t c = client.Connect(server.AddrLink(k.proto), k.type, kApp);
        ASSERT_NE(c, 0);
        ASSERT_TRUE(zmtest::WaitUntil([&] { return seen.HasEvent(c, SESSION_EVENT_CREATED); }, milliseconds(10000)));
        FlowStats up;
        ASSERT_TRUE(SendAll(client, seen, c, 0, kEchoes, 'e', &up));
        EXPECT_TRUE(AllArrive(seen, c, kEchoes));
        EXPECT_TRUE(AllInOrder(seen.Data(c), kEchoes, 'e'));
        EXPECT_EQ(echo.failed.load(), 0);
        EXPECT_EQ(seen.StateEvents(c), std::vector<uint32_t>{SESSION_EVENT_CREATED});
        client.Close(c);
    }
    client.Stop();
    server.Stop();
}


// An application that takes its events on a thread of its own may stop and delete that thread
// once CloseSession has returned, or once SetSessionNotify has named another: the layer posts
// nothing to it after the call, not even what a working thread had made before the call and
// still held (its notifications go out at the end of a drain of a socket's events). A flood
// keeps a drain under way at the call. The application's threads are never started, so their
// queues only collect: what the old thread holds after the call returned and the queue was
// emptied is a late post. With deleteOld, the old thread is deleted right after the call (a
// sanitizer build sees a post to it).
TEST_F(SessionEndToEndTest, NoNotificationReachesTheOldThreadAfterCloseOrChangeReturned) {
    constexpr uint32_t kMsg = 77;
    constexpr int kRounds = 12;
    struct Case {
        const char* name;
        bool change;  // SetSessionNotify to a second thread, else CloseSession
        bool deleteOld;
    } cases[] = {{"close", false, false}, {"close, delete", false, true},
                 {"change", true, false}, {"change, delete", true, true}};
    CWSessionManager& mgr = client.Manager();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        int lateRounds = 0, latePosts = 0, renotified = 0;
        for (int r = 0; r < kRounds; ++r) {
            auto old = std::make_unique<WBASELIB::WThread>();
            WBASELIB::WThread next;
            WBASE_NOTIFY oldNotify{}, nextNotify{};
            old->GetThreadMsgNotify(oldNotify, kMsg);
            next.GetThreadMsgNotify(nextNotify, kMsg);
            const size_t known = serverSeen.Accepted().size();
            const uint16_t c = mgr.CreateSession(server.AddrLink("TCP").c_str(), SESSIONTYPE_0, kApp, &oldNotify);
            ASSERT_NE(c, 0);
            std::atomic<bool> stop{false}, created{false};
            std::atomic<int> data{0};
            std::thread drainer([&] {
                while (!stop.load()) {
                    SESSION_EVENT2* e = mgr.GetEvent(c);
                    if (!e) {
                        std::this_thread::yield();
                        continue;
                    }
                    if (e->nEvent == SESSION_EVENT_DATA) ++data;
                    if (e->nEvent == SESSION_EVENT_CREATED) created = true;
                    mgr.FreeEvent(c, e);
                }
            });
            std::thread sender;
            const uint16_t s = zmtest::WaitUntil([&] { return created.load(); }, milliseconds(10000))
                                   ? serverSeen.WaitAccepted(known)
                                   : 0;
            if (s != 0) {
                sender = std::thread([&] {
                    for (int i = 0; !stop.load();) {
                        const HRESULT hr = server.Send(s, Message(i, 's'));
                        if (hr == S_OK)
                            ++i;
                        else if (hr == E_PENDING)
                            std::this_thread::sleep_for(std::chrono::microseconds(200));
                        else
                            break;
                    }
                });
            }
            const bool flowing =
                s != 0 && zmtest::WaitUntil([&] { return data.load() > 2000; }, milliseconds(20000));
            WBASE_MSG m{};
            while (old->PeekMessage(&m)) {
            }
            if (k.change)
                EXPECT_EQ(mgr.SetSessionNotify(c, &nextNotify), S_OK);
            else
                EXPECT_EQ(mgr.CloseSession(c), S_OK);
            if (k.deleteOld) old.reset();
            // What was posted until the return is taken; anything coming later is late.
            while (old && old->PeekMessage(&m)) {
            }
            WBASELIB::Sleep(20);
            int late = 0;
            while (old && old->PeekMessage(&m)) late += m.lParam == c;
            if (k.change) {
                // The session goes on: its notifications now reach the new thread. The flood
                // goes on too, so one comes, however slowly the working thread runs.
                int got = 0;
                zmtest::WaitUntil(
                    [&] {
                        while (next.PeekMessage(&m)) got += m.lParam == c;
                        return got > 0;
                    },
                    milliseconds(10000));
                renotified += got > 0;
                mgr.CloseSession(c);
            }
            stop = true;
            drainer.join();
            if (sender.joinable()) sender.join();
            if (s != 0) server.Close(s);
            ASSERT_TRUE(flowing);
            latePosts += late;
            lateRounds += late > 0;
        }
        std::printf("%s: %d of %d rounds with a post to the old thread after the call (%d posts)\n", k.name,
                    lateRounds, kRounds, latePosts);
        EXPECT_EQ(latePosts, 0);
        if (k.change) {
            EXPECT_EQ(renotified, kRounds);
        }
    }
}

}  // namespace
