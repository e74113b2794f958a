// First bytes of a new TCP connection on the session listener that are not session framing:
// the update check's frames ("UPDT", then a 32-bit little-endian length) put the length's low
// byte where a session packet keeps its type nibble, so a length of 0x10-0x1F reads as a
// session request and 0x40-0x4F as a reconnect request. Such a connection must still reach
// the raw application that registered its pattern (here the fake update server) and get its
// answer, not be refused and closed.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/framecore/sessionmanager/ManagerTestSupport.h"
#include "tests/peers/updateserver/FakeUpdateServer.h"
#include "tests/support/TestSupport.h"

using namespace zmtest;

namespace {

class RawFrameRoutingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(env.ok);
        mgr = std::make_unique<CWSessionManager>(&factory);
        ASSERT_EQ(mgr->StartWithParts(env.Net(), env.alloc, nullptr, false), S_OK);
        tcpPort = FreeTcpPort();
        ASSERT_NE(mgr->AddTcpListen2(kLoopback, tcpPort, false), 0u);
        update = std::make_unique<zmpeer::FakeUpdateServer>(mgr.get(), env.Net());
        ASSERT_TRUE(update->Start());
    }
    void TearDown() override {
        if (update) update->Stop();
        mgr->Stop();
        env.net->ReleaseNetwork();
        update.reset();
        mgr.reset();
    }

    NetworkAndPool env;
    FakeSessionFactory factory;
    std::unique_ptr<CWSessionManager> mgr;
    std::unique_ptr<zmpeer::FakeUpdateServer> update;
    uint16_t tcpPort = 0;
};

TEST_F(RawFrameRoutingTest, UpdateFramesReachTheUpdateServerWhateverTheirLength) {
    const std::string reply =
        zmpeer::FakeUpdateServer::Frame(zmpeer::FakeUpdateServer::Reply("2.0", "1.0", {"http://127.0.0.1/u"}));
    update->SetScript({{reply}});
    struct Case {
        const char* name;
        size_t frameLength;  // header included
    } cases[] = {
        {"length 0x28: no session type in the way", 0x28},
        {"length 0x10: reads as a session request", 0x10},
        {"length 0x13: a session request of version 3", 0x13},
        {"length 0x1F", 0x1F},
        {"length 0x43: reads as a reconnect request", 0x43},
        {"length 0x143: low byte 0x43 in a longer frame", 0x143},
        {"length 0x113: low byte 0x13 in a longer frame", 0x113},
    };
    std::vector<std::string> sent;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string frame = zmpeer::FakeUpdateServer::Frame(std::string(c.frameLength - 8, 'x'));
        auto conn = RawConn::Connect(tcpPort);
        ASSERT_TRUE(conn);
        ASSERT_TRUE(conn->Write(frame));
        sent.push_back(frame);
        EXPECT_EQ(conn->ReadExact(reply.size()).value_or("<closed>"), reply);
    }
    EXPECT_EQ(update->Requests(), sent);
    EXPECT_EQ(mgr->SessionCount(), 0u);
}

}  // namespace
