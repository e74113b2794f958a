#include "Classes/MeetingFront/Login/KDLoginRootViewController.h"

#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/Utils/GlobalMethods/GlobalMethods.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/AppShell.h"
#include "Classes/records/ClientConfigRecords.h"
#include "analytics/QPLAgent.h"
#include "platform/Console.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/router/URLRouter.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;

namespace {

constexpr double kButtonHeight = 45;
constexpr double kJoinBottom = 150;   // the join button's bottom above the view's bottom
constexpr double kLoginBottom = 90;   // the sign-in button's

// A button background: the named image with caps that leave one point in the middle to stretch.
UIImageRef Stretchable(const std::string& name) {
    UIImageRef image = UIImage::imageNamed(name);
    if (!image) return nullptr;
    const CGSize s = image->size();
    const CGFloat v = s.height > 1 ? (s.height - 1) / 2 : 0, h = s.width > 1 ? (s.width - 1) / 2 : 0;
    return image->resizableImageWithCapInsets({v, h, v, h}, UIImageResizingMode::Stretch);
}

}  // namespace

LoginRootHooks LoginRootHooks::defaults() {
    LoginRootHooks h;
    h.meetingStep = [] {
        std::shared_ptr<ZMLoginServerInfo> info = MeetingFrontService::instance().currentInfo();
        return info ? info->meetingStep : uint64_t(0);
    };
    h.loginWithUnregister = [] {
        LoginParamObj param;
        MeetingFrontService::instance().getCachedLoginParam(&param);
        return param.bLoginWithUnRegister;
    };
    h.handleURLLoginParam = [] {};
    h.postEvent = [](const std::string& event) { analytics::QPLAgent::postEvent(event); };
    h.openRoute = [](const std::string& route) { return URLRouter::globalRoutes().routeURL(route); };
    h.pushPrivacyHint = [] { GlobalMethods::pushPrivacyHint(); };
    return h;
}

LoginRootHooks& LoginRootHooks::current() {
    static LoginRootHooks* hooks = new LoginRootHooks(defaults());
    return *hooks;
}

void LoginRootHooks::install(LoginRootHooks hooks) {
    LoginRootHooks d = defaults();
    LoginRootHooks& c = current();
    c.meetingStep = hooks.meetingStep ? std::move(hooks.meetingStep) : std::move(d.meetingStep);
    c.loginWithUnregister = hooks.loginWithUnregister ? std::move(hooks.loginWithUnregister) : std::move(d.loginWithUnregister);
    c.handleURLLoginParam = hooks.handleURLLoginParam ? std::move(hooks.handleURLLoginParam) : std::move(d.handleURLLoginParam);
    c.postEvent = hooks.postEvent ? std::move(hooks.postEvent) : std::move(d.postEvent);
    c.openRoute = hooks.openRoute ? std::move(hooks.openRoute) : std::move(d.openRoute);
    c.pushPrivacyHint = hooks.pushPrivacyHint ? std::move(hooks.pushPrivacyHint) : std::move(d.pushPrivacyHint);
}

void KDLoginRootViewController::registerClasses() {
    ClassRegistry& classes = ClassRegistry::shared();
    if (!classes.has("KDLoginRootViewController")) classes.add<KDLoginRootViewController>("KDLoginRootViewController");
}

KDLoginRootViewController::KDLoginRootViewController() {
    setShouldStatusbarHidden(true);
    setShouldNavigationBarHidden(true);
}

