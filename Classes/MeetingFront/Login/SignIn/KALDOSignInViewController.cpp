#include "Classes/MeetingFront/Login/SignIn/KALDOSignInViewController.h"

#include <algorithm>
#include <utility>

#include "Classes/Base/ZMAppHUD.h"
#include "Classes/MeetingFront/Register/RegisterViewController.h"
#include "Classes/Utils/Category/ZMError.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/GlobalMethods/GlobalMethods.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Utf16.h"
#include "platform/router/URLRouter.h"
#include "platform/uikit/Gestures.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;
using rx::Signal;
using rx::Unit;

// ---- the text rules ----

bool signinrules::accountAccepts(const std::string& replacement) {
    const std::string nineKey = kNineKeySymbols;
    if (!replacement.empty() && nineKey.find(replacement) != std::string::npos) return true;
    if (replacement.find('\0') != std::string::npos) return false;
    return !zmext::stringContainsEmoji(replacement);
}

bool signinrules::digitsAccepts(const std::string& replacement) {
    return std::all_of(replacement.begin(), replacement.end(), [](char c) { return c >= '0' && c <= '9'; });
}

namespace {

std::string SignInText(const std::string& key) { return ZMCommonString::getCommonStringByKey(key); }

// The text of key with its one placeholder ("%@", "%d" or "%s") replaced by value.
std::string SignInFormatted(const std::string& key, const std::string& value) {
    std::string text = SignInText(key);
    for (const char* mark : {"%@", "%d", "%s"}) {
        const size_t at = text.find(mark);
        if (at != std::string::npos) return text.replace(at, 2, value);
    }
    return text + " " + value;
}

UIImageRef SignInStretchable(const std::string& name) {
    UIImageRef image = UIImage::imageNamed(name);
    if (!image) return nullptr;
    const CGSize s = image->size();
    const CGFloat v = s.height > 1 ? (s.height - 1) / 2 : 0, h = s.width > 1 ? (s.width - 1) / 2 : 0;
    return image->resizableImageWithCapInsets({v, h, v, h}, UIImageResizingMode::Stretch);
}

UIColor SignInHex(const char* hex) { return zmext::zm_rgbByHexString(hex); }

std::string SignInCutUnits(const std::string& text, size_t max) {
    if (Utf16::length(text) <= max) return text;
    return text.substr(0, Utf16::offsetOfIndex(text, max));
}

std::string SignInCutComposed(const std::string& text, size_t max) {
    if (Utf16::length(text) <= max) return text;
    const Utf16Range seq = Utf16::rangeOfComposedCharacterSequence(text, max);
    return text.substr(0, Utf16::offsetOfIndex(text, seq.location));
}

void SignInMainWindowKey() {
    if (UIWindow* w = ZMAppHUD::mainWindow()) w->makeKeyAndVisible();
}

}  // namespace

void KALDOSignInViewController::registerClasses() {
    ClassRegistry& classes = ClassRegistry::shared();
    if (!classes.has("KALDOSignInViewModel")) classes.add<KALDOSignInViewModel>("KALDOSignInViewModel");
    if (!classes.has("KALDOSignInViewController")) classes.add<KALDOSignInViewController>("KALDOSignInViewController");
}

KALDOSignInViewController::KALDOSignInViewController() {
    setShouldStatusbarHidden(false);
    setShouldNavigationBarHidden(false);
}

KALDOSignInViewController::~KALDOSignInViewController() {
    m_bindings.dispose();
    m_timer.cancel();
}

SignInEnvironment& KALDOSignInViewController::Env() const {
    auto vm = signInViewModel();
    return vm ? vm->environment() : *SignInEnvironment::current();
}

std::vector<std::string> KALDOSignInViewController::navigationTitles() const {
    if (Env().bPublicLogin() && Env().isStandardEdition()) return {SignInText("LoginAccount"), SignInText("LoginVerificationCode")};
    return {SignInText("LoginAccount")};
}

// ---- views ----

