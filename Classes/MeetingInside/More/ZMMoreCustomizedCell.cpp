#include "Classes/MeetingInside/More/ZMMoreCustomizedCell.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/Storyboard.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;

namespace {
std::string CellText(const char* key) { return ZMCommonString::getCommonStringByKey(key); }
}  // namespace

void ZMMoreCustomizedCell::registerNib() {
    UINib::registerBuilder(kNibName, [] {
        auto cell = make<ZMMoreCustomizedCell>();
        cell->awakeFromNib();
        return std::vector<std::shared_ptr<Object>>{cell};
    });
}

std::shared_ptr<ZMMoreCustomizedCell> ZMMoreCustomizedCell::loadFromNib() {
    return std::dynamic_pointer_cast<ZMMoreCustomizedCell>(UINib::loadFirstView(kNibName));
}

ZMMoreCustomizedCell::ZMMoreCustomizedCell() : UITableViewCell(UITableViewCellStyle::Default, kReuseIdentifier) {}

void ZMMoreCustomizedCell::awakeFromNib() {
    setSelectionStyle(UITableViewCellSelectionStyle::Default);
    m_icon = make<UIImageView>();
    m_title = make<UILabel>();
    m_title->setFont(UIFont::systemFontOfSize(16));
    m_title->setTextColor(UIColor::colorWithRGB24(0x28282D));
    m_detail = make<UILabel>();
    m_detail->setFont(UIFont::systemFontOfSize(14));
    m_detail->setTextColor(UIColor::colorWithRGB24(0xADB0B5));
    m_detail->setTextAlignment(NSTextAlignment::Right);
    m_stop = make<UIImageView>(UIImage::imageNamed("more_record_stop"));
    m_switch = make<UISwitch>();
    m_switch->setAccessibilityIdentifier("beautySwitch");
    std::weak_ptr<ZMMoreCustomizedCell> weak = std::static_pointer_cast<ZMMoreCustomizedCell>(shared_from_this());
    m_switch->addTarget(
        [weak](UIControl& control) {
            auto self = weak.lock();
            if (auto* s = dynamic_cast<UISwitch*>(&control); self && s) self->beautySwitchChanged(*s);
        },
        UIControlEventValueChanged);
    for (const UIViewRef& v : std::vector<UIViewRef>{m_icon, m_title, m_detail, m_stop, m_switch}) contentView()->addSubview(v);
    imagview = m_icon;
    titleLabel = m_title;
    detailLabel = m_detail;
    stopImagview = m_stop;
    beautySwitch = m_switch;
    // The icon's left margin: 8 points from iOS 13 on, 20 before.
    m_leftSpace = std::atof(UIDevice::currentDevice().systemVersion().c_str()) >= 13 ? 8 : 20;
    m_detail->setHidden(true);
    m_stop->setHidden(true);
    setNeedsLayout();
}

void ZMMoreCustomizedCell::setTableviewCellType(int64_t type) {
    m_type = type;
    UserDefaults& defaults = UserDefaults::standard();
    const char* icon = "more_record";
    const char* title = "MoreCloudRecord";
    switch (type) {
        case 0:
            m_detail->setHidden(false);
            m_stop->setHidden(false);
            m_switch->setHidden(true);
            break;
        case 1:
            icon = "more_skin";
            title = "MeetingBeauty";
            m_detail->setHidden(true);
            m_stop->setHidden(true);
            m_switch->setHidden(false);
            m_switch->setOn(defaults.integer(kBeautyKey) != 0);
            break;
        case 2:
            icon = "more_icon_video_mirror";
            title = "MoreVideoMirroring";
            m_detail->setHidden(true);
            m_stop->setHidden(true);
            m_switch->setHidden(false);
            m_switch->setOn(defaults.boolean(kMirroringKey));
            break;
        default:
            break;
    }
    m_icon->setImage(UIImage::imageNamed(icon));
    m_title->setText(CellText(title));
    setNeedsLayout();
}

void ZMMoreCustomizedCell::setServerRecordStaus(int64_t status) {
    if (status == 2) {
        m_title->setText(CellText("cloudRecording"));
        m_detail->setText(CellText("cloudRecordStop"));
        m_stop->setHidden(false);
    } else {
        m_title->setText(CellText("MoreCloudRecord"));
        m_detail->setText(CellText("cloudRecordStart"));
        if (status == 0) m_stop->setHidden(true);
    }
    setNeedsLayout();
}

void ZMMoreCustomizedCell::beautySwitchChanged(UISwitch& sender) {
    UserDefaults& defaults = UserDefaults::standard();
    if (m_type == 2) defaults.set(kMirroringKey, Value(sender.isOn()));
    else if (m_type == 1) defaults.set(kBeautyKey, Value(int64_t(sender.isOn() ? 2 : 0)));
    NotificationCenter::defaultCenter().post(kChangeVideoParameters);
}

void ZMMoreCustomizedCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    const CGFloat h = b.size.height;
    m_icon->setFrame(CGRectMake(m_leftSpace, (h - 24) / 2, 24, 24));
    const CGFloat right = b.size.width - 15;
    m_switch->setFrame(CGRectMake(right - 51, (h - 31) / 2, 51, 31));
    m_stop->setFrame(CGRectMake(right - 16, (h - 16) / 2, 16, 16));
    m_detail->setFrame(CGRectMake(right - 16 - 8 - 120, 0, 120, h));
    const CGFloat titleX = m_leftSpace + 24 + 12;
    m_title->setFrame(CGRectMake(titleX, 0, std::max<CGFloat>(0, right - 51 - 8 - titleX), h));
}
