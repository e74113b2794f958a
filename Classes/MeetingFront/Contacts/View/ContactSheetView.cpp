#include "Classes/MeetingFront/Contacts/View/ContactSheetView.h"

#include <algorithm>
#include <utility>

#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "platform/quartz/Animation.h"
#include "platform/uikit/Gestures.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;
using zmext::zm_rgbByHexString;

namespace {

constexpr CGFloat kCardHeight = 168;
constexpr CGFloat kItemWidth = 65;
constexpr CGFloat kItemHeight = 93;
constexpr CGFloat kItemGap = 50;
constexpr size_t kVisibleOptions = 3;

CGFloat StripWidth(size_t options) {
    const size_t shown = std::min(options, kVisibleOptions);
    return shown == 0 ? 0 : (kItemWidth + kItemGap) * static_cast<CGFloat>(shown) - kItemGap;
}

}  // namespace

// ---- ContactSheetCell ----

ContactSheetCell::ContactSheetCell(const CGRect& frame) : UICollectionViewCell(frame) {
    m_imgView = make<UIImageView>(UIImage::imageNamed("callbtn_call"));
    m_titleLab = make<UILabel>();
    m_titleLab->setTextAlignment(NSTextAlignment::Center);
    m_titleLab->setTextColor(zm_rgbByHexString("#9aa0a6"));
    m_titleLab->setFont(UIFont::systemFontOfSize(15));
    contentView()->addSubview(m_imgView);
    contentView()->addSubview(m_titleLab);
}

void ContactSheetCell::setModel(const ContactSheetModel& model) {
    m_model = model;
    m_imgView->setImage(UIImage::imageNamed(model.imgName));
    m_titleLab->setText(model.title);
    setAccessibilityIdentifier("contactSheetOption_" + std::to_string(model.flag));
    setNeedsLayout();
}

void ContactSheetCell::layoutSubviews() {
    UICollectionViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    m_imgView->setFrame(CGRectMake((b.size.width - 55) / 2, 0, 55, 55));
    const CGFloat h = m_titleLab->intrinsicContentSize().height;
    m_titleLab->setFrame(CGRectMake(0, 55 + 10, b.size.width, h));
}

// ---- ContactSheetView ----

ContactSheetView::ContactSheetView() : UIView(UIScreen::mainScreen().bounds()) {}

std::shared_ptr<ContactSheetView> ContactSheetView::showWithTitle(const std::string& title, UIImageRef icon,
                                                                  std::vector<ContactSheetModel> options,
                                                                  const std::shared_ptr<ContactSheetViewDelegate>& delegate) {
    if (options.empty()) return nullptr;
    auto sheet = make<ContactSheetView>();
    sheet->setupUI();
    if (UIWindow* key = UIApplication::sharedApplication().keyWindow()) key->addSubview(sheet);
    sheet->setDelegate(delegate);
    sheet->setOptions(std::move(options));
    sheet->m_titleLab->setText(title);
    sheet->m_icon->setImage(icon);
    sheet->show();
    return sheet;
}

void ContactSheetView::setupUI() {
    const CGRect screen = UIScreen::mainScreen().bounds();
    setAccessibilityIdentifier("contactSheetView");
    setFrame(CGRectMake(0, 0, screen.size.width, screen.size.height));
    setBackgroundColor(UIColor(0, 0, 0, 0.48));

    m_sheetView = make<UIView>();
    m_sheetView->setFrame(CGRectMake(0, screen.size.height, screen.size.width, kSheetHeight));
    addSubview(m_sheetView);

    m_card = make<UIView>();
    m_card->setBackgroundColor(UIColor::whiteColor());
    m_card->layer()->setCornerRadius(8);
    m_card->setClipsToBounds(true);
    m_sheetView->addSubview(m_card);

    m_titleLab = make<UILabel>();
    m_titleLab->setAccessibilityIdentifier("contactSheetTitle");
    m_titleLab->setTextAlignment(NSTextAlignment::Center);
    m_titleLab->setNumberOfLines(2);
    m_titleLab->setTextColor(zm_rgbByHexString("#28282D"));
    m_titleLab->setFont(UIFont::systemFontOfSize(18));
    m_card->addSubview(m_titleLab);

    m_icon = make<UIImageView>(UIImage::imageNamed("state_offline"));
    m_icon->setAccessibilityIdentifier("contactSheetIcon");
    m_card->addSubview(m_icon);

    auto layout = make<UICollectionViewFlowLayout>();
    layout->setScrollDirection(UICollectionViewScrollDirection::Horizontal);
    layout->setItemSize({kItemWidth, kItemHeight});
    layout->setMinimumInteritemSpacing(0);
    layout->setMinimumLineSpacing(kItemGap);
    m_collectionView = make<UICollectionView>(CGRectZero, layout);
    m_collectionView->setAccessibilityIdentifier("contactSheetOptions");
    m_collectionView->setPagingEnabled(true);
    m_collectionView->setBounces(false);
    m_collectionView->setShowsHorizontalScrollIndicator(false);
    m_collectionView->setBackgroundColor(UIColor::whiteColor());
    auto self = std::static_pointer_cast<ContactSheetView>(shared_from_this());
    m_collectionView->setDataSource(self);
    m_collectionView->setDelegate(self);
    m_collectionView->registerClass<ContactSheetCell>(ContactSheetCell::kReuseIdentifier);
    m_card->addSubview(m_collectionView);

    m_cancelBtn = make<UIButton>();
    m_cancelBtn->setAccessibilityIdentifier("contactSheetCancel");
    m_cancelBtn->setBackgroundColor(UIColor::whiteColor());
    m_cancelBtn->layer()->setCornerRadius(8);
    m_cancelBtn->setClipsToBounds(true);
    m_cancelBtn->setTitle(ZMCommonString::getCommonStringByKey("Cancel"), UIControlState::Normal);
    m_cancelBtn->setTitleColor(zm_rgbByHexString("#007aff"), UIControlState::Normal);
    m_cancelBtn->titleLabel()->setFont(UIFont::boldSystemFontOfSize(20));
    std::weak_ptr<ContactSheetView> weak = self;
    m_cancelBtn->addTarget(
        [weak](UIControl&) {
            if (auto sheet = weak.lock()) sheet->dismiss();
        },
        UIControlEventTouchUpInside);
    m_sheetView->addSubview(m_cancelBtn);

    auto tap = make<UITapGestureRecognizer>([weak](UIGestureRecognizer&) {
        if (auto sheet = weak.lock()) sheet->dismiss();
    });
    tap->setDelegate(std::static_pointer_cast<UIGestureRecognizerDelegate>(self));
    addGestureRecognizer(tap);
}

