#include "Classes/MeetingFront/Login/SignIn/KALDOSignInViewModel.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "Classes/Base/AppDelegateState.h"
#include "Classes/Base/ParentViewController.h"
#include "Classes/Base/ZMAppHUD.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/MeetingFront/MeetingFrontService/ZMLoginServerInfo.h"
#include "Classes/Setting/KALDOSettingsViewController.h"
#include "Classes/Utils/Category/ZMError.h"
#include "Classes/Utils/CustomUI/WebPage/CommonWebVC.h"
#include "Classes/Utils/GlobalMethods/GlobalMethods.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/Utils/Log/ZMLog.h"
#include "Classes/records/NetworkSettings.h"
#include "analytics/QPLAgent.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Utf16.h"
#include "platform/router/URLRouter.h"
#include "platform/uikit/UIViewController.h"

using namespace zmplatform;
using rx::CompositeDisposable;
using rx::Disposable;
using rx::MulticastConnection;
using rx::Scheduler;
using rx::Signal;
using rx::Subscriber;
using rx::Unit;

namespace {

constexpr const char* kMainTabBarClass = "MeetingFrontTabBarViewController";
constexpr const char* kSignInForgetPasswordPath = "/mobileWeb/reset-password.html";

// The address a page of the service's web host is reached at: the origin of the phone pages
// the address discovery named, over https.
std::string SignInWebHostURL(const MeetingFrontService& service, const std::string& path) {
    for (const auto& [name, address] : service.h5AddressDict) {
        const size_t scheme = address.find("://");
        if (scheme == std::string::npos) continue;
        const size_t end = address.find('/', scheme + 3);
        const std::string host = address.substr(scheme + 3, end == std::string::npos ? std::string::npos : end - scheme - 3);
        if (!host.empty()) return "https://" + host + path;
    }
    return std::string();
}

// The app's environment: the front service, the network state, the window, the router.
class AppSignInEnvironmentImpl final : public SignInEnvironment {
public:
    MeetingFrontService& S() { return MeetingFrontService::instance(); }

    bool isEnableInterNet() override { return NetworkConfigUtils::isEnableInterNet(); }
    bool checkHTTPSTime() override { return S().zm_checkHTTPSTime(); }
    bool isSupportZBPLogin() override { return S().isSupportZBPLogin(); }
    bool bLoginByURL() override { return S().bLoginByURL; }
    uint64_t meetingStep() override { return S().meetingStep; }
    std::shared_ptr<ZMLoginServerInfo> currentInfo() override { return S().currentInfo(); }
    void loginInfoDidChange() override { S().loginInfoDidChange(); }
    void clearMark() override { S().clearMark(); }
    void postEvent(const std::string& event) override { analytics::QPLAgent::postEvent(event); }
    bool bPublicLogin() override { return S().bPublicLogin(); }
    bool isStandardEdition() override { return GlobalMethods::isZBMeetingStand(); }
    std::string lastUserName() override { return S().lastUserName; }
    std::string lastPwd() override { return S().lastPwd; }

    void showMainTabBar() override {
        AppDelegateState* app = AppDelegateState::shared();
        if (!app || !app->window()) {
            ZMLogError("sign-in: no application window for the main tab bar");
            return;
        }
        // By its class name: the tab bar's library builds on the login screens.
        auto tabBar = ClassRegistry::shared().makeAs<UIViewController>(kMainTabBarClass);
        if (!tabBar) {
            ZMLogError("sign-in: the main tab bar is not registered");
            return;
        }
        app->window()->setRootViewController(tabBar);
    }
    bool openRoute(const std::string& route) override { return URLRouter::globalRoutes().routeURL(route); }
    void pushForgetPassword() override {
        const std::string url = SignInWebHostURL(S(), kSignInForgetPasswordPath);
        Push(CommonWebVC::initWithUrl(url));
    }
    void pushSettings() override {
        Push(KALDOSettingsViewController::initWithStyle(KALDOSettingsViewController::kBeforeLogin, "before_login"));
    }
    void authorizeSocial(uint64_t loginType, SocialCompletion completion) override {
        SocialAuthorizer authorizer = socialAuthorizer();
        if (!authorizer) {
            completion(SocialAuthResult{});
            return;
        }
        authorizer(loginType, std::move(completion));
    }

