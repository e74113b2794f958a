#include "Classes/MeetingInside/Chat/ChatViewModel.h"

#include <cstdint>
#include <utility>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/UserMgrAdaptor.h"
#include "Adaptor/RolePermissionEngineManager/PermissionHelpers.h"
#include "Adaptor/RolePermissionEngineManager/RolePermissionManager.h"
#include "Classes/MeetingInside/Chat/ChatText.h"
#include "Classes/MeetingInside/Chat/EmoticonPackage.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "Classes/Utils/Category/ZMError.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/records/AppShell.h"
#include "Classes/records/InMeetingRecords.h"
#include "analytics/QPLAgent.h"
#include "platform/reactive/SignalOperators.h"

namespace rx = zmplatform::rx;
using zmplatform::NSAttributedString;
using zmplatform::Utf16;
using zmplatform::Utf16Range;

namespace {

ChatViewModel::UsagePoster& Poster() {
    static ChatViewModel::UsagePoster poster;
    return poster;
}

struct Rights {
    bool publicChat = false;
    bool privateChat = false;
};

Rights CurrentRights() {
    Rights r;
    if (auto helper = RolePermissionManager::shared().chatHelper()) {
        r.publicChat = helper->publicChat();
        r.privateChat = helper->privateChat();
    }
    return r;
}

zmplatform::Error Tip(const std::string& key) {
    return ZMError::zm_defaultErrorWithDescription(getCommonStringByKey(key), ZMError::kOverlayText);
}

}  // namespace

void ChatViewModel::setUsagePoster(UsagePoster poster) { Poster() = std::move(poster); }

void ChatViewModel::postUsage(const std::string& event) {
    if (Poster())
        Poster()(event);
    else
        analytics::QPLAgent::postEvent(event);
}

ChatViewModel::~ChatViewModel() {
    debugPrint("ChatViewModel dealloc  ++++");
    m_subscriptions.dispose();
}

void ChatViewModel::initialize() {
    ZMViewModel::initialize();
    if (auto users = ConfDataContainerAdaptor::getInstance().userMgr()) m_localUserID = users->getLocalUserID();
    std::weak_ptr<ChatViewModel> weak = std::static_pointer_cast<ChatViewModel>(shared_from_this());
    bindHandles();

    m_subscriptions.add(m_content.signal().subscribe([weak](const NSAttributedString& text) {
        if (auto self = weak.lock()) self->m_validSend.set(self->computeValidSend(text));
    }));
    m_send = std::make_shared<rx::Command<Unit, Unit>>([weak](const Unit&) {
        auto self = weak.lock();
        return self ? self->send() : rx::Signal<Unit>::empty();
    });

    m_subscriptions.add(willAppearSignal().signal().subscribe([weak](const Unit&) {
        auto self = weak.lock();
        if (!self) return;
        self->m_isAppearChatView = true;
        self->m_unread.set(0);
        postUsage("chat_load");
    }));
    m_subscriptions.add(willDisappearSignal().signal().subscribe([weak](const Unit&) {
        auto self = weak.lock();
        if (!self) return;
        self->m_isAppearChatView = false;
        postUsage("chat_back");
    }));
    m_subscriptions.add(m_insertIndex.signal().skip(1).subscribe([weak](const int64_t& index) {
        if (auto self = weak.lock()) self->onInsertIndex(index);
    }));
    addObserver();
    determineUserCanChatOrNot();
}

void ChatViewModel::bindHandles() {
    std::weak_ptr<ChatViewModel> weak = std::static_pointer_cast<ChatViewModel>(shared_from_this());
    meetingInsideManager& hub = meetingInsideManager::instance();
    m_subscriptions.add(hub.signalChatMsg.signal().subscribe([weak](const std::shared_ptr<insideOnChatMsgState>& s) {
        auto self = weak.lock();
        if (self && s && s->chatMsg) self->onChatMessage(s->chatMsg);
    }));
    m_subscriptions.add(hub.signalUserUpdateInfo.signal().subscribe([weak](const std::shared_ptr<RoomUserInfoObj>& u) {
        auto self = weak.lock();
        if (self && u) self->onUserRenamed(u->dwUserID, u->strNickName);
    }));
    auto recompute = [weak](const bool&) {
        if (auto self = weak.lock()) self->determineUserCanChatOrNot();
    };
    m_subscriptions.add(hub.signalRoomEnableP2PChat.signal().subscribe(recompute));
    m_subscriptions.add(hub.signalRoomEnablePubChat.signal().subscribe(recompute));
    m_subscriptions.add(
        hub.signalUserEnableChat.signal().subscribe([weak](const std::shared_ptr<insideOnUserEnableChat>& r) {
            auto self = weak.lock();
            if (self && r && static_cast<uint64_t>(r->dwUserID) == self->m_localUserID) self->determineUserCanChatOrNot();
        }));
    m_subscriptions.add(UsersService::shareInstance().userLeaveDataDeleteSubject().signal().subscribe(
        [weak](const uint64_t& id) {
            if (auto self = weak.lock()) self->onUserLeft(id);
        }));
}

