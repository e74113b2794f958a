#include "Classes/MeetingInside/AV/BeautyViewController.h"

#include <cmath>

#include "Classes/Utils/GlobalMethods/GlobalMethods.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

using namespace zmplatform;

void BeautyViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    UIView* root = view();
    root->setBackgroundColor(UIColor::blackColor());
    if (myVideo) {
        myVideo->removeFromSuperview();
        root->addSubview(myVideo);
    }
    std::weak_ptr<BeautyViewController> weak = std::static_pointer_cast<BeautyViewController>(ref());

    m_closeBtn = std::make_shared<UIButton>();
    m_closeBtn->setAccessibilityIdentifier("closeBtn");
    m_closeBtn->setImage(UIImage::imageNamed("close_skin"));
    m_closeBtn->addTarget([weak](UIControl&) {
        if (auto self = weak.lock()) self->back();
    }, UIControlEventTouchUpInside);
    root->addSubview(m_closeBtn);

    m_maskView = std::make_shared<UIView>();
    m_maskView->setAccessibilityIdentifier("maskView");
    m_maskView->setBackgroundColor(UIColor::blackColor());
    root->addSubview(m_maskView);

    m_beautyLabel = std::make_shared<UILabel>();
    m_beautyLabel->setAccessibilityIdentifier("beautyLabel");
    m_beautyLabel->setTextColor(UIColor::whiteColor());
    m_beautyLabel->setTextAlignment(NSTextAlignment::Center);
    m_maskView->addSubview(m_beautyLabel);

    m_beautySlider = std::make_shared<UISlider>();
    m_beautySlider->setAccessibilityIdentifier("beautySlider");
    m_beautySlider->setMinimumValue(0);
    m_beautySlider->setMaximumValue(5);
    m_beautySlider->setContinuous(true);
    const long level = long(UserDefaults::standard().integer(MyVideoViewModel::kBeautySwitchKey));
    m_beautySlider->setValue(float(level));
    m_beautySlider->addTarget([weak](UIControl&) {
        if (auto self = weak.lock()) self->sliderValueDidChanged();
    }, UIControlEventValueChanged);
    m_beautySlider->addTarget([weak](UIControl& c) {
        if (auto self = weak.lock()) self->sliderDragEnd(static_cast<UISlider&>(c));
    }, UIControlEventTouchUpInside);
    m_maskView->addSubview(m_beautySlider);
    showLevel(level);
}

void BeautyViewController::viewDidLayoutSubviews() {
    UIViewController::viewDidLayoutSubviews();
    const CGRect b = view()->bounds();
    if (myVideo) myVideo->setFrame(b);
    const CGFloat top = GlobalMethods::isiPhoneX() ? 50 : 18;
    m_closeBtn->setFrame(CGRect{{18, top}, {40, 40}});
    m_maskView->setFrame(CGRect{{0, b.size.height - 100}, {b.size.width, 100}});
    m_beautyLabel->setFrame(CGRect{{b.size.width / 2 - 100, 10}, {200, 20}});
    m_beautySlider->setFrame(CGRect{{80, 45}, {b.size.width - 160, 10}});
    view()->bringSubviewToFront(m_maskView.get());
    view()->bringSubviewToFront(m_closeBtn.get());
}

void BeautyViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true, animated);
}

void BeautyViewController::showLevel(long level) {
    m_beautyLabel->setText(ZMCommonString::instance().ZMLocalizedString("BeautyLevel") + std::to_string(level));
}

void BeautyViewController::sliderValueDidChanged() {
    const long level = long(std::trunc(m_beautySlider->value()));
    showLevel(level);
    UserDefaults::standard().set(MyVideoViewModel::kBeautySwitchKey, Value(int64_t(level)));
    NotificationCenter::defaultCenter().post(MyVideoViewModel::kNotificationBeautySwitch);
}

void BeautyViewController::sliderDragEnd(UISlider& slider) { slider.setValue(std::trunc(slider.value())); }

void BeautyViewController::back() {
    if (auto nav = navigationController()) nav->popViewController(true);
}
