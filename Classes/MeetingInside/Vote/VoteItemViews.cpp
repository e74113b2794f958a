#include "Classes/MeetingInside/Vote/VoteItemViews.h"

#include <cstdio>

#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "platform/quartz/Image.h"
#include "platform/uikit/Gestures.h"

using namespace zmplatform;

namespace {

const UIColor kOptionGrey = UIColor::colorWithRGB24(0xA1A3A8);  // (161, 163, 168)

}  // namespace

// ---- VoteItemBtn ----

VoteItemBtn::VoteItemBtn() {
    m_iconView = make<UIImageView>();
    m_contentLabel = make<UILabel>();
    m_contentLabel->setNumberOfLines(0);
    m_contentLabel->setFont(UIFont::systemFontOfSize(15));
    m_contentLabel->setTextColor(kOptionGrey);
    m_contentLabel->setLineBreakMode(NSLineBreakMode::CharWrapping);
    m_actionView = make<UIView>();
    m_actionView->setBackgroundColor(UIColor::clearColor());
    addSubview(m_iconView);
    addSubview(m_contentLabel);
    addSubview(m_actionView);  // last: above the icon and the text
    auto tap = make<UITapGestureRecognizer>([this](UIGestureRecognizer& g) {
        if (g.state() == UIGestureRecognizerState::Ended) didTapItem();
    });
    m_actionView->addGestureRecognizer(tap);
    setSelected(false);
}

void VoteItemBtn::setOption(std::shared_ptr<VoteOptionObj> option) {
    m_option = std::move(option);
    setSelected(m_option && m_option->bLocalSel);
    const std::string text = m_option ? m_option->strText : std::string();
    m_contentLabel->setText(text.empty() ? " " : text);
}

void VoteItemBtn::setSelected(bool selected) {
    m_selected = selected;
    if (m_option) m_option->bLocalSel = selected;
    m_iconName = selected ? "check_on" : "check_off";
    m_iconView->setImage(UIImage::imageNamed(m_iconName));
}

void VoteItemBtn::addTarget(const std::shared_ptr<void>& target, Action action) {
    m_target = target;
    m_action = std::move(action);
}

void VoteItemBtn::didTapItem() {
    // Taps arrive on the main thread, where the action runs before the tap handler returns.
    std::shared_ptr<void> target = m_target.lock();
    if (!target || !m_action) return;
    m_action(*this);
}

// ---- VoteItemOptionListView ----

void VoteItemOptionListView::setNeedStop(bool stop) {
    m_needStop = stop;
    setUserInteractionEnabled(!stop);
}

void VoteItemOptionListView::setOptionFrames(const VoteInfoItemFrame::OptionFrames& frames) {
    m_optionFrames = frames;
    size_t i = 0;
    for (; i < frames.size(); ++i) {
        const auto& frame = frames[i];
        if (i >= m_buttons.size()) {
            auto button = make<VoteItemBtn>();
            m_buttons.push_back(button);
            addSubview(button);
            std::weak_ptr<VoteItemOptionListView> weakSelf =
                std::static_pointer_cast<VoteItemOptionListView>(shared_from_this());
            button->addTarget(shared_from_this(), [weakSelf](VoteItemBtn& tapped) {
                if (auto self = weakSelf.lock()) self->didSelectItem(tapped);
            });
        }
        VoteItemBtn& button = *m_buttons[i];
        if (!frame) {
            button.setFrame(CGRectZero);
            continue;
        }
        button.setFrame(frame->optionFrame);
        button.setOption(frame->option);
        button.iconView()->setFrame(frame->checkBoxFrame);
        button.contentLabel()->setFrame(frame->contentFrame);
        button.actionView()->setFrame(frame->triggerFrame);
    }
    for (; i < m_buttons.size(); ++i) {
        VoteItemBtn& button = *m_buttons[i];
        button.setFrame(CGRectZero);
        button.iconView()->setFrame(CGRectZero);
        button.contentLabel()->setFrame(CGRectZero);
        button.actionView()->setFrame(CGRectZero);
    }
}

