#include "Adaptor/MeetingCoreAdaptor/MeetingRoomNotify.h"

#include <utility>

#include "Adaptor/MeetingCoreAdaptor/AdaptorTexts.h"
#include "Adaptor/MeetingCoreAdaptor/OthersShareGate.h"
#include "Classes/records/RecordConverters.h"
#include "meetingcore/records/FileListItem.h"

namespace {

using Delegate = MeetingRoomStateDelegate;
using meetingcoreadaptor::NewText;

std::shared_ptr<RoomUserInfoObj> UserObj(const RoomUserInfo& user) {
    auto obj = std::make_shared<RoomUserInfoObj>();
    ConvertRoomUserInfoToObj(user, obj.get());
    return obj;
}

std::string GuidText(const _GUID& guid) {
    std::string text;
    ConvertGuidToNSString(guid, &text);
    return text;
}

std::shared_ptr<FileListItemObj> FileObj(const WFILELISTITEM& item) {
    auto obj = std::make_shared<FileListItemObj>();
    ConvertFileListItemToObj(item, obj.get());
    return obj;
}

std::shared_ptr<CallUserInfoObj> CallObj(const CallUserInfo& user) {
    auto obj = std::make_shared<CallUserInfoObj>();
    ConvertCallUserInfoToObj(user, obj.get());
    return obj;
}

// The vote as the hub gets it: a holder owning a copy of the core's vote, tally included.
std::shared_ptr<CVoteInfoObj> VoteHolder(uint32_t dwSrc, const CVoteInfo& vote) {
    auto holder = std::make_shared<CVoteInfoObj>();
    auto copy = std::make_unique<CVoteInfo>(vote);
    copy->UpdateVoteResult(vote);
    holder->setVoteInfo(std::move(copy));
    holder->setDwSrcUserID(dwSrc);
    return holder;
}

bool MayShowScreenShare() { return meetingcoreadaptor::MayShowOthersShare(meetingcoreadaptor::OthersShare::Screen); }

bool MayShowMediaShare() { return meetingcoreadaptor::MayShowOthersShare(meetingcoreadaptor::OthersShare::Media); }

}  // namespace

void CMeetingRoomNotify::OnUpdateRolePermission(const std::string& strRole, const std::string& strPermission,
                                                RolePermission, bool bState) {
    Tell([&](Delegate& d) { d.OnRolePermissionNotifyWithRole(NewText(strRole), NewText(strPermission), bState); });
}

void CMeetingRoomNotify::OnUpdateUserPermission(uint32_t dwUserID, const std::string& strPermission, RolePermission,
                                                int nState) {
    Tell([&](Delegate& d) {
        d.OnUserPermissionNotifyWithUser(static_cast<int32_t>(dwUserID), NewText(strPermission), nState);
    });
}

void CMeetingRoomNotify::OnUserOnline(RoomUserInfo& user) {
    auto obj = UserObj(user);
    Tell([&](Delegate& d) { d.OnUserOnline(obj); });
}

void CMeetingRoomNotify::OnUserEnter(RoomUserInfo& user) {
    // The share states come from the core's record as it arrived, before anyone heard of it.
    const uint32_t id = user.dwUserID;
    const uint8_t audioShare = user.bAudioShareID, videoShare = user.bVideoShareID;
    const uint8_t mediaState = user.bMediaShareState;
    const uint8_t vncState = user.bVNCState, vncAudio = user.bVNCAudioID;
    auto obj = UserObj(user);
    const std::shared_ptr<bool> alive = m_alive;
    Tell([&](Delegate& d) { d.OnUserEnter(obj); });
    if (!*alive) return;
    if (audioShare != 0 || videoShare != 0) {
        Tell([&](Delegate& d) { d.OnUserMediaShare(id, audioShare, videoShare, mediaState); });
        if (!*alive) return;
    }
    if (vncState != 0) {
        Tell([&](Delegate& d) { d.OnUserVNCState(id, vncState); });
        if (!*alive) return;
    }
    if (vncAudio != 0) Tell([&](Delegate& d) { d.OnUserVNCAudioState(id, vncAudio); });
}

