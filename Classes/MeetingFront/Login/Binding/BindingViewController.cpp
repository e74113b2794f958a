#include "Classes/MeetingFront/Login/Binding/BindingViewController.h"

#include <utility>

#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "Classes/Base/ZMAppHUD.h"
#include "Classes/MeetingFront/Login/SignIn/KALDOSignInViewModel.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/MeetingFront/MeetingFrontService/ZMLoginServerInfo.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/Utils/Log/ZMLog.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Utf16.h"
#include "platform/reactive/Signal.h"
#include "platform/uikit/Gestures.h"

using namespace zmplatform;
using rx::CompositeDisposable;
using rx::Scheduler;
using rx::Unit;

namespace {

std::string BindText(const std::string& key) { return ZMCommonString::getCommonStringByKey(key); }
UIColor BindHex(const char* hex) { return zmext::zm_rgbByHexString(hex); }

std::string BindFormatted(const std::string& key, const std::string& value) {
    std::string text = BindText(key);
    for (const char* mark : {"%@", "%d", "%s"}) {
        const size_t at = text.find(mark);
        if (at != std::string::npos) return text.replace(at, 2, value);
    }
    return text + " " + value;
}

UIImageRef BindStretchable(const std::string& name) {
    UIImageRef image = UIImage::imageNamed(name);
    if (!image) return nullptr;
    const CGSize s = image->size();
    const CGFloat v = s.height > 1 ? (s.height - 1) / 2 : 0, h = s.width > 1 ? (s.width - 1) / 2 : 0;
    return image->resizableImageWithCapInsets({v, h, v, h}, UIImageResizingMode::Stretch);
}

BindingHooks& BindHooksSlot() {
    static BindingHooks hooks = BindingHooks::defaults();
    return hooks;
}

// Runs block on the main thread: at once when called there, else queued.
void BindOnMain(std::function<void()> block) {
    if (DispatchQueue::main().isCurrent()) block();
    else DispatchQueue::main().async(std::move(block));
}

}  // namespace

// ---- hooks ----

BindingHooks BindingHooks::defaults() {
    BindingHooks h;
    h.bindInfo = [] { return MeetingFrontService::instance().bindInfo; };
    h.queryUserInfo = [](std::function<void(std::shared_ptr<tagUserInfoObj>)> answered) {
        auto once = std::make_shared<std::function<void(std::shared_ptr<tagUserInfoObj>)>>(std::move(answered));
        const int64_t task = MeetingFrontManager::instance().queryUserInfo(
            [once](uint32_t, std::shared_ptr<tagUserInfoObj> info) {
                if (*once) std::exchange(*once, nullptr)(std::move(info));
            });
        MeetingFrontManager::instance().setTimeOutBlock([once] {
            if (*once) std::exchange(*once, nullptr)(nullptr);
        });
        if (task <= 0 && *once) std::exchange(*once, nullptr)(nullptr);
    };
    h.bindUser = [](int64_t userId, const std::string& openId, uint64_t type, const std::string& token,
                    std::function<void(std::shared_ptr<tagRespondInfoObj>)> answered) {
        auto once = std::make_shared<std::function<void(std::shared_ptr<tagRespondInfoObj>)>>(std::move(answered));
        const int64_t task = MeetingFrontManager::instance().bindUser(
            static_cast<int32_t>(userId), openId, static_cast<int32_t>(type), token,
            [once](uint32_t, std::shared_ptr<tagRespondInfoObj> r) {
                if (*once) std::exchange(*once, nullptr)(std::move(r));
            });
        MeetingFrontManager::instance().setTimeOutBlock([once] {
            if (*once) std::exchange(*once, nullptr)(nullptr);
        });
        if (task <= 0 && *once) std::exchange(*once, nullptr)(nullptr);
    };
    return h;
}

BindingHooks& BindingHooks::current() { return BindHooksSlot(); }

void BindingHooks::install(BindingHooks hooks) {
    BindingHooks d = defaults();
    BindingHooks& h = BindHooksSlot();
    h.bindInfo = hooks.bindInfo ? std::move(hooks.bindInfo) : std::move(d.bindInfo);
    h.queryUserInfo = hooks.queryUserInfo ? std::move(hooks.queryUserInfo) : std::move(d.queryUserInfo);
    h.bindUser = hooks.bindUser ? std::move(hooks.bindUser) : std::move(d.bindUser);
}

