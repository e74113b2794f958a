// Server selection: address-link parsing, the preference order, and orderings driven through a
// scripted socket layer (ping results injected through its ping interface, session ping replies
// queued on the selector's socket) with the test clock.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "framecore/base/WTime.h"
#include "framecore/sessionmanager/MsgWriter.h"
#include "framecore/sessionmanager/ServerSelector.h"
#include "framecore/sessionmanager/SessionPacket.h"
#include "tests/framecore/sessionmanager/FakeNetwork.h"
#include "tests/framecore/sessionmanager/SelectorTestSupport.h"
#include "tests/framecore/sessionmanager/SessionTestSupport.h"
#include "tests/support/TestSupport.h"

using sesstest::FakeNetwork;
using sesstest::Ip;

namespace {

constexpr uint32_t kAll = SESSION_ADDR_TCP | SESSION_ADDR_UDP | SESSION_ADDR_HTTP | SESSION_ADDR_KCP;

TEST(AddrEntryParse, EntriesAndTheirResults) {
    const std::string name259(259, 'n');
    const std::string name260(260, 'n');
    const struct {
        std::string entry;
        uint32_t mask;
        AddrEntryResult result;
        uint16_t type;
        const char* ip;  // numeric hosts
        const char* name;
        uint16_t port;
    } cases[] = {
        {"tcp:10.0.0.1:80", kAll, AddrEntryResult::Ok, SESSION_ADDR_TCP, "10.0.0.1", nullptr, 80},
        {"Udp:10.0.0.1:65535", kAll, AddrEntryResult::Ok, SESSION_ADDR_UDP, "10.0.0.1", nullptr, 65535},
        {"HTTP:web.test:8080", kAll, AddrEntryResult::Ok, SESSION_ADDR_HTTP, nullptr, "web.test", 8080},
        {"kcp:[::ffff:10.1.1.1]:5000", kAll, AddrEntryResult::Ok, SESSION_ADDR_KCP, "10.1.1.1", nullptr, 5000},
        {"TCP:[2001:db8::a01:101]:1", kAll, AddrEntryResult::Ok, SESSION_ADDR_TCP, "10.1.1.1", nullptr, 1},
        {"TCP:255.255.255.255:80", kAll, AddrEntryResult::Ok, SESSION_ADDR_TCP, nullptr, "255.255.255.255", 80},
        {"TCP:" + name259 + ":80", kAll, AddrEntryResult::Ok, SESSION_ADDR_TCP, nullptr, name259.c_str(), 80},
        {"TCP:" + name260 + ":80", kAll, AddrEntryResult::HostTooLong, 0, nullptr, nullptr, 0},
        {"FTP:10.0.0.1:21", kAll, AddrEntryResult::UnknownProtocol, 0, nullptr, nullptr, 0},
        {"TCP:10.0.0.1:80", SESSION_ADDR_UDP, AddrEntryResult::ProtocolNotAllowed, 0, nullptr, nullptr, 0},
        {"10.0.0.1", kAll, AddrEntryResult::NoColon, 0, nullptr, nullptr, 0},
        {"", kAll, AddrEntryResult::NoColon, 0, nullptr, nullptr, 0},
        {"TCP:10.0.0.1", kAll, AddrEntryResult::NoPort, 0, nullptr, nullptr, 0},
        {"TCP:10.0.0.1:0", kAll, AddrEntryResult::BadPort, 0, nullptr, nullptr, 0},
        {"TCP:10.0.0.1:65536", kAll, AddrEntryResult::BadPort, 0, nullptr, nullptr, 0},
        {"TCP:10.0.0.1:65617", kAll, AddrEntryResult::BadPort, 0, nullptr, nullptr, 0},
        {"TCP:10.0.0.1:8x", kAll, AddrEntryResult::BadPort, 0, nullptr, nullptr, 0},
        {"TCP:10.0.0.1:", kAll, AddrEntryResult::BadPort, 0, nullptr, nullptr, 0},
        {"TCP::80", kAll, AddrEntryResult::EmptyHost, 0, nullptr, nullptr, 0},
        {"TCP:[zz]:80", kAll, AddrEntryResult::BadHost, 0, nullptr, nullptr, 0},
        {"TCP:[::1:80", kAll, AddrEntryResult::BadHost, 0, nullptr, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        ParsedAddrEntry e;
        ASSERT_EQ(ParseAddrEntry(c.entry.data(), c.entry.size(), c.mask, &e), c.result)
            << AddrEntryResultText(ParseAddrEntry(c.entry.data(), c.entry.size(), c.mask, &e));
        if (c.result != AddrEntryResult::Ok) continue;
        EXPECT_EQ(e.addrType, c.type);
        EXPECT_EQ(e.port, c.port);
        EXPECT_EQ(e.numeric, c.ip != nullptr);
        if (c.ip) {
            EXPECT_EQ(e.ip, Ip(c.ip));
        }
        if (c.name) {
            EXPECT_EQ(e.hostName, c.name);
        }
    }
    ParsedAddrEntry e;
    EXPECT_EQ(ParseAddrEntry(nullptr, 0, kAll, &e), AddrEntryResult::NoColon);
}

TEST(AddrOrder, PreferenceRules) {
    struct Item {
        const char* label;
        uint16_t type;
        uint32_t ping;
        uint8_t preferred, able, domain;
    };
    const struct {
        const char* name;
        std::vector<Item> in;
        std::vector<std::string> out;
    } cases[] = {
        {"lower value first", {{"a", 2, 30, 0, 1, 0}, {"b", 2, 20, 0, 1, 0}}, {"b", "a"}},
        {"preferred first whatever its value", {{"a", 2, 10, 0, 1, 0}, {"p", 2, 900, 1, 1, 0}}, {"p", "a"}},
        {"able before not able", {{"x", 2, 10, 0, 0, 0}, {"a", 2, 900, 0, 1, 0}}, {"a", "x"}},
        {"types: UDP, KCP, TCP, HTTP",
         {{"h", 4, 1, 0, 1, 0}, {"t", 1, 1, 0, 1, 0}, {"k", 8, 1, 0, 1, 0}, {"u", 2, 1, 0, 1, 0}},
         {"u", "k", "t", "h"}},
        {"domain 50 before plain 30", {{"p", 2, 30, 0, 1, 0}, {"d", 2, 50, 0, 1, 1}}, {"d", "p"}},
        {"domain 50 after plain 20", {{"d", 2, 50, 0, 1, 1}, {"p", 2, 20, 0, 1, 0}}, {"p", "d"}},
        {"domain at exactly twice keeps input order", {{"p", 2, 20, 0, 1, 0}, {"d", 2, 40, 0, 1, 1}}, {"p", "d"}},
        {"mixed list",
         {{"d100", 2, 100, 0, 1, 1}, {"p60", 2, 60, 0, 1, 0}, {"p40", 2, 40, 0, 1, 0}, {"d30", 2, 30, 0, 1, 1}},
         {"d30", "p40", "d100", "p60"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ServerAddrInner> list;
        for (size_t i = 0; i < c.in.size(); ++i) {
            ServerAddrInner s;
            s.dwIP = uint32_t(i + 1);
            s.wAddrType = c.in[i].type;
            s.dwPingValue = c.in[i].ping;
            s.bPreferred = c.in[i].preferred;
            s.bAbleConnected = c.in[i].able;
            s.fromDomain = c.in[i].domain;
            list.push_back(s);
        }
        CServerSelector::SortByPreference(list);
        std::vector<std::string> got;
        for (const auto& s : list) got.push_back(c.in[s.dwIP - 1].label);
        EXPECT_EQ(got, c.out);
    }
}

// Names the injected lookup answers.
bool TestLookup(const char* host, sockaddr_storage* out) {
    const struct {
        const char* name;
        const char* ip;
    } names[] = {{"srv.test", "10.0.0.9"}, {"twin.test", "10.0.0.1"}};
    for (const auto& n : names) {
        if (std::strcmp(host, n.name) != 0) continue;
        std::memset(out, 0, sizeof(*out));
        auto* s4 = reinterpret_cast<sockaddr_in*>(out);
        s4->sin_family = AF_INET;
        s4->sin_addr.s_addr = Ip(n.ip);
        return true;
    }
    return false;
}

struct SelectorFixture : ::testing::Test {
    FakeNetwork net;
    TestPool pool;
    sesstest::NetworkSendAdapter adapter{&net};
    CMsgWriter writer;
    WBASELIB::WElementAllocator<WBASE_MSG> msgPool{100};
    CServerSelector sel;

    void SetUp() override {
        WBASELIB::TestClock::Install(true);
        ASSERT_TRUE(writer.Init(&adapter, pool.get()));
        ASSERT_TRUE(sel.Init(&net, &writer, &msgPool, nullptr));
        sel.GetResolver()->SetLookup(&TestLookup);
    }
    void TearDown() override {
        sel.Release();
        WBASELIB::TestClock::Uninstall();
    }
    // An ordering on its own thread. One left unfinished when a failed assertion leaves the test
    // early is ended by stopping the selector and driving the clock its waits are timed by;
    // otherwise the test would hang in place of failing.
    class PendingSort {
    public:
        using Result = std::pair<bool, std::vector<ServerAddrItem>>;
        PendingSort(CServerSelector& sel, std::future<Result> f) : m_sel(&sel), m_future(std::move(f)) {}
        PendingSort(PendingSort&&) = default;
        PendingSort& operator=(PendingSort&& other) {
            Abandon();
            m_sel = other.m_sel;
            m_future = std::move(other.m_future);
            return *this;
        }
        ~PendingSort() { Abandon(); }
        Result get() { return m_future.get(); }
        std::future_status wait_for(std::chrono::milliseconds d) const { return m_future.wait_for(d); }

    private:
        void Abandon() {
            if (!m_future.valid() || m_future.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready)
                return;
            m_sel->Release();
            for (int i = 0; i < 500 && m_future.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready; ++i)
                WBASELIB::TestClock::Advance(100);
        }
        CServerSelector* m_sel;
        std::future<Result> m_future;
    };
    PendingSort SortAsync(const std::string& text, bool all) {
        return PendingSort(sel, std::async(std::launch::async, [this, text, all] {
                               std::vector<ServerAddrItem> out;
                               const bool ok = sel.ParseAndSortServer(text.c_str(), out, kAll, all);
                               return std::make_pair(ok, out);
                           }));
    }
    static std::vector<std::string> Describe(const std::vector<ServerAddrItem>& v) {
        std::vector<std::string> r;
        for (const auto& s : v) {
            char ip[16];
            r.push_back(std::string(WBASELIB::IPToString(s.dwIP, ip)) + ":" + std::to_string(s.wPort) + "/" +
                        std::to_string(s.wAddrType));
        }
        return r;
    }
    // Moves the frozen clock on and wakes the selector's thread for its periodic check: a wait
    // that thread began just after the clock last moved would end only when it moves again.
    void AdvanceAndWake(uint32_t ms) {
        WBASELIB::TestClock::Advance(ms);
        ASSERT_TRUE(sel.PostThreadMessage(SELECTOR_MSG_WAKEUP, 0, 0));
    }
    // Tells the selector that its ping socket has events.
    void Deliver(uint32_t sock) {
        WBASE_NOTIFY n = net.Udp(sock).notify;
        ASSERT_TRUE(WBASELIB::DeliverNotify(&n, WNET_EVENT_UDP_RECV_COMPLETE, sock));
    }
    static std::string PingReply(const char* ip, uint32_t tick, uint8_t type, size_t size) {
        std::string p(size, '\0');
        auto* b = reinterpret_cast<uint8_t*>(p.data());
        zmsession::PutBE16(b, uint16_t(size));
        b[4] = uint8_t(type << 4 | kSessionProtocolVersion);
        if (size >= 13) {
            zmsession::PutBE32(b + 5, Ip(ip));
            zmsession::PutBE32(b + 9, tick);
        }
        return p;
    }
    // The time a server echoes: the one the session pings sent to ip carry.
    uint32_t StampSentTo(const char* ip) {
        for (const auto& d : net.Sent()) {
            if (d.sock == sel.GetPingSocket() && d.ip == Ip(ip) && d.bytes.size() == kSessionPingSize)
                return zmsession::GetBE32(reinterpret_cast<const uint8_t*>(d.bytes.data()) + 9);
        }
        ADD_FAILURE() << "no session ping sent to " << ip;
        return 0;
    }
    uint32_t CachedValue(const char* ip) {
        for (const auto& s : sel.GetPingCache())
            if (s.dwIP == Ip(ip)) return s.dwPingValue;
        return 0;
    }
};

TEST_F(SelectorFixture, ParsingKeepsUsableEntriesOnce) {
    std::vector<ServerAddrInner> out;
    const std::string longName(300, 'x');
    const std::string text = "tcp:10.0.0.1:80;TCP:10.0.0.1:80;udp:10.0.0.1:80;bogus;;FTP:1.2.3.4:5;UDP:10.0.0.2:0;"
                             "UDP:10.0.0.2:65536;TCP:" + longName + ":81;kcp:[::ffff:10.1.1.1]:7000;HTTP:srv.test:443";
    ASSERT_TRUE(sel.ParseServerAddr(text.c_str(), out, kAll));
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].dwIP, Ip("10.0.0.1"));
    EXPECT_EQ(out[0].wAddrType, SESSION_ADDR_TCP);
    EXPECT_EQ(out[1].wAddrType, SESSION_ADDR_UDP);
    EXPECT_EQ(out[2].dwIP, Ip("10.1.1.1"));
    EXPECT_EQ(out[2].wAddrType, SESSION_ADDR_KCP);
    EXPECT_EQ(out[3].dwIP, Ip("10.0.0.9"));
    EXPECT_EQ(out[3].fromDomain, 1);
    for (const auto& s : out) EXPECT_EQ(s.dwPingValue, kPingValueNone);

    // A name resolving to an address already listed marks that entry as coming from a name.
    ASSERT_TRUE(sel.ParseServerAddr("UDP:10.0.0.1:80;UDP:twin.test:80", out, kAll));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].fromDomain, 1);

