// The presence component end to end: the framework started with its real session manager and
// timer service on a frozen test clock, "OnlineManager" and "WebRequest" made by the framework's
// factory, the fake signalling server and gateway on 127.0.0.1 and a fake access server.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ZODudu/wmultiavmp/BaseSession.h"
#include "ZODudu/wmultiavmp/zbp_port/IZbpConnection.h"
#include "clientcommon/WebRequest/WebRequest.h"
#include "framecore/base/WTime.h"
#include "framecore/framework/FrameWorkDll.h"
#include "framecore/framework/startup/FWSessionManager.h"
#include "framecore/framework/startup/FrameWorkStartup.h"
#include "onlinemanager/GwConnectionImp.h"
#include "onlinemanager/IPaasOnline.h"
#include "onlinemanager/IUserOnline.h"
#include "onlinemanager/OnlineLog.h"
#include "onlinemanager/OnlineManager.h"
#include "onlinemanager/OnlineManagerModule.h"
#include "onlinemanager/PaasOnlineImp.h"
#include "peers/sessionserver/HangGuard.h"
#include "peers/sessionserver/SessionServer.h"
#include "peers/signalling/FakeGateway.h"
#include "peers/signalling/FakeSignallingServer.h"
#include "support/CaptureLogMgr.h"
#include "support/TestSupport.h"
#include "tests/framecore/framework/FrameWorkTestSupport.h"
#include "tests/peers/webapi/FakeWebApi.h"

namespace {

using namespace onlinemanager;

constexpr uint16_t kGwApp = 7;
// {6B29FC40-CA47-1067-B31D-00DD010662DA}
constexpr _GUID kMeeting = {0x6B29FC40, 0xCA47, 0x1067, {0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA}};
constexpr char kMeetingGroup[] = "6b29fc40-ca47-1067-b31d-00dd010662da";

// Every event of the platform login and of one tunnel as a line, with the thread it came on.
class Recorder : public IPaasOnlineNotify, public IMeetingTunnelNotify {
public:
    void OnReadyReconnect(TunnelType t) override { Add("ready " + std::to_string(t)); }
    void OnReconnectStart(TunnelType t) override { Add("start " + std::to_string(t)); }
    void OnReconnectSucess(TunnelType t) override { Add("success " + std::to_string(t)); }
    void OnReconnectFail(TunnelType t, ErrCode c) override {
        Add("fail " + std::to_string(t) + " " + std::to_string(c));
    }
    void OnOnline() override { Add("online"); }
    void OnOffline(ErrCode c) override { Add("offline " + std::to_string(c)); }
    void OnReadyReconnect() override { Add("never"); }
    void OnReconnectStart() override { Add("never"); }
    void OnReconnectSucess() override { Add("never"); }
    void OnReconnectFail(ErrCode) override { Add("never"); }

    void OnTunnelStateChanged(ErrCode c) override { Add("tunnel " + std::to_string(c)); }
    void OnLeaveMeetingResult(ErrCode c) override { Add("left " + std::to_string(c)); }
    void OnMeetingUserJoined(uint32_t id) override { Add("member+ " + std::to_string(id)); }
    void OnMeetingUserLeaved(uint32_t id) override { Add("member- " + std::to_string(id)); }

    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_events;
    }
    void Clear() {
        std::lock_guard<std::mutex> g(m_lock);
        m_events.clear();
        m_threads.clear();
    }
    bool WaitFor(const std::string& line, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
        return zmtest::WaitUntil([&] { return Count(line) > 0; }, bound);
    }
    size_t Count(const std::string& line) {
        std::lock_guard<std::mutex> g(m_lock);
        size_t n = 0;
        for (const auto& e : m_events) n += e == line;
        return n;
    }
    std::thread::id ThreadOf(const std::string& line) {
        std::lock_guard<std::mutex> g(m_lock);
        for (size_t i = 0; i < m_events.size(); ++i)
            if (m_events[i] == line) return m_threads[i];
        return {};
    }

private:
    void Add(const std::string& line) {
        std::lock_guard<std::mutex> g(m_lock);
        m_events.push_back(line);
        m_threads.push_back(std::this_thread::get_id());
    }
    std::mutex m_lock;
    std::vector<std::string> m_events;
    std::vector<std::thread::id> m_threads;
};

