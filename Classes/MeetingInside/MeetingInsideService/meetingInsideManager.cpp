#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"

#include <cinttypes>
#include <cstdio>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/UserMgrAdaptor.h"
#include "Adaptor/RolePermissionEngineManager/RolePermissionManager.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/MeetingInside/MeetingInsideService/AVService.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/MeetingInside/WaterMark/ZMWaterMarkManager.h"
#include "Classes/records/AppShell.h"
#include "Classes/records/ClientConfigRecords.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

struct HubMaker {
    static std::shared_ptr<meetingInsideManager> Make() {
        return std::shared_ptr<meetingInsideManager>(new meetingInsideManager());
    }
};

namespace {

// The local user's id as the participant list knows it; 0 without one.
uint64_t HubLocalUserId() {
    auto local = UsersService::shareInstance().localUser();
    auto info = local ? local->userInfo() : nullptr;
    return info ? info->dwUserID : 0;
}

void UpdateUser(uint64_t userId) { UsersService::shareInstance().updateByUserId(userId); }

// Not opened from a link or another app, and signed in on the public service.
bool KeepsLoginState() {
    auto flags = AppDelegateFlags::shared();
    if (flags->openWithUrl || flags->openByLink || flags->openByApps) return false;
    return MeetingFrontService::instance().bPublicLogin();
}

}  // namespace

std::shared_ptr<meetingInsideManager> meetingInsideManager::shared() {
    static auto* hub = new std::shared_ptr<meetingInsideManager>(HubMaker::Make());  // lives as long as the process
    return *hub;
}

meetingInsideManager& meetingInsideManager::instance() { return *shared(); }

std::string meetingInsideManager::OperateRightsKey(int32_t result, int32_t rights, int32_t operate) {
    const char* key = nullptr;
    switch (result) {
    case 4103: key = "UserNotAuthorizedAccess"; break;
    case 4104: key = "ArgumentsError"; break;
    case 8478: key = "PermissionOccupied"; break;
    case 8486: key = "OnlyOnePersonCanShareTips"; break;
    default: return {};
    }
    if ((rights == 4 || rights == 5 || rights == 6) && operate == 0) return {};  // result is not 0 here
    return key;
}

// ---- users ----

void meetingInsideManager::OnUserOnline(const User& user) {
    if (!user) return;
    UsersService::shareInstance().addUser(user);
    signalUserOnline.sendNext(user);
}

void meetingInsideManager::OnUserEnter(const User& user) {
    if (!user) return;
    UsersService::shareInstance().addUser(user);
    signalUserEnter.sendNext(user);
}

void meetingInsideManager::OnUserLeave(uint64_t userId) {
    signalUserLeave.sendNext(userId);
    UsersService::shareInstance().removeUserByUserId(userId);
}

void meetingInsideManager::OnUserAVInfoState(uint64_t userId) {
    UpdateUser(userId);
    signalUserAVInfoState.sendNext(userId);
}

void meetingInsideManager::OnUserAudioState(uint64_t userId, uint8_t bMediaID, uint8_t bAudioState) {
    auto e = std::make_shared<insideUserAudioState>();
    e->dwStateUserID = static_cast<int64_t>(userId);
    e->bMediaID = bMediaID;
    e->bAudioState = bAudioState;
    UpdateUser(userId);
    signalUserAudioState.sendNext(e);
    if (userId == HubLocalUserId()) UsersService::shareInstance().setLastAudioState(bAudioState);
}

void meetingInsideManager::OnUserDataState(uint64_t userId, uint8_t bDataState) {
    auto e = std::make_shared<insideOnUserDataState>();
    e->dwStateUserID = static_cast<int64_t>(userId);
    e->bDataState = bDataState;
    UpdateUser(userId);
    signalUserDataState.sendNext(e);
    if (userId == HubLocalUserId()) UsersService::shareInstance().setLastDataState(bDataState);
}

void meetingInsideManager::OnUserVideoState(uint64_t userId, uint8_t bState, uint8_t bID) {
    auto e = std::make_shared<insideOnUserVideoState>();
    e->dwStateUserID = static_cast<int64_t>(userId);
    e->bState = bState;
    e->bID = bID;
    UpdateUser(userId);
    signalUserVideoState.sendNext(e);
    if (userId == HubLocalUserId()) UsersService::shareInstance().setLastVideoState(bState);
}

void meetingInsideManager::OnUserVNCState(uint64_t userId, uint8_t bVNCState) {
    auto e = std::make_shared<insideOnVNCState>();
    e->dwStateUserID = static_cast<int64_t>(userId);
    e->bVNCState = bVNCState;
    UpdateUser(userId);
    signalUserVNCState.sendNext(e);
}

