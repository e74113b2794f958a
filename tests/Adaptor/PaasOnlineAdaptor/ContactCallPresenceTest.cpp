// A contact call's invitation between two signed-in presence clients: two real "OnlineManager"
// components with their presence adaptors (caller 501, callee 502) against the fake signalling
// server, which passes invitations and answers between them as the service does. The whole app
// (data container, web bridge) exists once per process, so both sides here are the presence
// client alone.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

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

// One signed-in presence client and what its invitation streams told.
struct Client {
    IOnlineManager* manager = nullptr;
    std::shared_ptr<OnlineMgrAdaptor> onlineMgr;
    std::shared_ptr<PaasOnlineAdaptor> paas;
    std::shared_ptr<UserOnlineAdaptor> users;
    std::vector<zmplatform::rx::Disposable> subs;
    std::mutex lock;
    std::vector<std::string> events;
    bool online = false;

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
    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> g(lock);
        return events;
    }
};

class ContactCallPresenceTest : public ::testing::Test {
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
        ASSERT_NO_FATAL_FAILURE(SignIn(caller, 501, "dev-caller"));
        ASSERT_NO_FATAL_FAILURE(SignIn(callee, 502, "dev-callee"));
    }
    void TearDown() override {
        for (Client* c : {&caller, &callee}) {
            for (auto& d : c->subs) d.dispose();
            c->users.reset();
            c->paas.reset();
            c->onlineMgr.reset();
            if (c->manager != nullptr) {
                c->manager->Destroy();
                c->manager->Release();
            }
        }
        AppDelegateFlags::setShared(nullptr);
        if (web != nullptr) web->Release();
        wmultiavmp::CSessionExecutorCenter::GetInstance().Destroy();
        FWReleaseFrameWork();
        access.Stop();
        server.Stop();
        WBASELIB::TestClock::Uninstall();
        g_onlineLog.Bind(nullptr, 0);
    }

    void SignIn(Client& c, int64_t userId, const std::string& device) {
        ASSERT_EQ(S_OK, factory->CreateComponent(CLSID_OnlineManager, IID_OnlineManager, nullptr,
                                                 reinterpret_cast<void**>(&c.manager)));
        ASSERT_EQ(0, c.manager->Initialize(web));
        c.onlineMgr = OnlineMgrAdaptor::initWithOnlineMgr(c.manager);
        c.paas = c.onlineMgr->paasOnlineAdaptor();
        Client* client = &c;
        c.subs.push_back(c.paas->OnOnlineEvents.signal().subscribe([client](const std::tuple<>&) { client->Add("online"); }));
        auto p = std::make_shared<PaasLoginParamObj>();
        p->userId = userId;
        p->companyId = 9;
        p->bRegisterUser = true;
        p->mutexTerminal = "pc";
        p->terminalType = 13;
        p->deviceId = device;
        p->appId = "app1";
        p->token = "token-" + device;
        p->serverAddrLink = access.BaseUrl() + zmtest::kAccessPath;
        ASSERT_TRUE(c.paas->login(p, true));
        ASSERT_TRUE(c.WaitFor("online"));
        c.users = c.paas->userOnlineAdaptor();
        ASSERT_NE(nullptr, c.users);
        c.subs.push_back(c.users->OnInviteIncomeEvents.signal().subscribe(
            [client](const std::tuple<uint64_t, int64_t, std::shared_ptr<InviteDataObj>>& e) {
                const auto& data = std::get<2>(e);
                client->Add("income " + std::to_string(std::get<0>(e)) + " " + std::to_string(std::get<1>(e)) +
                            " code " + std::to_string(data ? data->inviteCode : -1) + " from " +
                            (data && data->inviter ? data->inviter->userName : std::string("?")));
            }));
        c.subs.push_back(c.users->OnInviteAcceptedEvents.signal().subscribe(
            [client](const std::tuple<int64_t, int64_t>& e) {
                client->Add("accepted " + std::to_string(std::get<0>(e)) + " " + std::to_string(std::get<1>(e)));
            }));
        c.subs.push_back(c.users->OnInviteRejectedEvents.signal().subscribe(
            [client](const std::tuple<int64_t, int64_t, uint64_t>& e) {
                client->Add("rejected " + std::to_string(std::get<0>(e)) + " " + std::to_string(std::get<1>(e)) +
                            " reason " + std::to_string(std::get<2>(e)));
            }));
        c.subs.push_back(c.users->OnAbandonInviteEvents.signal().subscribe(
            [client](const std::tuple<int64_t, int64_t, uint64_t>& e) {
                client->Add("abandoned " + std::to_string(std::get<0>(e)) + " " + std::to_string(std::get<1>(e)) +
                            " reason " + std::to_string(std::get<2>(e)));
            }));
    }

    // The caller invites the callee into meeting code 4242; the invite id.
    int64_t Call() {
        auto data = std::make_shared<InviteDataObj>();
        data->inviteCode = 4242;
        data->calloutType = 1;
        data->inviter->userId = 501;
        data->inviter->userName = "Alice";
        const int64_t id = caller.users->inviteUsersWithUserIds({502}, data);
        EXPECT_GT(id, 0);
        EXPECT_TRUE(callee.WaitFor("income 501 " + std::to_string(id) + " code 4242 from Alice"))
            << testing::PrintToString(callee.Events());
        return id;
    }

    zmpeer::HangGuard guard{std::chrono::seconds(120), "contact-call presence"};
    zmplatform::MainLoop loop;
    zmtest::CaptureLogMgr log;
    fwtest::TempHome home;
    zmpeer::SessionStack stack;
    zmpeer::FakeSignallingServer server{stack};
    zmtest::FakeWebApi access;
    IComponentFactory* factory = nullptr;
    webrequest::IWebRequest* web = nullptr;
    Client caller, callee;
};

