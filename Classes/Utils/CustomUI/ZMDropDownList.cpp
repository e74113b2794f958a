#include "Classes/Utils/CustomUI/ZMDropDownList.h"

#include <algorithm>

#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "platform/quartz/Animation.h"
#include "platform/uikit/UIKitBase.h"

using namespace zmplatform;

// Cells.

ZMDropDownListCell::ZMDropDownListCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)) {
    contentView()->setBackgroundColor(UIColor::whiteColor());
    m_titleLab = make<UILabel>(CGRectZero);
    m_titleLab->setTextColor(zmext::zm_rgbByHexString("9aa0a6"));
    m_titleLab->setAccessibilityIdentifier("titleLab");
    contentView()->addSubview(m_titleLab);
    m_deleteBtn = make<UIButton>(CGRectMake(0, 0, 36, 36));
    m_deleteBtn->setImage(UIImage::imageNamed("deleteServer"));
    m_deleteBtn->setAccessibilityIdentifier("deleteBtn");
    m_deleteBtn->addTarget(
        [this](UIControl& c) { didClickDeleteBtn(static_cast<UIButton&>(c)); }, UIControlEventTouchUpInside);
    contentView()->addSubview(m_deleteBtn);
}

void ZMDropDownListCell::didClickDeleteBtn(UIButton& button) {
    // The handle may remove this cell's row and reload the table.
    DeleteHandle handle = m_deleteHandle;
    if (handle) handle(button.tag());
}

void ZMDropDownListCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    const CGFloat midY = b.size.height / 2;
    m_deleteBtn->setFrame(CGRectMake(b.size.width - 10 - 36, midY - 18, 36, 36));
    const CGSize text = m_titleLab->intrinsicContentSize();
    const CGFloat width = std::max<CGFloat>(0, b.size.width - 10 - 36 - 10 - 10);
    m_titleLab->setFrame(CGRectMake(10, midY - text.height / 2, width, text.height));
}

// The list.

CGFloat ZMDropDownList::heightForCount(size_t count) { return std::min(kRowHeight * count, kMaxHeight); }

std::shared_ptr<ZMDropDownList> ZMDropDownList::addDropDownListTo(UIView* anchor, const std::vector<std::string>& titles,
                                                                  Handle selectHandle, Handle deleteHandle) {
    auto list = std::make_shared<ZMDropDownList>();
    list->m_titles = titles;
    list->m_selectHandle = std::move(selectHandle);
    list->m_deleteHandle = std::move(deleteHandle);
    if (!anchor || !anchor->superview()) {
        UIKitLog("a drop-down list needs an anchor in a superview; nothing shown");
        return list;
    }
    list->m_parentView = anchor->superview()->ref();
    const CGRect a = anchor->frame();
    auto table = make<UITableView>(CGRectMake(a.origin.x, CGRectGetMaxY(a), a.size.width, heightForCount(titles.size())));
    table->setAccessibilityIdentifier("dropDownList");
    table->setDelegate(list);
    table->setDataSource(list);
    table->setRowHeight(kRowHeight);
    table->setBounces(false);
    table->registerClass<ZMDropDownListCell>(ZMDropDownListCell::kReuseIdentifier);
    table->setSeparatorStyle(UITableViewCellSeparatorStyle::SingleLine);
    table->setSeparatorColor(UIColor::grayColor());
    table->setSeparatorInset({0, -20, 0, 0});
    table->setBackgroundColor(UIColor::whiteColor());
    table->layer()->setBorderWidth(0.5);
    table->layer()->setBorderColor(UIColor::grayColor());
    table->layer()->setCornerRadius(5);
    table->setClipsToBounds(true);
    list->m_parentView->addSubview(table);
    list->m_tableView = table;
    list->show();
    return list;
}

void ZMDropDownList::show() {
    if (!m_tableView || m_isShow || m_closed) return;
    m_isShow = true;
    const CGRect full = m_tableView->frame();
    m_tableView->setFrame(CGRectMake(full.origin.x, full.origin.y + 8, full.size.width, 1));
    const uint64_t generation = ++m_animation;
    std::weak_ptr<ZMDropDownList> weak = weak_from_this();
    UIView::animateWithSpring(
        kShowDuration, 0, 0.6, 0, [&] { m_tableView->setFrame(full); },
        [weak, generation](bool) {
            auto self = weak.lock();
            if (self && self->m_animation == generation && self->m_isShow) self->m_tableView->reloadData();
        });
}

void ZMDropDownList::refreshBounds() {
    if (!m_isShow) return;
    m_tableView->reloadData();
    const CGRect f = m_tableView->frame();
    const CGRect target = CGRectMake(f.origin.x, f.origin.y, f.size.width, heightForCount(m_titles.size()));
    ++m_animation;
    UIView::animateWithSpring(kResizeDuration, 0, 0.5, 0, [&] { m_tableView->setFrame(target); }, nullptr);
}

void ZMDropDownList::dismiss() {
    if (!m_isShow) return;
    m_isShow = false;
    m_closed = true;
    ++m_animation;
    const auto& layer = m_tableView->layer();
    layer->removeAnimationForKey(kShowAnimationKey);
    auto fade = CABasicAnimation::animationWithKeyPath("opacity");
    fade->fromValue = AnimValue(1.0);
    fade->toValue = AnimValue(0.0);
    fade->duration = kDismissDuration;
    layer->addAnimation(fade, kDismissOpacityKey);
    const CGRect f = m_tableView->frame();
    // The table goes when the collapse ends, whether or not the list is still kept.
    std::shared_ptr<UITableView> table = m_tableView;
    UIView::animateWithSpring(
        kDismissDuration, 0, 0.8, 0,
        [&] {
            m_tableView->setFrame(CGRectMake(f.origin.x, f.origin.y, f.size.width, 0));
            m_tableView->setAlpha(0);
        },
        [table](bool) { table->removeFromSuperview(); });
}

long ZMDropDownList::numberOfRowsInSection(UITableView&, long) { return static_cast<long>(m_titles.size()); }

UITableViewCellRef ZMDropDownList::cellForRowAtIndexPath(UITableView& t, NSIndexPath indexPath) {
    auto cell = std::static_pointer_cast<ZMDropDownListCell>(
        t.dequeueReusableCellWithIdentifier(ZMDropDownListCell::kReuseIdentifier, indexPath));
    if (indexPath.row >= 0 && indexPath.row < static_cast<long>(m_titles.size()))
        cell->titleLab()->setText(m_titles[indexPath.row]);
    cell->deleteBtn()->setTag(static_cast<int>(indexPath.row));
    std::weak_ptr<ZMDropDownList> weak = weak_from_this();
    cell->setDeleteHandle([weak](long index) {
        if (auto self = weak.lock()) self->deleteRow(index);
    });
    return cell;
}

void ZMDropDownList::deleteRow(long index) {
    if (!m_deleteHandle) return;
    // A row already gone (a second tap before the reload) is not reported again.
    if (index < 0 || index >= static_cast<long>(m_titles.size())) return;
    m_titles.erase(m_titles.begin() + index);
    refreshBounds();
    Handle handle = m_deleteHandle;
    handle(index);
    if (m_titles.empty()) dismiss();
}

void ZMDropDownList::didSelectRowAtIndexPath(UITableView&, NSIndexPath indexPath) {
    auto keep = shared_from_this();
    if (m_selectHandle) {
        Handle handle = m_selectHandle;
        handle(indexPath.row);
    }
    dismiss();
}
