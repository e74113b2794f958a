// Binding a social identity (the front service's bindInfo, left by a QQ or WeChat sign-in whose
// open id no account has) to an existing account:
//
//   KALDOLoginSuccessViewController  the route "/push/LoginSuccessViewModel": the tip and the
//                                    bind button ("tipsLabel", "bindingBtn")
//   BindingViewController            account and password ("userIDTextField", "pwdTextField",
//                                    "btnBinding", "btnForget"); the binding run below
//   BindSuccessViewController        the confirmation ("gouImg", "bindLab", "tipsLab",
//                                    "iKnowBtn"), whose button opens the main tab bar
//
// The binding run signs in with the account through the sign-in chain's stages, one after the
// other and without an update check:
//
//   E entrance configuration -> A server addresses -> L account login -> LF local features
//   -> NF network features -> (platform login enabled: PA platform authorisation -> PL platform
//   login ->) done
//
// PL's value 36 (the account is online elsewhere) opens the force-login prompt: "Cancel" ends
// the run without a word, "continueLogin" forces the platform login, after which the waiting PL
// completes. A failing stage (LF's failure only lets the run go on) ends the run with its text,
// else "errorlogin". A signed-in run asks the web service for the account's user id, keeps the
// account and password in the current login record and binds the open id, its type and token;
// then the login navigation goes back to the sign-in screen and the confirmation is presented.
//
// The stages, the flags, the usage events and the screens around go through SignInEnvironment
// (the sign-in's); the two web requests and the social identity through BindingHooks.
//
// Threads: main thread. LF and NF are subscribed on a background lane; every later stage is
// connected on the main thread again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Classes/Base/ParentViewController.h"
#include "Classes/records/BindInfoObj.h"
#include "Classes/records/WebRecords.h"
#include "platform/foundation/Error.h"
#include "platform/reactive/Disposable.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/TextInput.h"
#include "platform/uikit/UIAlertController.h"

class SignInEnvironment;

struct BindingHooks {
    // The social identity waiting to be bound.
    std::function<BindInfoObj()> bindInfo;
    // The web service's user info of the signed-in account (null: no answer).
    std::function<void(std::function<void(std::shared_ptr<tagUserInfoObj>)> answered)> queryUserInfo;
    // Binds the open id, its type and token to the user id; the answer (null: none).
    std::function<void(int64_t userId, const std::string& openId, uint64_t type, const std::string& token,
                       std::function<void(std::shared_ptr<tagRespondInfoObj>)> answered)>
        bindUser;

    static BindingHooks& current();
    // Sets the hooks; an empty one keeps its default.
    static void install(BindingHooks hooks);
    // The front service's bindInfo and the web bridge (MeetingFrontManager).
    static BindingHooks defaults();
};

// The shared look of the three screens' buttons.
void zmStyleBindButton(zmplatform::UIButton& button);

class KALDOLoginSuccessViewController : public ParentViewController {
public:
    KALDOLoginSuccessViewController();
    // Registers the screen by its name for the router; once is enough.
    static void registerClasses();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void bindingAccount();

    zmplatform::UILabel* tipsLabel() const { return m_tips.get(); }
    zmplatform::UIButton* bindingBtn() const { return m_bind.get(); }

private:
    std::shared_ptr<zmplatform::UILabel> m_tips;
    std::shared_ptr<zmplatform::UIButton> m_bind;
};

class BindingViewController : public ParentViewController, public zmplatform::UITextFieldDelegate {
public:
    static constexpr size_t kMaxLength = 32;
    static constexpr uint64_t kAccountOnlineElsewhere = 36;

    BindingViewController();
    ~BindingViewController() override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    void bindingAccount();
    void forgetAccount();
    void whenTextChange();
    void hideKeyBoard();
    // The end of a binding run: bAccess YES when the account signed in, else error says why.
    void onbindingAccountResult(bool bAccess, const zmplatform::Error* error);

    zmplatform::UITextField* userIDTextField() const { return m_user.get(); }
    zmplatform::UITextField* pwdTextField() const { return m_pwd.get(); }
    zmplatform::UIButton* btnBinding() const { return m_binding.get(); }
    zmplatform::UIButton* btnForget() const { return m_forget.get(); }
    const std::shared_ptr<zmplatform::UIAlertController>& forceLoginAlert() const { return m_forceAlert; }
    // Whether a run is under way (from the checks passed to its result or its cancel).
    bool isBinding() const { return m_running; }

private:
    void Alert(const std::string& message);
    void ShowForceLoginPrompt();
    void Bind(const std::shared_ptr<tagUserInfoObj>& info);
    void Bound(const std::shared_ptr<tagRespondInfoObj>& answer);
    std::weak_ptr<BindingViewController> Weak();

    std::shared_ptr<SignInEnvironment> m_env;
    std::shared_ptr<zmplatform::UITextField> m_user, m_pwd;
    std::shared_ptr<zmplatform::UIButton> m_binding, m_forget;
    std::shared_ptr<zmplatform::UIAlertController> m_forceAlert;
    zmplatform::rx::CompositeDisposable m_run;
    bool m_running = false;
};

class BindSuccessViewController : public ParentViewController {
public:
    static constexpr int kLightContent = 1;

    BindSuccessViewController();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // The status bar's text is light (the platform layer has no status bar styles yet).
    int preferredStatusBarStyle() const { return kLightContent; }
    void userLogin();

    zmplatform::UIImageView* gouImg() const { return m_gou.get(); }
    zmplatform::UILabel* bindLab() const { return m_bindLab.get(); }
    zmplatform::UILabel* tipsLab() const { return m_tipsLab.get(); }
    zmplatform::UIButton* iKnowBtn() const { return m_iKnow.get(); }

private:
    std::shared_ptr<SignInEnvironment> m_env;
    std::shared_ptr<zmplatform::UIImageView> m_gou;
    std::shared_ptr<zmplatform::UILabel> m_bindLab, m_tipsLab;
    std::shared_ptr<zmplatform::UIButton> m_iKnow;
};