void KALDOSignInViewController::BuildViews() {
    UIView& root = *view();
    root.setBackgroundColor(UIColor::whiteColor());
    auto self = std::static_pointer_cast<KALDOSignInViewController>(shared_from_this());
    std::weak_ptr<KALDOSignInViewController> weak = self;

    // The mode tabs.
    const CGFloat screenWidth = UIScreen::mainScreen().bounds().size.width;
    const CGFloat width = screenWidth - (ZMCommonString::instance().isEnglishLanguage() ? 104 : 120);
    m_titleView = ZMNavigationTitleView::initWithTitles(navigationTitles(), CGRectMake(0, 0, width, 40), false, [weak](long i) {
        if (auto s = weak.lock()) s->SelectMode(i);
    });
    m_titleView->setAccessibilityIdentifier("titleView");
    m_titleView->setButtonTitleColor(SignInHex("ADB0B5"), UIControlState::Normal);
    m_titleView->setButtonTitleColor(SignInHex("28282d"), UIControlState::Selected);
    navigationItem().setTitleView(m_titleView);
    auto settings = std::make_shared<UIBarButtonItem>(UIImage::imageNamed("Setting"), UIBarButtonItemStyle::Plain, [weak] {
        if (auto s = weak.lock()) s->go2Setting();
    });
    settings->accessibilityIdentifier = "go2Setting";
    navigationItem().setRightBarButtonItem(settings);
    auto back = std::make_shared<UIBarButtonItem>(UIImage::imageNamed("BackArrow"), UIBarButtonItemStyle::Plain, [weak] {
        if (auto s = weak.lock()) s->go2LoginSelect();
    });
    back->accessibilityIdentifier = "go2LoginSelect";
    navigationItem().setLeftBarButtonItem(back);

    auto container = [&](const char* id) {
        auto v = make<UIView>();
        v->setAccessibilityIdentifier(id);
        root.addSubview(v);
        return v;
    };
    m_accountView = container("accountView");
    m_codeView = container("codeView");
    m_codeView->setHidden(true);

    auto field = [&](UIView& parent, const char* id, const std::string& placeholder) {
        auto f = make<UITextField>();
        f->setAccessibilityIdentifier(id);
        f->setClipsToBounds(true);
        f->setBackgroundColor(SignInHex("F0F2F6"));
        f->setLeftView(make<UIView>(CGRect{{0, 0}, {15, 1}}));
        f->setLeftViewMode(UITextFieldViewMode::Always);
        f->setDelegate(self);
        TextAttributes a;
        a.foregroundColor = SignInHex("BBBEC3");
        a.font = f->font();
        f->setAttributedPlaceholder(NSAttributedString(placeholder, a));
        f->addTarget([weak](UIControl&) {
            if (auto s = weak.lock()) s->textChange();
        }, UIControlEventEditingChanged);
        parent.addSubview(f);
        return f;
    };
    m_userID = field(*m_accountView, "userIDTextField",
                     SignInText(Env().bPublicLogin() ? "publicUserHolder" : "privateUserHolder"));
    m_userID->layer()->setCornerRadius(20);
    m_pwd = field(*m_accountView, "pwdTextField", SignInText("Password"));
    m_pwd->layer()->setCornerRadius(20);
    m_pwd->setSecureTextEntry(true);
    m_phoneView = make<UIView>();
    m_phoneView->setAccessibilityIdentifier("phoneNumberView");
    m_phoneView->layer()->setCornerRadius(20);
    m_phoneView->setClipsToBounds(true);
    m_phoneView->setBackgroundColor(SignInHex("F0F2F6"));
    m_codeView->addSubview(m_phoneView);
    m_phone = field(*m_phoneView, "phoneNumberTextField", SignInText("InputPhoneNumberTip"));
    m_phone->setKeyboardType(UIKeyboardType::NumberPad);
    m_code = field(*m_codeView, "codeTextField", SignInText("InputVerificationCodeTip"));
    m_code->layer()->setCornerRadius(20);
    m_code->setKeyboardType(UIKeyboardType::NumberPad);

    auto button = [&](UIView& parent, const char* id, const std::string& title) {
        auto b = make<UIButton>();
        b->setAccessibilityIdentifier(id);
        b->setTitle(title);
        parent.addSubview(b);
        return b;
    };
    m_codeBtn = button(*m_codeView, "codeButton", SignInText("GetVerificationCode"));
    m_codeBtn->setTitleColor(SignInHex("369BFF"), UIControlState::Normal);
    m_loginBtn = button(root, "loginButton", SignInText("login"));
    m_loginBtn->setBackgroundImage(SignInStretchable("login_btn"), UIControlState::Normal);
    m_loginBtn->setBackgroundImage(SignInStretchable("login_btn_pressed"), UIControlState::Highlighted);
    m_loginBtn->setTitleColor(SignInHex("FFFFFF"), UIControlState::Normal);
    m_loginBtn->setTitleColor(SignInHex("93C6FF"), UIControlState::Disabled);
    m_loginBtn->layer()->setShadowRadius(8);
    m_loginBtn->layer()->setShadowColor(SignInHex("2886FF"));
    m_loginBtn->layer()->setShadowOffset({0, 7});
    m_loginBtn->layer()->setShadowOpacity(0.44);
    m_forgetBtn = button(root, "forgetAccountBtn", SignInText("forgetpwd"));
    m_forgetBtn->setTitleColor(SignInHex("369BFF"), UIControlState::Normal);
    m_registerBtn = button(root, "registerBtn", SignInText("Register"));
    m_registerBtn->setTitleColor(SignInHex("369BFF"), UIControlState::Normal);

    m_thirdPartyLabel = make<UILabel>();
    m_thirdPartyLabel->setAccessibilityIdentifier("thirdPartyLabel");
    m_thirdPartyLabel->setText(SignInText("otherLogin"));
    root.addSubview(m_thirdPartyLabel);
    m_leftLine = make<UIView>();
    m_rightLine = make<UIView>();
    root.addSubview(m_leftLine);
    root.addSubview(m_rightLine);
    m_qqBtn = button(root, "qqLoginBtn", "");
    m_qqBtn->setImage(UIImage::imageNamed("login_qq"), UIControlState::Normal);
    m_wechatBtn = button(root, "wechatLoginBtn", "");
    m_wechatBtn->setImage(UIImage::imageNamed("login_wechat"), UIControlState::Normal);

    auto tap = make<UITapGestureRecognizer>([weak](UIGestureRecognizer&) {
        if (auto s = weak.lock()) s->hideKeyBoard();
    });
    root.addGestureRecognizer(tap);
}

