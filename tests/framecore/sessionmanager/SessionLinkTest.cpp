// Client sessions over the real socket layer on loopback against scripted servers: the
// connector trying addresses in turn, data both ways over TCP, UDP and KCP, reconnection
// accepted (with the resend of what the server missed) and refused, and a reconnect budget
// running out on a driven clock.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "framecore/base/WThread.h"
#include "framecore/base/WTime.h"
#include "framecore/sessionmanager/SessionSecurity.h"
#include "framecore/sessionmanager/SessionSocketLayer.h"
#include "framecore/sessionmanager/ikcp.h"
#include "framecore/wnetwork/FWNetwork.h"
#include "framecore/wnetwork/IWNetwork.h"
#include "SessionHarness.h"
#include "support/TestSupport.h"

using namespace sesstest;
using std::chrono::milliseconds;

namespace {

constexpr uint16_t kServerId = 777;

// Hands the session's socket events to it, as the session manager's working threads do.
class Router : public WBASELIB::WThread {
public:
    Router(zmsession::ISessionSocketLayer* net) : m_net(net) {}
    ~Router() override { StopThread(); }
    void Bind(CWSession* s) { m_session.store(s); }
    WBASE_NOTIFY Notify(uint32_t msg) {
        WBASE_NOTIFY n{};
        GetThreadMsgNotify(n, msg);
        return n;
    }
    uint32_t ThreadProcEx() override {
        for (;;) {
            WBASE_MSG m{};
            uint32_t w = WaitForThreadMsg(50, &m);
            if (w == WBASELIB::WTHREAD_WAIT_STOP || (w == WBASELIB::WTHREAD_WAIT_MSG && m.nMsgID == WBASE_MSG_QUIT))
                return 0;
            if (w != WBASELIB::WTHREAD_WAIT_MSG) continue;
            const uint32_t sock = static_cast<uint32_t>(m.lParam);
            CWSession* s = m_session.load();
            if (m.nMsgID == 201) {
                while (WNET_EVENT* e = m_net->TCP_PopupMsg(sock)) {
                    bool free = true;
                    if (s) {
                        if (e->nEventType == WNET_EVENT_TCP_RECV_COMPLETE) s->OnTcpRecvComplete(sock, e, &free);
                        if (e->nEventType == WNET_EVENT_TCP_CLOSED) s->OnTcpClosed(sock);
                        if (e->nEventType == WNET_EVENT_TCP_SEND_COMPLETE) s->OnTcpSendComplete();
                    }
                    if (free) m_net->TCP_FreeMsg(sock, e);
                }
            } else if (m.nMsgID == 202) {
                while (WNET_EVENT* e = m_net->UDP_PopupMsg(sock)) {
                    bool free = true;
                    if (s) {
                        if (e->nEventType == WNET_EVENT_UDP_RECV_COMPLETE) s->OnUdpRecvComplete(sock, e, &free);
                        if (e->nEventType == WNET_EVENT_UDP_CLOSED) s->OnUdpSockClosed(sock);
                    }
                    if (free) m_net->UDP_FreeMsg(sock, e);
                }
            }
        }
    }

private:
    zmsession::ISessionSocketLayer* m_net;
    std::atomic<CWSession*> m_session{nullptr};
};

// A scripted session server on TCP: answers session and reconnect requests as told and
// records what arrives; every packet of every connection, in order.
class TcpServer {
public:
    uint8_t requestResult = 0;   // 0 accept, 15 refuse
    uint8_t rereqResult = 0;
    uint8_t security = 0;
    std::atomic<uint16_t> lastSeqForClient{0};
    // When set, the answer to a session request (else an ack by requestResult).
    std::function<std::string(uint16_t clientId)> ackFor;
    // Written right behind the answer to a reconnect request, in the same segment.
    std::string afterRereqAck;

