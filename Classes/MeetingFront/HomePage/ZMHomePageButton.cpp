#include "Classes/MeetingFront/HomePage/ZMHomePageButton.h"

using namespace zmplatform;

std::shared_ptr<ZMHomePageButton> ZMHomePageButton::initWithIcon(const UIImageRef& icon, const std::string& title,
                                                                 const std::vector<UIColor>& colors,
                                                                 const UIColor& shadowColor) {
    auto b = make<ZMHomePageButton>();
    b->bgView = make<UIView>();
    b->bgView->setAccessibilityIdentifier("bgView");
    const CALayerRef& layer = b->bgView->layer();
    layer->setShadowColor(shadowColor);
    layer->setShadowOffset({0, 3});
    layer->setShadowOpacity(0.5);
    layer->setShadowRadius(5);
    layer->setCornerRadius(4.2);
    layer->setMasksToBounds(true);
    b->gl = CAGradientLayer::layer();
    b->gl->setColors(colors);
    b->gl->setStartPoint({0, 1});
    b->gl->setEndPoint({1, 1});
    layer->addSublayer(b->gl);
    b->addSubview(b->bgView);
    b->iconView = make<UIImageView>(icon);
    b->iconView->setAccessibilityIdentifier("iconView");
    b->addSubview(b->iconView);
    b->titleLabel = make<UILabel>();
    b->titleLabel->setAccessibilityIdentifier("titleLabel");
    b->titleLabel->setFont(UIFont::systemFontOfSize(14));
    b->titleLabel->setTextColor(UIColor::blackColor());
    b->titleLabel->setTextAlignment(NSTextAlignment::Center);
    b->titleLabel->setText(title);
    b->addSubview(b->titleLabel);
    return b;
}

void ZMHomePageButton::layoutSubviews() {
    UIView::layoutSubviews();
    const CGRect b = bounds();
    bgView->setFrame(CGRectMake(6, 9, std::max<CGFloat>(0, b.size.width - 12), std::max<CGFloat>(0, b.size.height - 18)));
    gl->setFrame(b);
    const CGSize icon = iconView->intrinsicContentSize();
    iconView->setFrame(CGRectMake((b.size.width - icon.width) / 2, 0, icon.width, icon.height));
    const CGSize title = titleLabel->intrinsicContentSize();
    titleLabel->setFrame(CGRectMake((b.size.width - title.width) / 2, icon.height + 5, title.width, title.height));
}
