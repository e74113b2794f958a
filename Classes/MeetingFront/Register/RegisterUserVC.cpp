#include "Classes/MeetingFront/Register/RegisterUserVC.h"

#include <algorithm>
#include <utility>

#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "Classes/Base/ZMAppHUD.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/MeetingFront/MeetingFrontService/ZMLoginServerInfo.h"
#include "Classes/MeetingFront/Register/RegisterTipVC.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/NetworkSettings.h"
#include "analytics/QPLAgent.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Utf16.h"
#include "platform/router/URLRouter.h"
#include "platform/uikit/Gestures.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;

namespace {

std::string RegText(const std::string& key) { return ZMCommonString::getCommonStringByKey(key); }
UIColor RegHex(const char* hex) { return zmext::zm_rgbByHexString(hex); }

bool RegIsDigit(char c) { return c >= '0' && c <= '9'; }

bool RegAllDigits(const std::string& text) { return std::all_of(text.begin(), text.end(), RegIsDigit); }

// Takes the last character (a whole UTF-8 sequence) off text.
void RegDropLast(std::string& text) {
    size_t end = text.size();
    while (end > 0) {
        --end;
        if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80) break;
    }
    text.resize(end);
}

std::string RegCut(const std::string& text, size_t max) {
    if (Utf16::length(text) <= max) return text;
    return text.substr(0, Utf16::offsetOfIndex(text, max));
}

// The origin of the service's phone pages the address discovery named, over https.
std::string RegWebHostOfService() {
    for (const auto& entry : MeetingFrontService::instance().h5AddressDict) {
        const std::string& address = entry.second;
        const size_t scheme = address.find("://");
        if (scheme == std::string::npos) continue;
        const size_t end = address.find('/', scheme + 3);
        const std::string host = address.substr(scheme + 3, end == std::string::npos ? std::string::npos : end - scheme - 3);
        if (!host.empty()) return "https://" + host;
    }
    return std::string();
}

UIImageRef RegStretchable(const std::string& name) {
    UIImageRef image = UIImage::imageNamed(name);
    if (!image) return nullptr;
    const CGSize s = image->size();
    const CGFloat v = s.height > 1 ? (s.height - 1) / 2 : 0, h = s.width > 1 ? (s.width - 1) / 2 : 0;
    return image->resizableImageWithCapInsets({v, h, v, h}, UIImageResizingMode::Stretch);
}

RegisterHooks& RegHooksSlot() {
    static RegisterHooks hooks = RegisterHooks::defaults();
    return hooks;
}

}  // namespace

// ---- hooks ----

RegisterHooks RegisterHooks::defaults() {
    RegisterHooks h;
    h.isEnableInterNet = [] { return NetworkConfigUtils::isEnableInterNet(); };
    h.queryMobileCode = [](const std::string& mobile, int32_t type, Back<tagRespondInfoObj> back) {
        return MeetingFrontManager::instance().queryMobileCodeWithRegister(mobile, type, std::move(back));
    };
    h.regUserV2 = [](const std::string& name, const std::string& company, const std::string& phone,
                     const std::string& code, Back<tagProductInfoObj> back) {
        return MeetingFrontManager::instance().regUserV2(name, company, phone, code, std::move(back));
    };
    h.setTimeOutBlock = [](std::function<void()> block) { MeetingFrontManager::instance().setTimeOutBlock(std::move(block)); };
    h.getErrorInfo = [](int32_t taskId, tagRespondErrorInfoObj* info) {
        MeetingFrontManager::instance().getErrorInfo(taskId, info);
    };
    h.postEvent = [](const std::string& event) { analytics::QPLAgent::postEvent(event); };
    h.currentInfo = [] { return MeetingFrontService::instance().currentInfo(); };
    h.loginInfoDidChange = [] { MeetingFrontService::instance().loginInfoDidChange(); };
    h.openRoute = [](const std::string& route) { return URLRouter::globalRoutes().routeURL(route); };
    h.openURL = [](const std::string& url) { UIApplication::sharedApplication().openURL(url); };
    h.webHost = [] { return RegWebHostOfService(); };
    return h;
}

RegisterHooks& RegisterHooks::current() { return RegHooksSlot(); }

