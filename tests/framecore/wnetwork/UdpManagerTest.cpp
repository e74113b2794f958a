// UDP socket manager with its work threads and paced send threads, over loopback: ids,
// round trips, notification coalescing, paced and send-thread sockets, dropped datagrams,
// close notifications retried by the timer, and SOCKS5 relaying.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "framecore/wnetwork/GlobalConfig.h"
#include "framecore/wnetwork/ProxyChannel.h"
#include "framecore/wnetwork/WUdpManager.h"
#include "peers/proxy/FakeProxy.h"
#include "support/TestSupport.h"
#include "UdpTestUtil.h"

using namespace WNET_NETWORK;
using namespace wnettest;
using std::chrono::milliseconds;

namespace {

class UdpManagerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CGlobalConfig::Init(true, nullptr), 0u); }
    void TearDown() override {
        if (m_mgr) m_mgr->Stop();
        m_mgr.reset();
        CGlobalConfig::Release();
    }
    void Start(uint32_t max = 100) {
        m_mgr = std::make_unique<CEventUdpManager>();
        ASSERT_EQ(m_mgr->Start(CGlobalConfig::m_pMemoryAllocator, CGlobalConfig::m_pTimerManager, max), 0u);
    }
    uint32_t Open(NotifyProbe& probe, bool sendThread = false, uint64_t user = 0, uint16_t* portOut = nullptr) {
        WBASE_NOTIFY n = probe.Notify();
        uint16_t port = zmtest::FreeUdpPort();
        if (portOut) *portOut = port;
        return m_mgr->Create(Loopback(), port, sendThread, &n, user);
    }
    // Pops every waiting event of id: (data, remote port) of data events, kinds of all.
    std::vector<WNET_EVENT*> PopAll(uint32_t id) {
        std::vector<WNET_EVENT*> out;
        while (WNET_EVENT* e = m_mgr->PopupMsg(id, 0)) out.push_back(e);
        return out;
    }
    static std::string Data(const WNET_EVENT* e) { return std::string(reinterpret_cast<char*>(e->pData), e->nDataLen); }
    void FreeAll(std::vector<WNET_EVENT*>& evs) {
        for (auto* e : evs) CGlobalConfig::FreeEvent(e);
        evs.clear();
    }
    // Waits until socket id holds n events.
    bool WaitEvents(uint32_t id, uint32_t n, milliseconds bound = milliseconds(3000)) {
        return zmtest::WaitUntil([&] {
            auto* s = m_mgr->FindSock(id);
            return s && s->GetQueuedEvents() >= n;
        }, bound);
    }

    std::unique_ptr<CEventUdpManager> m_mgr;
};

TEST_F(UdpManagerTest, StartRejectsMissingArguments) {
    CEventUdpManager m;
    EXPECT_EQ(m.Start(nullptr, CGlobalConfig::m_pTimerManager, 3), uint32_t(WNET_ERR_INVALID_PARAM));
    EXPECT_EQ(m.Start(CGlobalConfig::m_pMemoryAllocator, nullptr, 3), uint32_t(WNET_ERR_INVALID_PARAM));
    EXPECT_EQ(m.Start(CGlobalConfig::m_pMemoryAllocator, CGlobalConfig::m_pTimerManager, 0), uint32_t(WNET_ERR_INVALID_PARAM));
    NotifyProbe p;
    WBASE_NOTIFY n = p.Notify();
    EXPECT_EQ(m.Create(Loopback(), zmtest::FreeUdpPort(), false, &n, 0), 0u);  // not running
    EXPECT_EQ(m.Close(1), uint32_t(WNET_ERR_FAILED));
    EXPECT_EQ(m.PopupMsg(1, 0), nullptr);
}