    TcpServer() : m_peer([this](zmtest::RawConn& c) { Serve(c); }) {}
    ~TcpServer() {
        m_stop = true;
        m_peer.Stop();
    }
    uint16_t port() const { return m_peer.port(); }
    std::vector<std::string> Packets() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_packets;
    }
    std::vector<std::string> OfType(uint8_t type) {
        std::vector<std::string> r;
        for (auto& p : Packets())
            if (TypeOf(p) == type) r.push_back(p);
        return r;
    }
    uint16_t ClientId() { return m_clientId.load(); }
    bool Send(const std::string& bytes) {
        std::lock_guard<std::mutex> g(m_lock);
        return m_conn && m_conn->Write(bytes);
    }
    void DropConnection() { m_drop = true; }

private:
    void Serve(zmtest::RawConn& c) {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_conn = &c;
        }
        while (!m_stop) {
            if (m_drop.exchange(false)) break;
            auto head = c.ReadExact(5, milliseconds(50));
            if (!head) {
                char b;
                if (recv(c.fd(), &b, 1, MSG_PEEK | MSG_DONTWAIT) == 0) break;  // closed by the client
                continue;
            }
            uint16_t size = Be16(*head, 0);
            std::string p = *head;
            if (size > 5) {
                auto rest = c.ReadExact(size - 5, milliseconds(2000));
                if (!rest) break;
                p += *rest;
            }
            {
                std::lock_guard<std::mutex> g(m_lock);
                m_packets.push_back(p);
            }
            if (TypeOf(p) == SESSION_PACKET_REQUEST) {
                m_clientId = Be16(p, 8);
                c.Write(ackFor ? ackFor(m_clientId)
                               : Ack(m_clientId, requestResult, security, requestResult ? 0 : kServerId));
            } else if (TypeOf(p) == SESSION_PACKET_REREQUEST) {
                c.Write(Ack(Be16(p, 8), rereqResult, security, kServerId, lastSeqForClient.load()) + afterRereqAck);
            }
        }
        std::lock_guard<std::mutex> g(m_lock);
        m_conn = nullptr;
        c.Reset();
    }

    std::mutex m_lock;
    std::vector<std::string> m_packets;
    zmtest::RawConn* m_conn = nullptr;
    std::atomic<uint16_t> m_clientId{0};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_drop{false};
    zmtest::RawTcpPeer m_peer;
};

class SessionLink : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_netComponent.InitNetwork(true, true, 100, 100, nullptr));
        void* itf = nullptr;
        ASSERT_EQ(m_netComponent.NonDelegatingQueryInterface(IID_IWNetwork, &itf), S_OK);
        m_itf = static_cast<IWNetwork*>(itf);
        adapter.Bind(m_itf);
        router = std::make_unique<Router>(&adapter);
        ASSERT_TRUE(router->StartThread());
    }
    void TearDown() override {
        if (session) session->Close();
        router.reset();
        session.reset();
        m_netComponent.ReleaseNetwork();
        if (m_itf) m_itf->Release();
        if (WBASELIB::TestClock::Installed()) WBASELIB::TestClock::Uninstall();
    }
    void Create(const std::string& addrlink, SESSIONTYPE type) {
        session = std::make_unique<CWSession>();
        session->SetSessionID(4242);
        session->SetConnectTimings(3000, 200);
        ASSERT_TRUE(session->Init(&cfg, &app.queue, router->Notify(202), router->Notify(201), WBASE_NOTIFY{}));
        router->Bind(session.get());
        ASSERT_TRUE(session->Create(addrlink.c_str(), type, 9, &app.notify, 0, false));
    }
    bool Wait(uint32_t code, int boundMs = 5000) { return app.WaitFor(cfg, code, boundMs); }
    HRESULT Send(const std::string& s) {
        return session->Send(reinterpret_cast<const uint8_t*>(s.data()), uint32_t(s.size()));
    }
    static std::string Xor(const std::string& s) {
        ISessionSecurity* x = CSessionSecurityFacroty::CreateSecurity(1);
        std::string out(s.size(), '\0');
        uint32_t used = 0, produced = 0;
        x->Encrypt(reinterpret_cast<const uint8_t*>(s.data()), uint32_t(s.size()), used,
                   reinterpret_cast<uint8_t*>(out.data()), uint32_t(out.size()), produced);
        return out;
    }
    static std::string Tcp(uint16_t port) { return "TCP:127.0.0.1:" + std::to_string(port); }

    CFWNetwork& m_netComponent = *new CFWNetwork();  // its last Release deletes it
    IWNetwork* m_itf = nullptr;
    zmsession::CSessionSocketAdapter adapter;
    LayerConfig layer{adapter};
    FakeTimerManager& timers = layer.timers;
    FakeSelector& selector = layer.selector;
    zmsession::SessionConfig& cfg = layer.cfg;
    App app;
    std::unique_ptr<Router> router;
    std::unique_ptr<CWSession> session;
};