TEST_F(ContactCallPresenceTest, TheCalleeHearsTheInvitationAndTheCallerHearsTheAnswer) {
    struct Case {
        const char* name;
        bool accept;
        std::string callerHears;  // after "<invite id>"
    };
    // A refusal and a busy callee look alike on the wire (the callee's client declines both).
    const Case cases[] = {{"accept", true, "accepted 502 "}, {"refuse", false, "rejected 502 "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t id = Call();
        ASSERT_TRUE(callee.users->acceptInviteWithInviterUserId(501, uint64_t(id), c.accept));
        const std::string heard = c.callerHears + std::to_string(id) + (c.accept ? "" : " reason 0");
        EXPECT_TRUE(caller.WaitFor(heard)) << testing::PrintToString(caller.Events());
    }
    // Nothing went back to the callee, nothing reached the caller as an invitation.
    for (const auto& e : callee.Events()) EXPECT_TRUE(e == "online" || e.rfind("income", 0) == 0) << e;
    for (const auto& e : caller.Events()) EXPECT_NE(0u, e.rfind("income", 0)) << e;
}

TEST_F(ContactCallPresenceTest, ACancelReachesTheCalleeWhoHasNotAnsweredAndAnAnswerAfterItGoesNowhere) {
    const int64_t id = Call();
    ASSERT_TRUE(caller.users->abandonInviteWithInviteId(uint64_t(id), {502}));
    // The withdrawal notice: reason 1.
    EXPECT_TRUE(callee.WaitFor("abandoned 501 " + std::to_string(id) + " reason 1"))
        << testing::PrintToString(callee.Events());
    // A late answer is dropped by the service: the caller hears no acceptance.
    callee.users->acceptInviteWithInviterUserId(501, uint64_t(id), true);
    ASSERT_TRUE(server.WaitForCount("GS", 14003, 1));
    // A second call afterwards still goes through, so the answer was handled (and dropped).
    const int64_t next = Call();
    ASSERT_TRUE(callee.users->acceptInviteWithInviterUserId(501, uint64_t(next), true));
    ASSERT_TRUE(caller.WaitFor("accepted 502 " + std::to_string(next)));
    for (const auto& e : caller.Events()) EXPECT_NE("accepted 502 " + std::to_string(id), e);
}

TEST_F(ContactCallPresenceTest, AScriptedCalleeAnswersAtOnceOrLetsItRing) {
    struct Case {
        zmpeer::FakeSignallingServer::CalleeAnswer answer;
        std::string heard;  // "" : nothing
    };
    const Case cases[] = {{zmpeer::FakeSignallingServer::CalleeAnswer::Accept, "accepted 777 "},
                          {zmpeer::FakeSignallingServer::CalleeAnswer::Refuse, "rejected 777 "},
                          {zmpeer::FakeSignallingServer::CalleeAnswer::Busy, "rejected 777 "},
                          {zmpeer::FakeSignallingServer::CalleeAnswer::Silent, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.answer));
        server.SetScriptedCallee("777", c.answer);
        auto data = std::make_shared<InviteDataObj>();
        data->inviteCode = 4242;
        const size_t before = caller.Events().size();
        const int64_t id = caller.users->inviteUsersWithUserIds({777}, data);
        ASSERT_GT(id, 0);
        if (!c.heard.empty()) {
            EXPECT_TRUE(caller.WaitFor(c.heard + std::to_string(id) + (c.heard[0] == 'r' ? " reason 0" : "")))
                << testing::PrintToString(caller.Events());
        } else {
            // Silent: the cancel is answered (14007) and the caller heard nothing in between.
            ASSERT_TRUE(caller.users->abandonInviteWithInviteId(uint64_t(id), {777}));
            ASSERT_TRUE(server.WaitForCount("GS", 14006, 1));
            EXPECT_EQ(before, caller.Events().size()) << testing::PrintToString(caller.Events());
        }
    }
    // An invitation to a user nobody plays reaches nobody.
    server.ForgetScriptedCallee("777");
    EXPECT_GT(caller.users->inviteUsersWithUserIds({888}, std::make_shared<InviteDataObj>()), 0);
    EXPECT_TRUE(server.WaitForCount("GS", 14000, 5));
    for (const auto& e : callee.Events()) EXPECT_EQ(std::string::npos, e.find("888")) << e;
}

}  // namespace
