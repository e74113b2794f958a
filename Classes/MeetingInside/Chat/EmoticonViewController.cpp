#include "Classes/MeetingInside/Chat/EmoticonViewController.h"

#include <cmath>
#include <utility>

#include "Classes/Utils/GlobalMethods/GlobalMethods.h"
#include "platform/quartz/Image.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;

// ---- layout ----

void EmoticonHorizontalFlowLayout::resetLayout() {
    if (kItemWidth <= 0 || kTopInset <= 0 || kLeftInset <= 0) {
        kItemWidth = kDefaultItemWidth;
        kTopInset = kDefaultTopInset;
        kLeftInset = kDefaultLeftInset;
    }
}

CGSize EmoticonHorizontalFlowLayout::gridSize() const {
    UICollectionView* grid = collectionView();
    return grid ? grid->frame().size : CGSizeZero;
}

void EmoticonHorizontalFlowLayout::prepareLayout() {
    resetLayout();
    m_all.clear();
    const CGSize size = gridSize();
    const CGFloat W = size.width, H = size.height;
    const CGFloat R = static_cast<CGFloat>(row > 0 ? row : 1), C = static_cast<CGFloat>(column > 0 ? column : 1);
    if (isPad && !isLandscape) {
        kTopInset = (H - kItemWidth * R) * 1.5 / (R + 2);
        m_lineSpacing = (H - kItemWidth * R) / (R + 2);
    } else {
        if (kItemWidth * R + 2 * kTopInset > H) {
            if (kItemWidth * R > H) {
                kTopInset = 0;
                kItemWidth = H / R;
            } else {
                kTopInset = (H - kItemWidth * R) / 2;
            }
        }
        if (kItemWidth * C + 2 * kLeftInset > W) {
            if (kItemWidth * C > W) {
                kLeftInset = 0;
                kItemWidth = W / C;
            } else {
                kLeftInset = (W - kItemWidth * C) / 2;
            }
        }
        m_lineSpacing = R > 1 ? (H - kItemWidth * R - 2 * kTopInset) / (R - 1) : 0;
    }
    m_itemSpacing = C > 1 ? (W - kItemWidth * C - 2 * kLeftInset) / (C - 1) : 0;
    UICollectionView* grid = collectionView();
    if (!grid) return;
    for (long section = 0; section < grid->numberOfSections(); ++section)
        for (long item = 0; item < grid->numberOfItemsInSection(section); ++item)
            if (auto a = layoutAttributesForItemAtIndexPath(NSIndexPath::forItem(item, section))) m_all.push_back(*a);
}

std::optional<UICollectionViewLayoutAttributes> EmoticonHorizontalFlowLayout::layoutAttributesForItemAtIndexPath(
    NSIndexPath p) const {
    if (row < 1 || column < 1 || p.item() < 0) return std::nullopt;
    const int64_t perPage = row * column;
    const int64_t i = p.item();
    const int64_t page = i / perPage, k = i % perPage;
    const CGFloat W = gridSize().width;
    const CGFloat x = page * W + kLeftInset + (m_itemSpacing + kItemWidth) * static_cast<CGFloat>(k % column);
    const CGFloat y = kTopInset + (m_lineSpacing + kItemWidth) * static_cast<CGFloat>(k / column);
    return UICollectionViewLayoutAttributes::forCell(p, CGRectMake(x, y, kItemWidth, kItemWidth));
}

CGSize EmoticonHorizontalFlowLayout::collectionViewContentSize() const {
    if (row < 1 || column < 1 || total < 1) return UICollectionViewFlowLayout::collectionViewContentSize();
    const int64_t perPage = row * column;
    const int64_t pages = (total + perPage - 1) / perPage;
    const CGSize size = gridSize();
    return {size.width * static_cast<CGFloat>(pages), size.height};
}

// ---- slot ----

EmoticonCollectionCell::EmoticonCollectionCell(const CGRect& frame) : UICollectionViewCell(frame) {
    m_button = make<UIButton>();
    m_button->setBackgroundColor(UIColor::whiteColor());
    m_button->setUserInteractionEnabled(false);
    m_button->setAccessibilityIdentifier("emoticonBtn");
    contentView()->addSubview(m_button);
}

void EmoticonCollectionCell::layoutSubviews() {
    UICollectionViewCell::layoutSubviews();
    m_button->setFrame(CGRectInset(contentView()->bounds(), 6, 6));
}

void EmoticonCollectionCell::setEmoticon(EmoticonRef emoticon) {
    m_emoticon = std::move(emoticon);
    UIImageRef image;
    if (m_emoticon && m_emoticon->isRemoveBtn)
        image = UIImage::imageNamed("emoticon_delete");
    else if (m_emoticon && !m_emoticon->imgPath.empty())
        image = UIImage::imageWithContentsOfFile(m_emoticon->imgPath);
    m_button->setImage(image, UIControlState::Normal);
}

// ---- panel ----