TEST_F(SessionLink, ConnectorTriesEachServerInTurnThenCarriesDataOverTcp) {
    TcpServer refusing;
    refusing.requestResult = 15;
    TcpServer good;
    good.security = 1;
    const uint16_t closed = zmtest::FreeTcpPort();
    // Type 0 sessions use TCP only: the UDP entry is never tried.
    Create("UDP:127.0.0.1:9;" + Tcp(closed) + ";" + Tcp(refusing.port()) + ";" + Tcp(good.port()), SESSIONTYPE_0);
    ASSERT_TRUE(Wait(SESSION_EVENT_CREATED));
    EXPECT_EQ(refusing.OfType(SESSION_PACKET_REQUEST).size(), 1u);
    auto able = selector.Able();
    ASSERT_EQ(able.size(), 3u);
    EXPECT_EQ(able[0], std::make_pair(closed, false));
    EXPECT_EQ(able[1], std::make_pair(refusing.port(), true));
    EXPECT_EQ(able[2], std::make_pair(good.port(), true));
    SESSIONINFO info;
    ASSERT_EQ(session->GetSessionInfo(&info), S_OK);
    EXPECT_EQ(info.bTcp, 1u);
    EXPECT_EQ(info.wRemotePort, good.port());
    EXPECT_EQ(info.dwState, uint32_t(SESSION_STATE_CREATED));
    EXPECT_EQ(session->GetPeerSessionID(), kServerId);

    ASSERT_EQ(Send("hello"), S_OK);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return !good.OfType(SESSION_PACKET_DATA).empty(); }));
    std::string d = good.OfType(SESSION_PACKET_DATA)[0];
    EXPECT_EQ(Be16(d, 2), kServerId);
    EXPECT_EQ(Be16(d, 5), 0);
    EXPECT_EQ(Xor(d.substr(7)), "hello");

    ASSERT_TRUE(good.Send(Data(good.ClientId(), Xor("world"), 0)));
    ASSERT_TRUE(Wait(SESSION_EVENT_DATA));
    EXPECT_EQ(app.data, std::vector<std::string>{"world"});
}

TEST_F(SessionLink, BadSessionAcksFailTheAttempt) {
    struct Case {
        const char* name;
        std::function<std::string(uint16_t)> ack;
    } cases[] = {
        {"refused", [](uint16_t id) { return Ack(id, 15, 0, 0); }},
        {"unknown security type", [](uint16_t id) { return Ack(id, 0, 5, kServerId); }},
        {"other destination", [](uint16_t id) { return Ack(uint16_t(id + 1), 0, 0, kServerId); }},
        {"size field disagrees", [](uint16_t id) { return Header(11, id, SESSION_PACKET_ACK) + std::string(5, '\0'); }},
    };
    WBASELIB::TestClock::Install(false);  // running: the socket layer's own waits go on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TcpServer server;
        server.ackFor = c.ack;
        app.seen.clear();
        Create(Tcp(server.port()), SESSIONTYPE_0);
        ASSERT_TRUE(zmtest::WaitUntil([&] { return server.OfType(SESSION_PACKET_REQUEST).size() == 1; }));
        WBASELIB::Sleep(WBASELIB::RealWaitSlice(20));  // the answer reaches the connector
        bool failed = false;
        for (int i = 0; i < 100 && !failed; ++i) {
            failed = app.WaitFor(cfg, SESSION_EVENT_CREATEFAIL, 10);
            WBASELIB::TestClock::Advance(500);  // attempts that took no answer time out
        }
        EXPECT_TRUE(failed);
        EXPECT_EQ(app.Count(SESSION_EVENT_CREATED), 0);
        session->Close();
    }
}

TEST_F(SessionLink, DataRightBehindTheAckInOneSegmentIsKept) {
    TcpServer server;
    server.ackFor = [](uint16_t id) { return Ack(id, 0, 0, kServerId) + Data(id, "early", 0); };
    server.afterRereqAck = Data(4242, "again", 1);
    Create(Tcp(server.port()), SESSIONTYPE_0);
    ASSERT_TRUE(Wait(SESSION_EVENT_CREATED));
    ASSERT_TRUE(Wait(SESSION_EVENT_DATA));
    EXPECT_EQ(app.data, std::vector<std::string>{"early"});
    server.DropConnection();
    ASSERT_TRUE(Wait(SESSION_EVENT_RECONNECTED));
    ASSERT_TRUE(zmtest::WaitUntil([&] {
        app.Drain(cfg);
        return app.data.size() == 2;
    }));
    EXPECT_EQ(app.data[1], "again");
    EXPECT_EQ(session->GetLastRecvSeq(), 1);
}

