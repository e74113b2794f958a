// The page host against the sim's pages: the script bridge both ways, where the address comes
// from, the time-out and failures with their views, the script dialogs and two pictures.
#include <gtest/gtest.h>

#include <algorithm>

#include "Classes/Base/WebPage/TQDataModel.h"
#include "Classes/MeetingFront/MeetingFrontService/FrontStageRules.h"
#include "Classes/Utils/GlobalMethods/GlobalMethods.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/Utils/GlobalMethods/ZMDeployment.h"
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
    EXPECT_FALSE(NamedTimers::shared().isRunning(ZMWebViewController::kLoadTimerName));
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
    EXPECT_FALSE(NamedTimers::shared().isRunning(ZMWebViewController::kLoadTimerName));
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
        EXPECT_FALSE(NamedTimers::shared().isRunning(ZMWebViewController::kLoadTimerName));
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
    }
    EXPECT_FALSE(NamedTimers::shared().isRunning(ZMWebViewController::kLoadTimerName));
}

TEST_F(WebPageHost, TheProgressBarFollowsTheLoadAndHidesAtOne) {
    knowPageAddresses();
    auto screen = ShowBooking();
    EXPECT_FALSE(screen->progressView()->isHidden());
    ASSERT_TRUE(loaded(*screen));
    EXPECT_FLOAT_EQ(screen->progressView()->progress(), 1.0f);
    EXPECT_TRUE(screen->progressView()->isHidden());
    EXPECT_FALSE(NamedTimers::shared().isRunning(ZMWebViewController::kLoadTimerName));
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
