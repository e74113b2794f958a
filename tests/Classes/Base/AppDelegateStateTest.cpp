#include <gtest/gtest.h>

#include <vector>

#include "Classes/Base/AppDelegateState.h"

using namespace zmplatform;

namespace {

class AppDelegateStateTest : public ::testing::Test {
protected:
    void SetUp() override { AppDelegateFlags::setShared(nullptr); }
    void TearDown() override {
        UIApplication::sharedApplication().reset();
        AppDelegateFlags::setShared(nullptr);
    }
};

TEST_F(AppDelegateStateTest, LaunchValuesLiveInTheOneFlagsObject) {
    auto state = std::make_shared<AppDelegateState>();
    UIApplication::sharedApplication().setDelegate(state);
    ASSERT_EQ(AppDelegateState::shared(), state.get());
    AppRunFlags& f = AppDelegateState::flags();
    struct Case {
        const char* name;
        bool value, launch;
    };
    const Case cases[] = {
        {"isLogOut", f.isLogOut, true},
        {"isAppActived", f.isAppActived, true},
        {"doNotDisturbInMeeting", f.isDoNotDisturbInMeeting(), true},
        {"cleanedDataBeforeURLLogin", f.cleanedDataBeforeURLLogin, true},
        {"shouldRotate", f.shouldRotate, false},
        {"isSignInNotification", f.isSignInNotification, false},
        {"isOnMeetingRoom", f.isOnMeetingRoom, false},
        {"openWithUrl", f.openWithUrl, false},
        {"openByLink", f.openByLink, false},
        {"openByLinkMD5", f.openByLinkMD5, false},
        {"openByApps", f.openByApps, false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value, c.launch) << c.name;
    // The bridges read the same object: a write through the state is what they see.
    f.isOnMeetingRoom = true;
    EXPECT_TRUE(AppDelegateFlags::shared()->isOnMeetingRoom);
    EXPECT_EQ(AppDelegateFlags::shared().get(), static_cast<AppDelegateFlags*>(&f));
}

TEST_F(AppDelegateStateTest, SignalsFollowTheLifeCycleAndCompleteWithTheDelegate) {
    auto state = std::make_shared<AppDelegateState>();
    UIApplication::sharedApplication().setDelegate(state);
    UIApplication& app = UIApplication::sharedApplication();
    state->didEnterBackground(app);
    state->willEnterForeground(app);  // no reminder pending: signInActive stays quiet

    std::vector<bool> active;
    bool activeDone = false, signInDone = false;
    int signIns = 0;
    state->signalActive().signal().subscribe([&](bool v) { active.push_back(v); }, nullptr,
                                             [&] { activeDone = true; });
    EXPECT_EQ(active, std::vector<bool>{true});  // the current value at once
    state->signInActive().signal().subscribe([&](const rx::Unit&) { ++signIns; }, nullptr,
                                             [&] { signInDone = true; });
    EXPECT_EQ(signIns, 0);  // nothing replayed

    state->didEnterBackground(app);
    EXPECT_FALSE(AppDelegateState::flags().isAppActived);
    AppDelegateState::flags().isSignInNotification = true;
    state->willEnterForeground(app);
    EXPECT_EQ(active, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(signIns, 1);

    app.reset();
    state.reset();
    EXPECT_TRUE(activeDone);
    EXPECT_TRUE(signInDone);
}

}  // namespace
