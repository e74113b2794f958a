// The web view against pages of a loopback web server: the navigation delegate's order, the
// failures, the script bridge, the dialogs, the time budget and the view going away.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/shell/UITestHarness.h"
#include "platform/webkit/WebKit.h"
#include "tests/peers/webapi/FakeWebApi.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace zmplatform;

zmtest::ScriptedReply Html(const std::string& body) { return {200, body, "text/html; charset=utf-8"}; }

// Records every delegate and handler call as a line.
class Recorder : public WKNavigationDelegate, public WKUIDelegate, public WKScriptMessageHandler {
public:
    std::vector<std::string> events;
    std::vector<std::pair<std::string, std::string>> messages;  // name, body JSON
    std::vector<std::string> messageFrames;                     // each message's page and origin: "url origin"
    std::vector<std::string> dialogFrames;                      // each dialog's, likewise
    std::optional<Error> failure;
    bool confirmAnswer = true;
    std::optional<std::string> promptAnswer;
    std::vector<WKNavigationAction> newWindows;
    WKWebView* loadNewWindowsIn = nullptr;

    void decidePolicyForNavigationAction(WKWebView&, const WKNavigationAction& a,
                                         std::function<void(WKNavigationActionPolicy)> decide) override {
        events.push_back("action " + a.request.url);
        decide(WKNavigationActionPolicy::Allow);
    }
    void decidePolicyForNavigationResponse(WKWebView&, const WKNavigationResponse& r,
                                           std::function<void(WKNavigationResponsePolicy)> decide) override {
        events.push_back("response " + std::to_string(r.response.statusCode) + " " + r.response.mimeType);
        decide(WKNavigationResponsePolicy::Allow);
    }
    void didStartProvisionalNavigation(WKWebView&, const WKNavigationRef&) override { events.push_back("start"); }
    void didCommitNavigation(WKWebView&, const WKNavigationRef&) override { events.push_back("commit"); }
    void didFinishNavigation(WKWebView&, const WKNavigationRef&) override { events.push_back("finish"); }
    void didFailProvisionalNavigation(WKWebView&, const WKNavigationRef&, const Error& e) override {
        events.push_back("fail provisional");
        failure = e;
    }
    void didFailNavigation(WKWebView&, const WKNavigationRef&, const Error& e) override {
        events.push_back("fail committed");
        failure = e;
    }
    WKWebViewRef createWebViewWithConfiguration(WKWebView&, const std::shared_ptr<WKWebViewConfiguration>&,
                                                const WKNavigationAction& a) override {
        newWindows.push_back(a);
        if (loadNewWindowsIn) loadNewWindowsIn->loadRequest(a.request);
        return nullptr;
    }
    static std::string Frame(const WKFrameInfo& f) { return f.request.url + " " + f.securityOrigin.text(); }
    void runJavaScriptAlertPanelWithMessage(WKWebView&, const std::string& m, const WKFrameInfo& f,
                                            std::function<void()> done) override {
        events.push_back("alert " + m);
        dialogFrames.push_back(Frame(f));
        done();
    }
    void runJavaScriptConfirmPanelWithMessage(WKWebView&, const std::string& m, const WKFrameInfo&,
                                              std::function<void(bool)> done) override {
        events.push_back("confirm " + m);
        done(confirmAnswer);
    }
    void runJavaScriptTextInputPanelWithPrompt(WKWebView&, const std::string& p, const std::string& d, const WKFrameInfo&,
                                               std::function<void(std::optional<std::string>)> done) override {
        events.push_back("prompt " + p + " [" + d + "]");
        done(promptAnswer);
    }
    void userContentController(WKUserContentController&, const WKScriptMessage& m) override {
        messages.emplace_back(m.name(), m.bodyJson());
        messageFrames.push_back(Frame(m.frameInfo()));
    }
    bool ended() const {
        return !events.empty() && (events.back() == "finish" || events.back().rfind("fail", 0) == 0);
    }
};

