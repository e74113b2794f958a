// The sign-in screen: account and password, or (on a public server of the standard edition)
// phone number and SMS code, chosen by the title tabs; the code countdown, the force-login
// prompt, the update prompts of the login chain (from a second window, alertWindow), and the
// registration, forget-password and settings pages.
//
// Views carry their outlet names as accessibility identifiers: "userIDTextField",
// "pwdTextField", "phoneNumberTextField", "codeTextField", "codeButton", "loginButton",
// "forgetAccountBtn", "registerBtn", "qqLoginBtn", "wechatLoginBtn", "titleView",
// "accountView", "codeView".
//
// Field rules (lengths in UTF-16 units; nothing is cut while text is being composed): the
// account at most 32, cut at the start of the composed sequence holding the limit; the
// password at most 32 on a public server, 64 on a private one; the phone number at most 32
// and the code at most 6, both digits only. Typed into the account: the nine-key keyboard's
// composing symbols are kept, emoji and NUL refused.
//
// The countdown: 61 at the start, a repeating one-second timer on a global queue, first tick at
// once, each tick handed to the main queue; "RetryVerificationCode" with 60 ... 1, then
// "GetVerificationCode" and the button usable again.
//
// Main thread only (but the countdown timer's source).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Classes/Base/ZMViewController.h"
#include "Classes/MeetingFront/Login/SignIn/KALDOSignInViewModel.h"
#include "Classes/Utils/CustomUI/ZMNavigationTitleView.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/TextInput.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIView.h"

namespace signinrules {
inline constexpr size_t kAccountMax = 32;
inline constexpr size_t kPasswordPublicMax = 32;
inline constexpr size_t kPasswordPrivateMax = 64;
inline constexpr size_t kPhoneMax = 32;
inline constexpr size_t kCodeMax = 6;
inline constexpr const char* kNineKeySymbols = "➋➌➏➎➍➐➑➒";
// Whether a replacement typed into the account field is taken.
bool accountAccepts(const std::string& replacement);
// Whether a replacement typed into the phone or code field is taken: the digits 0-9 only.
bool digitsAccepts(const std::string& replacement);
}  // namespace signinrules

class KALDOSignInViewController : public ZMViewController, public zmplatform::UITextFieldDelegate {
public:
    static constexpr int kCountdownStart = 61;

    KALDOSignInViewController();
    ~KALDOSignInViewController() override;
    // Registers the view model and the screen by name; once is enough.
    static void registerClasses();

    void viewDidLoad() override;
    void bindViewModel() override;

    void cancelLogin();
    void go2Setting();
    void go2LoginSelect();
    void go2Register();
    void startVerificationTimer();
    void stopVerificationTimer();
    void setCodeButtonEnable(bool enable);
    void unboundPhoneNumberPrompt(const std::string& message);
    void popUpdateAlertWindow(const zmplatform::Value::Dict& info);
    void showForceLoginPrompt();
    void textChange();
    void hideKeyBoard();
    void updateThirdLoginIcon();
    std::vector<std::string> navigationTitles() const;

    // UITextFieldDelegate
    bool shouldChangeCharactersInRange(zmplatform::UITextField& field, zmplatform::Utf16Range range,
                                       const std::string& replacement) override;
    bool textFieldShouldReturn(zmplatform::UITextField& field) override;

    zmplatform::UITextField* userIDTextField() const { return m_userID.get(); }
    zmplatform::UITextField* pwdTextField() const { return m_pwd.get(); }
    zmplatform::UITextField* phoneNumberTextField() const { return m_phone.get(); }
    zmplatform::UITextField* codeTextField() const { return m_code.get(); }
    zmplatform::UIButton* codeButton() const { return m_codeBtn.get(); }
    zmplatform::UIButton* loginButton() const { return m_loginBtn.get(); }
    zmplatform::UIButton* forgetAccountBtn() const { return m_forgetBtn.get(); }
    zmplatform::UIButton* registerBtn() const { return m_registerBtn.get(); }
    zmplatform::UIButton* qqLoginBtn() const { return m_qqBtn.get(); }
    zmplatform::UIButton* wechatLoginBtn() const { return m_wechatBtn.get(); }
    zmplatform::UIView* accountView() const { return m_accountView.get(); }
    zmplatform::UIView* codeView() const { return m_codeView.get(); }
    zmplatform::UIView* phoneNumberView() const { return m_phoneView.get(); }
    ZMNavigationTitleView* titleView() const { return m_titleView.get(); }
    zmplatform::UIWindow* alertWindow() const { return m_alertWindow.get(); }
    const std::shared_ptr<zmplatform::UIAlertController>& forceLoginAlert() const { return m_forceAlert; }
    int verificationCodeCountDown() const { return m_countDown; }
    bool isCounting() const { return static_cast<bool>(m_timer); }
    std::shared_ptr<KALDOSignInViewModel> signInViewModel() const { return viewModelAs<KALDOSignInViewModel>(); }

private:
    void BuildViews();
    void LayoutViews();
    void Tick();
    void SelectMode(long index);
    void ApplyServer();
    SignInEnvironment& Env() const;

    std::shared_ptr<ZMNavigationTitleView> m_titleView;
    std::shared_ptr<zmplatform::UIView> m_accountView, m_codeView, m_phoneView;
    std::shared_ptr<zmplatform::UITextField> m_userID, m_pwd, m_phone, m_code;
    std::shared_ptr<zmplatform::UIButton> m_codeBtn, m_loginBtn, m_forgetBtn, m_registerBtn, m_qqBtn, m_wechatBtn;
    std::shared_ptr<zmplatform::UILabel> m_thirdPartyLabel;
    std::shared_ptr<zmplatform::UIView> m_leftLine, m_rightLine;
    std::shared_ptr<zmplatform::UIWindow> m_alertWindow;
    std::shared_ptr<zmplatform::UIAlertController> m_forceAlert;
    int m_countDown = 0;
    zmplatform::DispatchTimer m_timer;
    zmplatform::rx::CompositeDisposable m_bindings;
};
