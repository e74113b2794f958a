#include "Classes/MeetingInside/VNC/ShareScreeningView.h"

#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "platform/quartz/Image.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;

ShareScreeningView::ShareScreeningView(const CGRect& frame) : UIView(frame) { setupViews(); }

void ShareScreeningView::setupViews() {
    setBackgroundColor(UIColor::blackColor());
    addSubview(shareScreenView());
    m_shareScreenView->addSubview(shareScreenImageView());
    m_shareScreenView->addSubview(shareScreenLabel());
    m_shareScreenView->addSubview(shareScreenButton());
    setNeedsLayout();
}

const std::shared_ptr<UIView>& ShareScreeningView::shareScreenView() {
    if (!m_shareScreenView) {
        m_shareScreenView = std::make_shared<UIView>();
        m_shareScreenView->setAccessibilityIdentifier("shareScreenView");
        m_shareScreenView->setBackgroundColor(UIColor::blackColor());
    }
    return m_shareScreenView;
}

const std::shared_ptr<UIImageView>& ShareScreeningView::shareScreenImageView() {
    if (!m_shareScreenImageView) {
        m_shareScreenImageView = std::make_shared<UIImageView>(UIImage::imageNamed("share_screen_bg"));
        m_shareScreenImageView->setAccessibilityIdentifier("shareScreenImageView");
        m_shareScreenImageView->setContentMode(UIViewContentMode::ScaleAspectFit);
    }
    return m_shareScreenImageView;
}

const std::shared_ptr<UILabel>& ShareScreeningView::shareScreenLabel() {
    if (!m_shareScreenLabel) {
        m_shareScreenLabel = std::make_shared<UILabel>();
        m_shareScreenLabel->setAccessibilityIdentifier("shareScreenLabel");
        m_shareScreenLabel->setTextAlignment(NSTextAlignment::Center);
        m_shareScreenLabel->setTextColor(UIColor::whiteColor());
        m_shareScreenLabel->setFont(UIFont::systemFontOfSize(12));
        m_shareScreenLabel->setText(ZMCommonString::getCommonStringByKey("meetingInsideShareScreening"));
    }
    return m_shareScreenLabel;
}

const std::shared_ptr<UIButton>& ShareScreeningView::shareScreenButton() {
    if (!m_shareScreenButton) {
        m_shareScreenButton = std::make_shared<UIButton>();
        m_shareScreenButton->setAccessibilityIdentifier("shareScreenButton");
        m_shareScreenButton->setTitle(ZMCommonString::getCommonStringByKey("meetingInsideStopShareScreen"));
        m_shareScreenButton->setTitleColor(UIColor::whiteColor());
        m_shareScreenButton->setBackgroundColor(zmext::zm_rgbByHexString("179eff"));
        m_shareScreenButton->layer()->setCornerRadius(20);
        // The button lives and dies with this view: its action may hold the view plainly.
        m_shareScreenButton->addTarget([this](UIControl&) { onBtnStopShareScreenClick(); },
                                       UIControlEventTouchUpInside);
    }
    return m_shareScreenButton;
}

double ShareScreeningView::pictureHeight() {
    const CGRect s = UIScreen::mainScreen().bounds();
    const auto room = MeetingRoomService::current();
    const bool landscape = room && room->isLandscape();
    return (landscape ? s.size.height : s.size.width) * kPictureRatio;
}

void ShareScreeningView::layoutSubviews() {
    UIView::layoutSubviews();
    const CGRect s = UIScreen::mainScreen().bounds();
    const double width = s.size.width;
    const double picture = pictureHeight();
    const CGSize text = m_shareScreenLabel->intrinsicContentSize();
    const double labelTop = picture + 8;
    const double buttonTop = labelTop + text.height + 25;
    const double panelHeight = buttonTop + kButtonHeight;
    const CGRect b = bounds();
    m_shareScreenView->setFrame(CGRect{{b.origin.x + (b.size.width - width) / 2, b.origin.y + (b.size.height - panelHeight) / 2},
                                       {width, panelHeight}});
    m_shareScreenImageView->setFrame(CGRect{{8, 0}, {width - 16, picture}});
    m_shareScreenLabel->setFrame(CGRect{{(width - text.width) / 2, labelTop}, text});
    m_shareScreenButton->setFrame(CGRect{{(width - kButtonWidth) / 2, buttonTop}, {kButtonWidth, kButtonHeight}});
}

void ShareScreeningView::onBtnStopShareScreenClick() {
    MeetingRoomService::shareInstance()->shareScreenSignal.sendNext(MeetingRoomService::Unit{});
}
