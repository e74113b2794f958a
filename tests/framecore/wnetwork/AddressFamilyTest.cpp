// Address families: the layer decides from a real IPv6 socket whether it runs dual-stack, and
// a host that cannot open IPv6 sockets still gets IPv4 connections and any-address listeners.
#include <gtest/gtest.h>

#include "framecore/wnetwork/GlobalConfig.h"
#include "framecore/wnetwork/WListenManager.h"
#include "tests/framecore/wnetwork/NoIPv6Shim.h"
#include "tests/framecore/wnetwork/TcpTestUtil.h"

using namespace WNET_NETWORK;
using namespace tcptest;

namespace {

// Puts the probe's answer back the way the suite's environment left it.
struct ReprobeAtExit {
    ~ReprobeAtExit() { CGlobalConfig::ProbeIPv6(); }
};

TEST(AddressFamily, SettingsReportIPv6OnlyWhenASocketCanBeMade) {
    ReprobeAtExit reprobe;
    for (bool noIPv6 : {true, false}) {
        noipv6::Scope shim(noIPv6);
        int fd = ::socket(AF_INET6, SOCK_DGRAM, 0);
        const bool canMake = fd >= 0;
        if (fd >= 0) ::close(fd);
        // Name resolution still answers for IPv6 under the shim: only the socket tells.
        ASSERT_EQ(CGlobalConfig::Init(true, nullptr), 0u);
        EXPECT_EQ(CGlobalConfig::SupportIPv6(), canMake) << "shim " << noIPv6;
        CGlobalConfig::Release();
    }
}

// The probe said yes, then IPv6 sockets fail (a kernel whose IPv6 support went, a sandbox
// that forbids the family): an IPv4 peer is still reached, an any-address listener still
// listens, and the ends are reported as IPv4 addresses.
TEST(AddressFamily, IPv4ConnectionsAndListenersWhenIPv6SocketsFail) {
    ReprobeAtExit reprobe;
    {
        noipv6::Scope off(false);
        if (!CGlobalConfig::ProbeIPv6()) GTEST_SKIP() << "no IPv6 sockets here";
    }
    noipv6::Scope shim(true);
    Recorder rec;
    Layer layer;
    RawListener raw;
    WBASE_NOTIFY n = rec.Notify();
    for (uint32_t timeoutMs : {0u, 3000u}) {
        uint32_t id = layer.tcp.Connect(Loopback(), raw.port(), timeoutMs, &n, 0);
        ASSERT_NE(id, 0u) << timeoutMs;
        ASSERT_NE(raw.Accept(), nullptr);
        if (timeoutMs == 0) {
            ASSERT_TRUE(rec.WaitFor(WNET_EVENT_TCP_CONNECTED, id));
            WNET_EVENT* ev = layer.tcp.PopupMsg(id, 0);
            ASSERT_NE(ev, nullptr);
            EXPECT_EQ(ev->nLocalIP, Loopback());
            layer.tcp.FreeMsg(ev);
        }
        EXPECT_EQ(layer.tcp.Close(id), WNET_OK);
    }

    CListenManager listen;
    listen.SetEventAllocator(&layer.events);
    ASSERT_EQ(listen.Start(&layer.tcp), WNET_OK);
    uint16_t port = zmtest::FreeTcpPort();
    uint32_t lid = listen.AddListen(0, port, &n);
    ASSERT_NE(lid, 0u);
    auto client = zmtest::RawConn::Connect(port);
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(client->Write("x"));
    ASSERT_TRUE(rec.WaitFor(WNET_EVENT_TCP_ACCEPTED, lid));
    WNET_EVENT* ev = listen.PopupMsg(lid, 0);
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(ev->nRemoteIP, Loopback());
    EXPECT_EQ(ev->nLocalIP, Loopback());
    layer.tcp.FreeMsg(ev);
    listen.Stop();
}

}  // namespace
