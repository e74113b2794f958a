// Proxy tunnels against fake SOCKS4, SOCKS5 and HTTP proxies on loopback.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "NtlmTestUtil.h"
#include "framecore/base/WTime.h"
#include "framecore/wnetwork/ProxyChannel.h"
#include "peers/proxy/FakeProxy.h"
#include "support/TestSupport.h"

using namespace zmtest;
using namespace std::chrono_literals;

namespace {

const char* kLocal = "127.0.0.1";

class ProxyTunnel : public ::testing::Test {
protected:
    // A bound for exchanges that end on their own (answers, refusals, closes): generous, since
    // a busy host may take seconds to schedule the fake proxy's thread. Tests of the time-out
    // itself set their own.
    void SetUp() override { WNET_NETWORK::SetProxyTimeout(20000); }
    void TearDown() override { WNET_NETWORK::SetProxyTimeout(WNET_NETWORK::kDefaultProxyTimeout); }

    // Destination that echoes everything back.
    RawTcpPeer echo{[](RawConn& c) {
        for (;;) {
            std::string s = c.ReadSome(4096, 3000ms);
            if (s.empty() || !c.Write(s)) return;
        }
    }};

    // The descriptor reaches the echo destination and nothing but our bytes comes back.
    static void ExpectTunnel(int fd) {
        ASSERT_GE(fd, 0);
        RawConn conn(fd);
        const std::string msg("tunnel\0bytes", 12);
        ASSERT_TRUE(conn.Write(msg));
        auto back = conn.ReadExact(msg.size());
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, msg);
    }

    int Http(FakeProxy& p, uint32_t& auth, const char* user = "", const char* pw = "") {
        auth = 0xDEAD;
        return HttpCreateProxyChannel(kLocal, p.port(), user, pw, kLocal, echo.port(), auth);
    }
};

std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b) s += char(v);
    return s;
}

std::string PortBytes(uint16_t port) { return Bytes({port >> 8, port & 0xFF}); }

TEST_F(ProxyTunnel, Socks4GrantCarriesBytesAndRefusalFails) {
    FakeProxy granted(ProxyKind::Socks4);
    ExpectTunnel(Sock4CreateProxyChannel(kLocal, granted.port(), kLocal, echo.port()));
    ASSERT_EQ(granted.Requests().size(), 1u);
    EXPECT_EQ(granted.Requests()[0], Bytes({4, 1}) + PortBytes(echo.port()) + Bytes({127, 0, 0, 1, 0}));

    ProxyScript refuse;
    refuse.socks4Code = 0x5B;
    FakeProxy refused(ProxyKind::Socks4, refuse);
    EXPECT_EQ(Sock4CreateProxyChannel(kLocal, refused.port(), kLocal, echo.port()), -1);
}

TEST_F(ProxyTunnel, Socks5WithoutAuthentication) {
    FakeProxy p(ProxyKind::Socks5);
    ExpectTunnel(Sock5CreateTcpProxyChannel(kLocal, p.port(), nullptr, nullptr, kLocal, echo.port()));
    auto req = p.Requests();
    ASSERT_EQ(req.size(), 2u);
    EXPECT_EQ(req[0], Bytes({5, 2, 0, 2}));
    EXPECT_EQ(req[1], Bytes({5, 1, 0, 1, 127, 0, 0, 1}) + PortBytes(echo.port()));
}

TEST_F(ProxyTunnel, Socks5UserPasswordAcceptedAndRefused) {
    ProxyScript s;
    s.socks5Method = 0x02;
    s.user = "alice";
    s.password = "wonder";
    FakeProxy p(ProxyKind::Socks5, s);
    ExpectTunnel(Sock5CreateTcpProxyChannel(kLocal, p.port(), "alice", "wonder", kLocal, echo.port()));
    EXPECT_EQ(p.Requests()[1], Bytes({1, 5}) + "alice" + Bytes({6}) + "wonder");

    EXPECT_EQ(Sock5CreateTcpProxyChannel(kLocal, p.port(), "alice", "wrong", kLocal, echo.port()), -1);
}