void KALDOSignInViewController::LayoutViews() {
    const CGRect b = view()->bounds();
    const CGFloat side = 30, w = std::max<CGFloat>(0, b.size.width - 2 * side), h = 44;
    const CGFloat top = 110;
    m_accountView->setFrame({{side, top}, {w, 2 * h + 16}});
    m_userID->setFrame({{0, 0}, {w, h}});
    m_pwd->setFrame({{0, h + 16}, {w, h}});
    m_codeView->setFrame({{side, top}, {w, 2 * h + 16}});
    m_phoneView->setFrame({{0, 0}, {w, h}});
    m_phone->setFrame({{0, 0}, {w - 110, h}});
    m_codeBtn->setFrame({{w - 110, 0}, {110, h}});
    m_code->setFrame({{0, h + 16}, {w, h}});
    CGFloat y = top + 2 * h + 16 + 40;
    m_loginBtn->setFrame({{side, y}, {w, 45}});
    y += 45 + 20;
    m_forgetBtn->sizeToFit();
    m_registerBtn->sizeToFit();
    const CGSize fs = m_forgetBtn->frame().size, rs = m_registerBtn->frame().size;
    m_forgetBtn->setFrame({{side, y}, fs});
    m_registerBtn->setFrame({{side + w - rs.width, y}, rs});
    const CGFloat bottom = b.size.height - 60;
    m_thirdPartyLabel->sizeToFit();
    const CGSize ls = m_thirdPartyLabel->frame().size;
    m_thirdPartyLabel->setFrame({{(b.size.width - ls.width) / 2, bottom - 60}, ls});
    m_leftLine->setFrame({{side, bottom - 60 + ls.height / 2}, {60, 1}});
    m_rightLine->setFrame({{b.size.width - side - 60, bottom - 60 + ls.height / 2}, {60, 1}});
    m_qqBtn->setFrame({{b.size.width / 2 - 60, bottom - 20}, {40, 40}});
    m_wechatBtn->setFrame({{b.size.width / 2 + 20, bottom - 20}, {40, 40}});
}

