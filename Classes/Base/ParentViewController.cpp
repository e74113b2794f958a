#include "Classes/Base/ParentViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>

#include "Classes/Base/AppDelegateState.h"
#include "Classes/Base/ZMAppHUD.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/MeetingInside/WaterMark/ZMWaterMarkLabel.h"
#include "Classes/MeetingInside/WaterMark/ZMWaterMarkManager.h"
#include "Classes/Utils/GlobalMethods/GlobalMethods.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/quartz/TextMeasurer.h"
#include "platform/reactive/Lifetime.h"
#include "platform/reactive/SignalOperators.h"

using namespace zmplatform;

namespace {

// Weak: a screen that left (popped onto a plain controller, or its window's root replaced) must
// not live on, with its pending completions, because it was the last to appear.
std::weak_ptr<ParentViewController> g_topVC;  // main thread only

std::mt19937& WaterMarkRandom() {
    static std::mt19937 random{std::random_device{}()};
    return random;
}

// A whole number in [0, range) (0 for an empty range).
int64_t RandomBelow(int64_t range) {
    if (range <= 0) return 0;
    return std::uniform_int_distribution<int64_t>(0, range - 1)(WaterMarkRandom());
}

// The watermark's text: the nickname, else the user name, else the user id.
std::string WaterMarkText(const std::string& nickName) {
    if (!nickName.empty()) return nickName;
    std::shared_ptr<BaseUser> user = UsersService::shareInstance().localUser();
    std::shared_ptr<RoomUserInfoObj> info = user ? user->userInfo() : nullptr;
    if (info && !info->strUserName.empty()) return info->strUserName;
    return std::to_string(info ? int64_t(info->dwUserID) : 0);
}

UIView* BottomLineOf(UINavigationBar* bar) {
    if (!bar) return nullptr;
    return bar->bottomLine();
}

// Dismisses alert, animated, once its presentation has ended (a dismissal asked while it runs
// would be refused). A tip (waitForAbove) stays while an alert shown above it is up: dismissing
// it then would take that alert away unanswered and leave the tip, which has no button, for
// good. A message box goes together with whatever it presents.
void DismissWhenShown(const std::weak_ptr<UIAlertController>& weakAlert, bool waitForAbove) {
    auto alert = weakAlert.lock();
    if (!alert || !alert->presentingViewController() || alert->isBeingDismissed()) return;
    if (alert->isBeingPresented() || (waitForAbove && alert->presentedViewController())) {
        DispatchQueue::main().after(100, [weakAlert, waitForAbove] { DismissWhenShown(weakAlert, waitForAbove); });
        return;
    }
    alert->presentingViewController()->dismissViewController(true);
}

// Presents alert, animated, above all that alertWindowVC shows. While what it would go on is
// going away, it waits for that to end (a presentation asked then would be refused and the
// alert lost).
void PresentAlert(const std::shared_ptr<UIAlertController>& alert) {
    UIViewController* top = ParentViewController::alertWindowVC();
    if (!top) return;
    while (UIViewController* above = top->presentedViewController()) {
        if (above->isBeingDismissed()) break;
        top = above;
    }
    if (top->isBeingDismissed() || (top->presentedViewController() && top->presentedViewController()->isBeingDismissed())) {
        DispatchQueue::main().after(100, [alert] { PresentAlert(alert); });
        return;
    }
    top->presentViewController(alert, true);
}

UIWindowRef ScreensWindow() {
    UIApplicationDelegate* delegate = UIApplication::sharedApplication().delegate();
    return delegate ? delegate->window() : nullptr;
}

}  // namespace

ParentViewController::~ParentViewController() { m_untilFreed.dispose(); }

void ParentViewController::setShouldBarLineHidden(bool on) {
    m_barLineHidden = on;
    if (UINavigationController* nav = navigationController()) {
        if (UIView* line = BottomLineOf(nav->navigationBar())) line->setHidden(on);
    }
}

void ParentViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    navigationItem().setBackBarButtonItem(make<UIBarButtonItem>("", UIBarButtonItemStyle::Done));
}

void ParentViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    if (UINavigationController* nav = navigationController()) {
        UIGestureRecognizer* back = nav->interactivePopGestureRecognizer();
        back->setEnabled(m_popGestureEnabled);
        nav->navigationBar()->setHidden(m_navigationBarHidden);
        nav->setNavigationBarHidden(m_navigationBarHidden, false);
        back->setDelegate(std::shared_ptr<UIGestureRecognizerDelegate>(ref(), static_cast<UIGestureRecognizerDelegate*>(this)));
        if (!m_navigationBarHidden) {
            if (UIView* line = BottomLineOf(nav->navigationBar())) line->setHidden(m_barLineHidden);
        }
    }
    g_topVC = std::static_pointer_cast<ParentViewController>(ref());
}

unsigned ParentViewController::supportedInterfaceOrientations() const { return UIInterfaceOrientationMaskPortrait; }

int ParentViewController::preferredInterfaceOrientationForPresentation() const {
    return int(UIInterfaceOrientation::Portrait);
}

UIViewController* ParentViewController::alertWindowVC() { return ZMAppHUD::alertWindowVC(); }

void ParentViewController::messageBox(const std::string& key, std::function<void(UIAlertAction&)> handler) {
    auto alert = UIAlertController::alertControllerWithTitle(ZMCommonString::getCommonStringByKey("AlertViewTitleInfo"),
                                                             ZMCommonString::getCommonStringByKey(key),
                                                             UIAlertControllerStyle::Alert);
    alert->addAction(UIAlertAction::actionWithTitle(ZMCommonString::getCommonStringByKey("iknow"),
                                                    UIAlertActionStyle::Cancel, [handler](UIAlertAction& action) {
                                                        if (handler) handler(action);
                                                    }));
    PresentAlert(alert);
    // Opening the app by a URL takes the box away, its handler unrun.
    if (AppDelegateState* state = AppDelegateState::shared()) {
        std::weak_ptr<UIAlertController> weakAlert = alert;
        m_untilFreed.add(state->urlEntryDone()
                             .signal()
                             .takeUntil(rx::willDealloc(*alert))
                             .subscribe([weakAlert](const std::tuple<>&) { DismissWhenShown(weakAlert, false); }));
    }
}

void ParentViewController::showTip(const std::string& key, double delaySeconds) {
    auto alert = UIAlertController::alertControllerWithTitle(ZMCommonString::getCommonStringByKey(key), "",
                                                             UIAlertControllerStyle::Alert);
    PresentAlert(alert);
    const double ms = std::isfinite(delaySeconds) ? std::clamp(delaySeconds * 1000, 0.0, double(UINT32_MAX - 1)) : 0;
    DispatchQueue::main().after(uint32_t(std::llround(ms)), [alert] { DismissWhenShown(alert, true); });
}

void ParentViewController::stopAnyLoading() {
    ZMAppHUD::stopBusyHUD();
    ZMAppHUD::stopEnterInfo();
}

void ParentViewController::presentViewController(const UIViewControllerRef& vc, bool animated,
                                                 std::function<void()> completion) {
    if (UIViewController* shown = presentedViewController()) {
        // A dismissal asked while a presentation or dismissal runs would be refused and vc lost:
        // ask again once it has ended.
        if (shown->isBeingPresented() || shown->isBeingDismissed()) {
            std::weak_ptr<ParentViewController> weakSelf = std::static_pointer_cast<ParentViewController>(ref());
            DispatchQueue::main().after(100, [weakSelf, vc, animated, completion = std::move(completion)]() mutable {
                if (auto self = weakSelf.lock()) self->presentViewController(vc, animated, std::move(completion));
            });
            return;
        }
        auto self = std::static_pointer_cast<ParentViewController>(ref());
        dismissViewController(true, [self, vc, animated, completion = std::move(completion)]() mutable {
            self->UIViewController::presentViewController(vc, animated, std::move(completion));
        });
        return;
    }
    UIViewController::presentViewController(vc, animated, std::move(completion));
}

