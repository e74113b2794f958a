#include "Classes/MeetingInside/Chat/ChatMessageViewModel.h"

#include <cstdio>
#include <ctime>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/UserMgrAdaptor.h"
#include "Classes/MeetingInside/Chat/ChatText.h"
#include "Classes/MeetingInside/Chat/EmoticonPackage.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/records/InMeetingRecords.h"
#include "Classes/records/RoomRecords.h"
#include "platform/dispatch/WallClock.h"
#include "platform/foundation/Utf16.h"

using zmplatform::NSAttributedString;
using zmplatform::UIFont;
using zmplatform::Utf16;
using zmplatform::Utf16Range;

namespace {

constexpr int64_t kProxyUserType = 7;

// The UTF-16 range of the first (or last) occurrence of part in text; length 0 when absent.
Utf16Range Find(const std::string& text, const std::string& part, bool last) {
    if (part.empty()) return {};
    const size_t at = last ? text.rfind(part) : text.find(part);
    if (at == std::string::npos) return {};
    return {Utf16::indexOfOffset(text, at), Utf16::length(part)};
}

void Style(NSAttributedString& s, Utf16Range r, const char* hex, double size) {
    if (r.length == 0) return;
    s.setForegroundColor(zmext::zm_rgbByHexString(hex), r);
    s.setFont(UIFont::systemFontOfSize(size), r);
}

}  // namespace

std::string ChatMessageViewModel::currentDate() {
    const time_t now = static_cast<time_t>(zmplatform::WallClock::Now());
    struct tm local {};
    localtime_r(&now, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02li:%02li", static_cast<long>(local.tm_hour), static_cast<long>(local.tm_min));
    return text;
}

std::string ChatMessageViewModel::nicknameOf(uint64_t userId) {
    if (userId == 0) return {};
    auto users = ConfDataContainerAdaptor::getInstance().userMgr();
    RoomUserInfoObj info;
    if (users && users->getUser(userId, &info)) return chat::SafeText(info.strNickName, chat::kMaxNameBytes);
    // The meeting's list as the screens see it, when the core has no such user.
    if (auto user = UsersService::shareInstance().queryUserByUserId(userId))
        if (auto listed = user->userInfo()) return chat::SafeText(listed->strNickName, chat::kMaxNameBytes);
    return {};
}

std::shared_ptr<ChatMessageViewModel> ChatMessageViewModel::initWithChatMessageInfoObject(const ChatMsgInfoObj& msg) {
    auto vm = std::make_shared<ChatMessageViewModel>();
    const bool proxy = msg.src_real_user && msg.src_real_user->user_type == kProxyUserType;
    vm->fromUserId = static_cast<uint64_t>(proxy ? msg.src_real_user->user_id : msg.src_user_id);
    vm->toUserId = static_cast<uint64_t>(msg.dst_user_id);
    vm->serverText = chat::SafeText(msg.msg, chat::kMaxMessageBytes);
    vm->content = EmoticonPackage::attributedStrWithStr(vm->serverText);
    vm->time = currentDate();
    vm->type = 1;
    const std::string name =
        proxy ? chat::SafeText(msg.src_real_user->display_name, chat::kMaxNameBytes) : nicknameOf(vm->fromUserId);
    vm->setTitleString(name, false);
    return vm;
}

std::shared_ptr<ChatMessageViewModel> ChatMessageViewModel::initWithLocalUserId(uint64_t localUserId, uint64_t toUserId,
                                                                                const std::string& content) {
    auto vm = std::make_shared<ChatMessageViewModel>();
    vm->fromUserId = localUserId;
    vm->toUserId = toUserId;
    vm->serverText = content;
    vm->content = EmoticonPackage::attributedStrWithStr(content);
    vm->time = currentDate();
    vm->type = 0;
    vm->setTitleString(nicknameOf(toUserId), true);
    return vm;
}

void ChatMessageViewModel::updateTitleString(const std::string& name) {
    setTitleString(chat::SafeText(name, chat::kMaxNameBytes), false);
}

void ChatMessageViewModel::setTitleString(const std::string& name, bool isLocal) {
    const std::string me = chat::Text("ChatMe", "Me");
    NSAttributedString title;
    if (toUserId != 0) {
        std::string text;
        Utf16Range timeRange, highlight;
        if (isLocal) {
            text = chat::FillFormat(chat::Text("LocalUserSendMessageTitle", "%@ Privately to %@"), {time, name});
            timeRange = Find(text, time, false);
            highlight = Find(text, name, true);
        } else {
            text = chat::FillFormat(chat::Text("RemoteUserSendMessageTitle", "%@ to %@ (private) %@"), {name, me, time});
            timeRange = Find(text, time, true);
            highlight = Find(text, me, false);
        }
        title = NSAttributedString(text);
        Style(title, {0, title.length()}, "9A9DA2", 15);
        Style(title, timeRange, "B5B8BE", 13);
        Style(title, highlight, "3290F6", 15);
    } else {
        const std::string text = isLocal ? time + " " + me : name + " " + time;
        title = NSAttributedString(text);
        Style(title, Find(text, time, !isLocal), "B5B8BE", 13);
        Style(title, isLocal ? Find(text, me, true) : Find(text, name, false), "9A9DA2", 15);
    }
    m_title.set(title);
}
