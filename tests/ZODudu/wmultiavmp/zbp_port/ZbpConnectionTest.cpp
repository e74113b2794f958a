// The signalling connection end to end against the fake signalling server on 127.0.0.1: login
// through an access server or directly, groups, the reader, bad input.
#include "ConnectionFixture.h"

#include <functional>
#include <utility>

#include <rapidjson/document.h>

#include "ZODudu/wmultiavmp/WMultiAVMPModule.h"
#include "ZODudu/wmultiavmp/zbp_port/ZbpCpProtocol.h"
#include "tests/ZODudu/wmultiavmp/SendRecorder.h"

namespace zbptest {
namespace {

using Conn = zbp_port::ZbpConnectionImpl;
constexpr HRESULT kInvalidArg = HRESULT(0x80070057);
constexpr HRESULT kPointer = HRESULT(0x80004003);
constexpr HRESULT kFail = HRESULT(0x80004005);

class ZbpConnectionTest : public ConnectionFixture {};

TEST_F(ZbpConnectionTest, LoginThroughAnAccessServerWalksEveryStatusAndSendsTheLoginRequest) {
    ASSERT_EQ(S_OK, LoginTo(AccessUrl()));
    ASSERT_TRUE(listener.WaitFor("login 0"));
    EXPECT_EQ(2, conn->GetCurrentStatus());
    ASSERT_EQ(avcore::ZBP_PORT_OK, conn->JoinGroup("g1"));
    ASSERT_TRUE(listener.WaitFor("join 0"));
    EXPECT_EQ(3, conn->GetCurrentStatus());
    EXPECT_STREQ("g1", conn->GetCurrentGroupId().c_str());
    EXPECT_EQ((std::vector<std::string>{"CONN_STATUS_ACCESSQUERYING", "CONN_STATUS_CP_CONNECTING",
                                        "CONN_STATUS_CP_CONNECTED", "CONN_STATUS_LOGINED", "CONN_STATUS_GROUPJOING",
                                        "CONN_STATUS_GROUPJOINED"}),
              StatusTrail());
    ASSERT_EQ(1u, access.Count(zmtest::kAccessPath));

    const auto login = server.MessagesOf("BASE", 10000);
    ASSERT_EQ(1u, login.size());
    EXPECT_EQ(R"({"business":"BASE","id":10000,"app_id":"app1","token":"secret-token","user_id":"user7",)"
              R"("protocol_version":"0.0.2","company_id":"com9","mutex_type":"pc","extend_info":"ext",)"
              R"("force_login":1,"registered_user":1,"os_type":"ios","client_guid":"dev-guid"})",
              login[0].text);
    EXPECT_EQ(R"({"business":"GS","id":14100,"group_id":"g1"})", server.MessagesOf("GS", 14100).at(0).text);
    EXPECT_EQ(1000u, timers.Interval());

    // The leave reply returns to logged in.
    EXPECT_EQ(S_OK, conn->LeaveGroup());
    ASSERT_TRUE(listener.WaitFor("leave 0"));
    EXPECT_EQ(Conn::CONN_STATUS_LOGINED, conn->GetInternalStatus());
    EXPECT_EQ((std::vector<std::string>{"login 0", "join 0", "leave 0"}), listener.Events());
}

TEST_F(ZbpConnectionTest, LogLinesMaskTheTokens) {
    LoggedIn();
    server.Push(R"({"business":"SS","id":1,"publish_token":"pub-secret","subscribe_token" : "sub\"secret"})");
    ASSERT_TRUE(zmtest::WaitUntil([&] { return log.Count("not process data:") > 0; }));
    bool sentMasked = false;
    for (const auto& line : log.Lines()) {
        EXPECT_EQ(std::string::npos, line.find("secret")) << line;
        sentMasked = sentMasked || line.find(R"("token":"***")") != std::string::npos;
    }
    EXPECT_TRUE(sentMasked);
    const std::string text = R"({"token":"a\\\"b","publish_token":"","subscribe_token":"c","x":"token"})";
    EXPECT_EQ(R"({"token":"***","publish_token":"***","subscribe_token":"***","x":"token"})",
              zbp_port::MaskSecretValues(text.data(), text.size()));
}

