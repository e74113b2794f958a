// Two session managers in one process on 127.0.0.1: the server registers an application and
// listens on TCP and UDP, the client creates sessions of every type over TCP, UDP and KCP
// address links. Messages go both ways intact and in order; a TCP connection cut under the
// client is reconnected without losing anything on a reliable session; a closed session
// delivers nothing more and its object is freed.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

#include "framecore/base/WTime.h"
#include "peers/sessionserver/SessionServer.h"
#include "peers/sessionserver/TcpRelay.h"
#include "support/TestSupport.h"

using namespace zmpeer;
using std::chrono::milliseconds;

namespace {

constexpr uint16_t kApp = 700;
constexpr int kMessages = 10000;

// Message i: its index, then a body whose length and bytes follow from i.
std::string Message(int i, char side) {
    std::string m(4 + (i * 7) % 300, '\0');
    m[0] = char(i >> 24);
    m[1] = char(i >> 16);
    m[2] = char(i >> 8);
    m[3] = char(i);
    for (size_t k = 4; k < m.size(); ++k) m[k] = char(side + i + int(k));
    return m;
}

// What one endpoint saw, per session.
class Recorder {
public:
    void operator()(const SessionEvent& e) {
        std::lock_guard<std::mutex> g(m_lock);
        if (e.code == SESSION_EVENT_DATA)
            m_data[e.session].push_back(e.data);
        else
            m_events[e.session].push_back(e.code);
        m_cv.notify_all();
    }
    size_t DataCount(uint16_t s) {
        std::lock_guard<std::mutex> g(m_lock);
        return m_data[s].size();
    }
    std::vector<std::string> Data(uint16_t s) {
        std::lock_guard<std::mutex> g(m_lock);
        return m_data[s];
    }
    std::vector<uint32_t> Events(uint16_t s) {
        std::lock_guard<std::mutex> g(m_lock);
        return m_events[s];
    }
    bool HasEvent(uint16_t s, uint32_t code) {
        std::lock_guard<std::mutex> g(m_lock);
        for (uint32_t c : m_events[s])
            if (c == code) return true;
        return false;
    }
    // The session that first reported code (0 when none).
    uint16_t SessionWith(uint32_t code) {
        std::lock_guard<std::mutex> g(m_lock);
        for (auto& [s, codes] : m_events)
            for (uint32_t c : codes)
                if (c == code) return s;
        return 0;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::map<uint16_t, std::vector<std::string>> m_data;
    std::map<uint16_t, std::vector<uint32_t>> m_events;
};

// Sends, waiting out flow control (E_PENDING) within a bound.
::testing::AssertionResult SendAll(SessionEndpoint& ep, uint16_t session, int from, int to, char side) {
    for (int i = from; i < to; ++i) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        HRESULT hr;
        while ((hr = ep.Send(session, Message(i, side))) == E_PENDING) {
            if (std::chrono::steady_clock::now() > deadline) return ::testing::AssertionFailure() << "stuck at " << i;
            std::this_thread::sleep_for(milliseconds(1));
        }
        if (hr != S_OK) return ::testing::AssertionFailure() << "send " << i << " failed: " << std::hex << hr;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult AllInOrder(const std::vector<std::string>& got, int count, char side) {
    for (int i = 0; i < count && size_t(i) < got.size(); ++i)
        if (got[i] != Message(i, side)) {
            const std::string& m = got[i];
            int index = m.size() >= 4 ? (uint8_t(m[0]) << 24 | uint8_t(m[1]) << 16 | uint8_t(m[2]) << 8 | uint8_t(m[3])) : -1;
            return ::testing::AssertionFailure() << "message " << i << " differs: it is message " << index;
        }
    if (got.size() != size_t(count))
        return ::testing::AssertionFailure() << got.size() << " of " << count << " messages";
    for (int i = 0; i < count; ++i)
        if (got[i] != Message(i, side)) return ::testing::AssertionFailure() << "message " << i << " differs";
    return ::testing::AssertionSuccess();
}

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
        if (WBASELIB::TestClock::Installed()) WBASELIB::TestClock::Uninstall();
    }

    // Connects and returns (client id, server id).
    std::pair<uint16_t, uint16_t> Connect(const std::string& link, SESSIONTYPE type) {
        uint16_t c = client.Connect(link, type, kApp);
        if (c == 0) return {0, 0};
        if (!zmtest::WaitUntil([&] { return clientSeen.HasEvent(c, SESSION_EVENT_CREATED); }, milliseconds(10000)))
            return {c, 0};
        // Over UDP the server makes its session when the client's first packet arrives: the
        // client's first message goes out before the server's side is looked for.
        if (!SendAll(client, c, 0, 1, 'c')) return {c, 0};
        uint16_t s = 0;
        zmtest::WaitUntil([&] { return (s = serverSeen.SessionWith(SESSION_EVENT_ACCEPTED)) != 0; }, milliseconds(5000));
        return {c, s};
    }

