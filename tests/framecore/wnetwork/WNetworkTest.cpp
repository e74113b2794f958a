// The socket layer's interface: every call before start-up, start and release of the
// singletons, and UDP, TCP, settings and counters through the IWNetwork component.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framecore/wnetwork/FWNetwork.h"
#include "framecore/wnetwork/GlobalConfig.h"
#include "framecore/wnetwork/WNetwork.h"
#include "support/TestSupport.h"
#include "UdpTestUtil.h"

using namespace wnettest;
using std::chrono::milliseconds;

namespace {

constexpr uint32_t kNotInit = WNET_ERR_NOT_INITIALIZED;

TEST(WNetworkBeforeInit, EveryCallAnswersWithItsError) {
    NotifyProbe p;
    WBASE_NOTIFY n = p.Notify();
    char d[4] = {1, 2, 3, 4};
    int32_t v = 0, len = 4;
    uint32_t u = 0;
    struct Case {
        const char* name;
        uint32_t got;
        uint32_t want;
    } cases[] = {
        {"TCP_AddListen", WNET_TCP_AddListen(0, 5000, &n), 0},
        {"TCP_RemoveListen", WNET_TCP_RemoveListen(1), kNotInit},
        {"TCP_Connect", WNET_TCP_Connect(Loopback(), 5000, 100, &n, 0), 0},
        {"TCP_SetNotify listener", WNET_TCP_SetNotify(5, &n), kNotInit},
        {"TCP_SetNotify socket", WNET_TCP_SetNotify(300, &n), kNotInit},
        {"TCP_PauseRead", WNET_TCP_PauseRead(300, true), kNotInit},
        {"TCP_SetUserData", WNET_TCP_SetUserData(300, 1), kNotInit},
        {"TCP_Send", WNET_TCP_Send(300, d, 4), kNotInit},
        {"TCP_SendOOB", WNET_TCP_SendOOB(300, d, 4), kNotInit},
        {"TCP_SetParam", WNET_TCP_SetParam(300, WNET_PARAM_TIMEOUT, &v, &len), kNotInit},
        {"TCP_GetParam listener", WNET_TCP_GetParam(5, WNET_PARAM_ACCEPT_TIMEOUT, &v, &len), kNotInit},
        {"TCP_Close", WNET_TCP_Close(300), kNotInit},
        {"TCP_FreeMsg null", WNET_TCP_FreeMsg(300, nullptr), 0},
        {"UDP_Create", WNET_UDP_Create(Loopback(), zmtest::FreeUdpPort(), false, &n, 0), 0},
        {"UDP_SetNotify", WNET_UDP_SetNotify(1, &n), kNotInit},
        {"UDP_SetUserData", WNET_UDP_SetUserData(1, 1), kNotInit},
        {"UDP_JoinGroup", WNET_UDP_JoinGroup(1, inet_addr("239.1.1.1")), kNotInit},
        {"UDP_LeaveGroup", WNET_UDP_LeaveGroup(1, inet_addr("239.1.1.1")), kNotInit},
        {"UDP_Send", WNET_UDP_Send(1, d, 4, Loopback(), 9), kNotInit},
        {"UDP_SetParam", WNET_UDP_SetParam(1, WNET_PARAM_SEND_BUFFER_SIZE, &v, &len), kNotInit},
        {"UDP_GetParam", WNET_UDP_GetParam(1, WNET_PARAM_SEND_BUFFER_SIZE, &v, &len), kNotInit},
        {"UDP_Close", WNET_UDP_Close(1), kNotInit},
        {"UDP_SetPacedCtr", WNET_UDP_SetPacedCtr(true, 1000000), kNotInit},
        {"UDP_FreeMsg null", WNET_UDP_FreeMsg(1, nullptr), 0},
        {"Ping", WNET_Ping(Loopback(), &n), kNotInit},
        {"GetPingResult", WNET_GetPingResult(Loopback(), &u, &u, &u), kNotInit},
        {"RemovePing", WNET_RemovePing(Loopback(), &n), kNotInit},
        {"RemovePing null", WNET_RemovePing(Loopback(), nullptr), uint32_t(WNET_ERR_INVALID_PARAM)},
        {"GetProxy null", WNET_GetProxy(nullptr), uint32_t(WNET_ERR_INVALID_PARAM)},
        {"TestProxy null", WNET_TestProxy(nullptr, nullptr, 0), uint32_t(WNET_ERR_INVALID_PARAM)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
    EXPECT_EQ(WNET_TCP_PopupMsg(5, 0), nullptr);
    EXPECT_EQ(WNET_TCP_PopupMsg(300, 0), nullptr);
    EXPECT_EQ(WNET_UDP_PopupMsg(1, 0), nullptr);
    EXPECT_EQ(WNET_TCP_AllocMsg(), nullptr);
    EXPECT_EQ(WNET_UDP_AllocMsg(), nullptr);
    NetworkStat t{}, s{};
    EXPECT_EQ(WNET_GetNetworkStat(&t, &s), 1u);
    EXPECT_EQ(p.count.load(), 0);
}

TEST(WNetworkBeforeInit, LocalAddressTowardsAHost) {
    uint32_t ip = 99, remote = 0;
    uint16_t port = 99, remotePort = 0;
    EXPECT_EQ(WNET_GetUdpLocalIpAndPort(&ip, &port, &remote, &remotePort), 0u);
    EXPECT_EQ(ip, 0u);
    EXPECT_EQ(port, 0u);
    remote = Loopback();
    remotePort = 9;
    EXPECT_EQ(WNET_GetUdpLocalIpAndPort(&ip, &port, &remote, &remotePort), 1u);
    EXPECT_EQ(ip, Loopback());
    EXPECT_NE(port, 0u);
}

class WNetworkTest : public ::testing::Test {
protected:
    // The component lives on the heap: its last Release deletes it.
    void SetUp() override {
        ASSERT_TRUE(m_net.InitNetwork(true, true, 100, 100, nullptr));
        void* itf = nullptr;
        ASSERT_EQ(m_net.NonDelegatingQueryInterface(IID_IWNetwork, &itf), S_OK);
        m_itf = static_cast<IWNetwork*>(itf);
    }
    void TearDown() override {
        m_net.ReleaseNetwork();
        if (m_itf) m_itf->Release();
    }
    static std::string Data(const WNET_EVENT* e) { return std::string(reinterpret_cast<char*>(e->pData), e->nDataLen); }

    CFWNetwork& m_net = *new CFWNetwork();
    IWNetwork* m_itf = nullptr;
};

TEST_F(WNetworkTest, ComponentFacesAndRepeatedStart) {
    void* itf = nullptr;
    EXPECT_EQ(m_net.NonDelegatingQueryInterface(IID_IWNetwork, nullptr), E_POINTER);
    EXPECT_EQ(m_net.NonDelegatingQueryInterface(IID_IComponentFactory, &itf), E_NOINTERFACE);
    ASSERT_EQ(m_net.NonDelegatingQueryInterface(IID_IUnknown, &itf), S_OK);
    static_cast<IUnknown*>(itf)->Release();

    auto* udp = WNET_NETWORK::WNET_GetUdpManager();
    auto* tcp = WNET_NETWORK::WNET_GetTcpManager();
    ASSERT_NE(udp, nullptr);
    ASSERT_NE(tcp, nullptr);
    EXPECT_EQ(WNET_Init(true, true, 100, 100, nullptr), 0u);  // nothing new is made
    EXPECT_EQ(WNET_NETWORK::WNET_GetUdpManager(), udp);
    EXPECT_EQ(WNET_NETWORK::WNET_GetTcpManager(), tcp);

    WNET_EVENT* e = m_itf->UDP_AllocMsg();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->pBuffer, nullptr);
    EXPECT_EQ(m_itf->UDP_FreeMsg(0, e), 0u);

    // Settings through the component.
    WNET_PROXY none{};
    none.nType = WNET_PROXY_NONE;
    EXPECT_EQ(m_itf->TestProxy(&none, const_cast<char*>("127.0.0.1"), 1), 0u);
    WNET_PROXY got{};
    EXPECT_EQ(m_itf->GetProxy(&got), 0u);
    EXPECT_EQ(got.nType, uint32_t(WNET_PROXY_NONE));

    m_net.ReleaseNetwork();
    NotifyProbe p;
    WBASE_NOTIFY n = p.Notify();
    EXPECT_EQ(m_itf->UDP_Create(Loopback(), zmtest::FreeUdpPort(), false, &n, 0), 0u);
    EXPECT_EQ(m_itf->TCP_Close(300), kNotInit);
    EXPECT_EQ(m_itf->UDP_Close(1), kNotInit);
    EXPECT_EQ(WNET_NETWORK::WNET_GetUdpManager(), nullptr);
    ASSERT_TRUE(m_net.InitNetwork(false, true, 10, 10, nullptr));  // UDP only
    EXPECT_EQ(m_itf->TCP_Close(300), kNotInit);
    EXPECT_EQ(m_itf->TCP_Connect(Loopback(), 1, 100, &n, 0), 0u);
    NetworkStat t{}, s{};
    EXPECT_EQ(m_itf->GetNetworkStat(&t, &s), 1u);  // needs both sides
}

TEST_F(WNetworkTest, UdpAndTcpThroughTheComponent) {
    NotifyProbe pa, pb;
    WBASE_NOTIFY na = pa.Notify(), nb = pb.Notify();
    uint16_t portB = zmtest::FreeUdpPort();
    uint32_t a = m_itf->UDP_Create(Loopback(), zmtest::FreeUdpPort(), false, &na, 1);
    uint32_t b = m_itf->UDP_Create(Loopback(), portB, true, &nb, 2);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    char msg[] = "datagram";
    ASSERT_EQ(m_itf->UDP_Send(a, msg, 8, Loopback(), portB), 0u);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return pb.count.load() > 0; }));
    WNET_EVENT* e = m_itf->UDP_PopupMsg(b, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(Data(e), "datagram");
    EXPECT_EQ(e->nUserData, 2u);
    m_itf->UDP_FreeMsg(b, e);

    // TCP: a connection to a peer that answers what it receives.
    zmtest::RawTcpPeer echo([](zmtest::RawConn& c) {
        auto got = c.ReadExact(4);
        if (got) c.Write(*got);
        c.WaitClosed(milliseconds(3000));
    });
    NotifyProbe pt;
    WBASE_NOTIFY nt = pt.Notify();
    // With a time-out the connect completes inside the call: the socket is usable at once.
    uint32_t t = m_itf->TCP_Connect(Loopback(), echo.port(), 3000, &nt, 7);
    ASSERT_GE(t, uint32_t(WNET_TCP_SOCKID_BASE));
    ASSERT_EQ(m_itf->TCP_Send(t, const_cast<char*>("ping"), 4), 0u);
    std::string received;
    ASSERT_TRUE(zmtest::WaitUntil([&] {
        while (WNET_EVENT* ev = m_itf->TCP_PopupMsg(t, 0)) {
            if (ev->nEventType == WNET_EVENT_TCP_RECV_COMPLETE) {
                received += Data(ev);
                EXPECT_EQ(ev->nUserData, 7u);
            }
            m_itf->TCP_FreeMsg(t, ev);
        }
        return received.size() >= 4;
    }));
    EXPECT_EQ(received, "ping");
    EXPECT_EQ(m_itf->TCP_PopupMsg(5, 0), nullptr);  // an unused listener id

    NetworkStat ts{}, us{};
    ASSERT_EQ(m_itf->GetNetworkStat(&ts, &us), 0u);
    EXPECT_EQ(ts.nSendPackets, 1u);
    EXPECT_EQ(ts.nSendBytes, 4u);
    EXPECT_EQ(ts.nRecvBytes, 4u);
    EXPECT_EQ(us.nSendPackets, 1u);
    EXPECT_EQ(us.nRecvPackets, 1u);
    EXPECT_EQ(us.nRecvBytes, 8u);
    EXPECT_EQ(m_itf->TCP_Close(t), 0u);
    EXPECT_EQ(m_itf->UDP_Close(a), 0u);
    EXPECT_EQ(m_itf->UDP_Close(a), uint32_t(WNET_ERR_FAILED));
}

}  // namespace