TEST_F(ZbpConnectionTest, ADirectAddressSkipsTheAccessQuery) {
    LoggedIn();
    EXPECT_EQ((std::vector<std::string>{"CONN_STATUS_CP_CONNECTING", "CONN_STATUS_CP_CONNECTED", "CONN_STATUS_LOGINED"}),
              StatusTrail());
    EXPECT_EQ(0u, access.Count(zmtest::kAccessPath));
    EXPECT_EQ(server.AddrLink(), std::string(conn->GetServerAddr().c_str()));
    EXPECT_STREQ("user7", conn->GetCurrentUserId().c_str());
    EXPECT_EQ(2, conn->GetServerType());
    EXPECT_EQ(1, conn->GetGwApplicationId());
}

TEST_F(ZbpConnectionTest, BadLoginArgumentsLeaveTheRunningConnectionAlone) {
    LoggedIn();
    const std::string longId(512, 'u');
    struct Case {
        const char* app;
        const char* token;
        const char* user;
    };
    const Case cases[] = {{"app1", "", "user7"},  {"app1", nullptr, "user7"}, {"", "t", "user7"},
                          {"app1", "t", ""},      {"app1", "t", nullptr},     {"app1", "t", longId.c_str()},
                          {longId.c_str(), "t", "user7"}};
    for (const auto& c : cases) {
        EXPECT_EQ(kInvalidArg, conn->Login(server.AddrLink().c_str(), &http, c.app, c.token, "d", "c", c.user, "m",
                                           "e", false, false));
    }
    EXPECT_EQ(Conn::CONN_STATUS_LOGINED, conn->GetInternalStatus());
    EXPECT_EQ(1u, server.Count("BASE", 10000));
    EXPECT_EQ(0u, server.Count("BASE", 10002));
    EXPECT_EQ((std::vector<std::string>{"login 0"}), listener.Events());

    // A null address logs out first.
    EXPECT_EQ(kPointer, conn->Login(nullptr, &http, "app1", "t", "d", "c", "user7", "m", "e", false, false));
    EXPECT_EQ((std::vector<std::string>{"login 0", "logout 0"}), listener.Events());
    EXPECT_EQ(0, conn->GetCurrentStatus());
    EXPECT_FALSE(timers.Running());
}

TEST_F(ZbpConnectionTest, AnAccessUrlWithoutAnHttpClientOrAnEmptyAddressWithoutASettingFails) {
    EXPECT_EQ(kFail, conn->Login(AccessUrl().c_str(), nullptr, "app1", "t", "d", "c", "user7", "m", "e", false, false));
    EXPECT_EQ(1, log.Count("http client is null"));
    EXPECT_EQ(kFail, LoginTo(""));
    EXPECT_EQ(0, conn->GetCurrentStatus());
    EXPECT_TRUE(listener.Events().empty());

    // The access URL for an empty address is a setting.
    conn->SetDefaultAccessUrl(AccessUrl());
    ASSERT_EQ(S_OK, LoginTo(""));
    ASSERT_TRUE(listener.WaitFor("login 0"));
}

TEST_F(ZbpConnectionTest, OnlyTheLoginRequestGoesOutBeforeTheLoginReply) {
    server.SetLoginReply({0, "", "", "", true});
    ASSERT_EQ(S_OK, LoginTo(server.AddrLink()));
    ASSERT_TRUE(server.WaitForCount("BASE", 10000, 1));
    ASSERT_TRUE(WaitStatus(Conn::CONN_STATUS_CP_CONNECTED));
    rapidjson::Document ps;
    zbp_port::ZbpCpProtocol::CpCmdInit(&ps, "PS", 12000);
    EXPECT_EQ(kFail, conn->SendBusinessCmd(ps));
    const std::string raw = R"({"business":"PS","id":12000})";
    EXPECT_EQ(S_OK, conn->SendBusinessCmdRaw(raw.c_str(), int(raw.size())));
    ASSERT_TRUE(server.WaitForCount("PS", 12000, 1));
    EXPECT_EQ(raw, server.MessagesOf("PS", 12000).at(0).text);
}