void RegisterHooks::install(RegisterHooks hooks) {
    RegisterHooks d = defaults();
    RegisterHooks& h = RegHooksSlot();
    auto pick = [](auto& mine, auto& given, auto& fallback) { mine = given ? std::move(given) : std::move(fallback); };
    pick(h.isEnableInterNet, hooks.isEnableInterNet, d.isEnableInterNet);
    pick(h.queryMobileCode, hooks.queryMobileCode, d.queryMobileCode);
    pick(h.regUserV2, hooks.regUserV2, d.regUserV2);
    pick(h.setTimeOutBlock, hooks.setTimeOutBlock, d.setTimeOutBlock);
    pick(h.getErrorInfo, hooks.getErrorInfo, d.getErrorInfo);
    pick(h.postEvent, hooks.postEvent, d.postEvent);
    pick(h.currentInfo, hooks.currentInfo, d.currentInfo);
    pick(h.loginInfoDidChange, hooks.loginInfoDidChange, d.loginInfoDidChange);
    pick(h.openRoute, hooks.openRoute, d.openRoute);
    pick(h.openURL, hooks.openURL, d.openURL);
    pick(h.webHost, hooks.webHost, d.webHost);
}

// ---- rules ----

std::string RegisterUserVC::cleanedPhone(const std::string& text) {
    std::string t = text;
    size_t removed = 0;
    while (!RegAllDigits(t) && !t.empty() && removed < kMaxRemoved) {
        RegDropLast(t);
        ++removed;
    }
    if (removed == kMaxRemoved && !RegAllDigits(t)) return "0";
    if (removed > 0) return t;
    return RegCut(t, kPhoneMax);
}

std::string RegisterUserVC::cutCode(const std::string& text) { return RegCut(text, kCodeMax); }

bool RegisterUserVC::sendEnabled(const std::string& phone) { return Utf16::length(phone) >= 7; }

bool RegisterUserVC::registerEnabled(const std::string& company, const std::string& nick, const std::string& phone,
                                     const std::string& code) {
    return Utf16::length(phone) >= 6 && Utf16::length(code) >= 6 && Utf16::length(company) >= 1 &&
           Utf16::length(nick) >= 1;
}

NamedTimers& RegisterUserVC::countdownTimers() {
    // For the process: a countdown outlives its screen.
    static SerialQueue* queue = new SerialQueue(kQueueLabel, QoS::Background);
    static NamedTimers* timers = new NamedTimers(queue->queue());
    return *timers;
}

// ---- life ----

RegisterUserVC::RegisterUserVC() {
    setShouldNavigationBarHidden(false);
    setShouldStatusbarHidden(false);
}

RegisterUserVC::~RegisterUserVC() = default;

std::weak_ptr<RegisterUserVC> RegisterUserVC::Weak() {
    return std::static_pointer_cast<RegisterUserVC>(shared_from_this());
}

UITextField* RegisterUserVC::tfCompanyName() {
    if (!m_company) m_company = make<UITextField>();
    return m_company.get();
}
UITextField* RegisterUserVC::tfNickName() {
    if (!m_nick) m_nick = make<UITextField>();
    return m_nick.get();
}
UITextField* RegisterUserVC::tfMobile() {
    if (!m_mobile) m_mobile = make<UITextField>();
    return m_mobile.get();
}
UITextField* RegisterUserVC::tfPwd() {
    if (!m_pwd) m_pwd = make<UITextField>();
    return m_pwd.get();
}
UIButton* RegisterUserVC::btnSendMessage() {
    if (!m_send) m_send = make<UIButton>();
    return m_send.get();
}
UIButton* RegisterUserVC::btnRegister() {
    if (!m_register) m_register = make<UIButton>();
    return m_register.get();
}

void RegisterUserVC::viewDidLoad() {
    ParentViewController::viewDidLoad();
    std::weak_ptr<RegisterUserVC> weak = Weak();
    auto back = std::make_shared<UIBarButtonItem>(UIImage::imageNamed("BackArrow"), UIBarButtonItemStyle::Plain, [weak] {
        if (auto s = weak.lock()) s->back2UserLogin();
    });
    back->accessibilityIdentifier = "back2UserLogin";
    navigationItem().setLeftBarButtonItem(back);
    setTitle(RegText("Register"));
    BuildViews();
    LayoutViews();
}

