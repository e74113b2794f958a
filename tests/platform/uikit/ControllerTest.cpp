#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Constraints.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIImagePickerController.h"
#include "platform/uikit/UIViewController.h"
#include "UIKitFixture.h"

using namespace zmplatform;
using uikittest::ConsoleLines;
using uikittest::UIKitFixture;

namespace {

using Log = std::vector<std::string>;

// Writes its life-cycle calls as "<name>.<call>".
class Tracked : public UIViewController {
public:
    Tracked(std::string name, Log* log) : m_name(std::move(name)), m_log(log) {}
    void viewDidLoad() override { note("didLoad"); }
    void viewDidLoadCompleted() override { note("bind"); }
    void viewWillAppear(bool) override { note("willAppear"); }
    void viewDidAppear(bool) override { note("didAppear"); }
    void viewWillDisappear(bool) override { note("willDisappear"); }
    void viewDidDisappear(bool) override { note("didDisappear"); }
    void viewWillTransitionToSize(CGSize size, UIViewControllerTransitionCoordinator& c) override {
        note("transition " + std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)));
        UIViewController::viewWillTransitionToSize(size, c);
    }

protected:
    void note(const std::string& what) {
        if (m_log) m_log->push_back(m_name + "." + what);
    }

private:
    std::string m_name;
    Log* m_log;
};

// A screen whose viewDidLoad is extended by a subclass: the hook comes after both.
class Derived : public Tracked {
public:
    using Tracked::Tracked;
    void viewDidLoad() override {
        Tracked::viewDidLoad();
        note("derivedDidLoad");
    }
};

std::shared_ptr<Tracked> Screen(const std::string& name, Log* log) { return make<Tracked>(name, log); }

// A menu placed by a frame callback over a dimming mask that dismisses on a tap; slides in
// from below in 0.2 s and out in 0.15 s.
class MenuPresentation : public UIPresentationController {
public:
    MenuPresentation(UIViewController* presented, UIViewController* presenting, CGRect frame)
        : UIPresentationController(presented, presenting), m_frame(frame) {}
    void containerViewWillLayoutSubviews() override {
        if (!mask) {
            mask = make<UIView>(CGRectZero);
            mask->setAccessibilityIdentifier("mask");
            mask->addGestureRecognizer(make<UITapGestureRecognizer>([this](UIGestureRecognizer&) {
                presentedViewController()->dismissViewController(true);
            }));
        }
        presentedView()->setFrame(m_frame);
        containerView()->insertSubviewAt(mask, 0);
        mask->setFrame(containerView()->bounds());
    }
    UIViewRef mask;
    CGRect m_frame;
};

class MenuAnimation : public UIViewControllerTransitioningDelegate,
                      public UIViewControllerAnimatedTransitioning,
                      public std::enable_shared_from_this<MenuAnimation> {
public:
    std::shared_ptr<UIPresentationController> presentationControllerForPresented(UIViewController* presented,
                                                                                UIViewController* presenting,
                                                                                UIViewController*) override {
        auto pc = make<MenuPresentation>(presented, presenting, frame);
        presentation = pc.get();
        return pc;
    }
    std::shared_ptr<UIViewControllerAnimatedTransitioning> animationControllerForPresented(UIViewController*,
                                                                                          UIViewController*,
                                                                                          UIViewController*) override {
        presenting = true;
        return shared_from_this();
    }
    std::shared_ptr<UIViewControllerAnimatedTransitioning> animationControllerForDismissed(UIViewController*) override {
        presenting = false;
        return shared_from_this();
    }
    double transitionDuration(UIViewControllerContextTransitioning*) override { return presenting ? 0.2 : 0.15; }
    void animateTransition(UIViewControllerContextTransitioning& ctx) override {
        UIView* container = ctx.containerView();
        const double d = transitionDuration(&ctx);
        if (presenting) {
            UIViewRef to = ctx.viewForKey(UITransitionContextKey::To);
            const CGRect f = frame;
            to->setFrame(CGRectMake(f.origin.x, container->frame().size.height, f.size.width, f.size.height));
            container->addSubview(to);
            startY = to->frame().origin.y;
            UIView::animate(d, [to, f] { to->setFrame(f); }, [&ctx](bool) { ctx.completeTransition(true); });
        } else {
            UIViewRef from = ctx.viewForKey(UITransitionContextKey::From);
            const CGRect f = from->frame();
            UIView::animate(d, [from, f, container] {
                from->setFrame(CGRectMake(f.origin.x, container->frame().size.height, f.size.width, f.size.height));
            }, [&ctx, from, f, this](bool) {
                ctx.completeTransition(true);
                from->setFrame(f);
                ++cancels;
            });
        }
    }
    CGRect frame = CGRectMake(0, 467, 375, 200);
    bool presenting = false;
    double startY = 0;
    int cancels = 0;
    MenuPresentation* presentation = nullptr;
};