void meetingInsideManager::OnUserVNCAudioState(uint64_t userId, uint8_t bAudioShareID) {
    auto e = std::make_shared<insideOnVNCAudioState>();
    e->dwStateUserID = static_cast<int64_t>(userId);
    e->bAudioShareID = bAudioShareID;
    UpdateUser(userId);
    signalUserVNCAudioState.sendNext(e);
}

void meetingInsideManager::OnUserMediaShare(uint64_t userId, uint8_t bAudioShareID, uint8_t bVideoShareID,
                                            uint8_t bMediaShareState) {
    auto e = std::make_shared<insideOnMediaShareState>();
    e->dwStateUserID = static_cast<int64_t>(userId);
    e->bAudioShareID = bAudioShareID;
    e->bVideoShareID = bVideoShareID;
    e->bMediaShareState = bMediaShareState;
    UpdateUser(userId);
    signalMediaShare.sendNext(e);
}

void meetingInsideManager::OnUserUpdateInfo(const User& user) {
    if (!user) return;
    UsersService::shareInstance().updateByUserInfo(user);
    signalUserUpdateInfo.sendNext(user);
}

void meetingInsideManager::OnUserWBMarkState(uint64_t userId, uint8_t bWBMarkState) {
    auto e = std::make_shared<insideOnUserWBMarkState>();
    e->dwStateUserID = static_cast<int64_t>(userId);
    e->bWBMarkState = bWBMarkState;
    UpdateUser(userId);
    signalUserWBMarkState.sendNext(e);
}

// ---- room, chat, layout ----

void meetingInsideManager::OnChatMsg(const std::shared_ptr<ChatMsgInfoObj>& msg) {
    auto e = std::make_shared<insideOnChatMsgState>();
    if (msg) e->chatMsg = msg;
    signalChatMsg.sendNext(e);
}

void meetingInsideManager::OnWndState(const std::shared_ptr<RoomWndStateObj>& state, bool isValidFullMode,
                                      bool isNewProtocol) {
    auto e = std::make_shared<insideOnWndState>();
    if (state) e->state = state;
    e->bValidFullMode = isValidFullMode;
    e->isNewProtocol = isNewProtocol;
    signalWndState.sendNext(e);
}

void meetingInsideManager::OnSetAudioParamByRemote(const std::shared_ptr<AudioParamObj>& param) {
    if (param) signalSetAudioParamByRemote.sendNext(param);
}

void meetingInsideManager::OnSetVideoParamByRemote(const std::shared_ptr<VideoParamObj>& param) {
    if (param) signalSetVideoParamByRemote.sendNext(param);
}

void meetingInsideManager::GetMaxVideoWidth(int32_t* width, int32_t* height) {
    auto av = AVService::sharedInstance();
    if (width != nullptr) *width = static_cast<int32_t>(av->videoMaxWidth);
    if (height != nullptr) *height = static_cast<int32_t>(av->videoMaxHeight);
}

void meetingInsideManager::OnStartQuickRollCall(uint64_t userId, const std::string& guid, uint64_t dwDuration) {
    auto e = std::make_shared<insideOnStartQuickRollCall>();
    e->quickRollCall->dwUserID = static_cast<int64_t>(userId);
    e->quickRollCall->guid = guid;
    e->dwDuration = static_cast<int64_t>(dwDuration);
    singleStartQuickRollCall.sendNext(e);
}

void meetingInsideManager::OnStopQuickRollCall(uint64_t userId, const std::string& guid) {
    auto e = std::make_shared<insideQuickRollCall>();
    e->dwUserID = static_cast<int64_t>(userId);
    e->guid = guid;
    singleStopQuickRollCall.sendNext(e);
}

void meetingInsideManager::OnUserRight(uint64_t userId, uint8_t bUserRight) {
    auto e = std::make_shared<insideOnUserRight>();
    e->dwUserID = static_cast<int64_t>(userId);
    e->bUserRight = bUserRight;
    UpdateUser(userId);
    signalUserRight.sendNext(e);
    RolePermissionManager::shared().postPermissionChangeNotify();
}

void meetingInsideManager::OnReqChairRightRet(uint8_t chairRight, int64_t nResult) {
    auto e = std::make_shared<InsideReqChairRightResultObj>();
    e->chairRight = chairRight;
    e->result = nResult;
    signalReqChairRightResult.sendNext(e);
    RolePermissionManager::shared().postPermissionChangeNotify();
}

