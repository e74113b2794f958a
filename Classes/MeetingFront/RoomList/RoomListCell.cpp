#include "Classes/MeetingFront/RoomList/RoomListCell.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "Classes/Utils/Category/ZMImageOps.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "platform/quartz/Image.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;

namespace {

std::string RoomCellText(const char* key) { return ZMCommonString::getCommonStringByKey(key); }

std::shared_ptr<UILabel> RoomCellLabel(const char* name, double size, uint32_t rgb) {
    auto label = make<UILabel>();
    label->setAccessibilityIdentifier(name);
    label->setFont(UIFont::systemFontOfSize(size));
    label->setTextColor(UIColor::colorWithRGB24(rgb));
    label->setLineBreakMode(NSLineBreakMode::TruncatingTail);
    return label;
}

std::shared_ptr<UIButton> RoomCellButton(const char* name) {
    auto button = make<UIButton>();
    button->setAccessibilityIdentifier(name);
    button->setTitleColor(UIColor::colorWithRGB24(0x1E6FFF));
    button->titleLabel()->setFont(UIFont::systemFontOfSize(14));
    return button;
}

// The block of texts and buttons, kRowHeight (80) high: the name and the count on the first
// line, the room number and the role below the name, the join button and its caption below the
// count. Each label is at least its font's line high, so no text is cut by its frame or the row.
constexpr CGFloat kRoomCellSide = 15, kButtonWidth = 64, kButtonHeight = 28, kButtonTop = 30;
constexpr CGFloat kNameTop = 10, kNameHeight = 22, kLineTop = 34, kLineGap = 20, kLineHeight = 18;
constexpr CGFloat kDetailHeight = 16;

// The block's top in a row of this height: centred when the row is taller than the block.
CGFloat BlockTop(CGFloat rowHeight) { return std::max<CGFloat>(0, (rowHeight - RoomListCell::kRowHeight) / 2); }

}  // namespace

// ---- RoomListCell ----

RoomListCell::RoomListCell(std::string reuseIdentifier)
    : UITableViewCell(UITableViewCellStyle::Default, std::move(reuseIdentifier)) {
    m_roomName = RoomCellLabel("roomNameLabel", 16, 0x28282D);
    m_userCount = RoomCellLabel("userCountLabel", 13, 0x8A8A8F);
    m_userCount->setTextAlignment(NSTextAlignment::Right);
    m_roomID = RoomCellLabel("roomIDLabel", 13, 0x8A8A8F);
    m_role = RoomCellLabel("roleLabel", 13, 0x8A8A8F);
    m_detail = RoomCellLabel("detailLabel", 12, 0x8A8A8F);
    m_detail->setTextAlignment(NSTextAlignment::Center);
    m_join = RoomCellButton("joinButton");
    for (const UIViewRef& v : std::initializer_list<UIViewRef>{m_roomName, m_userCount, m_roomID, m_role, m_detail, m_join})
        contentView()->addSubview(v);
}

std::shared_ptr<RoomListCell> RoomListCell::makeFromStoryboard() {
    auto cell = make<RoomListCell>();
    cell->awakeFromNib();
    return cell;
}

void RoomListCell::registerPrototypes(UITableView& table) {
    table.registerCell(RoomListCell::kReuseIdentifier, [](const std::string&) -> UITableViewCellRef {
        return RoomListCell::makeFromStoryboard();
    });
    table.registerCell(RoomListCreateCell::kReuseIdentifier, [](const std::string&) -> UITableViewCellRef {
        return RoomListCreateCell::makeFromStoryboard();
    });
}

void RoomListCell::awakeFromNib() {
    m_join->setTitle(RoomCellText("Join"), UIControlState::Normal);
    std::weak_ptr<RoomListCell> weak = std::static_pointer_cast<RoomListCell>(shared_from_this());
    m_join->addTarget(
        [weak](UIControl& control) {
            if (auto self = weak.lock()) self->onJoinMeetingButtonClicked(static_cast<UIButton&>(control));
        },
        UIControlEventTouchUpInside);
    m_detail->setText(RoomCellText("qvt_details"));
}

void RoomListCell::bindViewModel(const std::shared_ptr<RoomListInfoViewModel>& item) {
    m_viewModel = item;
    m_roomName->setText(item ? item->name() : std::string());
    m_userCount->setText(item ? item->countString() : std::string());
    m_roomID->setText(item ? item->roomIDString() : std::string());
    m_role->setText(item ? item->roleString() : std::string());
    setNeedsLayout();
}

void RoomListCell::onJoinMeetingButtonClicked(UIButton& button) {
    auto delegate = m_delegate.lock();
    if (delegate && delegate->answersJoin()) delegate->roomListCell_didClickedJoinMeetingButton(*this, button);
}

void RoomListCell::onShareButtonClicked(UIButton& button) {
    auto delegate = m_delegate.lock();
    if (delegate && delegate->answersShare()) delegate->roomListCell_didClickedShareButton(*this, button);
}

void RoomListCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    const CGFloat right = b.size.width - kRoomCellSide;
    const CGFloat textWidth = std::max<CGFloat>(0, b.size.width - 2 * kRoomCellSide - 2 * kButtonWidth - 10);
    const CGFloat top = BlockTop(b.size.height);
    m_roomName->setFrame(CGRectMake(kRoomCellSide, top + kNameTop, textWidth, kNameHeight));
    m_roomID->setFrame(CGRectMake(kRoomCellSide, top + kLineTop, textWidth, kLineHeight));
    m_role->setFrame(CGRectMake(kRoomCellSide, top + kLineTop + kLineGap, textWidth, kLineHeight));
    m_userCount->setFrame(CGRectMake(right - 2 * kButtonWidth, top + kNameTop, 2 * kButtonWidth, kNameHeight));
    m_join->setFrame(CGRectMake(right - kButtonWidth, top + kButtonTop, kButtonWidth, kButtonHeight));
    m_detail->setFrame(CGRectMake(right - kButtonWidth, top + kButtonTop + kButtonHeight, kButtonWidth, kDetailHeight));
}

