#include "platform/uikit/UIViewController.h"

#include <algorithm>

#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIKitBase.h"

namespace zmplatform {

namespace {

constexpr double kPresentDuration = 0.3;
constexpr double kPushDuration = 0.35;

// The full-screen styles take the presenting controller's view off the screen.
class FullScreenPresentation : public UIPresentationController {
public:
    using UIPresentationController::UIPresentationController;
    bool shouldRemovePresentersView() const override { return true; }
};

// The view that holds a presented controller's view.
class PresentationContainer : public UIView {
public:
    explicit PresentationContainer(const CGRect& frame) : UIView(frame) {}
    void layoutSubviews() override {
        UIView::layoutSubviews();
        // The presentation controller goes with its presented controller, which may end
        // before this view leaves the window.
        const auto pc = m_pc.lock();
        if (!pc) return;
        pc->containerViewWillLayoutSubviews();
        if (m_fullScreen) {
            if (UIView* v = pc->presentedView()) v->setFrame(bounds());
        }
        pc->containerViewDidLayoutSubviews();
    }
    std::weak_ptr<UIPresentationController> m_pc;
    bool m_fullScreen = false;
};

class TransitionContext : public UIViewControllerContextTransitioning {
public:
    UIView* containerView() const override { return container; }
    UIViewController* viewControllerForKey(UITransitionContextKey key) const override {
        return key == UITransitionContextKey::From ? from : to;
    }
    UIViewRef viewForKey(UITransitionContextKey key) const override {
        return key == UITransitionContextKey::From ? fromView : toView;
    }
    CGRect finalFrameForViewController(const UIViewController* vc) const override {
        return vc == to ? toFinal : CGRectZero;
    }
    bool isAnimated() const override { return animated; }
    void completeTransition(bool finished) override {
        if (completed) return;
        completed = true;
        auto d = std::move(done);
        if (d) d(finished);
    }