void CMeetingRoomNotify::OnUserListEnter(std::vector<RoomUserInfo>& users) {
    const std::shared_ptr<bool> alive = m_alive;
    for (RoomUserInfo& user : users) {
        if (!*alive) return;
        OnUserEnter(user);
    }
}

void CMeetingRoomNotify::OnUserLeave(uint32_t dwUserID) {
    Tell([&](Delegate& d) { d.OnUserLeave(dwUserID); });
}

void CMeetingRoomNotify::OnSyncOver(int nResult) {
    Tell([&](Delegate& d) { d.OnSyncOver(nResult != 0); });
}

void CMeetingRoomNotify::OnUserAVInfoState(uint32_t dwUserID) {
    Tell([&](Delegate& d) { d.OnUserAVInfoState(dwUserID); });
}

void CMeetingRoomNotify::OnUserAudioState(uint32_t dwUserID, uint8_t bMediaID, uint8_t bState) {
    Tell([&](Delegate& d) { d.OnUserAudioState(dwUserID, bMediaID, bState); });
}

void CMeetingRoomNotify::OnUserDataState(uint32_t dwUserID, uint8_t bState) {
    Tell([&](Delegate& d) { d.OnUserDataState(dwUserID, bState); });
}

void CMeetingRoomNotify::OnUserVideoState(uint32_t dwUserID, uint8_t bState, uint8_t bChannelID) {
    Tell([&](Delegate& d) { d.OnUserVideoState(dwUserID, bState, bChannelID); });
}

void CMeetingRoomNotify::OnUserVNCState(uint32_t dwUserID, uint8_t bState) {
    if (!MayShowScreenShare()) return;
    Tell([&](Delegate& d) { d.OnUserVNCState(dwUserID, bState); });
}

void CMeetingRoomNotify::OnUserVNCAudioState(uint32_t dwUserID, uint8_t bAudioID) {
    if (!MayShowScreenShare()) return;
    Tell([&](Delegate& d) { d.OnUserVNCAudioState(dwUserID, bAudioID); });
}

void CMeetingRoomNotify::OnUserMediaShare(uint32_t, uint32_t dwUserID, uint8_t bAudioShareID, uint8_t bVideoShareID,
                                          uint8_t bState) {
    if (!MayShowMediaShare()) return;
    OnUserMediaShare(dwUserID, bAudioShareID, bVideoShareID, bState);
}

void CMeetingRoomNotify::OnUserMediaShare(uint32_t dwUserID, uint8_t bAudioShareID, uint8_t bVideoShareID,
                                          uint8_t bState) {
    Tell([&](Delegate& d) { d.OnUserMediaShare(dwUserID, bAudioShareID, bVideoShareID, bState); });
}

void CMeetingRoomNotify::OnUserAudioOutMute(uint32_t dwUserID, uint8_t bMute) {
    Tell([&](Delegate& d) { d.OnUserAudioOutMute(dwUserID, bMute); });
}

void CMeetingRoomNotify::OnUserPrivateTalkState2(uint32_t dwOptUserID, uint32_t dwUserID, uint32_t dwDstUserID,
                                                 uint8_t bState, uint8_t bPrevState) {
    Tell([&](Delegate& d) { d.OnUserPrivateTalkState(dwOptUserID, dwUserID, dwDstUserID, bState, bPrevState); });
}

void CMeetingRoomNotify::OnUserPrivateTalkState(PrivateTalkEvent event) {
    auto obj = std::make_shared<PrivatetalkInfoObj>();
    if (!ConvertPrivateTalkToObj(event.dwOptUserID, event.dwUserID, event.dwDstUserID, event.bState, obj.get())) return;
    Tell([&](Delegate& d) { d.OnProprcessUserPrivateTalkState(obj); });
}

