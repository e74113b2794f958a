// The presence adaptors over the real "OnlineManager" component: the framework with its session
// manager on a frozen test clock, the fake signalling server and a fake access server on
// 127.0.0.1, as the component's own suite sets them up.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "Adaptor/PaasOnlineAdaptor/MeetingTunnelAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/OnlineMgrAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/PaasOnlineAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/UserOnlineAdaptor.h"
#include "Classes/records/AppShell.h"
#include "Classes/records/ClientConfigRecords.h"
#include "Classes/records/OnlineUserRecords.h"
#include "ZODudu/wmultiavmp/BaseSession.h"
#include "clientcommon/WebRequest/WebRequest.h"
#include "framecore/base/WTime.h"
#include "framecore/framework/FrameWorkDll.h"
#include "framecore/framework/startup/FWSessionManager.h"
#include "framecore/framework/startup/FrameWorkStartup.h"
#include "onlinemanager/IPaasOnline.h"
#include "onlinemanager/OnlineLog.h"
#include "onlinemanager/OnlineManager.h"
#include "peers/sessionserver/HangGuard.h"
#include "peers/sessionserver/SessionServer.h"
#include "peers/signalling/FakeSignallingServer.h"
#include "platform/MainLoop.h"
#include "support/CaptureLogMgr.h"
#include "support/TestSupport.h"
#include "tests/framecore/framework/FrameWorkTestSupport.h"
#include "tests/peers/webapi/FakeWebApi.h"

namespace {

using namespace onlinemanager;

class PaasOnlineEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_onlineLog.Bind(&log, zmtest::CaptureLogMgr::kLoggerId);
        WBASELIB::TestClock::Install(false);
        FWSetSessionManagerMaker(&FWMakeSessionManager);
        ASSERT_TRUE(stack.Ok());
        ASSERT_TRUE(server.Start());
        access.SetReply(zmtest::kAccessPath, {200, zmtest::AccessAnswerJson(0, server.AddrLink())});
        ASSERT_EQ(S_OK, FWInitFrameWorkFromPath(false, L"", home.WideLogDir().c_str(), &factory));
        ASSERT_EQ(S_OK, factory->CreateComponent(webrequest::CLSID_WebRequest, webrequest::IID_IWebRequest, nullptr,
                                                 reinterpret_cast<void**>(&web)));
        ASSERT_EQ(S_OK, web->Initialize(nullptr));
        ASSERT_EQ(S_OK, factory->CreateComponent(CLSID_OnlineManager, IID_OnlineManager, nullptr,
                                                 reinterpret_cast<void**>(&manager)));
        ASSERT_EQ(0, manager->Initialize(web));
        onlineMgr = OnlineMgrAdaptor::initWithOnlineMgr(manager);
        paas = onlineMgr->paasOnlineAdaptor();
        subs.push_back(paas->OnOnlineEvents.signal().subscribe([this](const std::tuple<>&) { Add("online"); }));
        subs.push_back(paas->OnOfflineEvents.signal().subscribe(
            [this](const std::tuple<uint64_t>& e) { Add("offline " + std::to_string(std::get<0>(e))); }));
    }
    void TearDown() override {
        for (auto& d : subs) d.dispose();
        AppDelegateFlags::setShared(nullptr);
        // The adaptors go before the component they registered with.
        paas.reset();
        onlineMgr.reset();
        if (manager != nullptr) {
            manager->Destroy();
            manager->Release();
        }
        if (web != nullptr) web->Release();
        wmultiavmp::CSessionExecutorCenter::GetInstance().Destroy();
        FWReleaseFrameWork();
        access.Stop();
        server.Stop();
        WBASELIB::TestClock::Uninstall();
        g_onlineLog.Bind(nullptr, 0);
    }

    std::shared_ptr<PaasLoginParamObj> Param(const std::string& address) const {
        auto p = std::make_shared<PaasLoginParamObj>();
        p->userId = 501;
        p->companyId = 9;
        p->bRegisterUser = true;
        p->mutexTerminal = "pc";
        p->terminalType = 13;
        p->deviceId = "dev-1";
        p->appId = "app1";
        p->token = "secret-token";
        p->serverAddrLink = address;
        return p;
    }
    void Add(const std::string& line) {
        std::lock_guard<std::mutex> g(lock);
        events.push_back(line);
    }
    bool WaitFor(const std::string& line) {
        return zmtest::WaitUntil([&] {
            std::lock_guard<std::mutex> g(lock);
            for (const auto& e : events)
                if (e == line) return true;
            return false;
        });
    }
    void LogIn() {
        ASSERT_TRUE(paas->login(Param(access.BaseUrl() + zmtest::kAccessPath), true));
        ASSERT_TRUE(WaitFor("online"));
        ASSERT_TRUE(server.WaitForCount("PS", 12119, 1));
    }

    zmpeer::HangGuard guard{std::chrono::seconds(120), "presence adaptors"};
    zmplatform::MainLoop loop;
    zmtest::CaptureLogMgr log;
    fwtest::TempHome home;
    zmpeer::SessionStack stack;
    zmpeer::FakeSignallingServer server{stack};
    zmtest::FakeWebApi access;
    IComponentFactory* factory = nullptr;
    webrequest::IWebRequest* web = nullptr;
    IOnlineManager* manager = nullptr;
    std::shared_ptr<OnlineMgrAdaptor> onlineMgr;
    std::shared_ptr<PaasOnlineAdaptor> paas;
    std::vector<zmplatform::rx::Disposable> subs;
    std::mutex lock;
    std::vector<std::string> events;
};