    Signal<Unit> requestEntranceConfig() override { return S().zm_requestEntranceConfig(); }
    Signal<Unit> fetchServerAddr() override { return S().zm_fetchServerAddr(); }
    Signal<Value::Dict> checkUpdate() override { return S().zm_checkUpdate(); }
    Signal<Unit> fetchLocalFeature() override { return S().zm_fetchLocalFeature(); }
    Signal<Unit> fetchNetFeature() override { return S().zm_fetchNetFeature(); }
    Signal<Unit> fetchRegisterPaasAuthInfo() override { return S().zm_fetchRegisterPaasAuthInfo(); }
    Signal<uint64_t> loginPaas(bool registered, bool force) override {
        return S().zm_loginPaasWithRegister(registered, force);
    }
    Signal<Unit> loginWithUserName(const std::string& user, const std::string& pwd, bool accountLogin) override {
        return S().zm_loginWithUserName(user, pwd, accountLogin);
    }
    Signal<Unit> loginWithOpenID(const std::string& openId, const std::string& token, uint64_t loginType) override {
        return S().zm_loginWithOpenID(openId, token, loginType);
    }
    Signal<Unit> obtainMobileCode(const std::string& mobile) override { return S().zm_obtainMobileCode(mobile); }

private:
    static void Push(const UIViewControllerRef& vc) {
        std::shared_ptr<ParentViewController> top = ParentViewController::topVC();
        UINavigationController* nav = top ? top->navigationController() : nullptr;
        if (!nav) nav = ParentViewController::getCurrentNavigationController();
        if (nav && vc) nav->pushViewController(vc, true);
    }
};

std::mutex g_signInEnvLock;  // guards g_signInInstalled and g_signInSocial; never held while calling out
std::shared_ptr<SignInEnvironment> g_signInInstalled;
SignInEnvironment::SocialAuthorizer g_signInSocial;

Error SignInInputError(const char* key) {
    return ZMError::zm_defaultErrorWithDescription(ZMCommonString::getCommonStringByKey(key), ZMError::kMessageBox);
}

Value::Dict SignInNoUpdate() {
    Value::Dict none;
    none["hasNewVersion"] = Value(false);
    return none;
}

}  // namespace

std::shared_ptr<SignInEnvironment> SignInEnvironment::app() {
    static std::shared_ptr<SignInEnvironment> env = std::make_shared<AppSignInEnvironmentImpl>();
    return env;
}

void SignInEnvironment::install(std::shared_ptr<SignInEnvironment> environment) {
    std::lock_guard<std::mutex> g(g_signInEnvLock);
    g_signInInstalled = std::move(environment);
}

std::shared_ptr<SignInEnvironment> SignInEnvironment::current() {
    {
        std::lock_guard<std::mutex> g(g_signInEnvLock);
        if (g_signInInstalled) return g_signInInstalled;
    }
    return app();
}

void SignInEnvironment::setSocialAuthorizer(SocialAuthorizer authorizer) {
    std::lock_guard<std::mutex> g(g_signInEnvLock);
    g_signInSocial = std::move(authorizer);
}

SignInEnvironment::SocialAuthorizer SignInEnvironment::socialAuthorizer() {
    std::lock_guard<std::mutex> g(g_signInEnvLock);
    return g_signInSocial;
}

// ---- rules ----

size_t KALDOSignInViewModel::length(const std::string& text) { return Utf16::length(text); }

bool KALDOSignInViewModel::loginEnabled(int64_t type, const std::string& userID, const std::string& password,
                                        const std::string& phone, const std::string& code) {
    if (type == kTypeCode) return length(phone) >= 11 && length(code) == 6;
    return !userID.empty() && !password.empty();
}

bool KALDOSignInViewModel::codeEnabled(const std::string& phone, bool countingDown) {
    const bool blank = phone.find_first_not_of(" \t\r\n\v\f") == std::string::npos;
    return length(phone) >= 11 && !blank && !countingDown;
}

