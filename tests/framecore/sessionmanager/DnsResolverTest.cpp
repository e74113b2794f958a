// DNS resolver: the five-minute cache (on the test clock), refresh and removal, IPv4 out of an
// IPv6 answer, bounded lookups, and lookups that do not block each other. Names are answered by
// an injected lookup; only literal addresses reach the system resolver.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "framecore/base/WTime.h"
#include "framecore/sessionmanager/DNSResolver.h"
#include "tests/framecore/sessionmanager/FakeNetwork.h"
#include "tests/support/TestSupport.h"

using sesstest::Ip;

namespace {

// What the injected lookup answers, per name: an IPv4 text, an IPv6 text ("6:" prefix), "unix"
// for an answer of another family, or absent for "does not resolve". "slow.test" waits until
// released.
struct Script {
    std::mutex lock;
    std::condition_variable released;
    std::map<std::string, std::string> answers;
    std::map<std::string, int> calls;
    bool slowReleased = false;
    std::atomic<bool> slowEntered{false};
    std::atomic<int> active{0};  // lookups running now, also those a caller stopped waiting for
};
Script* g_script = nullptr;

bool ScriptedLookupLocked(const char* host, sockaddr_storage* out);

bool ScriptedLookup(const char* host, sockaddr_storage* out) {
    Script* script = g_script;
    script->active++;
    const bool ok = ScriptedLookupLocked(host, out);
    script->active--;
    return ok;
}

bool ScriptedLookupLocked(const char* host, sockaddr_storage* out) {
    std::unique_lock<std::mutex> g(g_script->lock);
    g_script->calls[host]++;
    if (std::string(host) == "slow.test") {
        g_script->slowEntered = true;
        g_script->released.wait_for(g, std::chrono::seconds(10), [] { return g_script->slowReleased; });
    }
    auto it = g_script->answers.find(host);
    if (it == g_script->answers.end()) return false;
    std::memset(out, 0, sizeof(*out));
    const std::string& a = it->second;
    if (a == "unix") {
        out->ss_family = AF_UNIX;
    } else if (a.rfind("6:", 0) == 0) {
        auto* s6 = reinterpret_cast<sockaddr_in6*>(out);
        s6->sin6_family = AF_INET6;
        inet_pton(AF_INET6, a.c_str() + 2, &s6->sin6_addr);
    } else {
        auto* s4 = reinterpret_cast<sockaddr_in*>(out);
        s4->sin_family = AF_INET;
        inet_pton(AF_INET, a.c_str(), &s4->sin_addr);
    }
    return true;
}

struct DnsFixture : ::testing::Test {
    Script script;
    DNSResolver dns;
    void SetUp() override {
        g_script = &script;
        dns.SetLookup(&ScriptedLookup);
    }
    void TearDown() override {
        {
            std::lock_guard<std::mutex> g(script.lock);
            script.slowReleased = true;
        }
        script.released.notify_all();
        // A lookup left behind by a time-out must finish before the script goes away.
        WBASELIB::Sleep(10);
        EXPECT_TRUE(zmtest::WaitUntil([&] { return script.active.load() == 0; }));
        if (WBASELIB::TestClock::Installed()) WBASELIB::TestClock::Uninstall();
    }
    void Answer(const std::string& name, const std::string& addr) {
        std::lock_guard<std::mutex> g(script.lock);
        script.answers[name] = addr;
    }
    void Forget(const std::string& name) {
        std::lock_guard<std::mutex> g(script.lock);
        script.answers.erase(name);
    }
    int Calls(const std::string& name) {
        std::lock_guard<std::mutex> g(script.lock);
        return script.calls[name];
    }
};

TEST_F(DnsFixture, AnswersComeFromTheCacheForFiveMinutes) {
    WBASELIB::TestClock::Install(true);
    Answer("a.test", "10.0.0.1");
    EXPECT_EQ(dns.GetDomainIP("a.test"), Ip("10.0.0.1"));
    Answer("a.test", "10.0.0.2");
    WBASELIB::TestClock::Advance(kDnsCacheLifeMs - 1);
    EXPECT_EQ(dns.GetDomainIP("a.test"), Ip("10.0.0.1"));
    EXPECT_EQ(Calls("a.test"), 1);
    // Names are compared exactly: another letter case is another name.
    EXPECT_EQ(dns.GetDomainIP("A.test"), kDnsUnresolved);

    WBASELIB::TestClock::Advance(1);
    EXPECT_EQ(dns.GetDomainIP("a.test"), Ip("10.0.0.2"));
    EXPECT_EQ(Calls("a.test"), 2);
    EXPECT_EQ(dns.CacheSize(), 1u);
}

TEST_F(DnsFixture, FailedRefreshDropsTheEntryAndTriesOnceMoreAsANewName) {
    WBASELIB::TestClock::Install(true);
    Answer("b.test", "10.0.0.7");
    EXPECT_EQ(dns.GetDomainIP("b.test"), Ip("10.0.0.7"));
    WBASELIB::TestClock::Advance(kDnsCacheLifeMs);
    Forget("b.test");
    EXPECT_EQ(dns.GetDomainIP("b.test"), kDnsUnresolved);
    EXPECT_EQ(Calls("b.test"), 3);  // first, refresh, fresh attempt
    EXPECT_EQ(dns.CacheSize(), 0u);
    // A name that does not resolve is not cached: the next call asks again.
    EXPECT_EQ(dns.GetDomainIP("b.test"), kDnsUnresolved);
    EXPECT_EQ(Calls("b.test"), 4);
    Answer("b.test", "10.0.0.8");
    EXPECT_EQ(dns.GetDomainIP("b.test"), Ip("10.0.0.8"));
    EXPECT_EQ(dns.CacheSize(), 1u);
}

TEST_F(DnsFixture, AddressOfEachAnswerFamily) {
    const struct {
        const char* name;
        const char* answer;
        uint32_t expect;
    } cases[] = {
        {"v4.test", "10.2.3.4", Ip("10.2.3.4")},
        {"nat64.test", "6:64:ff9b::a01:101", Ip("10.1.1.1")},
        {"other.test", "unix", kDnsUnresolved},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Answer(c.name, c.answer);
        EXPECT_EQ(dns.GetDomainIP(c.name), c.expect);
    }
    EXPECT_EQ(dns.GetDomainIP(nullptr), 0u);
    EXPECT_EQ(dns.GetDomainIP("nowhere.test"), kDnsUnresolved);
}

TEST_F(DnsFixture, LiteralAddressesThroughTheSystemResolver) {
    DNSResolver real;
    EXPECT_EQ(real.GetDomainIP("127.0.0.2"), Ip("127.0.0.2"));
    EXPECT_EQ(real.GetDomainIP("::ffff:127.0.0.3"), Ip("127.0.0.3"));
}

TEST_F(DnsFixture, ASlowNameBlocksNeitherOtherNamesNorABoundedCaller) {
    Answer("fast.test", "10.9.9.9");
    Answer("slow.test", "10.8.8.8");
    std::atomic<uint32_t> slowResult{0};
    std::thread slow([&] { slowResult = dns.GetDomainIP("slow.test"); });
    ASSERT_TRUE(zmtest::WaitUntil([&] { return script.slowEntered.load(); }));

    // Another name resolves while the slow lookup still runs.
    EXPECT_EQ(dns.GetDomainIP("fast.test"), Ip("10.9.9.9"));
    // A bounded caller of the slow name gives up after its time-out.
    const uint64_t t0 = WBASELIB::GetTickCount64();
    EXPECT_EQ(dns.GetDomainIP("slow.test", 50), kDnsUnresolved);
    const uint64_t took = WBASELIB::GetTickCount64() - t0;
    EXPECT_GE(took, 45u);
    EXPECT_LT(took, 2000u);
    EXPECT_EQ(slowResult.load(), 0u);

    // A second caller of the slow name joins the running lookup instead of starting another.
    std::atomic<uint32_t> joinedResult{0};
    std::thread joined([&] { joinedResult = dns.GetDomainIP("slow.test"); });
    WBASELIB::Sleep(20);

    {
        std::lock_guard<std::mutex> g(script.lock);
        script.slowReleased = true;
    }
    script.released.notify_all();
    slow.join();
    joined.join();
    EXPECT_EQ(slowResult.load(), Ip("10.8.8.8"));
    EXPECT_EQ(joinedResult.load(), Ip("10.8.8.8"));
    EXPECT_EQ(Calls("slow.test"), 1);
}

TEST_F(DnsFixture, SlowRefreshKeepsTheLastAddressForABoundedCaller) {
    WBASELIB::TestClock::Install(false);
    Answer("slow.test", "10.8.8.1");
    {
        std::lock_guard<std::mutex> g(script.lock);
        script.slowReleased = true;
    }
    EXPECT_EQ(dns.GetDomainIP("slow.test"), Ip("10.8.8.1"));
    {
        std::lock_guard<std::mutex> g(script.lock);
        script.slowReleased = false;
        script.answers["slow.test"] = "10.8.8.2";
    }
    WBASELIB::TestClock::Advance(kDnsCacheLifeMs);
    std::thread advance([&] {
        zmtest::WaitUntil([&] { return Calls("slow.test") == 2; });
        WBASELIB::TestClock::Advance(100);
    });
    EXPECT_EQ(dns.GetDomainIP("slow.test", 100), Ip("10.8.8.1"));
    advance.join();
    {
        std::lock_guard<std::mutex> g(script.lock);
        script.slowReleased = true;
    }
    script.released.notify_all();
    // Once the lookup answers, the next caller refreshes the entry.
    ASSERT_TRUE(zmtest::WaitUntil([&] { return script.active.load() == 0; }));
    EXPECT_EQ(dns.GetDomainIP("slow.test", 1000), Ip("10.8.8.2"));
}

TEST_F(DnsFixture, BatchTimeOutFollowsTheTestClock) {
    WBASELIB::TestClock::Install(false);
    Answer("slow.test", "10.8.8.8");
    Answer("c.test", "10.0.0.3");
    dns.GetDomainIP("c.test");  // cached: answered even after the budget is spent
    std::vector<DomainAddrItem> hosts(2);
    std::strcpy(hosts[0].szDomain, "slow.test");
    hosts[0].wPort = 80;
    hosts[0].wAddrType = SESSION_ADDR_TCP;
    std::strcpy(hosts[1].szDomain, "c.test");
    hosts[1].wPort = 81;
    hosts[1].wAddrType = SESSION_ADDR_TCP;
    std::vector<ServerAddrInner> list;
    std::thread advance([&] {
        zmtest::WaitUntil([&] { return script.slowEntered.load(); });
        WBASELIB::TestClock::Advance(60000);
    });
    dns.ResolvDomainIP(&hosts, &list, 60000);
    advance.join();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].dwIP, Ip("10.0.0.3"));
    EXPECT_EQ(list[0].wPort, 81);
}

