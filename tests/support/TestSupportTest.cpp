#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <set>
#include <sstream>

using namespace zmtest;

TEST(TestSupport, TempDirIsRemovedWithItsFiles) {
    std::filesystem::path kept;
    {
        TempDir dir;
        kept = dir.path();
        auto f = dir.WriteFile("a/b/c.txt", "hello");
        EXPECT_EQ(ReadFile(f), "hello");
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST(TestSupport, TcpPeerRunsItsScriptPerConnection) {
    RawTcpPeer peer([](RawConn& c) {
        auto hello = c.ReadExact(5);
        if (hello) c.Write("echo:" + *hello);
    });
    auto conn = RawConn::Connect(peer.port());
    ASSERT_TRUE(conn);
    ASSERT_TRUE(conn->Write("hello"));
    EXPECT_EQ(conn->ReadExact(10).value_or(""), "echo:hello");
    EXPECT_TRUE(conn->WaitClosed());
    EXPECT_EQ(peer.accepted(), 1);
}

TEST(TestSupport, ReadsAreBounded) {
    RawTcpPeer peer([](RawConn& c) { c.WaitClosed(std::chrono::milliseconds(2000)); });
    auto conn = RawConn::Connect(peer.port());
    ASSERT_TRUE(conn);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(conn->ReadExact(1, std::chrono::milliseconds(50)).has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
}

TEST(TestSupport, UdpPeersExchangeDatagrams) {
    RawUdpPeer a, b;
    ASSERT_NE(a.port(), 0);
    ASSERT_TRUE(a.SendTo("ping", b.port()));
    auto d = b.Receive();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->data, "ping");
    EXPECT_EQ(d->port, a.port());
    EXPECT_FALSE(b.Receive(std::chrono::milliseconds(20)).has_value());
}

TEST(TestSupport, FreePortSpanKeepsClearOfTheEphemeralRange) {
    const struct {
        const char* setting;
        uint16_t first, last;
    } cases[] = {
        {"32768\t60999\n", 20000, 32767},  // the usual setting
        {"50000 65000", 20000, 49999},
        {"20500 65000", 1024, 20499},        // too little room from 20000: below 20000
        {"10000 40000", 40001, 65535},       // above the range
        {"1024 65535", 0, 0},                // no room anywhere: the system picks
        {"", 20000, 32767},                  // unreadable: the kernel's default
        {"40000 30000", 20000, 32767},
        {"0 70000", 20000, 32767},
    };
    for (const auto& c : cases) {
        PortSpan s = TestPortSpan(c.setting);
        EXPECT_EQ(s.first, c.first) << c.setting;
        EXPECT_EQ(s.last, c.last) << c.setting;
    }
}

// Binds 127.0.0.1:port (listening for TCP); -1 when it cannot.
static int HoldPort(int type, uint16_t port) {
    int fd = ::socket(AF_INET, type, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || (type == SOCK_STREAM && ::listen(fd, 1) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TEST(TestSupport, FreePortsLieOutsideTheEphemeralRangeAndCanBeTaken) {
    std::ifstream in("/proc/sys/net/ipv4/ip_local_port_range");
    std::ostringstream setting;
    setting << in.rdbuf();
    unsigned low = 0, high = 0;
    std::istringstream(setting.str()) >> low >> high;
    const PortSpan span = TestPortSpan(setting.str());
    if (span.first == 0) GTEST_SKIP() << "the ephemeral range " << setting.str() << " leaves no room";
    for (int type : {SOCK_STREAM, SOCK_DGRAM}) {
        SCOPED_TRACE(type == SOCK_STREAM ? "TCP" : "UDP");
        std::set<uint16_t> seen;
        for (int i = 0; i < 20; i++) {
            const uint16_t port = type == SOCK_STREAM ? FreeTcpPort() : FreeUdpPort();
            EXPECT_GE(port, span.first);
            EXPECT_LE(port, span.last);
            EXPECT_TRUE(port < low || port > high) << port;
            EXPECT_TRUE(seen.insert(port).second) << port << " handed out twice";
            const int fd = HoldPort(type, port);
            EXPECT_GE(fd, 0) << port;
            if (fd >= 0) ::close(fd);
        }
    }
}

TEST(TestSupport, APortInUseIsPassedOver) {
    const PortSpan span = TestPortSpan(ReadFile("/proc/sys/net/ipv4/ip_local_port_range"));
    if (span.first == 0) GTEST_SKIP() << "no span of ports outside the ephemeral range";
    for (int type : {SOCK_STREAM, SOCK_DGRAM}) {
        SCOPED_TRACE(type == SOCK_STREAM ? "TCP" : "UDP");
        auto take = [type] { return type == SOCK_STREAM ? FreeTcpPort() : FreeUdpPort(); };
        const uint16_t before = take();
        // Holds the next ports of the walk, as another program would.
        std::set<uint16_t> held;
        std::vector<int> fds;
        for (uint16_t p = before + 1; p <= before + 3 && p <= span.last; p++) {
            const int fd = HoldPort(type, p);
            if (fd >= 0) {
                fds.push_back(fd);
                held.insert(p);
            }
        }
        const uint16_t port = take();
        EXPECT_NE(port, 0);
        EXPECT_EQ(held.count(port), 0u) << port << " is held";
        for (int fd : fds) ::close(fd);
    }
}

// A thread that runs is not taken for one that waits; one blocked in a wait is seen asleep.
TEST(TestSupport, AThreadIsSeenAsleepOnlyOnceItWaits) {
    std::atomic<int> tid{0};
    EXPECT_FALSE(WaitUntilAsleep(tid, std::chrono::milliseconds(20)));  // no id yet
    std::atomic<bool> spin{true};
    std::mutex mu;
    std::condition_variable cv;
    bool release = false;
    std::thread t([&] {
        tid = CurrentThreadId();
        while (spin.load()) {
        }
        std::unique_lock<std::mutex> lock(mu);
        cv.wait(lock, [&] { return release; });
    });
    EXPECT_FALSE(WaitUntilAsleep(tid, std::chrono::milliseconds(100)));
    spin = false;
    EXPECT_TRUE(WaitUntilAsleep(tid));
    {
        std::lock_guard<std::mutex> lock(mu);
        release = true;
    }
    cv.notify_one();
    t.join();
}
