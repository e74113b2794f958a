// Test support for the conference message reader: frames built from XML text, a callback that
// records every call in order (as text, plus copies of the records passed), and a capture of
// the protocol's log lines and of the user permissions handed to the core.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "ProtocolLogCapture.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "meetingcore/protocol/ConfMsgParser.h"
#include "meetingcore/protocol/IConfEventCallback.h"

namespace zmtest {

// The frame of a conference message: flag 0 and the text, or flag 1 and the zlib-compressed text.
std::vector<unsigned char> PlainFrame(const std::string& xml);
std::vector<unsigned char> ZlibFrame(const std::string& xml);

// Every call as one line "Name(arg, arg, ...)"; the records of the calls are kept as well.
class RecordingReadCallback : public IConfEventCallback {
public:
    std::vector<std::string> calls;

    LocalDoMainInfo localDomain;
    std::list<RoomInfo> roomList;
    RoomInfo room;
    HostResolve resolve;
    std::list<DeptNodeInfo> nodes;
    std::list<DeptNodeInfo> depts;
    RoomConfig roomConfig;
    RoomUserInfo localUser;
    VideoParam videoParam;
    RoomSrvInfo servers;
    std::vector<RoomUserInfo> users;
    AudioChannel audio;
    VideoChannelMap videos;
    RoomUserInfo updatedUser;
    RoleInfoListPtr roles;
    RolePermissionMapPtr permissionTree;
    TranslateInfoMapPtr translators;
    VideoPollingState polling;
    OperateRightsData rights;
    // Window layout, user-to-user data, notices, group rooms and calls.
    std::vector<MeetingWndState> wndStates;
    AudioParam audioParam;
    RemoteAudioParam remoteAudio;
    RemoteVideoParam remoteVideo;
    std::list<RemoteCameraParam> cameras;
    RemoteCameraParam camera;
    CVoteInfo vote;
    std::list<VoteItemResult> voteResults;
    std::list<VideoPollingParam> pollingParams;
    ChatMsgInfo chat;
    AudioMixParam mixAudio;
    VideoMixParam mixVideo;
    VideoOSDParam osd;
    std::list<GroupRoomInfo> groupRooms;
    GroupRoomInfo groupRoom;
    std::list<uint32_t> closedRooms;
    std::list<CallUserInfo> callUsers;
    CallUserInfo callUser;

    void Clear();

    void OnFrontUserLoginRep(int nResult, LocalDoMainInfo& info) override;
    void OnFrontRoomListRep(int nResult, std::list<RoomInfo>& lsRoom, bool bTopNode) override;
    void OnFrontRoomLoginRep(int nResult, RoomInfo& room) override;
    void OnFrontRoomLoginOutRep() override;
    void OnFrontUserLogoutRep() override;
    void OnEntranceConfigRep(const char* szPlatformType, const char* szVersion, const char* szConfigCenterAddr,
                             const HostResolve& resolve) override;
    void OnLoginRep(int nResult, std::list<DeptNodeInfo>& lsNode, std::list<DeptNodeInfo>& lsDept, RoomInfo& room,
                    RoomConfig& config, RoomUserInfo& localUser, VideoParam& videoParam,
                    RoomSrvInfo& servers) override;
    void OnRolePermissionRep(const RoleInfoListPtr& roles, const RolePermissionMapPtr& permissions) override;
    void OnUpdateRolePermission(const std::string& strRoleCode, const std::string& strPermission,
                                bool bGranted) override;
    void OnUpdateUserPermission(uint32_t dwUserID, const std::string& strPermission, int nValue) override;
    void OnReceiveLanguage(uint32_t dwSrcUserID, uint32_t dwUserID, const std::string& strLanguage) override;
    void OnTranslateRep(const TranslateInfoMapPtr& translators, bool bEnd) override;
    void OnQueryDeptListRep(std::list<DeptNodeInfo>& lsDept, bool bEnd) override;
    void OnUserEnter(std::vector<RoomUserInfo>& users) override;
    void OnUserLeave(uint32_t dwUserID) override;
    void OnUserKicked(uint32_t dwKickUserID, uint32_t dwUserID) override;
    void OnCloseRoom(int nReason) override;
    void OnUserAVInfoState(uint32_t dwUserID, bool bAudio, bool bVideo, bool bDefVideoDev, AudioChannel& audio,
                           int nDefVideoDev, VideoChannelMap& videos) override;
    void OnUserAudioState(uint32_t dwUserID, uint8_t bAudioID, uint8_t bState) override;
    void OnUserDataState(uint32_t dwUserID, uint8_t bState) override;
    void OnSharerState(uint32_t dwUserID, uint8_t bState) override;
    void OnManagerState(uint32_t dwUserID, uint8_t bState) override;
    void OnOperateRights(int nResult, const OperateRightsData& data) override;
    void OnUserVideoState(uint32_t dwUserID, VideoChannelMap& videos) override;
    void OnUserVNCState(uint32_t dwUserID, uint8_t bState) override;
    void OnUserVNCAudioState(uint32_t dwUserID, uint8_t bState) override;
    void OnUserMediaShare(uint32_t dwSrcUserID, uint32_t dwUserID, uint8_t bAudioShareID, uint8_t bVideoShareID,
                          uint8_t bState) override;
    void OnUserAudioOutMute(uint32_t dwUserID, uint8_t bMute) override;
    void OnUserPrivateTalkState(uint32_t dwOptUserID, uint32_t dwUserID, uint32_t dwDstUserID,
                                uint8_t bState) override;
    void OnUserUpdateInfo(const RoomUserInfo& user) override;
    void OnUserWBMarkState(uint32_t dwUserID, uint8_t bState) override;
    void OnSetRoomMode(uint8_t bMode) override;
    void OnSetRoomLock(uint8_t bLock) override;
    void OnSetRoomRecord(uint8_t bRecord) override;
    void OnChatCheckeResult(uint32_t dwSerialNumber, uint32_t dwCheckUserID, bool bResult) override;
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
    void OnRoomEnableMultiDataSharer(bool bEnable) override;
    void OnUserGroupStateMsg(uint32_t dwUserID, uint8_t bState) override;
    void OnH323ModeNotify(int nMode, int nNumber) override;
    void OnServerRecordNotify(uint32_t dwSrcUserID, uint32_t dwStatus, uint32_t dwType,
                              uint32_t dwStartTime) override;
    void OnServerRecordErrorNotify(uint32_t dwError) override;
    void OnVideoPollingStateNotify(const VideoPollingState& state) override;
    void OnOperateRightsRep(int nResult, const OperateRightsData& data) override;
    void OnEnableOnlineInvitation(uint32_t dwUserID, bool bEnable) override;