void VoteItemOptionListView::didSelectItem(VoteItemBtn& button) {
    if (m_needStop) return;
    if (!button.isSelected()) {
        if (m_single) {
            for (size_t i = 0; i < m_optionFrames.size() && i < m_buttons.size(); ++i)
                m_buttons[i]->setSelected(m_buttons[i].get() == &button);
        } else {
            button.setSelected(true);
        }
    } else if (!m_single) {
        button.setSelected(false);
    }
}

// ---- VoteItemCell ----

VoteItemCell::VoteItemCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)) {
    setSelectionStyle(UITableViewCellSelectionStyle::None);
    contentView()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_numberLabel = make<UILabel>();
    m_numberLabel->setFont(UIFont::systemFontOfSize(16));
    m_numberLabel->setTextColor(UIColor::blackColor());
    m_titleLabel = make<UILabel>();
    m_titleLabel->setFont(UIFont::systemFontOfSize(16));
    m_titleLabel->setTextColor(UIColor::blackColor());
    m_titleLabel->setNumberOfLines(0);
    m_titleLabel->setLineBreakMode(NSLineBreakMode::CharWrapping);
    m_listView = make<VoteItemOptionListView>();
    m_rule = make<UIView>();
    m_rule->setBackgroundColor(UIColor::colorWithRGB24(0xECEDEE));  // (236, 237, 238)
    contentView()->addSubview(m_numberLabel);
    contentView()->addSubview(m_titleLabel);
    contentView()->addSubview(m_listView);
    contentView()->addSubview(m_rule);
}

void VoteItemCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    // The rule along the content's bottom edge, 1 point high, edge to edge.
    const CGRect content = contentView()->bounds();
    const CGRect rule = CGRectMake(0, content.size.height - 1, content.size.width, 1);
    if (m_rule->frame() != rule) m_rule->setFrame(rule);
}

void VoteItemCell::setNumber(unsigned long n) {
    m_number = n;
    char text[32];
    std::snprintf(text, sizeof text, "%02lu", n);
    m_numberLabel->setText(text);
    applyIdentifiers();
}

void VoteItemCell::setItemFrame(std::shared_ptr<VoteInfoItemFrame> frame) {
    m_itemFrame = std::move(frame);
    if (!m_itemFrame) return;
    setVoteItem(m_itemFrame->voteItem);
    m_numberLabel->setFrame(m_itemFrame->numFrame);
    m_titleLabel->setFrame(m_itemFrame->titleFrame);
    m_listView->setFrame(m_itemFrame->listFrame);
    m_listView->setOptionFrames(m_itemFrame->optionFrames());
    applyIdentifiers();
}

void VoteItemCell::setVoteItem(std::shared_ptr<VoteItemObj> item) {
    m_voteItem = std::move(item);
    const std::string content = m_voteItem ? m_voteItem->strContent : std::string();
    TextAttributes black;
    black.font = UIFont::systemFontOfSize(16);
    black.foregroundColor = UIColor::blackColor();
    NSAttributedString text(content, black);
    const int32_t type = m_voteItem ? m_voteItem->nType : 0;
    m_listView->setIsSingle(type == 1);
    // Only multiple-choice questions carry the "(<voteMulti-Choice>)" suffix.
    if (type == 2) {
        const size_t suffix = NSAttributedString(ZMCommonString::getCommonStringByKey("voteMulti-Choice")).length() + 2;
        TextAttributes grey;
        grey.foregroundColor = kOptionGrey;
        if (text.length() >= suffix) text.setAttributes(grey, Utf16Range{text.length() - suffix, suffix});
    }
    m_titleLabel->setAttributedText(text);
}

void VoteItemCell::setNeedStopVote(bool stop) {
    m_needStopVote = stop;
    m_listView->setNeedStop(stop);
}

void VoteItemCell::applyIdentifiers() {
    if (m_number == 0) return;
    const std::string q = std::to_string(m_number - 1);
    setAccessibilityIdentifier("voteItem" + q);
    const auto& buttons = m_listView->voteItemBtnArray();
    for (size_t i = 0; i < buttons.size(); ++i) {
        const std::string at = q + "." + std::to_string(i);
        buttons[i]->setAccessibilityIdentifier("voteOption" + at);
        buttons[i]->contentLabel()->setAccessibilityIdentifier("voteOptionText" + at);
        buttons[i]->actionView()->setAccessibilityIdentifier("voteOptionTap" + at);
    }
}
