// The view model of the sign-in screen: the form (account and password, or phone number and
// SMS code), when sign-in and the code request are allowed, and the staged login chain over
// the front service:
//
//   E entrance configuration -> A server addresses -> L the account login (LF the local
//   features beside it, nothing waits for them) -> NF network features
//   -> (platform login enabled: PA platform authorisation -> PL platform login ->) U update check
//
// then the update gate: the first update answer without a new version on onUpdateInfo ends
// the sign-in in loginSuccess. A new version holds the chain until the screen sends the answer
// again with "hasNewVersion" NO (continue) or cancels. PL's value 36 (the account is online
// elsewhere) is passed on to the command's subscriber; the chain then waits for the forced
// login (forceLoginCommand), whose success lets PL complete, or for a cancel.
//
// U, LF and NF are subscribed on a background lane; every later stage is connected on the main
// thread again (the front service's login stages live there). An update check that fails or
// ends without an answer lets the sign-in go on as without an update.
//
// Everything the view model reads or calls outside itself goes through SignInEnvironment; the
// default one is the app's (the front service, the network state, the social kit hook, the
// window), so tests may put in another.
//
// Threads: the commands execute on the main thread and loginSuccess runs there. No lock of its
// own beyond the environment slot (g_envLock in the source, never held while calling out).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Classes/Base/ZMViewModel.h"
#include "platform/foundation/Value.h"
#include "platform/reactive/Command.h"
#include "platform/reactive/Disposable.h"
#include "platform/reactive/Signal.h"
#include "platform/reactive/Subject.h"

class ZMLoginServerInfo;

// What a social platform's authorisation answered.
struct SocialAuthResult {
    enum class State { Success, Cancelled, Failed };
    State state = State::Failed;
    std::string uid;
    std::string token;
};

// What the sign-in reads and calls around it. Main thread unless said otherwise.
class SignInEnvironment {
public:
    using Unit = zmplatform::rx::Unit;
    template <class T>
    using Signal = zmplatform::rx::Signal<T>;
    using SocialCompletion = std::function<void(const SocialAuthResult&)>;
    // The app's social authorisation: cancel an earlier one, then ask for the user's (login
    // type 3 WeChat, 4 QQ). Installed by the app shell, which owns the social kit.
    using SocialAuthorizer = std::function<void(uint64_t loginType, SocialCompletion completion)>;

    virtual ~SignInEnvironment() = default;

    // ---- checks and flags ----
    virtual bool isEnableInterNet() = 0;
    virtual bool checkHTTPSTime() = 0;
    virtual bool isSupportZBPLogin() = 0;
    virtual bool bLoginByURL() = 0;
    // The front service's meetingStep (as of the last loginInfoDidChange).
    virtual uint64_t meetingStep() = 0;
    // The current login-server record (null without one).
    virtual std::shared_ptr<ZMLoginServerInfo> currentInfo() = 0;
    virtual void loginInfoDidChange() = 0;
    virtual void clearMark() = 0;
    virtual void postEvent(const std::string& event) = 0;
    // What the screen shows: a public server (not a private one), the standard edition, the
    // kept account and password.
    virtual bool bPublicLogin() = 0;
    virtual bool isStandardEdition() = 0;
    virtual std::string lastUserName() = 0;
    virtual std::string lastPwd() = 0;

    // ---- screens ----
    // The main tab bar ("MeetingFrontTabBarViewController", made by its registered class)
    // becomes the root of the app's window.
    virtual void showMainTabBar() = 0;
    virtual bool openRoute(const std::string& route) = 0;
    // Pushes the forget-password page and the settings (grouped, usage events "before_login").
    virtual void pushForgetPassword() = 0;
    virtual void pushSettings() = 0;
    // Asks the social platform for its user; completion on the main thread, once.
    virtual void authorizeSocial(uint64_t loginType, SocialCompletion completion) = 0;

    // ---- the stages (cold) ----
    virtual Signal<Unit> requestEntranceConfig() = 0;                                     // E
    virtual Signal<Unit> fetchServerAddr() = 0;                                           // A
    virtual Signal<zmplatform::Value::Dict> checkUpdate() = 0;                            // U
    virtual Signal<Unit> fetchLocalFeature() = 0;                                         // LF
    virtual Signal<Unit> fetchNetFeature() = 0;                                           // NF
    virtual Signal<Unit> fetchRegisterPaasAuthInfo() = 0;                                 // PA
    virtual Signal<uint64_t> loginPaas(bool registered, bool force) = 0;                  // PL
    virtual Signal<Unit> loginWithUserName(const std::string& user, const std::string& password,
                                           bool accountLogin) = 0;                        // L
    virtual Signal<Unit> loginWithOpenID(const std::string& openId, const std::string& token,
                                         uint64_t loginType) = 0;                         // O
    virtual Signal<Unit> obtainMobileCode(const std::string& mobile) = 0;