void meetingInsideManager::OnRoomEnableP2PChat(bool enable) { signalRoomEnableP2PChat.sendNext(enable); }
void meetingInsideManager::OnRoomEnablePubChat(bool enable) { signalRoomEnablePubChat.sendNext(enable); }
void meetingInsideManager::OnRoomEnableChatCheck(bool enable) { signalRoomEnableChatCheck.sendNext(enable); }
void meetingInsideManager::OnRoomEnableSaveWB(bool enable) { signalRoomEnableSaveWB.sendNext(enable); }
void meetingInsideManager::OnRoomEnableMultiDataSharer(bool enable) { signalRoomEnableMultiDataSharer.sendNext(enable); }

void meetingInsideManager::OnUserEnableChat(uint64_t userId, bool bEnableChat) {
    auto e = std::make_shared<insideOnUserEnableChat>();
    e->dwUserID = static_cast<int64_t>(userId);
    e->bEnableChat = bEnableChat;
    signalUserEnableChat.sendNext(e);
}

void meetingInsideManager::OnUserKicked(uint64_t userId) { signalUserKicked.sendNext(userId); }
void meetingInsideManager::OnCloseRoom(int64_t reason) { signalCloseRoom.sendNext(reason); }

// ---- votes ----

void meetingInsideManager::OnStartVote(uint64_t, const std::shared_ptr<CVoteInfoObj>& info) {
    signalStartVote.sendNext(info);
}
void meetingInsideManager::OnStopVote(uint64_t, uint64_t dwVoteID) { signalStopVote.sendNext(dwVoteID); }
void meetingInsideManager::OnCloseVote(uint64_t, uint64_t dwVoteID) { signalCloseVote.sendNext(dwVoteID); }
void meetingInsideManager::OnBrdVoteResult(uint64_t, const std::shared_ptr<CVoteInfoObj>& info) {
    signalBrdVoteResult.sendNext(info);
}

// ---- files ----

void meetingInsideManager::OnAddFile(const std::shared_ptr<FileListItemObj>& item) {
    if (item) signalAddFile.sendNext(item);
}
void meetingInsideManager::OnDelFile(const std::string& guid) { signalDelFile.sendNext(guid); }
void meetingInsideManager::OnAddDir(const std::shared_ptr<FileListItemObj>& item) {
    if (item) signalAddDir.sendNext(item);
}
void meetingInsideManager::OnDelDir(const std::string& guid) { signalDelDir.sendNext(guid); }

void meetingInsideManager::OnRenameRep(const std::string& guid, const std::string& wszFileDisaplayName,
                                       uint64_t wResult) {
    auto e = std::make_shared<insideFileOnRenameRep>();
    e->guidFile = guid;
    e->wszFileDisaplayName = wszFileDisaplayName;
    e->wResult = static_cast<int64_t>(wResult);
    signalRename.sendNext(e);
}

void meetingInsideManager::OnMoveFileRep(const std::string& guid, const std::string& guidParent, uint64_t wResult) {
    auto e = std::make_shared<insideFileOnMoveFileRep>();
    e->guidFile = guid;
    e->guidParent = guidParent;
    e->wResult = static_cast<int64_t>(wResult);
    signalMoveFile.sendNext(e);
}

// ---- groups, session, watermark, calls ----

void meetingInsideManager::OnUserGroupStateMsg(uint64_t, uint8_t) { signalUserGroupState.sendNext(true); }
void meetingInsideManager::OnSessionReconnecting(uint64_t) { signalSession.sendNext(0); }
void meetingInsideManager::OnSessionReconnected(uint64_t) { signalSession.sendNext(1); }
void meetingInsideManager::OnSessionClosed(uint64_t) { signalSession.sendNext(-1); }

void meetingInsideManager::OnSetWaterMark(bool state, int64_t nTime) {
    ZMWaterMarkManager::instance()->OnSetWaterMark(state, nTime);
}

void meetingInsideManager::OnCallInvitationMsg(const CallUsers& users) { signalOnCallInvitationMsg.sendNext(users); }
void meetingInsideManager::OnHangupMsg(const std::shared_ptr<CallUserInfoObj>& user) { signalOnHangupMsg.sendNext(user); }
void meetingInsideManager::OnStateMsg(const std::shared_ptr<CallUserInfoObj>& user) { signalOnStateMsg.sendNext(user); }
void meetingInsideManager::OnCallListMsg(const std::shared_ptr<CallUserInfoObj>& user) {
    signalOnCallListMsg.sendNext(user);
}

// ---- recording, polling, invitations, permissions ----

void meetingInsideManager::OnServerRecordNotify(uint64_t userId, uint64_t recordStatus, uint64_t recordType,
                                                uint64_t dwRecordStartTime) {
    signalServerRecordNotify.sendNext(ServerRecordNotify{userId, recordStatus, recordType, dwRecordStartTime});
}

void meetingInsideManager::OnVideoPollingStateNotify(const std::shared_ptr<VideoPollingStateObj>& state) {
    signalVideoPollStateNotify.sendNext(state);
}

