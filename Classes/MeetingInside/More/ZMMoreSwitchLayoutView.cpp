#include "Classes/MeetingInside/More/ZMMoreSwitchLayoutView.h"

#include <algorithm>

#include "Classes/MeetingInside/MeetingInsideService/LayoutModels.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "platform/uikit/Gestures.h"
#include "platform/uikit/Storyboard.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;

namespace {

struct LayoutChoice {
    int64_t mainViewLayout;
    int64_t split;
};

// What confirming the tile at an index writes.
LayoutChoice ChoiceAt(int64_t index) {
    switch (index) {
        case 0:
            return {0, 1001};
        case 1:
            return {2, 3};
        case 2:
            return {1, 4};
        default:
            return {0, 0};
    }
}

std::string LayoutText(const std::string& key) { return ZMCommonString::getCommonStringByKey(key); }

constexpr CGFloat kTileGap = 2;

}  // namespace

// ---- the tile ----

void ZMMoreSwitchLayoutCCell::registerNib() {
    UINib::registerBuilder(kNibName, [] {
        auto cell = make<ZMMoreSwitchLayoutCCell>();
        cell->awakeFromNib();
        return std::vector<std::shared_ptr<Object>>{cell};
    });
}

ZMMoreSwitchLayoutCCell::ZMMoreSwitchLayoutCCell(const CGRect& frame) : UICollectionViewCell(frame) {}

void ZMMoreSwitchLayoutCCell::awakeFromNib() {
    m_image = make<UIImageView>();
    m_mark = make<UIImageView>(UIImage::imageNamed("screen_selected"));
    m_mark->setHidden(true);
    m_title = make<UILabel>();
    m_title->setFont(UIFont::systemFontOfSize(14));
    m_title->setTextAlignment(NSTextAlignment::Center);
    m_title->setTextColor(UIColor::colorWithRGB24(0x28282D));
    addSubview(m_image);
    addSubview(m_mark);
    addSubview(m_title);
    layoutTypeImageview = m_image;
    selectedImageview = m_mark;
    titleLabel = m_title;
}

void ZMMoreSwitchLayoutCCell::setDataDict(const ZMLayoutMode& mode) {
    m_mode = mode;
    m_image->setImage(UIImage::imageNamed(mode.imageName));
    m_title->setText(LayoutText(mode.title));
    setAccessibilityIdentifier(mode.title);
}

void ZMMoreSwitchLayoutCCell::setIsSelected(bool on) {
    m_selectedTile = on;
    m_mark->setHidden(!on);
}

void ZMMoreSwitchLayoutCCell::layoutSubviews() {
    UICollectionViewCell::layoutSubviews();
    const CGRect b = bounds();
    m_image->setFrame(CGRectMake(0, 0, b.size.width, std::max<CGFloat>(0, b.size.height - 40)));
    m_mark->setFrame(CGRectMake(b.size.width - 28, 4, 24, 24));
    m_title->setFrame(CGRectMake(0, b.size.height - 36, b.size.width, 32));
}

// ---- the overlay ----

void ZMMoreSwitchLayoutView::registerNib() {
    UINib::registerBuilder(kNibName, [] {
        auto view = make<ZMMoreSwitchLayoutView>();
        view->awakeFromNib();
        return std::vector<std::shared_ptr<Object>>{view};
    });
}

std::shared_ptr<ZMMoreSwitchLayoutView> ZMMoreSwitchLayoutView::showMoreSwitchLayoutView() {
    registerNib();
    ZMMoreSwitchLayoutCCell::registerNib();
    UIWindow* window = UIApplication::sharedApplication().keyWindow();
    auto nib = UINib::nibWithName(kNibName);
    if (!window || !nib) return nullptr;
    const auto objects = nib->instantiate();
    if (objects.empty()) return nullptr;
    auto view = std::dynamic_pointer_cast<ZMMoreSwitchLayoutView>(objects.back());
    if (!view) return nullptr;
    view->setFrame(window->bounds());
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    window->addSubview(view);
    return view;
}

ZMMoreSwitchLayoutView::ZMMoreSwitchLayoutView() { setAccessibilityIdentifier("moreSwitchLayoutView"); }

