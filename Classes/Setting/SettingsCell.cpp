#include "Classes/Setting/SettingsCell.h"

#include <algorithm>

#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "platform/quartz/Image.h"

using namespace zmplatform;
using namespace zmext;

namespace {

std::shared_ptr<UILabel> TitleLabel() { return createLabelWithFontSize(16, UIColor::colorWithRGB24(0x28282D)); }

}  // namespace

SettingsCell::SettingsCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)) {
    m_textLabel = TitleLabel();
    m_detailLabel = createLabelWithFontSize(16, UIColor::colorWithRGB24(0xADB0B5));
    m_detailLabel->setTextAlignment(NSTextAlignment::Right);
    m_arrow = make<UIImageView>(UIImage::imageNamed("IndicatorArrow"));
    contentView()->addSubview(m_textLabel);
    contentView()->addSubview(m_detailLabel);
    contentView()->addSubview(m_arrow);
}

void SettingsCell::setTextStr(std::optional<std::string> text) {
    m_textStr = std::move(text);
    m_textLabel->setText(m_textStr.value_or(std::string()));
    setNeedsLayout();
}

void SettingsCell::setDetailTextStr(std::optional<std::string> text) {
    m_detailTextStr = std::move(text);
    m_detailLabel->setText(m_detailTextStr.value_or(std::string()));
    setNeedsLayout();
}

void SettingsCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    const CGFloat h = b.size.height, w = b.size.width;
    const CGSize title = m_textLabel->sizeThatFits({w, h});
    const CGFloat titleWidth = std::min<CGFloat>(title.width, std::max<CGFloat>(0, w - 15 - 31));
    m_textLabel->setFrame({{15, (h - title.height) / 2}, {titleWidth, title.height}});
    m_arrow->setFrame({{w - 15 - 6, (h - 10) / 2}, {6, 10}});
    const CGFloat detailLeft = 15 + titleWidth;
    const CGFloat detailRight = w - 15 - 6 - 10;
    m_detailLabel->setFrame({{detailLeft, (h - title.height) / 2}, {std::max<CGFloat>(0, detailRight - detailLeft), title.height}});
}

ZMSettingSwitchCell::ZMSettingSwitchCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)) {
    m_textLabel = TitleLabel();
    m_switch = make<UISwitch>();
    m_switch->addTarget(
        [this](UIControl& control) {
            if (auto* sw = dynamic_cast<UISwitch*>(&control)) switchDidChange(*sw);
        },
        UIControlEventValueChanged);
    contentView()->addSubview(m_textLabel);
    contentView()->addSubview(m_switch);
}

void ZMSettingSwitchCell::setTextStr(std::optional<std::string> text) {
    m_textStr = std::move(text);
    m_textLabel->setText(m_textStr.value_or(std::string()));
    setNeedsLayout();
}

void ZMSettingSwitchCell::switchDidChange(UISwitch& sw) {
    if (!m_closure) return;
    // A copy: the callback may set another one.
    Closure closure = m_closure;
    closure(*this, sw.isOn());
}

void ZMSettingSwitchCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    const CGFloat h = b.size.height, w = b.size.width;
    const CGSize size = m_switch->intrinsicContentSize();
    m_switch->setFrame({{w - 10 - size.width, (h - size.height) / 2}, size});
    const CGSize title = m_textLabel->sizeThatFits({w, h});
    m_textLabel->setFrame({{15, (h - title.height) / 2}, {std::max<CGFloat>(0, w - 10 - size.width - 10 - 15), title.height}});
}
