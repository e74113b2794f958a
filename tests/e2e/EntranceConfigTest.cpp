// The entrance configuration request of the started data container against the fake
// conference server on a server-side session manager listening on 127.0.0.1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framecore/framework/IMemoryAllocator.h"
#include "framecore/framework/ITimerManager.h"
#include "framecore/sessionmanager/WSessionManager.h"
#include "framecore/sessionmanager/WSessionObject.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "meetingcore/core/EntranceConfig.h"
#include "platform/MainLoop.h"
#include "tests/peers/confserver/FakeConfServer.h"
#include "tests/e2e/ContainerServerSide.h"
#include "tests/support/TestSupport.h"

namespace {

using zmpeer::FakeConfServer;

class Listener : public IEntranceConfigNotify {
public:
    void OnEntranceConfigFailed(int reason) override { calls.push_back("failed " + std::to_string(reason)); }
    void OnEntranceConfigRep(const char* platform, const char* version, const char* addr,
                             const HostResolve& resolve) override {
        calls.push_back(std::string(platform) + " " + (version ? version : "(null)") + " " + addr + " " +
                        resolve.strHost);
    }
    std::vector<std::string> calls;
};

class EntranceConfigCheck : public ::testing::Test {
protected:
    void Begin(uint16_t appId) {
        ASSERT_NO_FATAL_FAILURE(side.Start("<root><EntranceSrvAppID>" + std::to_string(appId) +
                                           "</EntranceSrvAppID><Version>7.1.2</Version><TerminalType>2</TerminalType>"
                                           "<DefaultServerList><Server>127.0.0.1</Server>"
                                           "</DefaultServerList></root>"));
        LoginParam login;
        login.strLoginAddrLink = side.Link();
        c.SetLoginInfoToCache(login);
        conf = std::make_unique<FakeConfServer>(side.Server());
        ASSERT_TRUE(conf->Start());
    }
    void TearDown() override {
        entrance.Done();
        if (conf) conf->Stop();
        side.StopServer();
        conf.reset();
        c.SetLoginInfoToCache(LoginParam());
        side.Finish();
    }
    bool Heard(size_t n = 1) {
        return loop.RunUntil([&] { return listener.calls.size() >= n; }, 20000);
    }

