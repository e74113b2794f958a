// Ping service: reply parsing, waiting callers and cached figures on a stand-in descriptor,
// and real ICMP echo on loopback inside a network namespace of the test's own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "framecore/base/WTime.h"
#include "framecore/wnetwork/WNetworkDef.h"
#include "framecore/wnetwork/WPing.h"
#include "support/TestSupport.h"
#include "UdpTestUtil.h"

using namespace WNET_NETWORK;
using namespace wnettest;
namespace TestClock = WBASELIB::TestClock;

namespace {

// An echo reply as a raw ICMP socket delivers it: a 20-byte IP header, then the ICMP message.
std::string Reply(uint8_t type, uint16_t ident, uint32_t sentMs, size_t icmpLength = 44) {
    std::string p(20 + icmpLength, '\0');
    p[0] = 0x45;
    if (icmpLength > 0) p[20] = char(type);
    if (icmpLength >= 6) std::memcpy(&p[24], &ident, 2);
    if (icmpLength >= 12) std::memcpy(&p[28], &sentMs, 4);
    return p;
}

class PingPacketTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A datagram socket pair stands in for the ICMP socket: requests go nowhere, and the
        // test hands replies to ProcessPacket itself.
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, sv), 0);
        m_other = sv[1];
        ASSERT_TRUE(m_ping.StartWithSocket(sv[0], true));
        TestClock::Install(true);
    }
    void TearDown() override {
        m_ping.Stop();
        ::close(m_other);
        TestClock::Uninstall();
    }
    bool Feed(const std::string& p, uint32_t from) {
        return m_ping.ProcessPacket(reinterpret_cast<const uint8_t*>(p.data()), int32_t(p.size()), from);
    }

    CPing m_ping;
    int m_other = -1;
};

TEST_F(PingPacketTest, RepliesThatAreShortOfTheWrongKindOrForOthersAreIgnored) {
    NotifyProbe probe;
    WBASE_NOTIFY n = probe.Notify();
    const uint32_t host = inet_addr("127.0.0.2");
    ASSERT_EQ(m_ping.Ping(host, &n), 0u);
    const uint16_t id = m_ping.GetIdent();
    const uint32_t now = WBASELIB::timeGetTime();
    std::string badHeader = Reply(0, id, now);
    badHeader[0] = 0x41;  // header length 4 bytes: not an IP header
    struct Case {
        const char* name;
        std::string packet;
    } cases[] = {
        {"echo request", Reply(8, id, now)},
        {"unreachable", Reply(3, id, now)},
        {"other process", Reply(0, uint16_t(id + 1), now)},
        {"ICMP header only", Reply(0, id, now, 8)},
        {"no send time", Reply(0, id, now, 11)},
        {"IP header only", Reply(0, id, now, 0)},
        {"bad header length", badHeader},
        {"empty", std::string()},
    };
    for (const Case& c : cases) EXPECT_FALSE(Feed(c.packet, host)) << c.name;
    EXPECT_EQ(probe.count.load(), 0);
    uint32_t mn = 0, mx = 0, avg = 0;
    ASSERT_EQ(m_ping.GetPingResult(host, &mn, &mx, &avg), 0u);
    EXPECT_EQ(mn, kPingNoAnswer);
    EXPECT_EQ(mx, kPingNoAnswer);
    EXPECT_EQ(avg, kPingNoAnswer);
    EXPECT_EQ(m_ping.GetPingResult(inet_addr("127.0.0.3"), &mn, &mx, &avg), uint32_t(WNET_ERR_FAILED));
}