    UIView* container = nullptr;
    UIViewController* from = nullptr;
    UIViewController* to = nullptr;
    UIViewRef fromView, toView;
    CGRect toFinal;
    bool animated = false;
    bool completed = false;
    std::function<void(bool)> done;
};

void Finish(bool animated, double duration, std::function<void()> finish) {
    if (animated) {
        UIView::animate(duration, nullptr, [finish = std::move(finish)](bool) { finish(); });
    } else {
        finish();
    }
}

}  // namespace

std::shared_ptr<UIPresentationController> UIViewControllerTransitioningDelegate::presentationControllerForPresented(
    UIViewController* presented, UIViewController* presenting, UIViewController*) {
    return nullptr;
}

UIPresentationController::UIPresentationController(UIViewController* presented, UIViewController* presenting)
    : m_presented(presented), m_presenting(presenting) {}

UIView* UIPresentationController::presentedView() const { return m_presented ? m_presented->view() : nullptr; }

CGRect UIPresentationController::frameOfPresentedViewInContainerView() const {
    return m_container ? m_container->bounds() : CGRectZero;
}

CGRect UIPopoverPresentationController::anchorRectInWindow() const {
    if (UIView* source = sourceView()) {
        const CGRect r = CGRectIsEmpty(m_sourceRect) ? source->bounds() : m_sourceRect;
        return source->convertRectToView(r, nullptr);
    }
    if (m_barItem && m_barItem->customView && m_barItem->customView->window()) {
        UIView* v = m_barItem->customView.get();
        return v->convertRectToView(CGRectIsEmpty(m_sourceRect) ? v->bounds() : m_sourceRect, nullptr);
    }
    const CGRect c = containerView() ? containerView()->bounds() : CGRectZero;
    return CGRectMake(0, 0, c.size.width, 64);
}

CGRect UIPopoverPresentationController::frameOfPresentedViewInContainerView() const {
    constexpr CGFloat kMargin = 8;
    const CGRect c = containerView() ? containerView()->bounds() : CGRectZero;
    CGSize size = presentedViewController() ? presentedViewController()->preferredContentSize() : CGSize();
    if (size.width <= 0 || size.height <= 0) size = CGSize{320, 400};
    size.width = std::min(size.width, std::max<CGFloat>(0, c.size.width - 2 * kMargin));
    size.height = std::min(size.height, std::max<CGFloat>(0, c.size.height - 2 * kMargin));
    const CGRect a = anchorRectInWindow();
    CGFloat x = CGRectGetMidX(a) - size.width / 2;
    x = std::max(kMargin, std::min(x, c.size.width - kMargin - size.width));
    CGFloat y = CGRectGetMaxY(a);
    if (y + size.height > c.size.height - kMargin) y = CGRectGetMinY(a) - size.height;
    y = std::max(kMargin, std::min(y, c.size.height - kMargin - size.height));
    return CGRectMake(x, y, size.width, size.height);
}

// Controllers.

UIViewController::UIViewController() { m_navigationItem.m_owner = this; }

UIViewController::~UIViewController() {
    for (const auto& c : m_children) c->m_parent = nullptr;
    if (m_presented) m_presented->m_presenting = nullptr;
    if (m_view && m_view->m_controller == this) m_view->m_controller = nullptr;
}

UIView* UIViewController::view() { return viewRef().get(); }

const UIViewRef& UIViewController::viewRef() {
    if (!m_view && !m_loading) {
        UIKitCheckMainThread("UIViewController::view");
        m_loading = true;
        loadView();
        if (!m_view) setView(make<UIView>(UIScreen::mainScreen().bounds()));
        m_loading = false;
        viewDidLoad();
        viewDidLoadCompleted();
    }
    return m_view;
}

void UIViewController::setView(UIViewRef view) {
    if (m_view && m_view->m_controller == this) m_view->m_controller = nullptr;
    m_view = std::move(view);
    if (m_view) m_view->m_controller = this;
}

void UIViewController::loadView() {
    auto v = make<UIView>(UIScreen::mainScreen().bounds());
    v->setBackgroundColor(UIColor::whiteColor());
    setView(v);
}

void UIViewController::viewWillTransitionToSize(CGSize size, UIViewControllerTransitionCoordinator& coordinator) {
    for (const auto& c : std::vector<UIViewControllerRef>(m_children)) c->viewWillTransitionToSize(size, coordinator);
    if (m_presented) m_presented->viewWillTransitionToSize(size, coordinator);
}

void UIViewController::setTitle(std::string title) {
    m_title = std::move(title);
    m_navigationItem.title = m_title;
    if (m_tabBarItem) m_tabBarItem->title = m_title;
    if (auto* nav = navigationController()) nav->updateBars();
    if (auto* tabs = tabBarController()) tabs->updateTabBarItems();
}

const UITabBarItemRef& UIViewController::tabBarItem() {
    if (!m_tabBarItem) m_tabBarItem = make<UITabBarItem>(m_title, nullptr);
    return m_tabBarItem;
}

void UIViewController::setTabBarItem(UITabBarItemRef item) {
    m_tabBarItem = std::move(item);
    if (auto* tabs = tabBarController()) tabs->updateTabBarItems();
}

void UINavigationItem::changed() const {
    if (!m_owner) return;
    if (UINavigationController* nav = m_owner->navigationController()) nav->updateBars();
}

void UINavigationItem::setTitleView(UIViewRef v) {
    titleView = std::move(v);
    changed();
}
void UINavigationItem::setBackBarButtonItem(UIBarButtonItemRef item) {
    backBarButtonItem = std::move(item);
    changed();
}
void UINavigationItem::setLeftBarButtonItem(UIBarButtonItemRef item) {
    leftBarButtonItem = std::move(item);
    changed();
}
void UINavigationItem::setRightBarButtonItem(UIBarButtonItemRef item) {
    rightBarButtonItem = std::move(item);
    changed();
}
void UINavigationItem::setHidesBackButton(bool hides) {
    hidesBackButton = hides;
    changed();
}

void UIViewController::addChildViewController(const UIViewControllerRef& child) {
    UIKitCheckMainThread("UIViewController::addChildViewController");
    if (!child || child.get() == this || child->m_parent == this) return;
    for (UIViewController* p = this; p; p = p->m_parent) {
        if (p == child.get()) {
            UIKitLog("a controller cannot be added as a child of its own child");
            return;
        }
    }
    if (child->m_parent) child->removeFromParentViewController();
    child->willMoveToParentViewController(this);
    m_children.push_back(child);
    child->m_parent = this;
}

void UIViewController::removeFromParentViewController() {
    UIViewController* p = m_parent;
    if (!p) return;
    UIViewControllerRef keep = ref();
    auto it = std::find(p->m_children.begin(), p->m_children.end(), keep);
    if (it != p->m_children.end()) p->m_children.erase(it);
    m_parent = nullptr;
    didMoveToParentViewController(nullptr);
}

UINavigationController* UIViewController::navigationController() const {
    for (UIViewController* p = m_parent; p; p = p->m_parent) {
        if (auto* nav = dynamic_cast<UINavigationController*>(p)) return nav;
    }
    return nullptr;
}

UITabBarController* UIViewController::tabBarController() const {
    for (UIViewController* p = m_parent; p; p = p->m_parent) {
        if (auto* tab = dynamic_cast<UITabBarController*>(p)) return tab;
    }
    return nullptr;
}

UIViewController* UIViewController::rootAncestor() {
    UIViewController* v = this;
    while (v->m_parent) v = v->m_parent;
    return v;
}

UIViewController* UIViewController::presentedViewController() const {
    const UIViewController* v = this;
    while (v->m_parent) v = v->m_parent;
    return v->m_presented.get();
}

UIViewController* UIViewController::presentingViewController() const {
    const UIViewController* v = this;
    while (v->m_parent) v = v->m_parent;
    return v->m_presenting;
}

unsigned UIViewController::supportedInterfaceOrientations() const {
    return UIDevice::currentDevice().userInterfaceIdiom() == UIUserInterfaceIdiom::Pad ? UIInterfaceOrientationMaskAll
                                                                                     : UIInterfaceOrientationMaskAllButUpsideDown;
}

void UIViewController::setNeedsStatusBarAppearanceUpdate() { ++m_statusBarUpdates; }

UIResponder* UIViewController::nextResponder() const {
    if (m_view && m_view->superview()) return m_view->superview();
    if (m_parent) return m_parent;
    return m_presenting;
}

std::vector<UIViewController*> UIViewController::appearanceChildren() const {
    std::vector<UIViewController*> out;
    if (!m_view) return out;
    for (const auto& c : m_children) {
        if (c->m_view && c->m_view->isDescendantOfView(m_view.get())) out.push_back(c.get());
    }
    return out;
}

void UIViewController::beginAppearanceTransition(bool appearing, bool animated) {
    if (appearing) {
        if (m_appear == Appear::Appeared || m_appear == Appear::Appearing) return;
        view();
        m_appear = Appear::Appearing;
        m_appearAnimated = animated;
        viewWillAppear(animated);
    } else {
        if (m_appear == Appear::Disappeared || m_appear == Appear::Disappearing) return;
        m_appear = Appear::Disappearing;
        m_appearAnimated = animated;
        viewWillDisappear(animated);
    }
    for (UIViewController* c : appearanceChildren()) c->beginAppearanceTransition(appearing, animated);
}

void UIViewController::endAppearanceTransition() {
    if (m_appear == Appear::Appearing) {
        m_appear = Appear::Appeared;
        viewDidAppear(m_appearAnimated);
    } else if (m_appear == Appear::Disappearing) {
        m_appear = Appear::Disappeared;
        viewDidDisappear(m_appearAnimated);
    } else {
        return;
    }
    for (UIViewController* c : appearanceChildren()) c->endAppearanceTransition();
}

// Presentation.

void UIViewController::presentViewController(const UIViewControllerRef& vc, bool animated,
                                             std::function<void()> completion) {
    UIKitCheckMainThread("UIViewController::presentViewController");
    if (!vc) {
        UIKitLog("presenting nothing was refused");
        return;
    }
    UIViewController* host = rootAncestor();
    for (UIViewController* p = this; p; p = p->m_parent) {
        if (p == vc.get()) {
            UIKitLog("a controller cannot present itself or one of its own parents; refused");
            return;
        }
    }
    if (host->m_transitioningNow) {
        UIKitLog("a presentation was asked while a transition of the presenting controller runs; refused");
        return;
    }
    if (host->m_presented) {
        UIKitLog("a controller that already presents another was asked to present; refused");
        return;
    }
    if (vc->m_presenting || vc->m_parent) {
        UIKitLog("a controller that is already presented or has a parent cannot be presented; refused");
        return;
    }
    UIWindow* window = host->m_view ? host->m_view->window() : nullptr;
    if (!window) {
        UIKitLog("a controller whose view is not in a window cannot present; refused");
        return;
    }
    const bool popover = vc->m_style == UIModalPresentationStyle::Popover;
    if (popover && !vc->popoverPresentationController()->hasAnchor()) {
        UIKitLog("a popover needs a source view or a bar button item; refused");
        return;
    }
    vc->view();  // loaded before anything disappears
    const bool custom = vc->m_style == UIModalPresentationStyle::Custom && vc->m_transitioning;
    std::shared_ptr<UIPresentationController> pc;
    if (custom) pc = vc->m_transitioning->presentationControllerForPresented(vc.get(), host, this);
    if (popover) {
        pc = vc->m_popover;
        pc->m_presenting = host;
    }
    if (!pc) {
        const bool over = vc->m_style == UIModalPresentationStyle::OverFullScreen ||
                          vc->m_style == UIModalPresentationStyle::OverCurrentContext ||
                          vc->m_style == UIModalPresentationStyle::Custom;
        if (over) {
            pc = make<UIPresentationController>(vc.get(), host);
        } else {
            pc = make<FullScreenPresentation>(vc.get(), host);
        }
    }
    auto container = make<PresentationContainer>(window->bounds());
    container->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    container->m_pc = pc;
    container->m_fullScreen = dynamic_cast<FullScreenPresentation*>(pc.get()) != nullptr;
    pc->m_container = container;
    host->m_presented = vc;
    vc->m_presenting = host;
    vc->m_presentation = pc;
    host->m_transitioningNow = true;
    vc->m_beingPresented = true;
    window->addSubview(container);

    const bool removes = pc->shouldRemovePresentersView();
    pc->presentationTransitionWillBegin();
    if (removes) host->beginAppearanceTransition(false, animated);
    vc->beginAppearanceTransition(true, animated);

    auto ctx = std::make_shared<TransitionContext>();
    ctx->container = container.get();
    ctx->from = host;
    ctx->to = vc.get();
    ctx->fromView = host->m_view;
    ctx->toView = vc->viewRef();
    ctx->toFinal = pc->frameOfPresentedViewInContainerView();
    ctx->animated = animated;
    UIViewController* presented = vc.get();
    // The presenting controller may end before the transition does.
    std::weak_ptr<UIViewController> weakHost = host->ref();
    ctx->done = [weakHost, presented, removes, completion = std::move(completion)](bool) {
        auto keep = std::move(presented->m_context);
        auto keepPresented = presented->ref();
        const UIViewControllerRef host = weakHost.lock();
        if (presented->m_presentation) presented->m_presentation->presentationTransitionDidEnd(true);
        if (removes && host) host->endAppearanceTransition();
        presented->endAppearanceTransition();
        if (host) host->m_transitioningNow = false;
        presented->m_beingPresented = false;
        if (completion) completion();
    };
    vc->m_context = ctx;

    std::shared_ptr<UIViewControllerAnimatedTransitioning> animator;
    if (custom) animator = vc->m_transitioning->animationControllerForPresented(vc.get(), host, this);
    ctx->toView->setFrame(ctx->toFinal);
    if (animator) {
        animator->animateTransition(*ctx);
    } else {
        container->addSubview(ctx->toView);
        std::weak_ptr<TransitionContext> weak = ctx;
        Finish(animated, kPresentDuration, [weak] {
            if (auto c = weak.lock()) c->completeTransition(true);
        });
    }
}

void UIViewController::dismissViewController(bool animated, std::function<void()> completion) {
    UIKitCheckMainThread("UIViewController::dismissViewController");
    UIViewController* root = rootAncestor();
    UIViewController* target = nullptr;
    if (root->m_presented) {
        target = root->m_presented.get();
    } else if (root->m_presenting) {
        target = root;
    } else {
        if (completion) completion();
        return;
    }
    UIViewController* host = target->m_presenting;
    if (host->m_transitioningNow) {
        UIKitLog("a dismissal was asked while a transition of the presenting controller runs; refused");
        return;
    }
    // What the target presents goes first, at once.
    if (target->m_presented) target->dismissViewController(false, nullptr);
    UIViewControllerRef keep = target->ref();
    auto pc = target->m_presentation;
    const bool removes = pc && pc->shouldRemovePresentersView() && !host->m_leavingWindow;
    host->m_transitioningNow = true;
    target->m_beingDismissed = true;
    if (pc) pc->dismissalTransitionWillBegin();
    target->beginAppearanceTransition(false, animated);
    if (removes) host->beginAppearanceTransition(true, animated);

    auto ctx = std::make_shared<TransitionContext>();
    ctx->container = pc ? pc->containerView() : nullptr;
    ctx->from = target;
    ctx->to = host;
    ctx->fromView = target->m_view;
    ctx->toView = host->m_view;
    ctx->animated = animated;
    std::weak_ptr<UIViewController> weakHost = host->ref();
    ctx->done = [weakHost, keep, removes, completion = std::move(completion)](bool) {
        UIViewController* target = keep.get();
        const UIViewControllerRef host = weakHost.lock();
        auto keepCtx = std::move(target->m_context);
        auto pc = std::move(target->m_presentation);
        if (target->m_view) target->m_view->removeFromSuperview();
        if (pc && pc->m_container) pc->m_container->removeFromSuperview();
        if (pc) pc->dismissalTransitionDidEnd(true);
        target->endAppearanceTransition();
        if (removes && host) host->endAppearanceTransition();
        if (host) host->m_presented.reset();
        target->m_presenting = nullptr;
        if (host) host->m_transitioningNow = false;
        target->m_beingDismissed = false;
        if (completion) completion();
    };
    target->m_context = ctx;

    std::shared_ptr<UIViewControllerAnimatedTransitioning> animator;
    if (target->m_style == UIModalPresentationStyle::Custom && target->m_transitioning) {
        animator = target->m_transitioning->animationControllerForDismissed(target);
    }
    if (animator) {
        animator->animateTransition(*ctx);
    } else {
        std::weak_ptr<TransitionContext> weak = ctx;
        Finish(animated, kPresentDuration, [weak] {
            if (auto c = weak.lock()) c->completeTransition(true);
        });
    }
}

UIPopoverPresentationController* UIViewController::popoverPresentationController() {
    if (m_style != UIModalPresentationStyle::Popover) return nullptr;
    if (!m_popover) m_popover = make<UIPopoverPresentationController>(this, nullptr);
    return m_popover.get();
}

// Navigation.

UINavigationController::UINavigationController(UIViewControllerRef root) {
    if (root) {
        if (dynamic_cast<UINavigationController*>(root.get())) {
            UIKitLog("a navigation controller cannot be the root of another; refused");
        } else {
            addChildViewController(root);
        }
    }
}

UINavigationBar* UINavigationController::navigationBar() {
    if (!m_bar) {
        m_bar = make<UINavigationBar>(CGRectZero);
        m_bar->setAccessibilityIdentifier("navigationBar");
    }
    return m_bar.get();
}

UIGestureRecognizer* UINavigationController::interactivePopGestureRecognizer() {
    if (!m_popGesture) {
        m_popGesture = make<UIScreenEdgePanGestureRecognizer>();
        m_popGesture->addAction([this](UIGestureRecognizer& g) { interactivePop(static_cast<UIPanGestureRecognizer&>(g)); });
    }
    return m_popGesture.get();
}

void UINavigationController::interactivePop(UIPanGestureRecognizer& g) {
    auto keep = ref();
    const UIGestureRecognizerState state = g.state();
    if (state == UIGestureRecognizerState::Began) {
        if (m_children.size() < 2 || !m_view || m_interactive) return;
        if (m_finishPending) {
            auto f = std::move(m_finishPending);
            f();
        }
        m_interactive = true;
        UIViewControllerRef top = m_children.back();
        UIViewControllerRef below = m_children[m_children.size() - 2];
        m_view->insertSubviewBelow(below->viewRef(), top->view());
        below->view()->setFrame(contentFrame());
        top->beginAppearanceTransition(false, true);
        below->beginAppearanceTransition(true, true);
        // Anything else that moves the stack first puts the pop back.
        m_finishPending = [this] { settleInteractivePop(false); };
    }
    if (!m_interactive || m_children.size() < 2) return;
    UIViewController* top = m_children.back().get();
    const CGFloat width = m_view->bounds().size.width;
    const CGFloat x = std::clamp<CGFloat>(g.translationInView(m_view.get()).x, 0, width);
    if (state == UIGestureRecognizerState::Began || state == UIGestureRecognizerState::Changed) {
        CGRect f = contentFrame();
        f.origin.x += x;
        top->view()->setFrame(f);
        return;
    }
    const CGFloat speed = g.velocityInView(m_view.get()).x;
    const bool finish = state == UIGestureRecognizerState::Ended && (x > width / 2 || speed > 500) && speed > -200;
    m_finishPending = nullptr;
    settleInteractivePop(finish);
}

void UINavigationController::settleInteractivePop(bool finish) {
    if (!m_interactive || m_children.size() < 2) return;
    m_interactive = false;
    UIViewControllerRef top = m_children.back();
    UIViewControllerRef below = m_children[m_children.size() - 2];
    if (finish) {
        top->willMoveToParentViewController(nullptr);
        m_children.pop_back();
        top->m_parent = nullptr;
        updateBars();
        if (top->m_view) top->m_view->removeFromSuperview();
        top->endAppearanceTransition();
        below->endAppearanceTransition();
        top->didMoveToParentViewController(nullptr);
        return;
    }
    // Put back: the top one appears again, the one below goes.
    top->beginAppearanceTransition(true, true);
    below->beginAppearanceTransition(false, true);
    top->view()->setFrame(contentFrame());
    if (below->m_view) below->m_view->removeFromSuperview();
    below->endAppearanceTransition();
    top->endAppearanceTransition();
}

void UINavigationController::loadView() {
    auto v = make<UIView>(UIScreen::mainScreen().bounds());
    v->setBackgroundColor(UIColor::whiteColor());
    setView(v);
    v->addSubview(navigationBar()->ref());
    v->addGestureRecognizer(std::static_pointer_cast<UIGestureRecognizer>(interactivePopGestureRecognizer()->shared_from_this()));
    if (UIViewController* top = topViewController()) {
        v->insertSubviewBelow(top->viewRef(), m_bar.get());
        top->view()->setFrame(contentFrame());
    }
    updateBars();
}

CGRect UINavigationController::contentFrame() const {
    if (!m_view) return CGRectZero;
    const CGRect b = m_view->bounds();
    if (m_barHidden || !m_bar || m_bar->isTranslucent()) return b;
    const CGFloat top = CGRectGetMaxY(m_bar->frame());
    return CGRectMake(b.origin.x, top, b.size.width, std::max<CGFloat>(0, b.size.height - top));
}

void UINavigationController::viewWillLayoutSubviews() {
    UIViewController::viewWillLayoutSubviews();
    refreshBarItems();
    const CGRect b = m_view->bounds();
    const CGFloat top = m_view->safeAreaInsets().top;
    m_bar->setFrame(CGRectMake(b.origin.x, b.origin.y + top, b.size.width, 44));
    if (UIViewController* t = topViewController()) {
        if (t->m_view && t->m_view->superview() == m_view.get()) t->m_view->setFrame(contentFrame());
    }
}

std::vector<UIViewController*> UINavigationController::appearanceChildren() const {
    if (UIViewController* t = topViewController()) return {t};
    return {};
}

UIViewController* UINavigationController::topViewController() const {
    return m_children.empty() ? nullptr : m_children.back().get();
}

UIViewController* UINavigationController::visibleViewController() const {
    if (UIViewController* p = presentedViewController()) return p;
    return topViewController();
}

void UINavigationController::setNavigationBarHidden(bool hidden, bool) {
    m_barHidden = hidden;
    if (m_bar) m_bar->setHidden(hidden);
    if (m_view) m_view->setNeedsLayout();
}

UIViewRef UINavigationController::itemView(ItemView& slot, const UIBarButtonItemRef& item, const char* defaultId,
                                           std::function<void()> action) {
    if (!item) {
        slot = {};
        return nullptr;
    }
    if (item->customView) {
        if (item->customView->accessibilityIdentifier().empty()) {
            item->customView->setAccessibilityIdentifier(item->accessibilityIdentifier.empty() ? defaultId
                                                                                              : item->accessibilityIdentifier);
        }
        slot = {item, item->customView};
        return item->customView;
    }
    // The button stays while the item does (a finger on it keeps its view); its looks follow the item.
    auto button = std::dynamic_pointer_cast<UIButton>(slot.item == item ? slot.view : nullptr);
    if (!button) {
        button = make<UIButton>(CGRectZero);
        button->addTarget([action = std::move(action)](UIControl&) { action(); }, UIControlEventTouchUpInside);
    }
    button->setAccessibilityIdentifier(item->accessibilityIdentifier.empty() ? defaultId : item->accessibilityIdentifier);
    button->setImage(item->image);
    button->setTitle(item->image ? std::string() : item->title);
    button->setTitleColor(m_bar ? m_bar->tintColor() : button->tintColor());
    button->titleLabel()->setFont(item->style == UIBarButtonItemStyle::Done ? UIFont::boldSystemFontOfSize(17)
                                                                            : UIFont::systemFontOfSize(17));
    CGSize size = button->intrinsicContentSize();
    size.width = std::max<CGFloat>(size.width, 44);  // a finger's width at least
    size.height = 44;
    button->setFrame({button->frame().origin, size});
    slot = {item, button};
    return button;
}

void UINavigationController::popFromBackButton() {
    if (m_children.size() < 2 || m_interactive) return;
    popViewController(true);
}

void UINavigationController::refreshBarItems() {
    if (!m_bar) return;
    UIViewController* t = topViewController();
    m_bar->setTitle(t ? t->navigationItem().title : std::string());
    if (!t) {
        m_leftView = m_rightView = m_backView = {};
        m_bar->setItemViews(nullptr, nullptr, nullptr);
        return;
    }
    const UINavigationItem& ni = t->navigationItem();
    const std::weak_ptr<UINavigationController> self =
        std::static_pointer_cast<UINavigationController>(weak_from_this().lock());
    const auto runs = [](const UIBarButtonItemRef& item) {
        return [weak = std::weak_ptr<UIBarButtonItem>(item)] {
            const auto i = weak.lock();
            if (!i || !i->action) return;
            const auto action = i->action;  // the action may replace the item
            action();
        };
    };
    UIViewRef left;
    if (ni.leftBarButtonItem) {
        m_backView = {};
        left = itemView(m_leftView, ni.leftBarButtonItem, "navigationBarLeftItem", runs(ni.leftBarButtonItem));
    } else {
        m_leftView = {};
        if (m_children.size() >= 2 && !ni.hidesBackButton) {
            const UINavigationItem& below = m_children[m_children.size() - 2]->navigationItem();
            const UIBarButtonItemRef& custom = below.backBarButtonItem;
            if (!m_backView.item) m_backView.item = make<UIBarButtonItem>();
            UIBarButtonItem& back = *m_backView.item;
            back.title = custom && !custom->title.empty() ? custom->title : !below.title.empty() ? below.title : "Back";
            back.image = custom ? custom->image : nullptr;
            back.accessibilityIdentifier = custom ? custom->accessibilityIdentifier : std::string();
            left = itemView(m_backView, m_backView.item, "navigationBarBackItem", [self] {
                if (auto nav = self.lock()) nav->popFromBackButton();
            });
        } else {
            m_backView = {};
        }
    }
    UIViewRef right = itemView(m_rightView, ni.rightBarButtonItem, "navigationBarRightItem", runs(ni.rightBarButtonItem));
    m_bar->setItemViews(left, right, ni.titleView, left && left == m_backView.view);
}

void UINavigationController::updateBars() {
    if (m_bar) {
        refreshBarItems();
        m_bar->setHidden(m_barHidden);
    }
    if (m_popGesture) m_popGesture->setEnabled(m_popGesture->isEnabled());
    if (UITabBarController* tab = tabBarController()) tab->updateTabBarVisibility();
    if (m_view) m_view->setNeedsLayout();
}

void UINavigationController::transition(UIViewController* from, UIViewController* to, bool animated,
                                        std::vector<UIViewControllerRef> leaving) {
    if (m_finishPending) {
        auto f = std::move(m_finishPending);
        f();
    }
    updateBars();
    if (!m_view) {
        for (const auto& l : leaving) l->didMoveToParentViewController(nullptr);
        return;
    }
    if (to && to->viewRef()->superview() != m_view.get()) {
        m_view->insertSubviewBelow(to->viewRef(), m_bar.get());
    }
    if (to) to->m_view->setFrame(contentFrame());
    refreshBarItems();  // what the new top controller's viewDidLoad set
    const bool visible = isVisible();
    if (visible && from && from != to) from->beginAppearanceTransition(false, animated);
    if (visible && to && from != to) to->beginAppearanceTransition(true, animated);
    UIViewControllerRef keepFrom = from ? from->ref() : nullptr;
    UIViewControllerRef keepTo = to ? to->ref() : nullptr;
    auto finish = [this, keepFrom, keepTo, visible, leaving = std::move(leaving)] {
        if (keepFrom && keepFrom != keepTo && keepFrom->m_view) keepFrom->m_view->removeFromSuperview();
        if (visible && keepFrom && keepFrom != keepTo) keepFrom->endAppearanceTransition();
        if (visible && keepTo && keepFrom != keepTo) keepTo->endAppearanceTransition();
        for (const auto& l : leaving) {
            if (l->m_view && l->m_view->superview() == m_view.get()) l->m_view->removeFromSuperview();
            l->didMoveToParentViewController(nullptr);
        }
    };
    if (animated && visible && UIView::areAnimationsEnabled()) {
        auto token = std::make_shared<bool>(false);
        m_pendingTransition = token;
        m_finishPending = [token, finish] {
            if (*token) return;
            *token = true;
            finish();
        };
        std::weak_ptr<UINavigationController> self =
            std::static_pointer_cast<UINavigationController>(shared_from_this());
        UIView::animate(kPushDuration, nullptr, [self, token](bool) {
            auto nav = self.lock();
            if (!nav || *token) return;
            auto f = std::move(nav->m_finishPending);
            if (f) f();
        });
    } else {
        finish();
    }
}

void UINavigationController::pushViewController(const UIViewControllerRef& vc, bool animated) {
    UIKitCheckMainThread("UINavigationController::pushViewController");
    if (!vc) {
        UIKitLog("pushing nothing was refused");
        return;
    }
    if (dynamic_cast<UINavigationController*>(vc.get())) {
        UIKitLog("a navigation controller cannot be pushed; refused");
        return;
    }
    if (vc->m_parent) {
        UIKitLog(vc->m_parent == this ? "a controller already in this navigation stack was pushed again; refused"
                                      : "a controller that has a parent was pushed; refused");
        return;
    }
    if (vc->m_presenting) {
        UIKitLog("a presented controller cannot be pushed; refused");
        return;
    }
    UIViewController* from = topViewController();
    addChildViewController(vc);
    transition(from, vc.get(), animated, {});
    vc->didMoveToParentViewController(this);
}

UIViewControllerRef UINavigationController::popViewController(bool animated) {
    UIKitCheckMainThread("UINavigationController::popViewController");
    if (m_children.size() <= 1) return nullptr;
    UIViewControllerRef top = m_children.back();
    top->willMoveToParentViewController(nullptr);
    m_children.pop_back();
    top->m_parent = nullptr;
    transition(top.get(), topViewController(), animated, {top});
    return top;
}

std::vector<UIViewControllerRef> UINavigationController::popToViewController(const UIViewController* vc, bool animated) {
    UIKitCheckMainThread("UINavigationController::popToViewController");
    auto it = std::find_if(m_children.begin(), m_children.end(), [vc](const auto& c) { return c.get() == vc; });
    if (!vc || it == m_children.end()) return {};
    std::vector<UIViewControllerRef> popped(it + 1, m_children.end());
    if (popped.empty()) return {};
    UIViewControllerRef top = m_children.back();
    for (const auto& p : popped) p->willMoveToParentViewController(nullptr);
    m_children.erase(it + 1, m_children.end());
    for (const auto& p : popped) p->m_parent = nullptr;
    transition(top.get(), topViewController(), animated, popped);
    return popped;
}

std::vector<UIViewControllerRef> UINavigationController::popToRootViewController(bool animated) {
    if (m_children.empty()) return {};
    return popToViewController(m_children.front().get(), animated);
}

void UINavigationController::setViewControllers(std::vector<UIViewControllerRef> vcs, bool animated) {
    UIKitCheckMainThread("UINavigationController::setViewControllers");
    for (size_t i = 0; i < vcs.size(); ++i) {
        if (!vcs[i] || dynamic_cast<UINavigationController*>(vcs[i].get()) ||
            (vcs[i]->m_parent && vcs[i]->m_parent != this) || vcs[i]->m_presenting ||
            std::find(vcs.begin(), vcs.begin() + i, vcs[i]) != vcs.begin() + i) {
            UIKitLog("a navigation stack with a controller twice, a foreign or presented one, or nothing was refused");
            return;
        }
    }
    UIViewController* from = topViewController();
    UIViewControllerRef keepFrom = from ? from->ref() : nullptr;
    std::vector<UIViewControllerRef> leaving;
    for (const auto& c : m_children) {
        if (std::find(vcs.begin(), vcs.end(), c) == vcs.end()) leaving.push_back(c);
    }
    for (const auto& l : leaving) l->willMoveToParentViewController(nullptr);
    std::vector<UIViewControllerRef> added;
    for (const auto& v : vcs) {
        if (!v->m_parent) {
            v->willMoveToParentViewController(this);
            added.push_back(v);
        }
        v->m_parent = this;
    }
    m_children = vcs;
    for (const auto& l : leaving) l->m_parent = nullptr;
    transition(from, topViewController(), animated, leaving);
    for (const auto& a : added) a->didMoveToParentViewController(this);
}

// Tabs.

UITabBar* UITabBarController::tabBar() {
    if (!m_bar) {
        m_bar = make<UITabBar>(CGRectZero);
        m_bar->setAccessibilityIdentifier("tabBar");
    }
    return m_bar.get();
}

namespace {

// A tab's view: the item's image above its title, centred; the selected state shows the
// selected image and the bar's tint colour.
class TabBarButton : public UIButton {
public:
    explicit TabBarButton(UITabBarItemRef item) : UIButton(CGRectZero), m_item(std::move(item)) {
        titleLabel()->setFont(UIFont::systemFontOfSize(10));
    }
    const UITabBarItemRef& item() const { return m_item; }