    EXPECT_FALSE(sel.ParseServerAddr("", out, kAll));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(sel.ParseServerAddr(nullptr, out, kAll));
    EXPECT_FALSE(sel.ParseServerAddr("FTP:1.2.3.4:5;TCP:1.2.3.4:0;UDP:nowhere.test:5", out, kAll));
    EXPECT_FALSE(sel.ParseServerAddr("TCP:10.0.0.1:80", out, SESSION_ADDR_UDP | SESSION_ADDR_KCP));
}

TEST_F(SelectorFixture, WithAProxyOnlyALeadingHostNameIsResolved) {
    std::vector<ServerAddrInner> out;
    net.SetProxyType(WNET_PROXY_SOCKS5);
    ASSERT_TRUE(sel.ParseServerAddr("TCP:10.0.0.1:80;TCP:srv.test:81", out, kAll));
    EXPECT_EQ(out.size(), 1u);
    ASSERT_TRUE(sel.ParseServerAddr("TCP:srv.test:81;TCP:10.0.0.1:80", out, kAll));
    EXPECT_EQ(out.size(), 2u);
    net.SetProxyType(WNET_PROXY_NONE);
    ASSERT_TRUE(sel.ParseServerAddr("TCP:10.0.0.1:80;TCP:srv.test:81", out, kAll));
    EXPECT_EQ(out.size(), 2u);
}

