#include "Classes/MeetingInside/PhoneCall/PhoneCallingViewController.h"

#include <algorithm>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/ConfMsgWriterAdaptor.h"
#include "Classes/Base/ZMAppHUD.h"
#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "Classes/MeetingInside/PhoneCall/PhoneCallCommon.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/Utils/Tools/ZMWeakProxy.h"
#include "Classes/records/NetworkSettings.h"
#include "platform/quartz/Image.h"

using namespace zmplatform;
using phonecall::Text;

namespace {

constexpr double kCallingIconSize = 68;
constexpr double kHangupButtonSize = 60;

}  // namespace

PhoneCallingViewController::~PhoneCallingViewController() {
    stopTimer();
    m_subscriptions.dispose();
}

std::shared_ptr<PhoneCallingViewController> PhoneCallingViewController::self() {
    return std::static_pointer_cast<PhoneCallingViewController>(UIViewController::shared_from_this());
}

std::optional<std::string> PhoneCallingViewController::tipKeyForStatus(int64_t callStatus) {
    switch (callStatus) {
    case 800:
    case 816: return "phoneCallCallingUnavailable";
    case 801:
    case 810: return "phoneCallCallingSuccess";
    case 803: return "phoneCallCallingPhoneNumberError";
    case 808: return "phoneCallCompanyNotEnough";
    case 809: return "phoneCallNetNotEnough";
    case 811: return "phoneCallNoServer";
    case 812: return "未授权电话呼叫";
    case 813: return "未配置电话网关";
    case 814: return "房间锁定被拒绝呼叫登录";
    case 815: return "房间人数已满";
    default: return std::nullopt;
    }
}

void PhoneCallingViewController::setModels(const std::vector<PhoneCallModel>& models) {
    m_models = models;
    m_callUserInfoArray.clear();
    for (const PhoneCallModel& m : m_models) {
        auto record = std::make_shared<CallUserInfoObj>();
        record->strNickName = m.name;
        record->strPhoneNumber = m.phoneNumber;
        m_callUserInfoArray.push_back(std::move(record));
    }
}

void PhoneCallingViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    UIView* root = view();
    root->setBackgroundColor(UIColor::colorWithRGB24(0x44526B));  // (68, 82, 107)

    const bool one = m_models.size() == 1;
    m_iconView = make<UIImageView>();
    m_iconView->setAccessibilityIdentifier("phoneCallingIcon");
    m_iconView->setImage(UIImage::imageNamed(one ? "call_user" : "call_group_user"));
    root->addSubview(m_iconView);

    std::string names;
    for (size_t i = 0; i < m_models.size(); ++i) names += (i ? ", " : "") + m_models[i].name;
    m_nameLabel = make<UILabel>();
    m_nameLabel->setAccessibilityIdentifier("phoneCallingName");
    m_nameLabel->setTextColor(UIColor::whiteColor());
    m_nameLabel->setTextAlignment(NSTextAlignment::Center);
    m_nameLabel->setNumberOfLines(2);
    m_nameLabel->setFont(UIFont::systemFontOfSize(one ? 21 : 16));
    m_nameLabel->setText(names);
    root->addSubview(m_nameLabel);

    m_timeLabel = make<UILabel>();
    m_timeLabel->setAccessibilityIdentifier("phoneCallingStatus");
    m_timeLabel->setTextColor(UIColor::colorWithRGB24(0x9DA9BF));  // (157, 169, 191)
    m_timeLabel->setTextAlignment(NSTextAlignment::Center);
    m_timeLabel->setFont(UIFont::systemFontOfSize(15));
    m_timeLabel->setText(Text("phoneCallWaiting"));
    root->addSubview(m_timeLabel);

    m_hangupBtn = make<UIButton>();
    m_hangupBtn->setAccessibilityIdentifier("phoneCallingHangup");
    m_hangupBtn->setImage(UIImage::imageNamed("callbtn_refuse"), UIControlState::Normal);
    m_hangupBtn->setImage(UIImage::imageNamed("callbtn_refuse_press"), UIControlState::Highlighted);
    std::weak_ptr<PhoneCallingViewController> weak = self();
    m_hangupBtn->addTarget(
        [weak](UIControl&) {
            if (auto s = weak.lock()) s->hangup();
        },
        UIControlEventTouchUpInside);
    root->addSubview(m_hangupBtn);

    m_hangupLabel = make<UILabel>();
    m_hangupLabel->setAccessibilityIdentifier("phoneCallingCancel");
    m_hangupLabel->setTextColor(UIColor::whiteColor());
    m_hangupLabel->setTextAlignment(NSTextAlignment::Center);
    m_hangupLabel->setFont(UIFont::systemFontOfSize(15));
    m_hangupLabel->setText(Text("Cancel"));
    root->addSubview(m_hangupLabel);

    // The first record of an invitation message with a known status closes the page; the rest
    // of that message is not looked at.
    auto& hub = meetingInsideManager::instance();
    m_subscriptions.add(hub.signalOnCallInvitationMsg.signal().subscribe(
        [weak](const std::vector<std::shared_ptr<CallUserInfoObj>>& records) {
            for (const auto& record : records) {
                auto s = weak.lock();
                if (!s) return;
                if (record && s->handleStatus(*record)) return;
            }
        }));
    m_subscriptions.add(hub.signalOnStateMsg.signal().subscribe([weak](const std::shared_ptr<CallUserInfoObj>& record) {
        auto s = weak.lock();
        if (s && record) s->handleStatus(*record);
    }));

    write(true);

    m_timerLoop = MainLoop::Main();
    auto proxy = ZMWeakProxy<PhoneCallingViewController>::proxyWithTarget(self());
    m_timer = m_timerLoop.AddTimer(1000, proxy->block(&PhoneCallingViewController::countDown));
    countDown();  // the first tick at load
}

