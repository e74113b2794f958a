// UDP event sockets on their own (no manager, no threads): argument checks, size and queue
// limits, parameters, groups, relay framing of outgoing datagrams.
#include <gtest/gtest.h>

#include <poll.h>

#include <cstring>
#include <string>

#include "framecore/base/WTime.h"
#include "framecore/wnetwork/GlobalConfig.h"
#include "framecore/wnetwork/PacedSender.h"
#include "framecore/wnetwork/WUdpSock.h"
#include "support/TestSupport.h"
#include "UdpTestUtil.h"

using namespace WNET_NETWORK;
using namespace wnettest;

namespace {

class UdpSockTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CGlobalConfig::Init(true, nullptr), 0u);
        m_pool.SetMemoryAllocator(CGlobalConfig::m_pMemoryAllocator);
    }
    void TearDown() override {
        m_sock.Close();
        m_pool.Clear();
        CGlobalConfig::Release();
    }
    // Opens m_sock on 127.0.0.1; paced attaches a (switched off) paced sender, which leaves the
    // queue to a paced send thread that does not exist here: nothing is drained by itself.
    void Open(bool paced) {
        m_notify = m_probe.Notify();
        ASSERT_EQ(m_sock.Init(&m_pool, paced ? &m_paced : nullptr), 0u);
        ASSERT_EQ(m_sock.Create(Loopback(), zmtest::FreeUdpPort(), false, &m_notify, 7), 0u);
    }

    CUdpPackAllocator m_pool;
    PacedSender m_paced;
    CEventUdpSock m_sock;
    NotifyProbe m_probe;
    WBASE_NOTIFY m_notify{};
};

TEST_F(UdpSockTest, CreateRejectsMissingNotifyAndPortZero) {
    WBASE_NOTIFY n = m_probe.Notify();
    ASSERT_EQ(m_sock.Init(&m_pool, nullptr), 0u);
    EXPECT_EQ(m_sock.Create(Loopback(), zmtest::FreeUdpPort(), false, nullptr, 0), uint32_t(WNET_ERR_INVALID_PARAM));
    EXPECT_EQ(m_sock.Create(Loopback(), 0, false, &n, 0), uint32_t(WNET_ERR_INVALID_PARAM));
    EXPECT_EQ(m_sock.GetSocket(), -1);
    EXPECT_EQ(m_sock.Init(nullptr, nullptr), uint32_t(WNET_ERR_INVALID_PARAM));
}

TEST_F(UdpSockTest, CreateRefusesProxiesOtherThanSocks5) {
    WNET_PROXY p{};
    p.nType = WNET_PROXY_HTTP;
    std::strcpy(p.szHost, "127.0.0.1");
    p.nPort = 1;
    CGlobalConfig::SetProxy(&p);
    WBASE_NOTIFY n = m_probe.Notify();
    ASSERT_EQ(m_sock.Init(&m_pool, nullptr), 0u);
    EXPECT_EQ(m_sock.Create(Loopback(), zmtest::FreeUdpPort(), false, &n, 0), uint32_t(WNET_ERR_FAILED));
}