void ContactSheetView::layoutSubviews() {
    UIView::layoutSubviews();
    if (!m_sheetView) return;
    const CGFloat width = m_sheetView->bounds().size.width;
    const CGFloat cardWidth = std::max<CGFloat>(0, width - 16);
    m_card->setFrame(CGRectMake(8, 0, cardWidth, kCardHeight));
    const CGFloat maxTitle = std::max<CGFloat>(0, cardWidth - 70);
    CGSize title = m_titleLab->sizeThatFits({maxTitle, kUnlimited});
    title.width = std::min(title.width, maxTitle);
    const CGRect titleFrame = CGRectMake((cardWidth - title.width) / 2, 20, title.width, title.height);
    m_titleLab->setFrame(titleFrame);
    m_icon->setFrame(CGRectMake(titleFrame.origin.x - 6 - 9, 26.5, 9, 9));
    m_collectionView->setFrame(
        CGRectMake((cardWidth - m_stripWidth) / 2, titleFrame.origin.y + titleFrame.size.height + 18.5, m_stripWidth, kItemHeight));
    m_cancelBtn->setFrame(CGRectMake(8, kCardHeight + 8, cardWidth, 54));
}

void ContactSheetView::show() {
    if (!m_sheetView) return;
    m_stripWidth = StripWidth(m_options.size());
    m_collectionView->reloadData();
    const CGFloat screenHeight = UIScreen::mainScreen().bounds().size.height;
    CGRect f = m_sheetView->frame();
    f.origin.y = screenHeight - kSheetHeight;
    m_sheetView->setFrame(f);
    auto spring = CASpringAnimation::animationWithKeyPath("position.y");
    spring->fromValue = AnimValue(screenHeight + kSheetHeight / 2);
    spring->toValue = AnimValue(screenHeight - kSheetHeight / 2);
    spring->duration = spring->settlingDuration();
    m_sheetView->layer()->addAnimation(spring, "positionAnimation");
    setNeedsLayout();
    layoutIfNeeded();
}

void ContactSheetView::dismiss() {
    // A second way out while the sheet is already going changes nothing.
    if (m_closing || !m_sheetView) return;
    m_closing = true;
    const CGFloat screenHeight = UIScreen::mainScreen().bounds().size.height;
    auto fade = CABasicAnimation::animationWithKeyPath("opacity");
    fade->fromValue = AnimValue(static_cast<double>(alpha()));
    fade->toValue = AnimValue(0.0);
    layer()->addAnimation(fade, "opacityAnimation");
    setAlpha(0);
    auto spring = CASpringAnimation::animationWithKeyPath("position.y");
    spring->fromValue = AnimValue(screenHeight - kSheetHeight / 2);
    spring->toValue = AnimValue(screenHeight + kSheetHeight / 2);
    spring->duration = spring->settlingDuration();
    std::weak_ptr<ContactSheetView> weak = std::static_pointer_cast<ContactSheetView>(shared_from_this());
    spring->completion = [weak](bool) {
        if (auto sheet = weak.lock()) sheet->removeFromSuperview();
    };
    CGRect f = m_sheetView->frame();
    f.origin.y = screenHeight;
    m_sheetView->setFrame(f);
    m_sheetView->layer()->addAnimation(spring, "dpositionAnimation");
    layoutIfNeeded();
}

long ContactSheetView::numberOfItemsInSection(UICollectionView&, long) { return static_cast<long>(m_options.size()); }

UICollectionViewCellRef ContactSheetView::cellForItemAtIndexPath(UICollectionView& c, NSIndexPath indexPath) {
    auto cell = c.dequeueReusableCellWithReuseIdentifier(ContactSheetCell::kReuseIdentifier, indexPath);
    auto option = std::dynamic_pointer_cast<ContactSheetCell>(cell);
    if (option && indexPath.item() >= 0 && indexPath.item() < static_cast<long>(m_options.size()))
        option->setModel(m_options[static_cast<size_t>(indexPath.item())]);
    return cell;
}

void ContactSheetView::didSelectItemAtIndexPath(UICollectionView&, NSIndexPath indexPath) {
    if (m_closing) return;
    if (indexPath.item() >= 0 && indexPath.item() < static_cast<long>(m_options.size()))
        if (auto d = delegate()) d->didSelectItemWithType(m_options[static_cast<size_t>(indexPath.item())].flag);
    dismiss();
}

bool ContactSheetView::shouldReceiveTouch(UIGestureRecognizer&, const UITouch& touch) {
    UIView* touched = touch.view();
    return !(touched && m_collectionView && touched->isDescendantOfView(m_collectionView.get()));
}