TEST_F(DnsFixture, ResolvedHostsJoinTheListMarkedAsFromDomain) {
    Answer("one.test", "10.0.0.5");
    Answer("two.test", "10.0.0.5");
    Answer("three.test", "10.0.0.6");
    std::vector<ServerAddrInner> list(1);
    list[0].dwIP = Ip("10.0.0.5");
    list[0].wPort = 9000;
    list[0].wAddrType = SESSION_ADDR_TCP;

    std::vector<DomainAddrItem> hosts(4);
    const char* names[] = {"one.test", "two.test", "three.test", "none.test"};
    const uint16_t ports[] = {80, 80, 80, 80};
    for (int i = 0; i < 4; ++i) {
        std::strcpy(hosts[i].szDomain, names[i]);
        hosts[i].wPort = ports[i];
        hosts[i].wAddrType = SESSION_ADDR_UDP;
    }
    dns.ResolvDomainIP(&hosts, &list, 2000);
    ASSERT_EQ(list.size(), 3u);  // numeric entry, 10.0.0.5:80 once, 10.0.0.6:80
    EXPECT_EQ(list[0].fromDomain, 1);  // same address as a resolved name
    EXPECT_EQ(list[1].dwIP, Ip("10.0.0.5"));
    EXPECT_EQ(list[1].wPort, 80);
    EXPECT_EQ(list[1].fromDomain, 1);
    EXPECT_EQ(list[1].dwPingValue, kPingValueNone);
    EXPECT_EQ(list[2].dwIP, Ip("10.0.0.6"));

    dns.ResolvDomainIP(nullptr, &list, 2000);
    dns.ResolvDomainIP(&hosts, nullptr, 2000);
    EXPECT_EQ(list.size(), 3u);
}

}  // namespace
