// The request engine against the fake web API: token acquisition and refresh, tasks waiting
// for a token, what each sender puts on the wire, cancellation, pause and resume, failures.
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "clientcommon/MeetingManager/MainThreadWndProcess.h"
#include "clientcommon/MeetingManager/MeetingFrontManager.h"
#include "clientcommon/MeetingManager/MeetingManager.h"
#include "clientcommon/MeetingManager/MeetingMgrRequestProcess.h"
#include "clientcommon/MeetingManager/MeetingMgrDataContainer.h"
#include "clientcommon/MeetingManager/MeetingMgrTokenManager.h"
#include "clientcommon/MeetingManager/RequestTaskMgr.h"
#include "clientcommon/WebRequest/RequestTask.h"
#include "clientcommon/WebRequest/WebRequestImp.h"
#include "framecore/base/WBase64.h"
#include "framecore/base/WTime.h"
#include "tests/peers/webapi/FakeWebApi.h"
#include "tests/clientcommon/MeetingManager/WireTestUtil.h"
#include "tests/support/TestSupport.h"

using namespace meetingmanager;
using wiretest::Basic;
using zmtest::FakeWebApi;
using zmtest::ScriptedReply;

namespace {

const std::string kPlainKey = "INTERFACE_TEST_PLAIN";
const std::string kTokenKey = "INTERFACE_TEST_TOKEN";
const std::string kJsonKey = "INTERFACE_TEST_JSON";
const std::string kDeadKey = "INTERFACE_TEST_DEAD";
const std::string kUnknownKey = "INTERFACE_NOT_IN_THE_FILE";

const RequestSpec kPlainGet = {&kPlainKey, webrequest::REQUEST_GET, true, BodySource::Form, SenderKind::NotNeedToken, false};
const RequestSpec kTokenPost = {&kTokenKey, webrequest::REQUEST_POST, false, BodySource::Form, SenderKind::NeedToken, true};
const RequestSpec kJsonPut = {&kJsonKey, webrequest::REQUEST_PUT, false, BodySource::Json, SenderKind::NeedToken, true};
const RequestSpec kDeadPost = {&kDeadKey, webrequest::REQUEST_POST, false, BodySource::Form, SenderKind::NeedToken, true};
const RequestSpec kUnknownPost = {&kUnknownKey, webrequest::REQUEST_POST, false, BodySource::Form, SenderKind::NeedToken, false};

const char* kOk = R"({"resCode":1,"resMessage":"ok"})";

// What a callback received.
struct Result {
    std::atomic<int> calls{0};
    uint32_t taskId = 0;
    RespondInfo rep;
    bool flag = false;
    RespondErrorInfo error;
    bool hadError = false;

    // Notes one delivery for task id, with the error record the engine keeps for it.
    void Note(CMeetingFrontManager& fm, uint32_t id) {
        taskId = id;
        if (auto e = fm.GetErrorInfo(id)) {
            error = *e;
            hadError = true;
        }
        ++calls;
    }
};

class Engine : public wiretest::EngineFixture {
protected:
    Engine() : EngineFixture("p&ss=word") {}

    void SetUp() override {
        const std::string base = api.BaseUrl();
        ASSERT_NO_FATAL_FAILURE(StartEngine(
            {{kPlainKey, base + "/plain"},
             {kTokenKey, base + "/user"},
             {kJsonKey, base + "/json"},
             {kDeadKey, "http://127.0.0.1:" + std::to_string(zmtest::FreeTcpPort()) + "/dead"}}));
        CMeetingMgrTokenManager::GetInstance()->SetRefreshPolicy(2, 20);
        api.SetReply("/plain", ScriptedReply{200, kOk});
        api.SetReply("/user", ScriptedReply{200, kOk});
        api.SetReply("/json", ScriptedReply{200, kOk});
    }

    uint32_t Request(const RequestSpec& spec, const RequestParam& param, Result* out) {
        return fm.MakeRequest<RespondInfo>(spec, param, &CMeetingMgrRespondProcess::OnStandardRespondInfo,
                                           [this, out](uint32_t id, const RespondInfo& rep) {
                                               out->rep = rep;
                                               out->Note(fm, id);
                                           });
    }