TEST_F(PaasOnlineEndToEndTest, ALoginGoesOnlineAndAConflictNamesTheOtherTerminalsStatus) {
    LogIn();
    EXPECT_EQ(uint64_t(PaasOnlineAdaptor::kPaasOnline), paas->currentPaasOnlineStatus());
    for (const auto& line : log.Lines()) EXPECT_EQ(std::string::npos, line.find("secret-token")) << line;

    struct Case {
        std::string otherStatus;
        bool inMeeting;
    };
    // The other terminal's text comes from the network: a long one does not fit the property
    // buffer and reads as no meeting.
    const Case cases[] = {{"1", true}, {"2", false}, {"abc", false}, {"1" + std::string(299, 'x'), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.otherStatus.substr(0, 8));
        {
            std::lock_guard<std::mutex> g(lock);
            events.clear();
        }
        server.SetLoginReply({1000010, "other-device", c.otherStatus, "{}"});
        ASSERT_TRUE(paas->login(Param(server.AddrLink()), false));
        ASSERT_TRUE(WaitFor("offline 36"));
        EXPECT_EQ(uint64_t(PaasOnlineAdaptor::kPaasOffline), paas->currentPaasOnlineStatus());
        EXPECT_EQ(c.inMeeting, paas->isOtherAccountInMeeting());
    }
}

TEST_F(PaasOnlineEndToEndTest, StatusQueriesAnswerInOrderAndTheOwnPresenceReachesTheServer) {
    LogIn();
    std::shared_ptr<UserOnlineAdaptor> users = paas->userOnlineAdaptor();
    std::vector<std::string> changed;
    std::mutex changedLock;
    subs.push_back(users->OnUserStatusChangedEvents.signal().subscribe([&](const std::tuple<UserIdList>& e) {
        std::lock_guard<std::mutex> g(changedLock);
        for (int64_t id : std::get<0>(e)) changed.push_back(std::to_string(id));
    }));
    server.Push(R"({"business":"PS","id":12123,"user_id":"7","operation":1,"mutex_type":"pc","custom_state":"1",)"
                R"("extend_info":""})");
    ASSERT_TRUE(zmtest::WaitUntil([&] {
        std::lock_guard<std::mutex> g(changedLock);
        return !changed.empty();
    }));

    std::vector<std::string> answers;
    subs.push_back(users->OnQueryUserStatusEvents.signal().subscribe(
        [&](const std::tuple<std::shared_ptr<UserOnlineInfoObj>>& e) {
            const auto& info = std::get<0>(e);
            answers.push_back(std::to_string(info->userId) + ":" + std::to_string(info->status) + ":" +
                              std::to_string(info->terminalInfos.size()) + (info->isInMeeting() ? ":in" : ""));
        }));
    EXPECT_EQ(1, users->queryUserStatusWithUserList({7, 8}));
    EXPECT_EQ((std::vector<std::string>{"7:1:1:in", "8:0:0"}), answers);

    users->setInMeeting();
    ASSERT_TRUE(server.WaitForCount("PS", 12006, 1));
    users->setOutMeeting();
    ASSERT_TRUE(server.WaitForCount("PS", 12006, 2));
    const auto sent = server.MessagesOf("PS", 12006);
    EXPECT_NE(std::string::npos, sent[0].text.find(R"("custom_state":"1")")) << sent[0].text;
    EXPECT_NE(std::string::npos, sent[1].text.find(R"("custom_state":"")")) << sent[1].text;
}

