#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Classes/Base/AppDelegateState.h"
#include "Classes/Base/ParentViewController.h"
#include "Classes/Base/ZMAppHUD.h"
#include "platform/shell/InputInjector.h"
#include "platform/shell/UITestHarness.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/UIAlertController.h"
#include "tests/support/TextWarmUp.h"

using namespace zmplatform;

namespace {

class OtherScreen : public ParentViewController {};
class SpecialScreen : public OtherScreen {};

class ParentViewControllerTest : public UITestHarness {
protected:
    void SetUp() override {
        zmtest::WarmUpTextOnce();
        m_threads = zmtest::TextWarmUpProbe::Count();
        UITestHarness::SetUp();
        goldenFolder = ZM_APPBASE_GOLDEN_DIR;
        state = std::make_shared<AppDelegateState>();
        state->setWindow(window);
        UIApplication::sharedApplication().setDelegate(state);
    }
    void TearDown() override {
        ParentViewController::forgetTopVC();
        ZMAppHUD::reset();
        state->setWindow(nullptr);
        UIApplication::sharedApplication().setDelegate(nullptr);
        state.reset();
        zmtest::SettleThreads(m_threads);
        UITestHarness::TearDown();
    }
    static std::shared_ptr<ParentViewController> Screen(const char* title) {
        auto s = make<ParentViewController>();
        s->setTitle(title);
        return s;
    }
    static UIAlertController* AlertOn(UIViewController* vc) {
        return vc ? dynamic_cast<UIAlertController*>(vc->presentedViewController()) : nullptr;
    }

