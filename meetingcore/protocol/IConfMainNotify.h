// The in-meeting listener: what happens in the room, told to the screen layer (one
// implementation per meeting view). The in-meeting action raises these after it has updated
// the shared conference data, so a listener may read the new state during the call; the file
// dispatcher hands on the room file list changes with the arguments the file manager gave.
//
// Every call is made on the main thread with no lock held. A listener may call the in-meeting
// commands from inside a notification (they only write messages). Every operation but the
// file list changes has an empty default, so a listener overrides what it shows.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "framecore/base/WTypes.h"
#include "meetingcore/protocol/IActionNotify.h"
#include "meetingcore/records/AVParamRecords.h"
#include "meetingcore/records/ClientConfig.h"
#include "meetingcore/records/ConfRecords.h"
#include "meetingcore/records/MeetingWndState.h"
#include "meetingcore/records/PermissionRecords.h"
#include "meetingcore/records/VoteInfo.h"

struct WFILELISTITEM;

// One private-talk change: who made it, whose state changes, the partner, and the new state
// (0 none, 1 waiting, 2 talking).
struct PrivateTalkEvent {
    uint32_t dwOptUserID = 0;
    uint32_t dwUserID = 0;
    uint32_t dwDstUserID = 0;
    uint8_t bState = 0;
};

class IConfMainNotify : public IActionNotify {
public:
    // Not raised by the in-meeting action.
    void OnActionResult(int) override {}

    // Role and user permission decisions of the room.
    virtual void OnUpdateRolePermission(const std::string& strRole, const std::string& strPermission,
                                        RolePermission permission, bool bState) {}
    virtual void OnUpdateUserPermission(uint32_t dwUserID, const std::string& strPermission,
                                        RolePermission permission, int nState) {}

    // Users: a listed user entering again is online again (OnUserOnline); a new one enters.
    virtual void OnUserOnline(RoomUserInfo& user) {}
    virtual void OnUserEnter(RoomUserInfo& user) {}
    virtual void OnUserListEnter(std::vector<RoomUserInfo>& users) {}
    virtual void OnUserLeave(uint32_t dwUserID) {}
    virtual void OnSyncOver(int nResult) {}
    virtual void OnUserAVInfoState(uint32_t dwUserID) {}
    virtual void OnUserAudioState(uint32_t dwUserID, uint8_t bMediaID, uint8_t bState) {}
    virtual void OnUserDataState(uint32_t dwUserID, uint8_t bState) {}
    virtual void OnUserVideoState(uint32_t dwUserID, uint8_t bState, uint8_t bChannelID) {}
    virtual void OnUserVNCState(uint32_t dwUserID, uint8_t bState) {}
    virtual void OnUserVNCAudioState(uint32_t dwUserID, uint8_t bAudioID) {}
    virtual void OnUserMediaShare(uint32_t dwSrcUserID, uint32_t dwUserID, uint8_t bAudioShareID,
                                  uint8_t bVideoShareID, uint8_t bState) {}
    virtual void OnUserAudioOutMute(uint32_t dwUserID, uint8_t bMute) {}
    // A private-talk change applied: its arguments and the user's state before.
    virtual void OnUserPrivateTalkState2(uint32_t dwOptUserID, uint32_t dwUserID, uint32_t dwDstUserID,
                                         uint8_t bState, uint8_t bPrevState) {}
    // A private-talk change arrived (before it is applied).
    virtual void OnUserPrivateTalkState(PrivateTalkEvent event) {}
    virtual void OnUserUpdateInfo(RoomUserInfo& user) {}
    virtual void OnUserWBMarkState(uint32_t dwUserID, uint8_t bState) {}
    virtual void OnSharerState(uint32_t dwUserID, uint8_t bState) {}
    virtual void OnManagerState(uint32_t dwUserID, uint8_t bState) {}
    virtual void OnOperateRights(int nResult, const OperateRightsData& data) {}