    uint32_t Login(Result* out, const std::string& user = "alice", const std::string& password = "p&ss=word") {
        RequestParam param;
        param.BuildForAccessUser(user, password, "password");
        return fm.AccessUser(param, [this, out](uint32_t id, bool ok) {
            out->flag = ok;
            out->Note(fm, id);
        });
    }
};

// Holds every reply of a path until the test opens the gate, then answers with `reply`
// (bounded, so a failing test cannot hang the server).
zmtest::FakeWebApi::Handler HeldReply(std::shared_ptr<std::atomic<bool>> open, ScriptedReply reply) {
    return [open, reply](const zmtest::RecordedRequest&) {
        zmtest::WaitUntil([&] { return open->load(); }, std::chrono::milliseconds(5000));
        return reply;
    };
}

// A success reply the server holds back until the test opens the gate.
class Gate {
public:
    zmtest::FakeWebApi::Handler Handler() { return HeldReply(m_open, ScriptedReply{200, kOk}); }
    void Open() { m_open->store(true); }

private:
    std::shared_ptr<std::atomic<bool>> m_open = std::make_shared<std::atomic<bool>>(false);
};

TEST_F(Engine, LoginGetsATokenAndReleasesTheTasksWaitingForIt) {
    Result waiting;
    RequestParam body;
    body.formText = FormText({{"name", "a&b=c"}});
    uint32_t waitId = Request(kTokenPost, body, &waiting);
    ASSERT_NE(waitId, 0u);
    EXPECT_TRUE(fm.GetErrorInfo(waitId).has_value());  // known while it waits
    api.QueueReply("/oauth/token", ScriptedReply{200, zmtest::TokenReplyJson("A1", "R1")});
    Result login;
    uint32_t loginId = Login(&login);
    EXPECT_EQ(loginId, waitId + 1);
    ASSERT_TRUE(Pump([&] { return login.calls == 1 && waiting.calls == 1; }));
    EXPECT_TRUE(login.flag);
    EXPECT_EQ(login.taskId, loginId);
    EXPECT_EQ(waiting.taskId, waitId);
    EXPECT_EQ(waiting.rep.resCode, 1);
    EXPECT_STREQ(MeetingManager::GetInstance()->GetAccountAuthentication(), "A1");
    EXPECT_EQ(MeetingManager::GetInstance()->GetChannelCode(), "CH01");

    auto tokenReqs = api.RequestsTo("/oauth/token");
    ASSERT_EQ(tokenReqs.size(), 1u);
    EXPECT_EQ(tokenReqs[0].method, "POST");
    EXPECT_EQ(tokenReqs[0].Header("Authorization"), "Basic " + Basic("client-id:client-s3cret"));
    EXPECT_EQ(tokenReqs[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(tokenReqs[0].Header("Accept-Language"), "en-us");
    EXPECT_EQ(tokenReqs[0].body, "grant_type=password&username=alice&password=p%26ss%3Dword");

    auto userReqs = api.RequestsTo("/user");
    ASSERT_EQ(userReqs.size(), 1u);  // held back until the token came
    EXPECT_EQ(userReqs[0].Header("Authorization"), "bearer A1");
    EXPECT_EQ(userReqs[0].Header("Client-Id"), "client-id");
    EXPECT_EQ(userReqs[0].body, "name=a%26b%3Dc");
    EXPECT_FALSE(fm.GetErrorInfo(waitId).has_value());  // gone once its callback returned
}

TEST_F(Engine, EachSpecSendsItsMethodBodyAndContentType) {
    LoginOk();
    RequestParam p;
    p.urlSuffix = "/42";
    p.formText = "q=1";
    p.jsonText = R"({"nick":"x&y=z"})";
    Result plain, json;
    Request(kPlainGet, p, &plain);
    Request(kJsonPut, p, &json);
    ASSERT_TRUE(Pump([&] { return plain.calls == 1 && json.calls == 1; }));
    auto g = api.RequestsTo("/plain/42");
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].method, "GET");
    EXPECT_EQ(g[0].query, "q=1");
    EXPECT_EQ(g[0].Header("Authorization"), "Basic " + Basic("client-id:client-s3cret"));
    auto j = api.RequestsTo("/json");
    ASSERT_EQ(j.size(), 1u);
    EXPECT_EQ(j[0].method, "PUT");
    EXPECT_EQ(j[0].body, R"({"nick":"x&y=z"})");
    EXPECT_EQ(j[0].Header("Content-Type"), "application/json");
    EXPECT_EQ(j[0].Header("Authorization"), "bearer A1");
}

TEST_F(Engine, ManyRequestsAtOnceAreEachAnsweredExactlyOnce) {
    // Token tasks queued before the login, plain ones around it, replies racing each other.
    constexpr int kCount = 40;
    std::vector<std::unique_ptr<Result>> results;
    std::vector<uint32_t> ids;
    auto make = [&](int i) {
        results.push_back(std::make_unique<Result>());
        ids.push_back(Request(i % 2 ? kTokenPost : kPlainGet, RequestParam(), results.back().get()));
    };
    for (int i = 0; i < kCount / 2; ++i) make(i);
    api.QueueReply("/oauth/token", ScriptedReply{200, zmtest::TokenReplyJson("A1", "R1")});
    Result login;
    Login(&login);
    for (int i = kCount / 2; i < kCount; ++i) make(i);
    ASSERT_TRUE(Pump([&] {
        for (auto& r : results)
            if (r->calls == 0) return false;
        return login.calls == 1;
    }));
    Pump([] { return false; }, std::chrono::milliseconds(50));
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(results[i]->calls, 1) << i;
        EXPECT_EQ(results[i]->taskId, ids[i]) << i;
        EXPECT_EQ(results[i]->rep.resCode, 1) << i;
    }
    EXPECT_EQ(api.Count("/user"), (size_t)kCount / 2);
    EXPECT_EQ(api.Count("/plain"), (size_t)kCount / 2);
}