void zmStyleBindButton(UIButton& b) {
    b.setBackgroundImage(BindStretchable("login_btn"), UIControlState::Normal);
    b.setBackgroundImage(BindStretchable("login_btn_pressed"), UIControlState::Highlighted);
    b.setTitleColor(BindHex("FFFFFF"), UIControlState::Normal);
    b.setTitleColor(BindHex("93C6FF"), UIControlState::Disabled);
    b.layer()->setShadowRadius(8);
    b.layer()->setShadowColor(BindHex("2886FF"));
    b.layer()->setShadowOffset({0, 7});
    b.layer()->setShadowOpacity(0.44);
    b.layer()->setMasksToBounds(false);
}

// ---- the result screen ----

KALDOLoginSuccessViewController::KALDOLoginSuccessViewController() { setShouldNavigationBarHidden(false); }

void KALDOLoginSuccessViewController::registerClasses() {
    ClassRegistry& classes = ClassRegistry::shared();
    if (!classes.has("KALDOLoginSuccessViewController"))
        classes.add<KALDOLoginSuccessViewController>("KALDOLoginSuccessViewController");
}

void KALDOLoginSuccessViewController::viewDidLoad() {
    ParentViewController::viewDidLoad();
    UIView& root = *view();
    root.setBackgroundColor(BindHex("FFFFFF"));
    setTitle(BindText("loginSuccess"));
    const CGFloat width = root.bounds().size.width;
    m_tips = make<UILabel>(CGRect{{15, 40}, {std::max<CGFloat>(0, width - 30), 60}});
    m_tips->setAccessibilityIdentifier("tipsLabel");
    m_tips->setNumberOfLines(0);
    m_tips->setTextAlignment(NSTextAlignment::Center);
    m_tips->setTextColor(BindHex("28282D"));
    m_tips->setText(BindText("thirdLoginTips_"));
    root.addSubview(m_tips);
    m_bind = make<UIButton>(CGRect{{15, 130}, {std::max<CGFloat>(0, width - 30), 40}});
    m_bind->setAccessibilityIdentifier("bindingBtn");
    zmStyleBindButton(*m_bind);
    m_bind->setTitle(BindText("bindingAccount"));
    std::weak_ptr<KALDOLoginSuccessViewController> weak =
        std::static_pointer_cast<KALDOLoginSuccessViewController>(shared_from_this());
    m_bind->addTarget([weak](UIControl&) {
        if (auto s = weak.lock()) s->bindingAccount();
    }, UIControlEventTouchUpInside);
    root.addSubview(m_bind);
}

void KALDOLoginSuccessViewController::viewDidAppear(bool animated) {
    ParentViewController::viewDidAppear(animated);
    SignInEnvironment::current()->postEvent("bind_choose_load");
}

void KALDOLoginSuccessViewController::bindingAccount() {
    if (UINavigationController* nav = navigationController()) nav->pushViewController(make<BindingViewController>(), true);
    SignInEnvironment::current()->postEvent("bind_choose_bind");
}

// ---- the binding screen ----

BindingViewController::BindingViewController() : m_env(SignInEnvironment::current()) {
    setShouldNavigationBarHidden(false);
}

BindingViewController::~BindingViewController() { m_run.dispose(); }

std::weak_ptr<BindingViewController> BindingViewController::Weak() {
    return std::static_pointer_cast<BindingViewController>(shared_from_this());
}

