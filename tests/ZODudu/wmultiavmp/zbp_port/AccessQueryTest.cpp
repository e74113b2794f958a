// The access-server query against fake access servers on loopback, through the presence
// component's HTTP client and the real web-request component. The clock is frozen: a query
// ends by its time-out only when the test advances the clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ZODudu/wmultiavmp/MediaLog.h"
#include "ZODudu/wmultiavmp/zbp_port/AccessQueryThread.h"
#include "clientcommon/WebRequest/WebRequestImp.h"
#include "framecore/base/WTime.h"
#include "onlinemanager/HttpHelper.h"
#include "support/CaptureLogMgr.h"
#include "tests/peers/webapi/FakeWebApi.h"
#include "tests/support/TestSupport.h"

using zbp_port::AccessQueryThread;
using zbp_port::HttpClientRunner;
using zmtest::AccessAnswerJson;
using zmtest::FakeWebApi;
using zmtest::kAccessPath;
using zmtest::ScriptedReply;

namespace {

constexpr auto kBound = std::chrono::seconds(5);

class AccessQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        wmultiavmp::g_mediaLog.Bind(&log, zmtest::CaptureLogMgr::kLoggerId);
        WBASELIB::TestClock::Install(true);
        web = new webrequest::WebRequestImp;
        web->AddRef();
        ASSERT_EQ(web->Initialize(nullptr), S_OK);
        ASSERT_TRUE(http.Init(static_cast<webrequest::IWebRequest*>(web)));
        query = std::make_unique<AccessQueryThread>([this](const std::string& address) {
            std::lock_guard<std::mutex> g(lock);
            completions.push_back(address);
            changed.notify_all();
        });
    }
    void TearDown() override {
        query.reset();
        for (FakeWebApi* s : {&a, &b}) s->Stop();
        web->Release();
        WBASELIB::TestClock::Uninstall();
        wmultiavmp::g_mediaLog.Bind(nullptr, 0);
    }

    std::string Access(const FakeWebApi& s) { return s.BaseUrl() + kAccessPath; }
    bool Start(const std::string& list, const char* token = "tok") {
        return query->Start(&http, list.c_str(), "app1", "user7", "com9", token);
    }
    // The completions so far, once there are at least n (or the bound ran out).
    std::vector<std::string> WaitCompletions(size_t n, std::chrono::milliseconds bound = kBound) {
        std::unique_lock<std::mutex> g(lock);
        changed.wait_for(g, bound, [&] { return completions.size() >= n; });
        return completions;
    }
    std::vector<std::string> Completions() {
        std::lock_guard<std::mutex> g(lock);
        return completions;
    }
    // The runners the query made, as its log names them: "<index>, <access URL>".
    std::vector<std::string> Runners() {
        std::vector<std::string> out;
        for (const std::string& line : log.Lines())
            if (line.rfind("Create Runner ", 0) == 0) out.push_back(line.substr(14));
        return out;
    }

    zmtest::CaptureLogMgr log;
    FakeWebApi a, b;
    webrequest::WebRequestImp* web = nullptr;
    onlinemanager::HttpHelper http;
    std::unique_ptr<AccessQueryThread> query;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> completions;
};

TEST_F(AccessQueryTest, TheQueryTextCarriesTheFormEncodedToken) {
    struct Case {
        const char* token;
        const char* sent;
    };
    const Case cases[] = {
        {"a b+c", "a+b%2Bc"},
        {"\xC3\xA9", "%C3%A9"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"/?&=%#", "%2F%3F%26%3D%25%23"},
        {"", ""},
    };
    a.SetReply(kAccessPath, ScriptedReply{200, AccessAnswerJson(0, "tcp:10.0.0.1:8000")});
    size_t done = 0;
    for (const Case& c : cases) {
        a.ClearRequests();
        ASSERT_TRUE(Start(Access(a), c.token));
        ASSERT_EQ(WaitCompletions(++done).size(), done) << c.token;
        EXPECT_EQ(Completions().back(), "tcp:10.0.0.1:8000");
        auto seen = a.RequestsTo(kAccessPath);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].method, "GET");
        EXPECT_EQ(seen[0].query, std::string("appType=3&appId=app1&ver=0.0.2&comid=com9&os=ios&token=") + c.sent);
    }
    // Only the access URL is logged, never the request URL with its token.
    for (const std::string& line : log.Lines()) EXPECT_EQ(line.find("token="), std::string::npos) << line;
}

