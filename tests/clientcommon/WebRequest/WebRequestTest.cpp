// The HTTP request component against the fake web API on loopback: what goes on the wire per
// method and body kind, header lines, the three ways replies are delivered, retries, time-outs,
// TLS verification, proxies and bad input.
#include <gtest/gtest.h>

#include <condition_variable>
#include <ctime>
#include <set>
#include <mutex>
#include <thread>

#include "clientcommon/WebRequest/RequestTask.h"
#include "clientcommon/WebRequest/WebRequestImp.h"
#include "tests/peers/proxy/FakeProxy.h"
#include "tests/peers/webapi/FakeWebApi.h"
#include "tests/support/TestSupport.h"

using namespace webrequest;
using zmtest::FakeWebApi;
using zmtest::ScriptedReply;

namespace {

struct Event {
    uint32_t kind;  // 1 header, 2 data, 3 completion
    uint32_t id;
    uint32_t code;
    std::string data;
    bool null;
    std::thread::id thread;
};

class RecordingNotify : public IRespondNotify {
public:
    void OnHeaderRespond(uint32_t id, char* data, uint32_t len) override { Add({1, id, 0, Text(data, len), !data, {}}); }
    void OnDataRespond(uint32_t id, char* data, uint32_t len) override { Add({2, id, 0, Text(data, len), !data, {}}); }
    void OnCompleteRespond(uint32_t id, uint32_t code, char* data, uint32_t len) override {
        Add({3, id, code, Text(data, len), !data, {}});
    }

    // The events of one request once its completion has arrived.
    std::vector<Event> WaitFor(uint32_t id, std::chrono::milliseconds bound = std::chrono::milliseconds(10000)) {
        std::unique_lock<std::mutex> g(m_lock);
        m_cond.wait_for(g, bound, [&] {
            for (const auto& e : m_events)
                if (e.id == id && e.kind == 3) return true;
            return false;
        });
        std::vector<Event> out;
        for (const auto& e : m_events)
            if (e.id == id) out.push_back(e);
        return out;
    }
    size_t Count() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_events.size();
    }

private:
    static std::string Text(const char* data, uint32_t len) { return data ? std::string(data, len) : std::string(); }
    void Add(Event e) {
        e.thread = std::this_thread::get_id();
        std::lock_guard<std::mutex> g(m_lock);
        m_events.push_back(std::move(e));
        m_cond.notify_all();
    }
    std::mutex m_lock;
    std::condition_variable m_cond;
    std::vector<Event> m_events;
};

const Event* Find(const std::vector<Event>& events, uint32_t kind) {
    for (const auto& e : events)
        if (e.kind == kind) return &e;
    return nullptr;
}

class WebRequestTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(web.Initialize(&notify), S_OK); }
    void TearDown() override { web.Uninstall(); }

    Request Make(RequestType type, const std::string& url, const char* body = nullptr, uint32_t bodyKind = BODY_FORM) {
        m_url = url;
        Request r;
        r.type = type;
        r.url = m_url.c_str();
        r.param = body;
        r.bodyKind = bodyKind;
        r.timeoutMs = 3000;
        return r;
    }

    RecordingNotify notify;
    WebRequestImp web;
    FakeWebApi api;
    std::string m_url;
};