TEST_F(SelectorFixture, OrdersByMeasuredValueAndReusesTheCacheForAnHour) {
    ASSERT_TRUE(sel.Start());
    ASSERT_NE(sel.GetPingSocket(), 0u);
    const std::string link = "UDP:10.0.0.1:80;udp:10.0.0.2:80;TCP:10.0.0.2:90";
    auto sorting = SortAsync(link, true);
    // Three session pings per address on the selector's socket, sent beside the ICMP pings.
    auto sessionPings = [&] {
        size_t n = 0;
        for (const auto& d : net.Sent()) {
            if (d.sock != sel.GetPingSocket()) continue;
            EXPECT_EQ(d.bytes.size(), kSessionPingSize);
            EXPECT_EQ(uint8_t(d.bytes[4]) >> 4, SESSION_PACKET_PING);
            ++n;
        }
        return n;
    };
    ASSERT_TRUE(zmtest::WaitUntil([&] { return net.PingCount() == 2 && sessionPings() >= 6; }));
    EXPECT_EQ(sessionPings(), 6u);
    net.AnswerPing(Ip("10.0.0.1"), 30);
    net.AnswerPing(Ip("10.0.0.2"), 20);
    auto r = sorting.get();
    ASSERT_TRUE(r.first);
    EXPECT_EQ(Describe(r.second), (std::vector<std::string>{"10.0.0.2:80/2", "10.0.0.1:80/2", "10.0.0.2:90/1"}));

    // Within the hour: the same order from the cache, no ping sent.
    WBASELIB::TestClock::Advance(CServerSelector::kPingCacheLifeMs - 1000);
    std::vector<ServerAddrItem> out;
    ASSERT_TRUE(sel.ParseAndSortServer(link.c_str(), out, kAll, true));
    EXPECT_EQ(Describe(out), Describe(r.second));
    EXPECT_EQ(net.PingCount(), 2u);

    // A server that refused a connection goes behind one that did not.
    sel.UpdateAbleConnected(ServerAddrItem{Ip("10.0.0.2"), 80, SESSION_ADDR_UDP}, false);
    ASSERT_TRUE(sel.ParseAndSortServer(link.c_str(), out, kAll, true));
    EXPECT_EQ(Describe(out), (std::vector<std::string>{"10.0.0.1:80/2", "10.0.0.2:90/1", "10.0.0.2:80/2"}));
    sel.UpdateAbleConnected(ServerAddrItem{Ip("10.0.0.2"), 80, SESSION_ADDR_UDP}, true);
    // A preferred address goes first.
    sel.SetPreferAddr(Ip("10.0.0.2"));
    ASSERT_TRUE(sel.ParseAndSortServer(link.c_str(), out, kAll, true));
    EXPECT_EQ(Describe(out), (std::vector<std::string>{"10.0.0.2:80/2", "10.0.0.2:90/1", "10.0.0.1:80/2"}));
    sel.SetPreferAddr(0);

    // After an hour the values are measured again.
    WBASELIB::TestClock::Advance(1000);
    sorting = SortAsync(link, true);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return net.PingCount() == 4; }));
    net.AnswerPing(Ip("10.0.0.1"), 5);
    net.AnswerPing(Ip("10.0.0.2"), 50);
    r = sorting.get();
    ASSERT_TRUE(r.first);
    EXPECT_EQ(Describe(r.second).front(), "10.0.0.1:80/2");
}