std::shared_ptr<EmoticonViewController> EmoticonViewController::initWithCallBack(Callback callback) {
    auto vc = make<EmoticonViewController>(std::move(callback));
    vc->loadViewIfNeeded();
    return vc;
}

EmoticonViewController::EmoticonViewController(Callback callback) : m_callback(std::move(callback)) {}

UICollectionView* EmoticonViewController::emoticonView() {
    if (m_grid) return m_grid.get();
    m_layout = make<EmoticonHorizontalFlowLayout>();
    m_layout->setScrollDirection(UICollectionViewScrollDirection::Horizontal);
    m_grid = make<UICollectionView>(CGRectZero, m_layout);
    m_grid->setAccessibilityIdentifier("emoticonView");
    m_grid->setBackgroundColor(UIColor::whiteColor());
    auto self = std::static_pointer_cast<EmoticonViewController>(shared_from_this());
    m_grid->setDataSource(self);
    m_grid->setDelegate(self);
    m_grid->setPagingEnabled(true);
    m_grid->setBounces(false);
    m_grid->setShowsHorizontalScrollIndicator(false);
    m_grid->registerClass<EmoticonCollectionCell>(EmoticonCollectionCell::kReuseIdentifier);
    return m_grid.get();
}

void EmoticonViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::whiteColor());
    view()->addSubview(emoticonView()->ref());
    updateEmoticonViewLayout();
}

void EmoticonViewController::updateEmoticonViewLayout() {
    if (!m_grid) return;
    const bool notched = GlobalMethods::isiPhoneX();
    const double lrPadding = notched && m_isLandscape ? 44 : 0;
    const double bottomPadding = notched ? 20 : 0;
    // Only a change of the margins is laid out anew (this runs at every layout pass).
    if (!m_h.empty() && m_padding == std::make_pair(lrPadding, bottomPadding)) return;
    m_padding = {lrPadding, bottomPadding};
    NSLayoutConstraint::deactivateConstraints(m_h);
    NSLayoutConstraint::deactivateConstraints(m_v);
    const std::map<std::string, double> metrics{{"lrPadding", lrPadding}, {"bottomPadding", bottomPadding}};
    const std::map<std::string, UIViewRef> views{{"_emoticonView", m_grid}};
    m_h = NSLayoutConstraint::constraintsWithVisualFormat("H:|-(lrPadding)-[_emoticonView]-(lrPadding)-|", metrics, views);
    m_v = NSLayoutConstraint::constraintsWithVisualFormat("V:|-0-[_emoticonView]-(bottomPadding)-|", metrics, views);
    NSLayoutConstraint::activateConstraints(m_h);
    NSLayoutConstraint::activateConstraints(m_v);
    view()->setNeedsLayout();
}

void EmoticonViewController::setIsLandscape(bool on) {
    if (m_isLandscape == on) return;
    m_isLandscape = on;
    if (isViewLoaded()) updateEmoticonViewLayout();
}

void EmoticonViewController::viewWillLayoutSubviews() {
    UIViewController::viewWillLayoutSubviews();
    if (GlobalMethods::isiPhoneX()) updateEmoticonViewLayout();
    const bool pad = UIDevice::currentDevice().userInterfaceIdiom() == UIUserInterfaceIdiom::Pad;
    const bool wide = m_isLandscape || pad;
    m_layout->row = wide ? 3 : 5;
    m_layout->column = wide ? 14 : 8;
    m_layout->isPad = pad;
    m_layout->isLandscape = m_isLandscape;
    m_package = EmoticonPackage::loadPackage(static_cast<size_t>(m_layout->row * m_layout->column));
    m_layout->total = static_cast<int64_t>(m_package->emoticons().size());
    m_grid->reloadData();
}

long EmoticonViewController::numberOfItemsInSection(UICollectionView&, long) {
    return m_package ? static_cast<long>(m_package->emoticons().size()) : 0;
}

UICollectionViewCellRef EmoticonViewController::cellForItemAtIndexPath(UICollectionView& c, NSIndexPath indexPath) {
    auto cell = std::dynamic_pointer_cast<EmoticonCollectionCell>(
        c.dequeueReusableCellWithReuseIdentifier(EmoticonCollectionCell::kReuseIdentifier, indexPath));
    if (cell && m_package && indexPath.item() >= 0 &&
        static_cast<size_t>(indexPath.item()) < m_package->emoticons().size())
        cell->setEmoticon(m_package->emoticons()[static_cast<size_t>(indexPath.item())]);
    return cell;
}

void EmoticonViewController::didSelectItemAtIndexPath(UICollectionView& c, NSIndexPath indexPath) {
    c.deselectItemAtIndexPath(indexPath, false);
    if (!m_callback || !m_package || indexPath.item() < 0 ||
        static_cast<size_t>(indexPath.item()) >= m_package->emoticons().size())
        return;
    // A copy: the callback may reload the panel.
    const EmoticonRef entry = m_package->emoticons()[static_cast<size_t>(indexPath.item())];
    m_callback(*entry);
}