void CMeetingRoomNotify::OnUserUpdateInfo(RoomUserInfo& user) {
    auto obj = std::make_shared<RoomUserInfoObj>();
    if (!ConvertRoomUserInfoToObj(user, obj.get())) return;
    Tell([&](Delegate& d) { d.OnUserUpdateInfo(obj); });
}

void CMeetingRoomNotify::OnUserWBMarkState(uint32_t dwUserID, uint8_t bState) {
    Tell([&](Delegate& d) { d.OnUserWBMarkState(dwUserID, bState); });
}

void CMeetingRoomNotify::OnSharerState(uint32_t dwUserID, uint8_t bState) {
    Tell([&](Delegate& d) { d.OnUserSharerStateWithUserId(dwUserID, bState); });
}

void CMeetingRoomNotify::OnManagerState(uint32_t dwUserID, uint8_t bState) {
    Tell([&](Delegate& d) { d.OnUserManagerStateWithUserId(dwUserID, bState); });
}

void CMeetingRoomNotify::OnOperateRights(int nResult, const OperateRightsData& data) {
    auto obj = std::make_shared<OperateRightsDataObj>();
    ConvertOperateRightsDataToObj(data, obj.get());
    Tell([&](Delegate& d) { d.OnOperateRightsWithResult(nResult, obj); });
}

void CMeetingRoomNotify::OnSetRoomMode(uint8_t bMode) {
    Tell([&](Delegate& d) { d.OnSetRoomMode(bMode); });
}

void CMeetingRoomNotify::OnSetRoomLock(uint8_t bLock) {
    Tell([&](Delegate& d) { d.OnSetRoomLock(bLock); });
}

void CMeetingRoomNotify::OnSetRoomRecord(uint8_t bRecord) {
    Tell([&](Delegate& d) { d.OnSetRoomRecord(bRecord); });
}

void CMeetingRoomNotify::OnWndState(const std::vector<MeetingWndState>& states, bool bValidFullMode, bool bNewForm) {
    for (const MeetingWndState& state : states) {
        if (state.screenID != 0) continue;
        auto obj = std::make_shared<RoomWndStateObj>();
        if (!ConvertWndStateToObj(state, obj.get())) return;
        Tell([&](Delegate& d) { d.OnWndState(obj, bValidFullMode, bNewForm); });
        return;
    }
}

void CMeetingRoomNotify::OnChatMsg(const ChatMsgInfo& msg) {
    auto obj = std::make_shared<ChatMsgInfoObj>();
    ConvertChatMsgInfoToObj(msg, obj.get());
    Tell([&](Delegate& d) { d.OnChatMsg(obj); });
}

void CMeetingRoomNotify::OnVNCControlState(uint32_t dwSrc, uint32_t dwDst, uint8_t bState) {
    Tell([&](Delegate& d) { d.OnVNCControlState(dwSrc, dwDst, bState); });
}

bool CMeetingRoomNotify::OnSetAudioParam(AudioParam& param) {
    auto obj = std::make_shared<AudioParamObj>();
    if (ConvertAudioParamToObj(param, obj.get())) Tell([&](Delegate& d) { d.OnSetAudioParamByRemote(obj); });
    return true;
}

bool CMeetingRoomNotify::OnSetVideoParam(VideoParam& param) {
    auto obj = std::make_shared<VideoParamObj>();
    if (ConvertVideoParamToObj(param, obj.get())) Tell([&](Delegate& d) { d.OnSetVideoParamByRemote(obj); });
    return true;
}

void CMeetingRoomNotify::OnKnockUserNotify(uint32_t dwUserID, const char* szDisplayName, const char*, bool bOnline) {
    Tell([&](Delegate& d) { d.OnKnockUserNotify(dwUserID, NewText(szDisplayName), bOnline); });
}

void CMeetingRoomNotify::OnSysMsg(int nType, const char* szText) {
    Tell([&](Delegate& d) { d.OnSysMsg(nType, NewText(szText)); });
}

