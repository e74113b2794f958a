// The in-meeting chat screen (storyboard "Chat", its initial controller): the message list
// above an input bar holding the emoticon button, the input box and the send button, and the
// emoticon panel that can take the keyboard's place. Made once per meeting by the meeting's main
// screen; its view model lives as long as it does.
//
// Input bar: 44 points while the box is empty or lower than 25 points, else the text's height +
// 24, at most maxHeight + 24 (six lines; the box scrolls beyond). Without the keyboard or the
// panel up, a device with a home indicator adds 24 under the bar. The bar sits on the keyboard,
// or on the panel (250 points in portrait, 158 in landscape, + 24 with a home indicator); the
// keyboard and the panel never stay up together, and turning from one to the other keeps the
// bar raised.
//
// The list: received entries on the leading side, the local user's on the trailing side; a row
// is its body's height + 70. A message that arrives while the list stands within 86 points of
// its end scrolls it to the end; one that arrives while the user reads older ones does not move
// it. Dragging the list or tapping it puts the keyboard and the panel away.
//
// Typing goes through the view model's edit filter (mentions) while chat is allowed; in state 0
// the box takes no input, the placeholder reads "CloseChat" and the text is emptied. An "@"
// opens the participant list as a picker (at most one at a time). Send: without a network a
// message box "NetworkNoExist" and nothing else; a send the view model refuses keeps the text
// and shows its reason as a tip. After the view model removes a whole mention the caret is
// clamped to the text's end.
//
// Placeholder: shown while the box is empty and the state is not 3, with the state's text.
//
// Main thread only; scrolling to the end is queued on the main queue.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "Classes/Base/ZMViewController.h"
#include "Classes/MeetingInside/Chat/ChatMessageCell.h"
#include "Classes/MeetingInside/Chat/ChatViewModel.h"
#include "Classes/MeetingInside/Chat/EmoticonViewController.h"
#include "Classes/MeetingInside/Chat/InputBoxTextView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/reactive/Disposable.h"
#include "platform/uikit/Constraints.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/Gestures.h"
#include "platform/uikit/TableView.h"

class ParticipantViewController;
class VKEdgeInsetsLabel;

