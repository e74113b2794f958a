// The app's sign-in road to a running meeting, end to end on the loopback fakes: the container
// started through the data-container adaptor from a fixture bundle, the front service's stages
// one after the other as the sign-in screen runs them, the platform login through the
// container's real presence client to the fake signalling server, the join by room number into
// the fake room, then the meeting with a user coming and going. The test clock runs with real
// time; every wait is bounded and ends on an answer, never on a time-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <chrono>
#include <thread>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "Classes/records/ConfigChannelAdapter.h"
#include "Classes/records/ZMAppGlobalVariables.h"
#include "framecore/base/WTime.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/Adaptor/MeetingCoreAdaptor/RecordingRoomDelegate.h"
#include "tests/peers/frontchain/FrontChain.h"

namespace {

using Strings = std::vector<std::string>;
using zmpeer::FrontChain;

// Whether `want` appears in `got` in this order (other entries may come between).
bool InOrder(const Strings& got, const Strings& want) {
    auto at = got.begin();
    for (const std::string& w : want) {
        at = std::find(at, got.end(), w);
        if (at == got.end()) return false;
        ++at;
    }
    return true;
}

size_t CountOf(const Strings& got, const std::string& what) { return std::count(got.begin(), got.end(), what); }

class FrontChainTest : public ::testing::Test {
protected:
    void SetUp() override {
        WBASELIB::TestClock::Install(false);
        chain = std::make_unique<FrontChain>();
        chain->SetStageListener([this](const FrontChain::Stage& s) {
            stages.push_back(s.name + (s.ok ? "" : " failed: " + s.error));
        });
        std::string error;
        ASSERT_TRUE(chain->Start(&error)) << error;
    }
    void TearDown() override {
        chain.reset();
        WBASELIB::TestClock::Uninstall();
    }
    bool Told(const std::string& call) {
        return chain->Settle([&] { return CountOf(delegate->calls, call) > 0; });
    }