void CMeetingRoomNotify::OnStartQuickRollCall(uint32_t dwSrc, const _GUID& guid, uint32_t dwDuration) {
    Tell([&](Delegate& d) { d.OnStartQuickRollCall(dwSrc, GuidText(guid), dwDuration); });
}

void CMeetingRoomNotify::OnStopQuickRollCall(uint32_t dwSrc, const _GUID& guid) {
    Tell([&](Delegate& d) { d.OnStopQuickRollCall(dwSrc, GuidText(guid)); });
}

void CMeetingRoomNotify::OnUserRight(uint32_t dwUserID, uint8_t bRight) {
    Tell([&](Delegate& d) { d.OnUserRight(dwUserID, bRight); });
}

void CMeetingRoomNotify::OnReqChairRightRet(uint8_t bChairRight, int nResult) {
    Tell([&](Delegate& d) { d.OnReqChairRightRet(bChairRight, nResult); });
}

void CMeetingRoomNotify::OnRoomEnableChatCheck(bool bEnable) {
    Tell([&](Delegate& d) { d.OnRoomEnableChatCheck(bEnable); });
}

void CMeetingRoomNotify::OnRoomEnableChat(bool bEnable) {
    Tell([&](Delegate& d) { d.OnRoomEnableChat(bEnable); });
}

void CMeetingRoomNotify::OnRoomEnableP2PChat(bool bEnable) {
    Tell([&](Delegate& d) { d.OnRoomEnableP2PChat(bEnable); });
}

void CMeetingRoomNotify::OnRoomEnablePubChat(bool bEnable) {
    Tell([&](Delegate& d) { d.OnRoomEnablePubChat(bEnable); });
}

void CMeetingRoomNotify::OnRoomEnableSendFile(bool bEnable) {
    Tell([&](Delegate& d) { d.OnRoomEnableSendFile(bEnable); });
}

void CMeetingRoomNotify::OnRoomEnableSaveWB(bool bEnable) {
    Tell([&](Delegate& d) { d.OnRoomEnableSaveWB(bEnable); });
}

void CMeetingRoomNotify::OnRoomReservePresenterVideo(bool bEnable) {
    Tell([&](Delegate& d) { d.OnRoomReservePresenterVideo(bEnable); });
}

void CMeetingRoomNotify::OnRoomEnableVoiceMotivation(bool bEnable) {
    Tell([&](Delegate& d) { d.OnRoomEnableVoiceMotivation(bEnable); });
}

void CMeetingRoomNotify::OnUserEnableChat(uint32_t dwUserID, bool bEnable) {
    Tell([&](Delegate& d) { d.OnUserEnableChat(dwUserID, bEnable); });
}

void CMeetingRoomNotify::OnVideoPollPreNotify(uint32_t dwSrc, uint32_t dwUserID, uint8_t bMediaID,
                                              uint32_t dwRemainTime) {
    Tell([&](Delegate& d) { d.OnVideoPollPreNotify(dwSrc, dwUserID, bMediaID, dwRemainTime); });
}

void CMeetingRoomNotify::OnRoomEnableMultiDataSharer(bool bEnable) {
    Tell([&](Delegate& d) { d.OnRoomEnableMultiDataSharer(bEnable); });
}

void CMeetingRoomNotify::OnSilentNotify() {
    Tell([](Delegate& d) { d.OnSilentNotify(); });
}

void CMeetingRoomNotify::OnUserKicked(uint32_t dwKickUserID) {
    Tell([&](Delegate& d) { d.OnUserKicked(dwKickUserID); });
}

void CMeetingRoomNotify::OnCloseRoom(int nReason) {
    Tell([&](Delegate& d) { d.OnCloseRoom(nReason); });
}

void CMeetingRoomNotify::OnStartVote(uint32_t dwSrc, const CVoteInfo& vote) {
    auto holder = VoteHolder(dwSrc, vote);
    Tell([&](Delegate& d) { d.OnStartVote(dwSrc, holder); });
}

