// View controllers: a screen's view with its life cycle, child controllers, navigation stacks,
// tabs, modal and custom presentation, and transitions.
//
// The view is loaded once, on first use of view(): loadView (a plain view of the screen's
// size unless overridden), viewDidLoad, then viewDidLoadCompleted, the hook that runs after
// the whole viewDidLoad chain of the most derived class has returned.
//
// Appearance: a controller hears viewWillAppear / viewDidAppear / viewWillDisappear /
// viewDidDisappear once per change, in this order for a transition from A to B:
// A.willDisappear, B.willAppear, A.didDisappear, B.didAppear. Containers pass them to the
// children that show: a navigation controller to its top controller, a tab bar controller to
// its selected one, a plain controller to the children whose views are in its view. Only
// controllers in a window that shows hear them. An animated transition ends when the clock
// has passed its duration (the "did" calls and completions come then, on the main loop); one
// without animation ends before the call returns.
//
// Refusals are told on the console and never thrown; a refused call changes nothing and runs
// no completion: presenting from a controller that already presents, or while a transition
// of its is under way; presenting a controller that is already presented or has a parent;
// a controller presenting itself or one of its own parents; pushing a controller that is
// already in a navigation stack (this one or another), a navigation controller, or nothing.
// Popping the root or to a controller not in the stack does nothing and returns nothing.
//
// Rotation: the windows' roots hear viewWillTransitionToSize with a coordinator; blocks given
// to animateAlongsideTransition run with the size change, their completions once the
// clock has passed the transition's duration.
//
// Main-thread-only (UIKitBase.h).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/Gestures.h"
#include "platform/uikit/TextInput.h"
#include "platform/uikit/UIView.h"

namespace zmplatform {

class UIViewController;
class UINavigationController;
class UITabBarController;
class UIPresentationController;
class UIViewControllerTransitioningDelegate;
using UIViewControllerRef = std::shared_ptr<UIViewController>;

enum class UIModalPresentationStyle { FullScreen, PageSheet, FormSheet, CurrentContext, Custom, OverFullScreen,
                                      OverCurrentContext, Popover, Automatic };

enum class UIBarButtonItemStyle { Plain, Done };

// An item of a navigation bar. Shown as a button with its image (else its title) that runs
// action when tapped, or as its custom view, which handles its own touches. The button carries
// accessibilityIdentifier (when empty: "navigationBarLeftItem", "navigationBarRightItem" or
// "navigationBarBackItem" by its place); a custom view keeps its own.
class UIBarButtonItem : public Object {
public:
    UIBarButtonItem() = default;
    UIBarButtonItem(std::string title, UIBarButtonItemStyle style, std::function<void()> action = nullptr)
        : title(std::move(title)), style(style), action(std::move(action)) {}
    UIBarButtonItem(UIImageRef image, UIBarButtonItemStyle style, std::function<void()> action = nullptr)
        : style(style), image(std::move(image)), action(std::move(action)) {}
    explicit UIBarButtonItem(UIViewRef customView) : customView(std::move(customView)) {}
    std::string title;
    UIBarButtonItemStyle style = UIBarButtonItemStyle::Plain;
    UIImageRef image;
    UIViewRef customView;
    std::function<void()> action;
    std::string accessibilityIdentifier;
};
using UIBarButtonItemRef = std::shared_ptr<UIBarButtonItem>;

// What a controller shows in a navigation bar while it is on top of a stack. The left item
// takes the back button's place; the back button (shown from the second controller of a stack
// on, unless hidden) has the title of the controller below: its backBarButtonItem's title (and
// image), else its title, else "Back"; it pops the top controller, animated. The setters show
// the change at once; fields changed directly show at the stack's next change or layout (or
// UINavigationController::updateBars).
struct UINavigationItem {
    UINavigationItem() = default;
    // A copy is a plain value: its setters tell no controller.
    UINavigationItem(const UINavigationItem& other) { assign(other); }
    // The item keeps the controller it belongs to.
    UINavigationItem& operator=(const UINavigationItem& other) {
        assign(other);
        return *this;
    }

