// Invitation and login extend infos as a peer's client writes them: reading never fails, and an
// invitation read and written again reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "onlinemanager/JsonSerialization.h"

namespace {

bool Same(const onlinemanager::InviteData& a, const onlinemanager::InviteData& b) {
    return a.inviteCode == b.inviteCode && a.roomCreateTime == b.roomCreateTime && a.roomCompanyId == b.roomCompanyId &&
           a.isForce == b.isForce && a.proxyUserId == b.proxyUserId && a.calloutType == b.calloutType &&
           a.meetingId == b.meetingId && a.inviter.userId == b.inviter.userId &&
           a.inviter.userName == b.inviter.userName && a.inviter.terminal == b.inviter.terminal;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    onlinemanager::JsonSerialization json;
    json.ParseLoginExtInfo(text);
    onlinemanager::InviteData invite;
    if (json.ParseInviteUserMsg(text, &invite) != &invite) std::abort();
    onlinemanager::InviteData again;
    again.inviteCode = 1;  // every field must come from the text written
    again.inviter.userName = "x";
    json.ParseInviteUserMsg(json.FormatInviteUserMsg(invite), &again);
    if (!Same(invite, again)) std::abort();
    return 0;
}
