// The page host against the sim's pages: the script bridge both ways, where the address comes
// from, the time-out and failures with their views, the script dialogs and two pictures.
#include <gtest/gtest.h>
#include "Classes/Base/ParentViewController.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "Classes/Base/ParentViewController.h"
#include "Classes/Base/WebPage/TQDataModel.h"
#include "Classes/MeetingFront/MeetingFrontService/FrontStageRules.h"
#include "Classes/Utils/GlobalMethods/GlobalMethods.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/Utils/GlobalMethods/ZMDeployment.h"
#include "platform/Console.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/UIAlertController.h"
#include "tests/Classes/Base/WebPageFixture.h"
#include "tests/peers/webapi/FakeWebApi.h"

namespace {

using namespace zmplatform;

// A page screen of its own: answers "initPage" with the base init data and records "echo".
class BookingPage : public ZMWebViewController {
public:
    std::vector<TQProtocolModel> echoes;

    void viewDidLoad() override {
        setPage(std::string("createMeeting"));
        ZMWebViewController::viewDidLoad();
    }
    void initPage(const TQProtocolModel& message) {
        TQDataModel data;
        TQProtocolModel reply = message;
        reply.data = data.toValue();
        reply.type = 0;
        sendMessageToWeb(*reply.toJson());
    }

protected:
    const PageHandlers& pageHandlers() const override {
        static const PageHandlers handlers = [] {
            PageHandlers h = basePageHandlers();
            h.add("initPage:", [](ZMWebViewController& c, const Value& m) {
                static_cast<BookingPage&>(c).initPage(TQProtocolModel::fromValue(m));
            });
            h.add("echo:", [](ZMWebViewController& c, const Value& m) {
                static_cast<BookingPage&>(c).echoes.push_back(TQProtocolModel::fromValue(m));
            });
            return h;
        }();
        return handlers;
    }
};

// A screen that names its page only after the base's view loading ran.
class LatePage : public ZMWebViewController {
public:
    void viewDidLoad() override {
        ZMWebViewController::viewDidLoad();
        setPage(std::string("createMeeting"));
    }
};

class WebPageHost : public zmtest::WebPageOnTheSim {
protected:
    void SetUp() override {
        goldenFolder = ZM_APPBASE_GOLDEN_DIR;
        zmtest::WebPageOnTheSim::SetUp();
    }
    std::shared_ptr<BookingPage> ShowBooking() {
        auto screen = make<BookingPage>();
        show(screen);
        return screen;
    }
    // The page's own record of the native answers.
    Value LastAnswer(BookingPage& screen) { return eval(screen, "lastMessage()"); }
};

TEST_F(WebPageHost, InitPageIsAnsweredWithThePagesOwnKeysAndTheInitData) {
    knowPageAddresses();
    Value::Dict table;
    table.emplace("INTERFACE_HOMEPAGE", Value(std::string("http://home.test/web")));
    UserDefaults::standard().set(MeetingFrontService::kMeetingFrontURLKey, Value(table));
    const ZMDeployment deployment = ZMDeployment::main();
    const std::string clientId = deployment.find(frontstage::kOauthKeyKey).value_or(frontstage::kDefaultOauthKey);
    struct Case {
        bool publicServer;
        const char* secretKey;
    };
    for (const Case c : {Case{false, frontstage::kPrivateOauthSecretKey}, Case{true, frontstage::kPublicOauthSecretKey}}) {
        SCOPED_TRACE(c.secretKey);
        if (c.publicServer) MeetingFrontService::instance().resetServerAddrToDefault();
        ASSERT_EQ(MeetingFrontService::instance().bPublicLogin(), c.publicServer);
        auto screen = ShowBooking();
        ASSERT_TRUE(loaded(*screen));
        ASSERT_TRUE(settle([&] { return screen->webView()->title() == "Book a meeting (ready)"; }));
        Value answer = LastAnswer(*screen);
        EXPECT_EQ(answer["page"].asText(), "createMeeting");
        EXPECT_EQ(answer["identity"].asText(), "initPage");
        EXPECT_EQ(answer["type"].asInt(), 0);
        EXPECT_EQ(answer["data"]["interfaceDomain"].asText(), "http://home.test/web");
        const std::string secret = deployment.text(c.secretKey);
        ASSERT_FALSE(secret.empty());
        EXPECT_EQ(answer["data"]["oauthVerify"].asText(), "Basic " + GlobalMethods::base64Encode(clientId + ":" + secret));
        EXPECT_EQ(answer["data"]["language"].asText(), GlobalMethods::h5CurrentLanguage());
        nav->popViewController(false);
        runUntilIdle();
    }
}

TEST_F(WebPageHost, PageMessagesReachOnlyTheScreensHandlers) {
    knowPageAddresses();
    auto screen = ShowBooking();
    ASSERT_TRUE(loaded(*screen));
    const std::string urlBefore = screen->webView()->URL();
    // Each script posts one message; the data the handler gets (or no call at all).
    struct Case {
        const char* script;
        std::optional<std::string> data;  // JSON of the data; "none" for no data
        bool handled;
    };
    const Case cases[] = {
        {"post('echo', {})", "none", true},
        {"post('echo', [])", "none", true},
        {"post('echo', null)", "none", true},
        {"post('echo', {a: 1})", R"({"a":1})", true},
        {"post('echo', [0])", "[0]", true},
        {"post('nosuch', {a: 1})", std::nullopt, false},                                 // no such handler
        {"sendRaw('not json')", std::nullopt, false},                                    // not JSON
        {"sendRaw('[1, 2]')", std::nullopt, false},                                      // not an object
        {"sendRaw(JSON.stringify({data: 1}))", std::nullopt, false},                     // no identity
        {"sendRaw(JSON.stringify({identity: 'loadUrl', data: 'http://127.0.0.1:1/'}))", std::nullopt, false},
        {"var d = 'x'; for (var i = 0; i < 1000; i++) d = '[' + d + ']'; sendRaw('{\"identity\":\"echo\",\"data\":' + d + '}')",
         std::nullopt, false},  // nested past what JSON reading takes
        {"typeof window.webkit.messageHandlers.Other === 'undefined' ? 0 : post('echo', 'Other exists')", std::nullopt, false},
    };
    size_t expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        eval(*screen, c.script);
        // A message that arrives comes before this marker, which always does.
        eval(*screen, "post('echo', 'marker')");
        if (c.handled) ++expected;
        ASSERT_TRUE(settle([&] { return screen->echoes.size() == expected + 1; }));
        if (c.handled) {
            const TQProtocolModel& m = screen->echoes[expected - 1];
            EXPECT_EQ(m.page.value_or(""), "createMeeting");
            EXPECT_EQ(m.type, 1);
            EXPECT_EQ(m.data ? m.data->toJson().value_or("?") : "none", *c.data);
        }
        screen->echoes.erase(screen->echoes.begin() + static_cast<long>(expected));  // the marker
    }
    EXPECT_EQ(screen->webView()->URL(), urlBefore);  // "loadUrl" named by the page ran nowhere
}