    std::string title;
    UIViewRef titleView;
    UIBarButtonItemRef backBarButtonItem;
    UIBarButtonItemRef leftBarButtonItem;
    UIBarButtonItemRef rightBarButtonItem;
    bool hidesBackButton = false;

    void setTitleView(UIViewRef v);
    void setBackBarButtonItem(UIBarButtonItemRef item);
    void setLeftBarButtonItem(UIBarButtonItemRef item);
    void setRightBarButtonItem(UIBarButtonItemRef item);
    void setHidesBackButton(bool hides);

private:
    friend class UIViewController;
    void changed() const;
    void assign(const UINavigationItem& other) {
        title = other.title;
        titleView = other.titleView;
        backBarButtonItem = other.backBarButtonItem;
        leftBarButtonItem = other.leftBarButtonItem;
        rightBarButtonItem = other.rightBarButtonItem;
        hidesBackButton = other.hidesBackButton;
    }
    UIViewController* m_owner = nullptr;
};

// A tab of a tab bar controller: shown as its image above its title, in the bar's tint colour
// when selected (the selected image then, if any), else in its unselected colour. Its view is a
// control (selected while its tab is) carrying accessibilityIdentifier, "tabBarItem<index>"
// when empty; a tap on it selects the tab.
class UITabBarItem : public Object {
public:
    UITabBarItem() = default;
    UITabBarItem(std::string title, UIImageRef image, UIImageRef selectedImage = nullptr)
        : title(std::move(title)), image(std::move(image)), selectedImage(std::move(selectedImage)) {}
    std::string title;
    UIImageRef image;
    UIImageRef selectedImage;
    int tag = 0;
    std::string accessibilityIdentifier;
};
using UITabBarItemRef = std::shared_ptr<UITabBarItem>;

// What blocks of a transition see.
class UIViewControllerTransitionCoordinatorContext {
public:
    virtual ~UIViewControllerTransitionCoordinatorContext() = default;
    virtual bool isAnimated() const = 0;
    virtual double transitionDuration() const = 0;
    virtual bool isCancelled() const { return false; }
    virtual UIView* containerView() const = 0;
};

class UIViewControllerTransitionCoordinator : public UIViewControllerTransitionCoordinatorContext {
public:
    using Block = std::function<void(UIViewControllerTransitionCoordinatorContext&)>;
    // animation runs with the transition's changes; completion once it has ended.
    virtual bool animateAlongsideTransition(Block animation, Block completion) = 0;
};

enum class UITransitionContextKey { From, To };

// What an animator is given for one presentation or dismissal.
class UIViewControllerContextTransitioning {
public:
    virtual ~UIViewControllerContextTransitioning() = default;
    virtual UIView* containerView() const = 0;
    virtual UIViewController* viewControllerForKey(UITransitionContextKey key) const = 0;
    virtual UIViewRef viewForKey(UITransitionContextKey key) const = 0;
    virtual CGRect finalFrameForViewController(const UIViewController* vc) const = 0;
    virtual bool isAnimated() const = 0;
    // Ends the transition; later calls do nothing.
    virtual void completeTransition(bool finished) = 0;
};

class UIViewControllerAnimatedTransitioning {
public:
    virtual ~UIViewControllerAnimatedTransitioning() = default;
    virtual double transitionDuration(UIViewControllerContextTransitioning* ctx) = 0;
    virtual void animateTransition(UIViewControllerContextTransitioning& ctx) = 0;
};

class UIViewControllerTransitioningDelegate {
public:
    virtual ~UIViewControllerTransitioningDelegate() = default;
    virtual std::shared_ptr<UIPresentationController> presentationControllerForPresented(
        UIViewController* presented, UIViewController* presenting, UIViewController* source);
    virtual std::shared_ptr<UIViewControllerAnimatedTransitioning> animationControllerForPresented(
        UIViewController* presented, UIViewController* presenting, UIViewController* source) {
        return nullptr;
    }
    virtual std::shared_ptr<UIViewControllerAnimatedTransitioning> animationControllerForDismissed(
        UIViewController* dismissed) {
        return nullptr;
    }
};

// Places a presented controller's view in the container that covers the window.
class UIPresentationController : public Object {
public:
    UIPresentationController(UIViewController* presented, UIViewController* presenting);
    UIViewController* presentedViewController() const { return m_presented; }
    UIViewController* presentingViewController() const { return m_presenting; }
    UIView* containerView() const { return m_container.get(); }
    virtual UIView* presentedView() const;
    virtual CGRect frameOfPresentedViewInContainerView() const;
    virtual void containerViewWillLayoutSubviews() {}
    virtual void containerViewDidLayoutSubviews() {}
    virtual void presentationTransitionWillBegin() {}
    virtual void presentationTransitionDidEnd(bool completed) {}
    virtual void dismissalTransitionWillBegin() {}
    virtual void dismissalTransitionDidEnd(bool completed) {}
    // Whether the presenting controller's view leaves the screen (full-screen styles).
    virtual bool shouldRemovePresentersView() const { return false; }

private:
    friend class UIViewController;
    UIViewController* m_presented;
    UIViewController* m_presenting;
    UIViewRef m_container;
};

// Where a popover points: a rectangle of a source view (its bounds when the rectangle is
// empty), or a bar button item (its custom view's bounds, else the top bar's strip). The
// presented view takes the controller's preferred content size (320 x 400 when unset), placed
// below the anchor, or above it when it does not fit below, kept 8 points inside the window.
// A popover presented with neither anchor is refused.
class UIPopoverPresentationController : public UIPresentationController {
public:
    using UIPresentationController::UIPresentationController;
    UIView* sourceView() const { return m_sourceView.lock().get(); }
    void setSourceView(const UIViewRef& view) { m_sourceView = view; }
    CGRect sourceRect() const { return m_sourceRect; }
    void setSourceRect(const CGRect& rect) { m_sourceRect = rect; }
    const UIBarButtonItemRef& barButtonItem() const { return m_barItem; }
    void setBarButtonItem(UIBarButtonItemRef item) { m_barItem = std::move(item); }
    bool hasAnchor() const { return sourceView() != nullptr || m_barItem != nullptr; }
    // The anchor in window coordinates.
    CGRect anchorRectInWindow() const;
    CGRect frameOfPresentedViewInContainerView() const override;

private:
    std::weak_ptr<UIView> m_sourceView;
    CGRect m_sourceRect = CGRectZero;
    UIBarButtonItemRef m_barItem;
};

class UIViewController : public UIResponder {
public:
    UIViewController();
    ~UIViewController() override;