TEST_F(ProxyTunnel, Socks5RefusalsFail) {
    struct Case {
        const char* name;
        ProxyScript script;
    } cases[3];
    cases[0].name = "no acceptable method";
    cases[0].script.socks5Method = 0xFF;
    cases[1].name = "connect refused";
    cases[1].script.socks5Reply = 0x05;
    cases[2].name = "not allowed by ruleset";
    cases[2].script.socks5Reply = 0x02;
    for (auto& c : cases) {
        FakeProxy p(ProxyKind::Socks5, c.script);
        EXPECT_EQ(Sock5CreateTcpProxyChannel(kLocal, p.port(), "u", "p", kLocal, echo.port()), -1) << c.name;
    }
}

// A reply carrying a domain or IPv6 bound address is longer than ten bytes; none of it may
// leak into the tunnel.
TEST_F(ProxyTunnel, Socks5ReplyIsReadWholeWhateverItsAddressType) {
    for (uint8_t type : {uint8_t(0x01), uint8_t(0x03), uint8_t(0x04)}) {
        ProxyScript s;
        s.socks5BoundType = type;
        FakeProxy p(ProxyKind::Socks5, s);
        SCOPED_TRACE(int(type));
        ExpectTunnel(Sock5CreateTcpProxyChannel(kLocal, p.port(), "", "", kLocal, echo.port()));
    }
}

TEST_F(ProxyTunnel, Socks5UdpAssociationGivesAWorkingRelay) {
    ProxyScript s;
    s.socks5Method = 0x02;
    s.user = "u";
    s.password = "p";
    FakeProxy p(ProxyKind::Socks5, s);
    RawUdpPeer client, target;

    char relay[16] = "garbage";
    uint16_t relayPort = 0;
    int ctl = Sock5CreateUdpProxyChannel(client.port(), kLocal, p.port(), "u", "p", relay, relayPort);
    ASSERT_GE(ctl, 0);
    EXPECT_STREQ(relay, "127.0.0.1");
    ASSERT_NE(relayPort, 0);
    EXPECT_EQ(p.Requests()[2], Bytes({5, 3, 0, 1, 0, 0, 0, 0}) + PortBytes(client.port()));

    // A datagram with the relay header reaches the target; the answer comes back wrapped.
    std::string header = Bytes({0, 0, 0, 1, 127, 0, 0, 1}) + PortBytes(target.port());
    ASSERT_TRUE(client.SendTo(header + "hello", relayPort));
    auto got = target.Receive(3000ms);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->data, "hello");
    ASSERT_TRUE(target.SendTo("world", got->port));
    auto back = client.Receive(3000ms);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->data, Bytes({0, 0, 0, 1, 127, 0, 0, 1}) + PortBytes(target.port()) + "world");
    ::close(ctl);
}

TEST_F(ProxyTunnel, Socks5UdpRelayAtAnyAddressMeansTheProxyAndRefusalFails) {
    ProxyScript zero;
    zero.socks5ZeroRelay = true;
    FakeProxy p(ProxyKind::Socks5, zero);
    char relay[16] = {0};
    uint16_t relayPort = 0;
    int ctl = Sock5CreateUdpProxyChannel(4000, kLocal, p.port(), nullptr, nullptr, relay, relayPort);
    ASSERT_GE(ctl, 0);
    EXPECT_STREQ(relay, "127.0.0.1");
    ::close(ctl);

    ProxyScript refuse;
    refuse.socks5Reply = 0x07;
    FakeProxy r(ProxyKind::Socks5, refuse);
    EXPECT_EQ(Sock5CreateUdpProxyChannel(4000, kLocal, r.port(), nullptr, nullptr, relay, relayPort), -1);
    EXPECT_EQ(Sock5CreateUdpProxyChannel(4000, kLocal, r.port(), nullptr, nullptr, nullptr, relayPort), -1);
}

TEST_F(ProxyTunnel, HttpConnectAnswered200) {
    FakeProxy p(ProxyKind::Http);
    uint32_t auth;
    ExpectTunnel(Http(p, auth));
    EXPECT_EQ(auth, WNET_PROXY_AUTH_NONE);
    EXPECT_EQ(p.Requests()[0], "CONNECT 127.0.0.1:" + std::to_string(echo.port()) + " HTTP/1.1\r\n\r\n");
}