void RegisterUserVC::viewDidAppear(bool animated) {
    ParentViewController::viewDidAppear(animated);
    RegisterHooks::current().postEvent("phone_register_load");
}

void RegisterUserVC::BuildViews() {
    UIView& root = *view();
    root.setBackgroundColor(RegHex("FFFFFF"));
    std::weak_ptr<RegisterUserVC> weak = Weak();

    auto field = [&](UITextField* f, const char* id, const char* placeholderKey, void (RegisterUserVC::*changed)()) {
        f->setAccessibilityIdentifier(id);
        f->setBackgroundColor(RegHex("F0F2F6"));
        f->setFont(UIFont::systemFontOfSize(16));
        f->setTextColor(RegHex("28282D"));
        TextAttributes a;
        a.foregroundColor = RegHex("BBBEC3");
        a.font = f->font();
        f->setAttributedPlaceholder(NSAttributedString(RegText(placeholderKey), a));
        f->setLeftView(make<UIView>(CGRect{{0, 0}, {15, 1}}));
        f->setLeftViewMode(UITextFieldViewMode::Always);
        f->layer()->setCornerRadius(20);
        f->setClipsToBounds(true);
        f->addTarget([weak, changed](UIControl&) {
            if (auto s = weak.lock()) ((*s).*changed)();
        }, UIControlEventEditingChanged);
        root.addSubview(std::static_pointer_cast<UIView>(f->shared_from_this()));
    };
    field(tfCompanyName(), "tfCompanyName", "CompanyName", &RegisterUserVC::UpdateButtons);
    field(tfNickName(), "tfNickName", "NickName", &RegisterUserVC::UpdateButtons);
    field(tfMobile(), "tfMobile", "mobileNum", &RegisterUserVC::PhoneChanged);
    tfMobile()->setKeyboardType(UIKeyboardType::NumberPad);
    field(tfPwd(), "tfPwd", "LoginPassword", &RegisterUserVC::CodeChanged);
    tfPwd()->setSecureTextEntry(true);
    tfPwd()->setKeyboardType(UIKeyboardType::NumbersAndPunctuation);

    UIButton* send = btnSendMessage();
    send->setAccessibilityIdentifier("btnSendMessage");
    send->setTitle(RegText("getPwd"));
    send->titleLabel()->setFont(UIFont::systemFontOfSize(13));
    send->setTitleColor(RegHex("3290F6"), UIControlState::Normal);
    send->setTitleColor(RegHex("ADB0B5"), UIControlState::Disabled);
    send->layer()->setCornerRadius(4);
    send->setEnabled(false);
    send->addTarget([weak](UIControl&) {
        if (auto s = weak.lock()) s->sendMessage();
    }, UIControlEventTouchUpInside);
    root.addSubview(m_send);

    UIButton* reg = btnRegister();
    reg->setAccessibilityIdentifier("btnRegister");
    reg->setTitle(RegText("Register"));
    reg->titleLabel()->setFont(UIFont::systemFontOfSize(16));
    reg->setBackgroundImage(RegStretchable("login_btn"), UIControlState::Normal);
    reg->setBackgroundImage(RegStretchable("login_btn_pressed"), UIControlState::Highlighted);
    reg->setTitleColor(RegHex("FFFFFF"), UIControlState::Normal);
    reg->setTitleColor(RegHex("93C6FF"), UIControlState::Disabled);
    reg->layer()->setShadowRadius(8);
    reg->layer()->setShadowColor(RegHex("2886FF"));
    reg->layer()->setShadowOffset({0, 7});
    reg->layer()->setShadowOpacity(0.44);
    reg->layer()->setMasksToBounds(false);
    reg->setEnabled(false);
    reg->addTarget([weak](UIControl&) {
        if (auto s = weak.lock()) s->registerUser();
    }, UIControlEventTouchUpInside);
    root.addSubview(m_register);

    m_agreementLabel = make<UILabel>();
    m_agreementLabel->setAccessibilityIdentifier("agreementLabel");
    m_agreementLabel->setText(RegText("clickAgree"));
    m_agreementLabel->setFont(UIFont::systemFontOfSize(14));
    m_agreementLabel->setTextColor(UIColor(172.0 / 255, 177.0 / 255, 183.0 / 255, 1));
    root.addSubview(m_agreementLabel);
    m_agreementBtn = make<UIButton>();
    m_agreementBtn->setAccessibilityIdentifier("agreementBtn");
    m_agreementBtn->setTitle(RegText("qvtAgreement"));
    m_agreementBtn->titleLabel()->setFont(UIFont::systemFontOfSize(14));
    m_agreementBtn->setTitleColor(UIColor(64.0 / 255, 159.0 / 255, 249.0 / 255, 1), UIControlState::Normal);
    m_agreementBtn->setTitleColor(UIColor(28.0 / 255, 102.0 / 255, 177.0 / 255, 1), UIControlState::Highlighted);
    m_agreementBtn->addTarget([weak](UIControl&) {
        if (auto s = weak.lock()) s->openAgreement();
    }, UIControlEventTouchUpInside);
    root.addSubview(m_agreementBtn);

    // A touch outside the fields puts the keyboard away.
    auto tap = make<UITapGestureRecognizer>([weak](UIGestureRecognizer&) {
        if (auto s = weak.lock()) s->touchesBegan();
    });
    tap->setCancelsTouchesInView(false);
    root.addGestureRecognizer(tap);
}