TEST_F(UdpManagerTest, IdsAreHandedOutRoundRobin) {
    NotifyProbe p;
    struct Case {
        uint32_t max;
        // Steps: positive = create expecting that id (0 = failure), negative = close that id.
        std::vector<int> steps;
    } cases[] = {
        {3, {1, 2, 3, 0, -2, 2}},
        {4, {1, 2, -1, 3, 4, 1}},
    };
    for (const Case& c : cases) {
        Start(c.max);
        for (int s : c.steps) {
            if (s < 0) {
                EXPECT_EQ(m_mgr->Close(uint32_t(-s)), 0u) << "max " << c.max;
            } else {
                EXPECT_EQ(Open(p), uint32_t(s)) << "max " << c.max;
            }
        }
        EXPECT_EQ(m_mgr->Close(c.max + 1), uint32_t(WNET_ERR_INVALID_SOCK));
        m_mgr->Stop();
    }
}

TEST_F(UdpManagerTest, BadIdsAndInputGetClearResults) {
    Start(4);
    NotifyProbe p;
    uint32_t id = Open(p);
    ASSERT_NE(id, 0u);
    char d[1] = {0};
    EXPECT_EQ(m_mgr->Send(3, d, 1, Loopback(), 9), uint32_t(WNET_ERR_FAILED));     // empty slot
    EXPECT_EQ(m_mgr->Send(9, d, 1, Loopback(), 9), uint32_t(WNET_ERR_INVALID_SOCK)); // out of range
    EXPECT_EQ(m_mgr->Send(0, d, 1, Loopback(), 9), uint32_t(WNET_ERR_INVALID_SOCK));
    EXPECT_EQ(m_mgr->SetNotify(id, nullptr), uint32_t(WNET_ERR_INVALID_PARAM));
    EXPECT_EQ(m_mgr->Close(3), uint32_t(WNET_ERR_FAILED));
    WBASE_NOTIFY n = p.Notify();
    uint16_t used = m_mgr->FindSock(id)->GetLocalPort();
    EXPECT_EQ(m_mgr->Create(Loopback(), used, false, &n, 0), 0u);  // port taken: nothing registered
    EXPECT_EQ(m_mgr->GetLiveSockets(), 1u);
    uint32_t a, b, c2, e;
    EXPECT_EQ(m_mgr->GetNetworkStat(&a, &b, &c2, nullptr), uint32_t(WNET_ERR_FAILED));
    EXPECT_EQ(m_mgr->GetNetworkStat(&a, &b, &c2, &e), 0u);
    EXPECT_EQ(a, 3u);  // every Send call counts, failed or not
}

TEST_F(UdpManagerTest, RoundTripWithUserDataAndCounters) {
    Start();
    NotifyProbe pa, pb;
    uint16_t portA = 0, portB = 0;
    uint32_t a = Open(pa, false, 11, &portA);
    uint32_t b = Open(pb, false, 22, &portB);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    const std::string msg = "hello over loopback";
    ASSERT_EQ(m_mgr->Send(a, msg.data(), int32_t(msg.size()), Loopback(), portB), 0u);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return pb.count.load() >= 1; }));
    ASSERT_EQ(m_mgr->SetUserData(b, 33), 0u);
    auto evs = PopAll(b);
    ASSERT_EQ(evs.size(), 1u);
    WNET_EVENT* e = evs[0];
    EXPECT_EQ(e->nEventType, uint32_t(WNET_EVENT_UDP_RECV_COMPLETE));
    EXPECT_EQ(e->nSockID, b);
    EXPECT_EQ(Data(e), msg);
    EXPECT_EQ(e->nRemoteIP, Loopback());
    EXPECT_EQ(e->nRemotePort, portA);
    EXPECT_EQ(e->nLocalPort, portB);
    EXPECT_EQ(e->nUserData, 33u);  // the user data at the time of the pop
    EXPECT_NE(e->pBuffer, nullptr);
    auto seen = pb.Seen();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], std::make_pair(uint64_t(WNET_EVENT_UDP_RECV_COMPLETE), int64_t(b)));
    FreeAll(evs);

    uint32_t sent, recv, bytesSent, bytesRecv;
    ASSERT_EQ(m_mgr->GetNetworkStat(&sent, &recv, &bytesSent, &bytesRecv), 0u);
    EXPECT_EQ(sent, 1u);
    EXPECT_EQ(recv, 1u);
    EXPECT_EQ(bytesSent, msg.size());
    EXPECT_EQ(bytesRecv, msg.size());
}