TEST_F(WebPageHost, BackFromThePageOrTheFailureViewPopsWithoutAnimation) {
    knowPageAddresses();
    for (bool fromFailureView : {false, true}) {
        auto screen = ShowBooking();
        ASSERT_TRUE(loaded(*screen));
        ASSERT_EQ(nav->topViewController(), screen.get());
        if (fromFailureView) {
            screen->updateUI(true);
            runUntilIdle();
            tap("loadFailedBackButton");
            EXPECT_EQ(nav->topViewController(), home.get());
        } else {
            eval(*screen, "goBack()");
            ASSERT_TRUE(settle([&] { return nav->topViewController() == home.get(); }));
        }
        // Gone at once: no transition keeps it on the stack.
        EXPECT_EQ(nav->viewControllers().size(), 1u);
    }
}

// A screen that left the stack, by the page's back or with its load still timed, is freed: its
// load timer, the page's progress observer, the script handlers and the record of the top screen
// hold it only weakly, and its load time-out coming after it went does nothing.
TEST_F(WebPageHost, APoppedScreenIsFreedWhateverItsPageWasDoing) {
    knowPageAddresses();
    auto below = make<ParentViewController>();
    nav->pushViewController(below, false);
    runUntilIdle();
    for (const char* how : {"loaded", "held"}) {
        SCOPED_TRACE(how);
        std::weak_ptr<BookingPage> weak;
        {
            auto screen = ShowBooking();
            weak = screen;
            if (std::string(how) == "loaded") {
                ASSERT_TRUE(loaded(*screen));
                eval(*screen, "goBack()");
            } else {
                ASSERT_EQ(sim.command("web-hold createMeeting"), "ok");
                screen->refresh();
                ASSERT_TRUE(screen->isLoadTimerRunning());
                nav->popViewController(false);
            }
            ASSERT_TRUE(settle([&] { return nav->topViewController() == below.get(); }));
        }
        EXPECT_TRUE(settle([&] { return weak.expired(); })) << "held by " << weak.use_count() << " owners";
        EXPECT_EQ(ParentViewController::topVC(), below);
        advance(ZMWebViewController::kLoadTimeoutMs);
        ASSERT_EQ(sim.command("web-release"), "ok");
        ASSERT_EQ(sim.command("web-reset createMeeting"), "ok");
        runUntilIdle();
        EXPECT_EQ(nav->topViewController(), below.get());
    }
}