    template <class T = UIViewController, class... Args>
    static std::shared_ptr<T> create(Args&&... args) {
        return make<T>(std::forward<Args>(args)...);
    }
    UIViewControllerRef ref() { return std::static_pointer_cast<UIViewController>(shared_from_this()); }

    // The view, loaded on first use (see the head of this file).
    UIView* view();
    const UIViewRef& viewRef();
    bool isViewLoaded() const { return m_view != nullptr; }
    UIView* viewIfLoaded() const { return m_view.get(); }
    void setView(UIViewRef view);
    void loadViewIfNeeded() { view(); }

    virtual void loadView();
    virtual void viewDidLoad() {}
    // Runs once, after the whole viewDidLoad.
    virtual void viewDidLoadCompleted() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    // The base passes it to the children and the presented controller.
    virtual void viewWillTransitionToSize(CGSize size, UIViewControllerTransitionCoordinator& coordinator);

    const std::string& title() const { return m_title; }
    void setTitle(std::string title);
    UINavigationItem& navigationItem() { return m_navigationItem; }
    // Made on first use, titled with the controller's title (which setTitle keeps it at). A tab
    // bar shows a navigation controller that never had an item of its own by its root's item.
    const UITabBarItemRef& tabBarItem();
    void setTabBarItem(UITabBarItemRef item);