TEST_F(WebRequestTest, EachMethodPutsItsBodyWhereTheServerExpectsIt) {
    struct Case {
        RequestType type;
        const char* body;
        uint32_t bodyKind;
        const char* method;
        const char* query;
        const char* wireBody;
        const char* contentType;  // null: not checked
    };
    const Case cases[] = {
        {REQUEST_GET, "a=1&b=x%26y", BODY_FORM, "GET", "a=1&b=x%26y", "", nullptr},
        {REQUEST_GET, nullptr, BODY_FORM, "GET", "", "", nullptr},
        {REQUEST_GET, "{}", BODY_JSON, "GET", "", "", ""},  // a GET carries no body
        {REQUEST_POST, "a=1&b=2", BODY_FORM, "POST", "", "a=1&b=2", "application/x-www-form-urlencoded"},
        {REQUEST_POST, "", BODY_FORM, "POST", "", "", nullptr},
        {REQUEST_POST, R"({"k":"v=1&x"})", BODY_JSON, "POST", "", R"({"k":"v=1&x"})", "application/json"},
        {REQUEST_PUT, "sex=1&tel=2", BODY_FORM, "PUT", "", "sex=1&tel=2", nullptr},
        {REQUEST_DELETE, "id=9", BODY_FORM, "DELETE", "", "id=9", nullptr},
        {REQUEST_DELETE, nullptr, BODY_FORM, "DELETE", "", "", nullptr},
    };
    api.SetReply("/echo", ScriptedReply{200, R"({"resCode":1})"});
    for (const auto& c : cases) {
        api.ClearRequests();
        Request r = Make(c.type, api.BaseUrl() + "/echo", c.body, c.bodyKind);
        uint32_t id = web.AsynRequest(&r, &notify);
        ASSERT_NE(id, 0u) << c.method;
        auto events = notify.WaitFor(id);
        ASSERT_NE(Find(events, 3), nullptr) << c.method;
        EXPECT_EQ(Find(events, 3)->code, RESPOND_OK) << c.method;
        auto seen = api.RequestsTo("/echo");
        ASSERT_EQ(seen.size(), 1u) << c.method;
        EXPECT_EQ(seen[0].method, c.method);
        EXPECT_EQ(seen[0].query, c.query) << c.method;
        EXPECT_EQ(seen[0].body, c.wireBody) << c.method;
        if (c.contentType) {
            EXPECT_EQ(seen[0].Header("Content-Type"), c.contentType) << c.method;
        }
        if (c.type == REQUEST_GET) {
            EXPECT_FALSE(seen[0].HasHeader("Content-Length")) << c.method;
        }
    }
}

TEST_F(WebRequestTest, HeaderLinesAreSentWholeAndLineBreaksAreRefused) {
    // A raw peer sees the request's header block exactly as it went on the wire.
    std::mutex lock;
    std::string head;
    zmtest::RawTcpPeer peer([&](zmtest::RawConn& c) {
        std::string got;
        while (got.find("\r\n\r\n") == std::string::npos) {
            std::string part = c.ReadSome();
            if (part.empty()) break;
            got += part;
        }
        {
            std::lock_guard<std::mutex> g(lock);
            head = got;
        }
        c.Write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
    });
    std::vector<std::string> lines = {"Authorization:bearer abc:def", "Accept-Language:", "Content-Type: application/json",
                                      "X-Evil:1\r\nX-Injected: yes", "NoColonHere"};
    std::vector<HeaderItem> items;
    for (auto& l : lines) items.push_back(HeaderItem{(uint8_t)l.size(), l.data()});
    items.push_back(HeaderItem{0, lines[0].data()});  // zero length: skipped
    items.push_back(HeaderItem{5, nullptr});          // null text: skipped
    RequestHeader header{(uint8_t)items.size(), items.data()};
    Request r = Make(REQUEST_GET, "http://127.0.0.1:" + std::to_string(peer.port()) + "/h");
    r.header = &header;
    auto events = notify.WaitFor(web.AsynRequest(&r, &notify));
    ASSERT_NE(Find(events, 3), nullptr);
    EXPECT_EQ(Find(events, 3)->code, RESPOND_OK);
    std::lock_guard<std::mutex> g(lock);
    EXPECT_NE(head.find("\r\nAuthorization:bearer abc:def\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nAccept-Language:\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nContent-Type: application/json\r\n"), std::string::npos) << head;
    EXPECT_EQ(head.find("X-Evil"), std::string::npos) << head;
    EXPECT_EQ(head.find("X-Injected"), std::string::npos) << head;
    EXPECT_EQ(head.find("NoColonHere"), std::string::npos) << head;
}

TEST_F(WebRequestTest, DefaultHeaderLinesServeRequestsThatBringNone) {
    std::string line = "X-Default:yes";
    HeaderItem item{(uint8_t)line.size(), line.data()};
    RequestHeader header{1, &item};
    EXPECT_EQ(web.SetDefaultHeader(&header), S_OK);
    EXPECT_EQ(web.SetDefaultHeader(nullptr), E_FAIL);
    line = "X-Changed:after";  // the component keeps its own copy
    api.SetReply("/d", ScriptedReply{200, "{}"});
    Request r = Make(REQUEST_GET, api.BaseUrl() + "/d");
    notify.WaitFor(web.AsynRequest(&r, &notify));
    auto seen = api.RequestsTo("/d");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Header("X-Default"), "yes");
    EXPECT_FALSE(seen[0].HasHeader("X-Changed"));
}

