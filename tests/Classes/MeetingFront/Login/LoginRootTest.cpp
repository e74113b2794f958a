#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Classes/Base/AppDelegateState.h"
#include "Classes/Base/ParentViewController.h"
#include "Classes/Base/UIBGNavigationController.h"
#include "Classes/MeetingFront/Login/KDLoginRootViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/shell/UITestHarness.h"
#include "tests/support/TextWarmUp.h"

using namespace zmplatform;

namespace {

class LoginRootTest : public UITestHarness {
protected:
    void SetUp() override {
        // The app's own bundle (its art and texts) is the main bundle of these screens.
        static const bool bundled = [] {
            const std::string option = std::string("--bundle-dir=") + ZM_APP_BUNDLE;
            const char* argv[] = {"test_login", option.c_str()};
            return Bundle::setMainPathFromArguments(2, argv);
        }();
        ASSERT_TRUE(bundled);
        zmtest::WarmUpTextOnce();
        m_threads = zmtest::TextWarmUpProbe::Count();
        UITestHarness::SetUp();
        goldenFolder = ZM_LOGIN_GOLDEN_DIR;
        state = std::make_shared<AppDelegateState>();
        state->setWindow(window);
        UIApplication::sharedApplication().setDelegate(state);
        LoginRootHooks hooks;
        hooks.meetingStep = [this] { return step; };
        hooks.loginWithUnregister = [this] { return unregistered; };
        hooks.handleURLLoginParam = [this] { record.push_back("handleURLLoginParam"); };
        hooks.postEvent = [this](const std::string& e) { events.push_back(e); };
        hooks.openRoute = [this](const std::string& r) {
            record.push_back(r);
            return true;
        };
        hooks.pushPrivacyHint = [this] { record.push_back("privacy"); };
        LoginRootHooks::install(std::move(hooks));
    }
    void TearDown() override {
        LoginRootHooks::install(LoginRootHooks::defaults());
        AppDelegateState::flags().openWithUrl = false;
        AppDelegateState::flags().openByLink = false;
        window->setRootViewController(nullptr);
        screen.reset();
        ParentViewController::forgetTopVC();
        state->setWindow(nullptr);
        UIApplication::sharedApplication().setDelegate(nullptr);
        state.reset();
        zmtest::SettleThreads(m_threads);
        UITestHarness::TearDown();
    }
    void Show() {
        screen = make<KDLoginRootViewController>();
        show(make<UIBGNavigationController>(screen));
    }

    std::shared_ptr<AppDelegateState> state;
    std::shared_ptr<KDLoginRootViewController> screen;
    uint64_t step = 0;
    bool unregistered = false;
    std::vector<std::string> record;
    std::vector<std::string> events;
    size_t m_threads = 0;
};

// On appearing, a URL login is applied first; then the meeting step and the anonymous-join mark
// decide which screen goes on by itself.
TEST_F(LoginRootTest, AutoSignUpTable) {
    struct Case {
        uint64_t step;
        bool unregistered;
        bool openedByUrl;
        std::vector<std::string> expected;
    } cases[] = {
        {0, false, false, {}},
        {0, true, false, {}},
        {1, false, false, {"/push/KALDOSignInViewModel"}},
        {1, true, false, {"/push/KALDOSignInViewModel"}},
        {2, false, false, {"/push/KALDOSignInViewModel"}},
        {2, true, false, {"/push/KALDOJoinMeetingViewModel"}},
        {3, true, false, {"/push/KALDOJoinMeetingViewModel"}},
        {0, false, true, {"handleURLLoginParam"}},
        {2, true, true, {"handleURLLoginParam", "/push/KALDOJoinMeetingViewModel"}},
    };
    for (const Case& c : cases) {
        step = c.step;
        unregistered = c.unregistered;
        AppDelegateState::flags().openWithUrl = c.openedByUrl;
        record.clear();
        Show();
        EXPECT_EQ(record, c.expected) << "step " << c.step << " unregistered " << c.unregistered << " url " << c.openedByUrl;
    }
    // a link opens it the same way
    AppDelegateState::flags().openWithUrl = false;
    AppDelegateState::flags().openByLink = true;
    step = 0;
    record.clear();
    screen->autoSignUp();
    EXPECT_EQ(record, std::vector<std::string>{"handleURLLoginParam"});
}

// "home_load" each time the screen appears; the entries show the privacy notice, post their
// event and route, in that order.
TEST_F(LoginRootTest, EventsOnEachAppearanceAndEntries) {
    Show();
    EXPECT_EQ(events, std::vector<std::string>{"home_load"});
    screen->navigationController()->pushViewController(make<ParentViewController>(), false);
    runUntilIdle();
    screen->navigationController()->popViewController(false);
    runUntilIdle();
    EXPECT_EQ(events, (std::vector<std::string>{"home_load", "home_load"}));
    EXPECT_TRUE(screen->navigationController()->isNavigationBarHidden());

    Run("tap joinMeetingBtn");
    Run("tap userLoginBtn");
    EXPECT_EQ(record, (std::vector<std::string>{"privacy", "/push/KALDOJoinMeetingViewModel", "privacy",
                                                "/push/KALDOSignInViewModel"}));
    EXPECT_EQ(events, (std::vector<std::string>{"home_load", "home_load", "home_join", "home_login"}));
}

TEST_F(LoginRootTest, GoldenPhone) {
    Show();
    EXPECT_EQ(screen->joinMeetingBtnLeftInset()->constant(), KDLoginRootViewController::kInsetPhone);
    expectPicture("start_phone", 0.01);
}

class LoginRootPadTest : public LoginRootTest {
protected:
    Profile profile() const override { return Profile::of(UIDeviceProfile::pad()); }
};

// On a tablet the buttons keep 200 points from both sides.
TEST_F(LoginRootPadTest, TabletInsetsAndGolden) {
    Show();
    for (NSLayoutConstraint* inset : {screen->joinMeetingBtnLeftInset(), screen->joinMeetingBtnRightInset(),
                                      screen->userLoginBtnLeftInset(), screen->userLoginBtnRightInset()})
        EXPECT_EQ(inset->constant(), 200);
    const CGRect join = screen->joinMeetingBtn()->frame();
    EXPECT_EQ(join.origin.x, 200);
    EXPECT_EQ(join.size.width, 768 - 400);
    EXPECT_EQ(screen->userLoginBtn()->frame().origin.x, 200);
    expectPicture("start_pad", 0.01);
}

}  // namespace