    std::unique_ptr<FrontChain> chain;
    Strings stages;
    std::shared_ptr<adaptortest::RecordingRoomDelegate> delegate = std::make_shared<adaptortest::RecordingRoomDelegate>();
};

TEST_F(FrontChainTest, AnAccountSignsInJoinsByNumberAndMeets) {
    ASSERT_TRUE(chain->SignIn()) << ::testing::PrintToString(stages);
    EXPECT_EQ((Strings{"entrance", "addresses", "features", "update check", "account login", "network features",
                       "platform identity",
                       "platform login", "join"}),
              stages);
    EXPECT_EQ(zmplatform::UserDefaults::standard().text(MeetingFrontService::kLastUserNameKey), "alice");
    // The device's and the company's features are in the channel.
    EXPECT_EQ(ConfigChannelAdapter::getInstance().localGet("front-chain.local"), std::optional<std::string>("1"));
    EXPECT_EQ(ConfigChannelAdapter::getInstance().get("zbp.login.enable"), std::optional<std::string>("True"));
    EXPECT_EQ(ZMAppGlobalVariables::shareInstance().loginUserId(), FrontChain::kAliceUserID);

    // The web fake, as centre, API and access server; the signalling fake behind the real
    // presence client; the entrance, front and room servers: each heard the road in order.
    EXPECT_TRUE(InOrder(chain->WebPaths(), {"/zmapi/servers/addresses", "/zmapi/features/local", "/zmapi/client/update",
                                            "/api/OAUTH_GET_TOKEN",
                                            "/api/INTERFACE_QUERY_USERINFO", "/zmapi/features/network",
                                            "/api/INTERFACE_QUERY_REGISTER_PAAS_AUTH_INFO", "/server/address"}))
        << ::testing::PrintToString(chain->WebPaths());
    const Strings signalling = chain->SignallingMessages();
    EXPECT_EQ(CountOf(signalling, "BASE 10000"), 1u) << ::testing::PrintToString(signalling);
    const Strings conf = chain->ConfCommands();
    EXPECT_TRUE(InOrder(conf, {"entrance 1000", "front 30000", "front 30004", "room 6501"}))
        << ::testing::PrintToString(conf);

    // The platform login carried the account's identity.
    const std::vector<zmpeer::FakeSignallingServer::Message> logins = chain->signalling->MessagesOf("BASE", 10000);
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_NE(logins[0].text.find("alice-token"), std::string::npos) << logins[0].text;
    EXPECT_NE(logins[0].text.find(std::to_string(FrontChain::kAliceUserID)), std::string::npos) << logins[0].text;

    // Into the meeting: a user the room server announces reaches the delegate, and so does
    // their leaving; the local user's leaving logs out of the room.
    ASSERT_TRUE(chain->StartMeeting(delegate));
    EXPECT_EQ(ConfDataContainerAdaptor::getInstance().getAppStep(), 4) << "in the main room";
    ASSERT_TRUE(chain->PushUserEnters(2002, "bob"));
    ASSERT_TRUE(Told("OnUserEnter u2002:bob")) << ::testing::PrintToString(delegate->calls);
    ASSERT_TRUE(chain->PushUserLeaves(2002));
    ASSERT_TRUE(Told("OnUserLeave 2002")) << ::testing::PrintToString(delegate->calls);
    ASSERT_TRUE(chain->LeaveMeeting());
    // The meeting's presence went over the platform: joined with the room, left with it.
    EXPECT_TRUE(InOrder(chain->SignallingMessages(), {"BASE 10000", "GS 14100", "GS 14102"}))
        << ::testing::PrintToString(chain->SignallingMessages());
    EXPECT_TRUE(InOrder(chain->ConfCommands(), {"room 6501", "room 6517", "room 6505"}))
        << ::testing::PrintToString(chain->ConfCommands());
}

TEST_F(FrontChainTest, AGuestIsVerifiedOnceAndJoinsWithThePlatformIdentity) {
    ASSERT_TRUE(chain->JoinAnonymously()) << ::testing::PrintToString(stages);
    EXPECT_EQ((Strings{"entrance", "addresses", "room sample info", "network features", "user verification", "platform identity",
                       "platform login", "join"}),
              stages);
    EXPECT_TRUE(InOrder(chain->WebPaths(), {"/zmapi/servers/addresses", "/api/INTERFACE_QUERY_MEETINGROOMINFO_NEW",
                                            "/zmapi/features/network", "/api/INTERFACE_QUERY_ANONYMOUS_PAAS_AUTH_INFO",
                                            "/server/address"}))
        << ::testing::PrintToString(chain->WebPaths());
    EXPECT_EQ(CountOf(chain->WebPaths(), "/api/OAUTH_GET_TOKEN"), 0u);
    const Strings conf = chain->ConfCommands();
    EXPECT_TRUE(InOrder(conf, {"entrance 1000", "front 30000", "front 30004", "room 6501"}))
        << ::testing::PrintToString(conf);
    EXPECT_EQ(CountOf(conf, "front 30000"), 1u) << "the join verifies no second time: " << ::testing::PrintToString(conf);
    const std::vector<zmpeer::FakeSignallingServer::Message> logins = chain->signalling->MessagesOf("BASE", 10000);
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_NE(logins[0].text.find("guest-token"), std::string::npos) << logins[0].text;
    // The verification's user id is the one the platform knows the guest by.
    EXPECT_EQ(chain->service->userInfoObj()->userId, FrontChain::kGuestUserID);
    EXPECT_NE(logins[0].text.find(std::to_string(FrontChain::kGuestUserID)), std::string::npos) << logins[0].text;

    ASSERT_TRUE(chain->StartMeeting(delegate));
    EXPECT_EQ(ConfDataContainerAdaptor::getInstance().getAppStep(), 4) << "in the main room";
    ASSERT_TRUE(chain->PushUserEnters(3003, "carol"));
    ASSERT_TRUE(Told("OnUserEnter u3003:carol")) << ::testing::PrintToString(delegate->calls);
    ASSERT_TRUE(chain->LeaveMeeting());
    EXPECT_TRUE(InOrder(chain->SignallingMessages(), {"BASE 10000", "GS 14100", "GS 14102"}))
        << ::testing::PrintToString(chain->SignallingMessages());
}

}  // namespace