bool KALDOSignInViewModel::hasNewVersion(const Value::Dict& info) {
    auto it = info.find("hasNewVersion");
    if (it == info.end()) return false;
    const Value& v = it->second;
    switch (v.type()) {
        case Value::Type::Bool:
            return v.asBool();
        case Value::Type::Int:
        case Value::Type::UInt:
        case Value::Type::Double:
            return v.asDouble() != 0;
        case Value::Type::Text: {
            const std::string& t = v.asText();
            return !t.empty() && (t[0] == 'Y' || t[0] == 'y' || t[0] == 'T' || t[0] == 't' || (t[0] >= '1' && t[0] <= '9'));
        }
        default:
            return false;
    }
}

bool KALDOSignInViewModel::checkHTTPSTime() const { return m_env->checkHTTPSTime(); }

rx::BehaviorSubject<KALDOSignInViewModel::UpdateInfo>& KALDOSignInViewModel::onUpdateInfo() {
    if (!m_updateInfo) m_updateInfo = std::make_unique<rx::BehaviorSubject<UpdateInfo>>(std::nullopt);
    return *m_updateInfo;
}

// ---- set-up ----

void KALDOSignInViewModel::initialize() {
    ZMViewModel::initialize();
    m_env = SignInEnvironment::current();
    onUpdateInfo();
    std::weak_ptr<KALDOSignInViewModel> weak = std::static_pointer_cast<KALDOSignInViewModel>(shared_from_this());

    m_cancel = std::make_shared<UnitCommand>([weak](const Unit&) {
        if (auto self = weak.lock()) self->m_env->clearMark();
        return Signal<Unit>::empty();
    });
    auto cancelled = m_cancel->executionSignals();
    m_login = std::make_shared<LoginCommand>([weak, cancelled](const Unit&) {
        auto self = weak.lock();
        if (!self) return Signal<uint64_t>::empty();
        self->m_env->postEvent("login_login");
        return self->Login().takeUntil(cancelled);
    });
    m_force = std::make_shared<LoginCommand>([weak](const Unit&) {
        auto self = weak.lock();
        if (!self) return Signal<uint64_t>::empty();
        return self->m_env->loginPaas(true, true);
    });
    m_qq = std::make_shared<LoginCommand>([weak, cancelled](const Unit&) {
        auto self = weak.lock();
        if (!self) return Signal<uint64_t>::empty();
        return self->Social(kLoginTypeQQ, "login_qq").takeUntil(cancelled);
    });
    m_wechat = std::make_shared<LoginCommand>([weak, cancelled](const Unit&) {
        auto self = weak.lock();
        if (!self) return Signal<uint64_t>::empty();
        return self->Social(kLoginTypeWeChat, "login_wechat").takeUntil(cancelled);
    });
    m_forget = std::make_shared<UnitCommand>([weak](const Unit&) {
        if (auto self = weak.lock()) {
            self->m_env->pushForgetPassword();
            self->m_env->postEvent("login_forget");
        }
        return Signal<Unit>::empty();
    });
    m_settings = std::make_shared<UnitCommand>([weak](const Unit&) {
        if (auto self = weak.lock()) self->m_env->pushSettings();
        return Signal<Unit>::empty();
    });
    m_obtainCode = std::make_shared<UnitCommand>([weak](const Unit&) {
        auto self = weak.lock();
        if (!self) return Signal<Unit>::empty();
        return self->m_env->obtainMobileCode(self->phoneNumber.get());
    });

    m_enableLogin = rx::combineLatest(userID.signal(), password.signal(), phoneNumber.signal(), code.signal(), type.signal())
                        .map([](const std::tuple<std::string, std::string, std::string, std::string, int64_t>& t) {
                            return loginEnabled(std::get<4>(t), std::get<0>(t), std::get<1>(t), std::get<2>(t),
                                                std::get<3>(t));
                        })
                        .distinctUntilChanged();
    rx::Property<bool> counting = isCountDown;
    m_enableCode = phoneNumber.signal().distinctUntilChanged().map(
        [counting](const std::string& phone) { return codeEnabled(phone, counting.get()); });

    // A failed sign-in forgets the login state; the screen shows the errors.
    auto signInErrors = Signal<Error>::merge({m_force->errors(), m_login->errors(), m_qq->errors(), m_wechat->errors()});
    m_watches.add(signInErrors.subscribe([weak](const Error&) {
        if (auto self = weak.lock()) self->m_env->clearMark();
    }));
    m_watches.add(Signal<Error>::merge({signInErrors, m_forget->errors(), m_settings->errors()})
                      .subscribe([weak](const Error& e) {
                          if (auto self = weak.lock()) self->errors().sendNext(e);
                      }));
    // A remembered sign-in, or a URL login the start screen handed over, goes on by itself.
    m_watches.add(didAppearSignal().signal().subscribe([weak](const Unit&) {
        auto self = weak.lock();
        if (!self) return;
        self->m_env->postEvent("login_load");
        if (self->m_env->meetingStep() != 0) {
            ZMAppHUD::stopBusyHUD(false);
            self->m_login->execute(Unit());
        }
    }));
}

