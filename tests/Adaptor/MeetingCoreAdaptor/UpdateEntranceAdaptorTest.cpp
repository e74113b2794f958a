// The update check and entrance request adaptors over the started data container: the check
// against the fake update server, the request against the fake conference server, each on a
// server-side session manager listening on 127.0.0.1.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/ClientUpdateAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/EntranceConfigAdaptor.h"
#include "Classes/records/ClientConfigRecords.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "platform/MainLoop.h"
#include "tests/Adaptor/MeetingCoreAdaptor/RecordingDelegate.h"
#include "tests/meetingcore/core/CoreTestLog.h"
#include "tests/peers/confroom/RoomRoad.h"
#include "tests/peers/confserver/FakeConfServer.h"
#include "tests/peers/updateserver/FakeUpdateServer.h"

namespace {

using adaptortest::RecordingDelegate;
using adaptortest::UpdateRecorder;
using zmpeer::FakeConfServer;
using zmpeer::FakeUpdateServer;
using Strings = std::vector<std::string>;

constexpr uint32_t kBoundMs = 20000;

class CoreRequests : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sides.StartContainer("<root><Version>3.2.1</Version><ProductID>ZMM003</ProductID>"
                                         "<EntranceSrvAppID>" +
                                         std::to_string(FakeConfServer::kDefaultAppId) +
                                         "</EntranceSrvAppID><DefaultServerList><Server>127.0.0.1</Server>"
                                         "</DefaultServerList></root>"));
        ASSERT_TRUE(sides.AddServer());
        update = std::make_unique<FakeUpdateServer>(sides.Server(), c.GetNetwork());
        ASSERT_TRUE(update->Start());
        conf = std::make_unique<FakeConfServer>(sides.Server());
        ASSERT_TRUE(conf->Start());
        LoginParam cached;
        cached.strLoginAddrLink = sides.Link();
        c.SetLoginInfoToCache(cached);
        login->strLoginAddrLink = sides.Link() + ";";
    }
    void TearDown() override { Finish(); }
    // Stops the fakes and the server sides, then releases the container.
    void Finish() {
        if (finished) return;
        finished = true;
        c.GetClientUpdate().Stop();
        update->Stop();
        conf->Stop();
        sides.StopServer();
        loop.RunUntilIdle();
        update.reset();
        conf.reset();
        c.SetLoginInfoToCache(LoginParam());
        sides.Finish();
    }

    template <class D>
    bool HeardOne(D& d) {
        return loop.RunUntil([&] { return !d.calls.empty(); }, kBoundMs);
    }

    coretest::CapturedDesktopLog log;
    zmpeer::ContainerSides sides;
    CConfDataContainer& c = sides.c;
    bool finished = false;
    zmplatform::MainLoop loop;
    std::unique_ptr<FakeUpdateServer> update;
    std::unique_ptr<FakeConfServer> conf;
    std::shared_ptr<LoginParamObj> login = std::make_shared<LoginParamObj>();
    std::shared_ptr<NetworkParamObj> network = std::make_shared<NetworkParamObj>();
};