TEST_F(UdpManagerTest, DataNotificationsAreCoalescedUntilTheQueueIsDrained) {
    Start();
    NotifyProbe pb;
    zmtest::RawUdpPeer peer;
    uint16_t portB = 0;
    uint32_t b = Open(pb, false, 0, &portB);
    ASSERT_NE(b, 0u);
    ASSERT_TRUE(peer.SendTo("one", portB));
    ASSERT_TRUE(peer.SendTo("two", portB));
    ASSERT_TRUE(WaitEvents(b, 2));
    EXPECT_EQ(pb.count.load(), 1);  // the second datagram found an event waiting
    auto evs = PopAll(b);
    ASSERT_EQ(evs.size(), 2u);
    EXPECT_EQ(Data(evs[0]), "one");
    EXPECT_EQ(Data(evs[1]), "two");
    FreeAll(evs);
    ASSERT_TRUE(peer.SendTo("three", portB));
    ASSERT_TRUE(zmtest::WaitUntil([&] { return pb.count.load() == 2; }));

    evs = PopAll(b);
    FreeAll(evs);

    // A notification that was not delivered is repeated with the next datagram.
    pb.result = 0;
    ASSERT_TRUE(peer.SendTo("four", portB));
    ASSERT_TRUE(zmtest::WaitUntil([&] { return pb.count.load() == 3; }));
    pb.result = 1;
    ASSERT_TRUE(peer.SendTo("five", portB));
    ASSERT_TRUE(WaitEvents(b, 2));
    EXPECT_EQ(pb.count.load(), 4);  // two waiting, but the last notification failed
    ASSERT_TRUE(peer.SendTo("six", portB));
    ASSERT_TRUE(WaitEvents(b, 3));
    EXPECT_EQ(pb.count.load(), 4);

    // SetNotify with events waiting tells the new owner at once.
    NotifyProbe other;
    WBASE_NOTIFY n = other.Notify();
    ASSERT_EQ(m_mgr->SetNotify(b, &n), 0u);
    EXPECT_EQ(other.count.load(), 1);
    evs = PopAll(b);
    EXPECT_EQ(evs.size(), 3u);
    FreeAll(evs);
}

TEST_F(UdpManagerTest, SendThreadSocketsAndPacedSocketsDeliver) {
    Start();
    NotifyProbe pr;
    uint16_t portR = 0;
    uint32_t r = Open(pr, false, 0, &portR);
    NotifyProbe ps;
    uint32_t threaded = Open(ps, true);
    uint32_t before = Open(ps, true);  // created while pacing is off
    ASSERT_EQ(m_mgr->SetPacedCtr(true, 100000000), 0u);
    uint32_t paced = Open(ps, false);
    ASSERT_NE(threaded * before * paced, 0u);
    EXPECT_EQ(m_mgr->PacedThreadOf(before), -1);
    EXPECT_EQ(m_mgr->PacedThreadOf(threaded), -1);
    EXPECT_EQ(m_mgr->PacedThreadOf(paced), int((paced - 1) % 2));

    const int kEach = 50;
    std::string d(200, 'x');
    for (int i = 0; i < kEach; ++i) {
        ASSERT_EQ(m_mgr->Send(threaded, d.data(), 200, Loopback(), portR), 0u);
        ASSERT_EQ(m_mgr->Send(paced, d.data(), 200, Loopback(), portR), 0u);
    }
    ASSERT_TRUE(WaitEvents(r, 2 * kEach));
    auto evs = PopAll(r);
    EXPECT_EQ(evs.size(), size_t(2 * kEach));
    FreeAll(evs);

    // A paced socket with the send-thread flag gets a send limit of at least bitrate / 20.
    uint32_t pacedThreaded = Open(ps, true);
    int32_t limit = 1000, len = 4;
    ASSERT_EQ(m_mgr->SetParam(pacedThreaded, WNET_PARAM_SEND_BUFFER_SIZE, &limit, &len), 0u);
    ASSERT_EQ(m_mgr->GetParam(pacedThreaded, WNET_PARAM_SEND_BUFFER_SIZE, &limit, &len), 0u);
    EXPECT_EQ(limit, 100000000 / 20);
    m_mgr->SetPacedCtr(false, kUdpDefaultPacedBitrate);
}

