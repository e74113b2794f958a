#include <gtest/gtest.h>

#include "Classes/Base/AppDelegateState.h"
#include "Classes/Base/Overlays/GQAmazingLoadingView.h"
#include "Classes/Base/Overlays/LegacyOverlays.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/shell/UITestHarness.h"
#include "tests/support/TextWarmUp.h"

using namespace zmplatform;

namespace {

class LoadingViewTest : public UITestHarness {
protected:
    void SetUp() override {
        zmtest::WarmUpTextOnce();
        m_threads = zmtest::TextWarmUpProbe::Count();
        UITestHarness::SetUp();
        goldenFolder = ZM_APPBASE_GOLDEN_DIR;
        root = std::make_shared<UIViewController>();
        show(root);
        root->view()->setBackgroundColor(UIColor::whiteColor());
        view = GQAmazingLoadingView::shareLoadingview();
    }
    void TearDown() override {
        GQAmazingLoadingView::resetShared();
        ZMBusyOverlays::reset();
        UIMessageView::sharedMessageView().reset();
        IntroductionCoverView::resetShared();
        view.reset();
        root.reset();
        zmtest::SettleThreads(m_threads);
        UITestHarness::TearDown();
    }
    size_t m_threads = 0;
    size_t Bubbles() const {
        size_t n = 0;
        for (const auto& s : view->subviews())
            if (s->accessibilityIdentifier() == "bubble") ++n;
        return n;
    }
    void Start(std::optional<std::string> message) {
        view->startLoadingWithMessage(std::move(message), root->view());
        runUntilIdle();
    }

