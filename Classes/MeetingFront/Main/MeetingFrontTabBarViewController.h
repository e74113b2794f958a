// The root screen of a signed-in user: up to three tabs, each in its own navigation controller
// (UIBGNavigationController): the meetings ("RoomListVC" of the "RoomList" storyboard with a new
// RoomListViewModel), the address book (ContactsViewController; only off a cascade server and
// with the platform login supported), and the settings (KALDOSettingsViewController, signed-in
// context, events prefixed "mid"). Tab titles are "Meeting", "addressbook" and "my" (localised),
// images "meeting", "tab_phonebook" and "tabbar_icon_me" with their "_focus" variants for the
// selected state; titles "#adb0b5", "#3290f6" when selected. Opened by a meeting link, the
// first tab is selected. Its view is "mainTabBar".
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/UIViewController.h"

class MeetingFrontTabBarViewController : public zmplatform::UITabBarController {
public:
    static constexpr const char* kClassName = "MeetingFrontTabBarViewController";

    // What decides the tabs; an empty field asks the front service.
    struct Hooks {
        std::function<bool()> isCascadeServer;
        std::function<bool()> isSupportZBPLogin;
    };
    static void setHooks(Hooks hooks);
    static void registerClasses();
    // A new tab bar, as a successful sign-in makes it.
    static std::shared_ptr<MeetingFrontTabBarViewController> init();

    MeetingFrontTabBarViewController() = default;
    ~MeetingFrontTabBarViewController() override;

    void viewDidLoad() override;
    void addViewControllers();
    void addChildViewController(const zmplatform::UIViewControllerRef& vc, const std::string& title,
                                const std::string& imageName);
    void tabBarControllerDidSelectViewController(zmplatform::UIViewController& vc) {}
};
