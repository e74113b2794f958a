// The session plumbing over the real socket layer on loopback: listens reached through the
// working threads and described as an address link, and servers on 127.0.0.1 and 127.0.0.2
// ranked by their session ping replies. ICMP ping is not used here (unprivileged ICMP sockets
// are often unavailable, and both loopback addresses would answer at once): the network's ping
// interface reports "not running", so the session pings alone measure the servers.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "framecore/framework/AddrConfig.h"
#include "framecore/sessionmanager/ListenManager.h"
#include "framecore/sessionmanager/MsgWriter.h"
#include "framecore/sessionmanager/ServerSelector.h"
#include "framecore/sessionmanager/WorkingThread.h"
#include "framecore/wnetwork/FWNetwork.h"
#include "tests/framecore/sessionmanager/FakeNetwork.h"
#include "tests/framecore/sessionmanager/ListenTestSupport.h"
#include "tests/framecore/sessionmanager/SelectorTestSupport.h"
#include "tests/framecore/sessionmanager/SessionTestSupport.h"
#include "tests/peers/ping/SessionPingResponder.h"
#include "tests/support/TestSupport.h"

using sesstest::Ip;

namespace {

// The real socket layer with its ICMP ping switched off.
class LoopbackNetwork : public CFWNetwork {
public:
    uint32_t Ping(uint32_t, WBASE_NOTIFY*) override { return WNET_ERR_NOT_INITIALIZED; }
    uint32_t GetPingResult(uint32_t, uint32_t*, uint32_t*, uint32_t*) override { return WNET_ERR_NOT_INITIALIZED; }
    uint32_t RemovePing(uint32_t, WBASE_NOTIFY*) override { return WNET_ERR_NOT_INITIALIZED; }
};

struct LoopbackFixture : ::testing::Test {
    LoopbackNetwork net;
    void SetUp() override { ASSERT_TRUE(net.InitNetwork(true, true, 64, 64, "")); }
    void TearDown() override { net.ReleaseNetwork(); }
};

class Recorder : public INetworkMsgCallback {
public:
    struct Seen {
        uint32_t kind;
        uint32_t sock;  // the event's socket (the new one for an accepted connection)
        std::string data;
        pthread_t thread;
    };
    uint32_t OnUdpNetworkMsg(uint32_t sock, WNET_EVENT* e, bool* free) override { return Record(sock, e, free); }
    uint32_t OnTcpNetworkMsg(uint32_t sock, WNET_EVENT* e, bool* free) override { return Record(sock, e, free); }
    bool Has(uint32_t kind, const std::string& data = {}) {
        std::lock_guard<std::mutex> g(lock);
        for (const auto& s : seen)
            if (s.kind == kind && (data.empty() || s.data == data)) return true;
        return false;
    }
    Seen Get(uint32_t kind) {
        std::lock_guard<std::mutex> g(lock);
        for (const auto& s : seen)
            if (s.kind == kind) return s;
        return {};
    }

private:
    uint32_t Record(uint32_t sock, WNET_EVENT* e, bool* free) {
        std::lock_guard<std::mutex> g(lock);
        seen.push_back(Seen{e->nEventType, e->nSockID ? e->nSockID : sock, std::string(reinterpret_cast<char*>(e->pData), e->nDataLen),
                            pthread_self()});
        *free = true;
        return 0;
    }
    std::mutex lock;
    std::vector<Seen> seen;
};

TEST_F(LoopbackFixture, ListensReachTheWorkingThreadsAndTheirLinkParses) {
    WBASELIB::WElementAllocator<WBASE_MSG> pool(100);
    Recorder rec;
    CWorkingThreadManager threads;
    ASSERT_TRUE(threads.Start(&net, &rec, &pool));
    sesstest::FakeAddrConfig config;
    config.list = "127.0.0.1";
    sesstest::FakeFactory factory;
    factory.config = &config;
    sesstest::TestListenManager lm;
    lm.device = {"127.0.0.1"};
    ASSERT_TRUE(lm.Init(&net, &factory));

    WBASE_NOTIFY tcpNotify, udpNotify;
    uint16_t slot = 0;
    threads.GetNotify(tcpNotify, udpNotify, &slot);
    const uint16_t tcpPort = zmtest::FreeTcpPort();
    const uint16_t udpPort = zmtest::FreeUdpPort();
    ASSERT_NE(lm.AddTcpListen(Ip("127.0.0.1"), tcpPort, tcpNotify, false), 0u);
    ASSERT_NE(lm.AddUdpListen(Ip("127.0.0.1"), udpPort, udpNotify, false), 0u);

    char link[256];
    uint32_t len = sizeof(link);
    ASSERT_EQ(lm.GetAddrLink(link, &len, true, true), 0u);
    const std::string t = std::to_string(tcpPort), u = std::to_string(udpPort);
    EXPECT_EQ(std::string(link, len), "TCP:127.0.0.1:" + t + ";UDP:127.0.0.1:" + u + ";KCP:127.0.0.1:" + u + ";");

    // The link describes this endpoint: parsed, it names the listens.
    TestPool buffers;
    sesstest::NetworkSendAdapter adapter(&net);
    CMsgWriter writer;
    ASSERT_TRUE(writer.Init(&adapter, buffers.get()));
    CServerSelector sel;
    ASSERT_TRUE(sel.Init(&net, &writer, &pool, nullptr));
    std::vector<ServerAddrInner> parsed;
    ASSERT_TRUE(sel.ParseServerAddr(link, parsed, 15));
    ASSERT_EQ(parsed.size(), 3u);
    EXPECT_EQ(parsed[0].wPort, tcpPort);
    EXPECT_EQ(parsed[0].wAddrType, SESSION_ADDR_TCP);
    EXPECT_EQ(parsed[2].wAddrType, SESSION_ADDR_KCP);

    // A datagram to the UDP listen and a connection to the TCP listen (announced with its first
    // bytes) arrive on the working threads of their kind.
    zmtest::RawUdpPeer peer;
    ASSERT_TRUE(peer.SendTo("hello", udpPort));
    ASSERT_TRUE(zmtest::WaitUntil([&] { return rec.Has(WNET_EVENT_UDP_RECV_COMPLETE, "hello"); }));
    EXPECT_EQ(rec.Get(WNET_EVENT_UDP_RECV_COMPLETE).thread, threads.UdpThread(slot).GetThreadID());
    auto conn = zmtest::RawConn::Connect(tcpPort);
    ASSERT_TRUE(conn);
    ASSERT_TRUE(conn->Write("x"));
    ASSERT_TRUE(zmtest::WaitUntil([&] { return rec.Has(WNET_EVENT_TCP_ACCEPTED); }));
    EXPECT_EQ(rec.Get(WNET_EVENT_TCP_ACCEPTED).thread, threads.TcpThread().GetThreadID());
    // The accepted socket notifies the TCP working thread: close it before the threads end.
    EXPECT_EQ(net.TCP_Close(rec.Get(WNET_EVENT_TCP_ACCEPTED).sock), 0u);
    conn.reset();

    lm.Release();
    threads.Stop();
}

// Two servers answer session pings; the one on `slow` answers only once the other's reply is
// measured, and then 120 ms later on the frozen test clock, however the threads are scheduled.
TEST_F(LoopbackFixture, ServersRankedBySessionPingReplies) {
    for (const char* slow : {"127.0.0.1", "127.0.0.2"}) {
        const char* fast = std::string(slow) == "127.0.0.1" ? "127.0.0.2" : "127.0.0.1";
        SCOPED_TRACE(std::string("slow ") + slow);
        struct ClockScope {
            ClockScope() { WBASELIB::TestClock::Install(true); }
            ~ClockScope() { WBASELIB::TestClock::Uninstall(); }
        } clock;
        TestPool buffers;
        sesstest::NetworkSendAdapter adapter(&net);
        CMsgWriter writer;
        ASSERT_TRUE(writer.Init(&adapter, buffers.get()));
        WBASELIB::WElementAllocator<WBASE_MSG> pool(100);
        CServerSelector sel;  // a fresh ping cache for every case
        ASSERT_TRUE(sel.Init(&net, &writer, &pool, nullptr));
        sel.SetPingSocketAddress(Ip("127.0.0.1"));
        ASSERT_TRUE(sel.Start());
        ASSERT_NE(sel.GetPingSocket(), 0u);

        bool advanced = false;  // only touched on the slow responder's thread
        std::atomic<bool> fastMeasured{false};
        // Made after what their hook reads, so they stop before it goes.
        zmpeer::SessionPingResponder first("127.0.0.1", 0, 0);
        zmpeer::SessionPingResponder second("127.0.0.2", 0, 0);
        (std::string(slow) == "127.0.0.1" ? first : second).SetBeforeReply([&] {
            if (advanced) return;
            fastMeasured = zmtest::WaitUntil([&] {
                for (const auto& s : sel.GetPingCache())
                    if (s.dwIP == Ip(fast) && s.dwPingValue != kPingValueNone) return true;
                return false;
            }, std::chrono::milliseconds(20000));
            WBASELIB::TestClock::Advance(120);
            advanced = true;
        });

        const std::string link = "udp:127.0.0.1:" + std::to_string(first.port()) + ";UDP:127.0.0.2:" +
                                 std::to_string(second.port());
        std::vector<ServerAddrItem> out;
        ASSERT_TRUE(sel.ParseAndSortServer(link.c_str(), out, SESSION_ADDR_UDP, true));
        EXPECT_TRUE(fastMeasured.load());
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[0].dwIP, Ip(fast));
        EXPECT_EQ(out[1].dwIP, Ip(slow));
        // A responder counts its reply after sending it: the ranking may be done before that.
        EXPECT_TRUE(zmtest::WaitUntil([&] { return first.Answered() >= 1 && second.Answered() >= 1; }));
        for (const auto& s : sel.GetPingCache()) {
            EXPECT_LT(s.dwPingValue, CServerSelector::kPingTimeoutMs);
            if (s.dwIP == Ip(slow)) {
                EXPECT_GE(s.dwPingValue, 120u);
            }
        }
        first.Stop();
        second.Stop();
        sel.Release();
    }
}

}  // namespace