class Strategy : public IReconnectionStrategy {
public:
    explicit Strategy(int32_t answer) : decision(answer) {}
    int32_t QueryReconnect() override {
        ++asked;
        return decision;
    }
    int32_t QueryRelogin() override { return 0; }
    std::atomic<int32_t> decision;
    std::atomic<int> asked{0};
};

class OnlineManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_onlineLog.Bind(&log, zmtest::CaptureLogMgr::kLoggerId);
        WBASELIB::TestClock::Install(false);
        FWSetSessionManagerMaker(&FWMakeSessionManager);
        ASSERT_TRUE(stack.Ok());
        ASSERT_TRUE(server.Start());
        ASSERT_TRUE(gateway.Start());
        access.SetReply(zmtest::kAccessPath, {200, zmtest::AccessAnswerJson(0, server.AddrLink())});
        ASSERT_EQ(S_OK, FWInitFrameWorkFromPath(false, L"", home.WideLogDir().c_str(), &factory));
        ASSERT_EQ(S_OK, factory->CreateComponent(webrequest::CLSID_WebRequest, webrequest::IID_IWebRequest, nullptr,
                                                 reinterpret_cast<void**>(&web)));
        ASSERT_EQ(S_OK, web->Initialize(nullptr));
        ASSERT_EQ(S_OK, factory->CreateComponent(CLSID_OnlineManager, IID_OnlineManager, nullptr,
                                                 reinterpret_cast<void**>(&manager)));
    }
    void TearDown() override {
        if (manager != nullptr) {
            manager->Destroy();
            manager->Release();
        }
        if (web != nullptr) web->Release();
        wmultiavmp::CSessionExecutorCenter::GetInstance().Destroy();
        FWReleaseFrameWork();
        access.Stop();
        gateway.Stop();
        server.Stop();
        WBASELIB::TestClock::Uninstall();
        g_onlineLog.Bind(nullptr, 0);
    }

    // Initialize with the web request (or none) and the platform login object.
    IPaasOnline* Paas(bool withWeb = true) {
        EXPECT_EQ(0, manager->Initialize(withWeb ? web : nullptr));
        IPaasOnline* paas = nullptr;
        EXPECT_EQ(S_OK, manager->GetPaasOnline(&paas));
        if (paas != nullptr) paas->AddNotify(&events);
        return paas;
    }
    onlinemanager::LoginParam Param(const std::string& address) const {
        onlinemanager::LoginParam p;
        p.userId = 501;
        p.companyId = 9;
        p.bRegisterUser = true;
        p.mutexTerminal = "pc";
        p.terminalType = zbmeeting::TerminalType(4);
        p.deviceId = "dev-1";
        p.appId = "app1";
        p.token = "secret-token";
        p.serverAddrLink = address;
        return p;
    }
    std::string AccessUrl() const { return access.BaseUrl() + zmtest::kAccessPath; }
    // Logged in through the access server.
    IPaasOnline* Online() {
        IPaasOnline* paas = Paas();
        if (paas == nullptr) return nullptr;
        EXPECT_TRUE(paas->Login(Param(AccessUrl()), true));
        EXPECT_TRUE(events.WaitFor("online"));
        EXPECT_TRUE(server.WaitForCount("PS", 12119, 1));
        return paas;
    }
    std::string Property(IPaasOnline* paas, ConnectProperty key) {
        char buffer[64] = {};
        return paas->GetConnectProperty(key, buffer, sizeof(buffer)) ? buffer : "(none)";
    }
    // One tick of the connections' one-second timers.
    void Tick() { WBASELIB::TestClock::Advance(1000); }
    // Ticks until the predicate holds.
    bool TickUntil(const std::function<bool()>& pred) {
        for (int i = 0; i < 30; ++i) {
            Tick();
            if (zmtest::WaitUntil(pred, std::chrono::milliseconds(300))) return true;
        }
        return false;
    }
    bool Logged(const std::string& text) {
        for (const auto& line : log.Lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    // The platform connection's public status (-1 without one).
    int32_t PlatformStatus() {
        IUnknown* connection = nullptr;
        const TunnelType saved = kTunnelPlatform;
        IMeetingTunnel* tunnel = nullptr;
        if (manager->GetMeetingTunnel(saved, &tunnel) != S_OK) return -1;
        if (manager->GetZbpConnectionForAVMP(&connection) != S_OK || connection == nullptr) return -1;
        return static_cast<avcore::IZbpConnection*>(connection)->GetCurrentStatus();
    }
    // The connection's session is gone and the tick has noticed it.
    // Now and then the session layer first tries to win the session back on its own and reports
    // it closed only when its time-out has passed on the clock: the server keeps dropping it and
    // the clock moves on until the connection is down (or its reconnection has begun).
    void DropPlatformSession() {
        for (int attempt = 0; attempt < 10; ++attempt) {
            server.DropAll();
            ASSERT_TRUE(server.WaitForOpenSessions(0));
            if (zmtest::WaitUntil([&] { return PlatformStatus() == 0 || !events.Events().empty(); },
                                  std::chrono::milliseconds(1000)))
                return;
            WBASELIB::TestClock::Advance(5000);
        }
        FAIL() << "the platform connection stays up, status " << PlatformStatus();
    }

    zmpeer::HangGuard guard{std::chrono::seconds(120), "presence component"};
    zmtest::CaptureLogMgr log;
    fwtest::TempHome home;
    zmpeer::SessionStack stack;
    zmpeer::FakeSignallingServer server{stack};
    zmpeer::FakeGateway gateway{stack, kGwApp};
    zmtest::FakeWebApi access;
    IComponentFactory* factory = nullptr;
    webrequest::IWebRequest* web = nullptr;
    IOnlineManager* manager = nullptr;
    Recorder events;
};

TEST_F(OnlineManagerTest, ALoginThroughTheAccessServerGoesOnlineAndAConflictOrAForcedLogoutGoesOffline) {
    IPaasOnline* paas = Online();
    ASSERT_NE(nullptr, paas);
    EXPECT_EQ("true", Property(paas, kPropertyOnline));
    const auto logins = server.MessagesOf("BASE", 10000);
    ASSERT_EQ(1u, logins.size());
    EXPECT_NE(std::string::npos, logins[0].text.find(R"("user_id":"501")"));
    EXPECT_NE(std::string::npos, logins[0].text.find(R"("company_id":"9")"));
    for (const auto& line : log.Lines()) EXPECT_EQ(std::string::npos, line.find("secret-token")) << line;

    // The server logs this client out: another terminal took the login.
    server.Push(R"({"business":"BASE","id":10004})");
    ASSERT_TRUE(events.WaitFor("offline 50002"));
    EXPECT_EQ("false", Property(paas, kPropertyOnline));

    // A login refused for a conflict names the other terminal.
    server.SetLoginReply({1000010, "other-device", "busy", "{}"});
    events.Clear();
    ASSERT_TRUE(paas->Login(Param(server.AddrLink()), false));
    ASSERT_TRUE(events.WaitFor("offline 36"));
    EXPECT_EQ((std::vector<std::string>{"offline 36"}), events.Events());
    EXPECT_EQ("false", Property(paas, kPropertyOnline));
    EXPECT_EQ("busy", Property(paas, kPropertyConflictCustom));
    EXPECT_EQ("other-device", Property(paas, kPropertyConflictDeviceId));

    // Property buffers: "false" needs 6 bytes.
    char buffer[8] = "xxxxxxx";
    EXPECT_FALSE(paas->GetConnectProperty(kPropertyOnline, buffer, 4));
    EXPECT_STREQ("xxxxxxx", buffer);
    EXPECT_FALSE(paas->GetConnectProperty(kPropertyOnline, buffer, 5));
    EXPECT_FALSE(paas->GetConnectProperty(kPropertyOnline, nullptr, 6));
    EXPECT_FALSE(paas->GetConnectProperty(kPropertyOnline, buffer, 0));
    EXPECT_TRUE(paas->GetConnectProperty(kPropertyOnline, buffer, 6));
    EXPECT_STREQ("false", buffer);
    EXPECT_FALSE(paas->GetConnectProperty(ConnectProperty(7), buffer, 8));
}

TEST_F(OnlineManagerTest, LoginInputsReloginAndAnnouncements) {
    IPaasOnline* paas = Paas(false);  // no web request: no HTTP client
    ASSERT_NE(nullptr, paas);
    EXPECT_FALSE(paas->Relogin(true));  // before any login
    EXPECT_FALSE(paas->Login(Param("HTTPS://127.0.0.1:1/server/address"), true));
    EXPECT_TRUE(Logged("Login online server address is HTTP protocel, but m_http_helper == nullptr."));
    onlinemanager::LoginParam noUser = Param(server.AddrLink());
    noUser.userId = 0;
    EXPECT_FALSE(paas->Login(noUser, true));
    EXPECT_FALSE(paas->Login(Param(""), true));
    EXPECT_EQ(0u, server.Count("BASE", 10000));

    // A session address needs no HTTP client.
    ASSERT_TRUE(paas->Login(Param(server.AddrLink()), true));
    ASSERT_TRUE(events.WaitFor("online"));
    EXPECT_TRUE(paas->Relogin(true));
    EXPECT_EQ(1u, server.Count("BASE", 10000));

    // The state announced again, on another thread.
    events.Clear();
    ASSERT_TRUE(paas->TriggerNotify());
    ASSERT_TRUE(events.WaitFor("online"));
    ASSERT_TRUE(paas->Logout());
    ASSERT_TRUE(events.WaitFor("offline 0"));
    ASSERT_TRUE(paas->TriggerNotify());
    ASSERT_TRUE(events.WaitFor("offline 30"));
    EXPECT_NE(std::this_thread::get_id(), events.ThreadOf("offline 30"));

    // Logged out: Relogin logs in again with the saved login.
    EXPECT_TRUE(paas->Relogin(false));
    ASSERT_TRUE(server.WaitForCount("BASE", 10000, 2));
    EXPECT_NE(std::string::npos, server.MessagesOf("BASE", 10000)[1].text.find(R"("user_id":"501")"));

    IUserOnline* users = nullptr;
    EXPECT_EQ(E_FAIL, paas->GetUserOnline(nullptr));
    EXPECT_EQ(S_OK, paas->GetUserOnline(&users));
    EXPECT_NE(nullptr, users);
    EXPECT_EQ(E_FAIL, paas->GetMeetingTunnel(nullptr));
}

struct StrategyCase {
    const char* name;
    int32_t answer;  // -1: no strategy
    std::vector<std::string> expected;
};

// One case per test: each starts from a fresh framework and a first login.
class StrategyTest : public OnlineManagerTest, public ::testing::WithParamInterface<StrategyCase> {};

TEST_P(StrategyTest, TheStrategyDecidesTheReconnectionOfThePlatformLogin) {
    const StrategyCase& c = GetParam();
    IPaasOnline* paas = Online();
    ASSERT_NE(nullptr, paas);
    Strategy strategy(c.answer);
    paas->SetReconnectionStrategy(c.answer < 0 ? nullptr : &strategy);
    events.Clear();
    server.ClearMessages();
    DropPlatformSession();
    ASSERT_TRUE(TickUntil([&] { return events.Events().size() >= c.expected.size(); }))
        << "status " << PlatformStatus() << ", asked " << strategy.asked;
    if (c.answer == 0) {
        // Asked again on later ticks; nothing more is reported.
        ASSERT_TRUE(TickUntil([&] { return strategy.asked >= 3; }));
    }
    ASSERT_TRUE(zmtest::WaitUntil([&] { return events.Events() == c.expected; })) << events.Events().size();
    if (c.answer == 1) EXPECT_TRUE(server.WaitForCount("PS", 12119, 1));
    if (c.answer != 1) EXPECT_EQ(0u, server.Count("BASE", 10000));
    // The strategy goes before the component: no tick may ask it afterwards.
    manager->Destroy();
}

INSTANTIATE_TEST_SUITE_P(Answers, StrategyTest,
                         ::testing::Values(StrategyCase{"none", -1, {"ready 1", "fail 1 50010", "offline 0"}},
                                           StrategyCase{"wait", 0, {"ready 1"}},
                                           StrategyCase{"reconnect", 1, {"ready 1", "start 1", "success 1"}}),
                         [](const ::testing::TestParamInfo<StrategyCase>& info) { return std::string(info.param.name); });

TEST_F(OnlineManagerTest, ThePlatformTunnelJoinsTheMeetingsGroupWhileOnline) {
    IPaasOnline* paas = Paas();
    ASSERT_NE(nullptr, paas);
    IMeetingTunnel* tunnel = nullptr;
    ASSERT_EQ(S_OK, manager->GetMeetingTunnel(kTunnelPlatform, &tunnel));
    ASSERT_NE(nullptr, tunnel);
    tunnel->AddNotify(&events);
    JoinData data;
    data.guidMeeting = kMeeting;
    EXPECT_FALSE(tunnel->JoinMeeting(data));  // not logged in
    EXPECT_TRUE(Logged("JoinMeeting failed, current not logged in."));
    EXPECT_FALSE(tunnel->LeaveMeeting());

    ASSERT_TRUE(paas->Login(Param(AccessUrl()), true));
    ASSERT_TRUE(events.WaitFor("online"));
    ASSERT_TRUE(tunnel->JoinMeeting(data));
    ASSERT_TRUE(events.WaitFor("tunnel 0"));
    const auto joins = server.MessagesOf("GS", 14100);
    ASSERT_EQ(1u, joins.size());
    EXPECT_NE(std::string::npos, joins[0].text.find(std::string(R"("group_id":")") + kMeetingGroup + "\""))
        << joins[0].text;

    // Members: a text that is no number is reported as 0.
    server.Push(R"({"business":"GS","id":14110,"user_id":"612"})");
    server.Push(R"({"business":"GS","id":14110,"user_id":"abc"})");
    server.Push(R"({"business":"GS","id":14111,"user_id":"612"})");
    ASSERT_TRUE(events.WaitFor("member- 612"));
    EXPECT_EQ(1u, events.Count("member+ 612"));
    EXPECT_EQ(1u, events.Count("member+ 0"));

    // The media component gets this tunnel's connection.
    IUnknown* connection = nullptr;
    ASSERT_EQ(S_OK, manager->GetZbpConnectionForAVMP(&connection));
    ASSERT_NE(nullptr, connection);
    EXPECT_STREQ(kMeetingGroup, static_cast<avcore::IZbpConnection*>(connection)->GetCurrentGroupId().c_str());

    ASSERT_TRUE(tunnel->LeaveMeeting());
    ASSERT_TRUE(events.WaitFor("left 0"));
    tunnel->RmvNotify(&events);
}

TEST_F(OnlineManagerTest, AReconnectionCutsOffAPendingJoinOnceAndRefusesNewJoins) {
    IPaasOnline* paas = Online();
    ASSERT_NE(nullptr, paas);
    IMeetingTunnel* tunnel = nullptr;
    ASSERT_EQ(S_OK, manager->GetMeetingTunnel(kTunnelPlatform, &tunnel));
    tunnel->AddNotify(&events);
    Strategy strategy(0);
    paas->SetReconnectionStrategy(&strategy);
    server.SetJoinReply({0, true});  // the join's result does not come yet
    JoinData data;
    data.guidMeeting = kMeeting;
    ASSERT_TRUE(tunnel->JoinMeeting(data));
    ASSERT_TRUE(server.WaitForCount("GS", 14100, 1));
    events.Clear();
    DropPlatformSession();
    ASSERT_TRUE(TickUntil([&] { return strategy.asked >= 2; }));
    EXPECT_EQ((std::vector<std::string>{"tunnel 50001", "ready 1"}), events.Events());
    // Reconnecting: not logged in for a join.
    EXPECT_FALSE(tunnel->JoinMeeting(data));

    // A join result that comes after the cut-off is still reported.
    auto* listener = dynamic_cast<avcore::IZbpConnectionListener*>(tunnel);
    ASSERT_NE(nullptr, listener);
    listener->OnJoinGroupResult(avcore::ZBP_PORT_OK);
    EXPECT_EQ(1u, events.Count("tunnel 0"));
    EXPECT_EQ(1u, events.Count("tunnel 50001"));
    tunnel->RmvNotify(&events);
    paas->SetReconnectionStrategy(nullptr);
}

TEST_F(OnlineManagerTest, TheGatewayTunnelLogsInAtTheGateway) {
    IPaasOnline* paas = Paas();
    ASSERT_NE(nullptr, paas);
    IMeetingTunnel* tunnel = nullptr;
    ASSERT_EQ(S_OK, manager->GetMeetingTunnel(kTunnelGateway, &tunnel));
    ASSERT_NE(nullptr, tunnel);
    tunnel->AddNotify(&events);
    auto* listener = dynamic_cast<avcore::IZbpConnectionListener*>(tunnel);
    ASSERT_NE(nullptr, listener);
    // No join yet: no reconnection, nothing reported.
    EXPECT_EQ(2, listener->OnReconnectStart());
    EXPECT_TRUE(events.Events().empty());
    // Member ids that are no number (or 0) are dropped with a line.
    listener->OnGroupUserJoined("abc");
    listener->OnGroupUserLeaved("0");
    EXPECT_TRUE(Logged("GwConnectionImp::OnGroupUserJoined param error."));
    EXPECT_TRUE(Logged("GwConnectionImp::OnGroupUserLeaved param error."));
    EXPECT_TRUE(events.Events().empty());

    JoinData data;
    data.guidMeeting = kMeeting;
    data.dwUserID = 501;
    data.dwCheckCode = 4242;
    data.wAppID = kGwApp;
    data.strSrvAddr = gateway.AddrLink();
    ASSERT_TRUE(tunnel->JoinMeeting(data));
    ASSERT_TRUE(events.WaitFor("tunnel 0"));
    ASSERT_TRUE(gateway.WaitForCount(8701, 1));
    EXPECT_EQ("501", gateway.CommandsOf(8701)[0].fields["FrontUserID"]) << gateway.CommandsOf(8701)[0].text;

    IUnknown* connection = nullptr;
    ASSERT_EQ(S_OK, manager->GetZbpConnectionForAVMP(&connection));
    ASSERT_NE(nullptr, connection);
    EXPECT_EQ(0, static_cast<avcore::IZbpConnection*>(connection)->GetServerType());

    // The gateway's reconnection reaches the platform login's listeners with tunnel type 2.
    EXPECT_EQ(1, listener->OnReconnectStart());
    listener->OnReconnectSucess();
    EXPECT_EQ((std::vector<std::string>{"tunnel 0", "ready 2", "start 2", "success 2"}), events.Events());
    listener->OnGroupUserJoined("77");
    EXPECT_EQ(1u, events.Count("member+ 77"));

    ASSERT_TRUE(tunnel->LeaveMeeting());
    tunnel->RmvNotify(&events);
}

TEST_F(OnlineManagerTest, TheMediaConnectionFollowsTheTunnelChosenLast) {
    ASSERT_EQ(0, manager->Initialize(web));
    IUnknown* connection = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(E_FAIL, manager->GetZbpConnectionForAVMP(&connection));
    EXPECT_EQ(nullptr, connection);
    EXPECT_TRUE(Logged("[error] You must first call GetMeetingTunnel(&ptr) and ptr->JoinMeeting()."));
    EXPECT_EQ(1, manager->GetZbpConnectionForAVMP(nullptr));

    IMeetingTunnel* gatewayTunnel = nullptr;
    ASSERT_EQ(S_OK, manager->GetMeetingTunnel(kTunnelGateway, &gatewayTunnel));
    IUnknown* gatewayConnection = nullptr;
    ASSERT_EQ(S_OK, manager->GetZbpConnectionForAVMP(&gatewayConnection));
    ASSERT_NE(nullptr, gatewayConnection);

    IMeetingTunnel* platformTunnel = nullptr;
    ASSERT_EQ(S_OK, manager->GetMeetingTunnel(kTunnelPlatform, &platformTunnel));
    EXPECT_NE(gatewayTunnel, platformTunnel);
    IUnknown* platformConnection = nullptr;
    ASSERT_EQ(S_OK, manager->GetZbpConnectionForAVMP(&platformConnection));
    EXPECT_NE(gatewayConnection, platformConnection);

    // Any other type hands out the gateway tunnel, but no connection for the media.
    IMeetingTunnel* other = nullptr;
    ASSERT_EQ(S_OK, manager->GetMeetingTunnel(TunnelType(5), &other));
    EXPECT_EQ(gatewayTunnel, other);
    EXPECT_EQ(E_FAIL, manager->GetZbpConnectionForAVMP(&connection));
    EXPECT_EQ(1, manager->GetMeetingTunnel(kTunnelGateway, nullptr));
    EXPECT_EQ(1, manager->GetPaasOnline(nullptr));

    // Initialize again keeps what it made; Destroy lets it start over.
    ASSERT_EQ(0, manager->Initialize(web));
    IMeetingTunnel* again = nullptr;
    ASSERT_EQ(S_OK, manager->GetMeetingTunnel(kTunnelGateway, &again));
    EXPECT_EQ(gatewayTunnel, again);
    ASSERT_EQ(0, manager->Destroy());
    IPaasOnline* paas = reinterpret_cast<IPaasOnline*>(8);
    EXPECT_EQ(0, manager->GetPaasOnline(&paas));
    EXPECT_EQ(reinterpret_cast<IPaasOnline*>(8), paas);
    EXPECT_EQ(1, manager->GetMeetingTunnel(kTunnelPlatform, &again));
    ASSERT_EQ(0, manager->Initialize(web));
    EXPECT_EQ(0, manager->GetPaasOnline(&paas));
    EXPECT_NE(reinterpret_cast<IPaasOnline*>(8), paas);
}

TEST_F(OnlineManagerTest, TheBridgeReadsThePropertiesWhileTheConnectionChangesThem) {
    IPaasOnline* paas = Online();
    ASSERT_NE(nullptr, paas);
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        char buffer[64];
        while (!stop) {
            for (int key = 0; key < 3; ++key) paas->GetConnectProperty(ConnectProperty(key), buffer, sizeof(buffer));
            ++reads;
        }
    });
    server.SetLoginReply({0, "other-device", "busy", "{}"});
    for (int round = 0; round < 5; ++round) {
        events.Clear();
        server.Push(R"({"business":"BASE","id":10004})");
        ASSERT_TRUE(events.WaitFor("offline 50002"));
        ASSERT_TRUE(paas->Login(Param(server.AddrLink()), true));
        ASSERT_TRUE(events.WaitFor("online"));
    }
    EXPECT_TRUE(zmtest::WaitUntil([&] { return reads > 0; }));
    stop = true;
    reader.join();
    EXPECT_EQ("true", Property(paas, kPropertyOnline));
}

