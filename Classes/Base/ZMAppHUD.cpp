#include "Classes/Base/ZMAppHUD.h"

#include "platform/dispatch/Dispatch.h"

using namespace zmplatform;

namespace {

// Main thread only.
std::shared_ptr<ProgressHUD> g_slot;
std::weak_ptr<UIViewController> g_rememberedScreen;
std::shared_ptr<EnteringMeetingOverlay> g_entering;

void ForgetSlot() {
    if (!g_slot) return;
    g_slot->hudWasHidden = nullptr;
    g_slot->removeFromSuperview();
    g_slot.reset();
}

void RunOnMain(const std::function<void()>& work) {
    if (DispatchQueue::main().isCurrent()) {
        work();
        return;
    }
    DispatchQueue::main().sync(work);
}

UIViewController* TopOf(UIViewController* vc) {
    while (vc) {
        if (UIViewController* presented = vc->presentedViewController()) {
            vc = presented;
            continue;
        }
        if (auto* nav = dynamic_cast<UINavigationController*>(vc)) {
            if (UIViewController* visible = nav->visibleViewController(); visible && visible != vc) {
                vc = visible;
                continue;
            }
        }
        break;
    }
    return vc;
}

}  // namespace

UIWindow* ZMAppHUD::mainWindow() {
    UIApplication& app = UIApplication::sharedApplication();
    if (UIWindow* key = app.keyWindow()) return key;
    const auto windows = app.windows();
    return windows.empty() ? nullptr : windows.front();
}

std::shared_ptr<ProgressHUD> ZMAppHUD::hud() { return g_slot; }

UIViewController* ZMAppHUD::alertWindowVC() {
    UIApplicationDelegate* delegate = UIApplication::sharedApplication().delegate();
    UIWindowRef window = delegate ? delegate->window() : nullptr;
    if (window && window->rootViewController()) {
        UIViewController* root = window->rootViewController().get();
        if (UIViewController* presented = root->presentedViewController()) return presented;
        return root;
    }
    UIWindow* main = mainWindow();
    return main ? main->rootViewController().get() : nullptr;
}

void ZMAppHUD::showBusyHUD(UIView* view, const std::string& title) {
    RunOnMain([&] {
        ForgetSlot();
        UIView* container = view ? view : mainWindow();
        if (!container) return;
        auto hud = UIView::create<ProgressHUD>(container->bounds());
        hud->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        hud->setRemoveFromSuperViewOnHide(true);
        container->addSubview(hud);
        container->bringSubviewToFront(hud.get());
        if (!title.empty()) hud->label()->setText(title);
        g_slot = hud;
        hud->showAnimated(false);
    });
}

void ZMAppHUD::stopBusyHUD(bool animated) {
    RunOnMain([&] { hideHUD(animated); });
}

void ZMAppHUD::hideHUD(bool animated) {
    if (!g_slot) return;
    g_slot->hudWasHidden = nullptr;
    g_slot->hideAnimated(animated);
}

void ZMAppHUD::showHUDAddTo(UIView* view, const std::string& tip) {
    ForgetSlot();
    UIView* container = view ? view : mainWindow();
    if (!container) return;
    auto hud = UIView::create<ProgressHUD>(container->bounds());
    hud->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    hud->setRemoveFromSuperViewOnHide(true);
    hud->setMode(ProgressHUDMode::Text);
    hud->label()->setText(tip);
    hud->label()->setTextColor(UIColor::whiteColor());
    hud->label()->setNumberOfLines(0);
    hud->setMargin(10);
    hud->setBezelColor(UIColor(0, 0, 0, 1));
    hud->bezelView()->setAlpha(0.6);
    container->addSubview(hud);
    hud->showAnimated(true);
    container->bringSubviewToFront(hud.get());
    g_slot = hud;
    hud->hideAnimated(true, 3.0);
}

void ZMAppHUD::setEnteringMeetingOverlay(std::shared_ptr<EnteringMeetingOverlay> overlay) {
    g_entering = std::move(overlay);
}

void ZMAppHUD::showEnterInfomation(UIView* view, const std::string& content) {
    UIViewController* top = TopOf(alertWindowVC());
    g_rememberedScreen = top ? std::static_pointer_cast<UIViewController>(top->weak_from_this().lock())
                             : std::weak_ptr<UIViewController>();
    stopBusyHUD();
    UIView* container = view;
    if (!container) {
        UIViewController* vc = alertWindowVC();
        container = vc ? vc->view() : nullptr;
    }
    if (g_entering && container) g_entering->startLoadingwithContent(content, container);
}

void ZMAppHUD::stopEnterInfo() {
    if (g_entering) g_entering->stopLoading();
    if (auto screen = g_rememberedScreen.lock(); screen && g_entering) g_entering->restoreStatusBar(*screen);
    g_rememberedScreen.reset();
}

void ZMAppHUD::reset() {
    ForgetSlot();
    g_rememberedScreen.reset();
    g_entering.reset();
}
