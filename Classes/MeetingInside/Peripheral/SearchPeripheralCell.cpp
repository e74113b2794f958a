#include "Classes/MeetingInside/Peripheral/SearchPeripheralCell.h"

#include <cmath>
#include <limits>

#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "platform/quartz/Animation.h"
#include "platform/quartz/Image.h"

using namespace zmplatform;

std::shared_ptr<CAAnimation> PeripheralRotationAnimation() {
    auto rotation = CABasicAnimation::animationWithKeyPath("transform.rotation.z");
    rotation->toValue = AnimValue(static_cast<double>(static_cast<float>(M_PI * 2.0)));
    rotation->duration = 0.8;
    rotation->repeatCount = std::ldexp(1.0, 64);  // without end
    return rotation;
}

SearchPeripheralCell::SearchPeripheralCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)) {
    m_iconView = make<UIImageView>(UIImage::imageNamed("Bluetooth"));
    m_loadingView = make<UIImageView>(UIImage::imageNamed("ConnectLoading"));
    m_loadingView->setHidden(true);
    m_nameLabel = make<UILabel>();
    m_nameLabel->setTextColor(UIColor::colorWithRGB24(0x28282D));
    m_nameLabel->setFont(UIFont::systemFontOfSize(16));
    m_macAddressLabel = make<UILabel>();
    m_macAddressLabel->setTextColor(UIColor::colorWithRGB24(0xADB0B5));
    m_macAddressLabel->setFont(UIFont::systemFontOfSize(12));
    m_connectStateLabel = make<UILabel>();
    m_connectStateLabel->setText(ZMCommonString::getCommonStringByKey("Connected"));
    m_connectStateLabel->setTextColor(UIColor::colorWithRGB24(0x3290F6));
    m_connectStateLabel->setFont(UIFont::systemFontOfSize(16));
    m_connectStateLabel->setTextAlignment(NSTextAlignment::Right);
    m_connectStateLabel->setHidden(true);
    for (const auto& v : {std::static_pointer_cast<UIView>(m_iconView), std::static_pointer_cast<UIView>(m_loadingView),
                          std::static_pointer_cast<UIView>(m_nameLabel), std::static_pointer_cast<UIView>(m_macAddressLabel),
                          std::static_pointer_cast<UIView>(m_connectStateLabel)})
        contentView()->addSubview(v);
}

SearchPeripheralCell::~SearchPeripheralCell() { m_watch.dispose(); }

void SearchPeripheralCell::bindViewModel(const SearchPeripheralItemRef& item) {
    m_watch.dispose();
    m_item = item;
    if (!item) return;
    setAccessibilityIdentifier(item->uuid);
    m_loadingView->setAccessibilityIdentifier(item->uuid + ".loading");
    m_connectStateLabel->setAccessibilityIdentifier(item->uuid + ".connected");
    m_nameLabel->setAccessibilityIdentifier(item->uuid + ".name");
    m_nameLabel->setText(item->name);
    m_macAddressLabel->setText(item->macAddress);
    setNeedsLayout();
    std::weak_ptr<SearchPeripheralCell> weak = std::static_pointer_cast<SearchPeripheralCell>(shared_from_this());
    m_watch = item->connectState.signal().subscribe([weak](const int64_t& state) {
        if (auto self = weak.lock()) self->showState(state);
    });
}

void SearchPeripheralCell::showState(int64_t state) {
    m_loadingView->setHidden(state != 1);
    m_connectStateLabel->setHidden(state != 2);
    if (state == 1) startAnimation();
    if (state == 2) stopAnimation();
}

void SearchPeripheralCell::startAnimation() { m_loadingView->layer()->addAnimation(PeripheralRotationAnimation(), kRotationKey); }

void SearchPeripheralCell::stopAnimation() { m_loadingView->layer()->removeAnimationForKey(kRotationKey); }

void SearchPeripheralCell::prepareForReuse() {
    m_watch.dispose();
    stopAnimation();
    m_item.reset();
}

void SearchPeripheralCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    const double h = b.size.height, w = b.size.width;
    m_iconView->setFrame({{15, (h - 16) / 2}, {10, 16}});
    const double textLeft = 15 + 10 + 15;
    const double right = w - 15 - 100;
    m_nameLabel->setFrame({{textLeft, 13}, {std::max(0.0, right - textLeft), 20}});
    m_macAddressLabel->setFrame({{textLeft, 13 + 20 + 7}, {std::max(0.0, right - textLeft), 15}});
    m_loadingView->setFrame({{w - 15 - 20, (h - 20) / 2}, {20, 20}});
    m_connectStateLabel->setFrame({{w - 15 - 100, (h - 20) / 2}, {100, 20}});
}