    // The app's (made on first use).
    static std::shared_ptr<SignInEnvironment> app();
    // The one the view models made from now on use (null: the app's).
    static void install(std::shared_ptr<SignInEnvironment> environment);
    static std::shared_ptr<SignInEnvironment> current();
    // The app's social authorisation (null: every request fails).
    static void setSocialAuthorizer(SocialAuthorizer authorizer);
    static SocialAuthorizer socialAuthorizer();
};

class KALDOSignInViewModel : public ZMViewModel {
public:
    using Unit = zmplatform::rx::Unit;
    using LoginCommand = zmplatform::rx::Command<Unit, uint64_t>;
    using UnitCommand = zmplatform::rx::Command<Unit, Unit>;
    using UpdateInfo = std::optional<zmplatform::Value::Dict>;

    static constexpr int64_t kTypeAccount = 0;
    static constexpr int64_t kTypeCode = 1;
    static constexpr uint64_t kLoginTypeWeChat = 3;
    static constexpr uint64_t kLoginTypeQQ = 4;
    static constexpr uint64_t kAccountOnlineElsewhere = 36;
    static constexpr const char* kBindingRoute = "/push/LoginSuccessViewModel";

    void initialize() override;

    // The form (the screen writes them).
    zmplatform::rx::Property<std::string> userID;
    zmplatform::rx::Property<std::string> password;
    zmplatform::rx::Property<std::string> phoneNumber;
    zmplatform::rx::Property<std::string> code;
    zmplatform::rx::Property<int64_t> type{kTypeAccount};
    zmplatform::rx::Property<bool> isCountDown{false};

    const std::shared_ptr<LoginCommand>& loginCommand() const { return m_login; }
    const std::shared_ptr<LoginCommand>& forceLoginCommand() const { return m_force; }
    const std::shared_ptr<LoginCommand>& qqLoginCommand() const { return m_qq; }
    const std::shared_ptr<LoginCommand>& wechatLoginCommand() const { return m_wechat; }
    const std::shared_ptr<UnitCommand>& forgetAccountCommand() const { return m_forget; }
    const std::shared_ptr<UnitCommand>& go2SettingCommand() const { return m_settings; }
    const std::shared_ptr<UnitCommand>& cancelLogin() const { return m_cancel; }
    const std::shared_ptr<UnitCommand>& obtainVerificationCodeCommand() const { return m_obtainCode; }
    zmplatform::rx::Signal<bool> enableLoginSignal() const { return m_enableLogin; }
    zmplatform::rx::Signal<bool> enabledCodeSignal() const { return m_enableCode; }
    // The update answer of the running chain, or null (between attempts).
    zmplatform::rx::BehaviorSubject<UpdateInfo>& onUpdateInfo();

    // Wires and starts the chain with the (published, not connected) login stage; the returned
    // disposable stops it.
    zmplatform::rx::Disposable loginWithConnection(const zmplatform::rx::MulticastConnection<zmplatform::rx::Unit>& login,
                                                   const zmplatform::rx::Subscriber<uint64_t>& subscriber);
    bool checkHTTPSTime() const;
    void loginSuccess();

    // The rules on their own.
    static bool loginEnabled(int64_t type, const std::string& userID, const std::string& password,
                             const std::string& phone, const std::string& code);
    static bool codeEnabled(const std::string& phone, bool countingDown);
    // Length in characters (UTF-16 units, as the screen counts them).
    static size_t length(const std::string& text);
    // Whether an update answer says a new version is waiting.
    static bool hasNewVersion(const zmplatform::Value::Dict& info);

    SignInEnvironment& environment() const { return *m_env; }

private:
    zmplatform::rx::Signal<uint64_t> Login();
    zmplatform::rx::Signal<uint64_t> Social(uint64_t loginType, const char* event);

    std::shared_ptr<SignInEnvironment> m_env;
    std::shared_ptr<LoginCommand> m_login, m_force, m_qq, m_wechat;
    std::shared_ptr<UnitCommand> m_forget, m_settings, m_cancel, m_obtainCode;
    zmplatform::rx::Signal<bool> m_enableLogin, m_enableCode;
    std::unique_ptr<zmplatform::rx::BehaviorSubject<UpdateInfo>> m_updateInfo;
    zmplatform::rx::CompositeDisposable m_watches;
};