void BindingViewController::viewDidLoad() {
    ParentViewController::viewDidLoad();
    UIView& root = *view();
    root.setBackgroundColor(BindHex("FFFFFF"));
    setTitle(BindText("bindingAccount"));
    std::weak_ptr<BindingViewController> weak = Weak();
    auto self = std::static_pointer_cast<BindingViewController>(shared_from_this());
    const CGFloat width = root.bounds().size.width, w = std::max<CGFloat>(0, width - 60);
    auto field = [&](const char* id, const char* placeholder, CGFloat y) {
        auto f = make<UITextField>(CGRect{{30, y}, {w, 44}});
        f->setAccessibilityIdentifier(id);
        f->setBackgroundColor(BindHex("F0F2F6"));
        f->setDelegate(self);
        f->setLeftView(make<UIView>(CGRect{{0, 0}, {15, 1}}));
        f->setLeftViewMode(UITextFieldViewMode::Always);
        f->layer()->setCornerRadius(20);
        f->setClipsToBounds(true);
        TextAttributes a;
        a.foregroundColor = BindHex("BBBEC3");
        a.font = f->font();
        f->setAttributedPlaceholder(NSAttributedString(BindText(placeholder), a));
        f->addTarget([weak](UIControl&) {
            if (auto s = weak.lock()) s->whenTextChange();
        }, UIControlEventEditingChanged);
        root.addSubview(f);
        return f;
    };
    m_user = field("userIDTextField", "publicUserHolder", 40);
    m_pwd = field("pwdTextField", "Password", 100);
    m_pwd->setSecureTextEntry(true);
    m_binding = make<UIButton>(CGRect{{30, 184}, {w, 45}});
    m_binding->setAccessibilityIdentifier("btnBinding");
    zmStyleBindButton(*m_binding);
    m_binding->setTitle(BindText("binding"));
    m_binding->addTarget([weak](UIControl&) {
        if (auto s = weak.lock()) s->bindingAccount();
    }, UIControlEventTouchUpInside);
    root.addSubview(m_binding);
    m_forget = make<UIButton>();
    m_forget->setAccessibilityIdentifier("btnForget");
    m_forget->setTitle(BindText("forgetpwd"));
    m_forget->setTitleColor(BindHex("369BFF"), UIControlState::Normal);
    m_forget->sizeToFit();
    m_forget->setFrame({{30, 249}, m_forget->frame().size});
    m_forget->addTarget([weak](UIControl&) {
        if (auto s = weak.lock()) s->forgetAccount();
    }, UIControlEventTouchUpInside);
    root.addSubview(m_forget);
    auto tap = make<UITapGestureRecognizer>([weak](UIGestureRecognizer&) {
        if (auto s = weak.lock()) s->hideKeyBoard();
    });
    root.addGestureRecognizer(tap);
}

void BindingViewController::viewDidAppear(bool animated) {
    ParentViewController::viewDidAppear(animated);
    m_env->postEvent("bind_load");
}

void BindingViewController::whenTextChange() {
    for (UITextField* f : {m_user.get(), m_pwd.get()}) {
        const std::string text = f->text();
        if (Utf16::length(text) <= kMaxLength) continue;
        f->setText(text.substr(0, Utf16::offsetOfIndex(text, kMaxLength)));
        f->undoManager().removeAllActions();
    }
}

void BindingViewController::hideKeyBoard() {
    if (m_user->isFirstResponder()) m_user->resignFirstResponder();
    else if (m_pwd->isFirstResponder()) m_pwd->resignFirstResponder();
}

void BindingViewController::forgetAccount() {
    m_env->pushForgetPassword();
    m_env->postEvent("bind_forget");
}

void BindingViewController::Alert(const std::string& message) {
    auto alert = UIAlertController::alertControllerWithTitle(BindText("AlertViewTitleInfo"), message, UIAlertControllerStyle::Alert);
    alert->addAction(UIAlertAction::actionWithTitle(BindText("iknow"), UIAlertActionStyle::Cancel));
    presentViewController(alert, true);
}