    // Room state.
    virtual void OnSetRoomMode(uint8_t bMode) {}
    virtual void OnSetRoomLock(uint8_t bLock) {}
    virtual void OnSetRoomRecord(uint8_t bRecord) {}
    virtual void OnChatCheckeResult(uint32_t dwSerialNumber, uint32_t dwCheckUserID, bool bResult) {}
    virtual void OnMeetingCharNotify(int nType, int nAlign, std::string strContent, int nRollTime,
                                     uint32_t dwFontColor, int nFontSize) {}
    virtual void OnMeetingCharClose() {}
    virtual void OnWndState(const std::vector<MeetingWndState>& states, bool bValidFullMode, bool bNewForm) {}
    virtual void OnChatMsg(const ChatMsgInfo& msg) {}

    // User-to-user data. The two setting requests return true when the setting is to apply.
    virtual void OnVNCControlState(uint32_t dwSrc, uint32_t dwDst, uint8_t bState) {}
    virtual void OnAudioParamRep(uint32_t dwSrc, uint32_t dwDst, RemoteAudioParam& param) {}
    virtual void OnVideoParamRep(uint32_t dwSrc, uint32_t dwDst, RemoteVideoParam& param) {}
    virtual bool OnSetAudioParam(AudioParam& param) { return false; }
    virtual bool OnSetVideoParam(VideoParam& param) { return false; }
    virtual void OnCameraParamRep(uint32_t dwSrc, uint32_t dwDst, std::list<RemoteCameraParam>& params) {}
    virtual void OnKnockUserNotify(uint32_t dwUserID, const char* szDisplayName, const char* szNickName,
                                   bool bOnline) {}
    virtual void OnSendFileNotify(uint32_t dwSrcUserID, _GUID& guid, std::string& strName, uint32_t dwSize,
                                  uint32_t dwCheckCode, uint16_t wSrvAppID, std::string& strSrvAddrLink) {}
    virtual void OnTransDataFileStatus(uint32_t dwSrc, uint32_t dwDst, _GUID& guid, uint8_t bValue) {}
    virtual void OnMeetingRenameReq(const char* szName) {}
    virtual void OnAVMixParamRep(const AudioMixParam& audio, const VideoMixParam& video) {}
    virtual void OnSysMsg(int nType, const char* szText) {}
    virtual void OnStartQuickRollCall(uint32_t dwSrc, const _GUID& guid, uint32_t dwDuration) {}
    virtual void OnStopQuickRollCall(uint32_t dwSrc, const _GUID& guid) {}
    virtual void OnAckQuickRollCall(uint32_t dwSrc, uint32_t dwDst, const _GUID& guid) {}
    virtual void OnUserRight(uint32_t dwUserID, uint8_t bRight) {}
    virtual void OnReqChairRightRet(uint8_t bChairRight, int nResult) {}
    virtual void OnRoomEnableChatCheck(bool bEnable) {}
    virtual void OnRoomEnableChat(bool bEnable) {}
    virtual void OnRoomEnableP2PChat(bool bEnable) {}
    virtual void OnRoomEnablePubChat(bool bEnable) {}
    virtual void OnRoomEnableSendFile(bool bEnable) {}
    virtual void OnRoomEnableSaveWB(bool bEnable) {}
    virtual void OnRoomReservePresenterVideo(bool bEnable) {}
    virtual void OnRoomEnableVoiceMotivation(bool bEnable) {}
    virtual void OnUserEnableChat(uint32_t dwUserID, bool bEnable) {}
    virtual void OnVideoPollPreNotify(uint32_t dwSrc, uint32_t dwUserID, uint8_t bMediaID, uint32_t dwRemainTime) {}
    virtual void OnRoomEnableMultiDataSharer(bool bEnable) {}
    virtual void OnOSDParamNoitfy(const VideoOSDParam& param) {}
    virtual void OnSilentNotify() {}
    // The local user was put out of the room by that user.
    virtual void OnUserKicked(uint32_t dwKickUserID) {}
    virtual void OnCloseRoom(int nReason) {}

    // Votes.
    virtual void OnStartVote(uint32_t dwSrc, const CVoteInfo& vote) {}
    virtual void OnStopVote(uint32_t dwSrc, uint32_t dwVoteID) {}
    virtual void OnCloseVote(uint32_t dwSrc, uint32_t dwVoteID) {}
    virtual void OnBrdVoteResult(uint32_t dwSrc, const CVoteInfo& vote) {}
    virtual void OnVoteResult(uint32_t dwSrc, uint32_t dwVoteID, bool bGiveup,
                              const std::list<VoteItemResult>& lsResult) {}