    // Children.
    void addChildViewController(const UIViewControllerRef& child);
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(UIViewController* parent) {}
    virtual void didMoveToParentViewController(UIViewController* parent) {}
    const std::vector<UIViewControllerRef>& childViewControllers() const { return m_children; }
    UIViewController* parentViewController() const { return m_parent; }
    UINavigationController* navigationController() const;
    UITabBarController* tabBarController() const;
    bool hidesBottomBarWhenPushed() const { return m_hidesBottomBar; }
    void setHidesBottomBarWhenPushed(bool on) { m_hidesBottomBar = on; }

    // Presentation.
    virtual void presentViewController(const UIViewControllerRef& vc, bool animated,
                                       std::function<void()> completion = nullptr);
    // Dismisses what this controller presents, or, when it presents nothing, itself (and
    // whatever it presents). With nothing to dismiss the completion still runs.
    virtual void dismissViewController(bool animated, std::function<void()> completion = nullptr);
    UIViewController* presentedViewController() const;
    UIViewController* presentingViewController() const;
    bool isBeingPresented() const { return m_beingPresented; }
    bool isBeingDismissed() const { return m_beingDismissed; }
    UIModalPresentationStyle modalPresentationStyle() const { return m_style; }
    void setModalPresentationStyle(UIModalPresentationStyle s) { m_style = s; }
    const std::shared_ptr<UIViewControllerTransitioningDelegate>& transitioningDelegate() const { return m_transitioning; }
    void setTransitioningDelegate(std::shared_ptr<UIViewControllerTransitioningDelegate> d) { m_transitioning = std::move(d); }
    UIPresentationController* presentationController() const { return m_presentation.get(); }
    // The popover's presentation controller while the style is Popover (made on first use,
    // kept through the presentation); nullptr for the other styles.
    UIPopoverPresentationController* popoverPresentationController();
    // The size a popover shows the view at; zero: 320 x 400.
    CGSize preferredContentSize() const { return m_preferredSize; }
    void setPreferredContentSize(CGSize size) { m_preferredSize = size; }

    // Status bar and rotation.
    virtual bool prefersStatusBarHidden() const { return false; }
    virtual bool shouldAutorotate() const { return true; }
    virtual unsigned supportedInterfaceOrientations() const;
    virtual int preferredInterfaceOrientationForPresentation() const { return 1; }
    void setNeedsStatusBarAppearanceUpdate();
    uint64_t statusBarAppearanceUpdates() const { return m_statusBarUpdates; }

    // Appearance (see the head of this file); containers call them for their children.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    bool isAppeared() const { return m_appear == Appear::Appeared; }
    bool isVisible() const { return m_appear == Appear::Appeared || m_appear == Appear::Appearing; }

    UIResponder* nextResponder() const override;

protected:
    // The children that hear appearance calls with this controller.
    virtual std::vector<UIViewController*> appearanceChildren() const;

private:
    friend class UINavigationController;
    friend class UITabBarController;
    friend class UIWindow;
    friend class UIDevice;
    friend class PresentationTransition;
    enum class Appear { Disappeared, Appearing, Appeared, Disappearing };
    UIViewController* rootAncestor();
    void finishPresentationOf(UIViewController* vc);

    UIViewRef m_view;
    bool m_loading = false;
    std::string m_title;
    UINavigationItem m_navigationItem;
    UITabBarItemRef m_tabBarItem;
    UIViewController* m_parent = nullptr;
    std::vector<UIViewControllerRef> m_children;
    bool m_hidesBottomBar = false;
    UIViewControllerRef m_presented;
    UIViewController* m_presenting = nullptr;
    bool m_transitioningNow = false;
    bool m_leavingWindow = false;  // a root being swapped out: dismissals do not show it again
    bool m_beingPresented = false;
    bool m_beingDismissed = false;
    UIModalPresentationStyle m_style = UIModalPresentationStyle::FullScreen;
    std::shared_ptr<UIViewControllerTransitioningDelegate> m_transitioning;
    std::shared_ptr<UIPresentationController> m_presentation;
    std::shared_ptr<UIPopoverPresentationController> m_popover;
    CGSize m_preferredSize;
    std::shared_ptr<UIViewControllerContextTransitioning> m_context;  // kept while a transition runs
    Appear m_appear = Appear::Disappeared;
    bool m_appearAnimated = false;
    uint64_t m_statusBarUpdates = 0;
};

class UINavigationController : public UIViewController {
public:
    explicit UINavigationController(UIViewControllerRef root = nullptr);

