#include "Classes/Utils/CustomUI/PopSheetViewController.h"

#include <algorithm>
#include <atomic>
#include <cctype>

#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/GlobalMethods/GlobalMethods.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "platform/quartz/Layer.h"
#include "platform/uikit/Storyboard.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIKitBase.h"

using namespace zmplatform;

namespace {

constexpr const char* kRowIdentifier = "CollectionView";
constexpr const char* kCancelIdentifier = "CancelCell";
constexpr const char* kItemIdentifier = "CollectionViewCell";
constexpr CGFloat kCardRadius = 8;

// The boolean reading of a dictionary value: a bool as it is, a number when not zero, a text
// when it starts (after blanks and a sign and zeros) with Y, y, T, t or a digit 1 to 9.
// Anything else, or nothing, gives fallback.
bool BoolReading(const Value* v, bool fallback) {
    if (!v) return fallback;
    switch (v->type()) {
        case Value::Type::Bool: return v->asBool();
        case Value::Type::Int:
        case Value::Type::UInt:
        case Value::Type::Double: return v->asDouble() != 0;
        case Value::Type::Text: {
            const std::string& s = v->asText();
            size_t i = 0;
            while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
            if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
            while (i < s.size() && s[i] == '0') ++i;
            if (i >= s.size()) return false;
            const char c = s[i];
            return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
        }
        default: return fallback;
    }
}

std::string TextOf(const Value& dict, std::string_view key) {
    const Value* v = dict.find(key);
    return v && v->type() == Value::Type::Text ? v->asText() : std::string();
}

UIColor SheetColour(const char* hex) { return zmext::zm_rgbByHexString(hex); }

// A white card path over size with its top and/or bottom corners rounded.
CGPath CardPath(CGSize size, bool roundTop, bool roundBottom) {
    const CGFloat x1 = size.width, y1 = size.height;
    const CGFloat t = roundTop ? kCardRadius : 0, b = roundBottom ? kCardRadius : 0;
    CGPath path;
    path.moveTo({t, 0});
    path.addLineTo({x1 - t, 0});
    if (t > 0) path.addQuadCurveTo({x1, 0}, {x1, t});
    path.addLineTo({x1, y1 - b});
    if (b > 0) path.addQuadCurveTo({x1, y1}, {x1 - b, y1});
    path.addLineTo({b, y1});
    if (b > 0) path.addQuadCurveTo({0, y1}, {0, y1 - b});
    path.addLineTo({0, t});
    if (t > 0) path.addQuadCurveTo({0, 0}, {t, 0});
    path.closeSubpath();
    return path;
}

// A view with a white card shape as its lowest layer, following its size: the section
// header (with the title label) and the backgrounds of the phone's rows.
class CardView : public UIView {
public:
    CardView(CGRect frame, bool roundTop, bool roundBottom) : UIView(frame), m_top(roundTop), m_bottom(roundBottom) {
        setBackgroundColor(UIColor::clearColor());
        setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        m_shape = CAShapeLayer::layer();
        m_shape->setFillColor(UIColor::whiteColor());
        layer()->insertSublayerAt(m_shape, 0);
        placeShape();
    }
    // The title label: frame (0, titleY, width, 18).
    void setTitleLabel(std::shared_ptr<UILabel> label, CGFloat titleY) {
        m_title = std::move(label);
        m_titleY = titleY;
        addSubview(m_title);
        setNeedsLayout();
    }
    void layoutSubviews() override {
        UIView::layoutSubviews();
        placeShape();
        if (m_title) m_title->setFrame(CGRectMake(0, m_titleY, bounds().size.width, 18));
    }

private:
    void placeShape() {
        m_shape->setFrame(bounds());
        m_shape->setPath(CardPath(bounds().size, m_top, m_bottom));
    }
    bool m_top, m_bottom;
    std::shared_ptr<CAShapeLayer> m_shape;
    std::shared_ptr<UILabel> m_title;
    CGFloat m_titleY = 0;
};

std::shared_ptr<UITableView> MakeSheetTable(const std::string& id) {
    auto t = make<UITableView>(CGRectZero, UITableViewStyle::Plain);
    t->setAccessibilityIdentifier(id);
    t->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    t->setBackgroundColor(UIColor::clearColor());
    return t;
}

}  // namespace