TEST_F(SelectorFixture, SessionPingRepliesMeasureServers) {
    net.DisablePing(true);  // only the session pings can answer
    ASSERT_TRUE(sel.Start());
    const uint32_t sock = sel.GetPingSocket();
    auto sorting = SortAsync("UDP:10.0.0.3:80;UDP:10.0.0.4:80;UDP:10.0.0.5:80", true);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return net.Sent().size() == 9; }));

    WBASELIB::TestClock::Advance(20);
    // Each reply echoes the stamp of the ping plus the given milliseconds, as if that ping had
    // been sent so much later.
    auto queue = [&](const char* ip, uint32_t later, uint8_t type, size_t size) {
        net.QueueEvent(sock, WNET_EVENT_UDP_RECV_COMPLETE, PingReply(ip, StampSentTo(ip) + later, type, size), Ip(ip),
                       80);
    };
    // Not a reply, and a reply of the wrong size: ignored.
    queue("10.0.0.3", 19, SESSION_PACKET_PING, 13);
    queue("10.0.0.3", 19, SESSION_PACKET_PING_REP, 14);
    queue("10.0.0.3", 5, SESSION_PACKET_PING_REP, 13);
    // A reply whose echoed time lies in the future is no answer.
    queue("10.0.0.4", 25, SESSION_PACKET_PING_REP, 13);
    queue("10.0.0.5", 13, SESSION_PACKET_PING_REP, 13);
    Deliver(sock);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return CachedValue("10.0.0.5") == 7; }));
    EXPECT_EQ(CachedValue("10.0.0.3"), 15u);
    // 10.0.0.4 has no value until its ping times out.
    EXPECT_EQ(sorting.wait_for(std::chrono::milliseconds(150)), std::future_status::timeout);
    AdvanceAndWake(CServerSelector::kPingTimeoutMs);
    auto r = sorting.get();
    ASSERT_TRUE(r.first);
    EXPECT_EQ(Describe(r.second), (std::vector<std::string>{"10.0.0.5:80/2", "10.0.0.3:80/2", "10.0.0.4:80/2"}));
    EXPECT_EQ(CachedValue("10.0.0.4"), CServerSelector::kPingTimeoutMs);
    EXPECT_EQ(net.Queued(sock), 0u);
    EXPECT_EQ(net.Freed(), 5u);
    EXPECT_EQ(sel.IgnoredDatagrams(), 3u);
}