TEST_F(WebRequestTest, RepliesAreDeliveredByLengthWithTheirStatus) {
    struct Case {
        const char* name;
        int status;
        std::string body;
    };
    const Case cases[] = {
        {"json", 200, R"({"resCode":1,"resMessage":"ok"})"},
        {"brace before the end", 200, R"({"a":1} tail)"},
        {"client error with body", 404, R"({"error":"nope"})"},
        {"server error with body", 503, "<html>busy</html>"},
        {"unauthorised", 401, R"({"error":"invalid_token"})"},
        {"NUL inside", 200, std::string("ab\0cd", 5)},
        {"large", 200, std::string(1 << 20, 'x')},
    };
    for (const auto& c : cases) {
        api.QueueReply("/r", ScriptedReply{c.status, c.body});
        Request r = Make(REQUEST_GET, api.BaseUrl() + "/r");
        uint32_t id = web.AsynRequest(&r, &notify);
        auto events = notify.WaitFor(id);
        ASSERT_EQ(events.size(), 3u) << c.name;
        EXPECT_EQ(events[0].kind, 1u) << c.name;
        EXPECT_EQ(events[0].data.rfind("HTTP/1.1 " + std::to_string(c.status) + " ", 0), 0u) << c.name;
        EXPECT_EQ(events[1].kind, 2u) << c.name;
        EXPECT_EQ(events[1].data, c.body) << c.name;
        EXPECT_EQ(events[2].kind, 3u) << c.name;
        EXPECT_EQ(events[2].code, RESPOND_OK) << c.name;
        EXPECT_EQ(events[2].data, c.body) << c.name;
        // Every event of a request comes on that request's own thread.
        EXPECT_EQ(events[0].thread, events[2].thread) << c.name;
        EXPECT_NE(events[0].thread, std::this_thread::get_id()) << c.name;
    }
}

TEST_F(WebRequestTest, AReplyAboveTheSizeLimitIsRefusedWithoutRetrying) {
    api.SetReply("/huge", ScriptedReply{200, std::string(CRequestOperateImp::kMaxReplyBytes + 1, 'h')});
    Request r = Make(REQUEST_GET, api.BaseUrl() + "/huge");
    r.timeoutMs = 20000;
    auto events = notify.WaitFor(web.AsynRequest(&r, &notify), std::chrono::milliseconds(30000));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, RESPOND_TOO_LARGE);
    EXPECT_TRUE(events[0].null);
    EXPECT_EQ(api.Count("/huge"), 1u);
}

TEST_F(WebRequestTest, AnEmptyReplyCompletesWithoutData) {
    api.SetReply("/empty", ScriptedReply{204, ""});
    Request r = Make(REQUEST_POST, api.BaseUrl() + "/empty", "a=1");
    auto events = notify.WaitFor(web.AsynRequest(&r, &notify));
    ASSERT_NE(Find(events, 3), nullptr);
    EXPECT_EQ(Find(events, 3)->code, RESPOND_OK);
    EXPECT_TRUE(Find(events, 3)->null);
    EXPECT_EQ(Find(events, 2), nullptr);
    ASSERT_NE(Find(events, 1), nullptr);
}

TEST_F(WebRequestTest, NoReplyIsRetriedFourTimesThenReportedAsSuch) {
    // A peer that accepts and hangs up at once: every attempt fails without a reply.
    zmtest::RawTcpPeer peer([](zmtest::RawConn& c) { c.Reset(); });
    Request r = Make(REQUEST_GET, "http://127.0.0.1:" + std::to_string(peer.port()) + "/x");
    uint32_t id = web.AsynRequest(&r, &notify);
    auto events = notify.WaitFor(id);
    ASSERT_EQ(events.size(), 1u);  // no made-up header: only the completion
    EXPECT_EQ(events[0].kind, 3u);
    EXPECT_EQ(events[0].code, RESPOND_NO_REPLY);
    EXPECT_TRUE(events[0].null);
    EXPECT_TRUE(zmtest::WaitUntil([&] { return peer.accepted() == 4; }));

    // Nothing listens: refused at once, same result.
    Request closed = Make(REQUEST_POST, "http://127.0.0.1:" + std::to_string(zmtest::FreeTcpPort()) + "/x", "a=1");
    auto refused = notify.WaitFor(web.AsynRequest(&closed, &notify));
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].code, RESPOND_NO_REPLY);
}

