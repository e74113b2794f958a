#include "Classes/Utils/CustomUI/VKDropDownMenu.h"

#include <algorithm>

#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/records/AppShell.h"
#include "platform/quartz/Image.h"

using namespace zmplatform;
using zmext::zm_rgbByHexString;

VKDropDownItem::VKDropDownItem(const CGRect& frame) : UIControl(frame) {
    setBackgroundColor(UIColor::whiteColor());
    layer()->setBorderWidth(0.5);
    layer()->setBorderColor(zm_rgbByHexString("e3e5e9"));
    addressLabel();
}

UILabel& VKDropDownItem::addressLabel() {
    if (!m_addressLabel) {
        m_addressLabel = make<UILabel>();
        m_addressLabel->setTextColor(zm_rgbByHexString("9aa0a6"));
        addSubview(m_addressLabel);
    }
    return *m_addressLabel;
}

UIButton& VKDropDownItem::deleteBtn() {
    if (!m_deleteBtn) {
        m_deleteBtn = make<UIButton>();
        m_deleteBtn->setImage(UIImage::imageNamed("deleteServer"));
        m_deleteBtn->setTag(kUnnumberedTag);
        addSubview(m_deleteBtn);
        setNeedsLayout();
    }
    return *m_deleteBtn;
}

void VKDropDownItem::refresh() {
    addressLabel().setText(addressStr.value_or(""));
    if (bkColor) setBackgroundColor(*bkColor);
    setNeedsLayout();
}

void VKDropDownItem::layoutSubviews() {
    UIControl::layoutSubviews();
    const CGSize size = bounds().size;
    // The delete button 5 points from the right edge, the label up to 10 points before it.
    const CGFloat buttonX = size.width - 5 - 36;
    const CGFloat labelWidth = std::max<CGFloat>(0, buttonX - 10 - 10);
    const CGFloat labelHeight = std::min(size.height, std::max<CGFloat>(0, m_addressLabel->intrinsicContentSize().height));
    m_addressLabel->setFrame({{10, (size.height - labelHeight) / 2}, {labelWidth, labelHeight}});
    if (m_deleteBtn) m_deleteBtn->setFrame({{buttonX, (size.height - 36) / 2}, {36, 36}});
}

VKDropDownMenu::VKDropDownMenu(const CGRect& frame) : UIControl(frame) {}

void VKDropDownMenu::setAddresses(const std::vector<std::string>& addresses) {
    for (auto& item : dropDownItems) item->removeFromSuperview();
    dropDownItems.clear();
    m_going.clear();
    const CGFloat width = frame().size.width;
    itemSize = CGSize{width, kRowHeight};
    std::weak_ptr<VKDropDownMenu> weak = std::static_pointer_cast<VKDropDownMenu>(shared_from_this());
    for (size_t i = 0; i < addresses.size(); ++i) {
        auto item = make<VKDropDownItem>(CGRect{{0, kRowHeight * static_cast<CGFloat>(i)}, {width, kRowHeight}});
        item->addressStr = addresses[i];
        item->refresh();
        item->addTarget([weak](UIControl& control) {
            if (auto self = weak.lock()) self->onClickedItem(static_cast<VKDropDownItem&>(control));
        }, UIControlEventTouchUpInside);
        item->deleteBtn().addTarget([weak](UIControl& control) {
            if (auto self = weak.lock()) self->onClickedItemDeleteBtn(static_cast<UIButton&>(control));
        }, UIControlEventTouchUpInside);
        addSubview(item);
        dropDownItems.push_back(item);
    }
    Renumber();
}

void VKDropDownMenu::setExpanding(bool open) {
    if (open == isExpanding) return;
    if (open) {
        oldFrame = frame();
        CGRect f = frame();
        f.size.height = kRowHeight * static_cast<CGFloat>(dropDownItems.size());
        setFrame(f);
    } else if (oldFrame) {
        setFrame(*oldFrame);
    }
    isExpanding = open;
}

void VKDropDownMenu::Renumber() {
    // Rows still on the menu are numbered in order; a row going (its slide under way) has no
    // number, so that a tap on it again does nothing.
    long next = 0;
    for (auto& item : dropDownItems) {
        const bool going = std::find(m_going.begin(), m_going.end(), item) != m_going.end();
        item->index = going ? -1 : next++;
        item->deleteBtn().setTag(going ? VKDropDownItem::kUnnumberedTag : static_cast<int>(item->index));
    }
}

void VKDropDownMenu::onClickedItem(VKDropDownItem& item) {
    debugPrint("onClickedItem " + std::to_string(item.index));
    // A row not numbered yet has no row to report.
    if (delegate && item.index >= 0) delegate->didSelectItemAtIndex(*this, static_cast<unsigned long>(item.index));
}

void VKDropDownMenu::onClickedItemDeleteBtn(UIButton& button) {
    const long row = button.tag();
    debugPrint("onClickedItemDeleteBtn " + std::to_string(row));
    // The row is the one holding the button; its number is what the delegate's list holds by
    // now, rows already going left out.
    auto at = std::find_if(dropDownItems.begin(), dropDownItems.end(),
                           [&](const std::shared_ptr<VKDropDownItem>& item) { return item->hasDeleteBtn() && &item->deleteBtn() == &button; });
    if (at == dropDownItems.end() || (*at)->index < 0 || (*at)->index != row) return;  // a stale, going or unnumbered button
    std::shared_ptr<VKDropDownItem> deleted = *at;
    if (delegate) delegate->didDeleteItemAtIndex(*this, static_cast<unsigned long>(row));
    at = std::find(dropDownItems.begin(), dropDownItems.end(), deleted);  // the delegate may have changed the rows
    if (at == dropDownItems.end()) return;
    if (at + 1 == dropDownItems.end()) {
        deleted->removeFromSuperview();
        dropDownItems.erase(at);
        Renumber();
        return;
    }
    std::vector<std::shared_ptr<VKDropDownItem>> following(at + 1, dropDownItems.end());
    m_going.push_back(deleted);
    Renumber();
    std::weak_ptr<VKDropDownMenu> weak = std::static_pointer_cast<VKDropDownMenu>(shared_from_this());
    UIView::animate(kSlideDuration, [following] {
        for (auto& item : following) {
            CGRect f = item->frame();
            f.origin.y -= kRowHeight;
            item->setFrame(f);
        }
    }, [weak, deleted](bool) {
        auto self = weak.lock();
        if (!self) return;
        deleted->removeFromSuperview();
        auto& items = self->dropDownItems;
        items.erase(std::remove(items.begin(), items.end(), deleted), items.end());
        auto& going = self->m_going;
        going.erase(std::remove(going.begin(), going.end(), deleted), going.end());
        self->Renumber();
    });
}