// Models.

PopSheetItemModel::PopSheetItemModel(const Value& dictionary)
    : imgName(TextOf(dictionary, "imgName")),
      title(TextOf(dictionary, "title")),
      isSelected(BoolReading(dictionary.find("isSelected"), false)),
      isCanStop(BoolReading(dictionary.find("isCanStop"), true)),
      selector(TextOf(dictionary, "selector")) {}

std::string PopSheetItemModel::imageName() const {
    if (imgName.empty()) return {};
    if (isSelected) return imgName + (isCanStop ? "_focus" : "_focus_disable");
    return isCanStop ? imgName : imgName + "_disable";
}

PopoverSheetModel::PopoverSheetModel(const Value& dictionary) : headerTitle(TextOf(dictionary, "headerTitle")) {
    const Value* items = dictionary.find("dataSource");
    if (!items || items->type() != Value::Type::Array) return;
    for (const Value& item : items->asArray()) {
        if (item.type() != Value::Type::Dict) continue;
        dataSource.push_back(std::make_shared<const PopSheetItemModel>(item));
    }
}

// One button.

UIImageView* PopSheetViewItem::imgView() {
    if (!m_imgView) {
        m_imgView = make<UIImageView>(CGRectZero);
        m_imgView->setBackgroundColor(UIColor::clearColor());
        m_imgView->setAccessibilityIdentifier("imgView");
        contentView()->addSubview(m_imgView);
    }
    return m_imgView.get();
}

UILabel* PopSheetViewItem::titleLabel() {
    if (!m_titleLabel) {
        m_titleLabel = make<UILabel>(CGRectZero);
        m_titleLabel->setFont(UIFont::systemFontOfSize(12));
        m_titleLabel->setTextAlignment(NSTextAlignment::Center);
        m_titleLabel->setNumberOfLines(0);
        m_titleLabel->setAccessibilityIdentifier("titleLabel");
        contentView()->addSubview(m_titleLabel);
    }
    return m_titleLabel.get();
}

void PopSheetViewItem::layoutUIWithModel(const PopSheetItemModel& model) {
    const std::string name = model.imageName();
    imgView()->setImage(name.empty() ? nullptr : UIImage::imageNamed(name));
    titleLabel()->setText(model.title);
    titleLabel()->setTextColor(SheetColour(model.isCanStop ? "9aa0a6" : "CDD0D2"));
    setNeedsLayout();
}

void PopSheetViewItem::layoutSubviews() {
    UICollectionViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    imgView()->setFrame(CGRectMake((b.size.width - 42) / 2, 1, 42, 42));
    const CGFloat top = 1 + 42 + 10;
    titleLabel()->setPreferredMaxLayoutWidth(b.size.width);
    const CGSize text = titleLabel()->sizeThatFits({b.size.width, 0});
    titleLabel()->setFrame(CGRectMake(0, top, b.size.width, std::min(text.height, std::max<CGFloat>(0, b.size.height - top))));
}

// The row of buttons.

namespace {
// Installed once by the room service's library, possibly from another thread than the one reading it.
std::atomic<PopSheetRowCell::LandscapeQuery> g_landscapeQuery{nullptr};
}  // namespace

void PopSheetRowCell::setLandscapeQuery(LandscapeQuery query) { g_landscapeQuery.store(query); }

CGFloat PopSheetRowCell::availableWidth() {
    if (UIDevice::currentDevice().userInterfaceIdiom() == UIUserInterfaceIdiom::Pad) return kPadWidth;
    const CGRect screen = UIScreen::mainScreen().bounds();
    // Outside a meeting there is no room service: portrait.
    const LandscapeQuery landscape = g_landscapeQuery.load();
    return (landscape && landscape() ? screen.size.height : screen.size.width) - 20;
}

