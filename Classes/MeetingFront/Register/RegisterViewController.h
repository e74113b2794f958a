// Sign-up on the service's registration page ("register"), a page screen of
// ZMWebViewController. Its page asks for the client's registration data ("initPage", answered
// with RegisterInitData), reports a new account ("registSuccess" with "userName" and
// "passWord": the callback gets them once, then the screen pops itself without animation; a
// second report is ignored) and
// may open an outside link in the system browser ("openUrl", http and https addresses only).
// The navigation bar's right button leads to the sign-up by phone number instead.
//
// Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "Classes/Base/WebPage/TQDataModel.h"
#include "Classes/Base/WebPage/ZMWebViewController.h"

class RegisterInitData : public TQDataModel {
public:
    std::string clientVersion;  // the user defaults' "CFBundleVersion"
    std::string clientSource;   // "iOS"
    std::string agentCode;      // the web bridge's channel code
    zmplatform::Value toValue() const override;
};

class RegisterViewController : public ZMWebViewController {
public:
    static constexpr const char* kPageKey = "register";
    using SuccessBlock = std::function<void(const std::optional<std::string>& userName,
                                            const std::optional<std::string>& password)>;

    // The way to make the screen (the router makes it by name without a callback).
    static std::shared_ptr<RegisterViewController> initWithBlock(SuccessBlock block);
    // Registers the screen's class by its name for the router; once is enough.
    static void registerClasses();
    ~RegisterViewController() override;

    void viewDidLoad() override;

    void initPage(const TQProtocolModel& message);
    void registSuccess(const TQProtocolModel& message);
    void openUrl(const TQProtocolModel& message);
    // The bar's right button ("phoneRegister"): pushes the sign-up by phone (RegisterUserVC).
    void go2PhoneRegister();

    const SuccessBlock& registerSuccessBlock() const { return m_registerSuccessBlock; }

protected:
    const PageHandlers& pageHandlers() const override;

private:
    SuccessBlock m_registerSuccessBlock;
    bool m_reported = false;
};
