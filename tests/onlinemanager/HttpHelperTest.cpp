// The presence component's blocking HTTP client over the real web-request component, against
// the fake web API on loopback: bodies returned, failures as the empty text, requests that wait
// before Init, closing one URL's request, the wait's bound on the test clock, and callers on
// several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "clientcommon/WebRequest/WebRequestImp.h"
#include "framecore/base/WTime.h"
#include "onlinemanager/HttpHelper.h"
#include "tests/peers/webapi/FakeWebApi.h"
#include "tests/support/TestSupport.h"

using onlinemanager::HttpHelper;
using zmtest::FakeWebApi;
using zmtest::ScriptedReply;

namespace {

std::string Str(const WBASELIB::TStringBase<char>& s) { return std::string(s.View()); }

class HttpHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        web = new webrequest::WebRequestImp;
        web->AddRef();
        ASSERT_EQ(web->Initialize(nullptr), S_OK);
        ASSERT_TRUE(helper.Init(Unknown()));
    }
    void TearDown() override {
        api.Stop();
        web->Release();
    }
    IUnknown* Unknown() { return static_cast<webrequest::IWebRequest*>(web); }
    std::string Url(const std::string& path) { return api.BaseUrl() + path; }

    FakeWebApi api;
    webrequest::WebRequestImp* web = nullptr;
    HttpHelper helper;
};

TEST_F(HttpHelperTest, RepliesOfEachKindGiveTheirBodyOrTheEmptyText) {
    struct Case {
        bool post;
        int status;
        std::string body;
        std::string expected;
        std::vector<std::pair<std::string, std::string>> headers = {};
    };
    const std::string big(200000, 'x');
    const Case cases[] = {
        {false, 200, R"({"code":0,"result":"tcp:1"})", R"({"code":0,"result":"tcp:1"})"},
        {true, 200, "posted reply", "posted reply"},
        {false, 200, big, big},
        {false, 200, std::string(9 << 20, 'y'), ""},  // above what the component takes
        {false, 200, "", ""},          // a reply of 0 bytes
        {true, 200, "", ""},
        {false, 404, "not here", ""},  // an error page is no answer
        {false, 503, R"({"code":0,"result":"tcp:1"})", ""},
        {true, 500, "oops", ""},
        // The status comes from the status line, not from a header value that looks like one.
        {false, 200, "via a proxy", "via a proxy", {{"Via", "HTTP/1.1 gateway"}}},
        {false, 502, "bad gateway", "", {{"X-Upstream-Status", "HTTP/1.1 200 OK"}}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body.substr(0, 40) + " (" + std::to_string(c.body.size()) + " bytes)");
        // A path of its own per case: a request of an earlier case still under way cannot
        // count for this one.
        const std::string path = "/r" + std::to_string(index++);
        ScriptedReply reply{c.status, c.body};
        reply.headers = c.headers;
        api.SetReply(path, reply);
        const std::string got = Str(c.post ? helper.HttpPost(Url(path).c_str(), "a=1&b=2") : helper.HttpGet(Url(path).c_str()));
        EXPECT_EQ(got, c.expected);
        auto seen = api.RequestsTo(path);
        // A POST goes out once. A GET whose attempt ended without a reply is sent again, as
        // the component does by design: the large reply may outlast an attempt's time-out on
        // a loaded machine.
        if (c.post) {
            ASSERT_EQ(seen.size(), 1u);
        } else {
            ASSERT_GE(seen.size(), 1u);
        }
        for (const auto& request : seen) {
            EXPECT_EQ(request.method, c.post ? "POST" : "GET");
            EXPECT_EQ(request.body, c.post ? "a=1&b=2" : "");
        }
    }
}

TEST_F(HttpHelperTest, FailedRequestsReturnTheEmptyText) {
    // A closed port, a URL the component refuses, no URL at all.
    const std::string closed = "http://127.0.0.1:" + std::to_string(zmtest::FreeTcpPort()) + "/r";
    EXPECT_EQ(Str(helper.HttpGet(closed.c_str())), "");
    EXPECT_EQ(Str(helper.HttpGet("ftp://127.0.0.1/r")), "");
    EXPECT_EQ(Str(helper.HttpGet(nullptr)), "");
    EXPECT_EQ(Str(helper.HttpPost(nullptr, "x")), "");
}

