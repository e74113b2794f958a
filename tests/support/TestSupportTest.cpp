#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>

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

TEST(TestSupport, FreePortsAreNonZero) {
    EXPECT_NE(FreeTcpPort(), 0);
    EXPECT_NE(FreeUdpPort(), 0);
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