void KALDOSignInViewController::viewDidLoad() {
    ZMViewController::viewDidLoad();
    BuildViews();
    updateThirdLoginIcon();
    LayoutViews();
}

void KALDOSignInViewController::SelectMode(long index) {
    if (auto vm = signInViewModel()) vm->type = index;
    m_accountView->setHidden(index != 0);
    m_codeView->setHidden(index == 0);
    view()->endEditing(true);
}

void KALDOSignInViewController::updateThirdLoginIcon() {
    // The social sign-in stays hidden; its buttons are bound all the same.
    for (UIView* v : {static_cast<UIView*>(m_thirdPartyLabel.get()), m_leftLine.get(), m_rightLine.get(),
                      static_cast<UIView*>(m_qqBtn.get()), static_cast<UIView*>(m_wechatBtn.get())})
        v->setHidden(true);
}

void KALDOSignInViewController::ApplyServer() {
    SignInEnvironment& env = Env();
    TextAttributes a;
    a.foregroundColor = SignInHex("BBBEC3");
    a.font = m_userID->font();
    m_userID->setAttributedPlaceholder(
        NSAttributedString(SignInText(env.bPublicLogin() ? "publicUserHolder" : "privateUserHolder"), a));
    const bool links = env.bPublicLogin() && env.isStandardEdition();
    m_forgetBtn->setHidden(!links);
    m_registerBtn->setHidden(!links);
    updateThirdLoginIcon();
    if (m_titleView) {
        m_titleView->updateTitles(navigationTitles());
        m_titleView->updateSelectedTitleView(0);
        // A rebuild selects the first title without telling: the mode follows it.
        SelectMode(0);
    }
}

// ---- bindings ----