void CMeetingRoomNotify::OnStopVote(uint32_t dwSrc, uint32_t dwVoteID) {
    Tell([&](Delegate& d) { d.OnStopVote(dwSrc, dwVoteID); });
}

void CMeetingRoomNotify::OnCloseVote(uint32_t dwSrc, uint32_t dwVoteID) {
    Tell([&](Delegate& d) { d.OnCloseVote(dwSrc, dwVoteID); });
}

void CMeetingRoomNotify::OnBrdVoteResult(uint32_t dwSrc, const CVoteInfo& vote) {
    auto holder = VoteHolder(dwSrc, vote);
    Tell([&](Delegate& d) { d.OnBrdVoteResult(dwSrc, holder); });
}

void CMeetingRoomNotify::OnVoteResult(uint32_t dwSrc, uint32_t dwVoteID, bool bGiveup,
                                      const std::list<VoteItemResult>& lsResult) {
    Delegate::VoteResults results;
    for (const VoteItemResult& answer : lsResult) {
        auto obj = std::make_shared<VoteItemResultObj>();
        obj->nItem = answer.nItem;
        for (int32_t sel : answer.lsSel) obj->lsSel.push_back(sel);
        results.push_back(std::move(obj));
    }
    Tell([&](Delegate& d) { d.OnVoteResult(dwSrc, dwVoteID, bGiveup, results); });
}

void CMeetingRoomNotify::OnAddFile(const WFILELISTITEM* item) {
    if (item == nullptr) return;
    auto obj = FileObj(*item);
    Tell([&](Delegate& d) { d.OnAddFile(obj); });
}

void CMeetingRoomNotify::OnDelFile(const _GUID* guid) {
    if (guid == nullptr) return;
    Tell([&](Delegate& d) { d.OnDelFile(GuidText(*guid)); });
}

void CMeetingRoomNotify::OnAddDir(const WFILELISTITEM* item) {
    if (item == nullptr) return;
    auto obj = FileObj(*item);
    Tell([&](Delegate& d) { d.OnAddDir(obj); });
}

void CMeetingRoomNotify::OnDelDir(const _GUID* guid) {
    if (guid == nullptr) return;
    Tell([&](Delegate& d) { d.OnDelDir(GuidText(*guid)); });
}

void CMeetingRoomNotify::OnRenameRep(const _GUID& guid, const wchar_t* name, uint16_t result) {
    std::string text;
    ConvertWStringToNSString(name, &text);
    Tell([&](Delegate& d) { d.OnRenameRep(GuidText(guid), text, result); });
}

void CMeetingRoomNotify::OnMoveFileRep(const _GUID& guid, const _GUID& parent, uint16_t result) {
    Tell([&](Delegate& d) { d.OnMoveFileRep(GuidText(guid), GuidText(parent), result); });
}

void CMeetingRoomNotify::OnUserGroupStateMsg(uint32_t dwUserID, uint8_t bState) {
    Tell([&](Delegate& d) { d.OnUserGroupStateMsg(dwUserID, bState); });
}

void CMeetingRoomNotify::OnUserEnterMainRoomRep(uint32_t dwUserID) {
    Tell([&](Delegate& d) { d.OnUserEnterMainRoomRep(dwUserID); });
}

void CMeetingRoomNotify::OnSessionReconnecting(uint16_t wSessionID) {
    Tell([&](Delegate& d) { d.OnSessionReconnecting(wSessionID); });
}

void CMeetingRoomNotify::OnSessionReconnected(uint16_t wSessionID) {
    Tell([&](Delegate& d) { d.OnSessionReconnected(wSessionID); });
}

void CMeetingRoomNotify::OnSessionClosed(uint16_t wSessionID) {
    Tell([&](Delegate& d) { d.OnSessionClosed(wSessionID); });
}