// A factory that makes no component.
class RefusingFactory : public IComponentFactory {
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT CreateComponent(REFCLSID, REFIID, IUnknown*, void** ppv) override {
        if (ppv != nullptr) *ppv = nullptr;
        return static_cast<HRESULT>(0x80040154);
    }
    HRESULT EnumCategory(REFGUID, PFN_EnumCallback, uint64_t) override { return E_FAIL; }
};

TEST_F(OnlineManagerTest, ModuleEntriesAndAComponentWithoutFactoryOrConnections) {
    ComponentDll table{};
    table.cbSize = 32;
    EXPECT_EQ(E_FAIL, ZMDll_OnlineManager(&table));
    EXPECT_EQ(nullptr, table.CreateComponent);
    EXPECT_EQ(E_POINTER, ZMDll_OnlineManager(nullptr));
    table.cbSize = COMPONENTDLL_MODULE_SIZE;
    ASSERT_EQ(S_OK, ZMDll_OnlineManager(&table));
    const ComponentTemplate* templates = nullptr;
    int32_t count = 0;
    ASSERT_EQ(S_OK, table.GetComponentObject(&templates, &count));
    ASSERT_EQ(1, count);
    EXPECT_STREQ("OnlineManager", templates[0].m_pszName);
    uint32_t version = 0, classes = 0, flags = 5;
    EXPECT_EQ(S_OK, table.GetInfo(&version, &classes, &flags));
    EXPECT_EQ(0x1000001u, version);
    EXPECT_EQ(1u, classes);
    EXPECT_EQ(0u, flags);

    // No factory: nothing is made, and an object made without one answers 1 to everything.
    int32_t hr = S_OK;
    EXPECT_EQ(nullptr, OnlineManager::CreateInstance(nullptr, nullptr, &hr));
    EXPECT_EQ(E_FAIL, hr);
    EXPECT_EQ(nullptr, OnlineManager::CreateInstance(nullptr, factory, nullptr));
    {
        OnlineManager lonely(nullptr, nullptr);
        IPaasOnline* paas = nullptr;
        IMeetingTunnel* tunnel = nullptr;
        IUnknown* connection = nullptr;
        EXPECT_EQ(1, lonely.Initialize(web));
        EXPECT_EQ(1, lonely.GetPaasOnline(&paas));
        EXPECT_EQ(1, lonely.GetMeetingTunnel(kTunnelGateway, &tunnel));
        EXPECT_EQ(1, lonely.GetZbpConnectionForAVMP(&connection));
        EXPECT_EQ(1, lonely.Destroy());
    }

    // Connections that cannot be made: Initialize returns the factory's result.
    RefusingFactory refusing;
    FRAMEWORKSDK::INonDelegatingUnknown* made = OnlineManager::CreateInstance(nullptr, &refusing, &hr);
    ASSERT_EQ(S_OK, hr);
    IOnlineManager* broken = nullptr;
    ASSERT_EQ(S_OK, made->NonDelegatingQueryInterface(IID_OnlineManager, reinterpret_cast<void**>(&broken)));
    EXPECT_EQ(static_cast<HRESULT>(0x80040154), broken->Initialize(web));
    EXPECT_TRUE(Logged("OnlineManager::Initialize Create Zbp Connection Component Fail."));
    IPaasOnline* paas = nullptr;
    EXPECT_EQ(0, broken->GetPaasOnline(&paas));
    EXPECT_EQ(nullptr, paas);
    EXPECT_EQ(0, broken->Destroy());
    broken->Release();
}

}  // namespace