    // Both ways at once; with pace > 0 each side waits for the other to have taken every
    // message before sending the next pace of them (datagrams without retransmission).
    void Exchange(uint16_t c, uint16_t s, int pace) {
        // The client's message 0 went out with the connection.
        auto run = [&](SessionEndpoint& ep, uint16_t id, char side, Recorder& peer, uint16_t peerId, int first) {
            int step = pace > 0 ? pace : kMessages;
            for (int from = first; from < kMessages; from += step) {
                ASSERT_TRUE(SendAll(ep, id, from, std::min(kMessages, from + step), side));
                if (pace > 0) {
                    ASSERT_TRUE(zmtest::WaitUntil([&] { return peer.DataCount(peerId) >= size_t(std::min(kMessages, from + step)); },
                                                  milliseconds(5000)))
                        << "at " << from;
                }
            }
        };
        std::thread up([&] { run(client, c, 'c', serverSeen, s, 1); });
        run(server, s, 's', clientSeen, c, 0);
        up.join();
        EXPECT_TRUE(zmtest::WaitUntil([&] { return serverSeen.DataCount(s) >= size_t(kMessages); }, milliseconds(20000)));
        EXPECT_TRUE(zmtest::WaitUntil([&] { return clientSeen.DataCount(c) >= size_t(kMessages); }, milliseconds(20000)));
        EXPECT_TRUE(AllInOrder(serverSeen.Data(s), kMessages, 'c'));
        EXPECT_TRUE(AllInOrder(clientSeen.Data(c), kMessages, 's'));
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
    // 0: send at will. Otherwise each side waits for the peer to have taken everything before
    // it sends the next pace of messages: plain datagrams are not retransmitted, and a KCP
    // session refuses messages (E_FAIL) once its own send queue is full.
    int pace;
};

class SessionExchangeTest : public SessionEndToEndTest, public ::testing::WithParamInterface<Link> {};

TEST_P(SessionExchangeTest, TenThousandMessagesBothWaysIntactAndInOrder) {
    const Link& l = GetParam();
    auto [c, s] = Connect(server.AddrLink(l.proto), l.type);
    ASSERT_NE(c, 0);
    ASSERT_NE(s, 0);
    SESSIONINFO info;
    ASSERT_EQ(client.Manager().GetSessionInfo(c, &info), S_OK);
    EXPECT_EQ(info.dwState, uint32_t(SESSION_STATE_CREATED));
    EXPECT_EQ(info.bTcp, std::string(l.proto) == "TCP" ? 1u : 0u);
    EXPECT_EQ(info.dwSessionType, uint32_t(l.type));
    Exchange(c, s, l.pace);
}

INSTANTIATE_TEST_SUITE_P(Links, SessionExchangeTest,
                         ::testing::Values(Link{"Type0Tcp", "TCP", SESSIONTYPE_0, 0},
                                           Link{"Type1Tcp", "TCP", SESSIONTYPE_1, 0},
                                           Link{"Type2Tcp", "TCP", SESSIONTYPE_2, 0},
                                           Link{"Type1Udp", "UDP", SESSIONTYPE_1, 100},
                                           Link{"Type2Kcp", "KCP", SESSIONTYPE_2, 1000}),
                         [](const ::testing::TestParamInfo<Link>& i) { return std::string(i.param.name); });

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
    EXPECT_TRUE(SendAll(client, c, 1, half, 'c'));
    EXPECT_TRUE(SendAll(server, s, 0, half, 's'));
    EXPECT_TRUE(zmtest::WaitUntil([&] { return serverSeen.DataCount(s) >= size_t(half / 2); }, milliseconds(10000)));

    relay.Cut();
    EXPECT_TRUE(zmtest::WaitUntil([&] { return clientSeen.HasEvent(c, SESSION_EVENT_RECONNECTING); }, milliseconds(10000)));
    EXPECT_TRUE(zmtest::WaitUntil([&] { return clientSeen.HasEvent(c, SESSION_EVENT_RECONNECTED); }, milliseconds(15000)));
    EXPECT_TRUE(SendAll(client, c, half, kMessages, 'c'));
    EXPECT_GE(relay.Accepted(), 2);
    EXPECT_TRUE(SendAll(server, s, half, kMessages, 's'));
    // The tests decide what must have arrived.
    zmtest::WaitUntil([&] { return serverSeen.DataCount(s) >= size_t(kMessages); }, milliseconds(10000));
    zmtest::WaitUntil([&] { return clientSeen.DataCount(c) >= size_t(kMessages); }, milliseconds(10000));
    return {c, s};
}

TEST_F(SessionEndToEndTest, CutTcpConnectionReconnectsWithNothingInFlightLost) {
    auto [c, s] = CutAndReconnect(*this, server, client, serverSeen, clientSeen);
    ASSERT_NE(c, 0);
    // Send-ready events (flow control) may come in between.
    std::vector<uint32_t> events;
    for (uint32_t e : clientSeen.Events(c))
        if (e != SESSION_EVENT_SENDREADY) events.push_back(e);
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

TEST_F(SessionEndToEndTest, ClosedSessionDeliversNothingMoreAndIsFreed) {
    WBASELIB::TestClock::Install(false);
    auto [c, s] = Connect(server.AddrLink("TCP"), SESSIONTYPE_0);
    ASSERT_NE(c, 0);
    ASSERT_NE(s, 0);
    ASSERT_TRUE(SendAll(server, s, 0, 10, 's'));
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

}  // namespace