class ChatViewController : public ZMViewController,
                           public zmplatform::UITableViewDataSource,
                           public zmplatform::UITableViewDelegate,
                           public zmplatform::UITextViewDelegate {
public:
    static constexpr const char* kStoryboardName = "Chat";
    static constexpr zmplatform::CGFloat kBarHeight = 44;
    static constexpr zmplatform::CGFloat kHomeIndicator = 24;
    static constexpr double kAnimation = 0.1;

    // Registers the storyboard's builder (idempotent).
    static void registerStoryboard();
    // The storyboard's initial controller.
    static std::shared_ptr<ChatViewController> instantiate();

    ChatViewController();
    ~ChatViewController() override;

    const std::shared_ptr<ChatViewModel>& chatViewModel() const { return m_vm; }

    // ---- outlets ----
    zmplatform::UITableView* tableView() const { return m_table.get(); }
    zmplatform::UIButton* emoticonButton() const { return m_emoticonButton.get(); }
    zmplatform::UIButton* sendButton() const { return m_sendButton.get(); }
    InputBoxTextView* inputBoxTextView() const { return m_input.get(); }
    zmplatform::UIView* bottomView() const { return m_bottom.get(); }
    zmplatform::NSLayoutConstraint* bottomViewHeightConstraint() const { return m_barHeight.get(); }
    zmplatform::NSLayoutConstraint* bottomViewBottomConstraint() const { return m_barBottom.get(); }
    zmplatform::NSLayoutConstraint* toolViewBottomConstraint() const { return m_toolBottom.get(); }
    zmplatform::NSLayoutConstraint* toolViewLeadingConstraint() const { return m_toolLeading.get(); }
    zmplatform::NSLayoutConstraint* toolViewTrailingConstraint() const { return m_toolTrailing.get(); }
    zmplatform::UILabel* placeholderLabel() const;
    const std::shared_ptr<EmoticonViewController>& emoticonVC();
    std::shared_ptr<ParticipantViewController> participantVC() const { return m_participantVC.lock(); }
    bool isScrollToBottom() const { return m_isScrollToBottom; }
    bool isEmoticonShown() const { return m_emoticonShown; }
    bool isKeyboardShown() const { return m_keyboardShown; }

    // ---- what the screen does ----
    void sendAction();
    void showOrHideEmoticonView(bool show);
    void updateBottomViewConstraint(bool raised);
    zmplatform::CGFloat bottonViewHeight() const;
    void autoUpdateTextViewHeight();
    zmplatform::CGFloat emoticonPanelHeight() const;
    void scrollMessageContentViewToBottom();
    void checkBottom();
    // Puts the keyboard and the panel away (a drag or a tap on the list).
    void dismissInput();

    // ---- controller ----
    void viewDidLoad() override;
    void bindViewModel() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void viewWillTransitionToSize(zmplatform::CGSize size, zmplatform::UIViewControllerTransitionCoordinator& c) override;
    bool shouldReceiveTouch(zmplatform::UIGestureRecognizer& g, const zmplatform::UITouch& touch) override;

    // ---- table ----
    long numberOfRowsInSection(zmplatform::UITableView& t, long section) override;
    zmplatform::UITableViewCellRef cellForRowAtIndexPath(zmplatform::UITableView& t,
                                                         zmplatform::NSIndexPath indexPath) override;
    std::optional<zmplatform::CGFloat> heightForRowAtIndexPath(zmplatform::UITableView& t,
                                                               zmplatform::NSIndexPath indexPath) override;
    void scrollViewDidScroll(zmplatform::UIScrollView& s) override;
    void scrollViewWillBeginDragging(zmplatform::UIScrollView& s) override;
    void scrollViewDidEndDecelerating(zmplatform::UIScrollView& s) override;

    // ---- input box ----
    bool shouldChangeTextInRange(zmplatform::UITextView& view, zmplatform::Utf16Range range,
                                 const std::string& replacement) override;
    void textViewDidChange(zmplatform::UITextView& view) override;

    // The body's size in a row of the list (system font 15, wrapped at the row's width).
    zmplatform::CGSize contentSize(const ChatMessageViewModel& entry) const;

private:
    void setupUI();
    void buildViews();
    void setSendButtonColor(bool possible);
    void updatePlaceholder();
    void setAttributedStringForegroundColor(const zmplatform::NSAttributedString& text);
    void keyboardWillShow(const zmplatform::Notification& note);
    void keyboardWillHide();
    void onState(int64_t state);
    void onDataSource();
    void openPicker();
    void resetTypingAttributes();
    bool raised() const { return m_keyboardShown || m_emoticonShown; }
    std::shared_ptr<ChatViewController> self();

    std::shared_ptr<ChatViewModel> m_vm;
    std::shared_ptr<zmplatform::UITableView> m_table;
    std::shared_ptr<zmplatform::UIView> m_bottom, m_tool;
    std::shared_ptr<zmplatform::UIButton> m_emoticonButton, m_sendButton;
    std::shared_ptr<InputBoxTextView> m_input;
    std::shared_ptr<VKEdgeInsetsLabel> m_placeholder;
    zmplatform::NSLayoutConstraintRef m_tableTop, m_barHeight, m_barBottom, m_toolBottom, m_toolLeading, m_toolTrailing;
    std::shared_ptr<EmoticonViewController> m_emoticonVC;
    std::weak_ptr<ParticipantViewController> m_participantVC;
    std::shared_ptr<zmplatform::UITapGestureRecognizer> m_tap;
    ChatViewModel::Messages m_rows;
    bool m_isUpdateFrame = true;
    bool m_isScrollToBottom = true;
    bool m_emoticonShown = false;
    bool m_keyboardShown = false;
    bool m_validSend = false;
    bool m_reloadPending = false;
    zmplatform::CGFloat m_keyboardHeight = 0;
    zmplatform::rx::CompositeDisposable m_subscriptions;
};