void KALDOSignInViewController::bindViewModel() {
    ZMViewController::bindViewModel();
    auto vm = signInViewModel();
    if (!vm) return;
    std::weak_ptr<KALDOSignInViewController> weak = std::static_pointer_cast<KALDOSignInViewController>(shared_from_this());
    SignInEnvironment& env = Env();

    // The kept account fills the form.
    m_userID->setText(env.lastUserName());
    m_pwd->setText(env.lastPwd());
    vm->userID = m_userID->text();
    vm->password = m_pwd->text();

    // The busy overlay follows every sign-in.
    m_bindings.add(Signal<bool>::merge({vm->loginCommand()->executing().skip(1), vm->qqLoginCommand()->executing().skip(1),
                                        vm->wechatLoginCommand()->executing().skip(1)})
                       .subscribe([weak](const bool& on) {
                           auto self = weak.lock();
                           if (!self) return;
                           self->view()->endEditing(true);
                           if (on) ZMAppHUD::showBusyHUD(nullptr, SignInText("v2_Logining"));
                           else self->stopAnyLoading();
                       }));
    m_loginBtn->addTarget([weak](UIControl&) {
        auto self = weak.lock();
        if (auto vm = self ? self->signInViewModel() : nullptr) vm->loginCommand()->execute(Unit());
    }, UIControlEventTouchUpInside);
    m_bindings.add(vm->enableLoginSignal().subscribe([weak](const bool& on) {
        if (auto self = weak.lock()) self->m_loginBtn->setEnabled(on);
    }));
    // The platform login's "online elsewhere", of any sign-in (a social one must not be left
    // waiting behind the busy overlay either).
    auto conflicts = Signal<uint64_t>::merge({vm->loginCommand()->executionSignals().switchToLatest(),
                                              vm->qqLoginCommand()->executionSignals().switchToLatest(),
                                              vm->wechatLoginCommand()->executionSignals().switchToLatest()});
    m_bindings.add(conflicts.deliverOnMainThread().subscribe([weak](const uint64_t& v) {
        auto self = weak.lock();
        if (self && v == KALDOSignInViewModel::kAccountOnlineElsewhere) self->showForceLoginPrompt();
    }));
    m_registerBtn->addTarget([weak](UIControl&) {
        if (auto self = weak.lock()) self->go2Register();
    }, UIControlEventTouchUpInside);
    m_bindings.add(vm->enabledCodeSignal().subscribe([weak](const bool& on) {
        if (auto self = weak.lock()) self->setCodeButtonEnable(on);
    }));
    m_codeBtn->addTarget([weak](UIControl&) {
        auto self = weak.lock();
        auto vm = self ? self->signInViewModel() : nullptr;
        if (!vm) return;
        vm->obtainVerificationCodeCommand()->execute(Unit()).subscribe(nullptr, nullptr, [weak] {
            auto self = weak.lock();
            if (!self) return;
            ZMAppHUD::stopBusyHUD();
            ZMAppHUD::showHUDAddTo(nullptr, SignInText("CodeSendSuccess"));
            if (auto vm = self->signInViewModel()) vm->isCountDown = true;
            self->startVerificationTimer();
        });
    }, UIControlEventTouchUpInside);
    m_bindings.add(vm->obtainVerificationCodeCommand()->executing().skip(1).subscribe([weak](const bool& on) {
        auto self = weak.lock();
        if (!self) return;
        self->view()->endEditing(true);
        if (on) {
            self->m_codeBtn->setEnabled(false);
            ZMAppHUD::showBusyHUD();
        }
    }));
    m_bindings.add(vm->obtainVerificationCodeCommand()->errors().subscribe([weak](const Error& e) {
        auto self = weak.lock();
        if (!self) return;
        self->setCodeButtonEnable(true);
        ZMAppHUD::stopBusyHUD();
        const Value& type = e.info(ZMError::kMessageTypeKey);
        if (type.isNull()) return;
        if (type.asInt() == 2) ZMAppHUD::showHUDAddTo(nullptr, e.localizedDescription());
        else self->unboundPhoneNumberPrompt(e.localizedDescription());
    }));
    auto bindCommand = [&](UIButton& button, const auto& command) {
        std::weak_ptr<std::remove_reference_t<decltype(*command)>> weakCommand = command;
        button.addTarget([weakCommand](UIControl&) {
            if (auto c = weakCommand.lock()) c->execute(Unit());
        }, UIControlEventTouchUpInside);
        UIButton* b = &button;
        m_bindings.add(command->enabled().subscribe([b](const bool& on) { b->setEnabled(on); }));
    };
    bindCommand(*m_qqBtn, vm->qqLoginCommand());
    bindCommand(*m_wechatBtn, vm->wechatLoginCommand());
    bindCommand(*m_forgetBtn, vm->forgetAccountCommand());
    ApplyServer();
    m_bindings.add(vm->onUpdateInfo().signal().deliverOnMainThread().subscribe(
        [weak](const KALDOSignInViewModel::UpdateInfo& info) {
            auto self = weak.lock();
            if (self && info && KALDOSignInViewModel::hasNewVersion(*info)) self->popUpdateAlertWindow(*info);
        }));
}

// ---- actions ----

void KALDOSignInViewController::cancelLogin() {
    if (auto vm = signInViewModel()) vm->cancelLogin()->execute(Unit());
}

void KALDOSignInViewController::go2Setting() {
    if (auto vm = signInViewModel()) vm->go2SettingCommand()->execute(Unit());
}

void KALDOSignInViewController::go2LoginSelect() { URLRouter::globalRoutes().routeURL("/pop"); }

void KALDOSignInViewController::go2Register() {
    std::weak_ptr<KALDOSignInViewController> weak = std::static_pointer_cast<KALDOSignInViewController>(shared_from_this());
    auto page = RegisterViewController::initWithBlock(
        [weak](const std::optional<std::string>& user, const std::optional<std::string>& password) {
            auto self = weak.lock();
            if (!self) return;
            if (self->m_titleView) self->m_titleView->updateSelectedTitleView(0);
            self->SelectMode(0);
            self->m_userID->setText(user.value_or(std::string()));
            self->m_pwd->setText(password.value_or(std::string()));
            self->textChange();
            if (auto vm = self->signInViewModel()) vm->loginCommand()->execute(Unit());
        });
    if (UINavigationController* nav = navigationController()) nav->pushViewController(page, false);
}