TEST_F(WebRequestTest, ASlowServerTimesOutEachAttempt) {
    api.SetReply("/slow", ScriptedReply{200, "{}", "application/json", 5000});
    Request r = Make(REQUEST_GET, api.BaseUrl() + "/slow");
    r.timeoutMs = 150;
    auto start = std::chrono::steady_clock::now();
    auto events = notify.WaitFor(web.AsynRequest(&r, &notify));
    auto took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, RESPOND_TIMED_OUT);
    EXPECT_EQ(api.Count("/slow"), 4u);
    EXPECT_LT(took, std::chrono::milliseconds(4000));
}

TEST_F(WebRequestTest, BadInputGetsNothingStarted) {
    api.SetReply("/ok", ScriptedReply{200, "{}"});
    const std::string base = api.BaseUrl();
    struct Case {
        const char* name;
        std::string url;
        RequestType type;
    };
    const Case cases[] = {
        {"ftp scheme", "ftp://127.0.0.1/x", REQUEST_GET},
        {"scheme in capitals", "HTTP://127.0.0.1/x", REQUEST_GET},
        {"no scheme", "127.0.0.1/x", REQUEST_GET},
        {"bare suffix", "/ok", REQUEST_GET},
        {"method 0", base + "/ok", 0},
        {"method 5", base + "/ok", 5},
    };
    for (const auto& c : cases) {
        Request r = Make(c.type, c.url);
        EXPECT_EQ(web.AsynRequest(&r, &notify), 0u) << c.name;
        WBASE_NOTIFY n{};
        EXPECT_EQ(web.AsynRequest(&r, &n), 0u) << c.name;
        Respond out;
        EXPECT_EQ(web.SynRequest(&r, &out), RESPOND_BAD_REQUEST) << c.name;
    }
    Request nullUrl = Make(REQUEST_GET, "");
    nullUrl.url = nullptr;
    EXPECT_EQ(web.AsynRequest(&nullUrl, &notify), 0u);
    Request ok = Make(REQUEST_GET, base + "/ok");
    EXPECT_EQ(web.AsynRequest(nullptr, &notify), 0u);
    EXPECT_EQ(web.AsynRequest(&ok, (IRespondNotify*)nullptr), 0u);
    EXPECT_EQ(web.AsynRequest(&ok, (WBASE_NOTIFY*)nullptr), 0u);
    Respond out;
    EXPECT_EQ(web.SynRequest(nullptr, &out), RESPOND_BAD_REQUEST);
    EXPECT_EQ(web.SynRequest(&ok, nullptr), RESPOND_BAD_REQUEST);
    EXPECT_EQ(api.Count("/ok"), 0u);

    WebRequestImp idle;  // never initialised
    EXPECT_EQ(idle.AsynRequest(&ok, &notify), 0u);
    EXPECT_EQ(idle.SynRequest(&ok, &out), RESPOND_BAD_REQUEST);
    EXPECT_EQ(idle.AsynRequest(&ok), 0u);
    web.Uninstall();
    EXPECT_EQ(web.AsynRequest(&ok, &notify), 0u);
    EXPECT_EQ(web.SynRequest(&ok, &out), RESPOND_BAD_REQUEST);
}

TEST_F(WebRequestTest, BlockingCallReturnsTheReplyAndKeepsItValid) {
    api.QueueReply("/syn", ScriptedReply{201, R"({"resCode":1})"});
    Request r = Make(REQUEST_POST, api.BaseUrl() + "/syn", "a=1");
    Respond out;
    EXPECT_EQ(web.SynRequest(&r, &out), RESPOND_OK);
    EXPECT_EQ(out.code, RESPOND_OK);
    EXPECT_EQ(out.status, 201u);
    ASSERT_NE(out.data, nullptr);
    EXPECT_EQ(std::string(out.data, out.length), R"({"resCode":1})");
    EXPECT_EQ(out.data[out.length], '\0');

    // Bounded by the time-out: a server that never answers in time.
    api.SetReply("/never", ScriptedReply{200, "{}", "application/json", 5000});
    Request slow = Make(REQUEST_GET, api.BaseUrl() + "/never");
    slow.timeoutMs = 100;
    EXPECT_EQ(web.SynRequest(&slow, &out), RESPOND_TIMED_OUT);
    EXPECT_EQ(out.data, nullptr);
    EXPECT_EQ(out.length, 0u);
}

struct NotifyRecord {
    std::mutex lock;
    std::vector<std::tuple<uint32_t, uint64_t, std::string>> events;  // message id, event, data
    uint64_t user = 0;
};