TEST_F(UdpManagerTest, ADatagramThatKeepsFailingIsDroppedAndTheQueueMovesOn) {
    Start();
    NotifyProbe pr, ps;
    uint16_t portR = 0;
    uint32_t r = Open(pr, false, 0, &portR);
    for (bool sendThread : {false, true}) {
        uint32_t s = Open(ps, sendThread);
        ASSERT_NE(s, 0u);
        // The limited broadcast is refused (EACCES) while SO_BROADCAST is off.
        const char blocked[] = "never";
        ASSERT_EQ(m_mgr->Send(s, blocked, 5, 0xFFFFFFFFu, 9), 0u);
        ASSERT_EQ(m_mgr->Send(s, "after", 5, Loopback(), portR), 0u);
        ASSERT_TRUE(WaitEvents(r, 1)) << "send thread " << sendThread;
        auto evs = PopAll(r);
        ASSERT_EQ(evs.size(), 1u);
        EXPECT_EQ(Data(evs[0]), "after");
        FreeAll(evs);
        EXPECT_EQ(m_mgr->FindSock(s)->GetQueuedBytes(), 0u);
        EXPECT_EQ(m_mgr->Close(s), 0u);
    }
}

TEST_F(UdpManagerTest, CloseNotificationIsQueuedOnceAndRetriedByTheTimer) {
    Start();
    NotifyProbe p;
    p.result = 0;  // the owner's queue refuses for now
    uint32_t id = Open(p, false, 5);
    ASSERT_NE(id, 0u);
    CEventUdpSock* s = m_mgr->FindSock(id);
    s->OnClose();  // what the work thread does after a failed read
    EXPECT_TRUE(s->IsClosed());
    EXPECT_EQ(p.count.load(), 1);
    m_mgr->OnTimer(m_mgr->GetTimerID() + 1);  // not the manager's timer: nothing
    EXPECT_EQ(p.count.load(), 1);
    m_mgr->OnTimer(m_mgr->GetTimerID());
    EXPECT_EQ(p.count.load(), 2);
    p.result = 1;
    m_mgr->OnTimer(m_mgr->GetTimerID());
    EXPECT_EQ(p.count.load(), 3);
    m_mgr->OnTimer(m_mgr->GetTimerID());  // delivered: no more retries
    EXPECT_EQ(p.count.load(), 3);
    for (auto& seen : p.Seen()) EXPECT_EQ(seen.first, uint64_t(WNET_EVENT_UDP_CLOSED));

    auto evs = PopAll(id);
    ASSERT_EQ(evs.size(), 1u);  // retries notify again, they do not queue again
    EXPECT_EQ(evs[0]->nEventType, uint32_t(WNET_EVENT_UDP_CLOSED));
    EXPECT_EQ(evs[0]->nUserData, 5u);
    EXPECT_EQ(evs[0]->pData, nullptr);
    FreeAll(evs);
    EXPECT_EQ(m_mgr->Close(id), 0u);
    EXPECT_EQ(m_mgr->GetLiveSockets(), 0u);
}

TEST_F(UdpManagerTest, DescriptorsAboveTheSelectLimitAreServed) {
    rlimit lim{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &lim), 0);
    const rlimit saved = lim;
    if (lim.rlim_cur < 1200 && lim.rlim_max >= 1200) {
        lim.rlim_cur = 1200;
        setrlimit(RLIMIT_NOFILE, &lim);
    }
    getrlimit(RLIMIT_NOFILE, &lim);
    if (lim.rlim_cur < 1200) GTEST_SKIP() << "fewer than 1200 descriptors allowed";
    // Fill the low descriptors so that the sockets get numbers above 1024.
    std::vector<int> fillers;
    for (int fd = dup(0); fd >= 0 && fd < 1100; fd = dup(0)) fillers.push_back(fd);
    Start();
    NotifyProbe pa, pb;
    uint16_t portB = 0;
    uint32_t a = Open(pa);
    uint32_t b = Open(pb, false, 0, &portB);
    ASSERT_NE(a * b, 0u);
    EXPECT_GE(m_mgr->FindSock(b)->GetSocket(), 1024);
    ASSERT_EQ(m_mgr->Send(a, "high", 4, Loopback(), portB), 0u);
    EXPECT_TRUE(WaitEvents(b, 1));
    auto evs = PopAll(b);
    ASSERT_EQ(evs.size(), 1u);
    EXPECT_EQ(Data(evs[0]), "high");
    FreeAll(evs);
    m_mgr->Stop();
    for (int fd : fillers) ::close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);
}