void KDLoginRootViewController::BuildViews() {
    UIView& root = *view();
    root.layer()->setContents(UIImage::imageNamed(GlobalMethods::isiPhoneX() ? "login_bg_iPhoneX" : "login_bg"));
    root.setBackgroundColor(UIColor::whiteColor());

    m_logo = make<UIImageView>(UIImage::imageNamed("default_logo"));
    m_logo->setAccessibilityIdentifier("logoImageView");
    root.addSubview(m_logo);
    m_join = make<UIButton>();
    m_join->setAccessibilityIdentifier("joinMeetingBtn");
    root.addSubview(m_join);
    m_login = make<UIButton>();
    m_login->setAccessibilityIdentifier("userLoginBtn");
    root.addSubview(m_login);

    using A = NSLayoutAttribute;
    using R = NSLayoutRelation;
    auto c = [](LayoutItem a, A a1, LayoutItem b, A a2, double constant) {
        return NSLayoutConstraint::constraintWithItem(a, a1, R::Equal, b, a2, 1, constant);
    };
    UIView* v = &root;
    UIView* join = m_join.get();
    UIView* login = m_login.get();
    UIView* logo = m_logo.get();
    m_joinLeft = c(join, A::Left, v, A::Left, kInsetPhone);
    m_joinRight = c(v, A::Right, join, A::Right, kInsetPhone);
    m_loginLeft = c(login, A::Left, v, A::Left, kInsetPhone);
    m_loginRight = c(v, A::Right, login, A::Right, kInsetPhone);
    NSLayoutConstraint::activateConstraints({
        m_joinLeft, m_joinRight, m_loginLeft, m_loginRight,
        c(join, A::Height, nullptr, A::NotAnAttribute, kButtonHeight),
        c(login, A::Height, nullptr, A::NotAnAttribute, kButtonHeight),
        c(v, A::Bottom, join, A::Bottom, kJoinBottom),
        c(v, A::Bottom, login, A::Bottom, kLoginBottom),
        c(logo, A::CenterX, v, A::CenterX, 0),
        NSLayoutConstraint::constraintWithItem(logo, A::CenterY, R::Equal, v, A::CenterY, 0.6, 0),
    });
    // The right insets read from the screen's view; it keeps the frame its controller gives it.
    root.setTranslatesAutoresizingMaskIntoConstraints(true);
}

void KDLoginRootViewController::viewDidLoad() {
    ZMViewController::viewDidLoad();
    BuildViews();
    m_join->setTitle(ZMCommonString::getCommonStringByKey("joinMeeting"));
    m_join->setBackgroundImage(Stretchable("default_btn_meeting"), UIControlState::Normal);
    m_join->setBackgroundImage(Stretchable("default_btn_meeting_pressed"), UIControlState::Highlighted);
    m_join->setTitleColor(UIColor(40.0 / 255, 133.0 / 255, 1, 1));
    m_login->setTitle(ZMCommonString::getCommonStringByKey("LoginAccount"));
    m_login->setTitleColor(UIColor::whiteColor());
    m_login->setBackgroundImage(Stretchable("default_btn_account"), UIControlState::Normal);
    m_login->setBackgroundImage(Stretchable("default_btn_account_pressed"), UIControlState::Highlighted);
    if (UIDevice::currentDevice().userInterfaceIdiom() != UIUserInterfaceIdiom::Phone) {
        for (auto* inset : {m_joinLeft.get(), m_joinRight.get(), m_loginLeft.get(), m_loginRight.get()})
            inset->setConstant(kInsetPad);
    }
    std::weak_ptr<KDLoginRootViewController> weak = std::static_pointer_cast<KDLoginRootViewController>(ref());
    m_join->addTarget([weak](UIControl&) {
        if (auto self = weak.lock()) self->Entry("home_join", "/push/KALDOJoinMeetingViewModel");
    }, UIControlEventTouchUpInside);
    m_login->addTarget([weak](UIControl&) {
        if (auto self = weak.lock()) self->Entry("home_login", "/push/KALDOSignInViewModel");
    }, UIControlEventTouchUpInside);
}

void KDLoginRootViewController::viewWillAppear(bool animated) {
    ZMViewController::viewWillAppear(animated);
    if (UINavigationController* nav = navigationController()) nav->setNavigationBarHidden(true, animated);
}

void KDLoginRootViewController::viewDidAppear(bool animated) {
    ZMViewController::viewDidAppear(animated);
    LoginRootHooks& h = LoginRootHooks::current();
    h.postEvent("home_load");
    autoSignUp();
}

void KDLoginRootViewController::Entry(const char* event, const char* route) {
    LoginRootHooks& h = LoginRootHooks::current();
    h.pushPrivacyHint();  // the notice does not stop the entry
    h.postEvent(event);
    h.openRoute(route);
}

void KDLoginRootViewController::autoSignUp() {
    LoginRootHooks& h = LoginRootHooks::current();
    std::shared_ptr<AppDelegateFlags> flags = AppDelegateFlags::shared();
    if (flags && (flags->openWithUrl || flags->openByLink)) h.handleURLLoginParam();
    const uint64_t step = h.meetingStep();
    if (step == 0) return;
    if (h.loginWithUnregister() && step >= 2)
        h.openRoute("/push/KALDOJoinMeetingViewModel");
    else
        h.openRoute("/push/KALDOSignInViewModel");
}