TEST_F(PaasOnlineEndToEndTest, AReconnectionOfThePlatformConnectionIsTrackedAndPublishesTheOwnPresenceAgain) {
    LogIn();
    AppDelegateFlags::shared()->isOnMeetingRoom = true;
    subs.push_back(paas->OnReadyReconnectEvents.signal().subscribe([this](const std::tuple<>&) { Add("ready"); }));
    subs.push_back(paas->OnReconnectStartEvents.signal().subscribe([this](const std::tuple<>&) {
        Add("start, status " + std::to_string(paas->currentPaasOnlineStatus()));
    }));
    subs.push_back(paas->OnReconnectSucessEvents.signal().subscribe([this](const std::tuple<>&) {
        Add("success, status " + std::to_string(paas->currentPaasOnlineStatus()));
    }));
    server.ClearMessages();
    server.DropAll();
    ASSERT_TRUE(server.WaitForOpenSessions(0));
    // The connection's one-second ticks notice the loss and reconnect (the strategy says go on).
    bool reconnected = false;
    for (int tick = 0; tick < 60 && !reconnected; ++tick) {
        WBASELIB::TestClock::Advance(1000);
        reconnected = zmtest::WaitUntil(
            [&] {
                std::lock_guard<std::mutex> g(lock);
                return std::find(events.begin(), events.end(), "success, status 1") != events.end();
            },
            std::chrono::milliseconds(300));
    }
    ASSERT_TRUE(reconnected);
    {
        std::lock_guard<std::mutex> g(lock);
        EXPECT_NE(events.end(), std::find(events.begin(), events.end(), "ready"));
        EXPECT_NE(events.end(), std::find(events.begin(), events.end(), "start, status 2"));
    }
    EXPECT_EQ(0, paas->reconnectFailCount());
    // The own presence goes out again from the main loop: in a meeting room, "1".
    ASSERT_TRUE(zmtest::WaitUntil([&] {
        loop.RunUntilIdle();
        return server.Count("PS", 12006) >= 1;
    }));
    const auto sent = server.MessagesOf("PS", 12006);
    EXPECT_NE(std::string::npos, sent[0].text.find(R"("custom_state":"1")")) << sent[0].text;
}

TEST_F(PaasOnlineEndToEndTest, AdaptorsStillHeldWhenTheComponentIsTornDownAnswerNeutrallyAndGoQuietly) {
    LogIn();
    std::shared_ptr<UserOnlineAdaptor> users = paas->userOnlineAdaptor();
    std::shared_ptr<MeetingTunnelAdaptor> tunnel = paas->meetingTunnelAdaptor();
    ASSERT_EQ(0, onlineMgr->destroy());
    // Their holders go on using them: nothing reaches the objects the component freed.
    EXPECT_FALSE(paas->login(Param(access.BaseUrl() + zmtest::kAccessPath), true));
    paas->relogin(true);
    paas->logout();
    paas->triggerNotify();
    std::string status = "kept";
    EXPECT_FALSE(paas->getConnectProperty(1, &status));
    EXPECT_EQ("kept", status);
    EXPECT_FALSE(paas->isOtherAccountInMeeting());
    EXPECT_EQ(0, users->queryUserStatusWithUserList({7}));
    EXPECT_FALSE(users->setSelfCustomInfoWithCustomInfo("1"));
    EXPECT_EQ(-1, users->inviteUsersWithUserIds({7}, std::make_shared<InviteDataObj>()));
    tunnel->leaveMeeting();
    // The next read makes an adaptor over what the component has now: nothing.
    std::shared_ptr<PaasOnlineAdaptor> fresh = onlineMgr->paasOnlineAdaptor();
    EXPECT_NE(paas, fresh);
    EXPECT_EQ(nullptr, fresh->paasOnline());
    // And they go without touching them either.
    users.reset();
    tunnel.reset();
    paas.reset();
}

}  // namespace
