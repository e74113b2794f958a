#include "meetingcore/records/RolePermissionTable.h"

#include <mutex>
#include <set>
#include <vector>

namespace meetingcore {

namespace {

const char* const kKnownPermissionCodes[] = {
    "",
    "Audio", "AudioCanBeBroadcasted", "BroadcastOthersAudio", "ApplyBroadcastOwnAudio", "BroadcastOwnAudio",
    "StopBroadcastOwnAudio", "AutoBroadcastOwnAudio", "VoicePrivateChat", "ConfigOthersAudio",
    "ConfigOthersAudioMute", "Video", "VideoCanBeBroadcasted", "ViewOthersVideo", "ApplyBroadcastOwnVideo",
    "BroadcastOthersVideo", "BroadcastOwnVideo", "StopBroadcastOwnVideo", "AutoBroadcastOwnVideo",
    "ConfigOthersVideo", "ConfigVideoSubtitles", "ConfigOthersPtzCamera", "CreateVideoSourceShare",
    "CreateManualRollcall", "OperateVoiceMotivation", "OperateMeetingRecord", "ServerRecord",
    "CreateLocalVideoPolling", "OperateBroadcastVideoPolling", "Whiteboard", "CreateWhiteboard",
    "MarkWhiteboard", "ConfigOthersWhiteboardMark", "SaveWhiteboard", "ConfigOwnWhiteboardPage", "Mediashare",
    "CreateMediashare", "Daveduzo", "CreateDaveduzo", "ApplyDaveduzoControl", "FileManager", "FileShare",
    "UploadFile", "OperateOthersFile", "Chat", "OperatePublicChat", "OperatePrivateChat",
    "ConfigOthersPublicChat", "ConfigOthersPrivateChat", "ConfigChatCheck", "CheckChat", "Voteshare",
    "ConfigWaterMark", "PhoneInvitation", "H323Invitation", "OnlineInvitation", "GroupMeeting",
    "CreateGroupMeeting", "PullUserIntoGroupMeeting", "ConfigMeetingSubtitles", "ConfigQuicklyRollcall",
    "ConfigFollowLayout", "BroadcastOwnLayout", "ApplyAdminPermissions", "ConfigOthersAdminPermissions",
    "ApplyPresenter", "ConfigOthersPresenter", "KickUser", "OperateMeetingUserPermissions", "CloseMeeting",
    "ViewUserInfo", "ModifyUserInfo", "LockMeeting", "CreateMeetingMute", "ViewParticipant",
    "ConfigCreateWhiteboardShare", "ConfigCreateMediaShare", "ConfigCreateDavEduzo", "CloseOthersWhiteboard",
    "CloseOthersMediashare", "CloseOthersDaveduzo", "ConfigBroadcastLayout", "RegainBroadcastLayout",
    "WhiteboardTurnPage", "ConfigOthersApplyBroadcastAudo", "ManualBroadcastOwnLayout", "TipChatMessage",
    "TipApplyMessage", "ConfigMultiDataSharer", "MenteeSort", "PushLiveStream", "ConfigEnableAssistUser",
};

// The process-wide permission table. Texts are kept in a store that never shrinks, so that a
// text handed out stays valid whatever the table does later.
struct PermissionTable {
    std::mutex lock;
    std::vector<const std::string*> codes;
    std::set<std::string> texts;

    const std::string* Intern(const std::string& code) { return &*texts.insert(code).first; }
    void Reset() {
        codes.clear();
        for (const char* code : kKnownPermissionCodes) codes.push_back(Intern(code));
    }
};

PermissionTable& ThePermissionTable() {
    static PermissionTable* table = [] {
        auto* t = new PermissionTable;  // lives for the whole process, past static destruction
        t->Reset();
        return t;
    }();
    return *table;
}

}  // namespace

void RolePermissionTable::Rebuild() {
    PermissionTable& table = ThePermissionTable();
    std::lock_guard<std::mutex> guard(table.lock);
    table.Reset();
}

RolePermission RolePermissionTable::NumberOf(const std::string& code) {
    PermissionTable& table = ThePermissionTable();
    std::lock_guard<std::mutex> guard(table.lock);
    for (size_t i = 0; i < table.codes.size(); ++i) {
        if (*table.codes[i] == code)
            return static_cast<RolePermission>(i);
    }
    table.codes.push_back(table.Intern(code));
    return static_cast<RolePermission>(table.codes.size() - 1);
}

const std::string* RolePermissionTable::CodeOf(RolePermission permission) {
    PermissionTable& table = ThePermissionTable();
    std::lock_guard<std::mutex> guard(table.lock);
    return permission < table.codes.size() ? table.codes[permission] : nullptr;
}

}  // namespace meetingcore