TEST(ImagePicker, CameraIsThereWhileTheDeviceHasOne) {
    using Source = UIImagePickerControllerSourceType;
    zmmedia::CaptureDevice::setDevices({});
    EXPECT_FALSE(UIImagePickerController::isSourceTypeAvailable(Source::Camera));
    EXPECT_TRUE(UIImagePickerController::isSourceTypeAvailable(Source::PhotoLibrary));
    zmmedia::CaptureDevice::setDevices(zmmedia::CaptureDevice::standardDevices());
    EXPECT_TRUE(UIImagePickerController::isSourceTypeAvailable(Source::Camera));
}

}  // namespace

class ControllerTest : public UIKitFixture {
protected:
    void show(const UIViewControllerRef& root) {
        window = makeWindow();
        window->setRootViewController(root);
        turn();
    }
    std::shared_ptr<UIWindow> window;
    Log log;
};

TEST_F(ControllerTest, ViewLoadsOnceAndTheBindHookFollowsTheWholeViewDidLoad) {
    auto vc = make<Derived>("s", &log);
    EXPECT_FALSE(vc->isViewLoaded());
    UIView* v = vc->view();
    EXPECT_EQ(vc->view(), v);
    EXPECT_EQ(v->viewController(), vc.get());
    EXPECT_EQ(log, (Log{"s.didLoad", "s.derivedDidLoad", "s.bind"}));
}

TEST_F(ControllerTest, AppearanceOrderForPushAndPop) {
    auto a = Screen("A", &log), b = Screen("B", &log);
    auto nav = make<UINavigationController>(a);
    show(nav);
    EXPECT_EQ(log, (Log{"A.didLoad", "A.bind", "A.willAppear", "A.didAppear"}));
    log.clear();
    nav->pushViewController(b, true);
    EXPECT_EQ(log, (Log{"B.didLoad", "B.bind", "A.willDisappear", "B.willAppear"}));
    advance(349);
    EXPECT_EQ(log.size(), 4u);  // the did-calls wait for the animation
    advance(1);
    EXPECT_EQ(log, (Log{"B.didLoad", "B.bind", "A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear"}));
    EXPECT_EQ(a->view()->superview(), nullptr);  // off screen under the pushed one
    log.clear();
    EXPECT_EQ(nav->popViewController(false), b);
    EXPECT_EQ(log, (Log{"B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear"}));
    EXPECT_EQ(b->navigationController(), nullptr);
    EXPECT_EQ(nav->topViewController(), a.get());
}

TEST_F(ControllerTest, AppearanceOrderForPresentDismissAndTabSwitch) {
    auto a = Screen("A", &log), m = Screen("M", &log);
    auto tabs = make<UITabBarController>();
    auto t1 = Screen("T1", &log), t2 = Screen("T2", &log);
    tabs->setViewControllers({a, t2});
    show(tabs);
    log.clear();
    a->presentViewController(m, true, [&] { log.push_back("presented"); });
    EXPECT_EQ(log, (Log{"M.didLoad", "M.bind", "A.willDisappear", "M.willAppear"}));
    advance(300);
    EXPECT_EQ(log, (Log{"M.didLoad", "M.bind", "A.willDisappear", "M.willAppear", "A.didDisappear", "M.didAppear",
                        "presented"}));
    EXPECT_EQ(a->presentedViewController(), m.get());
    EXPECT_EQ(m->presentingViewController(), tabs.get());  // the root of the presenting screen
    log.clear();
    m->dismissViewController(true, [&] { log.push_back("dismissed"); });
    advance(300);
    EXPECT_EQ(log, (Log{"M.willDisappear", "A.willAppear", "M.didDisappear", "A.didAppear", "dismissed"}));
    EXPECT_EQ(m->view()->superview(), nullptr);
    log.clear();
    tabs->setSelectedIndex(1);
    tabs->setSelectedIndex(1);  // no change, no calls
    EXPECT_EQ(log, (Log{"T2.didLoad", "T2.bind", "A.willDisappear", "T2.willAppear", "A.didDisappear", "T2.didAppear"}));
    (void)t1;
}

