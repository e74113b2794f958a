#include "Classes/Base/UIBGNavigationController.h"

#include <algorithm>

#include "Classes/Utils/Category/ZMImageOps.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;

void UIBGNavigationController::viewDidLoad() {
    UINavigationController::viewDidLoad();
    UINavigationBar* bar = navigationBar();
    bar->setBarTintColor(zmext::zm_rgbByHexString("ffffff"));
    bar->setTranslucent(false);
    bar->setTintColor(zmext::zm_rgbByHexString("28282d"));
    TextAttributesAppearance title;
    title.color = zmext::zm_rgbByHexString("28282d");
    title.font = UIFont::fontWithName("Helvetica", 18).value_or(UIFont::systemFontOfSize(18));
    UINavigationBar::appearance().titleTextAttributes = title;
    bar->setTitleTextAttributes(title);
    bar->setShadowImage(
        zmimage::zm_imageByColor(zmext::zm_rgbByHexString("DDDEE1"), {UIScreen::mainScreen().bounds().size.width, 0.25}));
}

void UIBGNavigationController::pushViewController(const UIViewControllerRef& vc, bool animated) {
    if (!vc) return;
    const auto& stack = viewControllers();
    if (std::find(stack.begin(), stack.end(), vc) != stack.end()) return;
    if (!stack.empty()) vc->setHidesBottomBarWhenPushed(true);
    UINavigationController::pushViewController(vc, animated);
}