class WebView : public UITestHarness {
protected:
    void SetUp() override {
        UITestHarness::SetUp();
        recorder = std::make_shared<Recorder>();
        auto config = make<WKWebViewConfiguration>();
        config->userContentController()->addScriptMessageHandler(recorder, "Native");
        config->setWebsiteDataStore(WKWebsiteDataStore::nonPersistentDataStore());
        config->preferences()->setScriptTimeBudgetMs(200);
        web = make<WKWebView>(CGRect{{0, 0}, {375, 600}}, config);
        web->setNavigationDelegate(recorder);
        web->setUIDelegate(recorder);
        window->addSubview(web);
    }
    void TearDown() override {
        if (web) web->removeFromSuperview();
        web.reset();
        server.Stop();
        UITestHarness::TearDown();
    }
    bool settle(const std::function<bool()>& pred) {
        // Generous: a sanitizer build on a busy machine fetches and runs scripts slowly.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            loop->RunUntilIdle();
            if (pred()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Loads path and waits for the end of the load.
    void Load(const std::string& path) {
        recorder->events.clear();
        web->loadRequest(NSURLRequest::requestWithURL(server.BaseUrl() + path));
        ASSERT_TRUE(settle([&] { return recorder->ended(); }));
    }
    // Evaluates script and waits for its completion.
    std::pair<Value, std::optional<Error>> Eval(const std::string& script) {
        bool done = false;
        std::pair<Value, std::optional<Error>> out;
        web->evaluateJavaScript(script, [&](const Value& v, const std::optional<Error>& e) {
            out = {v, e};
            done = true;
        });
        EXPECT_TRUE(settle([&] { return done; })) << script;
        return out;
    }

    zmtest::FakeWebApi server;
    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<WKWebView> web;
};

TEST_F(WebView, APageLoadsInTheDelegatesOrderAndShowsItsTitleAndText) {
    server.SetReply("/old", {302, "", "text/html", 0, false, {{"Location", "/page"}}});
    server.SetReply("/page", Html("<title>Hello</title><body><p>Some text</p>"
                                  "<script>document.title = document.title + ' ' + location.href.split('/').pop();</script>"));
    std::vector<double> progress;
    web->addObserver(this, "estimatedProgress", [&](WKWebView& v, const std::string&) { progress.push_back(v.estimatedProgress()); });
    Load("/old");
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"action " + server.BaseUrl() + "/old", "start", "response 200 text/html",
                                                          "commit", "finish"}));
    EXPECT_EQ(progress, (std::vector<double>{0.1, 0.5, 0.8, 1.0}));
    EXPECT_EQ(web->URL(), server.BaseUrl() + "/page");  // after the redirect
    EXPECT_EQ(web->title(), "Hello page");              // set by the page's script
    EXPECT_EQ(web->visibleText(), "Some text");
    EXPECT_NE(web->contentLabel().text().find("Some text"), std::string::npos);
    EXPECT_FALSE(web->isLoading());
    web->removeObserver(this, "estimatedProgress");
}

TEST_F(WebView, LoadsThatCannotCompleteFailAndSayWhy) {
    zmtest::FakeWebApi tls(true);
    tls.SetReply("/page", Html("<p>secret</p>"));
    server.SetReply("/huge", Html(std::string(WKWebView::kMaxPageBytes + 10, 'x')));
    struct Case {
        std::string url;
        double timeout;
        const char* event;
        int64_t code;
    };
    const Case cases[] = {
        {"http://127.0.0.1:" + std::to_string(zmtest::FreeTcpPort()) + "/", 60, "fail provisional", 7},  // closed port
        {tls.BaseUrl() + "/page", 60, "fail provisional", 60},  // a certificate no authority signed
        {"ftp://127.0.0.1/x", 60, "fail provisional", WKWebView::kUnsupportedURL},
        {"file:///etc/passwd", 60, "fail provisional", WKWebView::kUnsupportedURL},
        {server.BaseUrl() + "/huge", 60, "fail committed", WKWebView::kPageTooLarge},
    };
    for (const Case& c : cases) {
        recorder->events.clear();
        recorder->failure.reset();
        NSURLRequest request = NSURLRequest::requestWithURL(c.url);
        request.timeoutInterval = c.timeout;
        web->loadRequest(request);
        ASSERT_TRUE(settle([&] { return recorder->ended(); })) << c.url;
        EXPECT_EQ(recorder->events.back(), c.event) << c.url;
        ASSERT_TRUE(recorder->failure) << c.url;
        EXPECT_EQ(recorder->failure->code(), c.code) << c.url << ": " << recorder->failure->localizedDescription();
    }
    EXPECT_EQ(tls.Count("/page"), 0u);  // nothing was asked over the refused connection
}