void RegisterUserVC::LayoutViews() {
    const CGFloat width = view()->bounds().size.width;
    const CGFloat inset = 15, height = 40, gap = 18;
    const CGFloat fieldWidth = std::max<CGFloat>(0, width - 2 * inset);
    CGFloat y = 30;
    for (UITextField* f : {tfCompanyName(), tfNickName(), tfMobile(), tfPwd()}) {
        f->setFrame({{inset, y}, {fieldWidth, height}});
        y += height + gap;
    }
    // Inside the phone field, its right edge 30 points in from the field's.
    const CGRect phone = tfMobile()->frame();
    const CGFloat sendWidth = 100;
    btnSendMessage()->setFrame({{phone.origin.x + phone.size.width - 30 - sendWidth, phone.origin.y}, {sendWidth, height}});
    const CGRect code = tfPwd()->frame();
    const CGFloat registerTop = code.origin.y + code.size.height + gap;
    btnRegister()->setFrame({{inset, registerTop}, {fieldWidth, height}});
    // The agreement's label and link side by side at their texts' widths: centred when they
    // fit, else the width shared in proportion.
    const CGFloat labelWidth = m_agreementLabel->intrinsicContentSize().width;
    const CGFloat linkWidth = m_agreementBtn->titleLabel()->intrinsicContentSize().width;
    const CGFloat both = labelWidth + linkWidth;
    CGFloat left = 0, lw = labelWidth, bw = linkWidth;
    if (both < width) {
        left = (width - both) / 2;
    } else if (both > 0) {
        lw = width * labelWidth / both;
        bw = width - lw;
    }
    const CGFloat agreementTop = registerTop + height + 30;
    m_agreementLabel->setFrame({{left, agreementTop}, {lw, 15}});
    m_agreementBtn->setFrame({{left + lw, agreementTop}, {bw, 15}});
}

// ---- actions ----

void RegisterUserVC::back2UserLogin() {
    if (UINavigationController* nav = navigationController()) nav->popViewController(true);
}

void RegisterUserVC::touchesBegan() { view()->endEditing(true); }

void RegisterUserVC::PhoneChanged() {
    UITextField* f = tfMobile();
    f->undoManager().disableUndoRegistration();
    const std::string text = f->text();
    const std::string cleaned = cleanedPhone(text);
    if (cleaned != text) f->setText(cleaned);
    f->undoManager().enableUndoRegistration();
    UpdateButtons();
}

void RegisterUserVC::CodeChanged() {
    UITextField* f = tfPwd();
    f->undoManager().disableUndoRegistration();
    const std::string text = f->text();
    const std::string cut = cutCode(text);
    if (cut != text) f->setText(cut);
    f->undoManager().enableUndoRegistration();
    UpdateButtons();
}

void RegisterUserVC::UpdateButtons() {
    const std::string phone = tfMobile()->text();
    if (!m_isOnRegister) btnSendMessage()->setEnabled(sendEnabled(phone));
    btnRegister()->setEnabled(registerEnabled(tfCompanyName()->text(), tfNickName()->text(), phone, tfPwd()->text()));
}

void RegisterUserVC::OfferReget() {
    UIButton* send = btnSendMessage();
    send->setTitle(RegText("reget"), UIControlState::Normal);
    send->setTitle(RegText("reget"), UIControlState::Disabled);
    m_isOnRegister = false;
    UpdateButtons();
}