void ChatViewModel::addObserver() {
    std::weak_ptr<ChatViewModel> weak = std::static_pointer_cast<ChatViewModel>(shared_from_this());
    std::vector<int64_t> names{45, 46};
    if (auto helper = RolePermissionManager::shared().chatHelper()) names = helper->chatNotifyName();
    zm_addObserverWithPermissions(shared_from_this(), names, [weak](const zmplatform::Notification&) {
        if (auto self = weak.lock()) self->determineUserCanChatOrNot();
    });
}

void ChatViewModel::clearTarget() {
    m_chatToUserID = 0;
    m_range = {};
    m_mention.clear();
    m_needUpdateRange = false;
}

void ChatViewModel::determineUserCanChatOrNot() {
    const Rights r = CurrentRights();
    if (!(r.publicChat && r.privateChat)) {
        clearTarget();
        m_insertIndex.set(-1);
        m_oldInsertIndex = 0;
    }
    if (!r.publicChat) {
        m_content.set(NSAttributedString());
        m_state.set(r.privateChat ? 2 : 0);
    } else {
        m_state.set(r.privateChat ? 3 : 1);
    }
}

void ChatViewModel::addObject(const ChatMessageViewModelRef& message) {
    if (!message) return;
    Messages next = m_dataSource.get();
    next.push_back(message);
    m_dataSource.set(next);
}

void ChatViewModel::onChatMessage(const std::shared_ptr<ChatMsgInfoObj>& msg) {
    const bool proxy = msg->src_real_user && msg->src_real_user->user_type == 7;
    // The room's echo of what this client sent is listed already.
    if (!proxy && m_localUserID != 0 && static_cast<uint64_t>(msg->src_user_id) == m_localUserID) return;
    if (!m_isAppearChatView) m_unread.set(m_unread.get() + 1);
    addObject(ChatMessageViewModel::initWithChatMessageInfoObject(*msg));
}

void ChatViewModel::onUserRenamed(uint64_t userId, const std::string& nickname) {
    if (userId == m_localUserID) return;
    for (const ChatMessageViewModelRef& m : m_dataSource.get())
        if (m->type == 1 && m->fromUserId == userId) m->updateTitleString(nickname);
}

void ChatViewModel::onUserLeft(uint64_t userId) {
    if (userId != 0 && userId == m_chatToUserID) clearTarget();
}

void ChatViewModel::checkMention(const NSAttributedString& text) {
    if (m_chatToUserID == 0 || m_mention.empty()) {
        m_range = {};
        m_needUpdateRange = false;
        return;
    }
    const std::string& s = text.string();
    const bool inPlace = m_range.length > 0 && m_range.end() <= text.length() &&
                         Utf16::substring(s, m_range) == m_mention;
    if (!inPlace) {
        // Moved by an edit before it: the occurrence nearest to where it stood (a plain
        // "@name" typed elsewhere is not the mention).
        Utf16Range best;
        size_t bestDistance = SIZE_MAX;
        for (size_t at = s.find(m_mention); at != std::string::npos; at = s.find(m_mention, at + 1)) {
            const size_t index = Utf16::indexOfOffset(s, at);
            const size_t distance = index > m_range.location ? index - m_range.location : m_range.location - index;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = {index, Utf16::length(m_mention)};
            }
        }
        m_range = best;
    }
    m_needUpdateRange = false;
    if (m_range.length == 0) clearTarget();
}

NSAttributedString ChatViewModel::withoutMention(const NSAttributedString& text) const {
    NSAttributedString copy = text;
    if (m_chatToUserID != 0 && m_range.length > 0 && m_range.end() <= copy.length())
        copy.replaceCharacters(m_range, NSAttributedString());
    return copy;
}

bool ChatViewModel::computeValidSend(const NSAttributedString& text) {
    checkMention(text);
    const NSAttributedString copy = withoutMention(text);
    // Emoticons count as content: judge the text with them as their codes.
    if (zmext::zm_isEmptyString(EmoticonPackage::convertAttributedStrToServerStr(copy))) return false;
    return m_range.length == 0 || m_range.length < text.length();
}