    std::shared_ptr<AppDelegateState> state;
    size_t m_threads = 0;
};

// Each screen's bar, status bar, back gesture and bar line settings hold while it shows; a
// screen whose bar is hidden leaves the line as the one before set it.
TEST_F(ParentViewControllerTest, SettingsFollowTheScreenThatAppearsAcrossPushAndPop) {
    auto plain = Screen("plain");  // the defaults
    auto hiddenBar = Screen("hiddenBar");
    hiddenBar->setShouldNavigationBarHidden(true);
    hiddenBar->setShouldStatusbarHidden(true);
    hiddenBar->setPopGestureEnabled(false);
    hiddenBar->setShouldBarLineHidden(false);  // not applied: its bar is hidden
    auto withLine = Screen("withLine");
    withLine->setShouldBarLineHidden(false);
    auto nav = std::make_shared<UINavigationController>(plain);
    show(nav);
    UINavigationBar* bar = nav->navigationBar();

    enum class Step { Push, Pop };
    const struct {
        Step step;
        std::shared_ptr<ParentViewController> screen;  // pushed, or shown after the pop
        bool barHidden, gestureOn, lineHidden;
    } steps[] = {
        {Step::Push, hiddenBar, true, false, true},
        {Step::Push, withLine, false, true, false},
        {Step::Pop, hiddenBar, true, false, false},
        {Step::Pop, plain, false, true, true},
    };
    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_TRUE(bar->bottomLine()->isHidden());
    EXPECT_TRUE(nav->interactivePopGestureRecognizer()->isEnabled());
    for (const auto& s : steps) {
        SCOPED_TRACE(s.screen->title());
        if (s.step == Step::Push)
            nav->pushViewController(s.screen, false);
        else
            nav->popViewController(false);
        runUntilIdle();
        EXPECT_EQ(nav->isNavigationBarHidden(), s.barHidden);
        EXPECT_EQ(bar->isHidden(), s.barHidden);
        EXPECT_EQ(nav->interactivePopGestureRecognizer()->isEnabled(), s.gestureOn);
        EXPECT_EQ(bar->bottomLine()->isHidden(), s.lineHidden);
        EXPECT_EQ(ParentViewController::topVC(), s.screen);
    }
    // The screens above show a back button without a title of their own.
    const UIBarButtonItemRef& back = plain->navigationItem().backBarButtonItem;
    ASSERT_TRUE(back);
    EXPECT_EQ(back->title, "");
    EXPECT_EQ(back->style, UIBarButtonItemStyle::Done);
    EXPECT_TRUE(hiddenBar->prefersStatusBarHidden());
    EXPECT_FALSE(plain->prefersStatusBarHidden());
    EXPECT_EQ(plain->supportedInterfaceOrientations(), unsigned(UIInterfaceOrientationMaskPortrait));
    EXPECT_FALSE(plain->shouldAutorotate());
    // The setter shows the line at once.
    plain->setShouldBarLineHidden(false);
    EXPECT_FALSE(bar->bottomLine()->isHidden());
}

TEST_F(ParentViewControllerTest, BackSwipePopsTheSecondScreenAnimatedAndNeverDrags) {
    auto first = Screen("first");
    auto second = Screen("second");
    auto nav = std::make_shared<UINavigationController>(first);
    show(nav);

    // At the root a back swipe does nothing.
    InputInjector::touch(*window, 1, UITouchPhase::Began, {2, 300});
    InputInjector::touch(*window, 1, UITouchPhase::Moved, {60, 300});
    InputInjector::touch(*window, 1, UITouchPhase::Ended, {200, 300});
    advance(1000);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_TRUE(first->isAppeared());

    nav->pushViewController(second, false);
    runUntilIdle();
    const CGFloat left = second->view()->frame().origin.x;
    InputInjector::touch(*window, 2, UITouchPhase::Began, {2, 300});
    InputInjector::touch(*window, 2, UITouchPhase::Moved, {40, 300});
    // Popped as soon as the swipe begins, with the pop's animation still to run.
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_NE(second->view()->superview(), nullptr);
    InputInjector::touch(*window, 2, UITouchPhase::Moved, {150, 300});
    EXPECT_EQ(second->view()->frame().origin.x, left);  // the finger does not drag it
    InputInjector::touch(*window, 2, UITouchPhase::Ended, {150, 300});
    advance(1000);
    EXPECT_EQ(second->view()->superview(), nullptr);
    EXPECT_TRUE(first->isAppeared());
    EXPECT_FALSE(second->isAppeared());
}

TEST_F(ParentViewControllerTest, MessageBoxRunsItsHandlerUnlessAURLOpensTheApp) {
    auto screen = Screen("screen");
    show(screen);
    int handled = 0;
    auto count = [&](UIAlertAction& action) {
        ++handled;
        EXPECT_EQ(action.style(), UIAlertActionStyle::Cancel);
    };
    screen->messageBox("No network", count);
    runUntilIdle();
    UIAlertController* box = AlertOn(screen.get());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->alertTitle(), "AlertViewTitleInfo");  // no string table in the test bundle
    EXPECT_EQ(box->message(), "No network");
    ASSERT_EQ(box->actions().size(), 1u);
    EXPECT_EQ(box->actions()[0]->title(), "iknow");
    // Opened by a URL while the box is still coming in, and once it shows: it goes, its
    // handler unrun.
    state->urlEntryDone().fire();
    advance(1000);
    EXPECT_EQ(AlertOn(screen.get()), nullptr);
    screen->messageBox("Server unreachable", count);
    advance(1000);
    expectPicture("messageBox", 0.01);
    state->urlEntryDone().fire();
    advance(1000);
    EXPECT_EQ(AlertOn(screen.get()), nullptr);
    EXPECT_EQ(handled, 0);

    screen->messageBox("Again", count);
    advance(1000);
    tap("alertAction0");
    advance(1000);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(AlertOn(screen.get()), nullptr);
    state->urlEntryDone().fire();  // nothing left to close
    advance(1000);
    EXPECT_EQ(handled, 1);
}

TEST_F(ParentViewControllerTest, TipClosesItselfAfterOnePointFourSeconds) {
    auto screen = Screen("screen");
    show(screen);
    screen->showTip("Saved");
    runUntilIdle();
    UIAlertController* tip = AlertOn(screen.get());
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->alertTitle(), "Saved");
    EXPECT_TRUE(tip->message().empty());
    EXPECT_TRUE(tip->actions().empty());
    advance(600);
    expectPicture("tipAlert", 0.01);
    advance(700);  // 1.3 s
    EXPECT_FALSE(tip->isBeingDismissed());
    advance(100);  // 1.4 s
    EXPECT_TRUE(tip->isBeingDismissed() || AlertOn(screen.get()) == nullptr);
    advance(1000);
    EXPECT_EQ(AlertOn(screen.get()), nullptr);
}