TEST_F(ControllerTest, ASecondPresentationIsRefusedButDismissThenPresentWorks) {
    auto a = Screen("A", &log), m1 = Screen("M1", nullptr), m2 = Screen("M2", nullptr);
    show(a);
    bool first = false, second = false;
    a->presentViewController(m1, false, [&] { first = true; });
    a->presentViewController(m2, false, [&] { second = true; });
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_TRUE(Logged("already presents"));
    EXPECT_EQ(a->presentedViewController(), m1.get());
    EXPECT_EQ(m2->presentingViewController(), nullptr);
    // Dismiss, then present in the dismissal's completion, both animated.
    a->dismissViewController(true, [&] { a->presentViewController(m2, true, [&] { second = true; }); });
    advance(300);
    EXPECT_EQ(a->presentedViewController(), m2.get());
    EXPECT_FALSE(second);
    advance(300);
    EXPECT_TRUE(second);
    // Presenting while the presentation still runs, or presenting oneself, is refused.
    ConsoleLines().clear();
    auto b = Screen("B", nullptr);
    bool third = false;
    m2->presentViewController(m2, false, [&] { third = true; });
    EXPECT_TRUE(Logged("present itself"));
    m2->dismissViewController(true);
    a->presentViewController(b, false, [&] { third = true; });
    EXPECT_TRUE(Logged("while a transition"));
    advance(300);
    EXPECT_FALSE(third);
    EXPECT_EQ(a->presentedViewController(), nullptr);
}

TEST_F(ControllerTest, NavigationStackRefusalsAndEdges) {
    auto a = Screen("A", nullptr), b = Screen("B", nullptr), c = Screen("C", nullptr);
    auto nav = make<UINavigationController>(a);
    show(nav);
    nav->pushViewController(b, false);
    nav->pushViewController(b, false);
    EXPECT_TRUE(Logged("already in this navigation stack"));
    auto other = make<UINavigationController>(c);
    nav->pushViewController(c, false);
    EXPECT_TRUE(Logged("has a parent"));
    nav->pushViewController(other, false);
    EXPECT_TRUE(Logged("navigation controller cannot be pushed"));
    nav->pushViewController(nullptr, false);
    EXPECT_EQ(nav->viewControllers(), (std::vector<UIViewControllerRef>{a, b}));

    EXPECT_TRUE(nav->popToViewController(c.get(), false).empty());  // not in this stack
    EXPECT_TRUE(nav->popToViewController(b.get(), false).empty());  // already on top
    EXPECT_EQ(nav->popToRootViewController(false), (std::vector<UIViewControllerRef>{b}));
    EXPECT_EQ(nav->popViewController(false), nullptr);  // the root stays
    EXPECT_EQ(nav->viewControllers(), (std::vector<UIViewControllerRef>{a}));

    nav->setViewControllers({a, b, a}, false);
    EXPECT_TRUE(Logged("refused"));
    nav->setViewControllers({b, c}, false);
    EXPECT_EQ(nav->viewControllers(), (std::vector<UIViewControllerRef>{a}));  // c has a parent
    other->setViewControllers({}, false);
    nav->setViewControllers({b, c}, false);
    EXPECT_EQ(nav->topViewController(), c.get());
    EXPECT_EQ(a->parentViewController(), nullptr);
    EXPECT_TRUE(c->isAppeared());
    EXPECT_FALSE(a->isVisible());
}

TEST_F(ControllerTest, BottomBarHidesAboveAPushedScreenThatAsks) {
    auto root = Screen("R", nullptr), plain = Screen("P", nullptr), hiding = Screen("H", nullptr);
    hiding->setHidesBottomBarWhenPushed(true);
    auto nav = make<UINavigationController>(root);
    auto tabs = make<UITabBarController>();
    tabs->setViewControllers({nav, Screen("other", nullptr)});
    show(tabs);
    EXPECT_FALSE(tabs->tabBar()->isHidden());
    nav->pushViewController(plain, false);
    EXPECT_FALSE(tabs->tabBar()->isHidden());
    nav->pushViewController(hiding, false);
    EXPECT_TRUE(tabs->tabBar()->isHidden());
    nav->popViewController(false);
    EXPECT_FALSE(tabs->tabBar()->isHidden());
}