void PopSheetRowCell::layoutWithDataSource(const std::vector<PopSheetItemModelRef>& dataSource) {
    m_dataSource = dataSource;
    m_bIsCurrentLanguageNotZh = GlobalMethods::isCurrentLanguageNotZh();
    if (m_collectionView) m_collectionView->removeFromSuperview();

    const CGFloat n = static_cast<CGFloat>(m_dataSource.size());
    // Buttons too many for the width sit side by side from the left edge and the row scrolls;
    // a negative gap would push the first and the last partly out of reach.
    const CGFloat gap = std::max<CGFloat>(0, (availableWidth() - kItemWidth * n) / (n + 1));
    auto layout = make<UICollectionViewFlowLayout>();
    layout->setScrollDirection(UICollectionViewScrollDirection::Horizontal);
    layout->setItemSize({kItemWidth, kItemHeight});
    layout->setMinimumLineSpacing(gap);
    layout->setMinimumInteritemSpacing(gap);
    layout->setSectionInset({0, gap, 0, gap});

    m_collectionView = make<UICollectionView>(contentView()->bounds(), layout);
    m_collectionView->setAccessibilityIdentifier("popSheetCollectionView");
    m_collectionView->setBackgroundColor(UIColor::clearColor());
    m_collectionView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_collectionView->registerClass<PopSheetViewItem>(kItemIdentifier);
    auto self = std::static_pointer_cast<PopSheetRowCell>(ref());
    m_collectionView->setDataSource(self);
    m_collectionView->setDelegate(self);
    contentView()->addSubview(m_collectionView);
    m_collectionView->reloadData();
}

long PopSheetRowCell::numberOfItemsInSection(UICollectionView&, long) { return static_cast<long>(m_dataSource.size()); }

UICollectionViewCellRef PopSheetRowCell::cellForItemAtIndexPath(UICollectionView& c, NSIndexPath indexPath) {
    auto item = std::static_pointer_cast<PopSheetViewItem>(c.dequeueReusableCellWithReuseIdentifier(kItemIdentifier, indexPath));
    if (indexPath.item() < 0 || indexPath.item() >= static_cast<long>(m_dataSource.size())) return item;
    item->layoutUIWithModel(*m_dataSource[indexPath.item()]);
    const bool small = m_dataSource.size() > 3 && m_bIsCurrentLanguageNotZh;
    item->titleLabel()->setFont(UIFont::systemFontOfSize(small ? 11 : 12));
    return item;
}

void PopSheetRowCell::didSelectItemAtIndexPath(UICollectionView& c, NSIndexPath indexPath) {
    c.deselectItemAtIndexPath(indexPath, false);
    if (indexPath.item() < 0 || indexPath.item() >= static_cast<long>(m_dataSource.size())) return;
    const std::string selector = m_dataSource[indexPath.item()]->selector;
    std::shared_ptr<UIViewController> acting = m_actionVC.lock();
    auto* target = dynamic_cast<PopSheetActing*>(acting.get());
    if (!target || !target->popSheetActions().responds(selector)) return;
    std::weak_ptr<UIViewController> weakActing = acting;
    auto run = [weakActing, selector] {
        std::shared_ptr<UIViewController> acting = weakActing.lock();
        if (auto* target = dynamic_cast<PopSheetActing*>(acting.get())) target->popSheetActions().perform(*target, selector);
    };
    if (auto sheet = m_superVC.lock()) {
        sheet->dismissViewController(true, run);
    } else {
        run();
    }
}

// The cancel row.

UILabel* PopSheetCancelCell::cancelLabel() {
    if (!m_cancelLabel) {
        m_cancelLabel = make<UILabel>(CGRectZero);
        m_cancelLabel->setTextColor(SheetColour("007aff"));
        m_cancelLabel->setTextAlignment(NSTextAlignment::Center);
        m_cancelLabel->setFont(UIFont::boldSystemFontOfSize(20));
        m_cancelLabel->setAccessibilityIdentifier("cancelLabel");
        contentView()->addSubview(m_cancelLabel);
    }
    return m_cancelLabel.get();
}

