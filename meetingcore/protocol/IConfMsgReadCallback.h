// What the conference message reader hands on: one operation per incoming message (or per
// part of a message). Every operation has an empty body, so an implementer overrides only
// what it needs; the reader calls them on the thread that feeds it (the main thread).
//
// Records passed by non-const reference belong to the reader and live only for the call; an
// implementer that keeps one copies it.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "framecore/base/WTypes.h"
#include "meetingcore/records/AVParamRecords.h"
#include "meetingcore/records/ClientConfig.h"
#include "meetingcore/records/ConfRecords.h"
#include "meetingcore/records/MeetingWndState.h"
#include "meetingcore/records/PermissionRecords.h"
#include "meetingcore/records/VideoChannel.h"
#include "meetingcore/records/VoteInfo.h"

typedef std::shared_ptr<std::unordered_map<uint32_t, TranslateInfo>> TranslateInfoMapPtr;
typedef std::map<uint32_t, VideoChannel> VideoChannelMap;

class IConfMsgReadCallback {
public:
    // Entrance configuration and front server.
    virtual void OnFrontUserLoginRep(int nResult, LocalDoMainInfo& info) {}
    virtual void OnFrontRoomListRep(int nResult, std::list<RoomInfo>& lsRoom, bool bTopNode) {}
    virtual void OnFrontRoomLoginRep(int nResult, RoomInfo& room) {}
    virtual void OnFrontRoomLoginOutRep() {}
    virtual void OnFrontUserLogoutRep() {}
    // szPlatformType and szConfigCenterAddr are null when the reply has none.
    virtual void OnEntranceConfigRep(const char* szPlatformType, const char* szVersion,
                                     const char* szConfigCenterAddr, const HostResolve& resolve) {}

    // Room notices.
    virtual void OnSilentNotify() {}
    virtual void OnMeetingCharNotify(int nType, int nAlign, std::string strContent, int nRollTime,
                                     uint32_t dwFontColor, int nFontSize) {}
    virtual void OnMeetingCharClose() {}

    // Room login, roles and translation.
    virtual void OnLoginRep(int nResult, std::list<DeptNodeInfo>& lsNode, std::list<DeptNodeInfo>& lsDept,
                            RoomInfo& room, RoomConfig& config, RoomUserInfo& localUser, VideoParam& videoParam,
                            RoomSrvInfo& servers) {}
    virtual void OnRolePermissionRep(const RoleInfoListPtr& roles, const RolePermissionMapPtr& permissions) {}
    virtual void OnUpdateRolePermission(const std::string& strRoleCode, const std::string& strPermission,
                                        bool bGranted) {}
    virtual void OnUpdateUserPermission(uint32_t dwUserID, const std::string& strPermission, int nValue) {}
    virtual void OnReceiveLanguage(uint32_t dwSrcUserID, uint32_t dwUserID, const std::string& strLanguage) {}
    virtual void OnTranslateRep(const TranslateInfoMapPtr& translators, bool bEnd) {}
    virtual void OnHandleTranslateAudio(uint32_t dwUserID, uint8_t bAudioID) {}
    virtual void OnUpdateReceiveAudio() {}
    virtual void OnPauseTranslateAudio(uint32_t dwUserID, uint8_t bAudioID, uint8_t bPause) {}
    virtual void OnQueryDeptListRep(std::list<DeptNodeInfo>& lsDept, bool bEnd) {}
    virtual void OnRoomLockedWaiting() {}