namespace {

// A refusal anywhere along the road ends the stage that met it, with its error, and nothing after
// it runs; each road starts the container again.
TEST(FrontChainRefusals, EndTheStageThatMetThem) {
    struct Case {
        const char* what;
        std::function<void(FrontChain&)> arrange;
        std::string failedStage;
        std::string error;  // the stage's error, "<code> <text>" (the fixture bundle has no string tables)
        size_t roomLogins;  // 6501s the room server heard
    };
    const std::vector<Case> cases = {
        {"the platform refuses the presence login",
         [](FrontChain& c) { c.signalling->SetLoginReply({7, "", "", ""}); }, "platform login",
         "669 loginPaas_Error_301", 0},
        {"the front server knows no such room",
         [](FrontChain& c) { c.servers.front->SetReplies(30004, {zmpeer::RoomLoginReply("", 8473)}); }, "join",
         "668 Protocol_Error_8473", 0},
        {"the platform refuses the meeting's presence",
         [](FrontChain& c) { c.signalling->SetJoinReply({3}); }, "join", "668 Protocol_Error_4098", 1},
        {"the front server drops the session of the room lookup",
         [](FrontChain& c) { c.servers.front->SetReplies(30004, {zmpeer::FakeConfServer::kCloseSession}); }, "join",
         "668 RoomLoginFailedMsg", 0},
        // The room supports the platform but the company does not use it: the meeting's presence
        // goes to the room's media gateway, which takes the login and never answers. The join
        // gives up once the test clock passes its time-out.
        {"the media gateway never answers the meeting's presence",
         [](FrontChain& c) {
             c.web->SetReply("/zmapi/features/network", {200, R"({"result":[]})"});
             ASSERT_TRUE(c.RoomNamesGateway({0, "", 0, true}));
             // One step past the time-out once the gateway has the login, so that the
             // sessions' own keep-alive checks see no long silence.
             c.onPump = [&c, advanced = false]() mutable {
                 if (advanced || c.gateway->Count(8701) == 0) return;
                 advanced = true;
                 WBASELIB::TestClock::Advance(CConfDataContainer::kMeetingJoinTimeoutMs);
             };
         },
         "join", "668 Protocol_Error_4098", 1},
        {"the room server drops the session of the room login",
         [](FrontChain& c) { c.servers.room->SetReplies(6501, {zmpeer::FakeConfServer::kCloseSession}); }, "join", "668 RoomLoginFailedMsg",
         1},
    };
    WBASELIB::TestClock::Install(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Strings stages;
        FrontChain chain;
        chain.SetStageListener([&](const FrontChain::Stage& s) { stages.push_back(s.name + (s.ok ? "" : " failed: " + s.error)); });
        std::string error;
        ASSERT_TRUE(chain.Start(&error)) << error;
        c.arrange(chain);
        EXPECT_FALSE(chain.SignIn());
        ASSERT_FALSE(stages.empty());
        EXPECT_EQ(stages.back(), c.failedStage + " failed: " + c.error) << ::testing::PrintToString(stages);
        EXPECT_EQ(CountOf(chain.ConfCommands(), "room 6501"), c.roomLogins) << ::testing::PrintToString(chain.ConfCommands());
        if (chain.gateway) EXPECT_EQ(chain.gateway->Count(8701), 1u) << "the presence went to the gateway, once";
        chain.Finish();
    }
    WBASELIB::TestClock::Uninstall();
}

}  // namespace