    zmtest::ContainerServerSide side;
    CConfDataContainer& c = side.c;
    zmplatform::MainLoop loop;
    std::unique_ptr<FakeConfServer> conf;
    EntranceConfig entrance;
    Listener listener;
};

TEST_F(EntranceConfigCheck, RepliesAndFailuresReachTheListener) {
    Begin(FakeConfServer::kDefaultAppId);
    struct Case {
        const char* name;
        std::vector<std::string> replies;
        std::string heard;
    };
    const std::vector<Case> cases = {
        {"a whole reply",
         {"<cmd id=\"1100\"><PlatformType val=\"zm\"/><Version val=\"5.2\"/><ConfigCenterAddr val=\"http://127.0.0.1:8000\"/>"
          "<ConfigCenterResolve val=\"127.0.0.1:8000\"/></cmd>"},
         "zm 5.2 http://127.0.0.1:8000 127.0.0.1:8000"},
        {"no version", {"<cmd id=\"1100\"><PlatformType val=\"zm\"/><ConfigCenterAddr val=\"cc\"/></cmd>"}, "zm  cc cc"},
        {"no platform type", {"<cmd id=\"1100\"><Version val=\"5\"/><ConfigCenterAddr val=\"cc\"/></cmd>"}, "failed -1"},
        {"no configuration centre", {"<cmd id=\"1100\"><PlatformType val=\"zm\"/></cmd>"}, "failed -1"},
        {"the session closed", {FakeConfServer::kCloseSession}, "failed 4099"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        listener.calls.clear();
        conf->SetReplies(1000, k.replies);
        ASSERT_EQ(1, entrance.StartRequestEntranceConfig(&listener));
        ASSERT_TRUE(Heard());
        loop.RunUntil([] { return false; }, 50);
        EXPECT_EQ(listener.calls, std::vector<std::string>{k.heard});
        entrance.RequestEntranceConfigDone();
        EXPECT_EQ(0, entrance.GetSessionID());
    }
}

TEST_F(EntranceConfigCheck, ARefusedApplicationFailsTheSession) {
    Begin(FakeConfServer::kDefaultAppId + 1);
    ASSERT_EQ(1, entrance.StartRequestEntranceConfig(&listener));
    ASSERT_TRUE(Heard());
    EXPECT_EQ(listener.calls.front(), "failed 4098");
}

TEST_F(EntranceConfigCheck, ApplicationIdZeroFailsAtOnceWithoutASession) {
    Begin(0);
    EXPECT_EQ(0, entrance.StartRequestEntranceConfig(&listener));
    EXPECT_EQ(listener.calls, std::vector<std::string>{"failed 4098"});
    EXPECT_TRUE(conf->Sessions().empty());
}

TEST_F(EntranceConfigCheck, ASecondStartClosesTheFirstSessionAndDoneLeavesItIdle) {
    Begin(FakeConfServer::kDefaultAppId);
    conf->SetReplies(1000, {});
    ASSERT_EQ(1, entrance.StartRequestEntranceConfig(&listener));
    const uint16_t first = entrance.GetSessionID();
    ASSERT_TRUE(loop.RunUntil([&] { return conf->Received().size() == 1; }, 20000));
    ASSERT_EQ(1, entrance.StartRequestEntranceConfig(&listener));
    EXPECT_NE(0, entrance.GetSessionID());
    ASSERT_TRUE(loop.RunUntil([&] { return conf->Closed().size() == 1; }, 20000));
    EXPECT_EQ(conf->Sessions().front(), conf->Closed().front());
    EXPECT_NE(first, entrance.GetSessionID());
    ASSERT_TRUE(loop.RunUntil([&] { return conf->Received().size() == 2; }, 20000));
    entrance.RequestEntranceConfigDone();
    EXPECT_EQ(0, entrance.GetSessionID());
    ASSERT_TRUE(loop.RunUntil([&] { return conf->Closed().size() == 2; }, 20000));
    // Done without a session: still idle, and nothing reaches the listener any more.
    entrance.RequestEntranceConfigDone();
    loop.RunUntil([] { return false; }, 100);
    EXPECT_TRUE(listener.calls.empty());
}

// An entrance request made while a meeting runs: the request, with the client's terminal
// type, version and device id, goes on the entrance session, and what the meeting writes
// afterwards through the shared writer still goes on the meeting's session.
TEST_F(EntranceConfigCheck, TheRequestLeavesTheMeetingsWritesOnTheMeetingsSession) {
    Begin(FakeConfServer::kDefaultAppId);
    c.GetConfConfig()->SetDeviceID("dev-42");
    const auto [meeting, meetingSrv] = side.ConnectConference(*conf);
    ASSERT_NE(0, meetingSrv);
    c.GetMsgProcessor().SetSessionID(meeting);

    ASSERT_EQ(1, entrance.StartRequestEntranceConfig(&listener));
    ASSERT_TRUE(Heard());
    AudioChannel audio;
    audio.nOperation = 2;
    EXPECT_EQ(S_OK, c.GetMsgProcessor().WriteUserAudioInfo(FakeConfServer::kLocalUserID, audio));
    ASSERT_TRUE(loop.RunUntil([&] { return conf->Requests().size() == 2; }, 20000));

    const std::vector<FakeConfServer::Request> requests = conf->Requests();
    EXPECT_EQ(1000, requests[0].id);
    EXPECT_NE(meetingSrv, requests[0].session);
    for (const char* field :
         {"<TerminalType val=\"2\"", "<ClientVersion val=\"7.1.2\"", "<DeviceID val=\"dev-42\""})
        EXPECT_NE(std::string::npos, requests[0].text.find(field)) << field << " in " << requests[0].text;
    EXPECT_NE(1000, requests[1].id);
    EXPECT_EQ(meetingSrv, requests[1].session) << "the meeting's write went on the entrance session";
}

}  // namespace
