#include "Classes/Base/Alert/ZMAlertHelper.h"

#include "Classes/Base/AppDelegateState.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIKitBase.h"

using namespace zmplatform;

namespace {

void PresentOnLoginStack(const std::shared_ptr<UIAlertController>& alert) {
    if (UIViewController* top = ZMAlertHelper::topViewController()) {
        top->presentViewController(alert, true);
    } else {
        UIKitLog("an alert without a login navigation controller to show it on was dropped");
    }
}

UIAlertAction::Handler ReportingIndex(const std::shared_ptr<ZMAlertHelper::ActionClick>& click, int index) {
    return [click, index](UIAlertAction& action) {
        if (*click) (*click)(action, index);
    };
}

}  // namespace

UIViewController* ZMAlertHelper::topViewController() {
    AppDelegateState* app = AppDelegateState::shared();
    return app ? app->loginRootViewController().get() : nullptr;
}

std::shared_ptr<UIAlertController> ZMAlertHelper::alertWithTitle(const std::string& title, const std::string& message,
                                                                 const std::optional<std::string>& cancelActionTitle,
                                                                 const std::optional<std::string>& destructiveActionTitle,
                                                                 ActionClick actionClick,
                                                                 const std::vector<std::string>& otherActionTitles) {
    auto alert = UIAlertController::alertControllerWithTitle(title, message, UIAlertControllerStyle::Alert);
    auto click = std::make_shared<ActionClick>(std::move(actionClick));
    if (cancelActionTitle)
        alert->addAction(UIAlertAction::actionWithTitle(*cancelActionTitle, UIAlertActionStyle::Default, ReportingIndex(click, 0)));
    UIAlertActionRef destructive;
    if (destructiveActionTitle) {
        destructive =
            UIAlertAction::actionWithTitle(*destructiveActionTitle, UIAlertActionStyle::Destructive, ReportingIndex(click, -1));
        alert->addAction(destructive);
    }
    int index = 1;
    for (const auto& other : otherActionTitles)
        alert->addAction(UIAlertAction::actionWithTitle(other, UIAlertActionStyle::Default, ReportingIndex(click, index++)));
    if (destructive) alert->setPreferredAction(destructive);
    PresentOnLoginStack(alert);
    return alert;
}

std::shared_ptr<UIAlertController> ZMAlertHelper::actionSheetWithTitle(const std::string& title,
                                                                       const std::string& message,
                                                                       const std::optional<std::string>& cancelActionTitle,
                                                                       const std::vector<std::string>& otherActionTitles,
                                                                       ActionClick actionClick) {
    if ((!cancelActionTitle || cancelActionTitle->empty()) && otherActionTitles.empty()) return nullptr;
    auto sheet = UIAlertController::alertControllerWithTitle(title, message, UIAlertControllerStyle::ActionSheet);
    auto click = std::make_shared<ActionClick>(std::move(actionClick));
    if (cancelActionTitle)
        sheet->addAction(UIAlertAction::actionWithTitle(*cancelActionTitle, UIAlertActionStyle::Cancel, ReportingIndex(click, 0)));
    int index = 1;
    for (const auto& other : otherActionTitles)
        sheet->addAction(UIAlertAction::actionWithTitle(other, UIAlertActionStyle::Default, ReportingIndex(click, index++)));
    PresentOnLoginStack(sheet);
    return sheet;
}

namespace zmext {

UIViewController* zm_currentController() {
    UIApplication& app = UIApplication::sharedApplication();
    UIWindow* window = app.keyWindow();
    if (window && window->windowLevel() != UIWindowLevelNormal) {
        for (UIWindow* w : app.windows()) {
            if (w->windowLevel() == UIWindowLevelNormal) {
                window = w;
                break;
            }
        }
    }
    UIViewController* vc = window ? window->rootViewController().get() : nullptr;
    while (vc && vc->presentedViewController()) vc = vc->presentedViewController();
    if (auto* tabs = dynamic_cast<UITabBarController*>(vc)) vc = tabs->selectedViewController();
    if (auto* nav = dynamic_cast<UINavigationController*>(vc)) vc = nav->visibleViewController();
    return vc;
}

void zm_addDeallocCallbackTask(Object& object, std::function<void(Object&)> task) {
    object.addDeallocHook(std::move(task));
}

}  // namespace zmext