TEST_F(SessionLink, NoUsableServerReportsCreateFail) {
    Create("HTTP:127.0.0.1:80;" + Tcp(zmtest::FreeTcpPort()), SESSIONTYPE_1);
    ASSERT_TRUE(Wait(SESSION_EVENT_CREATEFAIL));
    EXPECT_EQ(session->GetState(), SESSION_STATE_CLOSED);
    EXPECT_EQ(app.Count(SESSION_EVENT_CREATED), 0);
}

TEST_F(SessionLink, ReconnectGoesBackToTheServerAndResendsWhatItMissed) {
    TcpServer server;
    Create(Tcp(server.port()), SESSIONTYPE_0);
    ASSERT_TRUE(Wait(SESSION_EVENT_CREATED));
    // The server took one packet of the client's and the client none of the server's yet.
    ASSERT_TRUE(server.Send(Data(server.ClientId(), "s0", 0)));
    ASSERT_TRUE(Wait(SESSION_EVENT_DATA));
    ASSERT_EQ(Send("a"), S_OK);
    ASSERT_EQ(Send("b"), S_OK);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return server.OfType(SESSION_PACKET_DATA).size() == 2; }));
    server.lastSeqForClient = 0;  // "a" arrived, "b" is lost with the connection
    server.DropConnection();
    ASSERT_TRUE(Wait(SESSION_EVENT_RECONNECTING));
    ASSERT_TRUE(Wait(SESSION_EVENT_RECONNECTED));
    auto rereqs = server.OfType(SESSION_PACKET_REREQUEST);
    ASSERT_EQ(rereqs.size(), 1u);
    EXPECT_EQ(Be16(rereqs[0], 2), kServerId);       // the server's session
    EXPECT_EQ(Be16(rereqs[0], 8), 4242);            // the client's own id
    EXPECT_EQ(Be16(rereqs[0], 10), 0);              // last number the client received
    ASSERT_TRUE(zmtest::WaitUntil([&] { return server.OfType(SESSION_PACKET_DATA).size() == 3; }));
    std::string resent = server.OfType(SESSION_PACKET_DATA)[2];
    EXPECT_EQ(Be16(resent, 5), 1);
    EXPECT_EQ(resent.substr(7), "b");
    EXPECT_EQ(session->GetState(), SESSION_STATE_CREATED);
}

TEST_F(SessionLink, RefusingAckEndsReconnection) {
    TcpServer server;
    server.rereqResult = 15;
    Create(Tcp(server.port()), SESSIONTYPE_0);
    ASSERT_TRUE(Wait(SESSION_EVENT_CREATED));
    server.DropConnection();
    ASSERT_TRUE(Wait(SESSION_EVENT_CLOSED));
    EXPECT_EQ(server.OfType(SESSION_PACKET_REREQUEST).size(), 1u);
    EXPECT_EQ(app.Count(SESSION_EVENT_RECONNECTED), 0);
    EXPECT_EQ(session->GetState(), SESSION_STATE_CLOSED);
}