TEST_F(WebPageHost, TheAddressComesFromTheDictionaryTrimmedOfBlanks) {
    MeetingFrontService::instance().h5AddressDict["createMeeting"] = " \t" + pageUrl("createMeeting") + "\t ";
    MeetingFrontService::instance().h5AddressDict["other"] = pageUrl("register");
    auto screen = ShowBooking();
    ASSERT_TRUE(loaded(*screen));
    EXPECT_EQ(screen->webView()->URL(), pageUrl("createMeeting"));
    EXPECT_EQ(screen->webView()->title().rfind("Book a meeting", 0), 0u);
    // Nothing else was asked of the service.
    for (const std::string& path : webPaths()) EXPECT_EQ(path.find("servers/addresses"), std::string::npos) << path;
}

TEST_F(WebPageHost, WithoutTheDictionaryTheEntranceComesFirstThenTheAddresses) {
    auto screen = ShowBooking();
    ASSERT_TRUE(loaded(*screen));
    EXPECT_EQ(screen->webView()->URL(), pageUrl("createMeeting"));
    EXPECT_EQ(MeetingFrontService::instance().h5AddressDict.count("register"), 1u);
    std::string entrance = sim.command("received entrance");
    EXPECT_NE(entrance, "ok []") << "the entrance configuration was not asked for";
    const std::vector<std::string> paths = webPaths();
    auto addresses = std::find_if(paths.begin(), paths.end(), [](const std::string& p) { return p.find("servers/addresses") != std::string::npos; });
    auto page = std::find(paths.begin(), paths.end(), "/h5/createMeeting.html");
    ASSERT_NE(addresses, paths.end());
    ASSERT_NE(page, paths.end());
    EXPECT_LT(addresses, page);
}

TEST_F(WebPageHost, AFailingEntranceStartsNoAddressFetchAndSaysSo) {
    MeetingFrontService::instance().updateCurrentServerAddr("127.0.0.1", std::to_string(zmtest::FreeTcpPort()));
    auto screen = ShowBooking();
    if (!settle([&] { return failedViewShown(*screen); }, std::chrono::milliseconds(3000))) {
        advance(60000);  // the entrance's own time limit
        ASSERT_TRUE(settle([&] { return failedViewShown(*screen); }));
    }
    ASSERT_TRUE(settle([&] { return screen->presentedViewController() != nullptr; }));
    auto* box = dynamic_cast<UIAlertController*>(screen->presentedViewController());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->message(), ZMCommonString::getCommonStringByKey("RequestEntranceConfigFailed"));
    for (const std::string& path : webPaths()) EXPECT_EQ(path.find("servers/addresses"), std::string::npos) << path;
    EXPECT_TRUE(MeetingFrontService::instance().h5AddressDict.empty());
    EXPECT_FALSE(screen->isLoadTimerRunning());
}