TEST_F(Engine, AFailedLoginDeliversFalseWithTheServersErrorTexts) {
    api.QueueReply("/oauth/token",
                   ScriptedReply{400, R"({"error":"invalid_grant","error_description":"Bad credentials",
                                         "responseInfo":{"code":1002,"loginErrorCount":2,"waitTime":30}})"});
    Result login;
    Login(&login);
    ASSERT_TRUE(Pump([&] { return login.calls == 1; }));
    EXPECT_FALSE(login.flag);
    ASSERT_TRUE(login.hadError);
    EXPECT_EQ(login.error.httpStatus, 400u);
    EXPECT_EQ(login.error.errInfo["error"], "invalid_grant");
    EXPECT_EQ(login.error.errInfo["grant_error_count"], "2");
    EXPECT_EQ(login.error.errInfo["grant_wait_time"], "30");
}

TEST_F(Engine, ARefusedTokenIsRefreshedOnceAndTheRequestSentAgain) {
    LoginOk("A1", "R1");
    api.QueueReply("/user", ScriptedReply{401, R"({"error":"invalid_token"})"});
    api.QueueReply("/oauth/token", ScriptedReply{200, zmtest::TokenReplyJson("A2", "R2")});
    Result r;
    Request(kTokenPost, RequestParam(), &r);
    ASSERT_TRUE(Pump([&] { return r.calls == 1; }));
    EXPECT_EQ(r.rep.resCode, 1);
    auto users = api.RequestsTo("/user");
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0].Header("Authorization"), "bearer A1");
    EXPECT_EQ(users[1].Header("Authorization"), "bearer A2");
    auto tokens = api.RequestsTo("/oauth/token");
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[1].body, "grant_type=refresh_token&refresh_token=R1");
    EXPECT_EQ(tokens[1].Header("Authorization"), "Basic " + Basic("client-id:client-s3cret"));

    // Refused again after a refresh: the reply reaches the caller, no second refresh for it.
    api.QueueReply("/user", ScriptedReply{403, R"({"resCode":7,"resMessage":"denied","ErrorInfo":{"why":"role"}})"});
    api.QueueReply("/user", ScriptedReply{403, R"({"resCode":7,"resMessage":"denied","ErrorInfo":{"why":"role"}})"});
    api.QueueReply("/oauth/token", ScriptedReply{200, zmtest::TokenReplyJson("A3", "R3")});
    Result denied;
    Request(kTokenPost, RequestParam(), &denied);
    ASSERT_TRUE(Pump([&] { return denied.calls == 1; }));
    EXPECT_EQ(denied.rep.resCode, 7);
    EXPECT_EQ(denied.error.httpStatus, 403u);
    EXPECT_EQ(denied.error.errInfo["why"], "role");
    EXPECT_EQ(api.Count("/oauth/token"), 3u);
}

TEST_F(Engine, AFailingRefreshIsRetriedWithBackOffThenWaitingTasksFailWithAnAuthError) {
    LoginOk("A1", "R1");
    api.QueueReply("/user", ScriptedReply{401, "{}"});
    api.SetReply("/oauth/token", ScriptedReply{400, R"({"error":"invalid_grant"})"});
    Result r;
    Request(kTokenPost, RequestParam(), &r);
    ASSERT_TRUE(Pump([&] { return r.calls == 1; }));
    EXPECT_TRUE(r.error.authFailed);
    EXPECT_EQ(r.rep.resCode, -1);
    // The login plus one refresh plus two retries.
    EXPECT_EQ(api.Count("/oauth/token"), 4u);
    EXPECT_EQ(api.Count("/user"), 1u);
    EXPECT_EQ(CMeetingMgrTokenManager::GetInstance()->GetState(), CMeetingMgrTokenManager::TOKEN_STATE_NONE);
    EXPECT_STREQ(MeetingManager::GetInstance()->GetAccountAuthentication(), "");
}

TEST_F(Engine, RefreshRetriesWaitForTheirBackOffOnTheDrivenClock) {
    LoginOk("A1", "R1");
    struct ClockGuard {
        ClockGuard() { WBASELIB::TestClock::Install(true); }
        ~ClockGuard() { WBASELIB::TestClock::Uninstall(); }
    } clock;
    CMeetingMgrTokenManager* tm = CMeetingMgrTokenManager::GetInstance();
    tm->SetRefreshPolicy(2, 60000);
    api.QueueReply("/user", ScriptedReply{401, "{}"});
    api.SetReply("/oauth/token", ScriptedReply{400, R"({"error":"invalid_grant"})"});
    Result r;
    Request(kTokenPost, RequestParam(), &r);
    // The first refresh fails; the next one waits a minute of the driven clock.
    ASSERT_TRUE(zmtest::WaitUntil([&] { return api.Count("/oauth/token") == 2 && tm->RefreshScheduled(); }));
    Pump([] { return false; }, std::chrono::milliseconds(150));
    EXPECT_EQ(api.Count("/oauth/token"), 2u);
    EXPECT_EQ(r.calls, 0);
    WBASELIB::TestClock::Advance(60000);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return api.Count("/oauth/token") == 3 && tm->RefreshScheduled(); }));
    // The second retry waits twice as long.
    WBASELIB::TestClock::Advance(60000);
    Pump([] { return false; }, std::chrono::milliseconds(150));
    EXPECT_EQ(api.Count("/oauth/token"), 3u);
    WBASELIB::TestClock::Advance(60000);
    ASSERT_TRUE(Pump([&] { return r.calls == 1; }));
    EXPECT_EQ(api.Count("/oauth/token"), 4u);
    EXPECT_TRUE(r.error.authFailed);
}