int RecordCallback(uint32_t msgId, uint64_t event, int64_t source, uint32_t length, uint64_t user) {
    auto* rec = reinterpret_cast<NotifyRecord*>((uintptr_t)user);
    const char* data = (const char*)(intptr_t)source;
    std::lock_guard<std::mutex> g(rec->lock);
    rec->events.emplace_back(msgId, event, data ? std::string(data, length) : std::string("<null>"));
    return 1;
}

TEST_F(WebRequestTest, NotificationRecordsCarryKindCodeAndTheFullRequestId) {
    api.QueueReply("/n", ScriptedReply{200, "hello"});
    NotifyRecord rec;
    WBASE_NOTIFY n{};
    n.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    n.pCallback = &RecordCallback;
    n.nMsgID = 777;
    n.dwUserData = (uint64_t)(uintptr_t)&rec;
    Request r = Make(REQUEST_GET, api.BaseUrl() + "/n");
    uint32_t id = web.AsynRequest(&r, &n);
    ASSERT_NE(id, 0u);
    auto snapshot = [&rec] {
        std::lock_guard<std::mutex> g(rec.lock);
        return rec.events;
    };
    ASSERT_TRUE(zmtest::WaitUntil([&] { return snapshot().size() == 3; }));
    auto events = snapshot();
    for (const auto& [msg, event, data] : events) {
        EXPECT_EQ(msg, 777u);
        EXPECT_EQ((uint32_t)(event >> 32), id);
    }
    EXPECT_EQ(std::get<1>(events[0]) & 0xFFFF, 1u);
    EXPECT_EQ(std::get<1>(events[1]) & 0xFFFF, 2u);
    EXPECT_EQ(std::get<2>(events[1]), "hello");
    EXPECT_EQ(std::get<1>(events[2]) & 0xFFFFFFFF, (uint64_t)((RESPOND_OK << 16) | 3));

    // A closed port: the completion carries the no-reply code in bits 16 to 31.
    {
        std::lock_guard<std::mutex> g(rec.lock);
        rec.events.clear();
    }
    Request closed = Make(REQUEST_GET, "http://127.0.0.1:" + std::to_string(zmtest::FreeTcpPort()) + "/");
    ASSERT_NE(web.AsynRequest(&closed, &n), 0u);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return snapshot().size() == 1; }));
    EXPECT_EQ(std::get<1>(snapshot()[0]) & 0xFFFFFFFF, (uint64_t)((RESPOND_NO_REPLY << 16) | 3));
    EXPECT_EQ(std::get<2>(snapshot()[0]), "<null>");
}

TEST_F(WebRequestTest, DefaultNotifyIsTheFirstOneGiven) {
    RecordingNotify second;
    EXPECT_EQ(web.Initialize(&second), S_OK);
    api.SetReply("/def", ScriptedReply{200, "{}"});
    Request r = Make(REQUEST_GET, api.BaseUrl() + "/def");
    uint32_t id = web.AsynRequest(&r);
    ASSERT_NE(id, 0u);
    EXPECT_NE(Find(notify.WaitFor(id), 3), nullptr);
    EXPECT_EQ(second.Count(), 0u);

    WebRequestImp noDefault;
    noDefault.Initialize(nullptr);
    EXPECT_EQ(noDefault.AsynRequest(&r), 0u);
}

TEST_F(WebRequestTest, RequestIdsKeepAllTheirBitsAndSkipZero) {
    api.SetReply("/ids", ScriptedReply{200, "{}"});
    Request r = Make(REQUEST_GET, api.BaseUrl() + "/ids");
    // Ids that agree in their low 16 bits must still reach their own requests.
    for (uint32_t first : {0x0000FFFFu, 0xFFFFFFFFu}) {
        CRequestTask::SetNextId(first);
        uint32_t a = web.AsynRequest(&r, &notify);
        uint32_t b = web.AsynRequest(&r, &notify);
        EXPECT_EQ(a, first);
        EXPECT_EQ(b, first == 0xFFFFFFFFu ? 1u : first + 1);
        for (uint32_t id : {a, b}) {
            auto events = notify.WaitFor(id);
            ASSERT_EQ(events.size(), 3u) << id;
            EXPECT_EQ(events[2].code, RESPOND_OK) << id;
        }
    }
    // 0x10000 went to a request above already: a fresh target tells the new one apart.
    CRequestTask::SetNextId(0x10000);
    RecordingNotify fresh;
    uint32_t c = web.AsynRequest(&r, &fresh);
    EXPECT_EQ(c, 0x10000u);
    EXPECT_EQ(fresh.WaitFor(c).size(), 3u);
    EXPECT_EQ(notify.WaitFor(0, std::chrono::milliseconds(0)).size(), 0u);  // nothing reported under id 0
}