void ZMMoreSwitchLayoutView::awakeFromNib() {
    // The nib's views.
    m_card = make<UIView>();
    m_card->setBackgroundColor(UIColor::whiteColor());
    m_card->layer()->setCornerRadius(12);
    m_card->setClipsToBounds(true);
    m_title = make<UILabel>();
    m_title->setFont(UIFont::boldSystemFontOfSize(16));
    m_title->setTextAlignment(NSTextAlignment::Center);
    m_close = make<UIImageView>(UIImage::imageNamed("more_layout_close"));
    m_close->setAccessibilityIdentifier("closeSwitchLayout");
    m_sure = make<UIButton>();
    m_sure->setAccessibilityIdentifier("sureButton");
    m_sure->setTitle(LayoutText("confirm"));
    m_sure->setTitleColor(UIColor::colorWithRGB24(0x409CF9));
    auto flow = make<UICollectionViewFlowLayout>();
    flow->setScrollDirection(UICollectionViewScrollDirection::Horizontal);
    flow->setItemSize(CGSize{120, 165});
    flow->setMinimumInteritemSpacing(kTileGap);
    flow->setMinimumLineSpacing(kTileGap);
    m_collection = make<UICollectionView>(CGRectZero, flow);
    m_collection->setAccessibilityIdentifier("switchLayoutCView");
    m_collection->setBackgroundColor(UIColor::whiteColor());
    addSubview(m_card);
    for (const UIViewRef& v : std::vector<UIViewRef>{m_title, m_close, m_collection, m_sure}) m_card->addSubview(v);
    titleLabel = m_title;
    closeSwitchLayout = m_close;
    sureButton = m_sure;
    switchLayoutCView = m_collection;
    std::weak_ptr<ZMMoreSwitchLayoutView> weak = std::static_pointer_cast<ZMMoreSwitchLayoutView>(shared_from_this());
    m_sure->addTarget(
        [weak](UIControl&) {
            if (auto s = weak.lock()) s->onSureBtnClicked();
        },
        UIControlEventTouchUpInside);

    // The modes and the tile of the current layout.
    m_sourceArr = {{"LayoutTypeVideo", "screen_divide"}, {"LayoutTypeData", "screen_data_tile"}, {"LayoutType4Split", "screen_four"}};
    m_selectIndex = 0;
    auto room = MeetingRoomService::current();
    if (auto model = room ? room->layoutModel() : nullptr) {
        const int64_t layout = model->mainViewLayout.get();
        m_selectIndex = layout == 2 ? 1 : layout == 1 ? 2 : 0;
    }

    // Set-up.
    setBackgroundColor(UIColor::blackColor().colorWithAlphaComponent(0.48));
    m_title->setText(LayoutText("LayoutTypeTitle"));
    m_close->setUserInteractionEnabled(true);
    m_close->addGestureRecognizer(make<UITapGestureRecognizer>([weak](UIGestureRecognizer&) {
        if (auto s = weak.lock()) s->onCloseSwitchLayoutClicked();
    }));
    m_collection->registerCell(ZMMoreSwitchLayoutCCell::kReuseIdentifier, [] {
        auto cell = std::dynamic_pointer_cast<ZMMoreSwitchLayoutCCell>(UINib::loadFirstView(ZMMoreSwitchLayoutCCell::kNibName));
        if (!cell) {
            cell = make<ZMMoreSwitchLayoutCCell>();
            cell->awakeFromNib();
        }
        return std::static_pointer_cast<UICollectionViewCell>(cell);
    });
    auto me = std::static_pointer_cast<ZMMoreSwitchLayoutView>(shared_from_this());
    m_collection->setDataSource(std::static_pointer_cast<UICollectionViewDataSource>(me));
    m_collection->setDelegate(std::static_pointer_cast<UICollectionViewDelegate>(me));
}

void ZMMoreSwitchLayoutView::layoutSubviews() {
    UIView::layoutSubviews();
    const CGRect b = bounds();
    // The three tiles side by side: 3 x 120 points and two gaps.
    const CGFloat tiles = 3 * 120 + 2 * kTileGap;
    const CGFloat w = std::max<CGFloat>(0, std::min<CGFloat>(b.size.width - 6, tiles + 24));
    const CGFloat h = 48 + 165 + 16 + 48;
    m_card->setFrame(CGRectMake((b.size.width - w) / 2, (b.size.height - h) / 2, w, h));
    m_title->setFrame(CGRectMake(40, 0, std::max<CGFloat>(0, w - 80), 48));
    m_close->setFrame(CGRectMake(w - 40, 9, 30, 30));
    m_collection->setFrame(CGRectMake(std::max<CGFloat>(0, (w - tiles) / 2), 48, std::min(w, tiles), 165));
    m_sure->setFrame(CGRectMake(0, h - 48, w, 48));
}

UICollectionViewCellRef ZMMoreSwitchLayoutView::cellForItemAtIndexPath(UICollectionView& c, NSIndexPath p) {
    auto cell = std::dynamic_pointer_cast<ZMMoreSwitchLayoutCCell>(
        c.dequeueReusableCellWithReuseIdentifier(ZMMoreSwitchLayoutCCell::kReuseIdentifier, p));
    if (!cell) return make<UICollectionViewCell>();
    if (p.row >= 0 && p.row < static_cast<long>(m_sourceArr.size())) cell->setDataDict(m_sourceArr[static_cast<size_t>(p.row)]);
    cell->setIsSelected(p.row == m_selectIndex);
    return cell;
}

void ZMMoreSwitchLayoutView::didSelectItemAtIndexPath(UICollectionView& c, NSIndexPath p) {
    m_selectIndex = p.row;
    c.reloadData();
}

void ZMMoreSwitchLayoutView::onSureBtnClicked() {
    const LayoutChoice choice = ChoiceAt(m_selectIndex);
    auto room = MeetingRoomService::current();
    if (room) {
        if (auto model = room->layoutModel()) model->mainViewLayout.set(choice.mainViewLayout);
        room->setLayoutModelSplit(choice.split);
    }
    dismissMoreSwitchLayoutView();
}

void ZMMoreSwitchLayoutView::touchesBegan(const UITouchSet&, const UIEvent&) { dismissMoreSwitchLayoutView(); }