// ---- RoomListCreateCell ----

RoomListCreateCell::RoomListCreateCell(std::string reuseIdentifier) : RoomListCell(std::move(reuseIdentifier)) {
    m_editor = RoomCellButton("editorButton");
    m_share = RoomCellButton("shareButton");
    contentView()->addSubview(m_editor);
    contentView()->addSubview(m_share);
    // The managed room is entered from its row: no join button, no caption.
    m_join->setHidden(true);
    m_detail->setHidden(true);
    UIView* content = contentView();
    for (UIButton* b : {m_editor.get(), m_share.get()}) b->setTranslatesAutoresizingMaskIntoConstraints(false);
    m_middle = NSLayoutConstraint::constraintWithItem(m_share.get(), NSLayoutAttribute::Leading, NSLayoutRelation::Equal,
                                                      m_editor.get(), NSLayoutAttribute::Trailing, 1, 0);
    m_middle->setIdentifier("middleSpaceConstraint");
    NSLayoutConstraint::activateConstraints(std::vector<NSLayoutConstraintRef>{
        NSLayoutConstraint::constraintWithItem(m_share.get(), NSLayoutAttribute::Trailing, NSLayoutRelation::Equal, content,
                                               NSLayoutAttribute::Trailing, 1, -kRoomCellSide),
        // Where the join button sits in the block, which is centred in the row.
        NSLayoutConstraint::constraintWithItem(m_share.get(), NSLayoutAttribute::Top, NSLayoutRelation::Equal, content,
                                               NSLayoutAttribute::CenterY, 1, kButtonTop - RoomListCell::kRowHeight / 2),
        NSLayoutConstraint::constraintWithItem(m_editor.get(), NSLayoutAttribute::Top, NSLayoutRelation::Equal, content,
                                               NSLayoutAttribute::CenterY, 1, kButtonTop - RoomListCell::kRowHeight / 2),
        NSLayoutConstraint::constraintWithItem(m_share.get(), NSLayoutAttribute::Width, NSLayoutRelation::Equal, nullptr,
                                               NSLayoutAttribute::NotAnAttribute, 1, kButtonWidth),
        NSLayoutConstraint::constraintWithItem(m_editor.get(), NSLayoutAttribute::Width, NSLayoutRelation::Equal, nullptr,
                                               NSLayoutAttribute::NotAnAttribute, 1, kButtonWidth),
        NSLayoutConstraint::constraintWithItem(m_share.get(), NSLayoutAttribute::Height, NSLayoutRelation::Equal, nullptr,
                                               NSLayoutAttribute::NotAnAttribute, 1, kButtonHeight),
        NSLayoutConstraint::constraintWithItem(m_editor.get(), NSLayoutAttribute::Height, NSLayoutRelation::Equal, nullptr,
                                               NSLayoutAttribute::NotAnAttribute, 1, kButtonHeight),
        m_middle,
    });
}

std::shared_ptr<RoomListCreateCell> RoomListCreateCell::makeFromStoryboard() {
    auto cell = make<RoomListCreateCell>();
    cell->awakeFromNib();
    return cell;
}

double RoomListCreateCell::lineWidth() {
    return std::atoi(UIDevice::currentDevice().systemVersion().c_str()) < 10 ? 1.0 : 0.5;
}

void RoomListCreateCell::awakeFromNib() {
    RoomListCell::awakeFromNib();
    const double w = lineWidth();
    m_middle->setConstant(-w);
    const UIImageRef pressed = zmimage::zm_imageByColor(zmext::zm_rgbByHexString("F6F7FA"));
    const std::pair<UIButton*, const char*> buttons[] = {{m_editor.get(), "Editor"}, {m_share.get(), "Share"}};
    for (const auto& [button, image] : buttons) {
        button->layer()->setBorderWidth(w);
        button->layer()->setBorderColor(zmext::zm_rgbByHexString("ECEDEE"));
        button->setBackgroundImage(pressed, UIControlState::Highlighted);
        button->setImage(UIImage::imageNamed(image), UIControlState::Highlighted);
    }
    m_editor->setTitle(RoomCellText("meeting_edit"), UIControlState::Normal);
    m_share->setTitle(RoomCellText("meeting_share"), UIControlState::Normal);
    std::weak_ptr<RoomListCreateCell> weak = std::static_pointer_cast<RoomListCreateCell>(shared_from_this());
    m_editor->addTarget(
        [weak](UIControl&) {
            auto self = weak.lock();
            if (!self || !self->m_viewModel) return;
            if (const auto& command = self->m_viewModel->editorMeetingCommand())
                command->execute(self->m_viewModel->urlData());
        },
        UIControlEventTouchUpInside);
    m_share->addTarget(
        [weak](UIControl& control) {
            if (auto self = weak.lock()) self->onShareButtonClicked(static_cast<UIButton&>(control));
        },
        UIControlEventTouchUpInside);
}

void RoomListCreateCell::layoutSubviews() { RoomListCell::layoutSubviews(); }