TEST_F(WebRequestTest, ProxySettingsAreStoredClearedOrRefused) {
    char host[] = "127.0.0.1", empty[] = "", user[] = "u", pass[] = "p";
    struct Case {
        const char* name;
        Proxy proxy;
        bool nullRecord;
        HRESULT result;
    };
    const Case cases[] = {
        {"null record", Proxy{}, true, 1},
        {"null host", Proxy{PROXY_HTTP, 80, nullptr, user, pass}, false, 1},
        {"empty host clears", Proxy{PROXY_HTTP, 80, empty, user, pass}, false, 1},
        {"null user clears", Proxy{PROXY_HTTP, 80, host, nullptr, pass}, false, 1},
        {"unknown kind", Proxy{0x99, 80, host, user, pass}, false, 1},
        {"empty user is stored", Proxy{PROXY_HTTP, 80, host, empty, empty}, false, 0},
        {"user and password", Proxy{PROXY_SOCKS5, 1080, host, user, pass}, false, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(web.SetProxy(c.nullRecord ? nullptr : &c.proxy), c.result) << c.name;
    WebRequestImp idle;
    Proxy p{PROXY_HTTP, 80, host, user, pass};
    EXPECT_EQ(idle.SetProxy(&p), 1);  // not initialised
}

TEST_F(WebRequestTest, AStoredProxyCarriesTheRequests) {
    // The fake API plays the HTTP proxy: it sees the absolute URL of the real target.
    char host[] = "127.0.0.1", empty[] = "";
    Proxy p{PROXY_HTTP, api.port(), host, empty, empty};
    ASSERT_EQ(web.SetProxy(&p), S_OK);
    const uint16_t target = zmtest::FreeTcpPort();
    const std::string url = "http://127.0.0.1:" + std::to_string(target) + "/via";
    api.SetReply(url, ScriptedReply{200, R"({"proxied":true})"});
    Request r = Make(REQUEST_GET, url);
    auto events = notify.WaitFor(web.AsynRequest(&r, &notify));
    ASSERT_NE(Find(events, 3), nullptr);
    EXPECT_EQ(Find(events, 3)->code, RESPOND_OK);
    EXPECT_EQ(Find(events, 3)->data, R"({"proxied":true})");
    EXPECT_EQ(api.Count(url), 1u);
}

TEST_F(WebRequestTest, HostResolveEntriesReplaceNameLookups) {
    web.SetHostResolve("api.meeting.test", api.port(), "127.0.0.1");
    api.SetReply("/resolved", ScriptedReply{200, "{}"});
    Request r = Make(REQUEST_GET, "http://api.meeting.test:" + std::to_string(api.port()) + "/resolved");
    auto events = notify.WaitFor(web.AsynRequest(&r, &notify));
    ASSERT_NE(Find(events, 3), nullptr);
    EXPECT_EQ(Find(events, 3)->code, RESPOND_OK);
    auto seen = api.RequestsTo("/resolved");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Header("Host"), "api.meeting.test:" + std::to_string(api.port()));
}

TEST_F(WebRequestTest, UninstallAbandonsRequestsInFlightPromptly) {
    api.SetReply("/hang", ScriptedReply{200, "{}", "application/json", 5000});
    Request r = Make(REQUEST_GET, api.BaseUrl() + "/hang");
    r.timeoutMs = 30000;
    ASSERT_NE(web.AsynRequest(&r, &notify), 0u);
    ASSERT_TRUE(api.WaitForCount("/hang", 1));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(web.Uninstall(), S_OK);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
    EXPECT_EQ(notify.Count(), 0u);  // a stopped request reports nothing
}

TEST(WebRequestTls, UntrustedCertificatesAreRefusedAndATrustedBundleIsAccepted) {
    FakeWebApi tls(true);
    tls.SetReply("/secure", ScriptedReply{200, R"({"resCode":1})"});
    RecordingNotify notify;
    WebRequestImp web;
    web.Initialize(&notify);
    std::string url = tls.BaseUrl() + "/secure";
    Request r;
    r.type = REQUEST_GET;
    r.url = url.c_str();
    // Generous: a TLS handshake under a sanitizer on a loaded machine can take seconds.
    r.timeoutMs = 20000;
    auto events = notify.WaitFor(web.AsynRequest(&r, &notify), std::chrono::milliseconds(60000));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, RESPOND_NO_REPLY);
    EXPECT_EQ(tls.Count("/secure"), 0u);

    zmtest::TempDir dir;
    std::string bundle = dir.WriteFile("ca.pem", tls.CertificatePem()).string();
    web.SetCaBundle(bundle.c_str());
    events = notify.WaitFor(web.AsynRequest(&r, &notify), std::chrono::milliseconds(60000));
    ASSERT_NE(Find(events, 3), nullptr);
    EXPECT_EQ(Find(events, 3)->code, RESPOND_OK);
    EXPECT_EQ(Find(events, 3)->data, R"({"resCode":1})");
    web.Uninstall();
}

