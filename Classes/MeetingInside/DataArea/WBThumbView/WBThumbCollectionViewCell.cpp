#include "Classes/MeetingInside/DataArea/WBThumbView/WBThumbCollectionViewCell.h"

#include <algorithm>
#include <cmath>

#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "platform/quartz/Path.h"
#include "platform/uikit/Constraints.h"

using namespace zmplatform;

WBThumbCollectionViewCell::WBThumbCollectionViewCell(const CGRect& frame) : UICollectionViewCell(frame) {}

void WBThumbCollectionViewCell::setUp() {
    if (m_setUp) return;
    m_setUp = true;
    layer()->setCornerRadius(kCornerRadius);
    layer()->setShadowRadius(8);
    layer()->setShadowColor(UIColor(0.5, 0.5, 0.5, 1));
    layer()->setShadowOffset(CGSize{0, 7});
    layer()->setShadowOpacity(0.15);
    layer()->setMasksToBounds(false);

    UIView* card = contentView();
    m_titleView = make<UIView>();
    m_titleView->setBackgroundColor(UIColor(0.96, 0.96, 0.97, 1));
    card->addSubview(m_titleView);
    m_titleView->makeConstraints([&](ConstraintMaker& make) {
        make.left().right().top().equalTo(card);
        make.height().equalTo(kTitleHeight);
    });
    m_nameLabel = make<UILabel>();
    m_nameLabel->setAccessibilityIdentifier("thumbNameLabel");
    m_nameLabel->setFont(UIFont::systemFontOfSize(13));
    m_titleView->addSubview(m_nameLabel);
    m_nameLabel->makeConstraints([&](ConstraintMaker& make) {
        make.left().equalTo(m_titleView).offset(8);
        make.right().equalTo(m_titleView).offset(-30);
        make.top().bottom().equalTo(m_titleView);
    });
    m_deleteBtn = make<UIButton>();
    m_deleteBtn->setAccessibilityIdentifier("thumbDeleteBtn");
    m_deleteBtn->setImage(UIImage::imageNamed("thumb_delete"));
    m_deleteBtn->setTitle("×");
    m_titleView->addSubview(m_deleteBtn);
    m_deleteBtn->makeConstraints([&](ConstraintMaker& make) {
        make.right().top().bottom().equalTo(m_titleView);
        make.width().equalTo(kTitleHeight);
    });
    std::weak_ptr<WBThumbCollectionViewCell> weak = std::static_pointer_cast<WBThumbCollectionViewCell>(shared_from_this());
    m_deleteBtn->addTarget(
        [weak](UIControl&) {
            auto s = weak.lock();
            if (!s || !s->m_deleteAction) return;
            auto action = s->m_deleteAction;
            action();
        },
        UIControlEventTouchUpInside);
    m_blockSuperView = make<UIView>();
    m_blockSuperView->setAccessibilityIdentifier("thumbBlockSuperView");
    m_blockSuperView->setBackgroundColor(UIColor::whiteColor());
    card->addSubview(m_blockSuperView);
    m_blockSuperView->makeConstraints([&](ConstraintMaker& make) {
        make.left().right().bottom().equalTo(card);
        make.top().equalTo(card).offset(kTitleHeight);
    });

    m_thumbnailImageView = make<UIImageView>();
    m_thumbnailImageView->setContentMode(UIViewContentMode::ScaleAspectFit);
    m_thumbnailImageView->setClipsToBounds(true);
    m_thumbnailImageView->setUserInteractionEnabled(false);
    card->addSubview(m_thumbnailImageView);
    m_thumbnailImageView->makeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(m_blockSuperView); });

    m_shareScreenTipLabel = make<UILabel>();
    m_shareScreenTipLabel->setAccessibilityIdentifier("thumbShareScreenTip");
    m_shareScreenTipLabel->setTextColor(UIColor(0.83, 0.83, 0.83, 1));
    m_shareScreenTipLabel->setTextAlignment(NSTextAlignment::Center);
    m_shareScreenTipLabel->setFont(UIFont::systemFontOfSize(14));
    m_shareScreenTipLabel->setText(ZMCommonString::getCommonStringByKey("meetingInsideShareScreening"));
    m_shareScreenTipLabel->setHidden(true);
    card->addSubview(m_shareScreenTipLabel);
    m_shareScreenTipLabel->makeConstraints([&](ConstraintMaker& make) {
        make.left().equalTo(card).offset(8);
        make.right().equalTo(card).offset(-8);
        make.bottom().equalTo(card).offset(-14);
    });
}

void WBThumbCollectionViewCell::setThumbnailImage(UIImageRef image) {
    setUp();
    m_thumbnailImage = std::move(image);
    setNeedsLayout();
}

void WBThumbCollectionViewCell::setIsShareScreen(bool on) {
    setUp();
    m_isShareScreen = on;
    m_thumbnailImageView->setBackgroundColor(on ? UIColor::blackColor() : UIColor::clearColor());
    m_shareScreenTipLabel->setHidden(!on);
}

void WBThumbCollectionViewCell::prepareForReuse() {
    UICollectionViewCell::prepareForReuse();
    m_deleteAction = nullptr;
}

UIImageRef WBThumbCollectionViewCell::cropImage(const UIImageRef& image, const CGRect& rect, double vw, double vh) {
    if (!image || vw <= 0 || vh <= 0) return nullptr;
    const Bitmap& src = image->bitmap();
    const double s = std::max(src.width / vw, src.height / vh);
    const int x0 = std::max(0, static_cast<int>(std::floor(rect.origin.x * s)));
    const int y0 = std::max(0, static_cast<int>(std::floor(rect.origin.y * s)));
    const int x1 = std::min(src.width, static_cast<int>(std::floor((rect.origin.x + rect.size.width) * s)));
    const int y1 = std::min(src.height, static_cast<int>(std::floor((rect.origin.y + rect.size.height) * s)));
    if (x1 <= x0 || y1 <= y0) return nullptr;
    Bitmap out(x1 - x0, y1 - y0);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) out.at(x - x0, y - y0) = src.at(x, y);
    return UIImage::imageWithBitmap(std::move(out), image->scale());
}

void WBThumbCollectionViewCell::layoutSubviews() {
    setUp();
    UICollectionViewCell::layoutSubviews();
    m_titleView->layer()->setCornerRadius(kCornerRadius);
    m_titleView->layer()->setMaskedCorners(kCGRectMinXMinYCorner | kCGRectMaxXMinYCorner);
    m_titleView->setClipsToBounds(true);
    m_blockSuperView->layer()->setCornerRadius(kCornerRadius);
    m_blockSuperView->layer()->setMaskedCorners(kCGRectMinXMaxYCorner | kCGRectMaxXMaxYCorner);
    m_blockSuperView->setClipsToBounds(true);
    if (!m_thumbnailImage) {
        m_thumbnailImageView->setImage(nullptr);
        return;
    }
    const CGSize card = bounds().size;
    const double P = m_thumbnailImage->bitmap().width;
    UIImageRef c = card.width > 0
                       ? cropImage(m_thumbnailImage, CGRectMake(0, 0, P, P * card.height / card.width), card.width, card.height)
                       : nullptr;
    m_thumbnailImageView->setImage(!c || m_isShareScreen ? m_thumbnailImage : c);
}
