// The in-meeting commands the screen layer gives while the client is in a room. Each one
// becomes one conference message on the room session; none keeps state, checks the room
// state or reports anything. Main thread only.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "meetingcore/protocol/IConfMsgWriter.h"

class IConfMainAction {
public:
    virtual void SendFileInfo(const UserIDList& dstUsers, const _GUID& guid, const char* szName, uint32_t dwSize,
                              uint32_t dwCheckCode, uint16_t wSrvAppID, const char* szSrvAddrLink) = 0;
    virtual void TransDataReceiveInfo(uint32_t dwSrc, uint32_t dwDst, const _GUID& guid, uint8_t bState) = 0;
    virtual void CmdMeetingChar(const UserIDList& users, int nType, int nAlign, uint32_t dwDuration,
                                const char* szContent, int nRollTime, uint32_t dwFontColor, int nFontSize) = 0;
    virtual void CmdCloseMeetingChar() = 0;
    virtual void CmdSilent() = 0;
    virtual void AllowKnockNotify(uint32_t dwUserID, bool bAllow) = 0;
    virtual void VNCControlState(uint32_t dwSrc, uint32_t dwDst, uint8_t bState) = 0;
    virtual void ControlCamera(uint32_t dwSrc, uint32_t dwDst, uint8_t bCmd, uint8_t bMediaID) = 0;
    virtual void AudioParamReq(uint32_t dwSrc, uint32_t dwDst) = 0;
    virtual void AudioParamRep(uint32_t dwSrc, uint32_t dwDst, RemoteAudioParam& param) = 0;
    virtual void SetAudioParam(uint32_t dwSrc, uint32_t dwDst, AudioParam& param) = 0;
    virtual void VideoParamReq(uint32_t dwSrc, uint32_t dwDst) = 0;
    virtual void VideoParamRep(uint32_t dwSrc, uint32_t dwDst, RemoteVideoParam& param) = 0;
    virtual void SetVideoParam(uint32_t dwSrc, uint32_t dwDst, VideoParam& param, bool bEnableQos) = 0;
    virtual void SetVVDev(uint32_t dwSrc, uint32_t dwDst, int nVVDev) = 0;
    virtual void CameraParamReq(uint32_t dwSrc, uint32_t dwDst) = 0;
    virtual void CameraParamRep(uint32_t dwSrc, uint32_t dwDst, const std::list<RemoteCameraParam>& params) = 0;
    virtual void SetCameraParam(uint32_t dwSrc, uint32_t dwDst, RemoteCameraParam& param) = 0;
    // Only the first flag goes on the wire (the valid full-screen mode).
    virtual void WndState(const MeetingWndState& state, bool bValidFullMode, bool bNewForm) = 0;
    virtual void WndState(const std::vector<MeetingWndState>& states, bool bValidFullMode, bool bNewForm) = 0;
    virtual void ChatMsg(const ChatMsgInfo& msg) = 0;
    virtual void ChatMsgCheck(const ChatMsgInfo& msg, bool bResult) = 0;
    virtual void RoomLock(uint8_t bLock) = 0;
    virtual void RoomMode(uint8_t bMode) = 0;
    virtual void RoomRecord(uint8_t bEnableRecord) = 0;
    virtual void UserDataState(uint32_t dwUserID, uint8_t bState) = 0;
    virtual void SharerState(uint32_t dwUserID, uint8_t bState) = 0;
    virtual void ManagerState(uint32_t dwUserID, uint8_t bState) = 0;
    // The screen share's audio id goes as 253.
    virtual void UserVNCState(uint32_t dwUserID, uint8_t bState) = 0;
    virtual void UserMediaShare(uint32_t dwUserID, uint8_t bAudioShareID, uint8_t bVideoShareID, uint8_t bState) = 0;
    virtual void UserAudioOutMute(uint32_t dwUserID, uint8_t bMute) = 0;
    virtual void UserPrivateTalkState(uint32_t dwUserID, uint32_t dwDstUserID, uint8_t bState) = 0;
    virtual void UserVideoState(uint32_t dwUserID, uint8_t bChannelID, uint8_t bState) = 0;
    virtual void UserAudioState(uint32_t dwUserID, uint8_t bChannelID, uint8_t bState) = 0;
    virtual void UserAvInfo(uint32_t dwUserID, AudioChannel& audio, int nDefVideoDevID,
                            std::map<uint32_t, VideoChannel>& videos) = 0;
    virtual void UserUpdateInfo(const RoomUserInfo& user) = 0;
    virtual void UserWBMarkState(uint32_t dwUserID, uint8_t bState) = 0;
    virtual void CloseRoom(int nReason, const char* szDescription) = 0;
    // Only the kicked user goes on the wire.
    virtual void KickUser(uint32_t dwOperator, uint32_t dwUserID) = 0;
    virtual void WriteServerRecordStatus(uint32_t dwStatus) = 0;
    virtual void InitComplete() = 0;
    virtual void ReqOfflines() = 0;
    virtual void LogoutReq(uint32_t dwUserID, uint32_t dwRoomID, const char* szRoomSrvNodeID) = 0;
    // Sent with an empty device id.
    virtual void LoginReq(CLIENTTYPE clientType, zbmeeting::TerminalType terminalType, const char* szRoomSrvNodeID,
                          uint32_t dwRoomID, uint32_t dwUserID, uint32_t dwShortNumber, const char* szUserName,
                          uint8_t bUserType, const char* szToken, int nVerifyMode, std::string strRoomPwd,
                          ClientCapability& capability, int nLanCode) = 0;
    virtual void SetRolePermission(const std::vector<std::string>& roles, const std::set<std::string>& granted,
                                   const std::set<std::string>& revoked) = 0;
    virtual void SetUserPermission(uint32_t dwUserID, const std::set<std::string>& granted,
                                   const std::set<std::string>& revoked) = 0;
    virtual void RequestOperRight(bool bOperation, uint8_t bRightType) = 0;
    virtual void QueryOperateRights(const OperateRightsData& data) = 0;
    virtual void AVMixParamReq() = 0;
    virtual void SetAVMixParam(bool bEnableDefault, const AudioMixParam& audio, const VideoMixParam& video) = 0;
    virtual void SetOSDParam(const VideoOSDParam& param) = 0;
    virtual void StartQuickRollCall(uint32_t dwSrc, const UserIDList& users, const _GUID& guid, uint32_t dwDuration) = 0;
    virtual void StopQuickRollCall(uint32_t dwSrc, const UserIDList& users, const _GUID& guid) = 0;
    virtual void AckQuickRollCall(uint32_t dwSrc, uint32_t dwDst, const _GUID& guid) = 0;
    virtual void ReqChairRight(uint8_t bChairRight, const char* szChairPwd) = 0;
    virtual void RoomEnableChat(uint8_t bEnable) = 0;
    virtual void RoomEnableP2PChat(uint8_t bEnable) = 0;
    virtual void RoomEnablePubChat(uint8_t bEnable) = 0;
    virtual void RoomEnableSendFile(uint8_t bEnable) = 0;
    virtual void RoomEnableSaveWB(uint8_t bEnable) = 0;
    virtual void RoomReservePresenterVideo(uint8_t bEnable) = 0;
    virtual void RoomEnableVoiceMotivation(uint8_t bEnable) = 0;
    virtual void UserEnableChat(uint32_t dwUserID, uint8_t bEnable) = 0;
    virtual void VideoPollPreNotify(uint32_t dwSrc, uint32_t dwUserID, uint8_t bMediaID, uint32_t dwRemainTime) = 0;
    virtual void StartVote(uint32_t dwSrc, const UserIDList& users, const CVoteInfo& vote) = 0;
    virtual void StopVote(uint32_t dwSrc, uint32_t dwVoteID) = 0;
    virtual void CloseVote(uint32_t dwSrc, uint32_t dwVoteID) = 0;
    virtual void BrdVoteResult(uint32_t dwSrc, const UserIDList& users, const CVoteInfo& vote) = 0;
    virtual void VoteResult(uint32_t dwSrc, uint32_t dwDst, uint32_t dwVoteID, bool bGiveup,
                            const std::list<VoteItemResult>& results) = 0;
    virtual void CreateGroupRoom(const std::list<GroupRoomInfo>& rooms) = 0;
    virtual void EnterGroupRoomReq(uint32_t dwRoomID, const std::map<uint32_t, GroupRoomUser>& users) = 0;
    virtual void EnterMainRoomReq(const UserIDList& users) = 0;
    virtual void UserGroupState(uint32_t dwUserID, uint8_t bState) = 0;
    virtual void CloseGroupRoom(const UserIDList& rooms, uint16_t wSessionID) = 0;
    virtual void ClientWaterMark(uint32_t dwDst) = 0;
    virtual void ClientWaterMarkRet(uint32_t dwSrc, uint32_t dwDst) = 0;
    virtual void WaterMarkStat(bool bState, int nTimer) = 0;
    virtual void CallInvitation(const std::list<CallUserInfo>& callees, int nCallType) = 0;
    virtual void Hangup(const std::list<CallUserInfo>& callees, int nCallType) = 0;
    virtual void CallList(uint32_t dwCallerUserID, uint32_t dwRoomID, int nCallType) = 0;
    virtual void SendInvitationCodeCmd() = 0;

protected:
    ~IConfMainAction() = default;
};