TEST_F(ZbpConnectionTest, LoginRepliesAndUnknownMessagesWhileAwaitingTheReply) {
    struct Case {
        const char* name;
        zmpeer::FakeSignallingServer::LoginReply reply;
        const char* push;  // sent once the login request arrived
        const char* event;
    };
    const Case cases[] = {
        {"conflict", {1000010, "other-guid", "busy", "info"}, nullptr, "login 36 other-guid|busy|info"},
        {"refused", {1000008}, nullptr, "login 34 ||"},
        {"unknown business", {0, "", "", "", true}, R"({"business":"XX","id":5})", "login 301 ||"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        listener.Clear();
        server.SetLoginReply(c.reply);
        ASSERT_EQ(S_OK, LoginTo(server.AddrLink()));
        ASSERT_TRUE(server.WaitForCount("BASE", 10000, 1));
        if (c.push != nullptr) {
            ASSERT_TRUE(WaitStatus(Conn::CONN_STATUS_CP_CONNECTED));
            server.Push(c.push);
        }
        ASSERT_TRUE(listener.WaitFor(c.event));
        EXPECT_EQ(0, conn->GetCurrentStatus());
        EXPECT_EQ(1u, listener.Events().size());
        EXPECT_FALSE(timers.Running());
        conn->Logout();
        server.ClearMessages();
    }
}

// A login started from the last login's own result (a listener on the executor thread, or any
// thread while that result is still being told) gets its own result: the new login's refusal
// is a login result, not a failed reconnection of the login it replaced.
TEST_F(ZbpConnectionTest, ALoginStartedFromTheLastLoginsResultGetsItsOwnResult) {
    struct Relogging : RecordingListener {
        std::function<void()> again;
        void OnLoginResult(avcore::ZbpPortErrCode err, const char* guid, const char* state, const char* extend) override {
            RecordingListener::OnLoginResult(err, guid, state, extend);
            if (err == avcore::ZBP_PORT_OK && again) std::exchange(again, nullptr)();
        }
    } relogging;
    conn->AddListener(&relogging);
    relogging.again = [&] {
        server.SetLoginReply({1000010, "other-guid", "busy", "info"});
        EXPECT_EQ(S_OK, LoginTo(server.AddrLink()));
    };
    ASSERT_EQ(S_OK, LoginTo(server.AddrLink()));
    ASSERT_TRUE(relogging.WaitFor("login 36 other-guid|busy|info")) << ::testing::PrintToString(relogging.Events());
    EXPECT_EQ((std::vector<std::string>{"login 0", "logout 0", "login 36 other-guid|busy|info"}), relogging.Events());
    EXPECT_EQ(0, conn->GetCurrentStatus());
    conn->RemoveListener(&relogging);
}

TEST_F(ZbpConnectionTest, ARepeatedLoginReplyChangesNothing) {
    LoggedIn();
    server.Push(R"({"business":"BASE","id":10001,"result":0})");
    server.Push(R"({"business":"GS","id":14110,"user_id":"u2"})");
    ASSERT_TRUE(listener.WaitFor("joined u2"));
    EXPECT_EQ((std::vector<std::string>{"login 0", "joined u2"}), listener.Events());
    EXPECT_EQ(Conn::CONN_STATUS_LOGINED, conn->GetInternalStatus());
}

TEST_F(ZbpConnectionTest, JoinGroupChecksItsIdAndTheStatus) {
    EXPECT_EQ(avcore::ZBP_PORT_NOT_LOGGED_IN, conn->JoinGroup("g1"));
    InGroup();
    EXPECT_EQ(avcore::ZBP_PORT_NOT_LOGGED_IN, conn->JoinGroup("g2"));
    conn->LeaveGroup();
    ASSERT_TRUE(listener.WaitFor("leave 0"));
    EXPECT_EQ(avcore::ZBP_PORT_INVALID_ARG, conn->JoinGroup(std::string(512, 'g').c_str()));
    EXPECT_EQ(avcore::ZBP_PORT_INVALID_ARG, conn->JoinGroup(""));
    EXPECT_EQ(avcore::ZBP_PORT_INVALID_ARG, conn->JoinGroup(nullptr));
    EXPECT_EQ(Conn::CONN_STATUS_LOGINED, conn->GetInternalStatus());
    // A refused join returns to logged in with the mapped code.
    server.SetJoinReply({1000006});
    EXPECT_EQ(avcore::ZBP_PORT_OK, conn->JoinGroup(std::string(511, 'g').c_str()));
    ASSERT_TRUE(listener.WaitFor("join 1"));
    EXPECT_EQ(Conn::CONN_STATUS_LOGINED, conn->GetInternalStatus());
    EXPECT_EQ(2u, server.Count("GS", 14100));
}

TEST_F(ZbpConnectionTest, MemberMessagesReachTheListeners) {
    InGroup();
    server.Push(R"({"business":"GS","id":14109,"user_info":[]})");
    server.Push(R"({"business":"GS","id":14109,"user_info":[{"user_id":"a","media_info":[{"media_type":1,)"
                R"("media_id":"m1"},{"media_id":"m2"}]},{"media_info":"x"},{"user_id":"b"}]})");
    server.Push(R"({"business":"GS","id":14109,"user_info":{}})");
    server.Push(R"({"business":"GS","id":14111,"user_id":"a"})");
    ASSERT_TRUE(listener.WaitFor("left a"));
    EXPECT_EQ((std::vector<std::string>{"sync user7 media 0", "sync a  b user7 media 2", "left a"}), listener.Events());
}

TEST_F(ZbpConnectionTest, MalformedMessagesAreDroppedWithoutAChange) {
    LoggedIn();
    struct Case {
        const char* text;
        const char* line;
    };
    const Case cases[] = {
        {"not json", "parse json error not json"},
        {"[1,2,3]", "parse json error [1,2,3]"},
        {R"({"id":10003})", "json no business"},
        {R"({"business":7,"id":10003})", "json no business"},
        {R"({"business":"BASE"})", "json no cmdid"},
        {R"({"business":"BASE","id":"10003"})", "json no cmdid"},
        {R"({"business":"BASE","id":1.5})", "json no cmdid"},
        {"{}", nullptr},  // too short to read
    };
    for (const auto& c : cases) server.Push(c.text);
    // A server may nest as deep as one packet allows, closed or not; reading it must not
    // exhaust the executor thread's stack.
    const size_t depth = 30000;
    server.Push(std::string(2 * depth, '['));
    server.Push(R"({"business":"XX","id":1,"n":)" + std::string(depth, '[') + std::string(depth, ']') + "}");
    server.Push(R"({"business":"GS","id":14110,"user_id":"end"})");
    ASSERT_TRUE(listener.WaitFor("joined end"));
    for (const auto& c : cases)
        if (c.line != nullptr) EXPECT_GE(log.Count(c.line), 1) << c.text;
    EXPECT_GE(log.Count("parse json error [[[["), 1);
    EXPECT_GE(log.Count("not process data:{\"business\":\"XX\""), 1);
    EXPECT_EQ(Conn::CONN_STATUS_LOGINED, conn->GetInternalStatus());
    EXPECT_EQ((std::vector<std::string>{"login 0", "joined end"}), listener.Events());
}

TEST_F(ZbpConnectionTest, RegisteredBusinessesGetWhatNoBuiltInOneTakes) {
    struct Business : avcore::IZbpBusinessBase {
        std::atomic<int> seen{0};
        bool ProcessBusinessCmd(const char* business, int, const rapidjson::Document&) override {
            if (std::string(business) != "MDS") return false;
            ++seen;
            return true;
        }
    } mds;
    EXPECT_EQ(S_OK, conn->RegistZbpBusiness(&mds));
    LoggedIn();
    server.Push(R"({"business":"MDS","id":1})");
    ASSERT_TRUE(zmtest::WaitUntil([&] { return mds.seen == 1; }));
    EXPECT_EQ(S_OK, conn->UnRegistZbpBusiness(&mds));
    server.Push(R"({"business":"MDS","id":2})");
    ASSERT_TRUE(zmtest::WaitUntil([&] { return log.Count("not process data:") == 1; }));
    EXPECT_EQ(1, mds.seen);
    EXPECT_EQ(Conn::CONN_STATUS_LOGINED, conn->GetInternalStatus());
}

TEST_F(ZbpConnectionTest, LogoutSendsLeaveAndLogoutAndReportsOnce) {
    InGroup();
    // A leave reply may arrive before the session closes; without one the report is exact.
    server.SetLeaveReply({0, true});
    EXPECT_EQ(S_OK, conn->Logout());
    EXPECT_EQ((std::vector<std::string>{"logout 0"}), listener.Events());
    ASSERT_TRUE(server.WaitForCount("BASE", 10002, 1));
    EXPECT_EQ(1u, server.Count("GS", 14102));
    EXPECT_STREQ("", conn->GetCurrentGroupId().c_str());
    EXPECT_FALSE(timers.Running());
    // Logging out again reports nothing.
    EXPECT_EQ(S_OK, conn->Logout());
    EXPECT_EQ(1u, listener.Events().size());
}

TEST_F(ZbpConnectionTest, BusinessesAndInterfacesAreHandedOut) {
    void* p = nullptr;
    EXPECT_EQ(S_OK, conn->GetZbpBusiness(avcore::IID_IZbpOnline, &p));
    EXPECT_NE(nullptr, p);
    EXPECT_EQ(S_OK, conn->GetZbpBusiness(avcore::IID_IZbpAv, &p));
    EXPECT_EQ(S_OK, conn->GetZbpBusiness(avcore::IID_IZbpTMsg, &p));
    EXPECT_EQ(HRESULT(0x80004001), conn->GetZbpBusiness(avcore::IID_IZbpConnection, &p));
    EXPECT_EQ(kInvalidArg, conn->AddListener(nullptr));
    EXPECT_EQ(kPointer, conn->NonDelegatingQueryInterface(avcore::IID_IZbpConnection, nullptr));
}

TEST_F(ZbpConnectionTest, TheModuleMakesTheConnectionOnlyWithAFactory) {
    void* made = nullptr;
    ASSERT_EQ(S_OK, WDllCreateComponent_WMultiAVMP(zbp_port::CLSID_ZbpConnection, avcore::IID_IZbpConnection, nullptr,
                                                   &factory, &made));
    auto* other = static_cast<avcore::IZbpConnection*>(made);
    EXPECT_EQ(0, other->GetCurrentStatus());
    EXPECT_EQ(HRESULT(0x80070057), other->Login("a", nullptr, "app", "", "d", "c", "u", "m", "e", false, false));
    other->Release();

    int32_t result = S_OK;
    EXPECT_EQ(nullptr, Conn::CreateInstance(nullptr, nullptr, &result));
    EXPECT_EQ(kFail, result);
    EXPECT_EQ(nullptr, Conn::CreateInstance(nullptr, &factory, nullptr));
    // The same module makes the media processor.
    const _GUID multiAVMP = {0x314525EE, 0x6D98, 0x4565, {0x92, 0x52, 0x6B, 0x69, 0xB1, 0x2A, 0x99, 0x2C}};
    made = nullptr;
    ASSERT_EQ(S_OK, WDllCreateComponent_WMultiAVMP(multiAVMP, IID_IUnknown, nullptr, &factory, &made));
    ASSERT_NE(nullptr, made);
    static_cast<IUnknown*>(made)->Release();
}

TEST_F(ZbpConnectionTest, NothingIsSentOnceTheSessionIsGone) {
    LoggedIn();
    server.Drop();
    ASSERT_TRUE(WaitStatus(Conn::CONN_STATUS_UNCONNECT));
    rapidjson::Document ps;
    zbp_port::ZbpCpProtocol::CpCmdInit(&ps, "PS", 12000);
    EXPECT_EQ(kFail, conn->SendBusinessCmd(ps));
    EXPECT_EQ(kFail, conn->SendBusinessCmdRaw("{\"a\":1}", 7));
    EXPECT_EQ(avcore::ZBP_PORT_NOT_LOGGED_IN, conn->JoinGroup("g1"));
}

// A session manager whose sends fail: the connection logs the failure and closes the session.
TEST(ZbpConnectionSendFailure, AFailedSendIsLoggedAndClosesTheSession) {
    struct Manager : mediatest::SendRecorder {
        std::atomic<int> closed{0};
        uint16_t CreateSession2(const char*, SESSIONTYPE, uint16_t, WBASE_NOTIFY*, uint32_t) override { return 7; }
        HRESULT CloseSession(uint16_t) override {
            ++closed;
            return S_OK;
        }
    } manager;
    zmtest::CaptureLogMgr log;
    wmultiavmp::g_mediaLog.Bind(&log, zmtest::CaptureLogMgr::kLoggerId);
    TestFactory factory(&manager, nullptr);
    {
        HRESULT hr = E_FAIL;
        Conn conn(nullptr, &factory, &hr);
        ASSERT_EQ(S_OK, hr);
        manager.result = HRESULT(0x80004005);
        ASSERT_EQ(S_OK, conn.Login("TCP:127.0.0.1:1", nullptr, "app", "tok", "d", "c", "u", "m", "e", false, false));
        conn.OnSessionCreated(7);  // as the executor would
        EXPECT_EQ(1, log.Count("Send protocol Fail[0x80004005]"));
        EXPECT_EQ(1, manager.closed.load());
        EXPECT_EQ(0, conn.GetSessionID());
        EXPECT_TRUE(manager.Messages().empty());
        const std::string raw = "{\"business\":\"PS\",\"id\":1}";
        EXPECT_EQ(kFail, conn.SendBusinessCmdRaw(raw.c_str(), int(raw.size())));
    }
    wmultiavmp::CSessionExecutorCenter::GetInstance().Destroy();
    wmultiavmp::g_mediaLog.Bind(nullptr, 0);
}

// A framework started, released and started again (the conference data container's restart):
// the executor, tied to the first session manager, follows the second once the first is gone,
// and the second connection's session is delivered through the manager that holds it.
TEST_F(ZbpConnectionTest, AConnectionOnANewSessionManagerWorksAfterTheFirstManagerWasReleased) {
    auto& center = wmultiavmp::CSessionExecutorCenter::GetInstance();
    conn.reset();
    center.Destroy();  // as in a fresh process: nothing bound yet

    // The first framework: its own session manager, a connection on it, a login.
    auto first = std::make_unique<zmpeer::SessionEndpoint>(stack, [](const zmpeer::SessionEvent&) {});
    ASSERT_TRUE(first->Start());
    static_cast<ISessionManager2&>(first->Manager()).AddRef();
    TestFactory firstFactory{&first->Manager(), &timers};
    RecordingListener firstListener;
    HRESULT hr = E_FAIL;
    auto firstConn = std::make_unique<Conn>(nullptr, &firstFactory, &hr);
    ASSERT_EQ(S_OK, hr);
    firstConn->AddListener(&firstListener);
    ASSERT_EQ(S_OK, firstConn->Login(server.AddrLink().c_str(), &http, "app1", "secret-token", "dev-guid", "com9",
                                     "user7", "pc", "ext", true, true));
    ASSERT_TRUE(firstListener.WaitFor("login 0"));
    // Released: the connection, then the framework with its session manager.
    firstConn.reset();
    first.reset();
    EXPECT_FALSE(center.IsInitialized());

    // The second framework: the executor now runs on its manager.
    hr = E_FAIL;
    conn = std::make_unique<Conn>(nullptr, &factory, &hr);
    ASSERT_EQ(S_OK, hr);
    EXPECT_TRUE(center.IsInitialized());
    EXPECT_EQ(static_cast<ISessionManager2*>(&client.Manager()), center.GetThread(1)->GetSessionManager());
    conn->AddListener(&listener);
    LoggedIn();
}

}  // namespace
}  // namespace zbptest