    // Refused (a console line) for a controller already in a stack, a navigation
    // controller, or nothing. From the second controller on, one that hides the bottom bar
    // hides the tab bar while it is in the stack.
    virtual void pushViewController(const UIViewControllerRef& vc, bool animated);
    // The popped controller; nothing for the root.
    UIViewControllerRef popViewController(bool animated);
    // The popped controllers; nothing when vc is not in the stack or already on top.
    std::vector<UIViewControllerRef> popToViewController(const UIViewController* vc, bool animated);
    std::vector<UIViewControllerRef> popToRootViewController(bool animated);
    // Refused when a controller appears twice or is in another stack.
    void setViewControllers(std::vector<UIViewControllerRef> vcs, bool animated);
    const std::vector<UIViewControllerRef>& viewControllers() const { return m_children; }
    UIViewController* topViewController() const;
    // The top controller, or what it presents.
    UIViewController* visibleViewController() const;

    UINavigationBar* navigationBar();
    bool isNavigationBarHidden() const { return m_barHidden; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    // The back swipe: an edge pan on the view that pops the top controller interactively
    // (see interactivePop) unless its shouldBegin (the gesture delegate) refuses. Off for a
    // stack of one.
    UIGestureRecognizer* interactivePopGestureRecognizer();

    void loadView() override;
    void viewWillLayoutSubviews() override;
    // Takes the top controller's title and the bars' state.
    void updateBars();

protected:
    std::vector<UIViewController*> appearanceChildren() const override;

private:
    CGRect contentFrame() const;
    void transition(UIViewController* from, UIViewController* to, bool animated, std::vector<UIViewControllerRef> leaving);
    // The back swipe: the top view follows the finger; lifted past half the width (or flung)
    // the pop completes, else the stack stays as it was.
    void interactivePop(UIPanGestureRecognizer& g);
    void settleInteractivePop(bool finish);
    // The views of the top controller's items, kept while the items stay the same.
    struct ItemView {
        UIBarButtonItemRef item;
        UIViewRef view;
    };
    UIViewRef itemView(ItemView& slot, const UIBarButtonItemRef& item, const char* defaultId,
                       std::function<void()> action);
    void popFromBackButton();
    void refreshBarItems();
    bool m_interactive = false;
    ItemView m_leftView, m_rightView, m_backView;

    std::shared_ptr<UINavigationBar> m_bar;
    std::shared_ptr<UIScreenEdgePanGestureRecognizer> m_popGesture;
    bool m_barHidden = false;
    std::shared_ptr<bool> m_pendingTransition;  // set while an animated transition runs
    std::function<void()> m_finishPending;
};

class UITabBarController : public UIViewController {
public:
    UITabBarController() = default;
    void setViewControllers(std::vector<UIViewControllerRef> vcs);
    const std::vector<UIViewControllerRef>& viewControllers() const { return m_children; }
    size_t selectedIndex() const { return m_selected; }
    void setSelectedIndex(size_t index);
    UIViewController* selectedViewController() const;
    UITabBar* tabBar();
    // Shows or hides the tab bar by what the selected navigation stack asks.
    void updateTabBarVisibility();
    // Shows the tabs' items as they are now (their views are kept while the items stay).
    void updateTabBarItems();

    void loadView() override;
    void viewWillLayoutSubviews() override;

protected:
    std::vector<UIViewController*> appearanceChildren() const override;

private:
    static UITabBarItemRef shownItem(UIViewController& child);
    std::shared_ptr<UITabBar> m_bar;
    size_t m_selected = 0;
    std::vector<std::pair<UITabBarItemRef, UIViewRef>> m_itemViews;
};

}  // namespace zmplatform