// A stand-in component that offers no web-request interface.
struct NoWebRequest : IUnknown {
    HRESULT QueryInterface(REFIID, void** ppv) override {
        if (ppv) *ppv = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
};

TEST_F(HttpHelperTest, WithoutASuccessfulInitNothingIsSent) {
    api.SetReply("/r", ScriptedReply{200, "body"});
    NoWebRequest other;
    HttpHelper fresh;
    EXPECT_FALSE(fresh.Init(nullptr));
    EXPECT_FALSE(fresh.Init(&other));
    EXPECT_EQ(Str(fresh.HttpGet(Url("/r").c_str())), "");
    EXPECT_EQ(Str(fresh.HttpPost(Url("/r").c_str(), "x")), "");
    EXPECT_EQ(fresh.HttpClose(Url("/r").c_str()), 0);
    EXPECT_EQ(api.Count("/r"), 0u);
    // A component that was never initialised refuses the request: no wait either.
    auto* idle = new webrequest::WebRequestImp;
    idle->AddRef();
    HttpHelper overIdle;
    ASSERT_TRUE(overIdle.Init(static_cast<webrequest::IWebRequest*>(idle)));
    EXPECT_EQ(Str(overIdle.HttpGet(Url("/r").c_str())), "");
    EXPECT_EQ(api.Count("/r"), 0u);
    idle->Release();
}

TEST_F(HttpHelperTest, CloseEndsOnlyThatUrlsRequestAndItsLateReplyIsDropped) {
    api.SetReply("/slow/a", ScriptedReply{200, "late a", "text/plain", 0, true});
    api.SetReply("/slow/b", ScriptedReply{200, "late b", "text/plain", 0, true});
    api.SetReply("/fast", ScriptedReply{200, "fast"});
    {
        HttpHelper closing;
        ASSERT_TRUE(closing.Init(Unknown()));
        const std::string a = Url("/slow/a"), b = Url("/slow/b");
        auto getA = std::async(std::launch::async, [&] { return Str(closing.HttpGet(a.c_str())); });
        auto getB = std::async(std::launch::async, [&] { return Str(closing.HttpGet(b.c_str())); });
        ASSERT_TRUE(api.WaitForCount("/slow/a", 1));
        ASSERT_TRUE(api.WaitForCount("/slow/b", 1));

        EXPECT_EQ(closing.HttpClose(a.c_str()), 0);
        ASSERT_EQ(getA.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        EXPECT_EQ(getA.get(), "");
        EXPECT_EQ(getB.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
        // Another client's close of the same URL leaves this client's request alone.
        EXPECT_EQ(helper.HttpClose(b.c_str()), 0);
        EXPECT_EQ(getB.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
        closing.HttpClose(b.c_str());
        ASSERT_EQ(getB.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        EXPECT_EQ(getB.get(), "");
    }
    // The abandoned requests' replies come after their client is gone, then a new request gets
    // its own reply, not theirs.
    api.ReleaseHeld();
    ASSERT_TRUE(zmtest::WaitUntil([&] { return api.HeldAnswered() == 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let the late completions land
    EXPECT_EQ(Str(helper.HttpGet(Url("/fast").c_str())), "fast");
}

TEST_F(HttpHelperTest, ARequestIsWaitedForAtMostItsTimeOutPlusAMargin) {
    api.SetReply("/slow", ScriptedReply{200, "late", "text/plain", 0, true});
    WBASELIB::TestClock::Install(true);
    const std::string url = Url("/slow");
    auto get = std::async(std::launch::async, [&] { return Str(helper.HttpGet(url.c_str())); });
    ASSERT_TRUE(api.WaitForCount("/slow", 1));
    const uint64_t bound = HttpHelper::kRequestTimeoutSec * 1000ull + HttpHelper::kWaitMarginMs;
    WBASELIB::TestClock::Advance(bound - 1);
    EXPECT_EQ(get.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    WBASELIB::TestClock::Advance(1);
    const bool ready = get.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    WBASELIB::TestClock::Uninstall();
    ASSERT_TRUE(ready);
    EXPECT_EQ(get.get(), "");
}

TEST_F(HttpHelperTest, CallersOnSeveralThreadsAtOnceEachGetTheirOwnBody) {
    // The server answers only once every request is in, each with its own query text, so that
    // all are waited for at the same time.
    constexpr int kCallers = 6;
    std::mutex lock;
    std::condition_variable cond;
    int arrived = 0;
    api.SetHandler("/echo", [&](const zmtest::RecordedRequest& r) {
        std::unique_lock<std::mutex> g(lock);
        ++arrived;
        cond.notify_all();
        cond.wait_for(g, std::chrono::seconds(10), [&] { return arrived == kCallers; });
        return ScriptedReply{200, "reply to " + r.query};
    });
    std::vector<std::future<std::string>> calls;
    for (int i = 0; i < kCallers; ++i) {
        const std::string url = Url("/echo?caller=" + std::to_string(i));
        calls.push_back(std::async(std::launch::async, [this, url, i] {
            return Str(i % 2 ? helper.HttpPost(url.c_str(), "x") : helper.HttpGet(url.c_str()));
        }));
    }
    for (int i = 0; i < kCallers; ++i) EXPECT_EQ(calls[i].get(), "reply to caller=" + std::to_string(i));
    EXPECT_EQ(arrived, kCallers);
}

}  // namespace