TEST_F(SelectorFixture, SpoofedPingRepliesChangeNoRankingAndAreNotLoggedOneByOne) {
    sesstest::CaptureSessionLog log;
    net.DisablePing(true);
    ASSERT_TRUE(sel.Start());
    const uint32_t sock = sel.GetPingSocket();
    auto sorting = SortAsync("UDP:10.0.0.3:80;UDP:10.0.0.4:81", true);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return net.Sent().size() == 6; }));
    const uint32_t sent = WBASELIB::GetTickCount();
    const uint32_t stamp = StampSentTo("10.0.0.4");  // what 10.0.0.4 would echo
    WBASELIB::TestClock::Advance(100);
    const uint32_t now = WBASELIB::GetTickCount();

    // Each claims that 10.0.0.4 answered at once, which would put it first.
    const struct {
        const char* what;
        const char* inside;  // the address the reply names
        const char* from;
        uint16_t port;
        uint32_t echoed;
    } spoofs[] = {
        {"from another address", "10.0.0.4", "10.9.9.9", 81, stamp + 100},
        {"from the server's address but another port", "10.0.0.4", "10.0.0.4", 82, stamp + 100},
        {"from the other server, naming this one", "10.0.0.4", "10.0.0.3", 80, stamp + 100},
        {"from the server, naming the other one", "10.0.0.3", "10.0.0.4", 81, stamp + 100},
        {"echoing a time after now", "10.0.0.4", "10.0.0.4", 81, stamp + 101},
        {"echoing a time before the ping was sent", "10.0.0.4", "10.0.0.4", 81, stamp - 1},
        // Forged with the server's address and port as source by someone who never saw the
        // ping but knows the clock.
        {"echoing the tick count in place of the ping's stamp", "10.0.0.4", "10.0.0.4", 81, now},
        {"echoing the tick count at the ping", "10.0.0.4", "10.0.0.4", 81, sent},
    };
    constexpr int kFlood = 200;
    for (int round = 0; round < 2; ++round) {
        for (const auto& s : spoofs) {
            SCOPED_TRACE(s.what);
            for (int i = 0; i < kFlood; ++i)
                net.QueueEvent(sock, WNET_EVENT_UDP_RECV_COMPLETE,
                               PingReply(s.inside, s.echoed, SESSION_PACKET_PING_REP, 13), Ip(s.from), s.port);
        }
        Deliver(sock);
        ASSERT_TRUE(zmtest::WaitUntil([&] { return net.Queued(sock) == 0; }));
    }
    const uint64_t spoofed = 2 * kFlood * std::size(spoofs);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return sel.IgnoredDatagrams() == spoofed; }));
    EXPECT_TRUE(sel.GetPingCache().empty());

    // The servers' own replies: 10.0.0.3 took 30 ms, 10.0.0.4 took 50 ms.
    net.QueueEvent(sock, WNET_EVENT_UDP_RECV_COMPLETE,
                   PingReply("10.0.0.3", StampSentTo("10.0.0.3") + 70, SESSION_PACKET_PING_REP, 13), Ip("10.0.0.3"), 80);
    net.QueueEvent(sock, WNET_EVENT_UDP_RECV_COMPLETE, PingReply("10.0.0.4", stamp + 50, SESSION_PACKET_PING_REP, 13),
                   Ip("10.0.0.4"), 81);
    Deliver(sock);
    auto r = sorting.get();
    ASSERT_TRUE(r.first);
    EXPECT_EQ(Describe(r.second), (std::vector<std::string>{"10.0.0.3:80/2", "10.0.0.4:81/2"}));
    EXPECT_EQ(CachedValue("10.0.0.4"), 50u);

    // The two measured replies are logged; the 3200 dropped ones make one line, and the rest of
    // the count waits for the next period.
    EXPECT_EQ(log.Count("Session Ping IP"), 2);
    EXPECT_EQ(log.Count("dropped"), 1);
    EXPECT_EQ(log.Count("dropped 1600 datagrams"), 1);
    AdvanceAndWake(CServerSelector::kIgnoredLogPeriodMs);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return log.Count("dropped") == 2; }));
    EXPECT_EQ(log.Count("dropped 1600 datagrams"), 2);
    sel.Release();  // the selector's thread logs no more into the capture
}

