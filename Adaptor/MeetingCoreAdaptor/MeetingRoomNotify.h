// The receiving end of a running meeting: the in-meeting action's listener (through the
// main-room state) and a listener of the container's file-list dispatcher. Each core event
// either does nothing or becomes one message (a user entering, up to four) of
// MeetingRoomStateDelegate, its records made with the record converters.
//
// Rules beyond one-to-one forwarding:
// - A user entering is told as OnUserEnter, then from the core's own record its media share
//   (either share id set), its screen share and its screen-share audio; a list of users is
//   told user by user through OnUserEnter and never as a list.
// - Screen-share and media-share changes of a user reach the delegate only when the local
//   user may see others' screen shares or media shares now (OthersShareGate.h: the role
//   permissions' share helper, screenShareOther / meidaShareOther); those told at a user's
//   entry are not gated.
// - Of a layout list only the first layout of screen 0 is told.
// - Setting requests of other users are consented to (true) whatever the delegate.
// - Missing C texts read as empty texts; a file event without its item or id is dropped.
//
// Owned by MeetingRoomStateAdaptor. Main thread only (see BaseStateAdaptor.h for the weak
// delegate and its lock). A delegate may release the adaptor from any message: the notify
// then tells nothing more of that event and touches nothing of itself.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/BaseStateAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/MeetingRoomStateDelegate.h"
#include "meetingcore/core/ConfStateCallbacks.h"

class CMeetingRoomNotify : public MainRoomConfStateCallback, public StateNotifyBase<MeetingRoomStateDelegate> {
public:
    CMeetingRoomNotify() = default;
    ~CMeetingRoomNotify() override { *m_alive = false; }
    CMeetingRoomNotify(const CMeetingRoomNotify&) = delete;
    CMeetingRoomNotify& operator=(const CMeetingRoomNotify&) = delete;

    void OnActionResult(int) override {}
    void OnUpdateRolePermission(const std::string& strRole, const std::string& strPermission,
                                RolePermission permission, bool bState) override;
    void OnUpdateUserPermission(uint32_t dwUserID, const std::string& strPermission, RolePermission permission,
                                int nState) override;

    void OnUserOnline(RoomUserInfo& user) override;
    void OnUserEnter(RoomUserInfo& user) override;
    void OnUserListEnter(std::vector<RoomUserInfo>& users) override;
    void OnUserLeave(uint32_t dwUserID) override;
    void OnSyncOver(int nResult) override;
    void OnUserAVInfoState(uint32_t dwUserID) override;
    void OnUserAudioState(uint32_t dwUserID, uint8_t bMediaID, uint8_t bState) override;
    void OnUserDataState(uint32_t dwUserID, uint8_t bState) override;
    void OnUserVideoState(uint32_t dwUserID, uint8_t bState, uint8_t bChannelID) override;
    void OnUserVNCState(uint32_t dwUserID, uint8_t bState) override;
    void OnUserVNCAudioState(uint32_t dwUserID, uint8_t bAudioID) override;
    void OnUserMediaShare(uint32_t dwSrcUserID, uint32_t dwUserID, uint8_t bAudioShareID, uint8_t bVideoShareID,
                          uint8_t bState) override;
    // The second form: told whatever the share helper says.
    void OnUserMediaShare(uint32_t dwUserID, uint8_t bAudioShareID, uint8_t bVideoShareID, uint8_t bState);
    void OnUserAudioOutMute(uint32_t dwUserID, uint8_t bMute) override;
    void OnUserPrivateTalkState2(uint32_t dwOptUserID, uint32_t dwUserID, uint32_t dwDstUserID, uint8_t bState,
                                 uint8_t bPrevState) override;
    void OnUserPrivateTalkState(PrivateTalkEvent event) override;
    void OnUserUpdateInfo(RoomUserInfo& user) override;
    void OnUserWBMarkState(uint32_t dwUserID, uint8_t bState) override;
    void OnSharerState(uint32_t dwUserID, uint8_t bState) override;
    void OnManagerState(uint32_t dwUserID, uint8_t bState) override;
    void OnOperateRights(int nResult, const OperateRightsData& data) override;