void CMeetingRoomNotify::OnAVMPLoginResult(int nResult) {
    // A negative result reads as the unsigned number of the same bits, as the hub always saw it.
    Tell([&](Delegate& d) { d.OnAVMPLoginResult(static_cast<uint64_t>(static_cast<int64_t>(nResult))); });
}

void CMeetingRoomNotify::OnMainRoomUserOnline(RoomUserInfo& user) {
    auto obj = std::make_shared<RoomUserInfoObj>();
    if (!ConvertRoomUserInfoToObj(user, obj.get())) return;
    Tell([&](Delegate& d) { d.OnMainRoomUserOnline(obj); });
}

void CMeetingRoomNotify::OnMainRoomUserEnter(RoomUserInfo& user) {
    auto obj = std::make_shared<RoomUserInfoObj>();
    if (!ConvertRoomUserInfoToObj(user, obj.get())) return;
    Tell([&](Delegate& d) { d.OnMainRoomUserEnter(obj); });
}

void CMeetingRoomNotify::OnMainRoomUserLeave(uint32_t dwUserID) {
    Tell([&](Delegate& d) { d.OnMainRoomUserLeave(dwUserID); });
}

void CMeetingRoomNotify::OnMainRoomUserAVInfoState(uint32_t dwUserID) {
    Tell([&](Delegate& d) { d.OnMainRoomUserAVInfoState(dwUserID); });
}

void CMeetingRoomNotify::OnSetWaterMark(bool bState, int nTimer) {
    Tell([&](Delegate& d) { d.OnSetWaterMark(bState, nTimer); });
}

void CMeetingRoomNotify::OnCallInvitationReq(std::list<CallUserInfo>& lsUser) {
    Delegate::CallUsers users;
    for (const CallUserInfo& user : lsUser) users.push_back(CallObj(user));
    Tell([&](Delegate& d) { d.OnCallInvitationMsg(users); });
}

void CMeetingRoomNotify::OnHangupReq(CallUserInfo& user) {
    auto obj = CallObj(user);
    Tell([&](Delegate& d) { d.OnHangupMsg(obj); });
}

void CMeetingRoomNotify::OnCallStateNotify(CallUserInfo& user) {
    auto obj = CallObj(user);
    Tell([&](Delegate& d) { d.OnStateMsg(obj); });
}

void CMeetingRoomNotify::OnCallListReq(CallUserInfo& user) {
    auto obj = CallObj(user);
    Tell([&](Delegate& d) { d.OnCallListMsg(obj); });
}

void CMeetingRoomNotify::OnServerRecordNotify(uint32_t dwSrcUserID, uint32_t dwStatus, uint32_t dwType,
                                              uint32_t dwStartTime) {
    Tell([&](Delegate& d) { d.OnServerRecordNotify(dwSrcUserID, dwStatus, dwType, dwStartTime); });
}

void CMeetingRoomNotify::OnServerRecordErrorNotify(uint32_t dwError) {
    Tell([&](Delegate& d) { d.OnServerRecordErrorNotify(dwError); });
}

void CMeetingRoomNotify::OnVideoPollingStateNotify(const VideoPollingState& state) {
    auto obj = std::make_shared<VideoPollingStateObj>();
    ConvertVideoPollingStateToObj(state, obj.get());
    Tell([&](Delegate& d) { d.OnVideoPollingStateNotify(obj); });
}

void CMeetingRoomNotify::OnInvitationCodeReq(const char* szCode) {
    Tell([&](Delegate& d) { d.OnInvitationCodeReq(NewText(szCode)); });
}

void CMeetingRoomNotify::OnEnableOnlineInvitation(uint32_t dwUserID, bool bEnable) {
    Tell([&](Delegate& d) { d.OnEnableOnlineInvitation(dwUserID, bEnable); });
}

void CMeetingRoomNotify::GetMaxVideoWidth(int32_t* width, int32_t* height) {
    Tell([&](Delegate& d) { d.GetMaxVideoWidth(width, height); });
}