void PopSheetCancelCell::setText(const std::string& text) {
    cancelLabel()->setText(text);
    setNeedsLayout();
}

void PopSheetCancelCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    cancelLabel()->setFrame(contentView()->bounds());
}

// The sheet.

void PopSheetViewController::registerViewBuilder() {
    UINib::registerBuilder(kViewName, [] {
        auto root = make<UIView>(CGRectMake(0, 0, 375, 209));
        root->setBackgroundColor(UIColor::clearColor());
        auto bk = make<UIImageView>(root->bounds());
        bk->setAccessibilityIdentifier("popoverBK");
        bk->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        root->addSubview(bk);
        auto phone = MakeSheetTable("tableView_iPhone");
        phone->setFrame(root->bounds());
        root->addSubview(phone);
        auto pad = MakeSheetTable("tableView_iPad");
        pad->setFrame(root->bounds());
        root->addSubview(pad);
        return std::vector<std::shared_ptr<Object>>{root};
    });
}

bool PopSheetViewController::isPad() const {
    return UIDevice::currentDevice().userInterfaceIdiom() == UIUserInterfaceIdiom::Pad;
}

UIImageView* PopSheetViewController::popoverBK() const { return m_popoverBK.lock().get(); }
UITableView* PopSheetViewController::tableView_iPhone() const { return m_tableView_iPhone.lock().get(); }
UITableView* PopSheetViewController::tableView_iPad() const { return m_tableView_iPad.lock().get(); }
UITableView* PopSheetViewController::currentTableView() const { return isPad() ? tableView_iPad() : tableView_iPhone(); }

void PopSheetViewController::loadView() {
    if (!UINib::nibWithName(kViewName)) registerViewBuilder();
    UIViewRef view = UINib::loadFirstView(kViewName);
    if (!view) {
        UIViewController::loadView();
        return;
    }
    setView(view);
}

void PopSheetViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    UIView* root = view();
    auto find = [root](const char* id) -> UIViewRef {
        UIView* v = root->viewWithAccessibilityIdentifier(id);
        return v ? v->ref() : nullptr;
    };
    m_popoverBK = std::dynamic_pointer_cast<UIImageView>(find("popoverBK"));
    m_tableView_iPhone = std::dynamic_pointer_cast<UITableView>(find("tableView_iPhone"));
    m_tableView_iPad = std::dynamic_pointer_cast<UITableView>(find("tableView_iPad"));
    auto phone = m_tableView_iPhone.lock();
    auto pad = m_tableView_iPad.lock();
    auto bk = m_popoverBK.lock();
    if (!phone || !pad || !bk) {
        UIKitLog("PopSheetViewController: its view lacks the background or a table");
        return;
    }
    auto self = std::static_pointer_cast<PopSheetViewController>(ref());
    const bool padForm = isPad();
    phone->setHidden(padForm);
    pad->setHidden(!padForm);
    bk->setHidden(!padForm);
    const auto& table = padForm ? pad : phone;
    table->registerClass<PopSheetRowCell>(kRowIdentifier);
    if (!padForm) table->registerClass<PopSheetCancelCell>(kCancelIdentifier);
    if (padForm) table->setTableFooterView(make<UIView>(CGRectZero));
    table->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    table->setScrollEnabled(false);
    table->setDelegate(self);
    table->setDataSource(self);
    if (padForm) setIpadPopoverDirectionType(1);
}

void PopSheetViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    if (UITableView* t = currentTableView()) t->reloadData();
}

void PopSheetViewController::reloadTableViewWithModel(PopoverSheetModelRef model) {
    m_model = std::move(model);
    if (!isViewLoaded()) return;
    if (UITableView* t = currentTableView()) t->reloadData();
}

void PopSheetViewController::setIpadPopoverDirectionType(long type) {
    if (!isPad()) return;
    loadViewIfNeeded();
    if (UIImageView* bk = popoverBK()) bk->setImage(UIImage::imageNamed(type == 0 ? "popSheetBK_iPad_Left" : "popSheetBK_iPad"));
}

