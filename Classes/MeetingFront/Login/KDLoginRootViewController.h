// The login start screen: the root of the login navigation controller when nobody is signed
// in. Two entries (join a meeting by room number, sign in with an account) and, on every
// appearance, autoSignUp: a URL login or a remembered login goes on by itself.
//
// Views come from BuildViews, whose outlets carry these names as accessibility identifiers:
// "logoImageView", "joinMeetingBtn", "userLoginBtn"; the four inset constraints keep the
// buttons kInsetPhone points from the sides, kInsetPad on a tablet.
//
// What the screen reads of the rest of the app goes through LoginRootHooks (the app's
// start-up installs them; the defaults read the front service and post to the analytics
// agent), so that the screen can be tried on its own.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Classes/Base/ZMViewController.h"
#include "platform/uikit/Constraints.h"
#include "platform/uikit/Controls.h"

struct LoginRootHooks {
    // The front service's meeting step (0 when there is no login record).
    std::function<uint64_t()> meetingStep;
    // Whether the cached login parameters say the last URL login was an anonymous join.
    std::function<bool()> loginWithUnregister;
    // The application delegate's URL login (its handleURLLoginParam).
    std::function<void()> handleURLLoginParam;
    // A usage event.
    std::function<void(const std::string&)> postEvent;
    // Opens an in-app route; answers whether it was handled.
    std::function<bool(const std::string&)> openRoute;
    // The privacy notice, put up when due.
    std::function<void()> pushPrivacyHint;

    // The hooks in use (the defaults until set).
    static LoginRootHooks& current();
    // Sets the hooks; an empty one keeps its default.
    static void install(LoginRootHooks hooks);
    // The defaults: the front service, the analytics agent, the global route table, the
    // privacy notice of the app-wide helpers; no URL login.
    static LoginRootHooks defaults();
};

class KDLoginRootViewController : public ZMViewController {
public:
    static constexpr double kInsetPhone = 40;
    static constexpr double kInsetPad = 200;

    KDLoginRootViewController();
    // Registers the screen's class by its name (the router makes it by name); once is enough.
    static void registerClasses();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    // Continues a URL login or a remembered login (see the decision table of the file).
    void autoSignUp();

    zmplatform::UIImageView* logoImageView() const { return m_logo.get(); }
    zmplatform::UIButton* joinMeetingBtn() const { return m_join.get(); }
    zmplatform::UIButton* userLoginBtn() const { return m_login.get(); }
    zmplatform::NSLayoutConstraint* joinMeetingBtnLeftInset() const { return m_joinLeft.get(); }
    zmplatform::NSLayoutConstraint* joinMeetingBtnRightInset() const { return m_joinRight.get(); }
    zmplatform::NSLayoutConstraint* userLoginBtnLeftInset() const { return m_loginLeft.get(); }
    zmplatform::NSLayoutConstraint* userLoginBtnRightInset() const { return m_loginRight.get(); }

private:
    // Makes the views and fills the outlets.
    void BuildViews();
    void Entry(const char* event, const char* route);

    std::shared_ptr<zmplatform::UIImageView> m_logo;
    std::shared_ptr<zmplatform::UIButton> m_join;
    std::shared_ptr<zmplatform::UIButton> m_login;
    zmplatform::NSLayoutConstraintRef m_joinLeft, m_joinRight, m_loginLeft, m_loginRight;
};