    std::shared_ptr<UIViewController> root;
    std::shared_ptr<GQAmazingLoadingView> view;
};

TEST_F(LoadingViewTest, CompactBoxWithoutMessageAndMessageChanges) {
    Start(std::nullopt);
    ASSERT_TRUE(view->isLoading());
    EXPECT_EQ(view->bounds().size, (CGSize{100, 100}));
    EXPECT_EQ(view->loadingCenter, (CGPoint{50, 50}));
    EXPECT_EQ(view->center(), (CGPoint{187.5, 333.5}));
    EXPECT_TRUE(view->textMessage()->isHidden());
    EXPECT_EQ(Bubbles(), 5u);
    EXPECT_EQ(view->coverView()->superview(), root->view());
    advance(1000);

    // A message in mode 0 moves the ring (from the box's middle to the top part): restart.
    Start("Joining the meeting");
    EXPECT_EQ(view->textMessage()->text(), "Joining the meeting");
    EXPECT_EQ(view->loadingCenter.y, 12 + 6 + 14);
    advance(1000);
    ASSERT_TRUE(view->isLoading());
    EXPECT_EQ(Bubbles(), 5u);
    const CGRect frame = view->frame();

    // The same message again changes nothing.
    Start("Joining the meeting");
    EXPECT_EQ(view->frame(), frame);
    EXPECT_TRUE(view->isLoading());

    // Another message that keeps the ring within 8 points: only the text changes, no restart.
    Start("Still joining");
    EXPECT_EQ(view->textMessage()->text(), "Still joining");
    EXPECT_TRUE(view->isLoading());
    advance(50);
    EXPECT_TRUE(view->isLoading());
    EXPECT_EQ(Bubbles(), 5u);
}

TEST_F(LoadingViewTest, FullScreenModeNeverMovesTheRing) {
    view->showMode = 1;
    Start("One");
    const CGPoint ring = view->loadingCenter;
    EXPECT_EQ(view->bounds().size, (CGSize{375, 667}));
    Start("Two, a good deal longer than the first, so that it wraps onto a second line or more");
    EXPECT_EQ(view->textMessage()->text().substr(0, 3), "Two");
    EXPECT_TRUE(view->isLoading());
    advance(50);
    EXPECT_TRUE(view->isLoading());  // no stop was started
    EXPECT_EQ(view->loadingCenter, ring);
}

TEST_F(LoadingViewTest, StopStartWhileStoppingAndForeground) {
    Start("Wait");
    advance(500);
    view->stopLoading();
    runUntilIdle();
    EXPECT_FALSE(view->isLoading());
    EXPECT_FALSE(view->isHidden());  // stopping
    Start("Again");                  // ignored while stopping
    EXPECT_FALSE(view->isLoading());
    advance(300);
    EXPECT_TRUE(view->isHidden());
    EXPECT_EQ(view->coverView()->superview(), nullptr);
    advance(200);
    EXPECT_EQ(Bubbles(), 0u);

    // Coming back to the foreground while loading restarts once.
    Start("Back");
    advance(1000);
    NotificationCenter::defaultCenter().post(UIApplicationWillEnterForegroundNotification);
    runUntilIdle();
    EXPECT_FALSE(view->isLoading());
    advance(299);
    EXPECT_FALSE(view->isLoading());
    advance(1);
    EXPECT_TRUE(view->isLoading());
    advance(1000);
    EXPECT_EQ(Bubbles(), 5u);
    EXPECT_EQ(view->textMessage()->text(), "Back");
    // Idle: the foreground does nothing.
    view->stopLoading();
    advance(1000);
    NotificationCenter::defaultCenter().post(UIApplicationWillEnterForegroundNotification);
    advance(1000);
    EXPECT_FALSE(view->isLoading());
    EXPECT_TRUE(view->isHidden());
}

TEST_F(LoadingViewTest, BurstOfStartsAndStops) {
    for (int i = 0; i < 40; ++i) {
        view->startLoadingWithMessage(i % 3 ? std::optional<std::string>("m" + std::to_string(i % 4)) : std::nullopt,
                                      root->view());
        if (i % 5 == 0) view->stopLoading();
        if (i % 7 == 0) advance(120);
    }
    view->stopLoading();
    advance(2000);
    EXPECT_FALSE(view->isLoading());
    EXPECT_TRUE(view->isHidden());
    EXPECT_EQ(Bubbles(), 0u);
    EXPECT_EQ(view->coverView()->superview(), nullptr);
}

TEST_F(LoadingViewTest, ContainerGoneWithoutAStop) {
    auto screen = UIView::create<UIView>(CGRect{{0, 0}, {375, 667}});
    root->view()->addSubview(screen);
    view->startLoadingWithMessage("First", screen.get());
    advance(500);
    ASSERT_TRUE(view->isLoading());
    screen->removeFromSuperview();
    view->removeFromSuperview();  // the screen was torn down with the view in it
    screen.reset();
    // The next screen's start shows the view there.
    Start("Second");
    EXPECT_TRUE(view->isLoading());
    EXPECT_EQ(view->superview(), root->view());
    EXPECT_EQ(view->textMessage()->text(), "Second");
    advance(1000);
    EXPECT_EQ(Bubbles(), 5u);
}

TEST_F(LoadingViewTest, Pictures) {
    Start("Entering the meeting");
    advance(1000);
    expectPicture("loadingCompact", 0.01);
    view->stopLoading();
    advance(1000);
    view->showMode = 1;
    Start("Entering the meeting");
    advance(1000);
    expectPicture("loadingFullScreen", 0.01);
}

TEST_F(LoadingViewTest, LegacyOverlays) {
    auto state = std::make_shared<AppDelegateState>();
    state->setWindow(window);
    UIApplication::sharedApplication().setDelegate(state);
    ZMBusyOverlays::startBusyAnimationWithString(nullptr, 100);
    ASSERT_TRUE(ZMBusyOverlays::box());
    EXPECT_EQ(ZMBusyOverlays::prompt()->text(), "正在请求数据...");
    EXPECT_EQ(ZMBusyOverlays::box()->frame(), (CGRect{{80, 100}, {160, 70}}));
    EXPECT_EQ(ZMBusyOverlays::box()->superview(), window.get());
    EXPECT_TRUE(UIApplication::sharedApplication().isNetworkActivityIndicatorVisible());
    ZMBusyOverlays::stopActivityIndicatorViewAnimation();
    EXPECT_EQ(ZMBusyOverlays::box()->superview(), nullptr);
    EXPECT_FALSE(UIApplication::sharedApplication().isNetworkActivityIndicatorVisible());

    // A self-closing box.
    ZMBusyOverlays::startAutoAnimationWithString("Done");
    advance(999);
    EXPECT_EQ(ZMBusyOverlays::box()->superview(), window.get());
    advance(1);
    EXPECT_EQ(ZMBusyOverlays::box()->superview(), nullptr);

    // The message bar leaves five seconds after the first message; a second does not restart it.
    UIMessageView& bar = UIMessageView::sharedMessageView();
    bar.showWithMessage("first");
    advance(3000);
    bar.showWithMessage("second");
    advance(1999);
    EXPECT_TRUE(bar.isShown());
    advance(1);
    EXPECT_FALSE(bar.isShown());
    EXPECT_EQ(bar.box()->superview(), nullptr);
    // Hidden early, its timer does not hide the next one.
    bar.showWithMessage("third");
    bar.hideMessageViewWing();
    advance(1000);
    bar.showWithMessage("fourth");
    advance(4500);
    EXPECT_TRUE(bar.isShown());
    advance(500);
    EXPECT_FALSE(bar.isShown());

    auto cover = IntroductionCoverView::instance();
    cover->showWithUI([&] { cover->addSubview(UIView::create<UIView>(CGRect{{0, 0}, {10, 10}})); });
    runUntilIdle();
    EXPECT_EQ(cover->superview(), window.get());
    EXPECT_EQ(cover->subviews().size(), 1u);
    tap("introductionCover");
    runUntilIdle();
    EXPECT_EQ(cover->superview(), nullptr);
    UIApplication::sharedApplication().reset();
}

}  // namespace
