#include "Classes/MeetingFront/Main/MeetingFrontTabBarViewController.h"

#include "platform/foundation/Object.h"

std::shared_ptr<MeetingFrontTabBarViewController> MeetingFrontTabBarViewController::init() {
    auto tabBar = zmplatform::make<MeetingFrontTabBarViewController>();
    tabBar->view()->setAccessibilityIdentifier("mainTabBar");
    return tabBar;
}