TEST_F(WebRequestTest, HeaderLinesUpToEightKilobytesAreSentAndLongerOnesRefused) {
    api.SetReply("/long", ScriptedReply{200, "{}"});
    // The fake server itself takes lines of up to 8 KiB including the line end.
    const std::string fits = "Authorization:bearer " + std::string(8000, 't');
    const std::string tooLong = "Authorization:bearer " + std::string(kMaxHeaderLine - 20, 't');
    for (const std::string* line : {&fits, &tooLong}) {
        HeaderItem item{(uint16_t)line->size(), const_cast<char*>(line->c_str())};
        RequestHeader header{1, &item};
        Request r = Make(REQUEST_GET, api.BaseUrl() + "/long");
        r.header = &header;
        uint32_t id = web.AsynRequest(&r, &notify);
        if (line == &tooLong) {
            EXPECT_EQ(id, 0u);
            Respond out;
            EXPECT_EQ(web.SynRequest(&r, &out), RESPOND_BAD_REQUEST);
            EXPECT_EQ(web.SetDefaultHeader(&header), E_INVALIDARG);
            continue;
        }
        auto events = notify.WaitFor(id);
        ASSERT_NE(Find(events, 3), nullptr);
        EXPECT_EQ(Find(events, 3)->code, RESPOND_OK);
    }
    auto seen = api.RequestsTo("/long");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Header("Authorization"), fits.substr(14));
}

TEST_F(WebRequestTest, OnlyAGetIsSentAgainAfterTheServerMayHaveSeenIt) {
    // A server that takes the request and never answers.
    std::atomic<int> requests{0};
    zmtest::RawTcpPeer peer([&](zmtest::RawConn& c) {
        if (!c.ReadSome().empty()) ++requests;
        c.WaitClosed(std::chrono::milliseconds(3000));
    });
    const std::string url = "http://127.0.0.1:" + std::to_string(peer.port()) + "/hold";
    struct Case {
        RequestType type;
        const char* body;
        int attempts;
    };
    const Case cases[] = {{REQUEST_POST, "a=1", 1}, {REQUEST_PUT, "a=1", 1}, {REQUEST_DELETE, nullptr, 1}, {REQUEST_GET, nullptr, 4}};
    for (const Case& c : cases) {
        requests = 0;
        Request r = Make(c.type, url, c.body);
        r.timeoutMs = 200;
        auto events = notify.WaitFor(web.AsynRequest(&r, &notify));
        ASSERT_EQ(events.size(), 1u) << c.type;
        EXPECT_EQ(events[0].code, RESPOND_TIMED_OUT) << c.type;
        EXPECT_TRUE(zmtest::WaitUntil([&] { return requests == c.attempts; })) << c.type;
        EXPECT_EQ(requests, c.attempts) << c.type;
    }
    // Refused before anything was sent: every method is tried again.
    zmtest::RawTcpPeer refusing([](zmtest::RawConn& c) { c.Reset(); });
    Request post = Make(REQUEST_POST, "http://127.0.0.1:" + std::to_string(zmtest::FreeTcpPort()) + "/x", "a=1");
    auto refused = notify.WaitFor(web.AsynRequest(&post, &notify));
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].code, RESPOND_NO_REPLY);
}

