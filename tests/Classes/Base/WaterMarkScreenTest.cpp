#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>

#include "Classes/Base/AppDelegateState.h"
#include "Classes/Base/ParentViewController.h"
#include "Classes/Base/ZMAppHUD.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/MeetingInside/WaterMark/ZMWaterMarkLabel.h"
#include "Classes/MeetingInside/WaterMark/ZMWaterMarkManager.h"
#include "platform/quartz/TextMeasurer.h"
#include "platform/shell/InputInjector.h"
#include "platform/shell/UITestHarness.h"
#include "platform/video/PlatformInfo.h"
#include "tests/support/TextWarmUp.h"

using namespace zmplatform;

namespace {

std::shared_ptr<BaseUser> User(std::string nick, std::string name, uint64_t id) {
    auto info = std::make_shared<RoomUserInfoObj>();
    info->strNickName = std::move(nick);
    info->strUserName = std::move(name);
    info->dwUserID = id;
    return make<BaseUser>(info);
}

class WaterMarkScreenTest : public UITestHarness {
protected:
    void SetUp() override {
        zmtest::WarmUpTextOnce();
        m_threads = zmtest::TextWarmUpProbe::Count();
        UITestHarness::SetUp();
        goldenFolder = ZM_APPBASE_GOLDEN_DIR;
        state = std::make_shared<AppDelegateState>();
        state->setWindow(window);
        UIApplication::sharedApplication().setDelegate(state);
        manager = ZMWaterMarkManager::instance();
        UsersService::shareInstance().setUserList({User("Alice", "alice01", 1001)});
    }
    void TearDown() override {
        ParentViewController::forgetTopVC();
        manager->reset();
        UsersService::shareInstance().reset();
        UIScreen::mainScreen().setSafeAreaInsets({});
        ZMAppHUD::reset();
        state->setWindow(nullptr);
        UIApplication::sharedApplication().setDelegate(nullptr);
        state.reset();
        zmtest::SettleThreads(m_threads);
        UITestHarness::TearDown();
    }
    // A white in-meeting screen at the window's root, with its watermark set up.
    std::shared_ptr<ParentViewController> meetingScreen() {
        auto screen = make<ParentViewController>();
        show(screen);
        screen->view()->setBackgroundColor(UIColor::whiteColor());
        screen->configWaterMark();
        runUntilIdle();
        return screen;
    }