bool ParentViewController::gestureRecognizerShouldBegin(UIGestureRecognizer& g) {
    UINavigationController* nav = navigationController();
    if (!nav || &g != nav->interactivePopGestureRecognizer()) return true;
    const auto& stack = nav->viewControllers();
    if (stack.size() <= 1) return false;
    if (nav->visibleViewController() == stack.front().get()) return false;
    // The swipe pops the top screen with animation; it never drags it.
    if (nav->topViewController() == this) nav->popViewController(true);
    return false;
}

void ParentViewController::configWaterMark() {
    auto label = make<ZMWaterMarkLabel>();
    label->setAccessibilityIdentifier("waterMarkLabel");
    label->setFont(UIFont::systemFontOfSize(21));
    label->setLineBreakMode(NSLineBreakMode::TruncatingMiddle);
    label->setHidden(true);
    view()->addSubview(label);
    m_waterMarkLabel = label;

    std::weak_ptr<ZMWaterMarkLabel> weakLabel = label;
    m_untilFreed.add(UsersService::shareInstance().localUserNickName().deliverOnMainThread().subscribe(
        [weakLabel](const std::string& nickName) {
            if (auto shown = weakLabel.lock()) shown->setText(WaterMarkText(nickName));
        }));
    const std::shared_ptr<ZMWaterMarkManager> manager = ZMWaterMarkManager::instance();
    m_untilFreed.add(manager->displaySubject().signal().deliverOnMainThread().subscribe([weakLabel](const bool& show) {
        auto shown = weakLabel.lock();
        if (!shown) return;
        if (show)
            PlaceWaterMark(*shown);
        else
            shown->setHidden(true);
    }));
    // A screen set up in the middle of a showing shows the label at once.
    manager->displaySubject().sendNext(manager->isDisplayed());
}

void ParentViewController::PlaceWaterMark(ZMWaterMarkLabel& label) {
    const CGSize text = TextMeasurer::shared()->sizeOf(label.text(), label.font());
    const CGFloat w = std::min<CGFloat>(text.width, kWaterMarkMaxWidth);
    const CGFloat h = text.height;
    const CGRect screen = UIScreen::mainScreen().bounds();
    const CGFloat top = GlobalMethods::isiPhoneX() ? kWaterMarkNotchInset : 0;
    // The free room, truncated to whole points (either way round).
    const int64_t roomX = std::llabs(int64_t(screen.size.width - w));
    const int64_t roomY = std::llabs(int64_t(screen.size.height - h - top));
    const CGFloat x = CGFloat(RandomBelow(roomX));
    const CGFloat y = top + CGFloat(RandomBelow(roomY));
    label.setFrame(CGRectMake(x, y, w, h));
    if (UIView* parent = label.superview()) parent->bringSubviewToFront(&label);
    label.setHidden(false);
}

void ParentViewController::seedWaterMarkPlaces(uint32_t seed) { WaterMarkRandom().seed(seed); }

std::shared_ptr<ParentViewController> ParentViewController::topVC() { return g_topVC.lock(); }

void ParentViewController::forgetTopVC() { g_topVC.reset(); }

void ParentViewController::ForEachStackedController(const std::function<bool(const UIViewControllerRef&)>& visit) {
    UIWindowRef window = ScreensWindow();
    if (!window || !window->rootViewController()) return;
    const UIViewControllerRef& root = window->rootViewController();
    if (auto* nav = dynamic_cast<UINavigationController*>(root.get())) {
        for (const auto& vc : nav->viewControllers())
            if (visit(vc)) return;
        return;
    }
    if (auto* tabs = dynamic_cast<UITabBarController*>(root.get())) {
        for (const auto& tab : tabs->viewControllers()) {
            auto* nav = dynamic_cast<UINavigationController*>(tab.get());
            if (!nav) continue;
            for (const auto& vc : nav->viewControllers())
                if (visit(vc)) return;
        }
    }
}

UINavigationController* ParentViewController::getCurrentNavigationController() {
    UIWindowRef window = ScreensWindow();
    if (!window || !window->rootViewController()) return nullptr;
    UIViewController* root = window->rootViewController().get();
    if (auto* nav = dynamic_cast<UINavigationController*>(root)) return nav;
    if (auto* tabs = dynamic_cast<UITabBarController*>(root))
        return dynamic_cast<UINavigationController*>(tabs->selectedViewController());
    return nullptr;
}