TEST_F(WebPageHost, ThirtySecondsWithoutFinishFailsALateFinishLeavesItAndRefreshLoadsAgain) {
    knowPageAddresses();
    ASSERT_EQ(sim.command("web-hold createMeeting"), "ok");
    auto screen = ShowBooking();
    ASSERT_TRUE(settle([&] { return served("createMeeting") == 1; }));
    advance(ZMWebViewController::kLoadTimeoutMs - 1);
    EXPECT_FALSE(failedViewShown(*screen));
    advance(1);
    EXPECT_TRUE(failedViewShown(*screen));
    // The page still arrives behind the failure view, which stays.
    ASSERT_EQ(sim.command("web-release"), "ok");
    ASSERT_EQ(sim.command("web-reset createMeeting"), "ok");
    ASSERT_TRUE(loaded(*screen));
    EXPECT_TRUE(failedViewShown(*screen));
    // The failure view's button loads the page again.
    tap("loadFailedRefreshButton");
    EXPECT_FALSE(failedViewShown(*screen));
    EXPECT_FALSE(screen->progressView()->isHidden() && screen->webView()->isLoading());
    ASSERT_TRUE(settle([&] { return served("createMeeting") == 2; }));
    ASSERT_TRUE(loaded(*screen));
    EXPECT_FALSE(failedViewShown(*screen));
    EXPECT_FALSE(screen->isLoadTimerRunning());
}