void KALDOSignInViewController::hideKeyBoard() {
    if (m_pwd->isFirstResponder()) m_pwd->resignFirstResponder();
    else if (m_userID->isFirstResponder()) m_userID->resignFirstResponder();
}

void KALDOSignInViewController::showForceLoginPrompt() {
    auto vm = signInViewModel();
    if (!vm) return;
    const std::string account = vm->type.get() == KALDOSignInViewModel::kTypeCode ? vm->phoneNumber.get() : vm->userID.get();
    std::weak_ptr<KALDOSignInViewController> weak = std::static_pointer_cast<KALDOSignInViewController>(shared_from_this());
    m_forceAlert = UIAlertController::alertControllerWithTitle(SignInText("AlertViewTitleInfo"), SignInFormatted("forceLoginTips", account),
                                                               UIAlertControllerStyle::Alert);
    m_forceAlert->addAction(UIAlertAction::actionWithTitle(SignInText("Cancel"), UIAlertActionStyle::Cancel, [weak](UIAlertAction&) {
        if (auto s = weak.lock()) s->cancelLogin();
    }));
    m_forceAlert->addAction(
        UIAlertAction::actionWithTitle(SignInText("continueLogin"), UIAlertActionStyle::Default, [weak](UIAlertAction&) {
            auto s = weak.lock();
            auto vm = s ? s->signInViewModel() : nullptr;
            if (!vm) return;
            ZMAppHUD::showBusyHUD(nullptr, SignInText("v2_Logining"));
            vm->forceLoginCommand()->execute(Unit());
        }));
    presentViewController(m_forceAlert, true);
    ZMAppHUD::stopBusyHUD();
}

void KALDOSignInViewController::unboundPhoneNumberPrompt(const std::string& message) {
    std::weak_ptr<KALDOSignInViewController> weak = std::static_pointer_cast<KALDOSignInViewController>(shared_from_this());
    auto alert = UIAlertController::alertControllerWithTitle("", message, UIAlertControllerStyle::Alert);
    alert->addAction(UIAlertAction::actionWithTitle(SignInText("GiveUpRegister"), UIAlertActionStyle::Cancel));
    alert->addAction(UIAlertAction::actionWithTitle(SignInText("Register"), UIAlertActionStyle::Default, [weak](UIAlertAction&) {
        if (auto s = weak.lock()) s->go2Register();
    }));
    presentViewController(alert, false);
}

void KALDOSignInViewController::popUpdateAlertWindow(const Value::Dict& info) {
    auto vm = signInViewModel();
    if (!vm) return;
    auto get = [&](const char* k) -> const Value& {
        static const Value none;
        auto it = info.find(k);
        return it == info.end() ? none : it->second;
    };
    Value::Dict goOn = info;
    goOn["hasNewVersion"] = Value(false);
    std::weak_ptr<KALDOSignInViewModel> weakVM = vm;
    auto release = [weakVM, goOn] {
        if (auto vm = weakVM.lock()) vm->onUpdateInfo().sendNext(goOn);
    };
    auto cancel = [weakVM] {
        if (auto vm = weakVM.lock()) vm->cancelLogin()->execute(Unit());
    };
    if (get("flag").asInt() != 0 || !KALDOSignInViewModel::hasNewVersion(info)) {
        release();
        return;
    }
    if (!m_alertWindow) {
        m_alertWindow = make<UIWindow>(UIScreen::mainScreen().bounds());
        m_alertWindow->setRootViewController(make<UIViewController>());
    }
    m_alertWindow->makeKeyAndVisible();
    const std::string newVersion = get("newVersion").asText(), desc = get("desc").asText();
    const std::optional<std::string> url =
        get("updateUrl").type() == Value::Type::Text ? std::optional<std::string>(get("updateUrl").asText()) : std::nullopt;
    UIViewControllerRef host = m_alertWindow->rootViewController();
    if (get("optionalUpdate").asBool()) {
        GlobalMethods::optinalUpdate(host, newVersion, url, true, desc, cancel, [release] {
            SignInMainWindowKey();
            release();
        });
    } else {
        GlobalMethods::forceUpdate(host, newVersion, url, true, desc, cancel);
    }
}