    // Users.
    virtual void OnUserEnter(std::vector<RoomUserInfo>& users) {}
    virtual void OnUserLeave(uint32_t dwUserID) {}
    virtual void OnUserKicked(uint32_t dwKickUserID, uint32_t dwUserID) {}
    virtual void OnCloseRoom(int nReason) {}
    virtual void OnUserAVInfoState(uint32_t dwUserID, bool bAudio, bool bVideo, bool bDefVideoDev,
                                   AudioChannel& audio, int nDefVideoDev, VideoChannelMap& videos) {}
    virtual void OnUserAudioState(uint32_t dwUserID, uint8_t bAudioID, uint8_t bState) {}
    virtual void OnUserDataState(uint32_t dwUserID, uint8_t bState) {}
    virtual void OnSharerState(uint32_t dwUserID, uint8_t bState) {}
    virtual void OnManagerState(uint32_t dwUserID, uint8_t bState) {}
    virtual void OnOperateRights(int nResult, const OperateRightsData& data) {}
    virtual void OnUserVideoState(uint32_t dwUserID, VideoChannelMap& videos) {}
    virtual void OnUserVNCState(uint32_t dwUserID, uint8_t bState) {}
    virtual void OnUserVNCAudioState(uint32_t dwUserID, uint8_t bState) {}
    virtual void OnUserMediaShare(uint32_t dwSrcUserID, uint32_t dwUserID, uint8_t bAudioShareID,
                                  uint8_t bVideoShareID, uint8_t bState) {}
    virtual void OnUserAudioOutMute(uint32_t dwUserID, uint8_t bMute) {}
    virtual void OnUserPrivateTalkState(uint32_t dwOptUserID, uint32_t dwUserID, uint32_t dwDstUserID,
                                        uint8_t bState) {}
    virtual void OnUserUpdateInfo(const RoomUserInfo& user) {}
    virtual void OnUserWBMarkState(uint32_t dwUserID, uint8_t bState) {}

    // Room state.
    virtual void OnSetRoomMode(uint8_t bMode) {}
    virtual void OnSetRoomLock(uint8_t bLock) {}
    virtual void OnSetRoomRecord(uint8_t bRecord) {}
    virtual void OnChatCheckeResult(uint32_t dwSerialNumber, uint32_t dwCheckUserID, bool bResult) {}
    virtual void OnWndState(const std::vector<MeetingWndState>& states, bool bValidFullMode, bool bNewForm) {}
    virtual void OnChatMsg(const ChatMsgInfo& msg) {}

    // User-to-user data.
    virtual void OnVNCControlState(uint32_t dwSrc, uint32_t dwDst, uint8_t bState) {}
    virtual void OnControlCamera(uint32_t dwSrc, uint32_t dwDst, uint8_t bCommand, uint8_t bID) {}
    virtual void OnAudioParamReq(uint32_t dwSrc, uint32_t dwDst) {}
    virtual void OnAudioParamRep(uint32_t dwSrc, uint32_t dwDst, RemoteAudioParam& param) {}
    virtual void OnSetAudioParam(uint32_t dwSrc, uint32_t dwDst, AudioParam& param) {}
    virtual void OnSetVVDev(uint32_t dwSrc, uint32_t dwDst, int nVVDev) {}
    virtual void OnVideoParamReq(uint32_t dwSrc, uint32_t dwDst) {}
    virtual void OnVideoParamRep(uint32_t dwSrc, uint32_t dwDst, RemoteVideoParam& param) {}
    virtual void OnSetVideoParam(uint32_t dwSrc, uint32_t dwDst, bool bEnableQos, VideoParam& param) {}
    virtual void OnCameraParamReq(uint32_t dwSrc, uint32_t dwDst) {}
    virtual void OnCameraParamRep(uint32_t dwSrc, uint32_t dwDst, std::list<RemoteCameraParam>& params) {}
    virtual void OnSetCameraParam(uint32_t dwSrc, uint32_t dwDst, RemoteCameraParam& param) {}

    virtual void OnKnockUserNotify(uint32_t dwUserID, const char* szDisplayName, const char* szNickName,
                                   bool bOnline) {}
    virtual void OnAllowKnockUserNotify(uint32_t dwUserID, bool bAllow) {}
    virtual void OnSendFileNotify(uint32_t dwSrcUserID, _GUID& guid, std::string& strName, uint32_t dwSize,
                                  uint32_t dwCheckCode, uint16_t wSrvAppID, std::string& strSrvAddrLink) {}
    virtual void OnTransDataFileStatus(uint32_t dwSrc, uint32_t dwDst, _GUID& guid, uint8_t bRecvState) {}
    virtual void OnMeetingRenameReq(const char* szName) {}
    virtual void OnAVMixParamRep(const AudioMixParam& audio, const VideoMixParam& video) {}
    virtual void OnOSDParamNoitfy(const VideoOSDParam& param) {}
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