void PhoneCallingViewController::viewDidLayoutSubviews() {
    UIViewController::viewDidLayoutSubviews();
    if (!m_iconView) return;
    const CGRect b = view()->bounds();
    const double width = b.size.width;
    const double iconTop = width > b.size.height ? 50 : 150;
    m_iconView->setFrame(CGRectMake((width - kCallingIconSize) / 2, iconTop, kCallingIconSize, kCallingIconSize));
    const double textWidth = std::max(0.0, width - 40);
    const CGSize name = m_nameLabel->sizeThatFits(CGSize{textWidth, 1e6});
    const double nameTop = iconTop + kCallingIconSize + 20;
    m_nameLabel->setFrame(CGRectMake(20, nameTop, textWidth, std::max(name.height, 25.0)));
    m_timeLabel->setFrame(CGRectMake(20, nameTop + m_nameLabel->frame().size.height + 10, textWidth, 20));
    const double buttonTop = b.size.height - 150;
    m_hangupBtn->setFrame(CGRectMake((width - kHangupButtonSize) / 2, buttonTop, kHangupButtonSize, kHangupButtonSize));
    m_hangupLabel->setFrame(CGRectMake(20, buttonTop + kHangupButtonSize + 10, textWidth, 20));
}

int64_t PhoneCallingViewController::write(bool invite) {
    if (m_writer) return m_writer(invite, m_callUserInfoArray);
    auto writer = ConfDataContainerAdaptor::getInstance().msgWriter();
    if (!writer) return 0x80004005LL;
    return invite ? writer->writeCallInvitation(m_callUserInfoArray) : writer->writeHangup(m_callUserInfoArray);
}

bool PhoneCallingViewController::handleStatus(const CallUserInfoObj& record) {
    std::optional<std::string> key = tipKeyForStatus(record.callStatus);
    if (!key) return false;
    dismissWithMessage(Text(*key));
    return true;
}

void PhoneCallingViewController::stopTimer() {
    if (m_timer != 0) m_timerLoop.CancelTimer(m_timer);
    m_timer = 0;
}

void PhoneCallingViewController::countDown() {
    if (m_closing) return;
    ++m_timeCount;
    if (m_timeCount >= kTimeOutTicks) {
        ZMAppHUD::showHUDAddTo(ZMAppHUD::mainWindow(), Text("phoneCallCallingUnavailable"));
        hangup();
    }
}

void PhoneCallingViewController::hangup() {
    // Once closing, a second tap (or a tick racing the tap) sends nothing more.
    if (m_closing) return;
    if (!NetworkConfigUtils::isEnableInterNet()) {
        dismissWithMessage(Text("noInternetTip"));
        return;
    }
    write(false);
    stopTimer();
    m_closing = true;
    m_subscriptions.dispose();
    dismissViewController(false);
}

void PhoneCallingViewController::dismissWithMessage(const std::string& message) {
    if (m_closing) return;
    m_closing = true;
    stopTimer();
    m_subscriptions.dispose();
    dismissViewController(false, [message] {
        if (!message.empty()) ZMAppHUD::showHUDAddTo(ZMAppHUD::mainWindow(), message);
    });
}
