// A row of the chat list: the title above a bubble holding the body. Received entries use
// ChatMessageSendToMeCell ("ChatMessageSendToMeIdentifier", bubble on the leading side), the
// local user's ChatMessageISendCell ("ChatMessageISendIdentifier", bubble on the trailing side).
//
// Geometry (what the chat screen's row height relies on): the title 10 points from the top and
// 21 high, the bubble 5 below it, the body 12 inside the bubble on every side, 10 below the
// bubble: a row is the body's height + 70. The bubble is 15 from its own side; its gap to the
// far side is bubbleLeadingOrTrailingConstraint's constant, the title's gap to the far side
// ceil(main screen width x 0.144).
//
// bindViewModel: shows the entry's title and body and follows its later titles and bubble
// constants (landscape value applied first, then portrait) until the row is bound to another
// entry. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "Classes/MeetingInside/Chat/ChatMessageViewModel.h"
#include "platform/reactive/Disposable.h"
#include "platform/uikit/Constraints.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/TableView.h"

class ChatMessageCell : public zmplatform::UITableViewCell {
public:
    ChatMessageCell(std::string reuseIdentifier, bool mine);
    ~ChatMessageCell() override;

    void bindViewModel(const ChatMessageViewModelRef& viewModel);
    const ChatMessageViewModelRef& viewModel() const { return m_viewModel; }

    zmplatform::UILabel* titleLabel() const { return m_title.get(); }
    zmplatform::UILabel* contentLabel() const { return m_content.get(); }
    zmplatform::UIView* bubbleView() const { return m_bubble.get(); }
    zmplatform::NSLayoutConstraint* bubbleLeadingOrTrailingConstraint() const { return m_bubbleFar.get(); }
    zmplatform::NSLayoutConstraint* titleLabelTrailingConstraint() const { return m_titleFar.get(); }
    bool isMine() const { return m_mine; }

    void layoutSubviews() override;

private:
    bool m_mine;
    std::shared_ptr<zmplatform::UILabel> m_title, m_content;
    std::shared_ptr<zmplatform::UIView> m_bubble;
    zmplatform::NSLayoutConstraintRef m_bubbleFar, m_titleFar;
    ChatMessageViewModelRef m_viewModel;
    zmplatform::rx::CompositeDisposable m_bound;
};

class ChatMessageSendToMeCell : public ChatMessageCell {
public:
    static constexpr const char* kReuseIdentifier = "ChatMessageSendToMeIdentifier";
    ChatMessageSendToMeCell() : ChatMessageCell(kReuseIdentifier, false) {}
};

class ChatMessageISendCell : public ChatMessageCell {
public:
    static constexpr const char* kReuseIdentifier = "ChatMessageISendIdentifier";
    ChatMessageISendCell() : ChatMessageCell(kReuseIdentifier, true) {}
};