TEST_F(AccessQueryTest, EveryPieceWithAUrlSchemeGetsARunnerInOrder) {
    a.SetReply(kAccessPath, ScriptedReply{200, AccessAnswerJson(0, "")});
    b.SetReply(kAccessPath, ScriptedReply{200, AccessAnswerJson(0, "")});
    struct Case {
        std::string list;
        std::vector<std::string> runners;
    };
    const Case cases[] = {
        {Access(a) + ";;" + Access(b) + ";", {"0, " + Access(a), "1, " + Access(b)}},
        {"tcp:10.0.0.1:8000;" + Access(b), {"0, " + Access(b)}},
    };
    size_t done = 0;
    for (const Case& c : cases) {
        log.Clear();
        a.ClearRequests();
        b.ClearRequests();
        ASSERT_TRUE(Start(c.list));
        // Every runner answers without an address: the query ends without waiting for its time-out.
        ASSERT_EQ(WaitCompletions(++done).size(), done) << c.list;
        EXPECT_EQ(Completions().back(), "");
        EXPECT_EQ(Runners(), c.runners) << c.list;
        EXPECT_EQ(a.Count(kAccessPath) + b.Count(kAccessPath), c.runners.size());
    }
}

TEST_F(AccessQueryTest, AListWithoutPiecesIsRefusedAndCompletesNothing) {
    for (const char* list : {";", ";;;", ""}) {
        log.Clear();
        EXPECT_FALSE(Start(list)) << list;
        EXPECT_EQ(log.Count(std::string("Start Split empty ") + list), 1) << list;
    }
    EXPECT_FALSE(query->Start(&http, nullptr, "app1", "user7", "com9", "tok"));
    WBASELIB::TestClock::Advance(AccessQueryThread::kQueryTimeoutMs + 1000);
    EXPECT_TRUE(WaitCompletions(1, std::chrono::milliseconds(300)).empty());
}

TEST_F(AccessQueryTest, WithoutAnAddressInTimeTheQueryEndsEmptyByItsTimeOut) {
    // No piece with a URL scheme, and one access server slower than the query.
    a.SetReply(kAccessPath, ScriptedReply{200, AccessAnswerJson(0, "tcp:slow"), "application/json", 0, true});
    const std::string lists[] = {"tcp:10.0.0.1:8000;10.0.0.2:80", Access(a)};
    size_t done = 0;
    for (const std::string& list : lists) {
        log.Clear();
        ASSERT_TRUE(Start(list));
        if (list == Access(a)) {
            ASSERT_TRUE(a.WaitForCount(kAccessPath, 1));
        } else {
            EXPECT_TRUE(Runners().empty());
        }
        WBASELIB::TestClock::Advance(AccessQueryThread::kQueryTimeoutMs);
        EXPECT_EQ(WaitCompletions(done + 1, std::chrono::milliseconds(300)).size(), done) << list;
        // The next poll finds the time over.
        WBASELIB::TestClock::Advance(AccessQueryThread::kPollMs);
        ASSERT_EQ(WaitCompletions(++done).size(), done) << list;
        EXPECT_EQ(Completions().back(), "") << list;
        EXPECT_EQ(log.Count("Wait Acces timeout"), 1) << list;
    }
    // The slow request still waits; stopping the finished query closes it.
    query->Stop();
    EXPECT_EQ(Completions().size(), done);
}

TEST_F(AccessQueryTest, StartsAndStopsFromSeveralThreadsEachCompleteOnce) {
    a.SetReply(kAccessPath, ScriptedReply{200, AccessAnswerJson(0, "tcp:10.0.0.1:8000")});
    b.SetReply(kAccessPath, ScriptedReply{200, AccessAnswerJson(0, "tcp:slow"), "application/json", 0, true});
    constexpr int kRounds = 15;
    std::atomic<int> started{0};
    auto run = [&](const std::string& list) {
        for (int i = 0; i < kRounds; ++i) {
            started += Start(list) ? 1 : 0;
            if (i % 3 == 0) query->Stop();
        }
    };
    std::thread one(run, Access(a));
    std::thread two(run, Access(b) + ";" + Access(a));
    one.join();
    two.join();
    query->Stop();
    EXPECT_EQ(started.load(), 2 * kRounds);
    EXPECT_EQ(Completions().size(), (size_t)started.load());
}

TEST_F(AccessQueryTest, OnlyAUsableAnswerGivesTheAddress) {
    // What the first access server answers; the second, asked at the same time, has no answer.
    struct Case {
        const char* what;
        ScriptedReply reply;
        std::string address;
    };
    const Case cases[] = {
        {"usable", {200, AccessAnswerJson(0, "tcp:10.0.0.1:8000")}, "tcp:10.0.0.1:8000"},
        {"code as a string", {200, R"({"code":"0","result":"tcp:10.0.0.1:8000"})"}, ""},
        {"non-zero code", {200, AccessAnswerJson(1, "tcp:10.0.0.1:8000")}, ""},
        {"no result", {200, R"({"code":0})"}, ""},
        {"not JSON", {200, "<html>busy</html>", "text/html"}, ""},
        {"server error", {503, AccessAnswerJson(0, "tcp:10.0.0.1:8000")}, ""},
        {"empty body", {200, ""}, ""},
    };
    b.SetReply(kAccessPath, ScriptedReply{200, AccessAnswerJson(0, "")});
    size_t done = 0;
    for (const Case& c : cases) {
        a.SetReply(kAccessPath, c.reply);
        ASSERT_TRUE(Start(Access(a) + ";" + Access(b)));
        ASSERT_EQ(WaitCompletions(++done).size(), done) << c.what;
        EXPECT_EQ(Completions().back(), c.address) << c.what;
    }
    // A closed port counts as an answer without an address too.
    const std::string closed = "http://127.0.0.1:" + std::to_string(zmtest::FreeTcpPort()) + kAccessPath;
    ASSERT_TRUE(Start(closed));
    ASSERT_EQ(WaitCompletions(++done).size(), done);
    EXPECT_EQ(Completions().back(), "");
}

