#include "Classes/MeetingInside/Chat/ChatMessageCell.h"

#include <cmath>
#include <utility>

#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;

namespace {

NSLayoutConstraintRef RowPin(LayoutItem a, NSLayoutAttribute aa, LayoutItem b, NSLayoutAttribute ba, double constant) {
    return NSLayoutConstraint::constraintWithItem(a, aa, NSLayoutRelation::Equal, b, ba, 1, constant);
}

}  // namespace

ChatMessageCell::ChatMessageCell(std::string reuseIdentifier, bool mine)
    : UITableViewCell(UITableViewCellStyle::Default, std::move(reuseIdentifier)), m_mine(mine) {
    setSelectionStyle(UITableViewCellSelectionStyle::None);
    m_title = make<UILabel>();
    m_title->setAccessibilityIdentifier("titleLabel");
    m_title->setFont(UIFont::systemFontOfSize(15));
    m_title->setTextAlignment(mine ? NSTextAlignment::Right : NSTextAlignment::Left);
    m_bubble = make<UIView>();
    m_bubble->setAccessibilityIdentifier("bubbleView");
    m_bubble->setBackgroundColor(zmext::zm_rgbByHexString(mine ? "C9E2FF" : "F0F2F6"));
    m_bubble->layer()->setCornerRadius(8);
    m_content = make<UILabel>();
    m_content->setAccessibilityIdentifier("contentLabel");
    m_content->setFont(UIFont::systemFontOfSize(15));
    m_content->setTextColor(zmext::zm_rgbByHexString("28282D"));
    m_content->setNumberOfLines(0);
    m_content->setLineBreakMode(NSLineBreakMode::WordWrapping);
    UIView* content = contentView();
    content->addSubview(m_title);
    content->addSubview(m_bubble);
    m_bubble->addSubview(m_content);

    const NSLayoutAttribute nearSide = mine ? NSLayoutAttribute::Trailing : NSLayoutAttribute::Leading;
    const double nearGap = mine ? -15 : 15;
    // The gaps to the far side, positive: far edge of the row minus far edge of the view.
    if (mine) {
        m_titleFar = RowPin(m_title.get(), NSLayoutAttribute::Leading, content, NSLayoutAttribute::Leading, 0);
        m_bubbleFar = RowPin(m_bubble.get(), NSLayoutAttribute::Leading, content, NSLayoutAttribute::Leading, 0);
    } else {
        m_titleFar = RowPin(content, NSLayoutAttribute::Trailing, m_title.get(), NSLayoutAttribute::Trailing, 0);
        m_bubbleFar = RowPin(content, NSLayoutAttribute::Trailing, m_bubble.get(), NSLayoutAttribute::Trailing, 0);
    }
    NSLayoutConstraint::activateConstraints({
        RowPin(m_title.get(), NSLayoutAttribute::Top, content, NSLayoutAttribute::Top, 10),
        RowPin(m_title.get(), NSLayoutAttribute::Height, nullptr, NSLayoutAttribute::NotAnAttribute, 21),
        RowPin(m_title.get(), nearSide, content, nearSide, nearGap),
        m_titleFar,
        RowPin(m_bubble.get(), NSLayoutAttribute::Top, m_title.get(), NSLayoutAttribute::Bottom, 5),
        RowPin(content, NSLayoutAttribute::Bottom, m_bubble.get(), NSLayoutAttribute::Bottom, 10),
        RowPin(m_bubble.get(), nearSide, content, nearSide, nearGap),
        m_bubbleFar,
        RowPin(m_content.get(), NSLayoutAttribute::Top, m_bubble.get(), NSLayoutAttribute::Top, 12),
        RowPin(m_bubble.get(), NSLayoutAttribute::Bottom, m_content.get(), NSLayoutAttribute::Bottom, 12),
        RowPin(m_content.get(), NSLayoutAttribute::Leading, m_bubble.get(), NSLayoutAttribute::Leading, 12),
        RowPin(m_bubble.get(), NSLayoutAttribute::Trailing, m_content.get(), NSLayoutAttribute::Trailing, 12),
    });
    // The row sizes its content view; the constraints only read it.
    content->setTranslatesAutoresizingMaskIntoConstraints(true);
}

ChatMessageCell::~ChatMessageCell() { m_bound.dispose(); }

void ChatMessageCell::bindViewModel(const ChatMessageViewModelRef& viewModel) {
    m_bound.dispose();
    m_bound = rx::CompositeDisposable();
    m_viewModel = viewModel;
    if (!viewModel) return;
    m_title->setAttributedText(viewModel->title());
    m_content->setAttributedText(viewModel->content);
    std::weak_ptr<ChatMessageCell> weak = std::static_pointer_cast<ChatMessageCell>(shared_from_this());
    std::weak_ptr<ChatMessageViewModel> entry = viewModel;
    m_bound.add(viewModel->titleProperty().signal().skip(1).subscribe([weak, entry](const NSAttributedString& t) {
        auto self = weak.lock();
        if (self && self->m_viewModel == entry.lock()) self->m_title->setAttributedText(t);
    }));
    auto follow = [weak](const double& v) {
        auto self = weak.lock();
        if (self && self->m_bubbleFar) self->m_bubbleFar->setConstant(v);
    };
    m_bound.add(viewModel->horizontalConstantProperty().signal().subscribe(follow));
    m_bound.add(viewModel->verticalConstantProperty().signal().subscribe(follow));
}

void ChatMessageCell::layoutSubviews() {
    if (m_titleFar) m_titleFar->setConstant(std::ceil(UIScreen::mainScreen().bounds().size.width * 0.144));
    UITableViewCell::layoutSubviews();
}
