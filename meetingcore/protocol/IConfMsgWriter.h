// The writer of outgoing conference command messages: one operation per message the client
// sends to the entrance, front and room servers and, through the room server, to other users
// (command 6700 and its sub-ids). Every operation sends on the writer's current session
// (WriteCloseGroupRoom names its own) and returns the outcome: the session manager's result
// when the message was handed over, E_INVALIDARG when the arguments leave nothing to send
// (nothing is sent), E_FAIL when the message does not fit a frame (nothing is sent).
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "framecore/base/WTypes.h"
#include "meetingcore/records/AVParamRecords.h"
#include "meetingcore/records/ClientConfig.h"
#include "meetingcore/records/ConfRecords.h"
#include "meetingcore/records/MeetingWndState.h"
#include "meetingcore/records/VideoChannel.h"
#include "meetingcore/records/VoteInfo.h"

class IConfMsgReadCallback;

typedef std::list<uint32_t> UserIDList;

class IConfMsgWriter {
public:
    virtual HRESULT WriteEntranceConfigReq(const ClientConfig& config) = 0;
    virtual HRESULT WriteFrontUserLoginReq(const ClientConfig& config, const LoginParam& param) = 0;
    virtual HRESULT WriteFrontUserLogoutReq() = 0;
    virtual HRESULT WriteFrontRoomListReq(MCUROOMLISTTYPE type) = 0;
    virtual HRESULT WriteFrontRoomLoginReq(const char* szRoomPwd, const char* szRoomNodeID, uint32_t dwRoomID,
                                           int nRoomAppID, const char* szPreferServer) = 0;
    virtual HRESULT WriteFrontRoomLoginOutReq(const char* szRoomNodeID, uint32_t dwRoomID) = 0;
    virtual HRESULT WriteLoginReq(CLIENTTYPE clientType, zbmeeting::TerminalType terminalType,
                                  const char* szRoomSrvNodeID, uint32_t dwRoomID, uint32_t dwUserID,
                                  uint32_t dwShortNumber, const char* szUserName, uint8_t bUserType,
                                  const char* szToken, int nVerifyMode, std::string strRoomPwd,
                                  const ClientCapability& capability, int nLanCode, const char* szDeviceID) = 0;
    virtual HRESULT WriteLogoutReq(uint32_t dwUserID, uint32_t dwRoomID, const char* szRoomSrvNodeID) = 0;
    virtual HRESULT WriteQueryDeptList() = 0;
    virtual HRESULT WriteInitComplete() = 0;
    virtual HRESULT WriteSetRolePermission(const std::vector<std::string>& roles, const std::set<std::string>& granted,
                                           const std::set<std::string>& revoked) = 0;
    virtual HRESULT WriteSetUserPermission(uint32_t dwUserID, const std::set<std::string>& granted,
                                           const std::set<std::string>& revoked) = 0;
    virtual HRESULT WriteSetReceiveLanguage(uint32_t dwUserID, const char* szLanguage) = 0;
    virtual HRESULT WriteSendFileInfo(const UserIDList& dstUsers, const _GUID& guid, const char* szName,
                                      uint32_t dwSize, uint32_t dwCheckCode, uint16_t wSrvAppID,
                                      const char* szSrvAddrLink) = 0;
    virtual HRESULT WriteTransDataReceiveInfo(uint32_t dwSrc, uint32_t dwDst, const _GUID& guid, uint8_t bState) = 0;
    virtual HRESULT WriteCmdMeetingChar(const UserIDList& dstUsers, int nType, int nAlign, uint32_t dwDuration,
                                        const char* szContent, int nRollTime, uint32_t dwFontColor,
                                        int nFontSize) = 0;
    virtual HRESULT WriteCmdCloseMeetingChar() = 0;
    virtual HRESULT WriteCmdSilent() = 0;
    virtual HRESULT WriteAllowKnockNotify(uint32_t dwUserID, bool bAllow) = 0;
    virtual HRESULT WriteVNCControlState(uint32_t dwSrc, uint32_t dwDst, uint8_t bState) = 0;
    virtual HRESULT WriteControlCamera(uint32_t dwSrc, uint32_t dwDst, uint8_t bCmd, uint8_t bCameraID) = 0;
    virtual HRESULT WriteAudioParamReq(uint32_t dwSrc, uint32_t dwDst) = 0;
    virtual HRESULT WriteAudioParamRep(uint32_t dwSrc, uint32_t dwDst, const RemoteAudioParam& param) = 0;
    virtual HRESULT WriteSetAudioParam(uint32_t dwSrc, uint32_t dwDst, const AudioParam& param) = 0;
    virtual HRESULT WriteVideoParamReq(uint32_t dwSrc, uint32_t dwDst) = 0;
    virtual HRESULT WriteVideoParamRep(uint32_t dwSrc, uint32_t dwDst, const RemoteVideoParam& param) = 0;
    virtual HRESULT WriteSetVideoParam(uint32_t dwSrc, uint32_t dwDst, const VideoParam& param, bool bEnableQos) = 0;
    virtual HRESULT WriteSetVVDev(uint32_t dwSrc, uint32_t dwDst, int nDev) = 0;
    virtual HRESULT WriteCameraParamReq(uint32_t dwSrc, uint32_t dwDst) = 0;
    virtual HRESULT WriteCameraParamRep(uint32_t dwSrc, uint32_t dwDst, const std::list<RemoteCameraParam>& params) = 0;
    virtual HRESULT WriteSetCameraParam(uint32_t dwSrc, uint32_t dwDst, const RemoteCameraParam& param) = 0;
    virtual HRESULT WriteRequestOperRight(bool bOperation, uint8_t bRightType) = 0;
    virtual HRESULT WriteQueryOperateRights(const OperateRightsData& data) = 0;
    virtual HRESULT WriteWndState(const MeetingWndState& state, bool bValidFullMode) = 0;
    virtual HRESULT WriteWndState(const std::vector<MeetingWndState>& states, bool bValidFullMode) = 0;
    virtual HRESULT WriteChatMsg(const ChatMsgInfo& msg) = 0;
    virtual HRESULT WriteChatMsgCheck(const ChatMsgInfo& msg, bool bResult) = 0;
    virtual HRESULT WriteRoomLock(uint8_t bLock) = 0;
    virtual HRESULT WriteRoomMode(uint8_t bMode) = 0;
    virtual HRESULT WriteRoomRecord(uint8_t bEnable) = 0;
    virtual HRESULT WriteUserDataState(uint32_t dwUserID, uint8_t bState) = 0;
    virtual HRESULT WriteSharerState(uint32_t dwUserID, uint8_t bState) = 0;
    virtual HRESULT WriteManagerState(uint32_t dwUserID, uint8_t bState) = 0;
    virtual HRESULT WriteUserVNCState(uint32_t dwUserID, uint8_t bState, uint8_t bAudioID) = 0;
    virtual HRESULT WriteUserMediaShare(uint32_t dwUserID, uint8_t bAudioShareID, uint8_t bVideoShareID,
                                        uint8_t bState) = 0;
    virtual HRESULT WriteUserAudioOutMute(uint32_t dwUserID, uint8_t bMute) = 0;
    virtual HRESULT WriteUserPrivateTalkState(uint32_t dwUserID, uint32_t dwDstUserID, uint8_t bState) = 0;
    virtual HRESULT WriteUserVideoState(uint32_t dwUserID, uint8_t bVideoID, uint8_t bState) = 0;
    virtual HRESULT WriteUserAudioState(uint32_t dwUserID, uint8_t bAudioID, uint8_t bState) = 0;
    virtual HRESULT WriteUserAvInfo(uint32_t dwUserID, const AudioChannel& audio, int nDefVideoDevID,
                                    const std::map<uint32_t, VideoChannel>& videos) = 0;
    virtual HRESULT WriteUserVideoInfo(uint32_t dwUserID, const VideoChannel& video) = 0;
    virtual HRESULT WriteUserAudioInfo(uint32_t dwUserID, const AudioChannel& audio) = 0;
    virtual HRESULT WriteUserDefVideoDevID(uint32_t dwUserID, const VideoChannel& video, int nDefVideoDevID) = 0;
    virtual HRESULT WriteUserUpdateInfo(const RoomUserInfo& user) = 0;
    virtual HRESULT WriteUserWBMarkState(uint32_t dwUserID, uint8_t bState) = 0;
    virtual HRESULT WriteKickUser(uint32_t dwReserved, uint32_t dwUserID) = 0;
    virtual HRESULT WriteReqOfflines() = 0;
    virtual HRESULT WriteAVMixParamReq() = 0;
    virtual HRESULT WriteSetAVMixParam(bool bEnableDefault, const AudioMixParam& audio, const VideoMixParam& video) = 0;
    virtual HRESULT WriteSetOSDParam(const VideoOSDParam& param) = 0;
    virtual HRESULT WriteCloseRoom(int nReason, const char* szDescription) = 0;
    virtual HRESULT WriteStartQuickRollCall(uint32_t dwSrc, const UserIDList& dstUsers, const _GUID& guid,
                                            uint32_t dwDuration) = 0;
    virtual HRESULT WriteStopQuickRollCall(uint32_t dwSrc, const UserIDList& dstUsers, const _GUID& guid) = 0;
    virtual HRESULT WriteAckQuickRollCall(uint32_t dwSrc, uint32_t dwDst, const _GUID& guid) = 0;
    virtual HRESULT WriteReqChairRight(uint8_t bChairRight, const char* szChairPwd) = 0;
    virtual HRESULT WriteEnableMsgCheck(uint8_t bEnable) = 0;
    virtual HRESULT WriteRoomEnableChat(uint8_t bEnable) = 0;
    virtual HRESULT WriteRoomEnableP2PChat(uint8_t bEnable) = 0;
    virtual HRESULT WriteRoomEnablePubChat(uint8_t bEnable) = 0;
    virtual HRESULT WriteRoomEnableSendFile(uint8_t bEnable) = 0;
    virtual HRESULT WriteRoomEnableSaveWB(uint8_t bEnable) = 0;
    virtual HRESULT WriteRoomReservePresenterVideo(uint8_t bEnable) = 0;
    virtual HRESULT WriteRoomEnableVoiceMotivation(uint8_t bEnable) = 0;
    virtual HRESULT WriteUserEnableChat(uint32_t dwUserID, uint8_t bEnable) = 0;
    virtual HRESULT WriteVideoPollPreNotify(uint32_t dwSrc, uint32_t dwUserID, uint8_t bMediaID,
                                            uint32_t dwRemainTime) = 0;
    virtual HRESULT WriteStartVote(uint32_t dwSrc, const UserIDList& dstUsers, const CVoteInfo& vote) = 0;
    virtual HRESULT WriteStopVote(uint32_t dwSrc, uint32_t dwVoteID) = 0;
    virtual HRESULT WriteCloseVote(uint32_t dwSrc, uint32_t dwVoteID) = 0;
    virtual HRESULT WriteBrdVoteResult(uint32_t dwSrc, const UserIDList& dstUsers, const CVoteInfo& vote) = 0;
    virtual HRESULT WriteVoteResult(uint32_t dwSrc, uint32_t dwDst, uint32_t dwVoteID, bool bGiveup,
                                    const std::list<VoteItemResult>& results) = 0;
    virtual HRESULT WriteCreateGroupRoom(const std::list<GroupRoomInfo>& rooms) = 0;
    virtual HRESULT WriteEnterGroupRoomReq(uint32_t dwRoomID, const std::map<uint32_t, GroupRoomUser>& users) = 0;
    virtual HRESULT WriteEnterMainRoomReq(const UserIDList& users) = 0;
    virtual HRESULT WriteMeetingRenameReq(const char* szName) = 0;
    virtual HRESULT WriteUserGroupState(uint32_t dwUserID, uint8_t bState) = 0;
    virtual HRESULT WriteCloseGroupRoom(const UserIDList& rooms, uint16_t wSessionID) = 0;
    virtual HRESULT WriteClientWaterMark(uint32_t dwSrc) = 0;
    virtual HRESULT WriteClientWaterMarkRet(uint32_t dwSrc, uint32_t dwDst) = 0;
    virtual HRESULT WriteWaterMarkStat(bool bState, int nTimer) = 0;
    virtual HRESULT TellWndState(uint32_t dwSrc, uint32_t dwDst, const std::vector<MeetingWndState>& states) = 0;
    virtual HRESULT WriteCallInvitation(const std::list<CallUserInfo>& callees, int nCallType) = 0;
    virtual HRESULT WriteHangup(const std::list<CallUserInfo>& callees, int nCallType) = 0;
    virtual HRESULT WriteCallList(uint32_t dwCallerUserID, uint32_t dwRoomID, int nCallType) = 0;
    virtual HRESULT WriteH323VideoMode(int nMode, int nNumber) = 0;
    virtual HRESULT WriteServerRecordStatus(int nStatus) = 0;
    virtual HRESULT TellVideoPolling(uint32_t dwSrc, uint32_t dwDst, const std::list<VideoPollingParam>& params) = 0;
    virtual void SetSessionID(uint16_t wSessionID) = 0;
    // The writer reads nothing: always 0, arguments untouched.
    virtual int ProcessMsg(unsigned char* pData, uint32_t dwLength, IConfMsgReadCallback* pCallback) = 0;
    virtual HRESULT WriteInvitationCodeReq() = 0;
    virtual HRESULT WriteOpenFaceServerReq(uint32_t dwSrcUserID, int nSrcVideoID) = 0;
    virtual HRESULT WriteStartRollcallReq(const char* szTitle, int nCountdown) = 0;
    virtual HRESULT WriteUploadRollcallResultReq(int nRollcallID, int nFaceID) = 0;
    virtual HRESULT WriteCancelRollcallReq(int nRollcallID) = 0;
    virtual ~IConfMsgWriter() = default;
};
