#include "Classes/Utils/CustomUI/ZMBadgeView.h"

#include <string>

#include "Classes/Utils/Category/ZMImageOps.h"

using namespace zmplatform;

std::shared_ptr<ZMBadgeView> ZMBadgeView::badgeViewWithColor(const UIColor& color, const UIColor& textColor) {
    return make<ZMBadgeView>(color, textColor);
}

ZMBadgeView::ZMBadgeView(const UIColor& color, const UIColor& textColor) : UIView(CGRectZero) {
    setupView();
    m_backgroundView->setImage(zmimage::zm_circleImageWithOriginalImage(zmimage::zm_imageByColor(color, {30, 30})));
    m_textLabel->setTextColor(textColor);
}

void ZMBadgeView::setupView() {
    m_backgroundView = make<UIImageView>(bounds());
    m_backgroundView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_backgroundView->setAccessibilityIdentifier("backgroundView");
    addSubview(m_backgroundView);
    m_textLabel = make<UILabel>(CGRectZero);
    m_textLabel->setTextAlignment(NSTextAlignment::Center);
    m_textLabel->setFont(UIFont::boldSystemFontOfSize(13.5));
    m_textLabel->setAccessibilityIdentifier("textLabel");
    addSubview(m_textLabel);
}

void ZMBadgeView::setCount(long count) {
    m_count = count;
    if (count >= 100) {
        m_textLabel->setText("99+");
        m_textLabel->setFont(UIFont::boldSystemFontOfSize(11.5));
    } else {
        m_textLabel->setText(std::to_string(count));
        m_textLabel->setFont(UIFont::boldSystemFontOfSize(count >= 10 ? 13.5 : 16));
    }
    setNeedsLayout();
}

void ZMBadgeView::layoutSubviews() {
    UIView::layoutSubviews();
    m_backgroundView->setFrame(bounds());
    // Centred at its own size.
    const CGSize s = m_textLabel->intrinsicContentSize();
    const CGRect b = bounds();
    m_textLabel->setFrame({{b.origin.x + (b.size.width - s.width) / 2, b.origin.y + (b.size.height - s.height) / 2}, s});
}