TEST_F(ControllerTest, InteractivePopAndTheNavigationBar) {
    UINavigationBar::appearance().barTintColor = UIColor::colorWithRGB24(0xFFFFFF);
    UINavigationBar::appearance().shadowImage = UIImage::imageWithColor(UIColor::colorWithRGB24(0xDDDEE1), {375, 0.25});
    auto a = Screen("A", nullptr), b = Screen("B", nullptr);
    b->setTitle("Settings");
    auto nav = make<UINavigationController>(a);
    show(nav);
    UINavigationBar::appearance() = {};
    UINavigationBar* bar = nav->navigationBar();
    ASSERT_FALSE(bar->subviews().empty());
    ASSERT_FALSE(bar->subviews()[0]->subviews().empty());
    UIView* line = bar->subviews()[0]->subviews()[0].get();  // the bottom line, where screens look for it
    EXPECT_EQ(line, bar->bottomLine());
    EXPECT_TRUE(bar->shadowImage());
    nav->pushViewController(b, false);
    EXPECT_EQ(bar->titleLabel()->text(), "Settings");
    nav->setNavigationBarHidden(true);
    EXPECT_TRUE(bar->isHidden());

    // A back swipe from the left edge past half the width pops, unless the gesture's delegate
    // refuses.
    int asked = 0;
    nav->interactivePopGestureRecognizer()->shouldBegin = [&](UIGestureRecognizer&) { return ++asked > 1; };
    auto swipe = [&] {
        touch(window.get(), 5, UITouchPhase::Began, {5, 300});
        touch(window.get(), 5, UITouchPhase::Moved, {60, 300});
        touch(window.get(), 5, UITouchPhase::Ended, {250, 300});
    };
    swipe();
    EXPECT_EQ(nav->topViewController(), b.get());
    swipe();
    advance(350);
    EXPECT_EQ(nav->topViewController(), a.get());
    EXPECT_TRUE(a->isAppeared());
}

TEST_F(ControllerTest, CustomPresentationPlacesTheMenuOverAMaskThatDismisses) {
    auto a = Screen("A", nullptr), menu = Screen("menu", nullptr);
    show(a);
    auto animation = std::make_shared<MenuAnimation>();
    menu->setTransitioningDelegate(animation);
    menu->setModalPresentationStyle(UIModalPresentationStyle::Custom);
    bool done = false;
    a->presentViewController(menu, true, [&] { done = true; });
    EXPECT_EQ(animation->startY, 667);  // starts just below the screen
    EXPECT_TRUE(a->isAppeared());        // a custom presentation leaves the presenter on screen
    advance(199);
    EXPECT_FALSE(done);
    advance(1);
    EXPECT_TRUE(done);
    EXPECT_EQ(menu->view()->frame(), animation->frame);
    ASSERT_TRUE(animation->presentation && animation->presentation->mask);
    UIView* mask = animation->presentation->mask.get();
    EXPECT_EQ(mask->superview()->subviews().front().get(), mask);
    EXPECT_EQ(mask->frame(), window->bounds());
    // A tap on the mask (above the menu) dismisses; the menu's frame is put back after.
    tap(window.get(), {100, 100});
    advance(150);
    EXPECT_EQ(a->presentedViewController(), nullptr);
    EXPECT_EQ(animation->cancels, 1);
    EXPECT_EQ(menu->view()->frame(), animation->frame);
    EXPECT_EQ(menu->view()->superview(), nullptr);
}