// A UDP server on its own thread: answers the session request and records datagrams.
class UdpServer {
public:
    std::atomic<bool> answerRereq{false};
    UdpServer() : m_thread([this] { Run(); }) {}
    ~UdpServer() {
        m_stop = true;
        m_thread.join();
    }
    uint16_t port() const { return m_peer.port(); }
    uint16_t clientPort() const { return m_clientPort.load(); }
    uint16_t clientId() const { return m_clientId.load(); }
    std::vector<std::string> OfType(uint8_t type) {
        std::lock_guard<std::mutex> g(m_lock);
        std::vector<std::string> r;
        for (auto& p : m_packets)
            if (TypeOf(p) == type) r.push_back(p);
        return r;
    }
    void SendToClient(const std::string& bytes) { m_peer.SendTo(bytes, m_clientPort.load()); }
    // Set while the server runs: the handler of every data packet.
    void OnData(std::function<void(const std::string&)> handler) {
        std::lock_guard<std::mutex> g(m_lock);
        m_onData = std::move(handler);
    }

private:
    void Run() {
        while (!m_stop) {
            auto d = m_peer.Receive(milliseconds(20));
            if (!d) continue;
            {
                std::lock_guard<std::mutex> g(m_lock);
                m_packets.push_back(d->data);
            }
            m_clientPort = d->port;
            if (TypeOf(d->data) == SESSION_PACKET_REQUEST) {
                m_clientId = Be16(d->data, 8);
                m_peer.SendTo(Ack(m_clientId, 0, 0, kServerId), d->port);
            } else if (TypeOf(d->data) == SESSION_PACKET_REREQUEST && answerRereq) {
                m_peer.SendTo(Ack(Be16(d->data, 8), 0, 0, kServerId), d->port);
            } else if (TypeOf(d->data) == SESSION_PACKET_DATA) {
                std::lock_guard<std::mutex> g(m_lock);
                if (m_onData) m_onData(d->data);
            }
        }
    }
    zmtest::RawUdpPeer m_peer;
    std::mutex m_lock;
    std::vector<std::string> m_packets;
    std::function<void(const std::string&)> m_onData;
    std::atomic<uint16_t> m_clientPort{0};
    std::atomic<uint16_t> m_clientId{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST_F(SessionLink, UdpSessionTalksOnlyWithItsServer) {
    UdpServer server;
    Create("UDP:127.0.0.1:" + std::to_string(server.port()), SESSIONTYPE_1);
    ASSERT_TRUE(Wait(SESSION_EVENT_CREATED));
    ASSERT_EQ(Send("ping"), S_OK);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return !server.OfType(SESSION_PACKET_DATA).empty(); }));
    EXPECT_EQ(server.OfType(SESSION_PACKET_DATA)[0].substr(5), "ping");

    // A stranger's datagram to the session's port is not taken; the server's is.
    zmtest::RawUdpPeer stranger;
    stranger.SendTo(Data(server.clientId(), "evil"), server.clientPort());
    server.SendToClient(Data(server.clientId(), "pong"));
    ASSERT_TRUE(Wait(SESSION_EVENT_DATA));
    WBASELIB::Sleep(WBASELIB::RealWaitSlice(50));
    app.Drain(cfg);
    EXPECT_EQ(app.data, std::vector<std::string>{"pong"});
}

TEST_F(SessionLink, ReconnectBudgetRunsOutOnADrivenClock) {
    UdpServer server;  // never answers a reconnect request
    // The connector runs on the real clock (it repeats its request should a datagram be lost);
    // the clock stands from the reconnection on.
    Create("UDP:127.0.0.1:" + std::to_string(server.port()), SESSIONTYPE_1);
    ASSERT_TRUE(Wait(SESSION_EVENT_CREATED));
    WBASELIB::TestClock::Install(true);
    session->SetSessionTimeout(15000);
    ASSERT_EQ(session->GetReconnectTimeout(), 10000u);
    // The server goes silent: the heartbeat rule declares the transport lost.
    session->OnTimer(timers.Heartbeat().id());
    WBASELIB::TestClock::Advance(15001);
    session->OnTimer(timers.HeartbeatAck().id());
    ASSERT_TRUE(Wait(SESSION_EVENT_RECONNECTING));
    ASSERT_TRUE(zmtest::WaitUntil([&] { return !server.OfType(SESSION_PACKET_REREQUEST).empty(); }));
    // One attempt of the whole budget, its request repeated after every wait of 1000 ms. The
    // clock moves on only while the connector has kept at least half that pace, so that a
    // thread that runs seldom on a loaded machine does not see its waits jumped over.
    bool closed = false;
    for (int i = 0; i < 400 && !closed; ++i) {
        const size_t due = std::min<size_t>(5, 1 + i * 250 / 2000);
        // A wait the thread began late needs the clock to move on: the bound only ends that.
        zmtest::WaitUntil([&] { return server.OfType(SESSION_PACKET_REREQUEST).size() >= due; },
                          std::chrono::seconds(10));
        WBASELIB::TestClock::Advance(250);
        closed = app.WaitFor(cfg, SESSION_EVENT_CLOSED, 10);
    }
    ASSERT_TRUE(closed);
    EXPECT_EQ(app.Count(SESSION_EVENT_RECONNECTED), 0);
    EXPECT_GE(server.OfType(SESSION_PACKET_REREQUEST).size(), 5u);
}