TEST_F(ProxyTunnel, HttpBasicAfter407) {
    ProxyScript s;
    s.httpAuth = HttpAuth::Basic;
    s.user = "bob";
    s.password = "s3cret:x";
    FakeProxy p(ProxyKind::Http, s);
    uint32_t auth;
    ExpectTunnel(Http(p, auth, "bob", "s3cret:x"));
    EXPECT_EQ(auth, WNET_PROXY_AUTH_BASIC);
    EXPECT_EQ(p.connections(), 2);
    EXPECT_EQ(p.LastAuthorization("Basic"), Base64Encode("bob:s3cret:x"));

    EXPECT_EQ(Http(p, auth, "bob", "wrong"), -1);
}

// Two requests on the second connection: the negotiation, then the answer to the challenge,
// whose NT and LM responses are those of the published worked example.
TEST_F(ProxyTunnel, HttpNtlmAfter407WithScriptedChallenge) {
    ProxyScript s;
    s.httpAuth = HttpAuth::Ntlm;
    s.ntlmChallenge = Base64Encode(ntlmtest::Challenge());
    FakeProxy p(ProxyKind::Http, s);
    uint32_t auth;
    ExpectTunnel(Http(p, auth, "user", "SecREt01"));
    EXPECT_EQ(auth, WNET_PROXY_AUTH_NTLM);
    EXPECT_EQ(p.connections(), 2);

    auto req = p.Requests();
    ASSERT_EQ(req.size(), 3u);
    const std::string connect = "CONNECT 127.0.0.1:" + std::to_string(echo.port()) + " HTTP/1.1\r\n";
    EXPECT_EQ(req[1].substr(0, connect.size() + 26), connect + "Proxy-Authorization: NTLM ");

    std::string type1 = Base64Decode(req[1].substr(connect.size() + 26, req[1].size() - connect.size() - 30));
    ASSERT_GE(type1.size(), 32u);
    EXPECT_EQ(ntlmtest::Get32(type1, 8), 1u);
    char host[256] = {0};
    gethostname(host, sizeof(host) - 1);
    std::string ws(host, std::min<size_t>(std::strlen(host), 50));
    for (auto& ch : ws) ch = char(toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(ntlmtest::Field(type1, 24), ws);

    std::string type3 = Base64Decode(p.LastAuthorization("NTLM"));
    ASSERT_GE(type3.size(), 64u);
    EXPECT_EQ(ntlmtest::Get32(type3, 8), 3u);
    EXPECT_EQ(ntlmtest::Field(type3, 28), ntlmtest::Utf16("DOMAIN"));
    EXPECT_EQ(ntlmtest::Field(type3, 36), ntlmtest::Utf16("user"));
    EXPECT_EQ(ntlmtest::Hex(ntlmtest::Field(type3, 12)), ntlmtest::kLmResponse);
    EXPECT_EQ(ntlmtest::Hex(ntlmtest::Field(type3, 20)), ntlmtest::kNtResponse);
}

TEST_F(ProxyTunnel, HttpNtlmWithABadChallengeFails) {
    std::string outOfBounds = ntlmtest::Challenge();
    ntlmtest::Put32(outOfBounds, 16, 4000);
    struct Case {
        const char* name;
        std::string challenge;
    } cases[] = {
        {"missing", ""},
        {"not base64", "%%%%not-base64%%%%"},
        {"target name out of bounds", Base64Encode(outOfBounds)},
    };
    for (const auto& c : cases) {
        ProxyScript s;
        s.httpAuth = HttpAuth::Ntlm;
        s.ntlmChallenge = c.challenge;
        FakeProxy p(ProxyKind::Http, s);
        uint32_t auth;
        EXPECT_EQ(Http(p, auth, "user", "SecREt01"), -1) << c.name;
        EXPECT_EQ(p.Requests().size(), 2u) << c.name << ": no answer may be sent";
    }
    ProxyScript s;
    s.httpAuth = HttpAuth::Ntlm;
    s.ntlmChallenge = Base64Encode(ntlmtest::Challenge());
    FakeProxy p(ProxyKind::Http, s);
    uint32_t auth;
    EXPECT_EQ(Http(p, auth, "user", ""), -1) << "NTLM needs a password";
}

TEST_F(ProxyTunnel, HttpGetProbeWhenConnectIsRefusedWithoutAScheme) {
    struct Case {
        HttpAuth auth;
        uint32_t expected;
    } cases[] = {{HttpAuth::None, WNET_PROXY_AUTH_NONE}, {HttpAuth::Basic, WNET_PROXY_AUTH_BASIC},
                 {HttpAuth::Ntlm, WNET_PROXY_AUTH_NTLM}};
    for (const auto& c : cases) {
        ProxyScript s;
        s.refuseConnect = true;
        s.httpAuth = c.auth;
        s.user = "user";
        s.password = "SecREt01";
        s.ntlmChallenge = Base64Encode(ntlmtest::Challenge());
        FakeProxy p(ProxyKind::Http, s);
        uint32_t auth;
        int fd = Http(p, auth, "user", "SecREt01");
        SCOPED_TRACE(int(c.auth));
        ExpectTunnel(fd);
        EXPECT_EQ(auth, c.expected);
        const std::string probe = "GET http://127.0.0.1:" + std::to_string(echo.port()) + "/httpproxy.ack HTTP/1.1\r\n";
        EXPECT_EQ(p.Requests().back().substr(0, probe.size()), probe);
        EXPECT_NE(p.Requests().back().find("\r\nContent-Length: 0\r\n\r\n"), std::string::npos);
    }
}

// Only the status line decides; "200" elsewhere in a refusal is no success.
TEST_F(ProxyTunnel, Http200OnlyCountsInTheStatusLine) {
    const std::string refusal =
        "HTTP/1.1 403 Forbidden\r\nX-Reason: 200 rules matched\r\nContent-Length: 200\r\n\r\n";
    struct Case {
        const char* name;
        std::string reply;
    } cases[] = {
        {"200 in headers", refusal},
        {"status 2000", "HTTP/1.1 2000 Odd\r\n\r\n"},
        {"no HTTP status line", "200 OK\r\n\r\n"},
        {"empty", ""},
        {"truncated head", "HTTP/1.1 200 Conn"},
    };
    for (const auto& c : cases) {
        ProxyScript s;
        s.rawReplies = {{0, c.reply}, {1, c.reply}};
        FakeProxy p(ProxyKind::Http, s);
        uint32_t auth;
        EXPECT_EQ(Http(p, auth), -1) << c.name;
    }
}

// Bytes the destination sends right behind the proxy's reply are the tunnel's first bytes.
TEST_F(ProxyTunnel, BytesBehindTheReplyStayInTheTunnel) {
    const std::string first = "SERVER-FIRST";
    struct Case {
        const char* name;
        ProxyKind kind;
        int at;
        std::string reply;
    } cases[] = {
        {"socks4", ProxyKind::Socks4, 0, Bytes({0, 0x5A, 0, 0, 0, 0, 0, 0})},
        {"socks5", ProxyKind::Socks5, 1, Bytes({5, 0, 0, 1, 127, 0, 0, 1, 0, 80})},
        {"socks5 domain", ProxyKind::Socks5, 1, Bytes({5, 0, 0, 3, 4}) + "host" + Bytes({0, 80})},
        {"http", ProxyKind::Http, 0, "HTTP/1.1 200 Connection established\r\nVia: fake\r\n\r\n"},
    };
    for (const auto& c : cases) {
        ProxyScript s;
        s.rawReplies = {{c.at, c.reply + first}};
        FakeProxy p(c.kind, s);
        uint32_t auth;
        int fd = c.kind == ProxyKind::Socks4 ? Sock4CreateProxyChannel(kLocal, p.port(), kLocal, echo.port())
                 : c.kind == ProxyKind::Socks5
                     ? Sock5CreateTcpProxyChannel(kLocal, p.port(), "", "", kLocal, echo.port())
                     : HttpCreateProxyChannel(kLocal, p.port(), "", "", kLocal, echo.port(), auth);
        ASSERT_GE(fd, 0) << c.name;
        RawConn conn(fd);
        auto got = conn.ReadExact(first.size(), 2000ms);
        EXPECT_EQ(got.value_or("<nothing>"), first) << c.name;
    }
}

TEST_F(ProxyTunnel, TruncatedSocksRepliesFail) {
    struct Case {
        const char* name;
        ProxyKind kind;
        ProxyScript script;
    } cases[5];
    cases[0] = {"socks4 half reply", ProxyKind::Socks4, {}};
    cases[0].script.rawReplies = {{0, Bytes({0, 0x5A, 0})}};
    cases[1] = {"socks4 empty reply", ProxyKind::Socks4, {}};
    cases[1].script.rawReplies = {{0, ""}};
    cases[2] = {"socks5 method reply cut", ProxyKind::Socks5, {}};
    cases[2].script.rawReplies = {{0, Bytes({5})}};
    cases[3] = {"socks5 connect reply cut", ProxyKind::Socks5, {}};
    cases[3].script.rawReplies = {{1, Bytes({5, 0, 0, 1, 127, 0})}};
    cases[4] = {"socks5 unknown address type", ProxyKind::Socks5, {}};
    cases[4].script.rawReplies = {{1, Bytes({5, 0, 0, 9, 0, 0, 0, 0, 0, 0})}};
    for (auto& c : cases) {
        FakeProxy p(c.kind, c.script);
        int fd = c.kind == ProxyKind::Socks4
                     ? Sock4CreateProxyChannel(kLocal, p.port(), kLocal, echo.port())
                     : Sock5CreateTcpProxyChannel(kLocal, p.port(), "", "", kLocal, echo.port());
        EXPECT_EQ(fd, -1) << c.name;
    }
}

// A proxy that accepts and then says nothing ends every kind of exchange with a failure.
TEST_F(ProxyTunnel, SilentProxiesTimeOut) {
    WNET_NETWORK::SetProxyTimeout(150);
    char relay[16];
    uint16_t relayPort;
    uint32_t auth;
    struct Case {
        const char* name;
        ProxyKind kind;
        int silentAt;
        HttpAuth httpAuth;
    } cases[] = {
        {"socks4 reply", ProxyKind::Socks4, 0, HttpAuth::None},
        {"socks5 method", ProxyKind::Socks5, 0, HttpAuth::None},
        {"socks5 connect", ProxyKind::Socks5, 1, HttpAuth::None},
        {"socks5 udp associate", ProxyKind::Socks5, 1, HttpAuth::None},
        {"http connect", ProxyKind::Http, 0, HttpAuth::None},
        {"http ntlm challenge", ProxyKind::Http, 1, HttpAuth::Ntlm},
        {"http basic answer", ProxyKind::Http, 1, HttpAuth::Basic},
    };
    for (const auto& c : cases) {
        ProxyScript s;
        s.silentAt = c.silentAt;
        s.httpAuth = c.httpAuth;
        s.ntlmChallenge = Base64Encode(ntlmtest::Challenge());
        FakeProxy p(c.kind, s);
        auto start = std::chrono::steady_clock::now();
        int fd;
        if (c.kind == ProxyKind::Socks4)
            fd = Sock4CreateProxyChannel(kLocal, p.port(), kLocal, echo.port());
        else if (c.kind == ProxyKind::Http)
            fd = HttpCreateProxyChannel(kLocal, p.port(), "user", "SecREt01", kLocal, echo.port(), auth);
        else if (std::string(c.name) == "socks5 udp associate")
            fd = Sock5CreateUdpProxyChannel(4000, kLocal, p.port(), "", "", relay, relayPort);
        else
            fd = Sock5CreateTcpProxyChannel(kLocal, p.port(), "", "", kLocal, echo.port());
        EXPECT_EQ(fd, -1) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << c.name;
    }
}

// The default 15-second bound, measured on the layer's clock: advancing the test clock ends
// the wait without sleeping through it.
TEST_F(ProxyTunnel, DefaultTimeoutFollowsTheDrivenClock) {
    WNET_NETWORK::SetProxyTimeout(WNET_NETWORK::kDefaultProxyTimeout);
    ProxyScript s;
    s.silentAt = 0;
    FakeProxy p(ProxyKind::Socks4, s);
    WBASELIB::TestClock::Install(true);
    struct Uninstall {
        ~Uninstall() { WBASELIB::TestClock::Uninstall(); }
    } uninstall;
    std::atomic<int> tid{0};
    auto result = std::async(std::launch::async, [&] {
        tid.store(CurrentThreadId());
        return Sock4CreateProxyChannel(kLocal, p.port(), kLocal, echo.port());
    });
    ASSERT_TRUE(WaitUntil([&] { return p.Requests().size() == 1; }));
    // The reply's wait reads the clock once the request is out; the clock moves only once the
    // caller sleeps in that wait, or the 14 s would count from after the move.
    ASSERT_TRUE(WaitUntilAsleep(tid));
    EXPECT_EQ(result.wait_for(100ms), std::future_status::timeout) << "must wait for the proxy";
    WBASELIB::TestClock::Advance(14000);
    EXPECT_EQ(result.wait_for(100ms), std::future_status::timeout) << "14 s is not yet 15 s";
    WBASELIB::TestClock::Advance(1000);
    ASSERT_EQ(result.wait_for(3s), std::future_status::ready);
    EXPECT_EQ(result.get(), -1);
}

TEST_F(ProxyTunnel, BadArgumentsFailWithoutTouchingTheProxy) {
    FakeProxy p(ProxyKind::Http);
    uint32_t auth;
    char relay[16];
    uint16_t relayPort;
    const std::string longName(256, 'n');
    const uint16_t port = p.port(), dst = echo.port();
    EXPECT_EQ(Sock4CreateProxyChannel(nullptr, port, kLocal, dst), -1);
    EXPECT_EQ(Sock4CreateProxyChannel(kLocal, port, nullptr, dst), -1);
    EXPECT_EQ(Sock4CreateProxyChannel(kLocal, port, "example.invalid", dst), -1);
    EXPECT_EQ(Sock4CreateProxyChannel("localhost", port, kLocal, dst), -1) << "proxy host must be dotted IPv4";
    EXPECT_EQ(Sock5CreateTcpProxyChannel(kLocal, port, longName.c_str(), "p", kLocal, dst), -1);
    EXPECT_EQ(Sock5CreateTcpProxyChannel(kLocal, port, "u", longName.c_str(), kLocal, dst), -1);
    EXPECT_EQ(Sock5CreateUdpProxyChannel(1, kLocal, port, longName.c_str(), "", relay, relayPort), -1);
    EXPECT_EQ(HttpCreateProxyChannel(kLocal, port, nullptr, "", kLocal, dst, auth), -1);
    EXPECT_EQ(HttpCreateProxyChannel(kLocal, port, longName.c_str(), "", kLocal, dst, auth), -1);
    EXPECT_EQ(HttpCreateProxyChannel(kLocal, port, "", "", "1.2.3", dst, auth), -1);
    EXPECT_EQ(p.connections(), 0);

    // Longest credentials a SOCKS5 proxy can carry still work.
    const std::string longest(255, 'x');
    ProxyScript s;
    s.socks5Method = 0x02;
    s.user = longest;
    s.password = longest;
    FakeProxy s5(ProxyKind::Socks5, s);
    ExpectTunnel(Sock5CreateTcpProxyChannel(kLocal, s5.port(), longest.c_str(), longest.c_str(), kLocal, dst));
}

TEST_F(ProxyTunnel, NobodyListeningFails) {
    uint16_t closed = FreeTcpPort();
    uint32_t auth;
    EXPECT_EQ(Sock4CreateProxyChannel(kLocal, closed, kLocal, echo.port()), -1);
    EXPECT_EQ(HttpCreateProxyChannel(kLocal, closed, "", "", kLocal, echo.port(), auth), -1);
}

}  // namespace