// Requests whose token is refused while a refresh has not gone out yet (here: the network went
// down as their replies came in) share one refresh, sent once the network is back.
TEST_F(Engine, RequestsRefusedTogetherShareOneRefresh) {
    LoginOk("A1", "R1");
    constexpr int kTogether = 5;
    auto open = std::make_shared<std::atomic<bool>>(false);
    api.SetHandler("/user", [open](const zmtest::RecordedRequest& req) {
        if (req.Header("Authorization") != "bearer A1") return ScriptedReply{200, kOk};
        zmtest::WaitUntil([&] { return open->load(); }, std::chrono::milliseconds(5000));
        return ScriptedReply{401, R"({"error":"invalid_token"})"};
    });
    api.SetReply("/oauth/token", ScriptedReply{200, zmtest::TokenReplyJson("A2", "R2")});
    std::vector<std::unique_ptr<Result>> results;
    for (int i = 0; i < kTogether; ++i) {
        results.push_back(std::make_unique<Result>());
        Request(kTokenPost, RequestParam(), results.back().get());
    }
    ASSERT_TRUE(api.WaitForCount("/user", kTogether));
    fm.SetNetState(false);
    open->store(true);
    // Every refused request is back in the queue behind the refresh.
    ASSERT_TRUE(zmtest::WaitUntil([] { return CRequestTaskMgr::GetInstance()->WaitingCount() >= kTogether + 1; }));
    Pump([] { return false; }, std::chrono::milliseconds(50));
    fm.SetNetState(true);
    ASSERT_TRUE(Pump([&] {
        for (auto& r : results)
            if (r->calls != 1) return false;
        return true;
    }));
    for (auto& r : results) EXPECT_EQ(r->rep.resCode, 1);
    EXPECT_EQ(api.Count("/oauth/token"), 2u) << "the login and one refresh";
    auto users = api.RequestsTo("/user");
    ASSERT_EQ(users.size(), 2u * kTogether);
    for (int i = kTogether; i < 2 * kTogether; ++i) EXPECT_EQ(users[i].Header("Authorization"), "bearer A2");
}