// The server's end of a KCP link: segments travel in session data packets.
class KcpServer {
public:
    explicit KcpServer(UdpServer& udp) : m_udp(udp) {
        m_kcp = ikcp_create(0x11223344, this);
        m_kcp->output = &KcpServer::Output;
        ikcp_wndsize(m_kcp, 128, 128);
        ikcp_nodelay(m_kcp, 1, 10, 2, 1);
        udp.OnData([this](const std::string& p) {
            std::lock_guard<std::mutex> g(m_lock);
            ikcp_input(m_kcp, p.data() + 5, long(p.size() - 5));
        });
    }
    ~KcpServer() {
        m_udp.OnData(nullptr);
        ikcp_release(m_kcp);
    }
    void Update() {
        std::lock_guard<std::mutex> g(m_lock);
        ikcp_update(m_kcp, WBASELIB::GetTickCount());
        char buf[4096];
        int n;
        while ((n = ikcp_recv(m_kcp, buf, sizeof(buf))) > 0) m_received.emplace_back(buf, size_t(n));
    }
    void Send(const std::string& s) {
        std::lock_guard<std::mutex> g(m_lock);
        ikcp_send(m_kcp, s.data(), int(s.size()));
    }
    std::vector<std::string> Received() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_received;
    }

private:
    static int Output(const char* buf, int len, IKCPCB*, void* user) {
        KcpServer* self = static_cast<KcpServer*>(user);
        self->m_udp.SendToClient(Data(self->m_udp.clientId(), std::string(buf, size_t(len))));
        return 0;
    }
    UdpServer& m_udp;
    std::mutex m_lock;
    IKCPCB* m_kcp;
    std::vector<std::string> m_received;
};

TEST_F(SessionLink, KcpSessionCarriesMessagesBothWays) {
    UdpServer udp;
    KcpServer kcp(udp);
    Create("KCP:127.0.0.1:" + std::to_string(udp.port()), SESSIONTYPE_2);
    ASSERT_TRUE(Wait(SESSION_EVENT_CREATED));
    EXPECT_TRUE(session->RunsKcp());
    const std::string big(3000, 'k');  // several segments
    ASSERT_EQ(Send("hello"), S_OK);
    ASSERT_EQ(Send(big), S_OK);
    kcp.Send("world");
    bool done = zmtest::WaitUntil(
        [&] {
            session->KcpUpdate();
            kcp.Update();
            app.Drain(cfg);
            return kcp.Received().size() == 2 && app.data.size() == 1;
        },
        milliseconds(5000));
    ASSERT_TRUE(done);
    EXPECT_EQ(kcp.Received()[0], "hello");
    EXPECT_EQ(kcp.Received()[1], big);
    EXPECT_EQ(app.data[0], "world");
    // A message the peer could not take out of its receive buffer is refused.
    EXPECT_EQ(Send(std::string(65537, 'x')), E_INVALIDARG);
}

// While the application lags, what KCP has put together stays inside KCP (whose window then
// closes) instead of being dropped at the full queue; it follows in order once there is room.
TEST_F(SessionLink, KcpMessagesWaitInKcpWhileTheApplicationLags) {
    UdpServer udp;
    KcpServer kcp(udp);
    App lagging(2);
    session = std::make_unique<CWSession>();
    session->SetSessionID(4242);
    session->SetConnectTimings(3000, 200);
    ASSERT_TRUE(session->Init(&cfg, &lagging.queue, router->Notify(202), router->Notify(201), WBASE_NOTIFY{}));
    router->Bind(session.get());
    std::string link = "KCP:127.0.0.1:";
    link += std::to_string(udp.port());
    ASSERT_TRUE(session->Create(link.c_str(), SESSIONTYPE_2, 9, &lagging.notify, 0, false));
    ASSERT_TRUE(lagging.WaitFor(cfg, SESSION_EVENT_CREATED));
    const int kCount = 20;
    auto message = [](int i) { return std::string(1, 'm') + std::to_string(i); };
    for (int i = 0; i < kCount; ++i) kcp.Send(message(i));
    auto pump = [&] {
        session->KcpUpdate();
        kcp.Update();
    };
    ASSERT_TRUE(zmtest::WaitUntil([&] { pump(); return lagging.queue.Count() >= 2; }, milliseconds(5000)));
    for (int i = 0; i < 20; ++i) {
        pump();
        WBASELIB::Sleep(WBASELIB::RealWaitSlice(5));
    }
    EXPECT_EQ(lagging.queue.Count(), 2u);
    ASSERT_TRUE(zmtest::WaitUntil(
        [&] {
            pump();
            lagging.Drain(cfg);
            return lagging.data.size() >= size_t(kCount);
        },
        milliseconds(5000)));
    ASSERT_EQ(lagging.data.size(), size_t(kCount));
    for (int i = 0; i < kCount; ++i) EXPECT_EQ(lagging.data[size_t(i)], message(i));
    session->Close();
    session.reset();
}

}  // namespace