void BindingViewController::bindingAccount() {
    view()->endEditing(true);
    m_env->postEvent("bind_bind");
    if (m_running) return;  // one run at a time
    if (!m_env->isEnableInterNet()) {
        messageBox("noInternetTip");
        return;
    }
    const std::string user = m_user->text(), password = m_pwd->text();
    if (user.empty()) {
        Alert(BindText("UserNameEmptyMsg"));
        return;
    }
    if (Utf16::length(password) <= 3) {
        Alert(BindText(password.empty() ? "PasswordEmptyMsg" : "pwdLengthTip"));
        return;
    }
    ZMAppHUD::showBusyHUD(nullptr, BindText("bind"));
    m_running = true;
    SignInEnvironment& env = *m_env;
    const Scheduler lane = Scheduler::background(QoS::Background);
    auto E = env.requestEntranceConfig().publish();
    auto A = env.fetchServerAddr().publish();
    auto L = env.loginWithUserName(user, password, true).publish();
    auto LF = env.fetchLocalFeature().subscribeOn(lane).publish();
    auto NF = env.fetchNetFeature().subscribeOn(lane).publish();
    auto PA = env.fetchRegisterPaasAuthInfo().publish();
    auto PL = env.loginPaas(true, false).publish();
    m_run = CompositeDisposable();
    CompositeDisposable D = m_run;
    std::weak_ptr<BindingViewController> weak = Weak();
    std::shared_ptr<SignInEnvironment> envRef = m_env;

    // Connects a stage on the main thread, not at all once the run is over.
    auto connect = [D](auto connection) {
        BindOnMain([D, connection] {
            if (!D.isDisposed()) D.add(connection.connect());
        });
    };
    // The run ends once: its connections go, then the result on the main thread.
    auto finish = [D, weak](std::optional<Error> error) {
        BindOnMain([D, weak, error] {
            if (D.isDisposed()) return;
            D.dispose();
            if (auto s = weak.lock()) s->onbindingAccountResult(!error, error ? &*error : nullptr);
        });
    };
    auto fail = [finish](const Error& e) { finish(e); };

    D.add(E.signal().subscribe(nullptr, fail, [=] { connect(A); }));
    D.add(A.signal().subscribe(nullptr, fail, [=] { connect(L); }));
    D.add(L.signal().subscribe(nullptr, fail, [=] { connect(LF); }));
    // The local features are not needed to bind: their failure lets the run go on.
    D.add(LF.signal().subscribe(
        nullptr,
        [=](const Error& e) {
            ZMLogWarn("binding: the local features failed (%s); going on", e.localizedDescription().c_str());
            connect(NF);
        },
        [=] { connect(NF); }));
    D.add(NF.signal().subscribe(nullptr, fail, [=] {
        BindOnMain([=] {
            if (D.isDisposed()) return;
            if (envRef->isSupportZBPLogin()) connect(PA);
            else finish(std::nullopt);
        });
    }));
    D.add(PA.signal().subscribe(nullptr, fail, [=] { connect(PL); }));
    D.add(PL.signal().subscribe(
        [weak](const uint64_t& v) {
            if (v != kAccountOnlineElsewhere) return;
            BindOnMain([weak] {
                if (auto s = weak.lock()) s->ShowForceLoginPrompt();
            });
        },
        fail, [=] { finish(std::nullopt); }));
    D.add(E.connect());
}

void BindingViewController::ShowForceLoginPrompt() {
    if (!m_running) return;
    std::weak_ptr<BindingViewController> weak = Weak();
    m_forceAlert = UIAlertController::alertControllerWithTitle(
        BindText("AlertViewTitleInfo"), BindFormatted("forceLoginTips", m_user->text()), UIAlertControllerStyle::Alert);
    m_forceAlert->addAction(UIAlertAction::actionWithTitle(BindText("Cancel"), UIAlertActionStyle::Cancel, [weak](UIAlertAction&) {
        auto s = weak.lock();
        if (!s) return;
        s->m_run.dispose();
        s->m_running = false;
    }));
    m_forceAlert->addAction(
        UIAlertAction::actionWithTitle(BindText("continueLogin"), UIAlertActionStyle::Default, [weak](UIAlertAction&) {
            auto s = weak.lock();
            if (!s || s->m_run.isDisposed()) return;
            ZMAppHUD::showBusyHUD(nullptr, BindText("bind"));
            // Its own end is not awaited: the waiting platform login completes once the account
            // is online here.
            s->m_run.add(s->m_env->loginPaas(true, true).subscribe(nullptr, [](const Error&) {}, nullptr));
        }));
    presentViewController(m_forceAlert, true);
    ZMAppHUD::stopBusyHUD();
}

void BindingViewController::onbindingAccountResult(bool bAccess, const Error* error) {
    stopAnyLoading();
    if (!bAccess) {
        m_running = false;
        const std::string text = error ? error->localizedDescription() : std::string();
        Alert(text.empty() ? BindText("errorlogin") : text);
        return;
    }
    std::weak_ptr<BindingViewController> weak = Weak();
    BindingHooks::current().queryUserInfo([weak](std::shared_ptr<tagUserInfoObj> info) {
        BindOnMain([weak, info] {
            if (auto s = weak.lock()) s->Bind(info);
        });
    });
}

void BindingViewController::Bind(const std::shared_ptr<tagUserInfoObj>& info) {
    if (!info) {
        // No user id, nothing to bind to.
        m_running = false;
        stopAnyLoading();
        Alert(BindText("errorlogin"));
        return;
    }
    if (std::shared_ptr<ZMLoginServerInfo> record = m_env->currentInfo()) {
        record->lastUserName = m_user->text();
        record->lastPwd = m_pwd->text();
    }
    m_env->loginInfoDidChange();
    const BindInfoObj bind = BindingHooks::current().bindInfo();
    std::weak_ptr<BindingViewController> weak = Weak();
    BindingHooks::current().bindUser(info->userId, bind.bindingOpenId, bind.type, bind.bindingToken,
                                     [weak](std::shared_ptr<tagRespondInfoObj> answer) {
                                         BindOnMain([weak, answer] {
                                             if (auto s = weak.lock()) s->Bound(answer);
                                         });
                                     });
}