TEST_F(PingPacketTest, FirstReplyTellsEveryWaitingCallerOnceAndFiguresFollow) {
    NotifyProbe a, b, removed;
    WBASE_NOTIFY na = a.Notify(), nb = b.Notify(), nr = removed.Notify();
    const uint32_t host = inet_addr("127.0.0.2");
    ASSERT_EQ(m_ping.Ping(host, &na), 0u);
    ASSERT_EQ(m_ping.Ping(host, &nr), 0u);
    ASSERT_EQ(m_ping.Ping(host, &nb), 0u);
    EXPECT_EQ(m_ping.RemovePing(host, &nr), 0u);
    EXPECT_EQ(m_ping.RemovePing(host, nullptr), uint32_t(WNET_ERR_INVALID_PARAM));

    const uint32_t t0 = WBASELIB::timeGetTime();
    TestClock::Advance(30);
    ASSERT_TRUE(Feed(Reply(0, m_ping.GetIdent(), t0), host));
    EXPECT_EQ(a.count.load(), 1);
    EXPECT_EQ(b.count.load(), 1);
    EXPECT_EQ(removed.count.load(), 0);
    EXPECT_EQ(a.Seen()[0], std::make_pair(uint64_t(WNET_EVENT_PING_RESULT), int64_t(host)));
    TestClock::Advance(20);
    ASSERT_TRUE(Feed(Reply(0, m_ping.GetIdent(), t0), host));  // 50 ms
    ASSERT_TRUE(Feed(Reply(0, m_ping.GetIdent(), t0 + 30), host));  // 20 ms
    EXPECT_EQ(a.count.load(), 1);  // told once
    uint32_t mn = 0, mx = 0, avg = 0;
    ASSERT_EQ(m_ping.GetPingResult(host, &mn, &mx, &avg), 0u);
    EXPECT_EQ(mn, 20u);
    EXPECT_EQ(mx, 50u);
    EXPECT_EQ(avg, 33u);
    EXPECT_EQ(m_ping.GetPingResult(host, nullptr, nullptr, nullptr), 0u);

    // Under 15 s old: answered from memory at once.
    TestClock::Advance(10000);
    NotifyProbe c;
    WBASE_NOTIFY nc = c.Notify();
    ASSERT_EQ(m_ping.Ping(host, &nc), 0u);
    EXPECT_EQ(c.count.load(), 1);

    // Older: asks again; the figures stay until the next reply, which starts them afresh.
    TestClock::Advance(10000);
    ASSERT_EQ(m_ping.Ping(host, &nc), 0u);
    EXPECT_EQ(c.count.load(), 1);
    ASSERT_EQ(m_ping.GetPingResult(host, &mn, &mx, &avg), 0u);
    EXPECT_EQ(mx, 50u);
    const uint32_t t1 = WBASELIB::timeGetTime();
    TestClock::Advance(7);
    ASSERT_TRUE(Feed(Reply(0, m_ping.GetIdent(), t1), host));
    EXPECT_EQ(c.count.load(), 2);
    ASSERT_EQ(m_ping.GetPingResult(host, &mn, &mx, &avg), 0u);
    EXPECT_EQ(mn, 7u);
    EXPECT_EQ(mx, 7u);
    EXPECT_EQ(avg, 7u);
}

TEST(PingServiceTest, WithoutASocketEveryCallSaysSo) {
    CPing ping;
    NotifyProbe p;
    WBASE_NOTIFY n = p.Notify();
    uint32_t v;
    EXPECT_EQ(ping.Ping(inet_addr("127.0.0.1"), &n), uint32_t(WNET_ERR_NOT_INITIALIZED));
    EXPECT_EQ(ping.Ping(inet_addr("127.0.0.1"), nullptr), uint32_t(WNET_ERR_INVALID_PARAM));
    EXPECT_EQ(ping.GetPingResult(inet_addr("127.0.0.1"), &v, &v, &v), uint32_t(WNET_ERR_NOT_INITIALIZED));
    EXPECT_EQ(ping.RemovePing(inet_addr("127.0.0.1"), nullptr), uint32_t(WNET_ERR_INVALID_PARAM));
    EXPECT_EQ(ping.RemovePing(inet_addr("127.0.0.1"), &n), uint32_t(WNET_ERR_NOT_INITIALIZED));
    EXPECT_FALSE(ping.Start(0));  // no socket kind allowed
}

