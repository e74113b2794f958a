#include "Classes/Utils/CustomUI/PopoverAnimation.h"

#include "platform/uikit/Gestures.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIKitBase.h"

using namespace zmplatform;

namespace {

bool IsPhone() { return UIDevice::currentDevice().userInterfaceIdiom() == UIUserInterfaceIdiom::Phone; }

}  // namespace

// The presentation controller.

UIView* PopoverPresentationController::maskView() {
    if (!m_maskView) {
        m_maskView = make<UIView>(CGRectZero);
        m_maskView->setBackgroundColor(UIColor::colorWithWhite(0, 0.3));
        m_maskView->setAccessibilityIdentifier("popoverMaskView");
        std::weak_ptr<Object> weak = weak_from_this();
        m_maskView->addGestureRecognizer(make<UITapGestureRecognizer>([weak](UIGestureRecognizer&) {
            if (auto self = std::static_pointer_cast<PopoverPresentationController>(weak.lock()))
                self->dismissPresentedViewController();
        }));
    }
    return m_maskView.get();
}

CGRect PopoverPresentationController::frameOfPresentedViewInContainerView() const {
    if (m_presentedViewBlock) return m_presentedViewBlock();
    UIKitLog("a popover was presented without a frame callback; its view keeps its own frame");
    UIView* v = presentedView();
    return v ? v->frame() : CGRectZero;
}

void PopoverPresentationController::containerViewWillLayoutSubviews() {
    if (m_maskView) m_maskView->removeFromSuperview();
    if (UIView* v = presentedView()) v->setFrame(frameOfPresentedViewInContainerView());
    UIView* container = containerView();
    if (!container) return;
    maskView();
    container->insertSubviewAt(m_maskView, 0);
    m_maskView->setFrame(UIScreen::mainScreen().bounds());
}

void PopoverPresentationController::dismissPresentedViewController() {
    if (UIViewController* vc = presentedViewController()) vc->dismissViewController(true);
}

// The animation.

std::shared_ptr<UIPresentationController> PopoverAnimation::presentationControllerForPresented(
    UIViewController* presented, UIViewController* presenting, UIViewController*) {
    auto pc = make<PopoverPresentationController>(presented, presenting);
    pc->setPresentedViewBlock(m_presentedAnimationBlock);
    return pc;
}

std::shared_ptr<UIViewControllerAnimatedTransitioning> PopoverAnimation::animationControllerForPresented(
    UIViewController*, UIViewController*, UIViewController*) {
    m_isPresented = true;
    return shared_from_this();
}

std::shared_ptr<UIViewControllerAnimatedTransitioning> PopoverAnimation::animationControllerForDismissed(UIViewController*) {
    m_isPresented = false;
    return shared_from_this();
}

double PopoverAnimation::transitionDuration(UIViewControllerContextTransitioning*) {
    return m_isPresented ? kPresentDuration : kDismissDuration;
}

void PopoverAnimation::animateTransition(UIViewControllerContextTransitioning& ctx) {
    UIView* container = ctx.containerView();
    // A transition asked without animation ends at the next turn.
    const double duration = ctx.isAnimated() ? transitionDuration(&ctx) : 0;
    const bool phone = IsPhone();
    const CGFloat below = container ? container->frame().size.height : 0;
    // The context lives until it is completed; the controller it belongs to is kept till then.
    UIViewController* owner = ctx.viewControllerForKey(m_isPresented ? UITransitionContextKey::To : UITransitionContextKey::From);
    UIViewControllerRef keep = owner ? owner->ref() : nullptr;
    UIViewControllerContextTransitioning* context = &ctx;
    if (m_isPresented) {
        UIViewRef view = ctx.viewForKey(UITransitionContextKey::To);
        const CGRect f = view ? view->frame() : CGRectZero;
        if (view && phone) view->setFrame(CGRectMake(f.origin.x, below, f.size.width, f.size.height));
        if (view && container) container->addSubview(view);
        UIView::animate(
            duration,
            [&] {
                if (view && phone) view->setFrame(f);
            },
            [keep, context](bool) { context->completeTransition(true); });
        return;
    }
    UIViewRef view = ctx.viewForKey(UITransitionContextKey::From);
    const CGRect f = view ? view->frame() : CGRectZero;
    if (view && container) container->addSubview(view);
    std::weak_ptr<PopoverAnimation> weak = weak_from_this();
    UIView::animate(
        duration,
        [&] {
            if (view && phone) view->setFrame(CGRectMake(f.origin.x, below, f.size.width, f.size.height));
        },
        [keep, context, view, f, weak](bool) {
            context->completeTransition(true);
            if (view) view->setFrame(f);
            auto self = weak.lock();
            if (self && self->m_cancel) {
                std::function<void()> cancel = self->m_cancel;
                cancel();
            }
        });
}