rx::Signal<ChatViewModel::Unit> ChatViewModel::send() {
    std::weak_ptr<ChatViewModel> weak = std::static_pointer_cast<ChatViewModel>(shared_from_this());
    return rx::Signal<Unit>::create([weak](const rx::Subscriber<Unit>& s) {
        auto self = weak.lock();
        if (!self) {
            s.sendCompleted();
            return rx::Disposable();
        }
        const NSAttributedString typed = self->m_content.get();
        self->checkMention(typed);
        const int64_t state = self->m_state.get();
        if (state == 0) {
            s.sendError(Tip("CloseChat"));
            return rx::Disposable();
        }
        if (state == 2 && self->m_range.length == 0) {
            s.sendError(Tip("BanGroupChat"));
            return rx::Disposable();
        }
        const std::string text = EmoticonPackage::convertAttributedStrToServerStr(self->withoutMention(typed));
        if (zmext::zm_isEmptyString(text)) {
            s.sendCompleted();
            return rx::Disposable();
        }
        if (text.size() > chat::kMaxMessageBytes) {
            s.sendError(Tip("ChatTextTooLong"));
            return rx::Disposable();
        }
        const uint64_t to = self->m_chatToUserID;
        self->m_content.set(NSAttributedString());
        if (auto adaptor = MeetingRoomService::shareInstance()->adaptor_MeetingRoomState()) {
            const zmplatform::UIColor colour(30 / 255.0, 30 / 255.0, 30 / 255.0, 1);
            adaptor->ChatMsg(self->m_localUserID, to, &colour, text, nullptr);
        }
        self->addObject(ChatMessageViewModel::initWithLocalUserId(self->m_localUserID, to, text));
        postUsage("chat_send");
        if (to != 0) self->clearTarget();
        // The emptied content was judged with the old target; judge it again without.
        self->m_validSend.set(self->computeValidSend(self->m_content.get()));
        s.sendNext(Unit());
        s.sendCompleted();
        return rx::Disposable();
    });
}

bool ChatViewModel::changeTextInRange(size_t location, size_t length, const std::string& replacement) {
    const size_t s = m_range.location, n = m_range.length, r = location;
    if (replacement.empty()) {
        if (n > 0 && r == s + n - 1) {
            NSAttributedString copy = m_content.get();
            if (m_range.end() <= copy.length()) copy.replaceCharacters(m_range, NSAttributedString());
            clearTarget();
            m_content.set(copy);
            m_attributedText.set(copy);
            return false;
        }
        if (n == 0) return true;
        if (r >= s && r < s + n - 1) return false;
        if (r < s) moveMention(location, length, replacement);
        return true;
    }
    if (replacement == "@" && n == 0 && CurrentRights().privateChat) {
        m_oldInsertIndex = static_cast<int64_t>(r) + 1;
        m_insertIndex.set(static_cast<int64_t>(r) + 1);
    }
    if (n > 0 && r > s && r < s + n) return false;
    if (n > 0 && r <= s) moveMention(location, length, replacement);
    return true;
}

void ChatViewModel::moveMention(size_t location, size_t length, const std::string& replacement) {
    m_needUpdateRange = true;
    // Where the mention lands when the edit is applied; checkMention confirms it (or looks for
    // it when the edit reached into it).
    const size_t removed = std::min(length, m_range.location - std::min(location, m_range.location));
    m_range.location = m_range.location - removed + Utf16::length(replacement);
}

void ChatViewModel::onInsertIndex(int64_t index) {
    if (index != 0) return;
    // Idle again before anything else, so nothing below sets 0 anew.
    m_insertIndex.set(-1);
    const uint64_t target = m_chatToUserID;
    const std::string name = ChatMessageViewModel::nicknameOf(target);
    if (target == 0 || !CurrentRights().privateChat || name.empty()) {
        clearTarget();
        return;
    }
    NSAttributedString text = m_content.get();
    const std::string& s = text.string();
    size_t at = m_oldInsertIndex > 0 ? static_cast<size_t>(m_oldInsertIndex) : text.length();
    if (at > text.length()) at = text.length();
    // The name goes right after a typed at sign; without one waiting there it brings its own.
    const bool afterAt = at > 0 && Utf16::unitAt(s, at - 1) == u'@';
    const std::string inserted = afterAt ? name : "@" + name;
    text.replaceCharacters({at, 0}, NSAttributedString(inserted));
    m_mention = "@" + name;
    const size_t mentionAt = afterAt ? at - 1 : at;
    m_range = {mentionAt, Utf16::length(m_mention)};
    m_needUpdateRange = false;
    m_oldInsertIndex = static_cast<int64_t>(mentionAt + m_range.length);
    text.setFont(zmplatform::UIFont::systemFontOfSize(15), {0, text.length()});
    m_content.set(text);
    m_attributedText.set(text);
}