// Two alerts up at once: each tip closes alone once nothing is shown above it, and a box
// stays until its button is pressed.
TEST_F(ParentViewControllerTest, AlertsUpTogetherEachCloseOnTheirOwnTerms) {
    enum Kind { Tip, Box };
    const struct {
        const char* name;
        Kind first, second;
        size_t upAfterTips;  // alerts still shown once the tips' time is over
    } cases[] = {
        {"tip, then box", Tip, Box, 2},
        {"box, then tip", Box, Tip, 1},
        {"tip, then tip", Tip, Tip, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = Screen("screen");
        show(screen);
        int handled = 0;
        auto open = [&](Kind kind) {
            if (kind == Tip)
                screen->showTip("Saved");
            else
                screen->messageBox("No network", [&](UIAlertAction&) { ++handled; });
        };
        open(c.first);
        advance(500);
        open(c.second);
        advance(3000);
        std::vector<UIAlertController*> shown;
        for (UIViewController* vc = screen.get(); (vc = vc->presentedViewController());)
            shown.push_back(dynamic_cast<UIAlertController*>(vc));
        EXPECT_EQ(shown.size(), c.upAfterTips);
        if (!shown.empty()) {
            EXPECT_EQ(shown.back()->message(), "No network");
            tap("alertAction0");
            advance(3000);
            EXPECT_EQ(handled, 1);
        }
        EXPECT_EQ(screen->presentedViewController(), nullptr) << "an alert is left up";
    }
    // Opened by a URL while a tip shows above the box: the box goes, and the tip with it.
    auto screen = Screen("screen");
    show(screen);
    int handled = 0;
    screen->messageBox("No network", [&](UIAlertAction&) { ++handled; });
    advance(500);
    screen->showTip("Saved");
    advance(500);
    ASSERT_NE(AlertOn(screen.get()), nullptr);
    ASSERT_NE(AlertOn(AlertOn(screen.get())), nullptr);
    state->urlEntryDone().fire();
    advance(1000);
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_EQ(handled, 0);
}

// A message box asked for while the last one is going away, or while a tip shows above a box,
// still comes up, on top; answering each leaves nothing behind.
TEST_F(ParentViewControllerTest, AMessageBoxAskedForAmidOtherAlertsStillShows) {
    const struct {
        const char* name;
        bool answerFirst;  // the first box's button is pressed just before
        bool tipBetween;   // a tip comes up above the first box just before
        size_t up;         // alerts up afterwards (the tip stays while the box above it does)
        size_t boxes;      // of which boxes
    } cases[] = {
        {"first box going away", true, false, 1, 1},
        {"a tip above the first box", false, true, 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = Screen("screen");
        show(screen);
        screen->messageBox("First");
        advance(1000);
        if (c.answerFirst) tap("alertAction0");
        if (c.tipBetween) screen->showTip("Saved");
        screen->messageBox("Second");
        advance(3000);
        std::vector<std::string> shown;
        for (UIViewController* vc = screen.get(); (vc = vc->presentedViewController());)
            shown.push_back(dynamic_cast<UIAlertController*>(vc)->message());
        EXPECT_EQ(shown.size(), c.up);
        if (shown.size() != c.up) continue;
        EXPECT_EQ(shown.back(), "Second");
        for (size_t i = 0; i < c.boxes; ++i) {
            // The top box's button (the boxes below carry the same identifier).
            UIViewController* top = screen.get();
            while (top->presentedViewController()) top = top->presentedViewController();
            UIView* button = top->view()->viewWithAccessibilityIdentifier("alertAction0");
            ASSERT_NE(button, nullptr);
            const CGRect r = button->convertRectToView(button->bounds(), nullptr);
            tap(CGPoint{r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2});
            advance(1000);
        }
        EXPECT_EQ(screen->presentedViewController(), nullptr) << "an alert is left up";
    }
}

TEST_F(ParentViewControllerTest, StopAnyLoadingStopsTheBusyAndTheEnteringOverlays) {
    struct Entering : EnteringMeetingOverlay {
        int starts = 0, stops = 0;
        void startLoadingwithContent(const std::string&, UIView*) override { ++starts; }
        void stopLoading() override { ++stops; }
    };
    auto entering = std::make_shared<Entering>();
    ZMAppHUD::setEnteringMeetingOverlay(entering);
    auto screen = Screen("screen");
    show(screen);
    ZMAppHUD::showEnterInfomation(nullptr, "Entering");
    ZMAppHUD::showBusyHUD(nullptr, "Working");
    std::weak_ptr<ProgressHUD> busy = ZMAppHUD::hud();
    screen->stopAnyLoading();
    advance(1000);
    EXPECT_EQ(entering->stops, 1);
    EXPECT_TRUE(busy.expired() || !busy.lock()->isShowing());
}

// Presenting over a presented screen dismisses it first, also while it is still coming in or
// already going.
TEST_F(ParentViewControllerTest, PresentingOverAPresentedScreenDismissesItFirst) {
    const struct {
        const char* name;
        bool firstAnimated;
        uint32_t before;  // ms between the two presentations
        bool firstGoing;  // the first is being dismissed (animated) when the second comes
    } cases[] = {
        {"first shown", false, 0, false},
        {"first still coming in", true, 0, false},
        {"first half in", true, 100, false},
        {"first going", false, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = Screen("screen");
        show(screen);
        auto first = make<UIViewController>();
        auto second = make<UIViewController>();
        screen->presentViewController(first, c.firstAnimated);
        if (!c.firstAnimated) {
            runUntilIdle();
            ASSERT_EQ(screen->presentedViewController(), first.get());
        }
        advance(c.before);
        if (c.firstGoing) screen->dismissViewController(true);
        bool completed = false;
        screen->presentViewController(second, false, [&] { completed = true; });
        advance(1000);
        EXPECT_EQ(screen->presentedViewController(), second.get());
        EXPECT_EQ(first->presentingViewController(), nullptr);
        EXPECT_TRUE(completed);
    }
}

TEST_F(ParentViewControllerTest, InstanceLookupSearchesTheRootStackOrEachTab) {
    auto special1 = make<SpecialScreen>();
    auto special2 = make<SpecialScreen>();
    auto other = make<OtherScreen>();
    auto plain = make<ParentViewController>();
    auto presented = make<SpecialScreen>();

    // No window on the delegate.
    state->setWindow(nullptr);
    show(std::make_shared<UINavigationController>(special1));
    EXPECT_EQ(ParentViewController::viewContollerInstanceForClass<SpecialScreen>(), nullptr);
    EXPECT_EQ(ParentViewController::getCurrentNavigationController(), nullptr);
    state->setWindow(window);
    window->setRootViewController(nullptr);
    runUntilIdle();
    EXPECT_EQ(ParentViewController::viewContollerInstanceForClass<SpecialScreen>(), nullptr);  // no root

    // One stack: the match nearest the root; a base class matches its subclasses.
    auto nav = std::make_shared<UINavigationController>(plain);
    show(nav);
    nav->pushViewController(special1, false);
    nav->pushViewController(other, false);
    nav->pushViewController(special2, false);
    runUntilIdle();
    EXPECT_EQ(ParentViewController::viewContollerInstanceForClass<SpecialScreen>(), special1);
    EXPECT_EQ(ParentViewController::viewContollerInstanceForClass<OtherScreen>(), special1);
    EXPECT_EQ(ParentViewController::viewContollerInstanceForClass<ParentViewController>(), plain);
    EXPECT_EQ(ParentViewController::getCurrentNavigationController(), nav.get());
    nav->popToRootViewController(false);
    runUntilIdle();

    // Tabs: each tab's stack in order; what is presented is not searched.
    auto tabs = std::make_shared<UITabBarController>();
    auto tab1 = std::make_shared<UINavigationController>(make<ParentViewController>());
    auto tab2 = std::make_shared<UINavigationController>(other);
    tabs->setViewControllers({tab1, tab2});
    show(tabs);
    tab1->topViewController()->presentViewController(presented, false);
    runUntilIdle();
    EXPECT_EQ(ParentViewController::viewContollerInstanceForClass<OtherScreen>(), other);
    EXPECT_EQ(ParentViewController::viewContollerInstanceForClass<SpecialScreen>(), nullptr);
    EXPECT_EQ(ParentViewController::getCurrentNavigationController(), tab1.get());
    tabs->setSelectedIndex(1);
    EXPECT_EQ(ParentViewController::getCurrentNavigationController(), tab2.get());
    presented->dismissViewController(false);
    runUntilIdle();

    // Another kind of root.
    show(make<SpecialScreen>());
    EXPECT_EQ(ParentViewController::viewContollerInstanceForClass<SpecialScreen>(), nullptr);
    EXPECT_EQ(ParentViewController::getCurrentNavigationController(), nullptr);
}

}  // namespace