namespace {

// What the web side answers on the road is outside input: an answer that is not a dictionary,
// has fields of the wrong type or is huge ends the stage that asked with a clear error, nothing
// after it runs, and the road can be finished and started again.
TEST(FrontChainRefusals, HostileWebAnswersEndTheStageThatAsked) {
    // Big, but under the web client's reply limit (a reply above it is refused before it is read,
    // which the web client's own suite shows): an 8-MiB answer takes longer than the request's
    // time-out to come over loopback under ThreadSanitizer on a loaded machine, and the stage then
    // fails on the time-out instead of on the answer. Its user id nests past the reader's 512.
    std::string huge = "{\"nCode\":1,\"userInfo\":{\"userName\":\"";
    huge.append(1u << 20, 'a');
    huge += "\",\"userId\":[";
    for (int i = 0; i < 20000; ++i) huge += "[[[1]]],";
    huge += std::string(1000, '[') + std::string(1000, ']') + "]}}";
    struct Case {
        const char* what;
        std::string path;
        std::string body;
        std::string failedStage;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"addresses: a list", "/zmapi/servers/addresses", "[1,2,3]", "addresses", "667 FetchServerAddrFailed"},
        {"addresses: result not a list", "/zmapi/servers/addresses", R"({"result":"x"})", "addresses", "667 FetchServerAddrFailed"},
        {"token: a bare string", "/api/OAUTH_GET_TOKEN", R"("access-1")", "account login", "669 Exeption_Error"},
        {"user info: a list", "/api/INTERFACE_QUERY_USERINFO", "[{\"nCode\":1}]", "platform login", "669 LoginFailedMsg"},
        {"user info: code as text, info as number", "/api/INTERFACE_QUERY_USERINFO",
         R"({"nCode":"1","userInfo":5})", "platform login", "669 LoginFailedMsg"},
        {"user info: huge and deep", "/api/INTERFACE_QUERY_USERINFO", huge, "platform login", "669 LoginFailedMsg"},
        {"user info: not JSON", "/api/INTERFACE_QUERY_USERINFO", "{\"nCode\":1,", "platform login", "669 LoginFailedMsg"},
        {"platform identity: result a list", "/api/INTERFACE_QUERY_REGISTER_PAAS_AUTH_INFO",
         R"({"nCode":1,"result":["front-chain","alice-token"]})", "platform login", "669 LoginFailedMsg"},
        {"platform identity: token a number", "/api/INTERFACE_QUERY_REGISTER_PAAS_AUTH_INFO",
         R"({"nCode":1,"result":{"appId":7,"token":8}})", "platform login", "669 LoginFailedMsg"},
        {"access server: not JSON", zmtest::kAccessPath, "<html>", "platform login", "669 loginPaas_Error_30"},
    };
    WBASELIB::TestClock::Install(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Strings stages;
        FrontChain chain;
        chain.SetStageListener([&](const FrontChain::Stage& s) { stages.push_back(s.name + (s.ok ? "" : " failed: " + s.error)); });
        std::string error;
        ASSERT_TRUE(chain.Start(&error)) << error;
        chain.web->SetReply(c.path, {200, c.body});
        EXPECT_FALSE(chain.SignIn());
        ASSERT_FALSE(stages.empty());
        EXPECT_EQ(stages.back(), c.failedStage + " failed: " + c.error) << ::testing::PrintToString(stages);
        EXPECT_EQ(CountOf(chain.ConfCommands(), "room 6501"), 0u);
        chain.Finish();
    }
    WBASELIB::TestClock::Uninstall();
}

}  // namespace

namespace {

// A web answer that never comes ends its stage with the request's own time-out once the clock
// passes it, instead of stalling the road; the answer let go afterwards changes nothing.
TEST(FrontChainRefusals, AWebAnswerThatNeverComesTimesItsStageOut) {
    struct Case {
        std::string path;
        std::string failedStage;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"/zmapi/servers/addresses", "addresses", "667 FetchServerAddrFailed"},
        {"/api/INTERFACE_QUERY_USERINFO", "network features", "673 TimeOutHint"},
        {"/api/INTERFACE_QUERY_REGISTER_PAAS_AUTH_INFO", "platform identity", "674 TimeOutHint"},
    };
    WBASELIB::TestClock::Install(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Strings stages;
        FrontChain chain;
        chain.SetStageListener([&](const FrontChain::Stage& s) { stages.push_back(s.name + (s.ok ? "" : " failed: " + s.error)); });
        std::string error;
        ASSERT_TRUE(chain.Start(&error)) << error;
        zmtest::ScriptedReply held{200, R"({"nCode":1})"};
        held.held = true;
        chain.web->SetReply(c.path, held);
        bool advanced = false;
        chain.onPump = [&] {
            if (!advanced && chain.web->Count(c.path) > 0) {
                advanced = true;
                WBASELIB::TestClock::Advance(static_cast<uint64_t>(MeetingFrontManager::kDefaultTimeOut * 1000) + 1000);
            }
        };
        EXPECT_FALSE(chain.SignIn());
        ASSERT_FALSE(stages.empty());
        EXPECT_EQ(stages.back(), c.failedStage + " failed: " + c.error) << ::testing::PrintToString(stages);
        const size_t stageCount = stages.size();
        const auto userId = ZMAppGlobalVariables::shareInstance().loginUserId();
        chain.onPump = nullptr;
        chain.web->ReleaseHeld();
        chain.Settle([&] { return chain.web->HeldAnswered() > 0; });
        for (int i = 0; i < 20; ++i) {
            chain.loop.RunUntilIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(stages.size(), stageCount);
        EXPECT_EQ(ZMAppGlobalVariables::shareInstance().loginUserId(), userId);
        chain.Finish();
    }
    WBASELIB::TestClock::Uninstall();
}

}  // namespace