void meetingInsideManager::OnInvitationCodeReq(const std::string& code) { signalInvitationCodeReq.sendNext(code); }

void meetingInsideManager::OnEnableOnlineInvitation(uint64_t userId, bool enableOnlineInvitation) {
    auto e = std::make_shared<insideOnEnableOnlineInvitationObj>();
    e->dwDstUserID = userId;
    e->bEnableOnlineInvitation = enableOnlineInvitation;
    signalEnableOnlineInvitation.sendNext(e);
}

void meetingInsideManager::OnRolePermissionNotifyWithRole(const std::string&, const std::string& permission, bool) {
    RolePermissionManager::shared().postNotifyWithPermission(permission);
}

void meetingInsideManager::OnUserPermissionNotifyWithUser(int32_t, const std::string& permission, int32_t) {
    RolePermissionManager::shared().postNotifyWithPermission(permission);
}

void meetingInsideManager::OnUserSharerStateWithUserId(uint32_t userId, uint8_t state) {
    RolePermissionManager& rights = RolePermissionManager::shared();
    if (rights.isGiveHost() && state == 0 && uint64_t{userId} == HubLocalUserId())
        zmplatform::NotificationCenter::defaultCenter().post(kNotificationGiveUpHost);
    // Only the room being held: after the room service went, an event makes no new one.
    if (auto room = MeetingRoomService::current()) room->addOrRemoveSharedUser(userId, state);
    rights.postPermissionChangeNotify();
}

void meetingInsideManager::OnUserManagerStateWithUserId(uint32_t, uint8_t) {
    RolePermissionManager::shared().postPermissionChangeNotify();
}

void meetingInsideManager::OnOperateRightsWithResult(int32_t result, const std::shared_ptr<OperateRightsDataObj>& data) {
    const std::string key = data ? OperateRightsKey(result, data->rights, data->operate)
                                 : OperateRightsKey(result, 0, 0);
    if (!key.empty()) signalOperateRightsWithResult.sendNext(key);
    RolePermissionManager::shared().OnOperateRightsWithResult(result, data);
}

// ---- persistence ----

void meetingInsideManager::saveRunInfo() {
    zmplatform::UserDefaults& defaults = m_defaults != nullptr ? *m_defaults : zmplatform::UserDefaults::standard();
    auto& container = ConfDataContainerAdaptor::getInstance();
    RoomUserInfoObj local;
    if (auto users = container.userMgr()) users->getLocalUser(&local);
    defaults.set(kConfigDataState, std::to_string(static_cast<int>(local.bDataState)));
    defaults.set(kConfigUserRight, std::to_string(static_cast<int>(local.bUserRight)));
    RoomInfoObj room;
    container.getCurrentRoomInfo(&room);
    defaults.set(kConfigRoomID, std::to_string(room.dwRoomID));
    defaults.set(kConfigRoomName, room.strRoomName);
    std::string addresses;
    for (const auto& service : room.lsService)
        if (service) addresses += service->strSrvAddr;
    defaults.set(kConfigRoomSrvAddr, addresses);
}

void meetingInsideManager::writeLoginState() {
    MeetingFrontService& front = MeetingFrontService::instance();
    if (KeepsLoginState()) {
        LoginParamObj param;
        front.getConfigLoginParam(&param);
        param.bExitNormalOnMeetingRoom = param.bLoginWithUnRegister;
        RoomInfoObj room;
        ConfDataContainerAdaptor::getInstance().getCurrentRoomInfo(&room);
        param.strLastLoginRoomName = room.strRoomName;
        front.saveLoginParam2Config(&param);
    }
    if (auto info = front.currentInfo()) info->meetingStep = 2;
    front.loginInfoDidChange();
}

void meetingInsideManager::deleteLoginState() {
    MeetingFrontService& front = MeetingFrontService::instance();
    if (KeepsLoginState()) {
        LoginParamObj param;
        front.getConfigLoginParam(&param);
        param.bExitNormalOnMeetingRoom = true;
        param.bMainSpeakerWhenException = false;
        param.strLastLoginRoomName = std::string();
        front.saveLoginParam2Config(&param);
    }
    LoginParamObj cached;
    front.getCachedLoginParam(&cached);
    if (auto info = front.currentInfo()) info->meetingStep = cached.bLoginWithUnRegister ? 0 : 1;
    front.loginInfoDidChange();
}

std::shared_ptr<RoomUserInfoObj> meetingInsideManager::getLocalUser() {
    auto users = ConfDataContainerAdaptor::getInstance().userMgr();
    auto local = std::make_shared<RoomUserInfoObj>();
    if (!users || !users->getLocalUser(local.get())) return nullptr;
    return local;
}