TEST_F(ControllerTest, AlertsAndActionSheets) {
    auto a = Screen("A", nullptr);
    show(a);
    Log pressed;
    auto alert = UIAlertController::alertControllerWithTitle("Info", "Body", UIAlertControllerStyle::Alert);
    auto ok = UIAlertAction::actionWithTitle("OK", UIAlertActionStyle::Default, [&](UIAlertAction& x) {
        pressed.push_back(x.title() + (a->presentedViewController() ? " while shown" : " after dismissal"));
    });
    auto cancel = UIAlertAction::actionWithTitle("Cancel", UIAlertActionStyle::Cancel);
    auto del = UIAlertAction::actionWithTitle("Delete", UIAlertActionStyle::Destructive);
    EXPECT_TRUE(alert->addAction(cancel));
    EXPECT_TRUE(alert->addAction(ok));
    EXPECT_FALSE(alert->addAction(UIAlertAction::actionWithTitle("Again", UIAlertActionStyle::Cancel)));
    EXPECT_TRUE(Logged("one cancel action"));
    EXPECT_FALSE(alert->setPreferredAction(del));  // not one of its actions
    EXPECT_TRUE(alert->addAction(del));
    EXPECT_TRUE(alert->setPreferredAction(del));
    EXPECT_EQ(alert->preferredAction(), del.get());
    EXPECT_TRUE(alert->addTextField([](UITextField& f) { f.setPlaceholder("Password"); }));
    ASSERT_EQ(alert->textFields().size(), 1u);
    EXPECT_EQ(alert->textFields()[0]->placeholder(), "Password");

    a->presentViewController(alert, true);
    EXPECT_FALSE(alert->pressAction(ok.get()));  // still coming in: not taken, the alert stays usable
    EXPECT_TRUE(Logged("comes or goes was ignored"));
    advance(300);
    turn();
    alert->setAlertTitle("Now");  // live
    turn();
    auto* title = dynamic_cast<UILabel*>(alert->view()->viewWithAccessibilityIdentifier("alertTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "Now");
    // A tap on the OK button (the second action) runs its handler once the alert is gone.
    UIView* button = alert->view()->viewWithAccessibilityIdentifier("alertAction1");
    ASSERT_TRUE(button);
    const CGRect r = button->convertRectToView(button->bounds(), nullptr);
    tap(window.get(), {CGRectGetMidX(r), CGRectGetMidY(r)});
    EXPECT_TRUE(pressed.empty());
    EXPECT_FALSE(alert->pressAction(ok.get()));  // one press per alert
    advance(300);
    EXPECT_EQ(pressed, (Log{"OK after dismissal"}));

    auto sheet = UIAlertController::alertControllerWithTitle("", "", UIAlertControllerStyle::ActionSheet);
    EXPECT_FALSE(sheet->addTextField());
    EXPECT_TRUE(Logged("not action sheets"));
    auto off = UIAlertAction::actionWithTitle("Off", UIAlertActionStyle::Default, [&](UIAlertAction&) {
        pressed.push_back("off");
    });
    off->setEnabled(false);
    sheet->addAction(off);
    a->presentViewController(sheet, false);
    EXPECT_FALSE(sheet->pressAction(off.get()));
    EXPECT_EQ(a->presentedViewController(), sheet.get());
}

TEST_F(ControllerTest, RotationRunsAlongsideBlocksAndCompletesOnTheClock) {
    class Rotating : public Tracked {
    public:
        using Tracked::Tracked;
        void viewWillTransitionToSize(CGSize size, UIViewControllerTransitionCoordinator& c) override {
            Tracked::viewWillTransitionToSize(size, c);
            c.animateAlongsideTransition(
                [this](UIViewControllerTransitionCoordinatorContext& ctx) {
                    note("alongside " + std::to_string(int(view()->window()->bounds().size.width)));
                },
                [this](UIViewControllerTransitionCoordinatorContext&) { note("completion"); });
        }
    };
    auto root = make<Rotating>("R", &log);
    auto child = Screen("C", &log);
    root->addChildViewController(child);
    show(root);
    log.clear();
    UIDevice::currentDevice().setOrientation(UIDeviceOrientation::LandscapeLeft);
    EXPECT_EQ(log, (Log{"R.transition 667x375", "C.transition 667x375", "R.alongside 667"}));
    EXPECT_EQ(window->bounds().size, CGSizeMake(667, 375));
    advance(299);
    EXPECT_EQ(log.size(), 3u);
    advance(1);
    EXPECT_EQ(log.back(), "R.completion");
    turn();
    EXPECT_EQ(root->view()->frame().size, CGSizeMake(667, 375));  // the root view follows the window
    // A root that does not allow the orientation keeps its size.
    class PortraitOnly : public UIViewController {
    public:
        unsigned supportedInterfaceOrientations() const override { return UIInterfaceOrientationMaskPortrait; }
    };
    UIDevice::currentDevice().setOrientation(UIDeviceOrientation::Portrait);
    advance(300);
    window->setRootViewController(make<PortraitOnly>());
    UIDevice::currentDevice().setOrientation(UIDeviceOrientation::LandscapeRight);
    advance(300);
    EXPECT_EQ(window->bounds().size, CGSizeMake(375, 667));
}

TEST_F(ControllerTest, WindowsRootSwapsAndKeyWindow) {
    auto a = Screen("A", &log), b = Screen("B", &log);
    show(a);
    auto other = make<UIWindow>(UIScreen::mainScreen().bounds());
    other->setWindowLevel(UIWindowLevelAlert);
    EXPECT_TRUE(window->isKeyWindow());
    other->makeKeyAndVisible();
    EXPECT_EQ(UIApplication::sharedApplication().keyWindow(), other.get());
    EXPECT_EQ(UIApplication::sharedApplication().windows().size(), 2u);
    log.clear();
    window->setRootViewController(b);
    EXPECT_EQ(log, (Log{"B.didLoad", "B.bind", "A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear"}));
    EXPECT_EQ(b->view()->superview(), window.get());
    EXPECT_EQ(a->view()->superview(), nullptr);
    EXPECT_EQ(b->view()->frame(), window->bounds());
    other.reset();
    EXPECT_EQ(UIApplication::sharedApplication().keyWindow(), nullptr);
    log.clear();
    window->setHidden(true);
    EXPECT_EQ(log, (Log{"B.willDisappear", "B.didDisappear"}));
}

// The root is swapped while it presents: what showed disappears, the new root appears, and an
// old root that a full-screen presentation hid leaves without appearing in between.
TEST_F(ControllerTest, RootSwapWhileTheOldRootPresentsOnlyMakesItDisappear) {
    const struct {
        const char* name;
        UIModalPresentationStyle style;
        bool nested;
        Log calls;
    } cases[] = {
        {"full screen", UIModalPresentationStyle::FullScreen, false,
         {"B.didLoad", "B.bind", "M.willDisappear", "B.willAppear", "M.didDisappear", "B.didAppear"}},
        {"over full screen (the old root shows under it)", UIModalPresentationStyle::OverFullScreen, false,
         {"B.didLoad", "B.bind", "A.willDisappear", "M.willDisappear", "B.willAppear", "M.didDisappear",
          "A.didDisappear", "B.didAppear"}},
        {"full screen over full screen", UIModalPresentationStyle::FullScreen, true,
         {"B.didLoad", "B.bind", "N.willDisappear", "B.willAppear", "N.didDisappear", "B.didAppear"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = Screen("A", &log), m = Screen("M", &log), n = Screen("N", &log), b = Screen("B", &log);
        show(a);
        m->setModalPresentationStyle(c.style);
        a->presentViewController(m, false);
        if (c.nested) m->presentViewController(n, false);
        turn();
        log.clear();
        window->setRootViewController(b);
        EXPECT_EQ(log, c.calls);
        EXPECT_EQ(a->presentedViewController(), nullptr);
        EXPECT_EQ(m->presentingViewController(), nullptr);
        EXPECT_FALSE(a->isVisible());
        EXPECT_FALSE(m->isVisible());
        EXPECT_TRUE(b->isAppeared());
        ASSERT_EQ(window->subviews().size(), 1u);
        EXPECT_EQ(window->subviews()[0].get(), b->view());
        turn();
        log.clear();
    }
}

// A presenting controller that ends while its presentation or dismissal still runs: the root
// of the window is swapped (the old root's last owner) halfway through the animation.
TEST_F(ControllerTest, ARootSwappedDuringItsPresentationLeavesNothingBehind) {
    for (const bool dismissing : {false, true}) {
        SCOPED_TRACE(dismissing ? "dismissing" : "presenting");
        auto host = Screen("Host", nullptr);
        auto shown = Screen("Shown", &log);
        show(host);
        bool done = false;
        host->presentViewController(shown, !dismissing, [&] { done = true; });
        if (dismissing) host->dismissViewController(true);
        std::weak_ptr<UIViewController> weakHost = host;
        host.reset();
        advance(100);
        auto next = Screen("Next", nullptr);
        window->setRootViewController(next);
        EXPECT_TRUE(weakHost.expired());
        EXPECT_EQ(done, true);  // a presentation finishes before its presenter leaves
        EXPECT_EQ(shown->presentingViewController(), nullptr);
        EXPECT_FALSE(shown->isVisible());
        advance(400);  // the animation's end finds its presenter gone
        ASSERT_EQ(window->subviews().size(), 1u);  // no presentation left over the new root
        EXPECT_EQ(window->subviews()[0].get(), next->view());
        EXPECT_EQ(window->hitTest({100, 100}, nullptr), next->view());
        log.clear();
    }
}

// The root is swapped while a presentation or dismissal runs deeper in what it presents (the
// root presents M, which presents or dismisses N with an animation): that transition finishes
// first, then what shows leaves, so nothing stays over the new root and the calls pair up.
TEST_F(ControllerTest, ARootSwappedWhileANestedTransitionRunsLeavesNothingOverTheNewRoot) {
    const struct {
        const char* name;
        UIModalPresentationStyle style;
        bool dismissing;
        Log calls;
    } cases[] = {
        {"presenting full screen", UIModalPresentationStyle::FullScreen, false,
         {"M.didDisappear", "N.didAppear", "B.didLoad", "B.bind", "N.willDisappear", "B.willAppear", "N.didDisappear",
          "B.didAppear"}},
        {"dismissing over full screen", UIModalPresentationStyle::OverFullScreen, true,
         {"N.didDisappear", "B.didLoad", "B.bind", "M.willDisappear", "B.willAppear", "M.didDisappear", "B.didAppear"}},
        {"dismissing full screen", UIModalPresentationStyle::FullScreen, true,
         {"N.didDisappear", "M.didAppear", "B.didLoad", "B.bind", "M.willDisappear", "B.willAppear", "M.didDisappear",
          "B.didAppear"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = Screen("A", &log), m = Screen("M", &log), n = Screen("N", &log), b = Screen("B", &log);
        show(a);
        a->presentViewController(m, false);
        n->setModalPresentationStyle(c.style);
        m->presentViewController(n, !c.dismissing);
        turn();
        if (c.dismissing) n->dismissViewController(true);
        advance(100);  // halfway
        log.clear();
        window->setRootViewController(b);
        EXPECT_EQ(log, c.calls);
        for (const UIViewController* gone : {a.get(), m.get(), n.get()}) {
            EXPECT_FALSE(gone->isVisible());
            EXPECT_EQ(gone->presentedViewController(), nullptr);
        }
        ASSERT_EQ(window->subviews().size(), 1u);
        EXPECT_EQ(window->hitTest({100, 300}, nullptr), b->view());
        log.clear();
        advance(1000);  // the animation's end changes nothing
        EXPECT_EQ(log, Log{});
        ASSERT_EQ(window->subviews().size(), 1u);
        EXPECT_EQ(window->subviews()[0].get(), b->view());
        log.clear();
    }
}

// A custom bar item view that changes sides (the same item on the right of one controller and
// on the left of the next, or moved from the right to the left of one) stays in the bar.
TEST_F(ControllerTest, ABarItemViewThatChangesSidesStaysShown) {
    auto a = Screen("A", nullptr), b = Screen("B", nullptr);
    auto custom = make<UIView>(CGRectMake(0, 0, 30, 30));
    custom->setAccessibilityIdentifier("call");
    auto item = make<UIBarButtonItem>(custom);
    a->navigationItem().setRightBarButtonItem(item);
    b->navigationItem().setLeftBarButtonItem(item);
    auto nav = make<UINavigationController>(a);
    show(nav);
    UINavigationBar* bar = nav->navigationBar();
    const auto shown = [&] { return custom->superview() == bar && custom->window() == window.get(); };
    ASSERT_TRUE(shown());
    nav->pushViewController(b, false);
    turn();
    EXPECT_TRUE(shown()) << "pushed: from the right to the left";
    EXPECT_EQ(bar->leftItemView(), custom.get());
    EXPECT_EQ(bar->rightItemView(), nullptr);
    nav->popViewController(false);
    turn();
    EXPECT_TRUE(shown()) << "popped: from the left to the right";
    EXPECT_EQ(bar->rightItemView(), custom.get());
    a->navigationItem().setLeftBarButtonItem(item);
    a->navigationItem().setRightBarButtonItem(nullptr);
    turn();
    EXPECT_TRUE(shown()) << "moved by the setters";
    EXPECT_EQ(bar->leftItemView(), custom.get());
    EXPECT_EQ(bar->rightItemView(), nullptr);
    // Still a view a touch reaches.
    const CGRect r = custom->convertRectToView(custom->bounds(), nullptr);
    EXPECT_EQ(window->hitTest({CGRectGetMidX(r), CGRectGetMidY(r)}, nullptr), custom.get());
}

TEST_F(ControllerTest, TheBackButtonGivesWayToTheTitle) {
    struct Case {
        const char* below;  // the title of the screen underneath: the back button's
        const char* title;
        const char* shownBack;  // the back button's title as set; "cut": its own, narrower than it needs
        bool titleWhole;        // false: too long for the bar whatever the back button does
    } cases[] = {
        {"Rooms", "Login Type", "Rooms", true},
        {"Edit Meeting Room", "Login Type", "cut", true},
        {"Edit Meeting Room Settings", "Login Type", "cut", true},
        {"Edit Meeting Room Settings", "A title that takes most of the bar", "Back", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.below) + " / " + c.title);
        auto a = Screen("A", nullptr), b = Screen("B", nullptr);
        a->setTitle(c.below);
        b->setTitle(c.title);
        auto nav = make<UINavigationController>(a);
        show(nav);
        nav->pushViewController(b, false);
        turn();
        UINavigationBar* bar = nav->navigationBar();
        auto* back = dynamic_cast<UIButton*>(bar->leftItemView());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(bar->titleLabel()->text(), c.title);
        if (c.titleWhole) {
            EXPECT_GE(bar->titleLabel()->frame().size.width, bar->titleLabel()->intrinsicContentSize().width) << "title cut";
        }
        EXPECT_LE(CGRectGetMaxX(back->frame()), bar->titleLabel()->frame().origin.x) << "back button under the title";
        const bool cut = std::string(c.shownBack) == "cut";
        EXPECT_EQ(back->currentTitle(), cut ? c.below : c.shownBack);
        if (cut) EXPECT_LT(back->frame().size.width, back->intrinsicContentSize().width);
        else EXPECT_GE(back->frame().size.width, back->intrinsicContentSize().width);
        // With a short title again, the back button has its own title back.
        b->setTitle("Tip");
        turn();
        EXPECT_EQ(back->currentTitle(), c.below);
        EXPECT_GE(back->frame().size.width, std::min<CGFloat>(back->intrinsicContentSize().width, 150));
        // And a tap on it still goes back.
        const CGRect r = back->convertRectToView(back->bounds(), nullptr);
        EXPECT_EQ(window->hitTest({CGRectGetMidX(r), CGRectGetMidY(r)}, nullptr), back);
        nav->popViewController(false);
        turn();
        EXPECT_EQ(nav->topViewController(), a.get());
    }
}

TEST_F(ControllerTest, ApplicationLifeCycle) {
    struct Delegate : UIApplicationDelegate {
        Log* log;
        explicit Delegate(Log* l) : log(l) {}
        bool didFinishLaunching(UIApplication& app) override {
            log->push_back("launch");
            app.enterBackground();
            app.enterForeground();
            app.terminate();
            return true;
        }
        void didBecomeActive(UIApplication&) override { log->push_back("active"); }
        void didEnterBackground(UIApplication&) override { log->push_back("background"); }
        void willEnterForeground(UIApplication&) override { log->push_back("foreground"); }
        void willTerminate(UIApplication&) override { log->push_back("terminate"); }
    };
    loop.reset();  // UIApplicationMain makes the loop
    int background = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(UIApplicationDidEnterBackgroundNotification, nullptr,
                                                                 DispatchQueue(), [&](const Notification&) { ++background; });
    EXPECT_EQ(UIApplicationMain(0, nullptr, [&] { return std::make_shared<Delegate>(&log); }), 0);
    EXPECT_EQ(log, (Log{"launch", "background", "foreground", "active", "terminate"}));
    EXPECT_EQ(background, 1);
    loop = std::make_unique<MainLoop>();
}