    void OnSetRoomMode(uint8_t bMode) override;
    void OnSetRoomLock(uint8_t bLock) override;
    void OnSetRoomRecord(uint8_t bRecord) override;
    void OnChatCheckeResult(uint32_t, uint32_t, bool) override {}
    void OnMeetingCharNotify(int, int, std::string, int, uint32_t, int) override {}
    void OnMeetingCharClose() override {}
    void OnWndState(const std::vector<MeetingWndState>& states, bool bValidFullMode, bool bNewForm) override;
    void OnChatMsg(const ChatMsgInfo& msg) override;

    void OnVNCControlState(uint32_t dwSrc, uint32_t dwDst, uint8_t bState) override;
    void OnAudioParamRep(uint32_t, uint32_t, RemoteAudioParam&) override {}
    void OnVideoParamRep(uint32_t, uint32_t, RemoteVideoParam&) override {}
    bool OnSetAudioParam(AudioParam& param) override;
    bool OnSetVideoParam(VideoParam& param) override;
    void OnCameraParamRep(uint32_t, uint32_t, std::list<RemoteCameraParam>&) override {}
    void OnKnockUserNotify(uint32_t dwUserID, const char* szDisplayName, const char* szNickName, bool bOnline) override;
    void OnSendFileNotify(uint32_t, _GUID&, std::string&, uint32_t, uint32_t, uint16_t, std::string&) override {}
    void OnTransDataFileStatus(uint32_t, uint32_t, _GUID&, uint8_t) override {}
    void OnMeetingRenameReq(const char*) override {}
    void OnAVMixParamRep(const AudioMixParam&, const VideoMixParam&) override {}
    void OnSysMsg(int nType, const char* szText) override;
    void OnStartQuickRollCall(uint32_t dwSrc, const _GUID& guid, uint32_t dwDuration) override;
    void OnStopQuickRollCall(uint32_t dwSrc, const _GUID& guid) override;
    void OnAckQuickRollCall(uint32_t, uint32_t, const _GUID&) override {}
    void OnUserRight(uint32_t dwUserID, uint8_t bRight) override;
    void OnReqChairRightRet(uint8_t bChairRight, int nResult) override;
    void OnRoomEnableChatCheck(bool bEnable) override;
    void OnRoomEnableChat(bool bEnable) override;
    void OnRoomEnableP2PChat(bool bEnable) override;
    void OnRoomEnablePubChat(bool bEnable) override;
    void OnRoomEnableSendFile(bool bEnable) override;
    void OnRoomEnableSaveWB(bool bEnable) override;
    void OnRoomReservePresenterVideo(bool bEnable) override;
    void OnRoomEnableVoiceMotivation(bool bEnable) override;
    void OnUserEnableChat(uint32_t dwUserID, bool bEnable) override;
    void OnVideoPollPreNotify(uint32_t dwSrc, uint32_t dwUserID, uint8_t bMediaID, uint32_t dwRemainTime) override;
    void OnRoomEnableMultiDataSharer(bool bEnable) override;
    void OnOSDParamNoitfy(const VideoOSDParam&) override {}
    void OnSilentNotify() override;
    void OnUserKicked(uint32_t dwKickUserID) override;
    void OnCloseRoom(int nReason) override;

    void OnStartVote(uint32_t dwSrc, const CVoteInfo& vote) override;
    void OnStopVote(uint32_t dwSrc, uint32_t dwVoteID) override;
    void OnCloseVote(uint32_t dwSrc, uint32_t dwVoteID) override;
    void OnBrdVoteResult(uint32_t dwSrc, const CVoteInfo& vote) override;
    void OnVoteResult(uint32_t dwSrc, uint32_t dwVoteID, bool bGiveup, const std::list<VoteItemResult>& lsResult) override;