// ---- the chain ----

Signal<uint64_t> KALDOSignInViewModel::Login() {
    std::weak_ptr<KALDOSignInViewModel> weak = std::static_pointer_cast<KALDOSignInViewModel>(shared_from_this());
    return Signal<uint64_t>::create([weak](const Subscriber<uint64_t>& s) -> Disposable {
        auto self = weak.lock();
        if (!self) {
            s.sendCompleted();
            return Disposable();
        }
        SignInEnvironment& env = *self->m_env;
        const bool codeMode = self->type.get() == kTypeCode;
        if (!env.isEnableInterNet()) {
            s.sendError(SignInInputError("noInternetTip"));
            return Disposable();
        }
        if (!codeMode && length(self->password.get()) <= 3) {
            s.sendError(SignInInputError("pwdLengthTip"));
            return Disposable();
        }
        if (!self->checkHTTPSTime()) {
            s.sendError(SignInInputError("HTTPSInvalidError"));
            return Disposable();
        }
        auto login = codeMode ? env.loginWithUserName(self->phoneNumber.get(), self->code.get(), false)
                              : env.loginWithUserName(self->userID.get(), self->password.get(), true);
        return self->loginWithConnection(login.publish(), s);
    });
}

Disposable KALDOSignInViewModel::loginWithConnection(const MulticastConnection<Unit>& L, const Subscriber<uint64_t>& S) {
    SignInEnvironment& env = *m_env;
    std::weak_ptr<KALDOSignInViewModel> weak = std::static_pointer_cast<KALDOSignInViewModel>(shared_from_this());
    const Scheduler lane = Scheduler::background(QoS::Background);
    auto E = env.requestEntranceConfig().publish();
    auto A = env.fetchServerAddr().publish();
    auto U = env.checkUpdate().subscribeOn(lane).publish();
    auto LF = env.fetchLocalFeature().subscribeOn(lane).publish();
    auto NF = env.fetchNetFeature().subscribeOn(lane).publish();
    auto PA = env.fetchRegisterPaasAuthInfo().publish();
    auto PL = env.loginPaas(true, false).publish();
    CompositeDisposable D;

    // Connects a stage on the main thread (the login stages live there): at once when called
    // there, else queued, and not at all once the chain was disposed.
    auto connect = [D](auto connection, const char* log) {
        auto run = [D, connection, log] {
            if (D.isDisposed()) return;
            ZMLogInfo("%s", log);
            D.add(connection.connect());
        };
        if (DispatchQueue::main().isCurrent()) run();
        else DispatchQueue::main().async(run);
    };
    // A stage that runs on the lane fails there: its error reaches the sign-in on the main
    // thread, as its success does, and not at all once the chain was disposed.
    auto fail = [S, D](const Error& e) {
        if (DispatchQueue::main().isCurrent()) S.sendError(e);
        else DispatchQueue::main().async([S, D, e] {
            if (!D.isDisposed()) S.sendError(e);
        });
    };
    rx::BehaviorSubject<UpdateInfo> updates = onUpdateInfo();

    D.add(E.signal().subscribe(nullptr, fail, [=] { connect(A, "login_fetchServerConnection_connect"); }));
    D.add(A.signal().subscribe(nullptr, fail, [=] {
        connect(L, "login_loginConnection_fetchLocalConnection_connect");
        connect(LF, "login_loginConnection_fetchLocalConnection_connect");
    }));
    D.add(L.signal().subscribe(nullptr, fail, [=] { connect(NF, "login_fetchNetConnection_connect"); }));
    std::shared_ptr<SignInEnvironment> envRef = m_env;
    D.add(NF.signal().subscribe(nullptr, fail, [=] {
        // Read on the main thread, where the front service lives.
        auto next = [=] {
            if (envRef->isSupportZBPLogin()) connect(PA, "login_fetchPaasAuthInfoConnection_connect");
            else connect(U, "login_checkUpdateConnection_connect");
        };
        if (DispatchQueue::main().isCurrent()) next();
        else DispatchQueue::main().async([D, next] {
            if (!D.isDisposed()) next();
        });
    }));
    D.add(PA.signal().subscribe(nullptr, fail, [=] { connect(PL, "login_loginPaasConnection_connect"); }));
    D.add(PL.signal().subscribe([S](const uint64_t& v) { S.sendNext(v); }, fail,
                                [=] { connect(U, "login_checkUpdateConnection_connect"); }));
    // An update check that fails or says nothing lets the sign-in go on as without an update.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    D.add(U.signal().subscribe(
        [updates, answered](const Value::Dict& info) {
            answered->store(true);
            updates.sendNext(UpdateInfo(info));
        },
        [updates](const Error& e) {
            ZMLogWarn("sign-in: the update check failed (%s); going on", e.localizedDescription().c_str());
            updates.sendNext(UpdateInfo(SignInNoUpdate()));
        },
        [updates, answered] {
            if (!answered->load()) updates.sendNext(UpdateInfo(SignInNoUpdate()));
        }));
    // A value left from an earlier attempt must not end this one.
    updates.sendNext(std::nullopt);
    D.add(updates.signal()
              .deliverOnMainThread()
              .filter([](const UpdateInfo& info) { return info && !hasNewVersion(*info); })
              .take(1)
              .subscribe([weak, S](const UpdateInfo&) {
                  S.sendCompleted();
                  if (auto self = weak.lock()) self->loginSuccess();
              }));
    D.add(E.connect());
    return Disposable::create([D, updates] {
        updates.sendNext(std::nullopt);
        D.dispose();
    });
}