    std::shared_ptr<AppDelegateState> state;
    std::shared_ptr<ZMWaterMarkManager> manager;
    size_t m_threads = 0;
};

TEST_F(WaterMarkScreenTest, LabelShowsTheNicknameElseTheUserNameElseTheId) {
    const struct {
        const char* nick;
        const char* name;
        uint64_t id;
        const char* shown;
    } cases[] = {
        {"Alice", "alice01", 1001, "Alice"},
        {"", "alice01", 1001, "alice01"},
        {"", "", 1001, "1001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        UsersService::shareInstance().setUserList({User(c.nick, c.name, c.id)});
        auto screen = meetingScreen();
        ASSERT_NE(screen->waterMarkLabel(), nullptr);
        EXPECT_EQ(screen->waterMarkLabel()->text(), c.shown);
        EXPECT_TRUE(screen->waterMarkLabel()->isHidden());
        EXPECT_EQ(screen->waterMarkLabel()->font().pointSize(), 21);
    }

    // It follows a new nickname, and a new local user.
    auto screen = meetingScreen();
    std::shared_ptr<BaseUser> local = UsersService::shareInstance().localUser();
    local->userInfo()->strNickName = "Ally";
    local->userInfoChanged();
    runUntilIdle();
    EXPECT_EQ(screen->waterMarkLabel()->text(), "Ally");
    UsersService::shareInstance().setUserList({User("Bob", "bob", 7), local});
    runUntilIdle();
    EXPECT_EQ(screen->waterMarkLabel()->text(), "Bob");
    // An empty list keeps the local user the screens know.
    UsersService::shareInstance().setUserList({});
    EXPECT_EQ(UsersService::shareInstance().localUser()->userInfo()->strNickName, "Bob");
}

TEST_F(WaterMarkScreenTest, ShowingMovesTheLabelAndHidingHidesIt) {
    auto screen = meetingScreen();
    ZMWaterMarkLabel* first = screen->waterMarkLabel();
    screen->configWaterMark();  // set up twice: each label follows the showings
    ZMWaterMarkLabel* label = screen->waterMarkLabel();
    ASSERT_NE(first, label);
    manager->OnSetWaterMark(true, 1);
    runUntilIdle();
    EXPECT_FALSE(label->isHidden());
    EXPECT_FALSE(first->isHidden());
    EXPECT_EQ(screen->view()->subviews().back().get(), label);  // in front
    std::set<std::pair<double, double>> places;
    for (int s = 0; s < 7; ++s) {
        places.emplace(label->frame().origin.x, label->frame().origin.y);
        advance(4000);
    }
    EXPECT_GT(places.size(), 1u);  // it moved
    advance(2000);  // 30 s
    EXPECT_TRUE(label->isHidden());
    EXPECT_TRUE(first->isHidden());
}

TEST_F(WaterMarkScreenTest, WideTextIsCutInTheMiddle) {
    const std::string nick = "Begin" + std::string(60, 'w') + "End";
    UsersService::shareInstance().setUserList({User(nick, "", 1)});
    auto screen = meetingScreen();
    manager->showWaterMarkAction();
    ZMWaterMarkLabel* label = screen->waterMarkLabel();
    EXPECT_EQ(label->frame().size.width, ParentViewController::kWaterMarkMaxWidth);
    TextStyle style;
    style.font = label->font();
    style.lineBreakMode = label->lineBreakMode();
    style.numberOfLines = label->numberOfLines();
    const TextLayout layout = TextMeasurer::shared()->layout(label->attributedText(), label->bounds().size, style);
    ASSERT_EQ(layout.lines.size(), 1u);
    const std::string shown = layout.lines[0].shown.string();
    EXPECT_TRUE(layout.truncated);
    EXPECT_EQ(shown.rfind("Begin", 0), 0u) << shown;
    EXPECT_EQ(shown.substr(shown.size() - 3), "End") << shown;
    EXPECT_NE(shown.find("\u2026"), std::string::npos) << shown;
}

// Seeded random places, a thousand of them, on a plain phone and on one with a notch.
TEST_F(WaterMarkScreenTest, PlacesStayOnTheScreenAndBelowTheNotch) {
    const struct {
        const char* name;
        UIEdgeInsets safeArea;
        double top;
    } cases[] = {
        {"plain phone", {}, 0},
        {"notch", {44, 0, 34, 0}, ParentViewController::kWaterMarkNotchInset},
    };
    PlatformInfo::shared().setSystemVersion("13.0");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UIScreen::mainScreen().setSafeAreaInsets(c.safeArea);
        ParentViewController::seedWaterMarkPlaces(146);
        auto screen = meetingScreen();
        ZMWaterMarkLabel* label = screen->waterMarkLabel();
        const CGRect bounds = UIScreen::mainScreen().bounds();
        double lowestY = bounds.size.height;
        for (int i = 0; i < 1000; ++i) {
            manager->showWaterMarkAction();
            const CGRect f = label->frame();
            ASSERT_GE(f.origin.x, 0);
            ASSERT_LE(f.origin.x + f.size.width, bounds.size.width);
            ASSERT_GE(f.origin.y, c.top);
            ASSERT_LE(f.origin.y + f.size.height, bounds.size.height);
            lowestY = std::min(lowestY, f.origin.y);
        }
        EXPECT_LT(lowestY, c.top + 20);  // the whole height is used
    }
}

TEST_F(WaterMarkScreenTest, AScreenSetUpMidShowingShowsTheLabelAtOnce) {
    manager->OnSetWaterMark(true, 1);
    advance(5000);
    auto screen = make<ParentViewController>();
    show(screen);
    screen->configWaterMark();
    EXPECT_FALSE(screen->waterMarkLabel()->isHidden());
    advance(30000);
    EXPECT_TRUE(screen->waterMarkLabel()->isHidden());
    // Set up while nothing shows: hidden.
    auto later = make<ParentViewController>();
    show(later);
    later->configWaterMark();
    EXPECT_TRUE(later->waterMarkLabel()->isHidden());
}

TEST_F(WaterMarkScreenTest, AnnouncementsAndNicknamesAfterTheScreenWentDoNothing) {
    const size_t before = manager->displaySubject().subscriberCount();
    std::weak_ptr<ParentViewController> gone = meetingScreen();
    EXPECT_EQ(manager->displaySubject().subscriberCount(), before + 1);
    show(make<ParentViewController>());  // the screen goes
    ASSERT_TRUE(gone.expired());
    EXPECT_EQ(manager->displaySubject().subscriberCount(), before);
    manager->OnSetWaterMark(true, 1);
    std::shared_ptr<BaseUser> local = UsersService::shareInstance().localUser();
    local->userInfo()->strNickName = "Later";
    local->userInfoChanged();
    advance(31000);
    manager->OnSetWaterMark(false, 1);
    runUntilIdle();
}

TEST_F(WaterMarkScreenTest, ScreenWithItsWatermark) {
    ParentViewController::seedWaterMarkPlaces(7);
    auto screen = meetingScreen();
    screen->view()->setBackgroundColor(UIColor(0.24, 0.26, 0.3, 1));  // the outline shows on a dark video
    manager->showWaterMarkAction();
    runUntilIdle();
    expectPicture("waterMarkScreen", 0.01);
}

}  // namespace