TEST_F(AccessQueryTest, AnEmptyResultThenAUsableOneGivesTheUsableOne) {
    a.SetReply(kAccessPath, ScriptedReply{200, AccessAnswerJson(0, "")});
    b.SetReply(kAccessPath, ScriptedReply{200, AccessAnswerJson(0, "tcp:10.0.0.2:8000"), "application/json", 50});
    ASSERT_TRUE(Start(Access(a) + ";" + Access(b)));
    EXPECT_EQ(WaitCompletions(1), std::vector<std::string>{"tcp:10.0.0.2:8000"});
}

TEST_F(AccessQueryTest, AUsableAnswerWinsOverASlowServerWhoseRequestTheNextStartCloses) {
    a.SetReply(kAccessPath, ScriptedReply{200, AccessAnswerJson(0, "tcp:slow"), "application/json", 0, true});
    b.SetReply(kAccessPath, ScriptedReply{200, AccessAnswerJson(0, "tcp:10.0.0.2:8000")});
    ASSERT_TRUE(Start(Access(a) + ";" + Access(b)));
    EXPECT_EQ(WaitCompletions(1), std::vector<std::string>{"tcp:10.0.0.2:8000"});
    ASSERT_TRUE(a.WaitForCount(kAccessPath, 1));

    // The slow request still waits (the frozen clock never ends it); the next query closes it
    // instead of waiting for it.
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(Start(Access(b)));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3));
    EXPECT_EQ(WaitCompletions(2), (std::vector<std::string>{"tcp:10.0.0.2:8000", "tcp:10.0.0.2:8000"}));
    EXPECT_EQ(a.Count(kAccessPath), 1u);
}

TEST_F(AccessQueryTest, StopMidQueryCompletesEmptyBeforeItReturns) {
    a.SetReply(kAccessPath, ScriptedReply{200, AccessAnswerJson(0, "tcp:slow"), "application/json", 0, true});
    ASSERT_TRUE(Start(Access(a)));
    ASSERT_TRUE(a.WaitForCount(kAccessPath, 1));
    query->Stop();
    EXPECT_EQ(Completions(), std::vector<std::string>{""});
    // A second stop has no query to end.
    query->Stop();
    EXPECT_EQ(Completions().size(), 1u);
}

TEST(AccessAnswer, OnlyCodeZeroWithANonEmptyStringResultIsUsable) {
    struct Case {
        std::string body;
        std::string address;
    };
    const Case cases[] = {
        {R"({"code":0,"result":"tcp:10.0.0.1:8000"})", "tcp:10.0.0.1:8000"},
        {R"({"result":"udp:1.2.3.4:5","code":0,"extra":[1,2]})", "udp:1.2.3.4:5"},
        {R"({"code":0,"result":""})", ""},
        {R"({"code":"0","result":"x"})", ""},
        {R"({"code":0.0,"result":"x"})", ""},
        {R"({"code":1,"result":"x"})", ""},
        {R"({"code":-1,"result":"x"})", ""},
        {R"({"code":null,"result":"x"})", ""},
        {R"({"result":"x"})", ""},
        {R"({"code":0})", ""},
        {R"({"code":0,"result":5})", ""},
        {R"({"code":0,"result":["x"]})", ""},
        {R"({"code":0,"result":null})", ""},
        {R"([{"code":0,"result":"x"}])", ""},
        {R"("x")", ""},
        {R"({"code":0,"result":"x"} trailing)", ""},
        {R"({"code":0,"result":"x")", ""},
        {"", ""},
        {"not json", ""},
        {std::string(1000000, '['), ""},  // nested far deeper than any stack allows
        {R"({"code":0,"result":")" + std::string(1 << 20, 'a') + R"("})", std::string(1 << 20, 'a')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HttpClientRunner::ParseAnswer(c.body), c.address) << c.body.substr(0, 60);
}

TEST(AccessQueryUrl, SchemesAreFoundAnywhereInTheirFourSpellings) {
    for (const char* yes : {"http://h/p", "https://h", "HTTP://h", "HTTPS://h", "x;http://h"})
        EXPECT_TRUE(AccessQueryThread::IsAccessUrlAddress(yes)) << yes;
    for (const char* no : {"", "tcp:1.2.3.4:80", "Http://h", "http:/h", "ftp://h"})
        EXPECT_FALSE(AccessQueryThread::IsAccessUrlAddress(no)) << no;
}

}  // namespace