long PopSheetViewController::numberOfSections(UITableView&) { return isPad() ? 1 : 2; }

UITableViewCellRef PopSheetViewController::cellForRowAtIndexPath(UITableView& t, NSIndexPath indexPath) {
    const bool pad = isPad();
    const CGFloat width = t.bounds().size.width;
    if (indexPath.section == 0) {
        auto cell = std::static_pointer_cast<PopSheetRowCell>(t.dequeueReusableCellWithIdentifier(kRowIdentifier, indexPath));
        cell->setBackgroundColor(UIColor::clearColor());
        cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
        cell->setActionVC(m_actionVC.lock());
        cell->setSuperVC(ref());
        if (!pad) cell->setBackgroundView(make<CardView>(CGRectMake(0, 0, width, 103), false, true));
        cell->setFrame(CGRectMake(0, 0, width, pad ? 65 : 103));
        cell->layoutWithDataSource(m_model ? m_model->dataSource : std::vector<PopSheetItemModelRef>{});
        return cell;
    }
    auto cell = std::static_pointer_cast<PopSheetCancelCell>(t.dequeueReusableCellWithIdentifier(kCancelIdentifier, indexPath));
    cell->setBackgroundColor(UIColor::clearColor());
    cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
    cell->setBackgroundView(make<CardView>(CGRectMake(0, 0, width, 54), true, true));
    cell->setText(ZMCommonString::getCommonStringByKey("Cancel"));
    return cell;
}

std::optional<CGFloat> PopSheetViewController::heightForRowAtIndexPath(UITableView&, NSIndexPath indexPath) {
    if (isPad()) return 65;
    return indexPath.section == 0 ? 103 : 54;
}

std::optional<CGFloat> PopSheetViewController::heightForHeaderInSection(UITableView&, long section) {
    if (section != 0) return 0.0000001;
    return isPad() ? 50 : 38;
}

std::optional<CGFloat> PopSheetViewController::heightForFooterInSection(UITableView&, long) { return isPad() ? 0 : 7; }

UIViewRef PopSheetViewController::viewForHeaderInSection(UITableView& t, long section) {
    if (section != 0) return nullptr;
    const bool pad = isPad();
    const CGFloat width = t.bounds().size.width;
    // The phone's header is the top of the card: rounded above, square below.
    UIViewRef header;
    const CGRect frame = CGRectMake(0, 0, width, pad ? 50 : 38);
    m_titleLabel = make<UILabel>(CGRectMake(0, pad ? 12 : 22, width, 18));
    m_titleLabel->setTextAlignment(NSTextAlignment::Center);
    m_titleLabel->setTextColor(SheetColour("9aa0a6"));
    m_titleLabel->setFont(UIFont::systemFontOfSize(13));
    m_titleLabel->setText(m_model ? m_model->headerTitle : std::string());
    m_titleLabel->setAccessibilityIdentifier("popSheetTitle");
    if (pad) {
        header = make<UIView>(frame);
        header->setBackgroundColor(UIColor::clearColor());
        m_titleLabel->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        header->addSubview(m_titleLabel);
    } else {
        auto card = make<CardView>(frame, true, false);
        card->setTitleLabel(m_titleLabel, 22);
        header = card;
    }
    header->setAccessibilityIdentifier("popSheetHeader");
    return header;
}

UIViewRef PopSheetViewController::viewForFooterInSection(UITableView& t, long) {
    // Clear: the phone's footer is the gap between the two cards.
    auto footer = make<UIView>(CGRectMake(0, 0, t.bounds().size.width, isPad() ? 0 : 7));
    footer->setBackgroundColor(UIColor::clearColor());
    return footer;
}

void PopSheetViewController::didSelectRowAtIndexPath(UITableView& t, NSIndexPath indexPath) {
    t.deselectRowAtIndexPath(indexPath, false);
    if (!isPad() && indexPath.section == 1) dismissViewController(true);
}