    void OnAddFile(const WFILELISTITEM* item) override;
    void OnDelFile(const _GUID* guid) override;
    void OnAddDir(const WFILELISTITEM* item) override;
    void OnDelDir(const _GUID* guid) override;
    void OnRenameRep(const _GUID& guid, const wchar_t* name, uint16_t result) override;
    void OnMoveFileRep(const _GUID& guid, const _GUID& parent, uint16_t result) override;

    void OnCreateGroupRoomMsg(const std::list<GroupRoomInfo>&) override {}
    void OnUserGroupStateMsg(uint32_t dwUserID, uint8_t bState) override;
    void OnUserEnterGroupRoomRep(uint32_t, const GroupRoomInfo&, uint8_t) override {}
    void OnUserEnterMainRoomRep(uint32_t dwUserID) override;
    void OnCloseGroupRoomMsg(std::list<uint32_t>&) override {}

    void OnSessionReconnecting(uint16_t wSessionID) override;
    void OnSessionReconnected(uint16_t wSessionID) override;
    void OnSessionClosed(uint16_t wSessionID) override;

    void OnAVMPLoginResult(int nResult) override;
    void OnMainRoomUserOnline(RoomUserInfo& user) override;
    void OnMainRoomUserEnter(RoomUserInfo& user) override;
    void OnMainRoomUserLeave(uint32_t dwUserID) override;
    void OnMainRoomUserAVInfoState(uint32_t dwUserID) override;

    void OnSetWaterMark(bool bState, int nTimer) override;
    void OnGetWndStateReq(uint32_t, uint32_t) override {}
    void OnOpenFaceServerRep(int, uint32_t, int, int, int, const char*, const char*) override {}
    void OnStartRollcallRep(int, int) override {}
    void OnStartRollcallNotify(int, const char*, int, int, int, int, const char*, const char*) override {}
    void OnUploadRollcallResultNotify(int, int, const char*, const char*, const char*, const char*) override {}
    void OnRollcallCancelNotify(int) override {}
    void OnSetWndStateRep(const std::vector<MeetingWndState>&) override {}

    void OnCallInvitationReq(std::list<CallUserInfo>& lsUser) override;
    void OnHangupReq(CallUserInfo& user) override;
    void OnCallStateNotify(CallUserInfo& user) override;
    void OnCallListReq(CallUserInfo& user) override;
    void OnH323CallReq(uint32_t, std::list<CallUserInfo>&) override {}
    void OnH323HangupReq(uint32_t, CallUserInfo&) override {}
    void OnH323ModeNotify(int, int) override {}
    void OnH323CallStateNotify(uint32_t, int, const std::string&) override {}

    void OnServerRecordNotify(uint32_t dwSrcUserID, uint32_t dwStatus, uint32_t dwType, uint32_t dwStartTime) override;
    void OnServerRecordErrorNotify(uint32_t dwError) override;
    void OnControlCamera(uint32_t, uint32_t, uint8_t, uint8_t) override {}
    void OnVideoPollingStateNotify(const VideoPollingState& state) override;
    void OnGetVideoPollingReq(uint32_t, uint32_t) override {}
    void OnSetVideoPollingRep(const std::list<VideoPollingParam>&) override {}

    void OnInvitationCodeReq(const char* szCode) override;
    void OnEnableOnlineInvitation(uint32_t dwUserID, bool bEnable) override;

    // The main-room state's own events.
    void OnStartMainRoom() override {}
    void OnReservedMainRoomEvent() override {}
    void OnReservedMainRoomEvent2() override {}
    void OnExitMainRoom() override {}

    // The delegate's largest local video size; both values stay as they are without a delegate.
    void GetMaxVideoWidth(int32_t* width, int32_t* height);

private:
    // Several messages for one event: the second and later go only while this notify lives.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