    void OnWndState(const std::vector<MeetingWndState>& states, bool bValidFullMode, bool bNewForm) override;
    void OnSetWndStateRep(const std::vector<MeetingWndState>& states) override;
    void OnVNCControlState(uint32_t dwSrc, uint32_t dwDst, uint8_t bState) override;
    void OnControlCamera(uint32_t dwSrc, uint32_t dwDst, uint8_t bCommand, uint8_t bID) override;
    void OnAudioParamReq(uint32_t dwSrc, uint32_t dwDst) override;
    void OnAudioParamRep(uint32_t dwSrc, uint32_t dwDst, RemoteAudioParam& param) override;
    void OnSetAudioParam(uint32_t dwSrc, uint32_t dwDst, AudioParam& param) override;
    void OnSetVVDev(uint32_t dwSrc, uint32_t dwDst, int nVVDev) override;
    void OnVideoParamReq(uint32_t dwSrc, uint32_t dwDst) override;
    void OnVideoParamRep(uint32_t dwSrc, uint32_t dwDst, RemoteVideoParam& param) override;
    void OnSetVideoParam(uint32_t dwSrc, uint32_t dwDst, bool bEnableQos, VideoParam& param) override;
    void OnCameraParamReq(uint32_t dwSrc, uint32_t dwDst) override;
    void OnCameraParamRep(uint32_t dwSrc, uint32_t dwDst, std::list<RemoteCameraParam>& params) override;
    void OnSetCameraParam(uint32_t dwSrc, uint32_t dwDst, RemoteCameraParam& param) override;
    void OnTransDataFileStatus(uint32_t dwSrc, uint32_t dwDst, _GUID& guid, uint8_t bRecvState) override;
    void OnStartQuickRollCall(uint32_t dwSrc, const _GUID& guid, uint32_t dwDuration) override;
    void OnStopQuickRollCall(uint32_t dwSrc, const _GUID& guid) override;
    void OnAckQuickRollCall(uint32_t dwSrc, uint32_t dwDst, const _GUID& guid) override;
    void OnVideoPollPreNotify(uint32_t dwSrc, uint32_t dwUserID, uint8_t bMediaID, uint32_t dwRemainTime) override;
    void OnStartVote(uint32_t dwSrc, const CVoteInfo& vote) override;
    void OnStopVote(uint32_t dwSrc, uint32_t dwVoteID) override;
    void OnCloseVote(uint32_t dwSrc, uint32_t dwVoteID) override;
    void OnBrdVoteResult(uint32_t dwSrc, const CVoteInfo& vote) override;
    void OnVoteResult(uint32_t dwSrc, uint32_t dwVoteID, bool bGiveup,
                      const std::list<VoteItemResult>& lsResult) override;
    void OnSendWaterMark(uint32_t dwSrc) override;
    void OnRetWaterMark(uint32_t dwSrc) override;
    void OnGetWndStateReq(uint32_t dwSrc, uint32_t dwDst) override;
    void OnGetVideoPollingReq(uint32_t dwSrc, uint32_t dwDst) override;
    void OnSetVideoPollingRep(const std::list<VideoPollingParam>& lsParam) override;

