#include "Classes/MeetingFront/Register/RegisterTipVC.h"

#include <algorithm>

#include "Classes/MeetingFront/MeetingFrontService/ZMLoginServerInfo.h"
#include "Classes/MeetingFront/Register/RegisterUserVC.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"

using namespace zmplatform;

namespace {

UIImageRef TipStretchable(const std::string& name) {
    UIImageRef image = UIImage::imageNamed(name);
    if (!image) return nullptr;
    const CGSize s = image->size();
    const CGFloat v = s.height > 1 ? (s.height - 1) / 2 : 0, h = s.width > 1 ? (s.width - 1) / 2 : 0;
    return image->resizableImageWithCapInsets({v, h, v, h}, UIImageResizingMode::Stretch);
}

}  // namespace

RegisterTipVC::RegisterTipVC() { setShouldNavigationBarHidden(true); }

UIButton* RegisterTipVC::btnStart() {
    if (!m_start) m_start = make<UIButton>();
    return m_start.get();
}

void RegisterTipVC::viewDidLoad() {
    ParentViewController::viewDidLoad();
    UIView& root = *view();
    root.setBackgroundColor(zmext::zm_rgbByHexString("FFFFFF"));
    const CGFloat width = root.bounds().size.width;
    m_header = make<UIView>(CGRect{{0, 0}, {width, 160}});
    m_header->setAccessibilityIdentifier("headerView");
    m_header->setBackgroundColor(UIColor(22.0 / 255, 183.0 / 255, 120.0 / 255, 1));
    root.addSubview(m_header);
    m_icon = make<UIImageView>(UIImage::imageNamed("regist_success_icon"));
    m_icon->setAccessibilityIdentifier("iconView");
    const CGSize iconSize = m_icon->intrinsicContentSize();
    const CGFloat iw = std::max<CGFloat>(0, iconSize.width), ih = std::max<CGFloat>(0, iconSize.height);
    m_icon->setFrame({{(width - iw) / 2, 40}, {iw, ih}});
    m_header->addSubview(m_icon);
    m_label = make<UILabel>(CGRect{{0, 40 + ih + 20}, {width, 20}});
    m_label->setAccessibilityIdentifier("successLabel");
    m_label->setText(ZMCommonString::getCommonStringByKey("registerSuccess_"));
    m_label->setTextColor(UIColor::whiteColor());
    m_label->setFont(UIFont::boldSystemFontOfSize(14));
    m_label->setTextAlignment(NSTextAlignment::Center);
    m_header->addSubview(m_label);

    UIButton* start = btnStart();
    start->setAccessibilityIdentifier("btnStart");
    start->setTitle(ZMCommonString::getCommonStringByKey("startUse"));
    start->titleLabel()->setFont(UIFont::systemFontOfSize(16));
    start->setBackgroundImage(TipStretchable("login_btn"), UIControlState::Normal);
    start->setBackgroundImage(TipStretchable("login_btn_pressed"), UIControlState::Highlighted);
    start->setTitleColor(zmext::zm_rgbByHexString("FFFFFF"), UIControlState::Normal);
    start->setTitleColor(zmext::zm_rgbByHexString("93C6FF"), UIControlState::Disabled);
    start->layer()->setShadowRadius(8);
    start->layer()->setShadowColor(zmext::zm_rgbByHexString("2886FF"));
    start->layer()->setShadowOffset({0, 7});
    start->layer()->setShadowOpacity(0.44);
    start->layer()->setMasksToBounds(false);
    start->setFrame({{15, 160 + 40}, {std::max<CGFloat>(0, width - 30), 40}});
    std::weak_ptr<RegisterTipVC> weak = std::static_pointer_cast<RegisterTipVC>(shared_from_this());
    start->addTarget([weak](UIControl&) {
        if (auto s = weak.lock()) s->backLogin();
    }, UIControlEventTouchUpInside);
    root.addSubview(m_start);
}

void RegisterTipVC::viewDidAppear(bool animated) {
    ParentViewController::viewDidAppear(animated);
    RegisterHooks::current().postEvent("register_ok_load");
}

void RegisterTipVC::backLogin() {
    RegisterHooks& hooks = RegisterHooks::current();
    if (std::shared_ptr<ZMLoginServerInfo> info = hooks.currentInfo()) {
        info->lastUserName = user;
        info->lastPwd = password;
        info->meetingStep = ZMLoginServerInfo::kStepLoggedIn;
        hooks.loginInfoDidChange();
    }
    hooks.postEvent("register_ok_start");
    dismissViewController(true, [] { RegisterHooks::current().openRoute(kSignInRoute); });
}