TEST(PingServiceTest, ChecksumOfAKnownMessage) {
    // An echo request whose checksum field already holds the right sum sums to zero.
    uint8_t m[8] = {8, 0, 0, 0, 0x12, 0x34, 0, 1};
    uint16_t sum = CPing::Checksum(m, sizeof m);
    std::memcpy(m + 2, &sum, 2);
    EXPECT_EQ(CPing::Checksum(m, sizeof m), 0);
    // An odd length counts the last byte as the low-order byte of a final word (in memory order).
    uint8_t odd[3] = {0x00, 0x00, 0x01};
    uint8_t even[4] = {0x00, 0x00, 0x01, 0x00};
    EXPECT_EQ(CPing::Checksum(odd, 3), CPing::Checksum(even, 4));
}

// ---------------------------------------------------------------------------------------
// Real ICMP echo on loopback, in a child process that moves into a network namespace of its
// own (nothing of the host's network settings is touched).
// ---------------------------------------------------------------------------------------

constexpr int kSkip = 77;

bool WriteFileText(const char* path, const std::string& text) {
    int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return ok;
}

// Moves the calling (single-threaded, forked) process into a fresh network namespace with the
// loopback interface up. False when the system does not allow it.
bool EnterPrivateNetwork() {
    if (unshare(CLONE_NEWNET) != 0) {
        uid_t uid = getuid();
        gid_t gid = getgid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
        WriteFileText("/proc/self/setgroups", "deny");
        if (!WriteFileText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !WriteFileText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return false;
    }
    int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) return false;
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ioctl(s, SIOCGIFFLAGS, &ifr) == 0;
    ifr.ifr_flags |= IFF_UP | IFF_RUNNING;
    up = up && ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
    ::close(s);
    return up;
}

// The child's checks; the exit code names the first one that failed (0 all passed).
int PingInNamespace(uint32_t kinds) {
    if (!EnterPrivateNetwork()) return kSkip;
    // Unprivileged ICMP datagram sockets for every group, in this namespace only.
    if ((kinds & WPING_SOCK_DGRAM) && !WriteFileText("/proc/sys/net/ipv4/ping_group_range", "0 2147483647"))
        return kSkip;
    CPing ping;
    if (!ping.Start(kinds)) return 1;
    if (ping.IsRaw() != ((kinds & WPING_SOCK_RAW) != 0)) return 2;
    NotifyProbe probe;
    WBASE_NOTIFY n = probe.Notify();
    const uint32_t lo = Loopback();
    if (ping.Ping(lo, &n) != 0) return 3;
    if (!zmtest::WaitUntil([&] { return probe.count.load() == 1; }, std::chrono::milliseconds(3000))) return 4;
    uint32_t mn = 0, mx = 0, avg = 0;
    if (ping.GetPingResult(lo, &mn, &mx, &avg) != 0) return 5;
    if (mn > mx || avg < mn || avg > mx || mx >= kPingNoAnswer) return 6;
    // A fresh result: the next request is answered from memory, before Ping returns.
    if (ping.Ping(lo, &n) != 0 || probe.count.load() != 2) return 7;
    // 20 s later: real requests again.
    TestClock::Install(false);
    TestClock::Advance(20000);
    if (ping.Ping(lo, &n) != 0) return 8;
    if (!zmtest::WaitUntil([&] { return probe.count.load() == 3; }, std::chrono::milliseconds(3000))) return 9;
    TestClock::Uninstall();
    ping.Stop();
    return 0;
}

class PingNamespaceTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(PingNamespaceTest, EchoOnLoopback) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(PingInNamespace(GetParam()));
    int status = 0;
    bool ended = zmtest::WaitUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, std::chrono::milliseconds(15000));
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the ping child did not finish";
    }
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kSkip) GTEST_SKIP() << "network namespaces are not allowed here; real ICMP not tested";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "check that failed in the child (see PingInNamespace)";
}

INSTANTIATE_TEST_SUITE_P(SocketKinds, PingNamespaceTest, ::testing::Values(uint32_t(WPING_SOCK_RAW), uint32_t(WPING_SOCK_DGRAM)),
                         [](const ::testing::TestParamInfo<uint32_t>& i) {
                             return std::string(i.param == WPING_SOCK_RAW ? "Raw" : "Datagram");
                         });

}  // namespace