TEST_F(SelectorFixture, ServersThatNeverAnswer) {
    ASSERT_TRUE(sel.Start());
    // Waiting for all: the silent server is ordered with the no-answer value.
    auto sorting = SortAsync("UDP:10.0.0.6:80;UDP:10.0.0.7:80", true);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return net.PingCount() == 2; }));
    net.AnswerPing(Ip("10.0.0.7"), 40);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return CachedValue("10.0.0.7") == 40; }));
    EXPECT_EQ(sorting.wait_for(std::chrono::milliseconds(150)), std::future_status::timeout);
    AdvanceAndWake(CServerSelector::kPingTimeoutMs);
    auto r = sorting.get();
    ASSERT_TRUE(r.first);
    EXPECT_EQ(Describe(r.second), (std::vector<std::string>{"10.0.0.7:80/2", "10.0.0.6:80/2"}));
    EXPECT_EQ(CachedValue("10.0.0.6"), CServerSelector::kPingTimeoutMs);

    // Not waiting for all: once no outstanding ping can beat the best known value, the
    // ordering is taken without the silent server.
    sorting = SortAsync("UDP:10.0.1.1:80;UDP:10.0.1.2:80", false);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return net.PingCount() == 4; }));
    net.AnswerPing(Ip("10.0.1.2"), 10);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return CachedValue("10.0.1.2") == 10; }));
    EXPECT_EQ(sorting.wait_for(std::chrono::milliseconds(150)), std::future_status::timeout);
    // The selector looks again within 100 ms; the silent server's ping is still far from its
    // time-out then.
    AdvanceAndWake(100);
    r = sorting.get();
    ASSERT_TRUE(r.first);
    EXPECT_EQ(Describe(r.second), (std::vector<std::string>{"10.0.1.2:80/2"}));
}

