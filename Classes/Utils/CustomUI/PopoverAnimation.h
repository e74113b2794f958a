// The custom presentation of small menus (the pop-up sheets): the presented view takes the
// rectangle a callback gives, a dimming mask (black, alpha 0.3) covers the main screen below
// it and closes the menu when tapped, and on a phone the view slides up from below the
// container in 0.2 s and back down in 0.15 s (on a pad it shows and hides in place, after the
// same times). The cancel callback runs after every dismissal, however the menu closed.
//
// The caller makes one PopoverAnimation, sets it as the transitioning delegate of the
// controller to present with the custom style, and sets presentedAnimationBlock before each
// presentation (each presentation takes the callback in force when it starts). Without it the
// view keeps its own frame (a console line).
//
// Main-thread-only.
#pragma once

#include <functional>
#include <memory>

#include "platform/uikit/UIViewController.h"

class PopoverPresentationController : public zmplatform::UIPresentationController {
public:
    using FrameBlock = std::function<zmplatform::CGRect()>;

    PopoverPresentationController(zmplatform::UIViewController* presented, zmplatform::UIViewController* presenting)
        : UIPresentationController(presented, presenting) {}

    // Made on first use.
    zmplatform::UIView* maskView();
    void setMaskView(zmplatform::UIViewRef view) { m_maskView = std::move(view); }
    const FrameBlock& presentedViewBlock() const { return m_presentedViewBlock; }
    void setPresentedViewBlock(FrameBlock block) { m_presentedViewBlock = std::move(block); }

    // The callback's rectangle; without a callback the presented view's own frame.
    zmplatform::CGRect frameOfPresentedViewInContainerView() const override;
    // The presented view takes the callback's rectangle, the mask goes below everything and
    // covers the main screen's bounds.
    void containerViewWillLayoutSubviews() override;
    // The mask's tap: dismisses the presented controller, animated.
    void dismissPresentedViewController();

private:
    zmplatform::UIViewRef m_maskView;
    FrameBlock m_presentedViewBlock;
};

class PopoverAnimation : public zmplatform::UIViewControllerTransitioningDelegate,
                         public zmplatform::UIViewControllerAnimatedTransitioning,
                         public std::enable_shared_from_this<PopoverAnimation> {
public:
    static constexpr double kPresentDuration = 0.2;
    static constexpr double kDismissDuration = 0.15;

    bool isPresented() const { return m_isPresented; }
    void setIsPresented(bool presented) { m_isPresented = presented; }
    const std::function<void()>& cancel() const { return m_cancel; }
    void setCancel(std::function<void()> cancel) { m_cancel = std::move(cancel); }
    const PopoverPresentationController::FrameBlock& presentedAnimationBlock() const { return m_presentedAnimationBlock; }
    void setPresentedAnimationBlock(PopoverPresentationController::FrameBlock block) {
        m_presentedAnimationBlock = std::move(block);
    }

    std::shared_ptr<zmplatform::UIPresentationController> presentationControllerForPresented(
        zmplatform::UIViewController* presented, zmplatform::UIViewController* presenting,
        zmplatform::UIViewController* source) override;
    std::shared_ptr<zmplatform::UIViewControllerAnimatedTransitioning> animationControllerForPresented(
        zmplatform::UIViewController* presented, zmplatform::UIViewController* presenting,
        zmplatform::UIViewController* source) override;
    std::shared_ptr<zmplatform::UIViewControllerAnimatedTransitioning> animationControllerForDismissed(
        zmplatform::UIViewController* dismissed) override;

    double transitionDuration(zmplatform::UIViewControllerContextTransitioning* ctx) override;
    void animateTransition(zmplatform::UIViewControllerContextTransitioning& ctx) override;

private:
    bool m_isPresented = false;
    std::function<void()> m_cancel;
    PopoverPresentationController::FrameBlock m_presentedAnimationBlock;
};
