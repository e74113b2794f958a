// The in-meeting chat: whether the local user may chat publicly and privately (state), the
// messages in arrival order, the count of those that arrived while the chat screen was not
// shown, the text being typed (content) with its optional private target, and the send command.
//
// States: 0 no chat, 1 public only, 2 private only, 3 both; recomputed on the room's chat
// switches, the local user's chat right and the chat permission notifications. Losing either
// right clears the private target; losing public chat also empties content.
//
// Private target: typing "@" while private chat is allowed and no mention stands sets
// insertIndex just after it (the screen opens the participant list as a picker); the picker
// writes chatToUserID and insertIndex 0, on which the nickname is inserted after the at sign and
// the mention ("@" + nickname) is recorded in privateChatCharRange. A message with a mention goes
// to the target only, the mention cut out; the target is then cleared. A backspace on the
// mention's last character removes it whole (and the target); an edit inside it is refused; an
// edit before it moves it. The mention is checked against content at every change: when its
// characters are gone (a paste or a cut over it, say), the target goes with them. A target who
// leaves the meeting is cleared the same way (the characters stay as plain text). A target
// chosen while no at sign is waiting (after the rights changed, say) is put at content's end
// with an at sign of its own; one chosen while private chat is not allowed, or who is no longer
// in the meeting, is dropped.
//
// Sending: refused with the "BanGroupChat" tip while only private chat is allowed and no
// mention stands, with "CloseChat" in state 0 and with "ChatTextTooLong" for a text of more than
// chat::kMaxMessageBytes bytes; a refused send keeps content. Otherwise the text (emoticons as
// their codes) goes through the room's message writer and is listed as the local user's.
//
// Incoming messages are all listed; the room's echo of the local user's own message (sender the
// local user) is not listed again and never counts as unread.
//
// Main thread only (the hub, the permission notifications and the screen all deliver there).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Base/ZMViewModel.h"
#include "Classes/MeetingInside/Chat/ChatMessageViewModel.h"
#include "Classes/MeetingInside/Participant/ParticipantViewModel.h"
#include "platform/foundation/Utf16.h"
#include "platform/quartz/Text.h"
#include "platform/reactive/Command.h"
#include "platform/reactive/Disposable.h"
#include "platform/reactive/Subject.h"

class ChatViewModel : public ZMViewModel, public ParticipantChatTarget {
public:
    using Unit = zmplatform::rx::Unit;
    using Messages = std::vector<ChatMessageViewModelRef>;
    using UsagePoster = std::function<void(const std::string&)>;

    ~ChatViewModel() override;
    void initialize() override;

    // Whether the input box may apply an edit replacing the range starting at location.
    bool changeTextInRange(size_t location, size_t length, const std::string& replacement);
    void addObject(const ChatMessageViewModelRef& message);
    void determineUserCanChatOrNot();

    // ---- properties ----
    zmplatform::NSAttributedString content() const { return m_content.get(); }
    void setContent(const zmplatform::NSAttributedString& text) { m_content.set(text); }
    const zmplatform::rx::Property<zmplatform::NSAttributedString>& contentProperty() const { return m_content; }
    // Text the view model pushes into the input box (a mention inserted or removed).
    zmplatform::NSAttributedString attributedText() const { return m_attributedText.get(); }
    const zmplatform::rx::Property<zmplatform::NSAttributedString>& attributedTextProperty() const {
        return m_attributedText;
    }
    Messages dataSource() const { return m_dataSource.get(); }
    const zmplatform::rx::Property<Messages>& dataSourceProperty() const { return m_dataSource; }
    int64_t state() const { return m_state.get(); }
    const zmplatform::rx::Property<int64_t>& stateProperty() const { return m_state; }
    bool isAppearChatView() const { return m_isAppearChatView; }
    int64_t unreadMessageCount() const { return m_unread.get(); }
    const zmplatform::rx::Property<int64_t>& unreadMessageCountProperty() const { return m_unread; }
    uint64_t chatToUserID() const { return m_chatToUserID; }
    void setChatToUserID(uint64_t userId) override { m_chatToUserID = userId; }
    zmplatform::Utf16Range privateChatCharRange() const { return m_range; }
    bool needUpdatePrivateChatRange() const { return m_needUpdateRange; }
    int64_t insertIndex() const { return m_insertIndex.get(); }
    void setInsertIndex(int64_t index) override { m_insertIndex.set(index); }
    int64_t oldInsertIndex() const { return m_oldInsertIndex; }
    uint64_t localUserID() const { return m_localUserID; }
    // Whether content may be sent (the current value first, then each change).
    zmplatform::rx::Signal<bool> validSendSignal() const { return m_validSend.signal(); }
    bool validSend() const { return m_validSend.get(); }
    const std::shared_ptr<zmplatform::rx::Command<Unit, Unit>>& sendCommand() const { return m_send; }

    // Where the usage events go (null: the analytics agent).
    static void setUsagePoster(UsagePoster poster);

private:
    void bindHandles();
    void addObserver();
    void onChatMessage(const std::shared_ptr<class ChatMsgInfoObj>& msg);
    void onUserRenamed(uint64_t userId, const std::string& nickname);
    void onUserLeft(uint64_t userId);
    void onInsertIndex(int64_t index);
    bool computeValidSend(const zmplatform::NSAttributedString& text);
    // The mention as it stands in text: its range, re-found when it moved; clears the target
    // when its characters are gone.
    void checkMention(const zmplatform::NSAttributedString& text);
    void clearTarget();
    // An allowed edit before the mention: its range moves with the text.
    void moveMention(size_t location, size_t length, const std::string& replacement);
    zmplatform::NSAttributedString withoutMention(const zmplatform::NSAttributedString& text) const;
    zmplatform::rx::Signal<Unit> send();
    static void postUsage(const std::string& event);

    zmplatform::rx::Property<zmplatform::NSAttributedString> m_content;
    zmplatform::rx::Property<zmplatform::NSAttributedString> m_attributedText;
    zmplatform::rx::Property<Messages> m_dataSource;
    zmplatform::rx::Property<int64_t> m_state{0};
    zmplatform::rx::Property<int64_t> m_unread{0};
    zmplatform::rx::Property<int64_t> m_insertIndex{-1};
    zmplatform::rx::Property<bool> m_validSend{false, zmplatform::rx::Publish::DistinctValues};
    bool m_isAppearChatView = false;
    uint64_t m_chatToUserID = 0;
    zmplatform::Utf16Range m_range;
    std::string m_mention;  // "@" + the target's nickname as inserted
    bool m_needUpdateRange = false;
    int64_t m_oldInsertIndex = 0;
    uint64_t m_localUserID = 0;
    std::shared_ptr<zmplatform::rx::Command<Unit, Unit>> m_send;
    zmplatform::rx::CompositeDisposable m_subscriptions;
};
