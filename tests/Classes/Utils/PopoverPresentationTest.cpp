// The popover presentation of small menus: the slide on a phone and its times, the frame kept
// over a dismissal, the layout after a rotation, the dimming mask's tap and a missing frame
// callback.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "Classes/Utils/CustomUI/PopoverAnimation.h"
#include "tests/Classes/Utils/CustomUIFixture.h"

using namespace zmplatform;
using customuitest::CustomUIFixture;

namespace {

class Popover : public CustomUIFixture {
protected:
    void SetUp() override {
        CustomUIFixture::SetUp();
        if (HasFatalFailure()) return;
        menu = make<UIViewController>();
        menu->view()->setBackgroundColor(UIColor::whiteColor());
        animation = std::make_shared<PopoverAnimation>();
        animation->setCancel([this] { ++cancels; });
        animation->setPresentedAnimationBlock([this] { return target; });
        menu->setTransitioningDelegate(animation);
        menu->setModalPresentationStyle(UIModalPresentationStyle::Custom);
        menu->view()->addFrameObserver([this](UIView&, const CGRect&, const CGRect& now) { frames.push_back(now); });
    }
    void present() {
        root->presentViewController(menu, true, [this] { ++presented; });
        runUntilIdle();
    }
    UIView* container() const { return menu->presentationController() ? menu->presentationController()->containerView() : nullptr; }

    std::shared_ptr<UIViewController> menu;
    std::shared_ptr<PopoverAnimation> animation;
    CGRect target = CGRectMake(0, 467, 375, 200);
    std::vector<CGRect> frames;
    int cancels = 0, presented = 0;
};

TEST_F(Popover, OnAPhoneSlidesUpInAFifthAndDownInASixthOfASecond) {
    present();
    // From just below the container to the target.
    ASSERT_GE(frames.size(), 2u);
    EXPECT_NE(std::find(frames.begin(), frames.end(), CGRectMake(0, 667, 375, 200)), frames.end());
    EXPECT_EQ(menu->view()->frame(), target);
    EXPECT_DOUBLE_EQ(animation->transitionDuration(nullptr), 0.2);
    advance(199);
    EXPECT_EQ(presented, 0);
    advance(1);
    EXPECT_EQ(presented, 1);
    EXPECT_EQ(menu->view()->superview(), container());

    frames.clear();
    bool dismissed = false;
    menu->dismissViewController(true, [&] { dismissed = true; });
    EXPECT_FALSE(animation->isPresented());
    EXPECT_DOUBLE_EQ(animation->transitionDuration(nullptr), 0.15);
    EXPECT_EQ(frames.front(), CGRectMake(0, 667, 375, 200));
    advance(149);
    EXPECT_FALSE(dismissed);
    EXPECT_EQ(cancels, 0);
    advance(1);
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(cancels, 1);
    // Put back for the next presentation.
    EXPECT_EQ(menu->view()->frame(), target);
    EXPECT_EQ(root->presentedViewController(), nullptr);

    // The same animation serves the next presentation, with the callback in force then.
    target = CGRectMake(10, 300, 355, 150);
    present();
    advance(200);
    EXPECT_EQ(menu->view()->frame(), target);
}

TEST_F(Popover, RotationLaysOutTheMaskAndTheViewAgain) {
    present();
    advance(200);
    ASSERT_NE(container(), nullptr);
    UIView* mask = container()->subviews().front().get();
    EXPECT_EQ(mask->accessibilityIdentifier(), "popoverMaskView");
    EXPECT_EQ(mask->backgroundColor(), UIColor::colorWithWhite(0, 0.3));
    EXPECT_EQ(mask->frame(), UIScreen::mainScreen().bounds());

    target = CGRectMake(100, 175, 467, 200);
    Run("rotate landscape-left");
    advance(500);
    EXPECT_EQ(menu->view()->frame(), target);
    EXPECT_EQ(container()->subviews().front().get(), mask);
    EXPECT_EQ(mask->frame(), UIScreen::mainScreen().bounds());
    EXPECT_EQ(UIScreen::mainScreen().bounds().size.width, 667);
}

TEST_F(Popover, MaskTapDismissesAndRunsCancel) {
    present();
    advance(200);
    tap(CGPoint{100, 100});
    advance(150);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(cancels, 1);
    // A tap on the menu itself does not close it.
    present();
    advance(200);
    tap(CGPoint{187, 560});
    advance(150);
    EXPECT_EQ(root->presentedViewController(), menu.get());
    EXPECT_EQ(cancels, 1);
}

TEST_F(Popover, WithoutAFrameCallbackTheViewKeepsItsOwnFrame) {
    animation->setPresentedAnimationBlock(nullptr);
    menu->view()->setFrame(CGRectMake(20, 400, 300, 100));
    present();
    advance(200);
    EXPECT_EQ(menu->view()->frame(), CGRectMake(20, 400, 300, 100));
    EXPECT_TRUE(customuitest::ConsoleHas("without a frame callback"));
    menu->dismissViewController(true);
    advance(150);
    EXPECT_EQ(cancels, 1);
}

TEST_F(Popover, WithoutAnimationTheTransitionsEndAtTheNextTurn) {
    root->presentViewController(menu, false, [this] { ++presented; });
    runUntilIdle();
    EXPECT_EQ(presented, 1);
    EXPECT_EQ(menu->view()->frame(), target);
    menu->dismissViewController(false);
    runUntilIdle();
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(cancels, 1);
    // So another menu can be presented at once.
    present();
    EXPECT_EQ(root->presentedViewController(), menu.get());
}

class PadPopover : public Popover {
protected:
    Profile profile() const override { return Profile::of(UIDeviceProfile::pad()); }
};

TEST_F(PadPopover, ShowsAndHidesInPlaceAfterTheSameTimes) {
    target = CGRectMake(200, 300, 400, 115);
    present();
    for (const CGRect& f : frames) EXPECT_EQ(f, target);
    advance(199);
    EXPECT_EQ(presented, 0);
    advance(1);
    EXPECT_EQ(presented, 1);
    frames.clear();
    menu->dismissViewController(true);
    advance(149);
    EXPECT_EQ(cancels, 0);
    advance(1);
    EXPECT_EQ(cancels, 1);
    for (const CGRect& f : frames) EXPECT_EQ(f, target);
}

}  // namespace
