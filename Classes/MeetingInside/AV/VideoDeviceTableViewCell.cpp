#include "Classes/MeetingInside/AV/VideoDeviceTableViewCell.h"

#include <utility>
#include <vector>

#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "platform/quartz/Image.h"
#include "platform/uikit/Storyboard.h"

using namespace zmplatform;

VideoDeviceTableViewCell::VideoDeviceTableViewCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)) {
    m_name = make<UILabel>();
    m_name->setAccessibilityIdentifier("deviceNameLabel");
    m_name->setFont(UIFont::systemFontOfSize(15));
    m_name->setLineBreakMode(NSLineBreakMode::TruncatingTail);
    m_button = make<UIButton>();
    m_button->setAccessibilityIdentifier("btnVideo");
    contentView()->addSubview(m_name);
    contentView()->addSubview(m_button);
}

void VideoDeviceTableViewCell::registerNib() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    UINib::registerBuilder(kNibName, [] {
        auto cell = make<VideoDeviceTableViewCell>();
        std::weak_ptr<VideoDeviceTableViewCell> weak = cell;
        cell->m_button->addTarget(
            [weak](UIControl&) {
                if (auto c = weak.lock()) c->onVideoButton();
            },
            UIControlEventTouchUpInside);
        return std::vector<std::shared_ptr<Object>>{cell};
    });
}

void VideoDeviceTableViewCell::showChannel(const VideoChannelObj& channel, int64_t userID) {
    switch (channel.bState) {
        case 2:
            m_normalImage = "confParterCamera_blue";
            m_highlightedImage = "confParterCamera_blueHL";
            break;
        case 1:
            m_normalImage = "confParterCamera_wait";
            m_highlightedImage.clear();
            break;
        default:
            m_normalImage = "confParterCamera_black";
            m_highlightedImage = "confParterCamera_blackHL";
            break;
    }
    m_isOn = channel.bState == 2;
    m_name->setText(channel.strName);
    m_tag = channel.bID;
    m_button->setImage(UIImage::imageNamed(m_normalImage), UIControlState::Normal);
    m_button->setImage(m_highlightedImage.empty() ? nullptr : UIImage::imageNamed(m_highlightedImage),
                       UIControlState::Highlighted);
    m_userID = userID;
    setAccessibilityIdentifier("camera_" + std::to_string(channel.bID));
}

void VideoDeviceTableViewCell::onVideoButton() {
    if (auto adaptor = MeetingRoomService::shareInstance()->adaptor_MeetingRoomState())
        adaptor->UserVideoState(static_cast<uint64_t>(m_userID), static_cast<uint8_t>(m_tag & 0xFF), m_isOn ? 0 : 2);
}

void VideoDeviceTableViewCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    const CGFloat side = 30;
    m_button->setFrame(CGRectMake(b.size.width - 15 - side, (b.size.height - side) / 2, side, side));
    m_name->setFrame(CGRectMake(15, 0, std::max<CGFloat>(0, b.size.width - 30 - side - 10), b.size.height));
}
