// Session listens: ids, removal by kind, failed listens and their re-opening, and the address
// link built from the listens, the configured addresses and the device's addresses (injected).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framecore/base/WTypes.h"
#include "framecore/framework/AddrConfig.h"
#include "framecore/sessionmanager/ListenManager.h"
#include "tests/framecore/sessionmanager/FakeNetwork.h"
#include "tests/framecore/sessionmanager/ListenTestSupport.h"

using sesstest::FakeAddrConfig;
using sesstest::FakeFactory;
using sesstest::FakeNetwork;
using sesstest::Ip;
using sesstest::TestListenManager;

namespace {

struct ListenFixture : ::testing::Test {
    FakeNetwork net;
    FakeAddrConfig config;
    FakeFactory factory;
    TestListenManager lm;
    WBASE_NOTIFY notify{};

    void SetUp() override {
        factory.config = &config;
        notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        notify.nMsgID = 77;
        ASSERT_TRUE(lm.Init(&net, &factory));
    }
    std::string Link(bool tcp, bool udp, uint32_t size = 1024) {
        std::vector<char> buf(size + 1, '#');
        uint32_t len = size;
        EXPECT_EQ(lm.GetAddrLink(buf.data(), &len, tcp, udp), 0u);
        std::string s(buf.data(), len);
        if (size > 0) {
            EXPECT_EQ(buf[len], '\0');
        }
        EXPECT_EQ(buf[size], '#');  // nothing written past the buffer
        return s;
    }
};

TEST_F(ListenFixture, IdsRemovalAndSocketsByKind) {
    const uint32_t udp = lm.AddUdpListen(0, 6000, notify, true);
    const uint32_t tcp = lm.AddTcpListen(Ip("127.0.0.1"), 6001, notify, false);
    const uint32_t udp2 = lm.AddUdpListen(Ip("127.0.0.1"), 6002, notify, false);
    EXPECT_EQ(udp, 2u);
    EXPECT_EQ(tcp, 3u);
    EXPECT_EQ(udp2, 4u);

    // Socket options follow the flag, and the caller's notify reaches the socket.
    bool reopen = false;
    const uint32_t sock = lm.GetUdpListenSock(udp, reopen);
    ASSERT_NE(sock, 0u);
    EXPECT_TRUE(reopen);
    auto s = net.Udp(sock);
    EXPECT_EQ(s.port, 6000);
    EXPECT_EQ(s.notify.nMsgID, 77u);
    EXPECT_EQ(s.params[WNET_PARAM_SEND_BUFFER_SIZE], 8388608);
    EXPECT_EQ(s.params[WNET_PARAM_SO_RCVBUF], 4194304);
    auto s2 = net.Udp(lm.GetUdpListenSock(udp2, reopen));
    EXPECT_FALSE(reopen);
    EXPECT_EQ(s2.params[WNET_PARAM_SEND_BUFFER_SIZE], 524288);
    EXPECT_EQ(s2.params[WNET_PARAM_SO_SNDBUF], 1048576);

    EXPECT_EQ(lm.GetUdpListenSock(tcp, reopen), 0u);  // a TCP listen has no UDP socket
    EXPECT_EQ(lm.GetUdpListenSock(99, reopen), 0u);

    // Wrong kind or unknown id: a clear error and nothing closed.
    EXPECT_EQ(lm.RemoveUdpListen(tcp), uint32_t(E_INVALIDARG));
    EXPECT_EQ(lm.RemoveTcpListen(udp), uint32_t(E_INVALIDARG));
    EXPECT_EQ(lm.RemoveTcpListen(99), uint32_t(E_INVALIDARG));
    EXPECT_TRUE(net.UdpClosed().empty());
    EXPECT_TRUE(net.TcpRemoved().empty());
    EXPECT_EQ(lm.OpenListenCount(), 3u);

    EXPECT_EQ(lm.RemoveUdpListen(udp), 0u);
    EXPECT_EQ(net.UdpClosed(), (std::vector<uint32_t>{sock}));
    EXPECT_EQ(lm.RemoveTcpListen(tcp), 0u);
    EXPECT_EQ(net.TcpRemoved().size(), 1u);
    EXPECT_EQ(lm.RemoveUdpListen(udp), uint32_t(E_INVALIDARG));  // already gone

    lm.Release();
    EXPECT_EQ(lm.OpenListenCount(), 0u);
    EXPECT_EQ(net.UdpClosed().size(), 2u);
}

TEST_F(ListenFixture, FailedListensAndReopening) {
    net.FailAllCreates(true);
    EXPECT_EQ(lm.AddUdpListen(0, 6000, notify, true), 0u);
    EXPECT_EQ(lm.AddTcpListen(0, 6001, notify, true), 0u);
    EXPECT_EQ(lm.OpenListenCount() + lm.FailedListenCount(), 0u);  // nothing kept
    net.FailAllCreates(false);

    const uint32_t keep = lm.AddUdpListen(0, 6000, notify, true);
    const uint32_t drop = lm.AddUdpListen(0, 6001, notify, false);
    const uint32_t tcp = lm.AddTcpListen(0, 6002, notify, true);
    bool reopen = false;
    const uint32_t keepSock = lm.GetUdpListenSock(keep, reopen);
    const uint32_t dropSock = lm.GetUdpListenSock(drop, reopen);

    EXPECT_TRUE(lm.OnUdpSockClosed(keepSock, reopen));
    EXPECT_TRUE(reopen);
    EXPECT_TRUE(lm.OnUdpSockClosed(dropSock, reopen));
    EXPECT_FALSE(reopen);
    EXPECT_FALSE(lm.OnUdpSockClosed(999, reopen));  // not a listen's socket, still closed
    EXPECT_EQ(net.UdpClosed(), (std::vector<uint32_t>{keepSock, dropSock, 999}));
    lm.OnTcpListenFail(1);
    EXPECT_EQ(lm.FailedListenCount(), 3u);
    EXPECT_EQ(lm.OpenListenCount(), 0u);

    // Re-opening fails while the network refuses: the listens wait for the next round.
    net.FailAllCreates(true);
    lm.CheckAbnormalListenSock();
    EXPECT_EQ(lm.FailedListenCount(), 3u);
    net.FailAllCreates(false);
    lm.CheckAbnormalListenSock();
    EXPECT_EQ(lm.FailedListenCount(), 1u);  // the one without the flag waits for removal
    EXPECT_EQ(lm.OpenListenCount(), 2u);

    // The re-opened listen has a new id; the old one names nothing open any more.
    EXPECT_EQ(lm.RemoveUdpListen(keep), uint32_t(E_INVALIDARG));
    EXPECT_EQ(lm.RemoveTcpListen(tcp), uint32_t(E_INVALIDARG));
    EXPECT_EQ(lm.GetUdpListenSock(keep, reopen), 0u);
    EXPECT_NE(lm.GetUdpListenSock(drop + 2, reopen), 0u);
    // A failed listen is removed by its id.
    EXPECT_EQ(lm.RemoveUdpListen(drop), 0u);
    EXPECT_EQ(lm.FailedListenCount(), 0u);
}

TEST_F(ListenFixture, AddressLinks) {
    struct Case {
        const char* name;
        const char* configured;  // nullptr: no address configuration
        std::vector<std::string> device;
        bool tcpListenAny, udpListenAny;
        const char* fixedUdp;  // a UDP listen on this address, or nullptr
        bool tcp, udp;
        std::string expect;
    };
    const Case cases[] = {
        {"configured and device addresses behind an any-address UDP listen",
         "10.1.1.5", {"10.1.1.5", "192.168.0.7"}, false, true, nullptr, true, true,
         "UDP:10.1.1.5:6000;KCP:10.1.1.5:6000;UDP:192.168.0.7:6000;KCP:192.168.0.7:6000;"},
        {"configured endpoint with its own port, TCP only",
         "10.0.0.9:8000", {}, false, true, nullptr, true, false, "TCP:10.0.0.9:8000;"},
        {"configured endpoint once per protocol, then the listens",
         "10.0.0.9:8000", {"10.1.1.1"}, true, false, nullptr, true, true,
         "TCP:10.0.0.9:8000;UDP:10.0.0.9:8000;KCP:10.0.0.9:8000;TCP:10.1.1.1:5000;"},
        {"no listens and only the device's addresses", "10.1.1.5", {"10.1.1.5"}, false, false, nullptr, true, true,
         ""},
        {"a listen on one address; configured addresses take its port",
         "10.2.2.2;bad;gateway.test", {"10.1.1.5"}, false, false, "10.3.3.3", true, true,
         "UDP:10.3.3.3:7000;KCP:10.3.3.3:7000;TCP:10.2.2.2:7000;UDP:10.2.2.2:7000;KCP:10.2.2.2:7000;"
         "TCP:gateway.test:7000;UDP:gateway.test:7000;KCP:gateway.test:7000;"},
        {"no address configuration: loopback and the device's addresses", nullptr, {"10.1.1.5"}, true, false,
         nullptr, true, true, "TCP:127.0.0.1:5000;TCP:10.1.1.5:5000;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeNetwork n;
        TestListenManager m;
        FakeAddrConfig cfg;
        FakeFactory f;
        if (c.configured) {
            cfg.list = c.configured;
            f.config = &cfg;
        }
        m.device = c.device;
        ASSERT_TRUE(m.Init(&n, &f));
        if (c.tcpListenAny) m.AddTcpListen(0, 5000, notify, false);
        if (c.udpListenAny) m.AddUdpListen(0, 6000, notify, false);
        if (c.fixedUdp) m.AddUdpListen(Ip(c.fixedUdp), 7000, notify, false);
        std::vector<char> buf(512);
        uint32_t len = uint32_t(buf.size());
        ASSERT_EQ(m.GetAddrLink(buf.data(), &len, c.tcp, c.udp), 0u);
        EXPECT_EQ(std::string(buf.data(), len), c.expect);
        EXPECT_EQ(cfg.refs, 0);  // the configuration interface is given back
    }
}

TEST_F(ListenFixture, AddressLinkIsCutAtTheLastEntryThatFits) {
    lm.device = {"10.1.1.5"};
    config.list = "10.1.1.5";
    lm.AddUdpListen(0, 6000, notify, false);
    const std::string whole = Link(true, true);
    ASSERT_EQ(whole, "UDP:10.1.1.5:6000;KCP:10.1.1.5:6000;");
    // Each entry needs 18 bytes and the terminator.
    EXPECT_EQ(Link(true, true, 18), "");
    EXPECT_EQ(Link(true, true, 10), "");
    EXPECT_EQ(Link(true, true, 19), "UDP:10.1.1.5:6000;");
    EXPECT_EQ(Link(true, true, 36), "UDP:10.1.1.5:6000;");
    EXPECT_EQ(Link(true, true, 37), whole);
    EXPECT_EQ(Link(true, true, 0), "");

    uint32_t len = 10;
    char buf[10];
    EXPECT_EQ(lm.GetAddrLink(nullptr, &len, true, true), uint32_t(E_POINTER));
    EXPECT_EQ(lm.GetAddrLink(buf, nullptr, true, true), uint32_t(E_POINTER));

    // Without device addresses (the lookup fails) only the configured ones are used.
    lm.deviceFails = true;
    config.list = "10.4.4.4";
    EXPECT_EQ(Link(false, true), "UDP:10.4.4.4:6000;KCP:10.4.4.4:6000;");
}

TEST_F(ListenFixture, InitNeedsNetworkAndFactory) {
    CListenManager m;
    EXPECT_FALSE(m.Init(nullptr, &factory));
    EXPECT_FALSE(m.Init(&net, nullptr));
    EXPECT_EQ(m.AddUdpListen(0, 1, notify, false), 0u);
}

}  // namespace
