// The booking pages on the sim's "createMeeting" and "meetingDetail" pages: the init data they
// get, the share anchors, the messages that do nothing, and starting a booked meeting (the sim's
// front server sees the room start-up; on mobile data the warning comes first).
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "Classes/Base/AppDelegateState.h"
#include "Classes/MeetingFront/BookMeeting/BookMeetingViewController.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/MeetingFront/RoomList/ZMMeetingListModel.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/ClientConfigRecords.h"
#include "Classes/records/NetworkSettings.h"
#include "Classes/records/WebRecords.h"
#include "Classes/records/ZMAppGlobalVariables.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/UIActivityViewController.h"
#include "platform/uikit/UIAlertController.h"
#include "tests/Classes/Base/WebPageFixture.h"

using namespace zmplatform;
using rx::Signal;
using rx::Unit;

namespace {

class BookingPages : public zmtest::WebPageOnTheSim {
protected:
    void SetUp() override {
        zmtest::WebPageOnTheSim::SetUp();
        if (HasFatalFailure()) return;
        knowPageAddresses();
        auto user = std::make_shared<tagUserInfoObj>();
        user->userId = 4711;
        MeetingFrontService::instance().setUserInfoObj(user);
        SetNickName("");
    }
    void TearDown() override {
        if (model && model->joinMeetingCommand() && model->joinMeetingCommand()->isExecuting())
            model->cancelJoinMeetingCommand()->execute(Unit());
        MeetingFrontService::instance().zm_cancelStartup();
        MeetingFrontService::instance().setUserInfoObj(nullptr);
        model.reset();
        zmtest::WebPageOnTheSim::TearDown();
    }
    void SetNickName(const std::string& nick) {
        LoginParamObj param;
        MeetingFrontService::instance().getCachedLoginParam(&param);
        param.strLastNickName = nick;
        MeetingFrontService::instance().saveLoginParam2Cache(&param);
    }
    // A page shown and ready (it got its init data).
    void Ready(ZMWebViewController& screen, const std::string& title) {
        ASSERT_TRUE(loaded(screen));
        ASSERT_TRUE(settle([&] { return screen.webView()->title() == title; }));
    }
    std::shared_ptr<BookMeetingViewController> ShowBooking() {
        auto screen = make<BookMeetingViewController>();
        show(screen);
        Ready(*screen, "Book a meeting (ready)");
        return screen;
    }
    std::shared_ptr<BookMeetingDetailViewController> ShowDetail(int64_t room) {
        model = ZMViewModel::create<ZMMeetingListModel>();
        auto screen = make<BookMeetingDetailViewController>();
        screen->roomID = room;
        screen->setZMViewModel(model);
        show(screen);
        Ready(*screen, "Meeting details (ready)");
        return screen;
    }
    // The hidden 100 x 100 buttons of the view (the share anchors).
    std::vector<CGRect> Anchors(ZMWebViewController& screen) {
        std::vector<CGRect> found;
        for (const auto& v : screen.view()->subviews())
            if (dynamic_cast<UIButton*>(v.get()) && v->isHidden() && v->frame().size.width == 100 &&
                v->frame().size.height == 100)
                found.push_back(v->frame());
        return found;
    }
    UIViewController* Presented(ZMWebViewController& screen) {
        UIViewController* p = screen.presentedViewController();
        if (!p && nav) p = nav->presentedViewController();
        return p;
    }
    void Dismiss(ZMWebViewController& screen) {
        if (Presented(screen)) screen.dismissViewController(false);
        runUntilIdle();
    }
    std::string Received(const char* server) { return sim.command(std::string("received ") + server); }
    static int Count(const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
        return n;
    }
    std::shared_ptr<ZMMeetingListModel> model;
};

TEST_F(BookingPages, TheBookingPagesInitData) {
    for (const char* nick : {"", "Alice A."}) {
        SCOPED_TRACE(nick);
        SetNickName(nick);
        auto screen = ShowBooking();
        Value answer = eval(*screen, "lastMessage()");
        EXPECT_EQ(answer["page"].asText(), "createMeeting");
        EXPECT_EQ(answer["identity"].asText(), "initPage");
        EXPECT_EQ(answer["type"].asInt(), 0);
        const Value& data = answer["data"];
        if (*nick) EXPECT_EQ(data["nickName"].asText(), nick);
        else EXPECT_EQ(data.find("nickName"), nullptr);
        EXPECT_EQ(data["userId"].asInt(), 4711);
        for (const char* key : {"interfaceDomain", "oauthVerify", "language"}) EXPECT_NE(data.find(key), nullptr) << key;
        EXPECT_EQ(data.find("room"), nullptr);
        nav->popViewController(false);
        runUntilIdle();
    }
}

TEST_F(BookingPages, TheDetailPagesInitData) {
    auto screen = ShowDetail(9876543210);
    Value answer = eval(*screen, "lastMessage()");
    EXPECT_EQ(answer["page"].asText(), "meetingDetail");
    EXPECT_EQ(answer["type"].asInt(), 0);
    const Value& data = answer["data"];
    EXPECT_EQ(data["room"].asInt(), 9876543210);
    EXPECT_EQ(data["openAudio"].asInt(), 0);
    EXPECT_EQ(data["openCamera"].asInt(), 0);
    EXPECT_EQ(data["userId"].asInt(), 4711);
    EXPECT_EQ(data.find("nickName"), nullptr);
}

TEST_F(BookingPages, EachShareAddsOneAnchorAndOpensTheSheet) {
    const CGRect screenBounds = UIScreen::mainScreen().bounds();
    auto booking = ShowBooking();
    auto detail = ShowDetail(77);
    struct Case {
        ZMWebViewController* screen;
        CGRect anchor;
    } cases[] = {
        {booking.get(), CGRectMake(screenBounds.size.width - 115, 15, 100, 100)},
        {detail.get(), CGRectMake(15, screenBounds.size.height - 115, 100, 100)},
    };
    nav->popViewController(false);
    runUntilIdle();
    for (const Case& c : cases) {
        if (c.screen == detail.get()) {
            nav->pushViewController(detail, false);
            runUntilIdle();
        }
        for (size_t n = 1; n <= 2; ++n) {
            eval(*c.screen, "post('popMeetingShare', {url: 'https://meet.example/j/77'})");
            ASSERT_TRUE(settle([&] { return Presented(*c.screen) != nullptr; }));
            auto* sheet = dynamic_cast<UIActivityViewController*>(Presented(*c.screen));
            ASSERT_TRUE(sheet);
            const auto anchors = Anchors(*c.screen);
            ASSERT_EQ(anchors.size(), n);
            EXPECT_EQ(anchors.back(), c.anchor);
            advance(1000);
            Dismiss(*c.screen);
            EXPECT_EQ(Anchors(*c.screen).size(), n);  // the anchor stays
        }
        // Without a url (the sim page's own share button sends only the room): nothing.
        eval(*c.screen, "post('popMeetingShare', {room: 77}); post('popMeetingShare', {url: 5}); post('popMeetingShare', null)");
        loop->RunUntilIdle();
        runUntilIdle();
        EXPECT_EQ(Anchors(*c.screen).size(), 2u);
        EXPECT_EQ(Presented(*c.screen), nullptr);
    }
}

TEST_F(BookingPages, CopyInvitationAndAStartOnTheBookingPageChangeNothing) {
    auto screen = ShowBooking();
    const size_t subviews = screen->view()->subviews().size();
    const std::string front = Received("front");
    eval(*screen, "post('copyInvitation', {text: 'x'}); post('startMeeting', {room: 5}); post('echo', null)");
    loop->RunUntilIdle();
    advance(1000);
    EXPECT_EQ(screen->view()->subviews().size(), subviews);
    EXPECT_EQ(Presented(*screen), nullptr);
    EXPECT_EQ(nav->topViewController(), screen.get());
    EXPECT_EQ(Count(Received("front"), "30004"), Count(front, "30004"));
    EXPECT_EQ(eval(*screen, "messageCount()").asInt(), 1);  // only the init data was answered
}

class BookingDetailJoin : public BookingPages {
protected:
    void SetUp() override {
        BookingPages::SetUp();
        if (HasFatalFailure()) return;
        MeetingFrontService& service = MeetingFrontService::instance();
        AppDelegateFlags::shared()->isLogOut = false;
        for (Signal<Unit> stage : {service.zm_requestEntranceConfig(), service.zm_fetchServerAddr()}) {
            bool ready = false;
            std::optional<Error> failed;
            auto watch = stage.subscribe(nullptr, [&](const Error& e) { failed = e; }, [&] { ready = true; });
            ASSERT_TRUE(settle([&] { return ready || failed; }));
            ASSERT_FALSE(failed) << failed->localizedDescription();
        }
        int signedIn = 0;
        ASSERT_GT(MeetingFrontManager::instance().accessUser("alice", "alice-pass", "password",
                                                             [&](uint32_t, bool, int64_t) { ++signedIn; }),
                  0);
        ASSERT_TRUE(settle([&] { return signedIn == 1; }));
        ASSERT_TRUE(settle([&] { return Count(Received("web"), "OAUTH_GET_TOKEN") == 1; }));
        if (auto info = service.currentInfo()) info->meetingStep = ZMLoginServerInfo::kStepLoggedIn;
        knowPageAddresses();
        ZMAppGlobalVariables::shareInstance().setJoinMeetingWay(-1);
        // A room with a password: the start-up waits for it at the front server.
        ASSERT_EQ(sim.command("room 7001 2468"), "ok");
    }
};

TEST_F(BookingDetailJoin, StartMeetingJoinsTheBookedRoomAfterTheMobileDataWarning) {
    for (bool mobile : {false, true}) {
        SCOPED_TRACE(mobile ? "mobile data" : "wi-fi");
        if (mobile) {
            UserDefaults::standard().set(NetworkConfigUtils::kNetworkPolicyKey, Value(int64_t(1)));
            reachability->setStatus(kReachabilityViaWWAN);
            ASSERT_TRUE(NetworkConfigUtils::isWWEnterWithWWAN());
        }
        auto screen = ShowDetail(7001);
        const int before = Count(Received("front"), "30004");
        eval(*screen, "startMeeting(7001)");
        if (mobile) {
            ASSERT_TRUE(settle([&] { return Presented(*screen) != nullptr; }));
            advance(1000);
            auto* alert = dynamic_cast<UIAlertController*>(Presented(*screen));
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->message(), ZMCommonString::getCommonStringByKey("WiFiAndWWANEnterWithWWAN"));
            EXPECT_FALSE(model->joinMeetingCommand()->isExecuting());
            EXPECT_EQ(Count(Received("front"), "30004"), before);
            const UIAlertAction* video = nullptr;
            for (const auto& a : alert->actions())
                if (a->title() == ZMCommonString::getCommonStringByKey("RecieveVideo")) video = a.get();
            ASSERT_TRUE(video);
            ASSERT_TRUE(alert->pressAction(video));
            advance(1000);
        }
        ASSERT_TRUE(settle([&] { return Count(Received("front"), "30004") > before; }, std::chrono::seconds(20)))
            << Received("front");
        EXPECT_TRUE(model->joinMeetingCommand()->isExecuting());
        model->cancelJoinMeetingCommand()->execute(Unit());
        ASSERT_TRUE(settle([&] { return !model->joinMeetingCommand()->isExecuting(); }));
        nav->popToRootViewController(false);
        runUntilIdle();
    }
}

}  // namespace