TEST_F(WebPageHost, LoadFailuresShowTheFailureViewAndStopTheTimer) {
    zmtest::FakeWebApi other;
    other.SetReply("/huge", {200, std::string(WKWebView::kMaxPageBytes + 1, 'x'), "text/html"});
    struct Case {
        const char* name;
        std::string address;
    };
    const Case cases[] = {
        {"closed port", "http://127.0.0.1:" + std::to_string(zmtest::FreeTcpPort()) + "/h5/createMeeting.html"},
        {"not a web address", "file:///etc/passwd"},
        {"a page above the size cap", other.BaseUrl() + "/huge"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeetingFrontService::instance().h5AddressDict["createMeeting"] = c.address;
        auto screen = ShowBooking();
        ASSERT_TRUE(settle([&] { return failedViewShown(*screen); }));
        EXPECT_FALSE(screen->isLoadTimerRunning());
        advance(ZMWebViewController::kLoadTimeoutMs);
        EXPECT_TRUE(failedViewShown(*screen));
        nav->popViewController(false);
        runUntilIdle();
    }
}

TEST_F(WebPageHost, NoPageKeyNoEntryOrALateKeyLoadNothingAndShowNoFailure) {
    knowPageAddresses();
    MeetingFrontService::instance().h5AddressDict.erase("createMeeting");
    auto missing = ShowBooking();
    auto late = make<LatePage>();
    show(late);
    runUntilIdle();
    for (ZMWebViewController* screen : {static_cast<ZMWebViewController*>(missing.get()), static_cast<ZMWebViewController*>(late.get())}) {
        EXPECT_EQ(screen->webView()->URL(), "");
        EXPECT_FALSE(screen->webView()->isLoading());
        EXPECT_TRUE(screen->loadFailedView()->isHidden());
        EXPECT_FALSE(screen->isLoadTimerRunning());
    }
}

TEST_F(WebPageHost, TheProgressBarFollowsTheLoadAndHidesAtOne) {
    knowPageAddresses();
    auto screen = ShowBooking();
    EXPECT_FALSE(screen->progressView()->isHidden());
    ASSERT_TRUE(loaded(*screen));
    EXPECT_FLOAT_EQ(screen->progressView()->progress(), 1.0f);
    EXPECT_TRUE(screen->progressView()->isHidden());
    EXPECT_FALSE(screen->isLoadTimerRunning());
}

TEST_F(WebPageHost, ScriptDialogsShowTheirFixedTextsAndAnswerThePage) {
    knowPageAddresses();
    auto screen = ShowBooking();
    ASSERT_TRUE(loaded(*screen));
    struct Case {
        const char* script;
        const char* title;
        const char* message;
        std::vector<std::string> buttons;
        const char* press;  // nullptr: answered at once
        const char* result;
    };
    const Case cases[] = {
        {"alert('from the page'); 'went on'", "JS调用alert", "from the page", {"确定"}, "确定", "\"went on\""},
        {"confirm('Delete it?')", "confirm", "JS调用confirm", {"确定", "取消"}, "确定", "true"},
        {"confirm('Delete it?')", "confirm", "JS调用confirm", {"确定", "取消"}, "取消", "false"},
        {"prompt('Your name', 'x')", nullptr, nullptr, {}, nullptr, "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.script) + (c.press ? std::string(" / ") + c.press : ""));
        bool done = false;
        Value result;
        screen->webView()->evaluateJavaScript(c.script, [&](const Value& v, const std::optional<Error>&) {
            result = v;
            done = true;
        });
        if (c.press) {
            ASSERT_TRUE(settle([&] { return screen->presentedViewController() != nullptr; }));
            auto* alert = dynamic_cast<UIAlertController*>(screen->presentedViewController());
            ASSERT_NE(alert, nullptr);
            EXPECT_EQ(alert->alertTitle(), c.title);
            EXPECT_EQ(alert->message(), c.message);
            std::vector<std::string> titles;
            const UIAlertAction* press = nullptr;
            for (const auto& a : alert->actions()) {
                titles.push_back(a->title());
                if (a->title() == c.press) press = a.get();
            }
            EXPECT_EQ(titles, c.buttons);
            if (titles.size() == 2) EXPECT_EQ(alert->actions()[1]->style(), UIAlertActionStyle::Cancel);
            EXPECT_FALSE(done);  // the page waits for the answer
            advance(1000);       // the alert has come in
            ASSERT_TRUE(alert->pressAction(press));
            advance(1000);       // and gone, its action run
        }
        ASSERT_TRUE(settle([&] { return done; }));
        EXPECT_EQ(result.toJson().value_or(""), c.result);
        EXPECT_TRUE(settle([&] { return screen->presentedViewController() == nullptr; }));
    }
}

TEST_F(WebPageHost, PicturesOfTheFailureViewAndALoadUnderWay) {
    knowPageAddresses();
    ASSERT_EQ(sim.command("web-hold createMeeting"), "ok");
    auto screen = ShowBooking();
    ASSERT_TRUE(settle([&] { return served("createMeeting") == 1; }));
    runUntilIdle();
    expectPicture("webpage_loading", 0.01);
    advance(ZMWebViewController::kLoadTimeoutMs);
    runUntilIdle();
    expectPicture("webpage_failed", 0.01);
    ASSERT_EQ(sim.command("web-release"), "ok");
}

// A page of the fixture servers, shaped like the service's pages: it asks for its init data on
// load and keeps what the screen answers.
std::string FixturePage(const std::string& links) {
    return "<title>Fixture</title><body>" + links + R"(<script>
  var received = [];
  function PageMessageHandle(message) { received.push(message); }
  function post(identity, data) {
    window.webkit.messageHandlers.NativeMessageHandle.postMessage(
        JSON.stringify({page: "createMeeting", identity: identity, type: 1, data: data === undefined ? null : data}));
  }
  function lastMessage() { return received.length ? received[received.length - 1] : null; }
  post("initPage", {});
</script>)";
}

// What the console got while the test ran (every thread writes to it).
struct ConsoleLines {
    static std::mutex& Lock() {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> lines;
        return lines;
    }
    ConsoleLines() {
        std::lock_guard<std::mutex> g(Lock());
        Lines().clear();
        ConsoleSetSink(+[](const char* line) {
            std::lock_guard<std::mutex> g(Lock());
            Lines().emplace_back(line);
        });
    }
    ~ConsoleLines() { ConsoleSetSink(nullptr); }
    std::vector<std::string> Take() {
        std::lock_guard<std::mutex> g(Lock());
        std::vector<std::string> out;
        out.swap(Lines());
        return out;
    }
};

// The bridge answers only pages of the origin (scheme, host and port) of the address the screen
// loaded: a page the view ends up on elsewhere, by a redirect, a link, location.href or
// window.open, gets neither the init data nor any other operation of the screen.
TEST_F(WebPageHost, OnlyPagesOfTheLoadedAddresssOriginReachTheScreen) {
    zmtest::FakeWebApi home;
    zmtest::FakeWebApi away;
    const std::string awayPage = away.BaseUrl() + "/page.html";
    const std::string otherHost = "http://localhost:" + std::to_string(home.port()) + "/page.html";
    home.SetReply("/page.html", {200,
                                 FixturePage("<a href=\"/next.html\">Next</a><a href=\"" + awayPage + "\">Away</a>"
                                             "<a href=\"" + awayPage + "\" target=\"_blank\">Help</a>"),
                                 "text/html"});
    home.SetReply("/next.html", {200, FixturePage(""), "text/html"});
    home.SetReply("/redirect", {302, "", "text/html", 0, false, {{"Location", awayPage}}});
    away.SetReply("/page.html", {200, FixturePage(""), "text/html"});
    const ZMDeployment deployment = ZMDeployment::main();
    const std::string clientId = deployment.find(frontstage::kOauthKeyKey).value_or(frontstage::kDefaultOauthKey);
    const std::string secret = deployment.text(frontstage::kPrivateOauthSecretKey);
    ASSERT_FALSE(secret.empty());
    const std::string oauth = "Basic " + GlobalMethods::base64Encode(clientId + ":" + secret);
    ASSERT_FALSE(MeetingFrontService::instance().bPublicLogin());

    struct Case {
        const char* name;
        std::string address;  // what the screen loads
        std::string link;     // a link of the page to follow, if any
        std::string script;   // a script to run in the page, if any
        std::string endsOn;
        bool answered;
    };
    const Case cases[] = {
        {"the loaded page", home.BaseUrl() + "/page.html", "", "", home.BaseUrl() + "/page.html", true},
        {"a link on the same origin", home.BaseUrl() + "/page.html", "Next", "", home.BaseUrl() + "/next.html", true},
        {"a redirect to another port", home.BaseUrl() + "/redirect", "", "", awayPage, false},
        {"a followed link to another port", home.BaseUrl() + "/page.html", "Away", "", awayPage, false},
        {"a link for another window", home.BaseUrl() + "/page.html", "Help", "", awayPage, false},
        {"location.href to another port", home.BaseUrl() + "/page.html", "", "location.href = '" + awayPage + "'", awayPage, false},
        {"window.open of another port", home.BaseUrl() + "/page.html", "", "window.open('" + awayPage + "', '_blank')", awayPage, false},
        {"location.href to another host", home.BaseUrl() + "/page.html", "", "location.href = '" + otherHost + "'", otherHost, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleLines console;
        MeetingFrontService::instance().h5AddressDict["createMeeting"] = c.address;
        auto screen = ShowBooking();
        ASSERT_TRUE(loaded(*screen));
        if (!c.link.empty()) ASSERT_TRUE(screen->webView()->activateLink(c.link));
        if (!c.script.empty()) eval(*screen, c.script);
        ASSERT_TRUE(settle([&] { return screen->webView()->URL() == c.endsOn; })) << screen->webView()->URL();
        ASSERT_TRUE(loaded(*screen));
        // The page's own answers: its "initPage" ran before the load finished, the answer (if
        // any) before this script.
        Value answer = LastAnswer(*screen);
        if (c.answered) {
            EXPECT_EQ(answer["identity"].asText(), "initPage");
            EXPECT_EQ(answer["data"]["oauthVerify"].asText(), oauth);
        } else {
            EXPECT_TRUE(answer.isNull()) << answer.toJson().value_or("");
            // Nor does any other operation of the screen run for it.
            eval(*screen, "post('echo', {passWord: 'typed-here'}); post('back', null)");
            runUntilIdle();
            EXPECT_TRUE(screen->echoes.empty());
            EXPECT_EQ(nav->topViewController(), screen.get());
            // The drop is logged with the page's origin, without what it sent.
            bool logged = false;
            for (const std::string& line : console.Take()) {
                EXPECT_EQ(line.find("typed-here"), std::string::npos) << line;
                EXPECT_EQ(line.find(oauth.substr(6)), std::string::npos) << line;
                if (line.find("from another origin") != std::string::npos &&
                    line.find(c.endsOn.substr(0, c.endsOn.find("/page.html"))) != std::string::npos)
                    logged = true;
            }
            EXPECT_TRUE(logged);
        }
        nav->popViewController(false);
        runUntilIdle();
    }
}

// A message of the loaded page that the screen handles after the view moved to another origin:
// its answer (the init data, with the client's secret) must not go to the page now shown.
TEST_F(WebPageHost, AnAnswerDueToThePageThatLeftDoesNotReachThePageOfAnotherOrigin) {
    zmtest::FakeWebApi home;
    zmtest::FakeWebApi away;
    const std::string awayPage = away.BaseUrl() + "/page.html";
    home.SetReply("/page.html", {200, FixturePage("<a href=\"" + awayPage + "\">Away</a>"), "text/html"});
    away.SetReply("/page.html", {200, FixturePage(""), "text/html"});
    MeetingFrontService::instance().h5AddressDict["createMeeting"] = home.BaseUrl() + "/page.html";
    auto screen = ShowBooking();
    ASSERT_TRUE(loaded(*screen));
    ASSERT_EQ(LastAnswer(*screen)["identity"].asText(), "initPage");
    // The user follows the link; before the other page arrives, the page asks once more. The
    // view's page thread fetches first, then runs the ask in the old page, whose message the
    // screen then handles with the new page committed.
    ASSERT_TRUE(screen->webView()->activateLink("Away"));
    eval(*screen, "post('initPage', {})");
    ASSERT_TRUE(settle([&] { return screen->webView()->URL() == awayPage; }));
    ASSERT_TRUE(loaded(*screen));
    runUntilIdle();
    const Value leaked = LastAnswer(*screen);
    EXPECT_TRUE(leaked.isNull()) << leaked.toJson().value_or("");
    nav->popViewController(false);
    runUntilIdle();
}

// Two page hosts at once: each load runs under a time-out of its own.
class DetailPage : public ZMWebViewController {
public:
    void viewDidLoad() override {
        setPage(std::string("meetingDetail"));
        ZMWebViewController::viewDidLoad();
    }
};

TEST_F(WebPageHost, EachScreensLoadTimeOutIsItsOwn) {
    knowPageAddresses();
    ASSERT_EQ(sim.command("web-hold meetingDetail"), "ok");
    auto held = make<DetailPage>();
    show(held);
    ASSERT_TRUE(settle([&] { return served("meetingDetail") == 1; }));
    advance(1000);
    // A second screen loads (and finishes) while the first one's page is still on its way.
    auto quick = ShowBooking();
    ASSERT_TRUE(loaded(*quick));
    EXPECT_FALSE(quick->isLoadTimerRunning());
    EXPECT_TRUE(held->isLoadTimerRunning());
    advance(ZMWebViewController::kLoadTimeoutMs - 1000 - 1);
    EXPECT_FALSE(failedViewShown(*held));
    advance(1);
    EXPECT_TRUE(failedViewShown(*held));
    EXPECT_FALSE(failedViewShown(*quick));
    // And the first one's time-out touched nothing of the second.
    advance(ZMWebViewController::kLoadTimeoutMs);
    EXPECT_FALSE(failedViewShown(*quick));
    ASSERT_EQ(sim.command("web-release"), "ok");
}

TEST(PageMessageText, PrintedBodiesHidePasswords) {
    EXPECT_EQ(ZMWebViewController::MaskedForPrint(
                  R"({"identity":"registSuccess","data":{"userName":"alice","passWord":"s3cret","list":[{"pwd":"x"}]}})"),
              R"({"data":{"list":[{"pwd":"******"}],"passWord":"******","userName":"alice"},"identity":"registSuccess"})");
    EXPECT_EQ(ZMWebViewController::MaskedForPrint("not json"), "not json");
}

TEST(PageMessageText, RepliesEscapeLineSeparatorsSoThePageCanRunThem) {
    TQProtocolModel m;
    m.identity = "initPage";
    m.data = Value(Value::Dict{{"name", Value(std::string("a\xE2\x80\xA8" "b\xE2\x80\xA9" "c"))}});
    EXPECT_EQ(*m.toJson(), R"({"data":{"name":"a\u2028b\u2029c"},"identity":"initPage","type":0})");
}

TEST(PageMessageText, TypeReadsAsAnIntegerWhateverThePageSent) {
    struct Case {
        const char* json;
        int64_t type;
    };
    const Case cases[] = {{R"({"type":3})", 3},  {R"({"type":"12abc"})", 12}, {R"({"type":" -4"})", -4},
                          {R"({"type":2.9})", 2}, {R"({"type":true})", 1},    {R"({"type":[1]})", 0},
                          {R"({})", 0},           {R"({"type":1e300})", 0}};
    for (const Case& c : cases) EXPECT_EQ(TQProtocolModel::initWithString(c.json).type, c.type) << c.json;
}

}  // namespace
