// The page after a phone registration: the account is made; its one button ("btnStart") keeps
// the phone number and the code as the current login record's user name and password (meeting
// step 1), dismisses the page and returns the login navigation to the sign-in screen
// ("/popTo/KALDOSignInViewModel"). Presented full screen over RegisterUserVC.
//
// Views carry their outlet names as accessibility identifiers: "headerView", "iconView",
// "successLabel", "btnStart". What it calls outside itself goes through RegisterHooks.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "Classes/Base/ParentViewController.h"
#include "platform/uikit/Controls.h"

class RegisterTipVC : public ParentViewController {
public:
    static constexpr const char* kSignInRoute = "/popTo/KALDOSignInViewModel";
    // The status bar's text is light over the header; the platform layer has no status bar
    // styles yet.
    static constexpr int kLightContent = 1;

    RegisterTipVC();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    int preferredStatusBarStyle() const { return kLightContent; }

    void backLogin();

    std::string user;
    std::string password;

    zmplatform::UIButton* btnStart();
    zmplatform::UILabel* successLabel() const { return m_label.get(); }

private:
    std::shared_ptr<zmplatform::UIView> m_header;
    std::shared_ptr<zmplatform::UIImageView> m_icon;
    std::shared_ptr<zmplatform::UILabel> m_label;
    std::shared_ptr<zmplatform::UIButton> m_start;
};