TEST_F(WebView, PagesPostOnlyToRegisteredHandlersAndBadValuesAreDropped) {
    server.SetReply("/bridge", Html(R"(<script>
        var h = window.webkit.messageHandlers;
        h.Native.postMessage({page: "p", n: 1});
        h.Native.postMessage("text");
        try { h.Other.postMessage(1); } catch (e) { h.Native.postMessage("no Other: " + e.name); }
        var cyclic = {}; cyclic.self = cyclic;
        try { h.Native.postMessage(cyclic); } catch (e) { h.Native.postMessage("cyclic: " + e.name); }
        var deep = []; for (var i = 0; i < 10000; i++) deep = [deep];
        try { h.Native.postMessage(deep); } catch (e) { h.Native.postMessage("deep: " + e.name); }
        h.Native.postMessage("\u2028");
    </script>)"));
    Load("/bridge");
    ASSERT_TRUE(settle([&] { return recorder->messages.size() >= 6; }));
    std::vector<std::string> bodies;
    for (auto& [name, body] : recorder->messages) {
        EXPECT_EQ(name, "Native");
        bodies.push_back(body);
    }
    EXPECT_EQ(bodies, (std::vector<std::string>{R"({"page":"p","n":1})", R"("text")", R"("no Other: TypeError")",
                                                R"("cyclic: TypeError")", R"("deep: RangeError")", R"("\u2028")"}));
}

TEST_F(WebView, DialogsGoThroughTheUiDelegateAndTheirAnswersReachThePage) {
    server.SetReply("/dialogs", Html("<p>d</p>"));
    Load("/dialogs");
    struct Case {
        bool confirmAnswer;
        std::optional<std::string> promptAnswer;
        const char* result;
    };
    const Case cases[] = {{true, std::string("typed"), R"([true,"typed"])"}, {false, std::nullopt, "[false,null]"}};
    for (const Case& c : cases) {
        recorder->events.clear();
        recorder->confirmAnswer = c.confirmAnswer;
        recorder->promptAnswer = c.promptAnswer;
        auto [value, error] = Eval("alert('hi'); [confirm('sure?'), prompt('name', 'x')]");
        ASSERT_FALSE(error) << error->localizedDescription();
        EXPECT_EQ(value.toJson().value_or(""), c.result);
        EXPECT_EQ(recorder->events, (std::vector<std::string>{"alert hi", "confirm sure?", "prompt name [x]"}));
    }
}

TEST_F(WebView, AScriptOverItsBudgetIsStoppedAndThePageGoesOn) {
    server.SetReply("/loop", Html("<title>t</title><script>while (true) {}</script><script>document.title = 'after';</script>"));
    const auto start = std::chrono::steady_clock::now();
    Load("/loop");
    EXPECT_EQ(recorder->events.back(), "finish");
    EXPECT_EQ(web->title(), "after");
    auto [value, error] = Eval("for (;;) {}");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), WKWebView::kErrorDomain);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    // An exception is reported as such; the page's state stays.
    auto thrown = Eval("throw new Error('boom')");
    ASSERT_TRUE(thrown.second);
    EXPECT_EQ(thrown.second->code(), WKWebView::kJavaScriptExceptionOccurred);
    EXPECT_NE(thrown.second->localizedDescription().find("boom"), std::string::npos);
    EXPECT_EQ(Eval("document.title").first.asText(), "after");
}

// A page's script may not take the app's memory: its heap has a cap, and reaching it is a
// script error (not an abort), after which the page's engine still answers.
TEST_F(WebView, AScriptGrowingWithoutBoundIsStoppedAtTheHeapCap) {
    server.SetReply("/p", Html("<title>p</title>"));
    // A budget no machine spends on the copies, so that only the cap can stop them; a cap of
    // 8 MiB, as touching the default's 256 MiB of fresh pages takes minutes under a sanitizer.
    web->configuration()->preferences()->setScriptTimeBudgetMs(60000);
    web->configuration()->preferences()->setScriptHeapLimitBytes(8u << 20);
    Load("/p");
    auto [value, error] = Eval(
        "(function () { var keep = [], s = new Array(1 << 18).join('x');"
        " for (var i = 0; i < 1024; i++) { reached = i; keep.push(s + i); } return keep.length; })()");
    ASSERT_TRUE(error) << "grew to " << value.toJson().value_or("?");
    EXPECT_EQ(error->code(), WKWebView::kJavaScriptExceptionOccurred);
    // Stopped at the view's cap: about 30 copies of a quarter megabyte.
    const int64_t reached = Eval("reached").first.asInt();
    EXPECT_GT(reached, 16);
    EXPECT_LT(reached, 32);
    EXPECT_EQ(Eval("1 + 1").first.asInt(), 2);
}