// ---- the countdown ----

void KALDOSignInViewController::startVerificationTimer() {
    m_countDown = kCountdownStart;
    std::weak_ptr<KALDOSignInViewController> weak = std::static_pointer_cast<KALDOSignInViewController>(shared_from_this());
    m_timer = DispatchTimer::start(DispatchQueue::global(), 0, 1000, [weak] {
        DispatchQueue::main().async([weak] {
            if (auto self = weak.lock()) self->Tick();
        });
    });
}

void KALDOSignInViewController::Tick() {
    if (!m_timer) return;  // a tick queued before the stop
    --m_countDown;
    if (m_countDown <= 0) {
        m_codeBtn->setTitle(SignInText("GetVerificationCode"));
        stopVerificationTimer();
        setCodeButtonEnable(true);
    } else {
        m_codeBtn->setTitle(SignInFormatted("RetryVerificationCode", std::to_string(m_countDown)));
    }
    if (m_countDown == 60) m_codeBtn->setTitleColor(SignInHex("ADB0B5"), UIControlState::Normal);
    if (m_countDown == 0 && m_codeBtn->isEnabled()) m_codeBtn->setTitleColor(SignInHex("369BFF"), UIControlState::Normal);
}

void KALDOSignInViewController::stopVerificationTimer() {
    if (auto vm = signInViewModel()) vm->isCountDown = false;
    m_timer.cancel();
    m_timer = DispatchTimer();
}

void KALDOSignInViewController::setCodeButtonEnable(bool enable) {
    m_codeBtn->setEnabled(enable);
    m_codeBtn->setTitleColor(SignInHex(enable ? "369BFF" : "ADB0B5"), UIControlState::Normal);
    m_codeBtn->setTitleColor(SignInHex(enable ? "369BFF" : "ADB0B5"), UIControlState::Disabled);
}

// ---- typing ----

void KALDOSignInViewController::textChange() {
    auto vm = signInViewModel();
    auto cut = [](UITextField& f, const std::string& to) {
        if (f.markedTextRange() || to == f.text()) return;
        f.setText(to);
        f.undoManager().removeAllActions();
    };
    if (m_accountView->isHidden()) {
        cut(*m_phone, SignInCutUnits(m_phone->text(), signinrules::kPhoneMax));
        cut(*m_code, SignInCutUnits(m_code->text(), signinrules::kCodeMax));
        if (vm) {
            vm->phoneNumber = m_phone->text();
            vm->code = m_code->text();
        }
    } else {
        cut(*m_userID, SignInCutComposed(m_userID->text(), signinrules::kAccountMax));
        const size_t pwdMax = Env().bPublicLogin() ? signinrules::kPasswordPublicMax : signinrules::kPasswordPrivateMax;
        cut(*m_pwd, SignInCutUnits(m_pwd->text(), pwdMax));
        if (vm) {
            vm->userID = m_userID->text();
            vm->password = m_pwd->text();
        }
    }
}

bool KALDOSignInViewController::shouldChangeCharactersInRange(UITextField& field, Utf16Range, const std::string& replacement) {
    bool accepted = true;
    if (&field == m_userID.get()) accepted = signinrules::accountAccepts(replacement);
    else if (&field == m_phone.get() || &field == m_code.get()) accepted = signinrules::digitsAccepts(replacement);
    if (!accepted) field.undoManager().removeAllActions();
    return accepted;
}

bool KALDOSignInViewController::textFieldShouldReturn(UITextField& field) {
    if (&field == m_userID.get()) {
        m_pwd->becomeFirstResponder();
        return true;
    }
    m_pwd->resignFirstResponder();
    if (auto vm = signInViewModel()) vm->loginCommand()->execute(Unit());
    return true;
}
