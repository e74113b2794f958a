#include "Classes/MeetingFront/RoomList/ZMMeetingCell.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "Classes/Utils/GlobalMethods/GlobalMethods.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/WebRecords.h"
#include "platform/uikit/Gestures.h"
#include "platform/uikit/Storyboard.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;

namespace {

std::string CellText(const char* key) { return ZMCommonString::getCommonStringByKey(key); }

std::shared_ptr<UILabel> CellLabel(const char* name, double size, uint32_t rgb) {
    auto label = make<UILabel>();
    label->setAccessibilityIdentifier(name);
    label->setFont(UIFont::systemFontOfSize(size));
    label->setTextColor(UIColor::colorWithRGB24(rgb));
    label->setLineBreakMode(NSLineBreakMode::TruncatingTail);
    return label;
}

// A phone whose longer side is 568 points has room for the short prefix only.
bool SmallPhone() {
    const CGRect b = UIScreen::mainScreen().bounds();
    return std::max(b.size.width, b.size.height) == 568;
}

}  // namespace

ZMMeetingCell::ZMMeetingCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)) {
    m_name = CellLabel("meetingNameLabel", 16, 0x28282D);
    m_time = CellLabel("meetingTimeLabel", 13, 0x8A8A8F);
    m_code = CellLabel("meetingInviteCodeLabel", 13, 0x8A8A8F);
    m_detail = make<UIView>();
    m_detail->setAccessibilityIdentifier("detailView");
    m_detailLabel = CellLabel("detailLabel", 14, 0x1E6FFF);
    m_detailLabel->setTextAlignment(NSTextAlignment::Center);
    m_detail->addSubview(m_detailLabel);
    contentView()->addSubview(m_name);
    contentView()->addSubview(m_time);
    contentView()->addSubview(m_code);
    contentView()->addSubview(m_detail);
}

void ZMMeetingCell::registerNib() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    UINib::registerBuilder(kNibName, [] {
        auto cell = make<ZMMeetingCell>();
        cell->awakeFromNib();
        return std::vector<std::shared_ptr<Object>>{cell};
    });
}

std::shared_ptr<ZMMeetingCell> ZMMeetingCell::fromNib() {
    registerNib();
    return std::dynamic_pointer_cast<ZMMeetingCell>(UINib::loadFirstView(kNibName));
}

std::string ZMMeetingCell::groupInviteCode(const std::string& code) {
    // Counted in characters (a character of several bytes stays whole).
    size_t n = 0;
    for (char c : code)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    std::string out;
    out.reserve(code.size() + n / 3);
    size_t index = 0;
    for (char c : code) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            if (index > 0 && (n - index) % 3 == 0) out.push_back('-');
            ++index;
        }
        out.push_back(c);
    }
    return out;
}

void ZMMeetingCell::awakeFromNib() {
    m_detailLabel->setText(CellText("BookMeetingDetail"));
    m_detail->setUserInteractionEnabled(true);
    std::weak_ptr<ZMMeetingCell> weak = std::static_pointer_cast<ZMMeetingCell>(shared_from_this());
    m_detail->addGestureRecognizer(make<UITapGestureRecognizer>([weak](UIGestureRecognizer&) {
        if (auto self = weak.lock()) self->onClickedDetailView();
    }));
}

void ZMMeetingCell::setMeetingCellModel(const tagScheduleInfoObj& meeting) {
    m_name->setText(meeting.roomName);
    m_time->setText(GlobalMethods::timestampToString(meeting.hopeStartTime, "HH:mm") + "-" +
                    GlobalMethods::timestampToString(meeting.hopeEndTime, "HH:mm"));
    const std::string prefix = SmallPhone() ? std::string("Code") : CellText("InvitationCode");
    m_code->setText(prefix + ":" + groupInviteCode(meeting.inviteCode));
    m_code->setHidden(false);
    m_detail->setUserInteractionEnabled(true);
    setNeedsLayout();
}

void ZMMeetingCell::setInstantCellModel(const tagInstantRoomInfoObj& meeting) {
    m_name->setText(meeting.meetingName);
    m_time->setText(CellText("InvitationCode") + ":" + groupInviteCode(meeting.inviteCode));
    m_code->setHidden(true);
    m_detailLabel->setText(CellText("Join"));
    m_detail->setUserInteractionEnabled(false);
    setNeedsLayout();
}

void ZMMeetingCell::onClickedDetailView() {
    if (auto delegate = m_delegate.lock()) delegate->go2ScheduleMeetingDetailWithCell(*this);
}

void ZMMeetingCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    const CGFloat side = 15, detailWidth = 64;
    const CGFloat textWidth = std::max<CGFloat>(0, b.size.width - 2 * side - detailWidth - 8);
    m_name->setFrame(CGRectMake(side, 14, textWidth, 22));
    // The time span as wide as its text; the code line takes the rest.
    const CGFloat timeWidth =
        m_code->isHidden() ? textWidth : std::min<CGFloat>(textWidth, std::ceil(m_time->intrinsicContentSize().width));
    m_time->setFrame(CGRectMake(side, 48, timeWidth, 20));
    m_code->setFrame(CGRectMake(side + timeWidth + 10, 48, std::max<CGFloat>(0, textWidth - timeWidth - 10), 20));
    m_detail->setFrame(CGRectMake(b.size.width - side - detailWidth, 0, detailWidth, b.size.height));
    m_detailLabel->setFrame(m_detail->bounds());
}