// Groups are joined at the IPv4 level, so every socket, the dual-stack any-address ones
// included, must send IPv4 multicast with the layer's TTL (64) and without looping it back.
TEST_F(UdpManagerTest, MulticastSettingsHoldForIPv4OnEverySocket) {
    Start();
    NotifyProbe p;
    WBASE_NOTIFY n = p.Notify();
    for (uint32_t bindIP : {0u, Loopback()}) {
        uint32_t id = m_mgr->Create(bindIP, zmtest::FreeUdpPort(), false, &n, 0);
        ASSERT_NE(id, 0u) << bindIP;
        struct Case {
            int32_t param;
            int32_t expected;
        } cases[] = {{WNET_PARAM_MULTICAST_TTL, 64}, {WNET_PARAM_MULTICAST_LOOP, 0}};
        for (const Case& c : cases) {
            int32_t v = -1, len = 4;
            ASSERT_EQ(m_mgr->GetParam(id, c.param, &v, &len), 0u) << c.param;
            EXPECT_EQ(v, c.expected) << "param " << c.param << " bound to " << bindIP;
        }
        EXPECT_EQ(m_mgr->Close(id), 0u);
    }
}

// The owner pops (each pop may read the descriptor late) while sockets under the same id
// close and come back, often on the same descriptor number: every datagram sent to the live
// socket reaches its owner, none is read away by a pop that started before a close.
TEST_F(UdpManagerTest, PopsRacingCloseAndRecreateLoseNothing) {
    Start(1);
    NotifyProbe p;
    WBASE_NOTIFY n = p.Notify();
    zmtest::RawUdpPeer sender;
    std::mutex seenLock;
    std::set<std::string> seen;
    std::atomic<bool> stop{false};
    std::thread owner([&] {
        while (!stop.load()) {
            while (WNET_EVENT* e = m_mgr->PopupMsg(1, 0)) {
                {
                    std::lock_guard<std::mutex> g(seenLock);
                    seen.insert(Data(e));
                }
                CGlobalConfig::FreeEvent(e);
            }
        }
    });
    // Ends the owner thread however the test leaves.
    struct Join {
        std::atomic<bool>& stop;
        std::thread& thread;
        ~Join() {
            stop = true;
            thread.join();
        }
    } join{stop, owner};
    for (int i = 0; i < 100; ++i) {
        // A free port may be taken by another suite running at the same time: try another.
        uint16_t port = 0;
        uint32_t id = 0;
        for (int attempt = 0; attempt < 5 && id == 0; ++attempt) {
            port = zmtest::FreeUdpPort();
            id = m_mgr->Create(Loopback(), port, false, &n, 0);
        }
        ASSERT_EQ(id, 1u);
        const std::string tag = "datagram " + std::to_string(i);
        ASSERT_TRUE(sender.SendTo(tag, port));
        EXPECT_TRUE(zmtest::WaitUntil([&] {
            std::lock_guard<std::mutex> g(seenLock);
            return seen.count(tag) == 1;
        }, milliseconds(2000))) << tag;
        ASSERT_EQ(m_mgr->Close(1), 0u);
    }
}

class UdpRelayTest : public UdpManagerTest {
protected:
    void UseProxy(uint16_t port) {
        WNET_PROXY p{};
        p.nType = WNET_PROXY_SOCKS5;
        std::strcpy(p.szHost, "127.0.0.1");
        p.nPort = port;
        CGlobalConfig::SetProxy(&p);
    }
};