void RegisterUserVC::sendMessage() {
    RegisterHooks& hooks = RegisterHooks::current();
    if (!hooks.isEnableInterNet()) {
        messageBox("noInternetTip");
        return;
    }
    m_isOnRegister = true;
    btnSendMessage()->setEnabled(false);
    std::weak_ptr<RegisterUserVC> weak = Weak();
    hooks.queryMobileCode(tfMobile()->text(), kPasswordTemplate,
                          [weak](uint32_t, std::shared_ptr<tagRespondInfoObj> answer) {
                              if (auto s = weak.lock()) s->CodeAnswered(answer);
                          });
    // The tick alone owns the counter; every change of the screen goes through the main queue
    // and is dropped once the screen has gone.
    auto counter = std::make_shared<int>(kCountdownStart);
    countdownTimers().start(kTimerName, kTickMs, true, [weak, counter] {
        if (*counter != 0) {
            const int left = *counter;
            DispatchQueue::main().async([weak, left] {
                auto s = weak.lock();
                if (s && s->m_isOnRegister) s->btnSendMessage()->setTitle(std::to_string(left) + "s", UIControlState::Disabled);
            });
            --*counter;
            return;
        }
        countdownTimers().cancel(kTimerName);
        DispatchQueue::main().async([weak] {
            if (auto s = weak.lock()) s->OfferReget();
        });
    });
    hooks.postEvent("phone_register_getpwd");
}

void RegisterUserVC::CodeAnswered(const std::shared_ptr<tagRespondInfoObj>& answer) {
    if (answer && answer->nCode == 1) {
        showTip("getPwdSuccess");
        return;
    }
    countdownTimers().cancel(kTimerName);
    // No result object (the network went between the check and the request): the countdown
    // ends all the same, so that the user can ask again.
    if (answer) showTip(answer->strMessage);
    OfferReget();
}

void RegisterUserVC::registerUser() {
    RegisterHooks& hooks = RegisterHooks::current();
    if (!hooks.isEnableInterNet()) {
        messageBox("noInternetTip");
        return;
    }
    ZMAppHUD::showBusyHUD(nullptr, RegText("registering"));
    tfMobile()->resignFirstResponder();
    tfPwd()->resignFirstResponder();
    hooks.postEvent("sign_up");
    std::weak_ptr<RegisterUserVC> weak = Weak();
    const int64_t task = hooks.regUserV2(tfNickName()->text(), tfCompanyName()->text(), tfMobile()->text(), tfPwd()->text(),
                                         [weak](uint32_t taskId, std::shared_ptr<tagProductInfoObj> answer) {
                                             if (auto s = weak.lock()) s->Registered(taskId, answer);
                                         });
    hooks.setTimeOutBlock([weak] {
        if (auto s = weak.lock()) s->RegistrationTimedOut();
    });
    // Nothing was sent (a server other than the public one): no answer and no time-out will
    // come, so the overlay must not wait for them.
    if (task == 0) RegistrationTimedOut();
}

void RegisterUserVC::Registered(uint32_t taskId, const std::shared_ptr<tagProductInfoObj>& answer) {
    stopAnyLoading();
    RegisterHooks& hooks = RegisterHooks::current();
    if (answer && answer->rep && answer->rep->nCode == 1) {
        hooks.postEvent("sign_up_ok");
        auto tip = make<RegisterTipVC>();
        tip->user = tfMobile()->text();
        tip->password = tfPwd()->text();
        tip->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
        presentViewController(tip, true);
        return;
    }
    tagRespondErrorInfoObj error;
    hooks.getErrorInfo(static_cast<int32_t>(taskId), &error);
    for (const auto& entry : error.errInfo) {
        if (entry.second.empty()) continue;
        showTip(entry.second);
        return;
    }
}

void RegisterUserVC::RegistrationTimedOut() {
    stopAnyLoading();
    showTip("NetworkAbnormalMsg");
}

void RegisterUserVC::openAgreement() {
    RegisterHooks& hooks = RegisterHooks::current();
    std::string host = hooks.webHost();
    if (host.empty()) host = kDefaultWebHost;
    hooks.openURL(host + kPrivacyPath);
}