TEST(WebRequestPool, ConnectionsAreReusedAcrossRequests) {
    FakeWebApi api(false, true);
    api.SetReply("/pooled", ScriptedReply{200, R"({"resCode":1})"});
    RecordingNotify notify;
    WebRequestImp web;
    ASSERT_EQ(web.Initialize(&notify), S_OK);
    const std::string url = api.BaseUrl() + "/pooled";
    for (int i = 0; i < 10; ++i) {
        Request r;
        r.type = i % 2 ? REQUEST_POST : REQUEST_GET;
        r.url = url.c_str();
        r.param = "a=1";
        // A request that outlived its time-out on a busy machine would be tried again on a
        // new connection: the time-out is generous, as the test is about reuse.
        r.timeoutMs = 60000;
        auto events = notify.WaitFor(web.AsynRequest(&r, &notify), std::chrono::seconds(60));
        ASSERT_NE(Find(events, 3), nullptr);
        ASSERT_EQ(Find(events, 3)->code, RESPOND_OK);
    }
    std::set<int> ports;
    for (const auto& req : api.RequestsTo("/pooled")) ports.insert(req.remotePort);
    EXPECT_EQ(ports.size(), 1u) << "one connection serves requests made one after another";
    web.Uninstall();
}

TEST(WebRequestPool, AnIdleComponentSleeps) {
    RecordingNotify notify;
    WebRequestImp web;
    ASSERT_EQ(web.Initialize(&notify), S_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    timespec a{}, b{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &a);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &b);
    const double used = (b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) / 1e9;
    EXPECT_LT(used, 0.05) << "CPU seconds used by an idle component in half a second";
    web.Uninstall();
}

// SOCKS proxies are handed the host name; the client never resolves it.
TEST(WebRequestSocks, TheProxyResolvesTheHostName) {
    struct Case {
        zmtest::ProxyKind kind;
        uint32_t proxyKind;
    };
    for (const Case& c : {Case{zmtest::ProxyKind::Socks5, PROXY_SOCKS5}, Case{zmtest::ProxyKind::Socks4, PROXY_SOCKS4}}) {
        zmtest::ProxyScript script;
        script.relay = false;  // grant and hold: the proxy's view of the request is what counts
        zmtest::FakeProxy proxy(c.kind, script);
        RecordingNotify notify;
        WebRequestImp web;
        web.Initialize(&notify);
        char host[] = "127.0.0.1", empty[] = "";
        Proxy p{c.proxyKind, proxy.port(), host, empty, empty};
        ASSERT_EQ(web.SetProxy(&p), S_OK);
        Request r;
        r.type = REQUEST_POST;  // a single attempt
        std::string url = "http://localhost:4711/x";
        r.url = url.c_str();
        r.param = "a=1";
        r.timeoutMs = 300;
        ASSERT_FALSE(notify.WaitFor(web.AsynRequest(&r, &notify)).empty());
        auto seen = proxy.Requests();
        ASSERT_FALSE(seen.empty());
        const std::string& connect = seen.back();
        if (c.kind == zmtest::ProxyKind::Socks5) {
            // CONNECT with address type 3 (a name): 05 01 00 03 <length> "localhost" <port>
            ASSERT_GE(connect.size(), 5u + 9u);
            EXPECT_EQ((uint8_t)connect[3], 0x03);
            EXPECT_EQ(connect.substr(5, 9), "localhost");
        } else {
            // SOCKS4A marks a name to follow with the address 0.0.0.x (x not 0).
            ASSERT_GE(connect.size(), 8u);
            EXPECT_EQ(connect.substr(4, 3), std::string(3, '\0'));
            EXPECT_NE(connect[7], '\0');
        }
        web.Uninstall();
    }
}

TEST(WebRequestSocks, AProxyThatResolvesNothingEndsTheRequestPromptly) {
    zmtest::ProxyScript script;
    script.socks5Reply = 0x04;  // host unreachable
    zmtest::FakeProxy proxy(zmtest::ProxyKind::Socks5, script);
    RecordingNotify notify;
    WebRequestImp web;
    web.Initialize(&notify);
    char host[] = "127.0.0.1", empty[] = "";
    Proxy p{PROXY_SOCKS5, proxy.port(), host, empty, empty};
    ASSERT_EQ(web.SetProxy(&p), S_OK);
    Request r;
    r.type = REQUEST_POST;
    std::string url = "http://nowhere.invalid/x";
    r.url = url.c_str();
    r.param = "a=1";
    r.timeoutMs = 20000;
    auto start = std::chrono::steady_clock::now();
    auto events = notify.WaitFor(web.AsynRequest(&r, &notify));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, RESPOND_NO_REPLY);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5000));
    EXPECT_EQ(proxy.connections(), (int)kMaxAttempts);  // refused before sending: tried again
    web.Uninstall();
}

}  // namespace
