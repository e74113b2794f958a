#include "meetingcore/core/RolePermissionEngine.h"

#include <mutex>
#include <vector>

namespace {

const char* const kKnownCodes[] = {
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

std::mutex g_mutex;

std::vector<std::string>& Table() {
    static std::vector<std::string> table(std::begin(kKnownCodes), std::end(kKnownCodes));
    return table;
}

}  // namespace

void RolePermissionEngine::InitRolePermissionStringTable() {
    std::lock_guard<std::mutex> lock(g_mutex);
    Table().assign(std::begin(kKnownCodes), std::end(kKnownCodes));
}

RolePermission RolePermissionEngine::GetRolePermission(const std::string& code) {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<std::string>& table = Table();
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i] == code)
            return static_cast<RolePermission>(i);
    }
    table.push_back(code);
    return static_cast<RolePermission>(table.size() - 1);
}

std::string RolePermissionEngine::GetRolePermissionCode(RolePermission permission) {
    std::lock_guard<std::mutex> lock(g_mutex);
    const std::vector<std::string>& table = Table();
    return permission < table.size() ? table[permission] : std::string();
}