TEST_F(UdpSockTest, SendRejectsBadArguments) {
    Open(true);
    char data[4] = {1, 2, 3, 4};
    const uint16_t port = 9;
    struct Case {
        const char* name;
        const char* data;
        int32_t length;
        uint32_t ip;
        uint16_t port;
    } cases[] = {
        {"null data", nullptr, 4, Loopback(), port},
        {"zero length", data, 0, Loopback(), port},
        {"negative length", data, -1, Loopback(), port},
        {"ip 0", data, 4, 0, port},
        {"port 0", data, 4, Loopback(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_sock.Send(c.data, c.length, c.ip, c.port), uint32_t(WNET_ERR_INVALID_PARAM)) << c.name;
    EXPECT_EQ(m_sock.GetQueuedBytes(), 0u);

    CEventUdpSock bare;  // never given its packet pool
    EXPECT_EQ(bare.Send(data, 4, Loopback(), port), uint32_t(WNET_ERR_NO_POOL));
}

TEST_F(UdpSockTest, DatagramSizeLimit) {
    Open(true);
    std::string big(1441, 'x');
    EXPECT_EQ(m_sock.Send(big.data(), 1440, Loopback(), 9), 0u);
    EXPECT_EQ(m_sock.Send(big.data(), 1441, Loopback(), 9), uint32_t(WNET_ERR_INVALID_PARAM));
    EXPECT_EQ(m_sock.GetQueuedBytes(), 1440u);
}

TEST_F(UdpSockTest, QueueLimitRefusesOnceOverAndDrainsInOrder) {
    zmtest::RawUdpPeer peer;
    Open(true);
    int32_t limit = 1000, len = 4;
    ASSERT_EQ(m_sock.SetParam(WNET_PARAM_SEND_BUFFER_SIZE, &limit, &len), 0u);
    std::string a(600, 'a'), b(600, 'b'), c(600, 'c');
    EXPECT_EQ(m_sock.Send(a.data(), 600, Loopback(), peer.port()), 0u);
    EXPECT_EQ(m_sock.Send(b.data(), 600, Loopback(), peer.port()), 0u);  // 600 queued: not over yet
    EXPECT_EQ(m_sock.Send(c.data(), 600, Loopback(), peer.port()), uint32_t(WNET_ERR_BUFFER_FULL));
    EXPECT_EQ(m_sock.GetQueuedBytes(), 1200u);

    m_sock.RealSend();  // what the paced send thread does
    EXPECT_EQ(m_sock.GetQueuedBytes(), 0u);
    auto d1 = peer.Receive();
    auto d2 = peer.Receive();
    ASSERT_TRUE(d1 && d2);
    EXPECT_EQ(d1->data, a);
    EXPECT_EQ(d2->data, b);
    EXPECT_EQ(d1->port, m_sock.GetLocalPort());
    EXPECT_EQ(m_sock.Send(c.data(), 600, Loopback(), peer.port()), 0u);
}

TEST_F(UdpSockTest, Parameters) {
    Open(false);
    int32_t v = 0, len = 4;
    EXPECT_EQ(m_sock.GetParam(WNET_PARAM_SEND_BUFFER_SIZE, &v, &len), 0u);
    EXPECT_EQ(v, 524288);

    // Length rules of the i32 parameters.
    EXPECT_EQ(m_sock.SetParam(WNET_PARAM_SEND_BUFFER_SIZE, &v, nullptr), uint32_t(WNET_ERR_FAILED));
    len = 2;
    EXPECT_EQ(m_sock.SetParam(WNET_PARAM_SEND_BUFFER_SIZE, &v, &len), uint32_t(WNET_ERR_FAILED));
    EXPECT_EQ(len, 4);
    len = 4;
    EXPECT_EQ(m_sock.SetParam(WNET_PARAM_SEND_BUFFER_SIZE, nullptr, &len), uint32_t(WNET_ERR_FAILED));

    struct Unsupported {
        int32_t id;
    } unsupported[] = {{WNET_PARAM_RECV_BUFFER_SIZE}, {WNET_PARAM_TIMEOUT}, {WNET_PARAM_ACCEPT_TIMEOUT}, {12345}};
    for (auto u : unsupported) {
        len = 4;
        EXPECT_EQ(m_sock.GetParam(u.id, &v, &len), uint32_t(WNET_ERR_UNSUPPORTED)) << u.id;
        EXPECT_EQ(m_sock.SetParam(u.id, &v, &len), uint32_t(WNET_ERR_UNSUPPORTED)) << u.id;
    }

    // Socket options go to the descriptor.
    int32_t ttl = 7;
    len = 4;
    EXPECT_EQ(m_sock.SetParam(WNET_PARAM_MULTICAST_TTL, &ttl, &len), 0u);
    ttl = 0;
    EXPECT_EQ(m_sock.GetParam(WNET_PARAM_MULTICAST_TTL, &ttl, &len), 0u);
    EXPECT_EQ(ttl, 7);
    int32_t rcv = 65536;
    EXPECT_EQ(m_sock.SetParam(WNET_PARAM_SO_RCVBUF, &rcv, &len), 0u);
    rcv = 0;
    EXPECT_EQ(m_sock.GetParam(WNET_PARAM_SO_RCVBUF, &rcv, &len), 0u);
    EXPECT_GE(rcv, 65536);  // the kernel doubles what it is given
}

TEST_F(UdpSockTest, GroupsNeedADescriptorAndAGroupAddress) {
    CEventUdpSock closed;
    EXPECT_EQ(closed.JoinGroup(inet_addr("239.1.2.3")), uint32_t(WNET_ERR_NOT_INITIALIZED));
    EXPECT_EQ(closed.LeaveGroup(inet_addr("239.1.2.3")), uint32_t(WNET_ERR_NOT_INITIALIZED));
    Open(false);
    EXPECT_EQ(m_sock.JoinGroup(Loopback()), uint32_t(WNET_ERR_SOCKET));  // not a multicast address
    EXPECT_EQ(m_sock.LeaveGroup(inet_addr("239.1.2.3")), uint32_t(WNET_ERR_SOCKET));  // never joined
}

TEST_F(UdpSockTest, CloseEmptiesQueuesAndResets) {
    Open(true);
    char d[10] = {0};
    ASSERT_EQ(m_sock.Send(d, 10, Loopback(), 9), 0u);
    int32_t limit = 2000, len = 4;
    ASSERT_EQ(m_sock.SetParam(WNET_PARAM_SEND_BUFFER_SIZE, &limit, &len), 0u);
    EXPECT_EQ(m_sock.Close(), 0u);
    EXPECT_TRUE(m_sock.IsClosed());
    EXPECT_EQ(m_sock.GetSocket(), -1);
    EXPECT_EQ(m_sock.GetQueuedBytes(), 0u);
    EXPECT_EQ(m_sock.GetSendLimit(), 524288u);
    EXPECT_EQ(m_sock.Send(d, 10, Loopback(), 9), uint32_t(WNET_ERR_NO_POOL));
}

TEST_F(UdpSockTest, APopAfterFiveQuietSecondsReadsTheDescriptorFirst) {
    // No work thread serves this socket: only the pop itself reads.
    zmtest::RawUdpPeer peer;
    Open(false);
    auto arrived = [&] {
        pollfd p{m_sock.GetSocket(), POLLIN, 0};
        return ::poll(&p, 1, 2000) == 1;
    };
    WBASELIB::TestClock::Install(true);
    ASSERT_TRUE(peer.SendTo("first", m_sock.GetLocalPort()));
    ASSERT_TRUE(arrived());
    EXPECT_EQ(m_sock.PopupMsg(0), nullptr);  // nothing queued yet; nothing read for long: reads
    EXPECT_EQ(m_probe.count.load(), 1);
    WNET_EVENT* e = m_sock.PopupMsg(0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(e->pData), e->nDataLen), "first");
    EXPECT_EQ(e->nUserData, 7u);
    CGlobalConfig::FreeEvent(e);

    ASSERT_TRUE(peer.SendTo("second", m_sock.GetLocalPort()));
    ASSERT_TRUE(arrived());
    WBASELIB::TestClock::Advance(4999);
    EXPECT_EQ(m_sock.PopupMsg(0), nullptr);  // data came recently: no read
    EXPECT_EQ(m_sock.GetQueuedEvents(), 0u);
    WBASELIB::TestClock::Advance(1);
    EXPECT_EQ(m_sock.PopupMsg(0), nullptr);
    EXPECT_EQ(m_sock.GetQueuedEvents(), 1u);
    e = m_sock.PopupMsg(0);
    ASSERT_NE(e, nullptr);
    CGlobalConfig::FreeEvent(e);
    WBASELIB::TestClock::Uninstall();
}

}  // namespace