Signal<uint64_t> KALDOSignInViewModel::Social(uint64_t loginType, const char* event) {
    m_env->postEvent(event);
    std::weak_ptr<KALDOSignInViewModel> weak = std::static_pointer_cast<KALDOSignInViewModel>(shared_from_this());
    return Signal<uint64_t>::create([weak, loginType](const Subscriber<uint64_t>& s) -> Disposable {
        auto self = weak.lock();
        if (!self) {
            s.sendCompleted();
            return Disposable();
        }
        // The chain, once the platform answered; disposing the command's signal ends either.
        CompositeDisposable chain;
        self->m_env->authorizeSocial(loginType, [weak, s, chain, loginType](const SocialAuthResult& auth) {
            auto self = weak.lock();
            if (!self || s.isDisposed()) return;
            switch (auth.state) {
                case SocialAuthResult::State::Cancelled:
                    s.sendCompleted();
                    return;
                case SocialAuthResult::State::Success:
                    if (!auth.uid.empty() && !auth.token.empty()) break;
                    [[fallthrough]];
                case SocialAuthResult::State::Failed:
                    s.sendError(SignInInputError("LoginFailedMsg"));
                    return;
            }
            auto O = self->m_env->loginWithOpenID(auth.uid, auth.token, loginType).publish();
            // An open id bound to no account goes on to the binding screens, without a message:
            // this handler runs before the chain would pass the error on.
            chain.add(O.signal().subscribe(nullptr, [weak, s, chain](const Error&) {
                chain.dispose();
                s.sendCompleted();
                if (auto self = weak.lock()) self->m_env->openRoute(kBindingRoute);
            }));
            chain.add(self->loginWithConnection(O, s));
        });
        return chain.asDisposable();
    });
}

void KALDOSignInViewModel::loginSuccess() {
    m_env->postEvent("login_ok");
    if (std::shared_ptr<ZMLoginServerInfo> info = m_env->currentInfo()) {
        info->lastUserName = userID.get();
        info->lastPwd = password.get();
        if (!m_env->bLoginByURL() && info->meetingStep == ZMLoginServerInfo::kStepNone)
            info->meetingStep = ZMLoginServerInfo::kStepLoggedIn;
    }
    m_env->loginInfoDidChange();
    m_env->showMainTabBar();
}