    // Room file list. result 0: renamed / moved.
    virtual void OnAddFile(const WFILELISTITEM* item) = 0;
    virtual void OnDelFile(const _GUID* guid) = 0;
    virtual void OnAddDir(const WFILELISTITEM* item) = 0;
    virtual void OnDelDir(const _GUID* guid) = 0;
    virtual void OnRenameRep(const _GUID& guid, const wchar_t* name, uint16_t result) = 0;
    virtual void OnMoveFileRep(const _GUID& guid, const _GUID& parent, uint16_t result) = 0;

    // Group rooms.
    virtual void OnCreateGroupRoomMsg(const std::list<GroupRoomInfo>& lsRoom) {}
    virtual void OnUserGroupStateMsg(uint32_t dwUserID, uint8_t bState) {}
    virtual void OnUserEnterGroupRoomRep(uint32_t dwUserID, const GroupRoomInfo& room, uint8_t bRight) {}
    virtual void OnUserEnterMainRoomRep(uint32_t dwUserID) {}
    virtual void OnCloseGroupRoomMsg(std::list<uint32_t>& lsRoomID) {}

    // The room session.
    virtual void OnSessionReconnecting(uint16_t wSessionID) {}
    virtual void OnSessionReconnected(uint16_t wSessionID) {}
    virtual void OnSessionClosed(uint16_t wSessionID) {}

    // Not raised by the conference core.
    virtual void OnAVMPLoginResult(int nResult) {}
    virtual void OnMainRoomUserOnline(RoomUserInfo& user) {}
    virtual void OnMainRoomUserEnter(RoomUserInfo& user) {}
    virtual void OnMainRoomUserLeave(uint32_t dwUserID) {}
    virtual void OnMainRoomUserAVInfoState(uint32_t dwUserID) {}

    virtual void OnSetWaterMark(bool bState, int nTimer) {}
    virtual void OnGetWndStateReq(uint32_t dwSrc, uint32_t dwDst) {}

    // Roll call through the face server.
    virtual void OnOpenFaceServerRep(int, uint32_t, int, int, int, const char*, const char*) {}
    virtual void OnStartRollcallRep(int, int) {}
    virtual void OnStartRollcallNotify(int, const char*, int, int, int, int, const char*, const char*) {}
    virtual void OnUploadRollcallResultNotify(int, int, const char*, const char*, const char*, const char*) {}
    virtual void OnRollcallCancelNotify(int) {}
    virtual void OnSetWndStateRep(const std::vector<MeetingWndState>& states) {}

    // Telephone and H.323 calls.
    virtual void OnCallInvitationReq(std::list<CallUserInfo>& lsUser) {}
    virtual void OnHangupReq(CallUserInfo& user) {}
    virtual void OnCallStateNotify(CallUserInfo& user) {}
    virtual void OnCallListReq(CallUserInfo& user) {}
    virtual void OnH323CallReq(uint32_t dwResult, std::list<CallUserInfo>& lsUser) {}
    virtual void OnH323HangupReq(uint32_t dwResult, CallUserInfo& user) {}
    virtual void OnH323ModeNotify(int nVideoMode, int nVideoNumber) {}
    virtual void OnH323CallStateNotify(uint32_t dwCallState, int nState, const std::string& strNumber) {}

    // Server recording, camera control and video polling.
    virtual void OnServerRecordNotify(uint32_t dwSrcUserID, uint32_t dwStatus, uint32_t dwType,
                                      uint32_t dwStartTime) {}
    virtual void OnServerRecordErrorNotify(uint32_t dwError) {}
    virtual void OnControlCamera(uint32_t dwSrc, uint32_t dwDst, uint8_t bCommand, uint8_t bMediaID) {}
    virtual void OnVideoPollingStateNotify(const VideoPollingState& state) {}
    virtual void OnGetVideoPollingReq(uint32_t dwSrc, uint32_t dwDst) {}
    virtual void OnSetVideoPollingRep(const std::list<VideoPollingParam>& lsParam) {}

    virtual void OnInvitationCodeReq(const char* szCode) {}
    virtual void OnEnableOnlineInvitation(uint32_t dwUserID, bool bEnable) {}

protected:
    ~IConfMainNotify() override = default;
};