void BindingViewController::Bound(const std::shared_ptr<tagRespondInfoObj>& answer) {
    stopAnyLoading();
    m_running = false;
    if (answer && answer->nCode == -1) return;
    if (!answer) {
        // No answer (timed out, or never sent): nothing was bound, so no confirmation.
        Alert(BindText("NetworkAbnormalMsg"));
        return;
    }
    std::shared_ptr<UINavigationController> nav;
    if (UINavigationController* n = navigationController())
        nav = std::static_pointer_cast<UINavigationController>(n->shared_from_this());
    if (!nav) return;
    const auto& stack = nav->viewControllers();
    if (stack.size() > 1) nav->popToViewController(stack[1].get(), false);
    auto confirmation = make<BindSuccessViewController>();
    confirmation->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
    UIViewController* host = nav->topViewController();
    if (host) host->presentViewController(confirmation, true);
}

// ---- the confirmation ----

BindSuccessViewController::BindSuccessViewController() : m_env(SignInEnvironment::current()) {
    setShouldNavigationBarHidden(true);
}

void BindSuccessViewController::viewWillAppear(bool animated) {
    ParentViewController::viewWillAppear(animated);
    m_env->postEvent("bind_ok_load");
}

void BindSuccessViewController::viewDidLoad() {
    ParentViewController::viewDidLoad();
    UIView& root = *view();
    root.setBackgroundColor(BindHex("FFFFFF"));
    const CGFloat width = root.bounds().size.width;
    auto header = make<UIView>(CGRect{{0, 0}, {width, 160}});
    header->setBackgroundColor(UIColor(22.0 / 255, 183.0 / 255, 120.0 / 255, 1));
    root.addSubview(header);
    m_gou = make<UIImageView>(UIImage::imageNamed("regist_success_icon"));
    m_gou->setAccessibilityIdentifier("gouImg");
    const CGSize icon = m_gou->intrinsicContentSize();
    const CGFloat iw = std::max<CGFloat>(0, icon.width), ih = std::max<CGFloat>(0, icon.height);
    m_gou->setFrame({{(width - iw) / 2, 40}, {iw, ih}});
    header->addSubview(m_gou);
    m_bindLab = make<UILabel>(CGRect{{0, 40 + ih + 20}, {width, 20}});
    m_bindLab->setAccessibilityIdentifier("bindLab");
    m_bindLab->setText(BindText("bindingSuccess"));
    m_bindLab->setTextColor(UIColor::whiteColor());
    m_bindLab->setFont(UIFont::boldSystemFontOfSize(14));
    m_bindLab->setTextAlignment(NSTextAlignment::Center);
    header->addSubview(m_bindLab);
    m_tipsLab = make<UILabel>(CGRect{{15, 180}, {std::max<CGFloat>(0, width - 30), 40}});
    m_tipsLab->setAccessibilityIdentifier("tipsLab");
    m_tipsLab->setNumberOfLines(0);
    m_tipsLab->setTextAlignment(NSTextAlignment::Center);
    m_tipsLab->setTextColor(BindHex("28282D"));
    const uint64_t type = BindingHooks::current().bindInfo().type;
    m_tipsLab->setText(type == BindInfoObj::kTypeWeChat ? BindText("bindingWechatSuccessTips")
                       : type == BindInfoObj::kTypeQQ   ? BindText("bindingQQSuccessTips")
                                                        : std::string());
    root.addSubview(m_tipsLab);
    m_iKnow = make<UIButton>(CGRect{{15, 240}, {std::max<CGFloat>(0, width - 30), 40}});
    m_iKnow->setAccessibilityIdentifier("iKnowBtn");
    zmStyleBindButton(*m_iKnow);
    m_iKnow->setTitle(BindText("iknow"));
    std::weak_ptr<BindSuccessViewController> weak = std::static_pointer_cast<BindSuccessViewController>(shared_from_this());
    m_iKnow->addTarget([weak](UIControl&) {
        if (auto s = weak.lock()) s->userLogin();
    }, UIControlEventTouchUpInside);
    root.addSubview(m_iKnow);
}

void BindSuccessViewController::userLogin() {
    std::shared_ptr<SignInEnvironment> env = m_env;
    dismissViewController(true, [env] { env->showMainTabBar(); });
}