TEST_F(UdpRelayTest, RoundTripThroughTheRelay) {
    zmtest::FakeProxy proxy(zmtest::ProxyKind::Socks5);
    UseProxy(proxy.port());
    Start();
    NotifyProbe p;
    uint32_t id = Open(p);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(m_mgr->FindSock(id)->IsRelayed());

    // Relayed datagrams carry the 10-byte header: 1430 bytes of data is the most.
    std::string big(1431, 'b');
    EXPECT_EQ(m_mgr->Send(id, big.data(), 1431, Loopback(), 9), uint32_t(WNET_ERR_INVALID_PARAM));

    zmtest::RawUdpPeer peer;
    ASSERT_EQ(m_mgr->Send(id, big.data(), 1430, Loopback(), peer.port()), 0u);
    auto got = peer.Receive();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->data, big.substr(0, 1430));  // the relay took the header off
    ASSERT_TRUE(peer.SendTo("pong", got->port));  // answer the relay
    ASSERT_TRUE(WaitEvents(id, 1));
    auto evs = PopAll(id);
    ASSERT_EQ(evs.size(), 1u);
    EXPECT_EQ(Data(evs[0]), "pong");
    EXPECT_EQ(evs[0]->nRemotePort, peer.port());  // the source carried in the header
    EXPECT_EQ(evs[0]->nRemoteIP, Loopback());
    FreeAll(evs);
    m_mgr->Stop();  // closes the association before the proxy goes
}

TEST_F(UdpRelayTest, RelayDatagramsOtherThanIPv4AreDropped) {
    zmtest::RawUdpPeer relay;
    ScriptedSocks5 proxy(relay.port());
    UseProxy(proxy.port());
    Start();
    NotifyProbe p;
    uint16_t port = 0;
    uint32_t id = Open(p, false, 0, &port);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(m_mgr->FindSock(id)->IsRelayed());
    const uint32_t inner = inet_addr("127.0.0.9");
    struct Case {
        const char* name;
        std::string datagram;
        bool delivered;
    } cases[] = {
        {"domain name address", RelayDatagram(3, inner, 4000, "x"), false},
        {"IPv6 address", RelayDatagram(4, inner, 4000, "x"), false},
        {"shorter than the header", std::string("\0\0\0\x01\x7f", 5), false},
        {"fragment", [&] { std::string d = RelayDatagram(1, inner, 4000, "x"); d[2] = 1; return d; }(), false},
        {"IPv4", RelayDatagram(1, inner, 4000, "inner"), true},
    };
    for (const Case& c : cases) ASSERT_TRUE(relay.SendTo(c.datagram, port)) << c.name;
    ASSERT_TRUE(WaitEvents(id, 1));
    // A datagram from anyone but the relay arrives as it is.
    zmtest::RawUdpPeer other;
    ASSERT_TRUE(other.SendTo(RelayDatagram(3, inner, 1, "raw"), port));
    ASSERT_TRUE(WaitEvents(id, 2));
    auto evs = PopAll(id);
    ASSERT_EQ(evs.size(), 2u);
    EXPECT_EQ(Data(evs[0]), "inner");
    EXPECT_EQ(evs[0]->nRemoteIP, inner);
    EXPECT_EQ(evs[0]->nRemotePort, 4000);
    EXPECT_EQ(Data(evs[1]), RelayDatagram(3, inner, 1, "raw"));
    EXPECT_EQ(evs[1]->nRemotePort, other.port());
    FreeAll(evs);
    m_mgr->Stop();
}

TEST_F(UdpRelayTest, ASilentProxyOnlyDelaysCreationByItsTimeout) {
    zmtest::ProxyScript script;
    script.silentAt = 0;
    zmtest::FakeProxy proxy(zmtest::ProxyKind::Socks5, script);
    UseProxy(proxy.port());
    uint32_t saved = GetProxyTimeout();
    SetProxyTimeout(200);
    Start();
    NotifyProbe p;
    auto t0 = std::chrono::steady_clock::now();
    uint32_t id = Open(p);
    auto took = std::chrono::steady_clock::now() - t0;
    SetProxyTimeout(saved);
    ASSERT_NE(id, 0u);
    EXPECT_FALSE(m_mgr->FindSock(id)->IsRelayed());  // works without the relay
    EXPECT_LT(took, milliseconds(3000));
    m_mgr->Stop();
}

}  // namespace