// A refresh retry that falls due while the network is down waits for it to come back; the
// request thread sleeps meanwhile instead of turning.
TEST_F(Engine, ARefreshDueWhilePausedWaitsWithoutSpinning) {
    LoginOk("A1", "R1");
    CMeetingMgrTokenManager* tm = CMeetingMgrTokenManager::GetInstance();
    tm->SetRefreshPolicy(2, 20);
    api.QueueReply("/user", ScriptedReply{401, "{}"});
    auto open = std::make_shared<std::atomic<bool>>(false);
    api.SetHandler("/oauth/token", HeldReply(open, ScriptedReply{400, R"({"error":"invalid_grant"})"}));
    Result r;
    Request(kTokenPost, RequestParam(), &r);
    // The refresh is out when the network goes down; it fails, and its retry falls due 20 ms
    // later, still paused.
    ASSERT_TRUE(api.WaitForCount("/oauth/token", 2));
    fm.SetNetState(false);
    open->store(true);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return tm->RefreshScheduled(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The request thread's own CPU time: the other threads of the process (the fake server's,
    // the HTTP component's) may use some on a loaded machine, and are not what is checked.
    clockid_t requestThread{};
    ASSERT_EQ(pthread_getcpuclockid(CMeetingMgrRequestProcess::GetInstance()->GetThreadID(), &requestThread), 0);
    auto cpu = [&] {
        timespec t{};
        clock_gettime(requestThread, &t);
        return t.tv_sec + t.tv_nsec / 1e9;
    };
    const double before = cpu();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_LT(cpu() - before, 0.05) << "CPU seconds the request thread used in half a second while paused";
    EXPECT_EQ(api.Count("/oauth/token"), 2u);
    EXPECT_EQ(r.calls, 0);
    fm.SetNetState(true);
    // The refresh goes out once the network is back. It fails as well, and the last retry
    // follows 40 ms later: a count of exactly 3 may pass unseen on a loaded machine.
    EXPECT_TRUE(zmtest::WaitUntil([&] { return api.Count("/oauth/token") >= 3; }, std::chrono::milliseconds(30000)));
}

TEST_F(Engine, NoReplyAndTimeOutAreTheirOwnErrorsAndStartNoRefresh) {
    LoginOk();
    Result dead;
    Request(kDeadPost, RequestParam(), &dead);
    ASSERT_TRUE(Pump([&] { return dead.calls == 1; }));
    EXPECT_EQ(dead.error.curlCode, webrequest::RESPOND_NO_REPLY);
    EXPECT_FALSE(dead.error.timedOut);
    EXPECT_EQ(dead.error.httpStatus, 0u);
    EXPECT_EQ(dead.rep.resCode, -1);

    CMeetingMgrDataContainer::GetInstance()->SetTimeOutMs(100);
    api.SetReply("/user", ScriptedReply{200, kOk, "application/json", 3000});
    Result slow;
    Request(kTokenPost, RequestParam(), &slow);
    ASSERT_TRUE(Pump([&] { return slow.calls == 1; }));
    EXPECT_TRUE(slow.error.timedOut);
    EXPECT_EQ(slow.error.curlCode, webrequest::RESPOND_TIMED_OUT);
    EXPECT_EQ(api.Count("/oauth/token"), 1u);  // only the login
}

TEST_F(Engine, AKeyTheFileDoesNotNameIsRefusedWithoutSending) {
    LoginOk();
    api.ClearRequests();
    Result r;
    ASSERT_NE(Request(kUnknownPost, RequestParam(), &r), 0u);
    ASSERT_TRUE(Pump([&] { return r.calls == 1; }));
    EXPECT_EQ(r.error.curlCode, webrequest::RESPOND_BAD_REQUEST);
    EXPECT_EQ(r.rep.resCode, -1);
    EXPECT_TRUE(api.Requests().empty());
}

TEST_F(Engine, CancelledTasksAreNeverCalledBack) {
    // Waiting for a token: dropped without being sent.
    Result waiting;
    uint32_t w = Request(kTokenPost, RequestParam(), &waiting);
    fm.CancelTask(w);
    LoginOk();
    // Out at the server: its reply is dropped.
    Gate gate;
    api.SetHandler("/plain", gate.Handler());
    Result running;
    uint32_t run = Request(kPlainGet, RequestParam(), &running);
    ASSERT_TRUE(api.WaitForCount("/plain", 1));
    fm.CancelTask(run);
    gate.Open();
    // Answered, its result on the way to the main thread: not delivered.
    Result parsed;
    uint32_t p = Request(kPlainGet, RequestParam(), &parsed);
    ASSERT_TRUE(api.WaitForCount("/plain", 2));
    ASSERT_TRUE(zmtest::WaitUntil([&] {
        IRequestTask* t = CRequestTaskMgr::GetInstance()->GetTask(p);
        return t && t->GetTaskState() == IRequestTask::TASK_STATE_NORMAL;
    }));
    fm.CancelTask(p);
    fm.CancelTask(999999);  // unknown: nothing happens
    Pump([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_EQ(waiting.calls, 0);
    EXPECT_EQ(running.calls, 0);
    EXPECT_EQ(parsed.calls, 0);
    EXPECT_EQ(api.Count("/user"), 0u);
    EXPECT_FALSE(fm.GetErrorInfo(p).has_value());
    EXPECT_FALSE(CMainThreadWndProcess::GetInstance()->OnMessage(100, p, 0));
    EXPECT_FALSE(CMainThreadWndProcess::GetInstance()->OnMessage(MSG_DELIVER_TASK, 0, 0));
}

TEST_F(Engine, APausedNetworkHoldsRequestsButDeliversRepliesThatArrive) {
    fm.SetNetState(false);
    Result r;
    Request(kPlainGet, RequestParam(), &r);
    Pump([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(api.Count("/plain"), 0u);
    fm.SetNetState(true);
    ASSERT_TRUE(Pump([&] { return r.calls == 1; }));
    EXPECT_EQ(r.rep.resCode, 1);

    // A POST whose reply arrives while paused reaches its caller and the server only once.
    LoginOk();
    Gate gate;
    api.SetHandler("/user", gate.Handler());
    Result post;
    Request(kTokenPost, RequestParam(), &post);
    ASSERT_TRUE(api.WaitForCount("/user", 1));
    fm.SetNetState(false);
    gate.Open();
    ASSERT_TRUE(Pump([&] { return post.calls == 1; }));
    EXPECT_EQ(post.rep.resCode, 1);
    fm.SetNetState(true);
    Pump([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(api.Count("/user"), 1u);
    EXPECT_EQ(post.calls, 1);
}

TEST_F(Engine, LogoutCancelsTokenTasksAndExitDropsWaitingOnes) {
    Result a, b;
    Request(kTokenPost, RequestParam(), &a);
    fm.Logout();
    LoginOk();
    Pump([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(a.calls, 0);
    EXPECT_EQ(api.Count("/user"), 0u);

    fm.Logout();
    Request(kTokenPost, RequestParam(), &b);
    Request(kTokenPost, RequestParam(), &b);
    Request(kTokenPost, RequestParam(), &b);
    EXPECT_EQ(CRequestTaskMgr::GetInstance()->WaitingCount(), 3u);
    fm.Exit();
    EXPECT_EQ(CRequestTaskMgr::GetInstance()->WaitingCount(), 0u);
    EXPECT_EQ(Request(kPlainGet, RequestParam(), &b), 0u);  // refused after Exit
    CMeetingFrontManager fresh;
    EXPECT_EQ(fresh.MakeRequest<RespondInfo>(kPlainGet, RequestParam(), &CMeetingMgrRespondProcess::OnStandardRespondInfo,
                                             nullptr),
              0u);  // refused before Init

    ASSERT_TRUE(fm.Init(&web, path, 2052));  // starts again
    Result c;
    Request(kPlainGet, RequestParam(), &c);
    ASSERT_TRUE(Pump([&] { return c.calls == 1; }));
    EXPECT_EQ(api.RequestsTo("/plain").back().Header("Accept-Language"), "zh-cn");
    EXPECT_EQ(b.calls, 0);
}

TEST_F(Engine, InitFailsForAMissingFileOrComponent) {
    CMeetingFrontManager other;
    EXPECT_FALSE(other.Init(nullptr, path, 1033));
    EXPECT_FALSE(other.Init(&web, dir.str() + "/nope.xml", 1033));
    ASSERT_TRUE(fm.Init(&web, path, 1033));  // the shared file is read again for the other tests
}

TEST_F(Engine, SecretsNeverReachTheLog) {
    // The module log goes to stderr while this test runs.
    setenv("ZM_MEETINGMGR_LOG", "1", 1);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(fm.Init(&web, path, 1033));
    LoginOk("ACCESS-XYZ", "REFRESH-XYZ");
    Result r;
    Request(kTokenPost, RequestParam(), &r);
    ASSERT_TRUE(Pump([&] { return r.calls == 1; }));
    std::string log = testing::internal::GetCapturedStderr();
    unsetenv("ZM_MEETINGMGR_LOG");
    EXPECT_NE(log.find("OauthKey :client-id"), std::string::npos);
    const std::string secrets[] = {"client-s3cret", "p&ss=word", "p%26ss",
                                   "ACCESS-XYZ",    "REFRESH-XYZ", Basic("client-id:client-s3cret")};
    for (const std::string& secret : secrets)
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

}  // namespace

namespace {

TEST_F(Engine, PassesRunOnlyWhenSomethingChanges) {
    CMeetingMgrRequestProcess* rp = CMeetingMgrRequestProcess::GetInstance();
    // Tasks waiting for a token that does not come (no login yet).
    std::vector<std::unique_ptr<Result>> waiting;
    for (int i = 0; i < 20; ++i) {
        waiting.push_back(std::make_unique<Result>());
        Request(kTokenPost, RequestParam(), waiting.back().get());
    }
    // The pass the pushes asked for has run (the count itself runs on from earlier tests).
    ASSERT_TRUE(zmtest::WaitUntil([&] { return rp->Idle(); }));
    Pump([] { return false; }, std::chrono::milliseconds(50));
    const uint64_t settled = rp->PassCount();
    Pump([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(rp->PassCount(), settled) << "the request thread turned while nothing changed";

    // Pausing and resuming many times over cannot leave sending paused.
    for (int i = 0; i < 200; ++i) {
        fm.SetNetState(false);
        fm.SetNetState(true);
    }
    EXPECT_EQ(rp->GetProcessState(), CMeetingMgrRequestProcess::PROCESS_RUNNING);
    Result plain;
    Request(kPlainGet, RequestParam(), &plain);
    ASSERT_TRUE(Pump([&] { return plain.calls == 1; }, std::chrono::milliseconds(3000)));
    EXPECT_EQ(plain.rep.resCode, 1);

    // The token releases every waiting task in one go.
    LoginOk();
    ASSERT_TRUE(Pump([&] {
        for (auto& w : waiting)
            if (w->calls != 1) return false;
        return true;
    }));
    EXPECT_EQ(api.Count("/user"), 20u);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return rp->Idle(); }));
    Pump([] { return false; }, std::chrono::milliseconds(50));
    const uint64_t idle = rp->PassCount();
    Pump([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(rp->PassCount(), idle);
}

TEST_F(Engine, LogoutDuringALoginDropsItsLateToken) {
    auto open = std::make_shared<std::atomic<bool>>(false);
    api.SetHandler("/oauth/token", HeldReply(open, ScriptedReply{200, zmtest::TokenReplyJson("OLD", "OLD-R")}));
    Result login;
    Login(&login);
    ASSERT_TRUE(api.WaitForCount("/oauth/token", 1));
    fm.Logout();
    Result later;
    Request(kTokenPost, RequestParam(), &later);  // belongs to the next user
    open->store(true);
    Pump([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(login.calls, 0);
    EXPECT_EQ(later.calls, 0);
    EXPECT_EQ(api.Count("/user"), 0u);
    EXPECT_EQ(CMeetingMgrTokenManager::GetInstance()->GetState(), CMeetingMgrTokenManager::TOKEN_STATE_NONE);
    EXPECT_STREQ(MeetingManager::GetInstance()->GetAccountAuthentication(), "");
}

// The user logs out in the moment between the login leaving for the server and the sender
// noting that a token is being asked for: the state stays NONE, as after any Logout.
TEST_F(Engine, ALogoutRightAfterTheLoginWentOutLeavesNoQueryBehind) {
    struct LogoutOnSend : webrequest::WebRequestImp {
        using WebRequestImp::AsynRequest;
        uint32_t AsynRequest(webrequest::Request* r, webrequest::IRespondNotify* n) override {
            const uint32_t id = WebRequestImp::AsynRequest(r, n);
            if (id && r->url && std::string(r->url).find("/oauth/token") != std::string::npos) front->Logout();
            return id;
        }
        CMeetingFrontManager* front = nullptr;
    } component;
    component.front = &fm;
    ASSERT_EQ(component.Initialize(nullptr), S_OK);
    ASSERT_TRUE(fm.Init(&component, path, 1033));
    api.QueueReply("/oauth/token", ScriptedReply{200, zmtest::TokenReplyJson("OLD", "OLD-R")});
    Result login;
    Login(&login);
    ASSERT_TRUE(api.WaitForCount("/oauth/token", 1));
    ASSERT_TRUE(zmtest::WaitUntil([] { return CMeetingMgrRequestProcess::GetInstance()->Idle(); }));
    Pump([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(CMeetingMgrTokenManager::GetInstance()->GetState(), CMeetingMgrTokenManager::TOKEN_STATE_NONE);
    EXPECT_STREQ(MeetingManager::GetInstance()->GetAccountAuthentication(), "");
    EXPECT_EQ(login.calls, 0);
    ASSERT_TRUE(fm.Init(&web, path, 1033));
    component.Uninstall();
}

TEST_F(Engine, LogoutDuringARefreshDropsItsLateToken) {
    LoginOk("A1", "R1");
    auto open = std::make_shared<std::atomic<bool>>(false);
    api.QueueReply("/user", ScriptedReply{401, R"({"error":"invalid_token"})"});
    api.SetHandler("/oauth/token", HeldReply(open, ScriptedReply{200, zmtest::TokenReplyJson("A2", "R2")}));
    Result r;
    Request(kTokenPost, RequestParam(), &r);
    ASSERT_TRUE(api.WaitForCount("/oauth/token", 2));  // the login, then the refresh
    fm.Logout();
    open->store(true);
    Pump([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(r.calls, 0);
    EXPECT_EQ(api.Count("/user"), 1u);
    EXPECT_EQ(CMeetingMgrTokenManager::GetInstance()->GetState(), CMeetingMgrTokenManager::TOKEN_STATE_NONE);
    EXPECT_STREQ(MeetingManager::GetInstance()->GetAccountAuthentication(), "");
}

TEST_F(Engine, ATokenReplyOfAnEndedSessionIsNeverStored) {
    // The reply is parsed on the HTTP thread; Logout may come between the cancel check and the
    // parse. Whatever the timing, a token of the old generation is refused.
    CMeetingMgrTokenManager* tm = CMeetingMgrTokenManager::GetInstance();
    CMeetingMgrRespondProcess* rp = CMeetingMgrRespondProcess::GetInstance();
    const uint64_t before = tm->Generation();
    fm.Logout();
    bool ok = true;
    RespondErrorInfo error;
    EXPECT_FALSE(rp->OnAccessUser(zmtest::TokenReplyJson("OLD", "OLD-R"), &ok, &error, before));
    EXPECT_FALSE(ok);
    RespondTokenInfo token;
    EXPECT_FALSE(rp->OnRefreshToken(zmtest::TokenReplyJson("OLD", "OLD-R"), &token, &error, before));
    EXPECT_EQ(tm->GetState(), CMeetingMgrTokenManager::TOKEN_STATE_NONE);
    EXPECT_STREQ(MeetingManager::GetInstance()->GetAccountAuthentication(), "");
    EXPECT_TRUE(rp->OnAccessUser(zmtest::TokenReplyJson("NEW", "NEW-R"), &ok, &error, tm->Generation()));
    EXPECT_STREQ(MeetingManager::GetInstance()->GetAccountAuthentication(), "NEW");
}

TEST_F(Engine, AReplyThatArrivesDuringARefreshIsDeliveredAndNotSentAgain) {
    LoginOk("A1", "R1");
    // A POST out with the valid token, its 200 held back by the server...
    auto slowOpen = std::make_shared<std::atomic<bool>>(false);
    api.SetHandler("/json", HeldReply(slowOpen, ScriptedReply{200, kOk}));
    Result slow;
    RequestParam p;
    p.jsonText = R"({"pay":1})";
    Request(kJsonPut, p, &slow);
    ASSERT_TRUE(api.WaitForCount("/json", 1));
    // ...while another request's token is refused and a refresh is out.
    auto refreshOpen = std::make_shared<std::atomic<bool>>(false);
    api.QueueReply("/user", ScriptedReply{401, R"({"error":"invalid_token"})"});
    api.SetHandler("/oauth/token", HeldReply(refreshOpen, ScriptedReply{200, zmtest::TokenReplyJson("A2", "R2")}));
    Result refused;
    Request(kTokenPost, RequestParam(), &refused);
    ASSERT_TRUE(api.WaitForCount("/oauth/token", 2));
    // The sender marks the state once its request is on its way, which the server may see first.
    EXPECT_TRUE(zmtest::WaitUntil([] {
        return CMeetingMgrTokenManager::GetInstance()->GetState() == CMeetingMgrTokenManager::TOKEN_STATE_QUERYING;
    }));
    slowOpen->store(true);
    ASSERT_TRUE(Pump([&] { return slow.calls == 1; }));
    EXPECT_EQ(slow.rep.resCode, 1);
    refreshOpen->store(true);
    ASSERT_TRUE(Pump([&] { return refused.calls == 1; }));
    EXPECT_EQ(refused.rep.resCode, 1);
    Pump([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(api.Count("/json"), 1u) << "a request whose reply arrived went out again";
    auto users = api.RequestsTo("/user");
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[1].Header("Authorization"), "bearer A2");
}

TEST_F(Engine, LongTokensTravelWhole) {
    const std::string access(240, 'a'), refresh(600, 'r');
    LoginOk(access, refresh);
    Result r;
    Request(kTokenPost, RequestParam(), &r);
    ASSERT_TRUE(Pump([&] { return r.calls == 1; }));
    EXPECT_EQ(r.rep.resCode, 1);
    EXPECT_EQ(r.error.curlCode, webrequest::RESPOND_OK);
    ASSERT_EQ(api.Count("/user"), 1u);
    EXPECT_EQ(api.RequestsTo("/user")[0].Header("Authorization"), "bearer " + access);
}

TEST_F(Engine, ErrorInfoIsACopyTheCallerKeeps) {
    api.QueueReply("/plain", ScriptedReply{500, R"({"resCode":3,"resMessage":"no","ErrorInfo":{"why":"down"}})"});
    std::optional<RespondErrorInfo> kept;
    uint32_t id = fm.MakeRequest<RespondInfo>(kPlainGet, RequestParam(), &CMeetingMgrRespondProcess::OnStandardRespondInfo,
                                              [&](uint32_t task, const RespondInfo&) { kept = fm.GetErrorInfo(task); });
    ASSERT_TRUE(Pump([&] { return kept.has_value(); }));
    EXPECT_FALSE(fm.GetErrorInfo(id).has_value());  // the task is gone...
    EXPECT_EQ(kept->httpStatus, 500u);               // ...the copy stays
    EXPECT_EQ(kept->errInfo["why"], "down");
}

TEST_F(Engine, AGetLeftWithoutReplyWhilePausedGoesOutAgainAfterResume) {
    // A server that takes every request and never answers: each attempt runs out of time.
    std::atomic<int> seen{0};
    zmtest::RawTcpPeer silent([&](zmtest::RawConn& c) {
        if (!c.ReadSome().empty()) ++seen;
        c.WaitClosed(std::chrono::milliseconds(3000));
    });
    const std::string key = "INTERFACE_TEST_SILENT";
    std::string cfg = zmtest::MeetingMgrConfigXml(
        "client-id", "client-s3cret", {{"OAUTH_GET_TOKEN", api.BaseUrl() + "/oauth/token"}},
        {{key, "http://127.0.0.1:" + std::to_string(silent.port()) + "/silent"}});
    ASSERT_TRUE(fm.Init(&web, dir.WriteFile("silent.xml", cfg).string(), 1033));
    CMeetingMgrDataContainer::GetInstance()->SetTimeOutMs(100);
    const RequestSpec get = {&key, webrequest::REQUEST_GET, false, BodySource::None, SenderKind::NotNeedToken, false};
    Result r;
    fm.MakeRequest<RespondInfo>(get, RequestParam(), &CMeetingMgrRespondProcess::OnStandardRespondInfo,
                                [&](uint32_t id, const RespondInfo& rep) {
                                    r.rep = rep;
                                    r.Note(fm, id);
                                });
    ASSERT_TRUE(zmtest::WaitUntil([&] { return seen >= 1; }));
    fm.SetNetState(false);
    // All four attempts time out while paused: the task waits in the queue, unanswered.
    ASSERT_TRUE(zmtest::WaitUntil([] { return CRequestTaskMgr::GetInstance()->WaitingCount() == 1; }));
    // The peer counts an attempt when it has read it, which may come after the client gave up.
    zmtest::WaitUntil([&] { return seen >= (int)webrequest::kMaxAttempts; });
    EXPECT_EQ(seen, (int)webrequest::kMaxAttempts);
    Pump([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(r.calls, 0);
    fm.SetNetState(true);
    ASSERT_TRUE(Pump([&] { return r.calls == 1; }));
    zmtest::WaitUntil([&] { return seen >= 2 * (int)webrequest::kMaxAttempts; });
    EXPECT_EQ(seen, 2 * (int)webrequest::kMaxAttempts);
    EXPECT_TRUE(r.error.timedOut);
    ASSERT_TRUE(fm.Init(&web, path, 1033));  // the shared file for the other tests
}

}  // namespace

// Without a main loop results have nowhere to go: they are dropped with their tasks instead
// of piling up.
TEST(EngineWithoutMainLoop, ResultsAreDroppedNotKept) {
    zmtest::TempDir dir;
    zmtest::FakeWebApi api;
    api.SetReply("/plain", ScriptedReply{200, kOk});
    webrequest::WebRequestImp web;
    ASSERT_EQ(web.Initialize(nullptr), S_OK);
    std::string path = dir.WriteFile("meetingMgrCfg.xml",
                                     zmtest::MeetingMgrConfigXml("client-id", "client-s3cret", {},
                                                                 {{kPlainKey, api.BaseUrl() + "/plain"}}))
                           .string();
    CMeetingFrontManager fm;
    ASSERT_TRUE(fm.Init(&web, path, 1033));
    std::atomic<int> calls{0};
    uint32_t id = fm.MakeRequest<RespondInfo>(kPlainGet, RequestParam(), &CMeetingMgrRespondProcess::OnStandardRespondInfo,
                                              [&](uint32_t, const RespondInfo&) { ++calls; });
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(api.WaitForCount("/plain", 1));
    EXPECT_TRUE(zmtest::WaitUntil([&] { return !fm.GetErrorInfo(id).has_value(); }));
    EXPECT_EQ(calls, 0);
    fm.Exit();
    web.Uninstall();
}