    // The item's title and images as they are now.
    void refreshFromItem() {
        setTitle(m_item->title);
        setImage(m_item->image);
        setImage(m_item->selectedImage ? m_item->selectedImage : m_item->image, UIControlState::Selected);
        setNeedsLayout();
    }

    void layoutSubviews() override {
        UIButton::layoutSubviews();
        // The colours are the bar's, read at each layout (the bar asks for one when they change).
        if (const auto* bar = dynamic_cast<const UITabBar*>(superview())) {
            titleLabel()->setTextColor(isSelected() ? bar->tintColor() : bar->unselectedItemTintColor());
        }
        const CGRect b = bounds();
        const CGSize titleSize = currentTitle().empty() ? CGSizeZero : titleLabel()->intrinsicContentSize();
        const UIImageRef image = currentImage();
        CGSize imageSize = image ? image->size() : CGSizeZero;
        const CGFloat room = std::max<CGFloat>(0, b.size.height - titleSize.height - 2);
        if (imageSize.height > room && imageSize.height > 0) {
            imageSize = {imageSize.width * room / imageSize.height, room};
        }
        const CGFloat gap = imageSize.height > 0 && titleSize.height > 0 ? 2 : 0;
        const CGFloat top = b.origin.y + (b.size.height - imageSize.height - gap - titleSize.height) / 2;
        imageView()->setFrame(CGRectMake(CGRectGetMidX(b) - imageSize.width / 2, top, imageSize.width, imageSize.height));
        titleLabel()->setFrame(CGRectMake(b.origin.x, top + imageSize.height + gap, b.size.width, titleSize.height));
    }

private:
    UITabBarItemRef m_item;
};

}  // namespace

// The item a tab shows for a child: a navigation controller without an item of its own shows
// its root controller's (screens set their own item, then are wrapped for the tab).
UITabBarItemRef UITabBarController::shownItem(UIViewController& child) {
    if (auto* nav = dynamic_cast<UINavigationController*>(&child); nav && !nav->m_tabBarItem) {
        if (!nav->m_children.empty()) return nav->m_children.front()->tabBarItem();
    }
    return child.tabBarItem();
}

void UITabBarController::updateTabBarItems() {
    tabBar();
    std::vector<std::pair<UITabBarItemRef, UIViewRef>> kept;
    std::vector<UIViewRef> views;
    const std::weak_ptr<UITabBarController> self =
        std::static_pointer_cast<UITabBarController>(weak_from_this().lock());
    for (size_t i = 0; i < m_children.size(); ++i) {
        const UITabBarItemRef item = shownItem(*m_children[i]);
        UIViewRef view;
        for (const auto& [it, v] : m_itemViews) {
            if (it == item) view = v;
        }
        if (!view) {
            auto button = make<TabBarButton>(item);
            button->addTarget(
                [self](UIControl& c) {
                    auto tabs = self.lock();
                    if (!tabs) return;
                    const auto& tapped = static_cast<TabBarButton&>(c).item();
                    for (size_t k = 0; k < tabs->m_children.size(); ++k) {
                        if (shownItem(*tabs->m_children[k]) == tapped) {
                            tabs->setSelectedIndex(k);
                            return;
                        }
                    }
                },
                UIControlEventTouchUpInside);
            view = button;
        }
        view->setAccessibilityIdentifier(item->accessibilityIdentifier.empty() ? "tabBarItem" + std::to_string(i)
                                                                               : item->accessibilityIdentifier);
        static_cast<UIControl&>(*view).setSelected(i == m_selected);
        kept.emplace_back(item, view);
        views.push_back(view);
    }
    m_itemViews = std::move(kept);
    m_bar->setItemViews(views);
    for (const UIViewRef& v : views) static_cast<TabBarButton&>(*v).refreshFromItem();
}

void UITabBarController::loadView() {
    auto v = make<UIView>(UIScreen::mainScreen().bounds());
    setView(v);
    v->addSubview(tabBar()->ref());
    if (UIViewController* sel = selectedViewController()) v->insertSubviewBelow(sel->viewRef(), m_bar.get());
    updateTabBarVisibility();
    updateTabBarItems();
}

void UITabBarController::viewWillLayoutSubviews() {
    UIViewController::viewWillLayoutSubviews();
    updateTabBarItems();
    const CGRect b = m_view->bounds();
    const CGFloat bottom = m_view->safeAreaInsets().bottom;
    m_bar->setFrame(CGRectMake(0, b.size.height - 49 - bottom, b.size.width, 49 + bottom));
    if (UIViewController* sel = selectedViewController()) {
        if (sel->m_view && sel->m_view->superview() == m_view.get()) sel->m_view->setFrame(b);
    }
}

std::vector<UIViewController*> UITabBarController::appearanceChildren() const {
    if (UIViewController* s = selectedViewController()) return {s};
    return {};
}

UIViewController* UITabBarController::selectedViewController() const {
    return m_selected < m_children.size() ? m_children[m_selected].get() : nullptr;
}

void UITabBarController::setViewControllers(std::vector<UIViewControllerRef> vcs) {
    UIKitCheckMainThread("UITabBarController::setViewControllers");
    UIViewController* old = selectedViewController();
    const bool visible = isVisible();
    if (old && visible) old->beginAppearanceTransition(false, false);
    if (old && old->m_view) old->m_view->removeFromSuperview();
    if (old && visible) old->endAppearanceTransition();
    for (const auto& c : std::vector<UIViewControllerRef>(m_children)) c->removeFromParentViewController();
    for (const auto& c : vcs) {
        if (c) addChildViewController(c);
    }
    m_selected = 0;
    if (UIViewController* sel = selectedViewController()) {
        if (m_view) {
            m_view->insertSubviewBelow(sel->viewRef(), m_bar.get());
            sel->m_view->setFrame(m_view->bounds());
        }
        if (visible) {
            sel->beginAppearanceTransition(true, false);
            sel->endAppearanceTransition();
        }
    }
    updateTabBarVisibility();
    updateTabBarItems();
}

void UITabBarController::setSelectedIndex(size_t index) {
    UIKitCheckMainThread("UITabBarController::setSelectedIndex");
    if (index >= m_children.size() || index == m_selected) return;
    UIViewController* old = selectedViewController();
    UIViewController* now = m_children[index].get();
    now->view();  // loaded before anything disappears
    const bool visible = isVisible();
    if (visible && old) old->beginAppearanceTransition(false, false);
    if (visible) now->beginAppearanceTransition(true, false);
    m_selected = index;
    if (m_view) {
        m_view->insertSubviewBelow(now->viewRef(), m_bar.get());
        now->m_view->setFrame(m_view->bounds());
        if (old && old->m_view) old->m_view->removeFromSuperview();
    }
    if (visible && old) old->endAppearanceTransition();
    if (visible) now->endAppearanceTransition();
    updateTabBarVisibility();
    updateTabBarItems();
}

void UITabBarController::updateTabBarVisibility() {
    bool hide = false;
    if (auto* nav = dynamic_cast<UINavigationController*>(selectedViewController())) {
        const auto& stack = nav->viewControllers();
        for (size_t i = 1; i < stack.size(); ++i) hide = hide || stack[i]->hidesBottomBarWhenPushed();
    }
    tabBar()->setHidden(hide);
}

}  // namespace zmplatform