// A page setting its title in a tight loop must not queue a redraw per setting: the main
// thread gets the latest title, not minutes of stale ones.
TEST_F(WebView, TitlesSetInALoopReachTheViewAsTheLatestOnly) {
    server.SetReply("/p", Html("<title>p</title><p>some text</p>"));
    web->configuration()->preferences()->setScriptTimeBudgetMs(60000);
    Load("/p");
    int changes = 0;
    web->addObserver(this, "title", [&](WKWebView&, const std::string&) { ++changes; });
    constexpr int kSettings = 20000;
    auto [value, error] = Eval("for (var i = 1; i <= " + std::to_string(kSettings) + "; i++) document.title = 't' + i; i");
    ASSERT_FALSE(error);
    ASSERT_TRUE(settle([&] { return web->title() == "t" + std::to_string(kSettings); })) << web->title();
    EXPECT_LT(changes, kSettings / 2);
    web->removeObserver(this, "title");
}

TEST_F(WebView, LinksForAnotherWindowAskTheUiDelegate) {
    server.SetReply("/links", Html("<a href=\"/next\" target=\"_blank\">Next</a><a href=\"next\">Same</a>"
                                   "<script>window.webkit.messageHandlers.Native.postMessage('ready')</script>"));
    server.SetReply("/next", Html("<title>Next page</title>"));
    Load("/links");
    // The delegate gets the action with no target frame; loading it here shows it in this view.
    recorder->loadNewWindowsIn = web.get();
    recorder->events.clear();
    ASSERT_TRUE(web->activateLink("Next"));
    ASSERT_TRUE(settle([&] { return recorder->ended(); }));
    ASSERT_EQ(recorder->newWindows.size(), 1u);
    EXPECT_FALSE(recorder->newWindows[0].targetFrame);
    EXPECT_EQ(recorder->newWindows[0].request.url, server.BaseUrl() + "/next");
    EXPECT_EQ(web->title(), "Next page");
    // window.open from a script does the same.
    Load("/links");
    recorder->events.clear();
    web->evaluateJavaScript("window.open('/next', '_blank')", nullptr);
    ASSERT_TRUE(settle([&] { return recorder->ended(); }));
    EXPECT_EQ(recorder->newWindows.size(), 2u);
    EXPECT_EQ(web->title(), "Next page");
    // Without a UI delegate nothing opens.
    web->setUIDelegate(std::weak_ptr<WKUIDelegate>());
    Load("/links");
    web->activateLink("Next");
    loop->RunUntilIdle();
    EXPECT_EQ(server.Count("/next"), 2u);
    EXPECT_FALSE(web->isLoading());
}

