// The main tab bar after sign-in: made with init and put at the root of the application
// window by a successful sign-in. Its tabs are the home screens' to add; its view is
// "mainTabBar". Main thread only.
#pragma once

#include <memory>

#include "platform/uikit/UIViewController.h"

class MeetingFrontTabBarViewController : public zmplatform::UITabBarController {
public:
    static std::shared_ptr<MeetingFrontTabBarViewController> init();
};