// Each answer of the update server and what the delegate hears; the last reply's values are
// readable afterwards.
TEST_F(CoreRequests, TheUpdateCheckReportsEachAnswer) {
    auto heard = std::make_shared<UpdateRecorder>();
    ClientUpdateAdaptor adaptor;
    adaptor.initWithUICallback(heard);
    struct Case {
        const char* name;
        FakeUpdateServer::Script script;
        std::string heard;
    };
    const std::vector<Case> cases = {
        {"optional", {{FakeUpdateServer::Frame(FakeUpdateServer::Reply("4.0", "1.0", {"http://u/1", "http://u/2"}))}},
         "OnNeedUpdate 0 4.0 [http://u/1|http://u/2]"},
        {"forced", {{FakeUpdateServer::Frame(FakeUpdateServer::Reply("5.0", "4.0", {"http://u/5"}))}},
         "OnNeedUpdate 1 5.0 [http://u/5]"},
        {"current", {{FakeUpdateServer::Frame(FakeUpdateServer::Reply("3.2.1", "1.0", {}))}}, "OnNotNeedUpdate"},
        {"no answer", {{}, false, true}, "OnCheckUpdateFail 2"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        heard->calls.clear();
        update->SetScript(k.script);
        ASSERT_TRUE(adaptor.startUpdate(login.get(), network.get()));
        EXPECT_TRUE(heard->calls.empty());
        ASSERT_TRUE(HeardOne(*heard));
        loop.RunUntilIdle();
        EXPECT_EQ(heard->calls, Strings{k.heard});
    }
    // The values of the last reply that had them ("current"); the list is replaced.
    EXPECT_EQ(adaptor.getLastVersion(), "3.2.1");
    EXPECT_EQ(adaptor.getMinVersion(), "1.0");
    Strings urls = {"old", "older"};
    adaptor.getDownloadUrl(&urls);
    EXPECT_EQ(urls, Strings{});
}

// A missing record starts nothing; neither does an adaptor released before it was armed.
// getDownloadUrl without a list changes nothing; a list is replaced.
TEST_F(CoreRequests, TheUpdateCheckRefusesMissingRecords) {
    auto heard = std::make_shared<UpdateRecorder>();
    ClientUpdateAdaptor adaptor;
    EXPECT_FALSE(adaptor.startUpdate(login.get(), network.get()));
    adaptor.initWithUICallback(heard);
    EXPECT_FALSE(adaptor.startUpdate(nullptr, network.get()));
    EXPECT_FALSE(adaptor.startUpdate(login.get(), nullptr));
    EXPECT_EQ(c.GetClientUpdate().GetListener(), nullptr);
    loop.RunUntilIdle();
    EXPECT_EQ(update->Connections(), 0);

    update->SetScript({{FakeUpdateServer::Frame(FakeUpdateServer::Reply("4.0", "1.0", {"a", "b"}))}});
    ASSERT_TRUE(adaptor.startUpdate(login.get(), network.get()));
    ASSERT_TRUE(HeardOne(*heard));
    adaptor.getDownloadUrl(nullptr);
    Strings urls = {"x", "y", "z"};
    adaptor.getDownloadUrl(&urls);
    EXPECT_EQ(urls, (Strings{"a", "b"}));
}

// An adaptor released while its check waits for the server: the check stops, and no result
// reaches the freed notify. A check another adaptor started since is left running.
TEST_F(CoreRequests, ReleasingTheUpdateAdaptorStopsItsCheckOnly) {
    auto heard = std::make_shared<UpdateRecorder>();
    update->SetScript({});  // silent
    {
        ClientUpdateAdaptor adaptor;
        adaptor.initWithUICallback(heard);
        ASSERT_TRUE(adaptor.startUpdate(login.get(), network.get()));
        ASSERT_TRUE(loop.RunUntil([&] { return !update->Requests().empty(); }, kBoundMs));
    }
    EXPECT_EQ(c.GetClientUpdate().GetListener(), nullptr);

    // An older adaptor whose check a newer one replaced: releasing it leaves the newer check.
    auto olderHeard = std::make_shared<UpdateRecorder>();
    auto older = std::make_unique<ClientUpdateAdaptor>();
    older->initWithUICallback(olderHeard);
    ASSERT_TRUE(older->startUpdate(login.get(), network.get()));
    ClientUpdateAdaptor newer;
    newer.initWithUICallback(heard);
    update->SetScript({{FakeUpdateServer::Frame(FakeUpdateServer::Reply("3.2.1", "1.0", {}))}});
    ASSERT_TRUE(newer.startUpdate(login.get(), network.get()));
    older.reset();
    ASSERT_TRUE(HeardOne(*heard));
    loop.RunUntilIdle();
    EXPECT_EQ(heard->calls, Strings{"OnNotNeedUpdate"});
    EXPECT_TRUE(olderHeard->calls.empty());
}

// The entrance request: the reply's three texts (an empty version as an empty text), the
// failures with their codes.
TEST_F(CoreRequests, TheEntranceRequestReportsTheRepliesTexts) {
    EntranceConfigAdaptor adaptor;
    adaptor.initWithUICallback(std::make_shared<RecordingDelegate>());
    auto heard = std::make_shared<RecordingDelegate>();
    adaptor.setUICallback(heard);
    struct Case {
        const char* name;
        std::vector<std::string> replies;
        std::string heard;
    };
    const std::vector<Case> cases = {
        {"a whole reply",
         {"<cmd id=\"1100\"><PlatformType val=\"zm\"/><Version val=\"5.2\"/><ConfigCenterAddr val=\"http://127.0.0.1:8000\"/>"
          "</cmd>"},
         "OnEntranceConfigRep [zm] [5.2] [http://127.0.0.1:8000]"},
        {"no version", {"<cmd id=\"1100\"><PlatformType val=\"zm\"/><ConfigCenterAddr val=\"cc\"/></cmd>"},
         "OnEntranceConfigRep [zm] [] [cc]"},
        {"an empty version", {"<cmd id=\"1100\"><PlatformType val=\"zm\"/><Version val=\"\"/><ConfigCenterAddr val=\"cc\"/></cmd>"},
         "OnEntranceConfigRep [zm] [] [cc]"},
        {"no platform type", {"<cmd id=\"1100\"><ConfigCenterAddr val=\"cc\"/></cmd>"}, "OnEntranceConfigFailed -1"},
        {"the session closed", {FakeConfServer::kCloseSession}, "OnEntranceConfigFailed 4099"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        heard->calls.clear();
        conf->SetReplies(1000, k.replies);
        ASSERT_TRUE(adaptor.startRequestEntranceConfig());
        EXPECT_TRUE(heard->calls.empty());
        ASSERT_TRUE(HeardOne(*heard));
        loop.RunUntilIdle();
        EXPECT_EQ(heard->calls, Strings{k.heard});
        adaptor.requestEntranceConfigDone();
    }
    // The notify's own form: missing texts arrive empty.
    heard->calls.clear();
    adaptor.GetNotify()->OnEntranceConfigRep(nullptr, nullptr, "");
    EXPECT_EQ(heard->calls, Strings{"OnEntranceConfigRep [] [] []"});
}

// An entrance adaptor released while its request is under way cancels it: the reply that
// comes later reaches nobody. A request another adaptor started since is left, and the
// container's Release ends it.
TEST_F(CoreRequests, ReleasingTheEntranceAdaptorCancelsItsRequest) {
    auto heard = std::make_shared<RecordingDelegate>();
    conf->SetReplies(1000, {});
    {
        EntranceConfigAdaptor adaptor;
        adaptor.initWithUICallback(heard);
        ASSERT_TRUE(adaptor.startRequestEntranceConfig());
        ASSERT_TRUE(loop.RunUntil([&] { return !conf->Requests().empty(); }, kBoundMs));
    }
    EXPECT_EQ(c.GetEntranceConfig().GetListener(), nullptr);
    EXPECT_EQ(c.GetEntranceConfig().GetSessionID(), 0);
    loop.RunUntilIdle();
    EXPECT_TRUE(heard->calls.empty());

    // An older adaptor whose request a newer one replaced leaves the newer request when released.
    auto older = std::make_unique<EntranceConfigAdaptor>();
    older->initWithUICallback(heard);
    ASSERT_TRUE(older->startRequestEntranceConfig());
    EntranceConfigAdaptor running;
    running.initWithUICallback(heard);
    ASSERT_TRUE(running.startRequestEntranceConfig());
    older.reset();
    EXPECT_EQ(c.GetEntranceConfig().GetListener(), running.GetNotify());
    EXPECT_NE(c.GetEntranceConfig().GetSessionID(), 0);
    Finish();
    EXPECT_EQ(c.GetEntranceConfig().GetListener(), nullptr);
    EXPECT_EQ(c.GetEntranceConfig().GetSessionID(), 0);
}

// An adaptor released by its delegate from inside its own callback, for each kind of result:
// the check or request ends safely, and the next one works.
TEST_F(CoreRequests, AnAdaptorReleasedFromItsOwnCallbackEndsSafely) {
    const std::vector<FakeUpdateServer::Script> checks = {
        {{FakeUpdateServer::Frame(FakeUpdateServer::Reply("4.0", "1.0", {"http://u/1"}))}},
        {{FakeUpdateServer::Frame(FakeUpdateServer::Reply("3.2.1", "1.0", {}))}},
        {{}, false, true},
    };
    for (const FakeUpdateServer::Script& script : checks) {
        auto heard = std::make_shared<UpdateRecorder>();
        auto adaptor = std::make_unique<ClientUpdateAdaptor>();
        adaptor->initWithUICallback(heard);
        heard->after = [&adaptor](const std::string&) { adaptor.reset(); };
        update->SetScript(script);
        ASSERT_TRUE(adaptor->startUpdate(login.get(), network.get()));
        ASSERT_TRUE(loop.RunUntil([&] { return !adaptor; }, kBoundMs));
        loop.RunUntilIdle();
        EXPECT_EQ(heard->calls.size(), 1u);
        EXPECT_EQ(c.GetClientUpdate().GetListener(), nullptr);
    }

    const std::vector<std::vector<std::string>> requests = {
        {"<cmd id=\"1100\"><PlatformType val=\"zm\"/><Version val=\"5\"/><ConfigCenterAddr val=\"cc\"/></cmd>"},
        {"<cmd id=\"1100\"><Version val=\"5\"/></cmd>"},
        {FakeConfServer::kCloseSession},
    };
    for (const std::vector<std::string>& replies : requests) {
        auto heard = std::make_shared<RecordingDelegate>();
        auto adaptor = std::make_unique<EntranceConfigAdaptor>();
        adaptor->initWithUICallback(heard);
        heard->after = [&adaptor](const std::string&) { adaptor.reset(); };
        conf->SetReplies(1000, replies);
        ASSERT_TRUE(adaptor->startRequestEntranceConfig());
        ASSERT_TRUE(loop.RunUntil([&] { return !adaptor; }, kBoundMs));
        loop.RunUntilIdle();
        EXPECT_EQ(heard->calls.size(), 1u) << ::testing::PrintToString(heard->calls);
        EXPECT_EQ(c.GetEntranceConfig().GetListener(), nullptr);
        EXPECT_EQ(c.GetEntranceConfig().GetSessionID(), 0);
    }
}

}  // namespace