// A message names the page that posted it, wherever the view's load started: the origin is
// what a handler tells pages apart by.
TEST_F(WebView, MessagesAndDialogsNameThePageThatPostedThem) {
    zmtest::FakeWebApi other;
    const std::string here = server.BaseUrl(), there = other.BaseUrl();
    const std::string poster = "<script>window.webkit.messageHandlers.Native.postMessage(location.href); alert('a');</script>";
    server.SetReply("/a", Html("<a href=\"" + there + "/b\">Away</a>" + poster));
    server.SetReply("/redirect", {302, "", "text/html", 0, false, {{"Location", there + "/b"}}});
    other.SetReply("/b", Html(poster));
    recorder->loadNewWindowsIn = web.get();
    struct Case {
        const char* name;
        std::string load;
        std::function<void()> then;
        std::string page;  // the page the last message came from
    };
    const Case cases[] = {
        {"a page", here + "/a", nullptr, here + "/a"},
        {"a redirect to another port", here + "/redirect", nullptr, there + "/b"},
        {"a followed link", here + "/a", [&] { web->activateLink("Away"); }, there + "/b"},
        {"window.open", here + "/a", [&] { Eval("window.open('" + there + "/b', '_blank')"); }, there + "/b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->events.clear();
        web->loadRequest(NSURLRequest::requestWithURL(c.load));
        ASSERT_TRUE(settle([&] { return recorder->ended(); }));
        if (c.then) {
            recorder->events.clear();
            c.then();
            ASSERT_TRUE(settle([&] { return recorder->ended() && web->URL() == c.page; }));
        }
        ASSERT_FALSE(recorder->messageFrames.empty());
        const std::string origin = c.page.substr(0, c.page.rfind('/'));
        EXPECT_EQ(recorder->messageFrames.back(), c.page + " " + origin);
        EXPECT_EQ(recorder->messages.back().second, "\"" + c.page + "\"");
        ASSERT_FALSE(recorder->dialogFrames.empty());
        EXPECT_EQ(recorder->dialogFrames.back(), c.page + " " + origin);
    }
}

TEST(SecurityOrigin, SchemeHostAndPortMakeTheOrigin) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
        const char* textOfA;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080/a", "http://127.0.0.1:8080/b?q#f", true, "http://127.0.0.1:8080"},
        {"HTTP://Example.COM/a", "http://example.com:80/b", true, "http://example.com"},
        {"https://example.com/", "https://example.com:443/x", true, "https://example.com"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8081/", false, "http://127.0.0.1:8080"},
        {"http://127.0.0.1/", "http://localhost/", false, "http://127.0.0.1"},
        {"http://example.com/", "https://example.com/", false, "http://example.com"},
        {"https://example.com:80/", "http://example.com/", false, "https://example.com:80"},
        {"http://user:pw@example.com/", "http://example.com/", true, "http://example.com"},
        {"", "", false, "null"},
        {"not an address", "not an address", false, "null"},
        {"file:///etc/passwd", "file:///etc/passwd", false, "null"},
        {"about:blank", "about:blank", false, "null"},
        {"data:text/html,<script>x</script>", "data:text/html,<script>x</script>", false, "null"},
        {"javascript:alert(1)", "javascript:alert(1)", false, "null"},
        {"http://trusted.example@evil.example/", "http://trusted.example/", false, "http://evil.example"},
        {"http://example.com./", "http://example.com/", false, "http://example.com."},
        {"http://example.com:/", "http://example.com/", true, "http://example.com"},
        {"http://example.com:0080/", "http://example.com/", true, "http://example.com"},
        {"http://[::1]:8080/", "http://[::1]:8080/x", true, "http://[::1]:8080"},
        {"http://[::1]:8080/", "http://127.0.0.1:8080/", false, "http://[::1]:8080"},
        {"http://[FE80::1%25eth0]/", "http://[fe80::1%25eth1]/", false, "http://[fe80::1%25eth0]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        const WKSecurityOrigin a = WKSecurityOrigin::originWithURL(c.a), b = WKSecurityOrigin::originWithURL(c.b);
        EXPECT_EQ(a.isSameOrigin(b), c.same);
        EXPECT_EQ(b.isSameOrigin(a), c.same);
        EXPECT_EQ(a.text(), c.textOfA);
    }
}

TEST_F(WebView, InvalidUtf8IsShownAsReplacementAndScriptsStillRun) {
    server.SetReply("/bytes", Html("<p>a\xFF\xFE b</p><script>window.webkit.messageHandlers.Native.postMessage('ran \xC3')</script>"));
    Load("/bytes");
    EXPECT_EQ(web->visibleText(), "a\xEF\xBF\xBD\xEF\xBF\xBD b");
    ASSERT_TRUE(settle([&] { return !recorder->messages.empty(); }));
    EXPECT_EQ(recorder->messages[0].second, "\"ran \xEF\xBF\xBD\"");
}

TEST_F(WebView, AScriptStillWaitingWhenTheViewGoesEndsWithAnError) {
    server.SetReply("/p", Html("<p>p</p>"));
    Load("/p");
    std::optional<Error> first, second;
    bool called = false;
    web->evaluateJavaScript("while (true) {}", [&](const Value&, const std::optional<Error>& e) { first = e; });
    web->evaluateJavaScript("1", [&](const Value&, const std::optional<Error>& e) {
        second = e;
        called = true;
    });
    web->removeFromSuperview();
    web.reset();  // joins the page thread: the loop is stopped, the queued script never runs
    ASSERT_TRUE(settle([&] { return called; }));
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->code(), WKWebView::kWebViewInvalidated);
}

TEST_F(WebView, ANonPersistentStoreKeepsCookiesForItsOwnViewsOnly) {
    server.SetReply("/set", {200, "<p>set</p>", "text/html", 0, false, {{"Set-Cookie", "sid=42; Path=/"}}});
    server.SetReply("/echo", Html("<p>echo</p>"));
    Load("/set");
    Load("/echo");
    ASSERT_EQ(server.RequestsTo("/echo").size(), 1u);
    EXPECT_EQ(server.RequestsTo("/echo")[0].Header("Cookie"), "sid=42");
    // Another view with a store of its own sends none.
    auto config = make<WKWebViewConfiguration>();
    config->setWebsiteDataStore(WKWebsiteDataStore::nonPersistentDataStore());
    auto other = make<WKWebView>(CGRect{{0, 0}, {100, 100}}, config);
    auto otherRecorder = std::make_shared<Recorder>();
    other->setNavigationDelegate(otherRecorder);
    other->loadRequest(NSURLRequest::requestWithURL(server.BaseUrl() + "/echo"));
    ASSERT_TRUE(settle([&] { return otherRecorder->ended(); }));
    ASSERT_EQ(server.RequestsTo("/echo").size(), 2u);
    EXPECT_EQ(server.RequestsTo("/echo")[1].Header("Cookie"), "");
    other.reset();
}

}  // namespace