TEST_F(SelectorFixture, OrderingFailsInsteadOfHanging) {
    std::vector<ServerAddrItem> out;
    // Thread not started.
    EXPECT_FALSE(sel.ParseAndSortServer("UDP:10.0.0.1:80", out, kAll, true));
    EXPECT_FALSE(sel.ParseAndSortServer(nullptr, out, kAll, true));

    // The bound passes while a ping is outstanding.
    ASSERT_TRUE(sel.Start());
    constexpr uint32_t kBound = 300;
    sel.SetSortBound(kBound);
    auto sorting = SortAsync("UDP:10.0.2.1:80", true);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return net.PingCount() == 1; }));
    // The ordering may read the clock for its bound only after the ping went out: move the
    // clock on by the bound and give the ordering time to see it, again should it have read its
    // start late. The steps stay short of the ping's time-out, which would end the ordering
    // with a value instead.
    constexpr int kSteps = 6;
    static_assert(kSteps * kBound < CServerSelector::kPingTimeoutMs);
    for (int i = 0; i < kSteps; ++i) {
        WBASELIB::TestClock::Advance(kBound);
        if (sorting.wait_for(std::chrono::milliseconds(250)) == std::future_status::ready) break;
    }
    ASSERT_EQ(sorting.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    auto r = sorting.get();
    EXPECT_FALSE(r.first);
    EXPECT_TRUE(r.second.empty());
    // The next ordering is not ended early by anything the failed one left behind.
    sel.SetSortBound(CServerSelector::kDefaultSortBoundMs);
    sorting = SortAsync("UDP:10.0.2.1:80;UDP:10.0.2.2:80", true);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return net.PingCount() == 2; }));
    EXPECT_EQ(sorting.wait_for(std::chrono::milliseconds(150)), std::future_status::timeout);
    net.AnswerPing(Ip("10.0.2.1"), 3);
    net.AnswerPing(Ip("10.0.2.2"), 4);
    r = sorting.get();
    ASSERT_TRUE(r.first);
    EXPECT_EQ(r.second.size(), 2u);

    // A stopped selector gives a failure at once.
    sel.StopThread();
    EXPECT_FALSE(sel.ParseAndSortServer("UDP:10.0.0.1:80", out, kAll, true));
    // Released: no network any more.
    sel.Release();
    EXPECT_FALSE(sel.ParseAndSortServer("UDP:10.0.0.1:80", out, kAll, true));
}

TEST_F(SelectorFixture, PingSocketTakesTheFirstFreePort) {
    for (uint16_t p = 3000; p < 3003; ++p) net.FailUdpPort(p);
    ASSERT_TRUE(sel.Start());
    ASSERT_NE(sel.GetPingSocket(), 0u);
    EXPECT_EQ(net.Udp(sel.GetPingSocket()).port, 3003);
    const uint32_t sock = sel.GetPingSocket();
    sel.Release();
    EXPECT_EQ(sel.GetPingSocket(), 0u);
    EXPECT_EQ(net.UdpClosed(), (std::vector<uint32_t>{sock}));

    CServerSelector none;
    EXPECT_FALSE(none.Init(nullptr, &writer, &msgPool, nullptr));
    EXPECT_FALSE(none.Init(&net, nullptr, &msgPool, nullptr));
    EXPECT_FALSE(none.Init(&net, &writer, nullptr, nullptr));
}

}  // namespace
