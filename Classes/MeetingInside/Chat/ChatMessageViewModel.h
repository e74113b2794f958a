// One entry of the chat list: sender, target (0: everyone), own (type 0) or received (type 1),
// the local time it was listed ("HH:MM", leading zeros), its body with emoticon images and its
// title line naming the sender or target with the time.
//
// Titles (N the name, T the time, M the "ChatMe" text):
// - to everyone, received: "N T"; sent: "T M". The name in 15-point "9A9DA2", the time in
//   13-point "B5B8BE", the blank unstyled.
// - to one user, sent: key "LocalUserSendMessageTitle" filled with T and N; received: key
//   "RemoteUserSendMessageTitle" filled with N, M and T. The whole in 15-point "9A9DA2", the
//   time in 13-point "B5B8BE", then N (sent) or M (received) in 15-point "3290F6".
// A part that does not appear in the text (an empty name) is left unstyled.
//
// A received message is outside input: its text and the sender's name pass through
// chat::SafeText (bounded, no control or reordering characters) before they are shown.
//
// title, horizontalConstant and verticalConstant are properties the row follows. Main thread
// only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/quartz/Text.h"
#include "platform/reactive/Subject.h"

class ChatMsgInfoObj;

class ChatMessageViewModel {
public:
    // A received message.
    static std::shared_ptr<ChatMessageViewModel> initWithChatMessageInfoObject(const ChatMsgInfoObj& msg);
    // A message the local user sent (server text).
    static std::shared_ptr<ChatMessageViewModel> initWithLocalUserId(uint64_t localUserId, uint64_t toUserId,
                                                                     const std::string& content);

    // The current local time as "%02li:%02li".
    static std::string currentDate();
    // The nickname of a user of the meeting ("" when not found).
    static std::string nicknameOf(uint64_t userId);

    // Rebuilds the title of a received entry with a new sender name.
    void updateTitleString(const std::string& name);
    void setTitleString(const std::string& name, bool isLocal);

    uint64_t fromUserId = 0;
    uint64_t toUserId = 0;
    int64_t type = 0;
    std::string time;
    zmplatform::NSAttributedString content;
    // The server text of the body (what was sent or received, made safe).
    std::string serverText;

    zmplatform::NSAttributedString title() const { return m_title.get(); }
    const zmplatform::rx::Property<zmplatform::NSAttributedString>& titleProperty() const { return m_title; }

    double horizontalHeight = 0, verticalHeight = 0;
    // The body's size as last measured by the list, and the width it was measured at (the body
    // never changes, so a list of thousands measures each row once per width).
    double measuredWidth = -1;
    double measuredBodyWidth = 0, measuredBodyHeight = 0;
    double horizontalConstant() const { return m_horizontalConstant.get(); }
    double verticalConstant() const { return m_verticalConstant.get(); }
    void setHorizontalConstant(double v) const { m_horizontalConstant.set(v); }
    void setVerticalConstant(double v) const { m_verticalConstant.set(v); }
    const zmplatform::rx::Property<double>& horizontalConstantProperty() const { return m_horizontalConstant; }
    const zmplatform::rx::Property<double>& verticalConstantProperty() const { return m_verticalConstant; }

private:
    zmplatform::rx::Property<zmplatform::NSAttributedString> m_title;
    zmplatform::rx::Property<double> m_horizontalConstant{0, zmplatform::rx::Publish::DistinctValues};
    zmplatform::rx::Property<double> m_verticalConstant{0, zmplatform::rx::Publish::DistinctValues};
};
using ChatMessageViewModelRef = std::shared_ptr<ChatMessageViewModel>;
