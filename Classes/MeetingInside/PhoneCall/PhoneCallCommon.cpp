#include "Classes/MeetingInside/PhoneCall/PhoneCallCommon.h"

#include <algorithm>

#include "Classes/Base/ZMAppHUD.h"
#include "Classes/MeetingInside/PhoneCall/PhoneCallingViewController.h"
#include "Classes/Utils/CustomUI/CustomSearchBar.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/NetworkSettings.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;

namespace phonecall {

std::string Text(const std::string& key) { return ZMCommonString::getCommonStringByKey(key); }

std::shared_ptr<UIAlertController> SettingsAlert(const std::string& messageKey, const std::string& okKey) {
    auto alert = UIAlertController::alertControllerWithTitle("", Text(messageKey), UIAlertControllerStyle::Alert);
    alert->addAction(UIAlertAction::actionWithTitle(Text(okKey), UIAlertActionStyle::Default, [](UIAlertAction&) {
        UIApplication::sharedApplication().openURL(kOpenSettingsURL);
    }));
    alert->addAction(UIAlertAction::actionWithTitle(Text("Cancel"), UIAlertActionStyle::Cancel));
    return alert;
}

double TopLayoutGuide(UIViewController& vc) {
    double top = vc.view()->safeAreaInsets().top;
    UINavigationController* nav = vc.navigationController();
    if (!nav || nav->isNavigationBarHidden() || !nav->navigationBar()) return top;
    UINavigationBar* bar = nav->navigationBar();
    const CGRect barFrame = bar->convertRectToView(bar->bounds(), vc.view());
    return std::max(top, CGRectGetMaxY(barFrame));
}

bool OpenCallingPage(UIViewController& presenter, const std::vector<PhoneCallModel>& entries) {
    if (!NetworkConfigUtils::isEnableInterNet()) {
        ZMAppHUD::showHUDAddTo(ZMAppHUD::mainWindow(), Text("noInternetTip"));
        return false;
    }
    if (entries.empty()) return false;
    auto page = make<PhoneCallingViewController>();
    page->setModels(entries);
    presenter.presentViewController(page, false);
    return true;
}

std::shared_ptr<zmplatform::UISearchBar> SearchBar(const std::shared_ptr<zmplatform::UISearchBarDelegate>& delegate) {
    auto bar = zmplatform::make<ZMCustomSearchBar>();
    bar->setAccessibilityIdentifier("phoneCallSearchBar");
    bar->setBackgroundColor(zmplatform::UIColor::whiteColor());
    bar->setPlaceholder(Text("search"));
    bar->setDelegate(delegate);
    return bar;
}

}  // namespace phonecall