    // Votes.
    virtual void OnStartVote(uint32_t dwSrc, const CVoteInfo& vote) {}
    virtual void OnStopVote(uint32_t dwSrc, uint32_t dwVoteID) {}
    virtual void OnCloseVote(uint32_t dwSrc, uint32_t dwVoteID) {}
    virtual void OnBrdVoteResult(uint32_t dwSrc, const CVoteInfo& vote) {}
    virtual void OnVoteResult(uint32_t dwSrc, uint32_t dwVoteID, bool bGiveup,
                              const std::list<VoteItemResult>& lsResult) {}

    // Group rooms and watermark.
    virtual void OnCreateGroupRoomMsg(const std::list<GroupRoomInfo>& lsRoom) {}
    virtual void OnUserGroupStateMsg(uint32_t dwUserID, uint8_t bState) {}
    virtual void OnUserEnterGroupRoomRep(uint32_t dwSrcUserID, const GroupRoomInfo& room, uint8_t bRight) {}
    virtual void OnUserEnterMainRoomRep(uint32_t dwSrcUserID) {}
    virtual void OnCloseGroupRoomMsg(std::list<uint32_t>& lsRoomID) {}
    virtual void OnSendWaterMark(uint32_t dwSrc) {}
    virtual void OnRetWaterMark(uint32_t dwSrc) {}
    virtual void OnSetWaterMark(bool bState, int nTimer) {}
    virtual void OnGetWndStateReq(uint32_t dwSrc, uint32_t dwDst) {}

    // Roll call through the face server; no message reaches these.
    virtual void OnOpenFaceServerRep(int, uint32_t, int, int, int, const char*, const char*) {}
    virtual void OnStartRollcallRep(int, int) {}
    virtual void OnStartRollcallNotify(int, const char*, int, int, int, int, const char*, const char*) {}
    virtual void OnUploadRollcallResultNotify(int, int, const char*, const char*, const char*, const char*) {}
    virtual void OnRollcallCancelNotify(int) {}

    virtual void OnSetWndStateRep(const std::vector<MeetingWndState>& states) {}

    // Telephone (call type 1) and H.323 (call type 2) calls.
    virtual void OnCallInvitationReq(uint32_t dwResult, std::list<CallUserInfo>& lsUser) {}
    virtual void OnHangupReq(uint32_t dwResult, CallUserInfo& user) {}
    virtual void OnCallStateNotify(uint32_t dwCallState, const std::string& strNumber) {}
    virtual void OnCallListReq(uint32_t dwResult, std::list<CallUserInfo>& lsUser) {}
    virtual void OnH323CallReq(uint32_t dwResult, std::list<CallUserInfo>& lsUser) {}
    virtual void OnH323HangupReq(uint32_t dwResult, CallUserInfo& user) {}
    virtual void OnH323CallStateNotify(uint32_t dwCallState, int nReleaseCause, const std::string& strNumber) {}
    virtual void OnH323CallListReq(uint32_t dwResult, std::list<CallUserInfo>& lsUser) {}
    virtual void OnH323ModeNotify(int nMode, int nNumber) {}

    // Server recording and video polling.
    virtual void OnServerRecordNotify(uint32_t dwSrcUserID, uint32_t dwStatus, uint32_t dwType,
                                      uint32_t dwStartTime) {}
    virtual void OnServerRecordErrorNotify(uint32_t dwError) {}
    virtual void OnVideoPollingStateNotify(const VideoPollingState& state) {}
    virtual void OnGetVideoPollingReq(uint32_t dwSrc, uint32_t dwDst) {}
    virtual void OnSetVideoPollingRep(const std::list<VideoPollingParam>& lsParam) {}
    virtual void OnOperateRightsRep(int nResult, const OperateRightsData& data) {}

    virtual void OnInvitationCodeReq(const char* szCode) {}
    virtual void OnEnableOnlineInvitation(uint32_t dwUserID, bool bEnable) {}

protected:
    // Not deleted through this interface.
    ~IConfMsgReadCallback() = default;
};
