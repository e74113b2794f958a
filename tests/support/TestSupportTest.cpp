#include "support/TestSupport.h"

#include <gtest/gtest.h>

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