    void OnAllowKnockUserNotify(uint32_t dwUserID, bool bAllow) override;
    void OnKnockUserNotify(uint32_t dwUserID, const char* szDisplayName, const char* szNickName,
                           bool bOnline) override;
    void OnChatMsg(const ChatMsgInfo& msg) override;
    void OnSilentNotify() override;
    void OnMeetingCharNotify(int nType, int nAlign, std::string strContent, int nRollTime, uint32_t dwFontColor,
                             int nFontSize) override;
    void OnMeetingCharClose() override;
    void OnSendFileNotify(uint32_t dwSrcUserID, _GUID& guid, std::string& strName, uint32_t dwSize,
                          uint32_t dwCheckCode, uint16_t wSrvAppID, std::string& strSrvAddrLink) override;
    void OnRoomLockedWaiting() override;
    void OnSysMsg(int nType, const char* szText) override;
    void OnSetWaterMark(bool bState, int nTimer) override;
    void OnAVMixParamRep(const AudioMixParam& audio, const VideoMixParam& video) override;
    void OnOSDParamNoitfy(const VideoOSDParam& param) override;
    void OnCreateGroupRoomMsg(const std::list<GroupRoomInfo>& lsRoom) override;
    void OnUserEnterGroupRoomRep(uint32_t dwSrcUserID, const GroupRoomInfo& room, uint8_t bRight) override;
    void OnCloseGroupRoomMsg(std::list<uint32_t>& lsRoomID) override;
    void OnUserEnterMainRoomRep(uint32_t dwSrcUserID) override;
    void OnMeetingRenameReq(const char* szName) override;
    void OnInvitationCodeReq(const char* szCode) override;
    void OnCallInvitationReq(uint32_t dwResult, std::list<CallUserInfo>& lsUser) override;
    void OnHangupReq(uint32_t dwResult, CallUserInfo& user) override;
    void OnCallStateNotify(uint32_t dwCallState, const std::string& strNumber) override;
    void OnCallListReq(uint32_t dwResult, std::list<CallUserInfo>& lsUser) override;
    void OnH323CallReq(uint32_t dwResult, std::list<CallUserInfo>& lsUser) override;
    void OnH323HangupReq(uint32_t dwResult, CallUserInfo& user) override;
    void OnH323CallStateNotify(uint32_t dwCallState, int nReleaseCause, const std::string& strNumber) override;
    void OnH323CallListReq(uint32_t dwResult, std::list<CallUserInfo>& lsUser) override;

protected:
    void Add(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

// Reads back the user permissions the reader handed to the core: the decisions the core's
// role-permission engine holds. Starts and ends with none.
class PermissionCapture {
public:
    PermissionCapture();
    ~PermissionCapture();
    // "<user> <code> <decision>" for each of the users and codes, in that order, that the engine
    // holds a decision for (0 withdrawn, 1 granted).
    std::vector<std::string> Decisions(std::initializer_list<uint32_t> users,
                                       std::initializer_list<const char*> codes) const;
};

// A parser and a recording callback; Feed sends one plain frame of the text.
struct ReaderFixture {
    ConfMsgParser parser;
    RecordingReadCallback callback;
    int Feed(const std::string& xml, uint16_t wSessionID = 1);
};

// A field as messages carry it: <name val="value" />.
std::string Field(const char* name, const std::string& value);

// Feeds every case of a table to a fresh reader and checks the calls it produced; where the
// cases state a result, checks the reader's result as well. A case has a "name", an "xml" text,
// the "calls" expected and, optionally, the "result".
template <typename Cases>
void ExpectFrameCases(const Cases& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReaderFixture f;
        const int result = f.Feed(c.xml);
        if constexpr (requires { c.result; }) {
            EXPECT_EQ(c.result, result);
        }
        EXPECT_EQ(c.calls, f.callback.calls);
    }
}

}  // namespace zmtest
