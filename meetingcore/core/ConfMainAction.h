// The in-meeting action: the action of the main-room state from the moment the client is in a
// room until it leaves. Towards the screen layer it is IConfMainAction (each command writes
// one message through the container's writer); towards the room session it is the callback of
// the main-room processor: room user events update the container's room users, start and stop
// the reception of each remote speaker's audio (translation channels included), and reach the
// screen layer through IConfMainNotify, always after the data was updated. The same holds for
// the room's settings, rights and group rooms and for the gateway's replies about telephone
// calls (kept in the container's call-out list); requests of other users for this client's
// audio, video and camera settings are answered at once, and their changes applied only when
// the listener consents.
//
// Main thread only; no lock. The state gives the action its listener and its processor, then
// runs Excute; Cancel leaves the room. Without a listener every handler still updates the
// data and raises nothing. A listener may call commands from inside a notification, and may
// end the action from inside one (Cancel, Done, or delete): the handler under way then stops
// and touches nothing of the action. Private-talk changes that arrive while one is being applied
// (a listener reacting to it) are queued and applied in arrival order.
//
// Audio reception (RecevieUserAudio): mixed-audio mode (client mode 2 or 3) never switches
// per-user reception; while the local user's private-talk state is 2 audio-state changes
// switch none; the local user's own audio only enters or leaves the audio level monitor. In a
// room with simultaneous translation the remote speakers' main channels are routed by
// language (OnUpdateReceiveAudio): an interpreter hears the plain speakers of its own language
// and no interpreter; a listener hears the plain speakers of its language and the
// interpreters into it.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "meetingcore/core/IAction.h"
#include "meetingcore/core/IConfMainAction.h"
#include "meetingcore/protocol/CommonMsgHandler.h"
#include "meetingcore/protocol/IConfEventCallback.h"
#include "meetingcore/protocol/IConfMainNotify.h"

class SessionEventProcessor;

class CConfMainAction : public IAction, public IConfMainAction, public IConfEventCallback {
public:
    // The screen share's audio id written by UserVNCState.
    static constexpr uint8_t kVNCAudioID = 253;

    CConfMainAction();
    // Detaches from every processor and drops the component handler; does not leave the room.
    virtual ~CConfMainAction();
    CConfMainAction(const CConfMainAction&) = delete;
    CConfMainAction& operator=(const CConfMainAction&) = delete;

    void SetNotify(IConfMainNotify* pNotify) { m_pNotify = pNotify; }
    IConfMainNotify* GetNotify() const { return m_pNotify; }
    // The main-room processor (borrowed), set before Excute.
    void SetEventProcessor(SessionEventProcessor* pProcessor) { m_pProcessor = pProcessor; }
    SessionEventProcessor* GetEventProcessor() const { return m_pProcessor; }

    // Called by the main-room state: Excute; Cancel.
    int StartMeetingRoom() { return Excute(); }
    int ExitMeetingRoom() { return Cancel(); }

    // Leaves the room through the container, then Done.
    int Cancel() override;
    // Detaches from the processors, drops the component handler and the queued private-talk
    // changes; until Excute runs again the listener is told nothing (the rest of a message
    // being read when the listener ended the action is not told). May run more than once.
    int Done() override;
    // 0, and nothing done, without a listener. Otherwise listens to the main session, tells the
    // room the client is ready (6517), asks for the department list unless one is known (also
    // the main room's while in a group room), announces the local audio and video (6508) when
    // there are any, replays the room's flags to the listener, and returns 1.
    int Excute() override;

    // ---- commands ----
    void SendFileInfo(const UserIDList& dstUsers, const _GUID& guid, const char* szName, uint32_t dwSize,
                      uint32_t dwCheckCode, uint16_t wSrvAppID, const char* szSrvAddrLink) override;
    void TransDataReceiveInfo(uint32_t dwSrc, uint32_t dwDst, const _GUID& guid, uint8_t bState) override;
    void CmdMeetingChar(const UserIDList& users, int nType, int nAlign, uint32_t dwDuration, const char* szContent,
                        int nRollTime, uint32_t dwFontColor, int nFontSize) override;
    void CmdCloseMeetingChar() override;
    void CmdSilent() override;
    void AllowKnockNotify(uint32_t dwUserID, bool bAllow) override;
    void VNCControlState(uint32_t dwSrc, uint32_t dwDst, uint8_t bState) override;
    void ControlCamera(uint32_t dwSrc, uint32_t dwDst, uint8_t bCmd, uint8_t bMediaID) override;
    void AudioParamReq(uint32_t dwSrc, uint32_t dwDst) override;
    void AudioParamRep(uint32_t dwSrc, uint32_t dwDst, RemoteAudioParam& param) override;
    void SetAudioParam(uint32_t dwSrc, uint32_t dwDst, AudioParam& param) override;
    void VideoParamReq(uint32_t dwSrc, uint32_t dwDst) override;
    void VideoParamRep(uint32_t dwSrc, uint32_t dwDst, RemoteVideoParam& param) override;
    void SetVideoParam(uint32_t dwSrc, uint32_t dwDst, VideoParam& param, bool bEnableQos) override;
    void SetVVDev(uint32_t dwSrc, uint32_t dwDst, int nVVDev) override;
    void CameraParamReq(uint32_t dwSrc, uint32_t dwDst) override;
    void CameraParamRep(uint32_t dwSrc, uint32_t dwDst, const std::list<RemoteCameraParam>& params) override;
    void SetCameraParam(uint32_t dwSrc, uint32_t dwDst, RemoteCameraParam& param) override;
    void WndState(const MeetingWndState& state, bool bValidFullMode, bool bNewForm) override;
    void WndState(const std::vector<MeetingWndState>& states, bool bValidFullMode, bool bNewForm) override;
    void ChatMsg(const ChatMsgInfo& msg) override;
    void ChatMsgCheck(const ChatMsgInfo& msg, bool bResult) override;
    void RoomLock(uint8_t bLock) override;
    void RoomMode(uint8_t bMode) override;
    void RoomRecord(uint8_t bEnableRecord) override;
    void UserDataState(uint32_t dwUserID, uint8_t bState) override;
    void SharerState(uint32_t dwUserID, uint8_t bState) override;
    void ManagerState(uint32_t dwUserID, uint8_t bState) override;
    void UserVNCState(uint32_t dwUserID, uint8_t bState) override;
    void UserMediaShare(uint32_t dwUserID, uint8_t bAudioShareID, uint8_t bVideoShareID, uint8_t bState) override;
    void UserAudioOutMute(uint32_t dwUserID, uint8_t bMute) override;
    void UserPrivateTalkState(uint32_t dwUserID, uint32_t dwDstUserID, uint8_t bState) override;
    void UserVideoState(uint32_t dwUserID, uint8_t bChannelID, uint8_t bState) override;
    void UserAudioState(uint32_t dwUserID, uint8_t bChannelID, uint8_t bState) override;
    void UserAvInfo(uint32_t dwUserID, AudioChannel& audio, int nDefVideoDevID,
                    std::map<uint32_t, VideoChannel>& videos) override;
    void UserUpdateInfo(const RoomUserInfo& user) override;
    void UserWBMarkState(uint32_t dwUserID, uint8_t bState) override;
    void CloseRoom(int nReason, const char* szDescription) override;
    void KickUser(uint32_t dwOperator, uint32_t dwUserID) override;
    void WriteServerRecordStatus(uint32_t dwStatus) override;
    void InitComplete() override;
    void ReqOfflines() override;
    void LogoutReq(uint32_t dwUserID, uint32_t dwRoomID, const char* szRoomSrvNodeID) override;
    void LoginReq(CLIENTTYPE clientType, zbmeeting::TerminalType terminalType, const char* szRoomSrvNodeID,
                  uint32_t dwRoomID, uint32_t dwUserID, uint32_t dwShortNumber, const char* szUserName,
                  uint8_t bUserType, const char* szToken, int nVerifyMode, std::string strRoomPwd,
                  ClientCapability& capability, int nLanCode) override;
    void SetRolePermission(const std::vector<std::string>& roles, const std::set<std::string>& granted,
                           const std::set<std::string>& revoked) override;
    void SetUserPermission(uint32_t dwUserID, const std::set<std::string>& granted,
                           const std::set<std::string>& revoked) override;
    void AVMixParamReq() override;
    void SetAVMixParam(bool bEnableDefault, const AudioMixParam& audio, const VideoMixParam& video) override;
    void SetOSDParam(const VideoOSDParam& param) override;
    void StartQuickRollCall(uint32_t dwSrc, const UserIDList& users, const _GUID& guid, uint32_t dwDuration) override;
    void StopQuickRollCall(uint32_t dwSrc, const UserIDList& users, const _GUID& guid) override;
    void AckQuickRollCall(uint32_t dwSrc, uint32_t dwDst, const _GUID& guid) override;
    void ReqChairRight(uint8_t bChairRight, const char* szChairPwd) override;
    void RoomEnableChat(uint8_t bEnable) override;
    void RoomEnableP2PChat(uint8_t bEnable) override;
    void RoomEnablePubChat(uint8_t bEnable) override;
    void RoomEnableSendFile(uint8_t bEnable) override;
    void RoomEnableSaveWB(uint8_t bEnable) override;
    void RoomReservePresenterVideo(uint8_t bEnable) override;
    void RoomEnableVoiceMotivation(uint8_t bEnable) override;
    void UserEnableChat(uint32_t dwUserID, uint8_t bEnable) override;
    void VideoPollPreNotify(uint32_t dwSrc, uint32_t dwUserID, uint8_t bMediaID, uint32_t dwRemainTime) override;
    void StartVote(uint32_t dwSrc, const UserIDList& users, const CVoteInfo& vote) override;
    void StopVote(uint32_t dwSrc, uint32_t dwVoteID) override;
    void CloseVote(uint32_t dwSrc, uint32_t dwVoteID) override;
    void BrdVoteResult(uint32_t dwSrc, const UserIDList& users, const CVoteInfo& vote) override;
    void VoteResult(uint32_t dwSrc, uint32_t dwDst, uint32_t dwVoteID, bool bGiveup,
                    const std::list<VoteItemResult>& results) override;
    void CreateGroupRoom(const std::list<GroupRoomInfo>& rooms) override;
    void EnterGroupRoomReq(uint32_t dwRoomID, const std::map<uint32_t, GroupRoomUser>& users) override;
    void EnterMainRoomReq(const UserIDList& users) override;
    void UserGroupState(uint32_t dwUserID, uint8_t bState) override;
    void CloseGroupRoom(const UserIDList& rooms, uint16_t wSessionID) override;
    void ClientWaterMark(uint32_t dwDst) override;
    void ClientWaterMarkRet(uint32_t dwSrc, uint32_t dwDst) override;
    void WaterMarkStat(bool bState, int nTimer) override;
    void CallInvitation(const std::list<CallUserInfo>& callees, int nCallType) override;
    void Hangup(const std::list<CallUserInfo>& callees, int nCallType) override;
    void CallList(uint32_t dwCallerUserID, uint32_t dwRoomID, int nCallType) override;
    void SendInvitationCodeCmd() override;
    void RequestOperRight(bool bOperation, uint8_t bRightType) override;
    void QueryOperateRights(const OperateRightsData& data) override;

    // ---- session and component events ----
    // Passed on only for the processor's own session while a listener is set.
    void OnSessionReconnecting(uint16_t wSessionID) override;
    void OnSessionReconnected(uint16_t wSessionID) override;
    void OnSessionClosed(uint16_t wSessionID) override;
    void OnTimer(uint32_t dwTimerID) override;
    void OnAddFile(const WFILELISTITEM* pItem) override;
    void OnDelFile(const _GUID* pGuid) override;
    void OnAddDir(const WFILELISTITEM* pItem) override;
    void OnDelDir(const _GUID* pGuid) override;
    void OnRenameRep(const _GUID& guid, const wchar_t* szName, uint16_t wResult) override;
    void OnMoveFileRep(const _GUID& guid, const _GUID& parent, uint16_t wResult) override;

    // ---- room users ----
    // A listed user entering again replaces its record and is online again; a new one is
    // added. Audio reception starts for a remote user whose audio is on (not in mixed mode).
    void OnUserEnter(std::vector<RoomUserInfo>& users) override;
    // Reception stops, the user goes offline; a user of type 1 stays listed, others go.
    void OnUserLeave(uint32_t dwUserID) override;
    // Only a kick of the local user by a listed user closes the room and login sessions.
    void OnUserKicked(uint32_t dwKickUserID, uint32_t dwUserID) override;
    // Channel operations 1 add, 2 modify, 3 remove; others change nothing.
    void OnUserAVInfoState(uint32_t dwUserID, bool bAudio, bool bVideo, bool bDefVideoDev, AudioChannel& audio,
                           int nDefVideoDev, VideoChannelMap& videos) override;
    void OnUserVideoState(uint32_t dwUserID, VideoChannelMap& videos) override;
    void OnUserDataState(uint32_t dwUserID, uint8_t bState) override;
    void OnUserVNCState(uint32_t dwUserID, uint8_t bState) override;
    void OnUserVNCAudioState(uint32_t dwUserID, uint8_t bState) override;
    void OnUserWBMarkState(uint32_t dwUserID, uint8_t bState) override;
    void OnSharerState(uint32_t dwUserID, uint8_t bState) override;
    void OnManagerState(uint32_t dwUserID, uint8_t bState) override;
    void OnUserRight(uint32_t dwUserID, uint8_t bRight) override;
    void OnUserEnableChat(uint32_t dwUserID, bool bEnable) override;
    void OnEnableOnlineInvitation(uint32_t dwUserID, bool bEnable) override;
    void OnUserAudioOutMute(uint32_t dwUserID, uint8_t bMute) override;
    void OnUserGroupStateMsg(uint32_t dwUserID, uint8_t bState) override;
    // A change the local user made itself is ignored.
    void OnUserMediaShare(uint32_t dwSrcUserID, uint32_t dwUserID, uint8_t bAudioShareID, uint8_t bVideoShareID,
                          uint8_t bState) override;
    // Queues the change and raises OnUserPrivateTalkState at once; the first of a run applies
    // the queue (OnUserPrivateTalkState2) in arrival order, so a change a listener causes while
    // it hears of another one is applied after that one.
    void OnUserPrivateTalkState(uint32_t dwOptUserID, uint32_t dwUserID, uint32_t dwDstUserID,
                                uint8_t bState) override;
    // Applies one change; the end of the local user's private talk stops the partner and
    // resumes every active speaker but the channels the translation routing keeps paused.
    void OnUserPrivateTalkState2(uint32_t dwOptUserID, uint32_t dwUserID, uint32_t dwDstUserID, uint8_t bState);
    void OnUserUpdateInfo(const RoomUserInfo& user) override;

    // ---- audio and translation ----
    // States outside 0 to 2 are refused (logged, nothing changed, nothing raised).
    void OnUserAudioState(uint32_t dwUserID, uint8_t bAudioID, uint8_t bState) override;
    void OnReceiveLanguage(uint32_t dwSrcUserID, uint32_t dwUserID, const std::string& strLanguage) override;
    void OnHandleTranslateAudio(uint32_t dwUserID, uint8_t bState) override;
    // An entry whose plain speaker left the room is skipped.
    void OnUpdateReceiveAudio() override;
    void OnPauseTranslateAudio(uint32_t dwUserID, uint8_t bAudioID, uint8_t bPause) override;
    // The per-user rule (see the top of this file).
    void RecevieUserAudio(uint32_t dwUserID, uint8_t bMediaID, uint8_t bState, bool bModifyState);

    // ---- room settings, rights and group rooms ----
    // Each setting is stored into the current room, then told with the value as received.
    void OnSetRoomMode(uint8_t bMode) override;
    void OnSetRoomLock(uint8_t bLock) override;
    void OnSetRoomRecord(uint8_t bRecord) override;
    void OnRoomEnableChat(bool bEnable) override;
    void OnRoomEnableP2PChat(bool bEnable) override;
    void OnRoomEnablePubChat(bool bEnable) override;
    void OnRoomEnableSendFile(bool bEnable) override;
    // The whiteboard's access mode follows before the listener hears of it.
    void OnRoomEnableSaveWB(bool bEnable) override;
    void OnRoomReservePresenterVideo(bool bEnable) override;
    void OnRoomEnableVoiceMotivation(bool bEnable) override;
    // Stored as 2 (on) or 1 (off); the listener gets the truth value.
    void OnRoomEnableChatCheck(bool bEnable) override;
    void OnRoomEnableMultiDataSharer(bool bEnable) override;
    // Only the state is stored; the timer goes to the listener as it came.
    void OnSetWaterMark(bool bState, int nTimer) override;
    // The decision goes to the role engine; the listener gets the permission's number (a code
    // the table did not know yet is appended and gets the next one).
    void OnUpdateRolePermission(const std::string& strRoleCode, const std::string& strPermission,
                                bool bGranted) override;
    void OnUpdateUserPermission(uint32_t dwUserID, const std::string& strPermission, int nValue) override;
    void OnOperateRights(int nResult, const OperateRightsData& data) override;
    // A page of the department tree for the room users; nothing is raised.
    void OnQueryDeptListRep(std::list<DeptNodeInfo>& lsDept, bool bEnd) override;
    void OnCreateGroupRoomMsg(const std::list<GroupRoomInfo>& lsRoom) override;
    void OnUserEnterGroupRoomRep(uint32_t dwSrcUserID, const GroupRoomInfo& room, uint8_t bRight) override;
    void OnCloseGroupRoomMsg(std::list<uint32_t>& lsRoomID) override;
    // Another client asks whether this one shows the watermark: answered from the local user
    // (not for sender 0, nor before the local user is known). Nothing is raised.
    void OnSendWaterMark(uint32_t dwSrc) override;
    // A listed user answered: its bEnableWaterMark is set for good. Nothing is raised.
    void OnRetWaterMark(uint32_t dwSrc) override;

    // ---- remote device parameters ----
    // The three requests are answered at once, without the listener, from the stored settings
    // and the devices; only requests addressed to the local user from a user (not 0) are
    // answered. Without an audio device no audio answer; without a camera an empty video
    // answer and no camera answer. The audio and video answers go back with source and
    // destination exchanged, the camera answer from the local user.
    void OnAudioParamReq(uint32_t dwSrc, uint32_t dwDst) override;
    void OnVideoParamReq(uint32_t dwSrc, uint32_t dwDst) override;
    void OnCameraParamReq(uint32_t dwSrc, uint32_t dwDst) override;
    // The two changes below, like the requests, are taken only from a user (not 0) to the
    // local user: the listener is asked which user wants the change, and the change's device
    // indexes are that user's view of this client's devices.
    // Encoders outside 0 to 7 become 6; applied only when the listener consents.
    void OnSetAudioParam(uint32_t dwSrc, uint32_t dwDst, AudioParam& param) override;
    // The size snaps to a default level by width (upright when the camera is vertical), the
    // colour space becomes 8; only when the listener consents are the QoS switch (stored,
    // persisted and applied when it changes) and the parameters applied.
    void OnSetVideoParam(uint32_t dwSrc, uint32_t dwDst, bool bEnableQos, VideoParam& param) override;
    void OnSetCameraParam(uint32_t dwSrc, uint32_t dwDst, RemoteCameraParam& param) override;
    // Stored and persisted, then raised.
    void OnOSDParamNoitfy(const VideoOSDParam& param) override;

    // ---- telephone call-out ----
    // Calls are found by phone number in the call-out list; the gateway's user of an entry is
    // its dwVirtualUserID, or its dwUserID where the message reader put it. An invitation reply
    // always raises the list (unknown numbers with call id 0); the others raise nothing for
    // an unknown number.
    void OnCallInvitationReq(uint32_t dwResult, std::list<CallUserInfo>& lsUser) override;
    void OnHangupReq(uint32_t dwResult, CallUserInfo& user) override;
    // States 5 (connected) and 6 (ended) only, and only when the status changes.
    void OnCallStateNotify(uint32_t dwCallState, const std::string& strNumber) override;
    // Nothing for a non-zero result or without listener; entries whose gateway user is not in
    // the room are skipped. Entries carry no call id: each is kept and told under its gateway
    // user's id (as call id and dwVirtualUserID), so every entry of the list stays; a call
    // already kept for that gateway user keeps its call id and user id and takes the entry.
    void OnCallListReq(uint32_t dwResult, std::list<CallUserInfo>& lsUser) override;

    // ---- passed on unchanged ----
    void OnChatCheckeResult(uint32_t dwSerialNumber, uint32_t dwCheckUserID, bool bResult) override;
    void OnMeetingCharNotify(int nType, int nAlign, std::string strContent, int nRollTime, uint32_t dwFontColor,
                             int nFontSize) override;
    void OnMeetingCharClose() override;
    void OnWndState(const std::vector<MeetingWndState>& states, bool bValidFullMode, bool bNewForm) override;
    void OnChatMsg(const ChatMsgInfo& msg) override;
    void OnVNCControlState(uint32_t dwSrc, uint32_t dwDst, uint8_t bState) override;
    void OnAudioParamRep(uint32_t dwSrc, uint32_t dwDst, RemoteAudioParam& param) override;
    void OnVideoParamRep(uint32_t dwSrc, uint32_t dwDst, RemoteVideoParam& param) override;
    void OnCameraParamRep(uint32_t dwSrc, uint32_t dwDst, std::list<RemoteCameraParam>& params) override;
    void OnKnockUserNotify(uint32_t dwUserID, const char* szDisplayName, const char* szNickName,
                           bool bOnline) override;
    void OnSendFileNotify(uint32_t dwSrcUserID, _GUID& guid, std::string& strName, uint32_t dwSize,
                          uint32_t dwCheckCode, uint16_t wSrvAppID, std::string& strSrvAddrLink) override;
    void OnTransDataFileStatus(uint32_t dwSrc, uint32_t dwDst, _GUID& guid, uint8_t bRecvState) override;
    void OnMeetingRenameReq(const char* szName) override;
    void OnAVMixParamRep(const AudioMixParam& audio, const VideoMixParam& video) override;
    void OnSysMsg(int nType, const char* szText) override;
    void OnStartQuickRollCall(uint32_t dwSrc, const _GUID& guid, uint32_t dwDuration) override;
    void OnStopQuickRollCall(uint32_t dwSrc, const _GUID& guid) override;
    void OnAckQuickRollCall(uint32_t dwSrc, uint32_t dwDst, const _GUID& guid) override;
    void OnReqChairRightRet(uint8_t bChairRight, int nResult) override;
    void OnVideoPollPreNotify(uint32_t dwSrc, uint32_t dwUserID, uint8_t bMediaID, uint32_t dwRemainTime) override;
    void OnSilentNotify() override;
    void OnCloseRoom(int nReason) override;
    void OnStartVote(uint32_t dwSrc, const CVoteInfo& vote) override;
    void OnStopVote(uint32_t dwSrc, uint32_t dwVoteID) override;
    void OnCloseVote(uint32_t dwSrc, uint32_t dwVoteID) override;
    void OnBrdVoteResult(uint32_t dwSrc, const CVoteInfo& vote) override;
    void OnVoteResult(uint32_t dwSrc, uint32_t dwVoteID, bool bGiveup,
                      const std::list<VoteItemResult>& lsResult) override;
    void OnUserEnterMainRoomRep(uint32_t dwSrcUserID) override;
    void OnGetWndStateReq(uint32_t dwSrc, uint32_t dwDst) override;
    void OnOpenFaceServerRep(int a, uint32_t b, int c, int d, int e, const char* f, const char* g) override;
    void OnStartRollcallRep(int a, int b) override;
    void OnStartRollcallNotify(int a, const char* b, int c, int d, int e, int f, const char* g,
                               const char* h) override;
    void OnUploadRollcallResultNotify(int a, int b, const char* c, const char* d, const char* e,
                                      const char* f) override;
    void OnRollcallCancelNotify(int a) override;
    void OnSetWndStateRep(const std::vector<MeetingWndState>& states) override;
    void OnH323CallReq(uint32_t dwResult, std::list<CallUserInfo>& lsUser) override;
    void OnH323HangupReq(uint32_t dwResult, CallUserInfo& user) override;
    void OnH323ModeNotify(int nMode, int nNumber) override;
    void OnH323CallStateNotify(uint32_t dwCallState, int nReleaseCause, const std::string& strNumber) override;
    void OnServerRecordNotify(uint32_t dwSrcUserID, uint32_t dwStatus, uint32_t dwType, uint32_t dwStartTime) override;
    void OnServerRecordErrorNotify(uint32_t dwError) override;
    void OnControlCamera(uint32_t dwSrc, uint32_t dwDst, uint8_t bCommand, uint8_t bID) override;
    void OnVideoPollingStateNotify(const VideoPollingState& state) override;
    void OnGetVideoPollingReq(uint32_t dwSrc, uint32_t dwDst) override;
    void OnSetVideoPollingRep(const std::list<VideoPollingParam>& lsParam) override;
    void OnInvitationCodeReq(const char* szCode) override;

private:
    // Calls the listener when there is one. False when the call ended the action (deleted it,
    // or left the room through Cancel or Done: the handler must then touch nothing of it) or
    // the action was ended before (nothing is called then), true otherwise.
    template <typename F>
    bool Notify(F&& call);
    // A single-field user change: the field set in the stored user, written back, then the
    // extra step and the notification, all only for a listed user.
    template <typename Set, typename Then>
    void UpdateUser(uint32_t dwUserID, Set&& set, Then&& then);
    // Stops the reception of a user whose audio is active; in a room with translation the
    // routing forgets the user's channel as well (not for the local user).
    void StopUserAudio(uint32_t dwUserID);
    // Session events pass only for the processor's own session.
    bool IsOwnSession(uint16_t wSessionID) const;
    // Stores a setting into the current room, then raises the notification.
    template <typename Call>
    void SetRoomField(uint8_t RoomInfo::*field, uint8_t value, Call&& call);
    // Whether a parameter request or change comes from a user (not 0) to the local user; logs
    // the others, which are ignored.
    bool FromUserToLocal(const char* what, uint32_t dwSrc, uint32_t dwDst) const;

    std::deque<PrivateTalkEvent> m_privateTalks;
    SessionEventProcessor* m_pProcessor = nullptr;
    std::unique_ptr<CommonMsgHandler> m_pCommonHandler;
    IConfMainNotify* m_pNotify = nullptr;
    // Cleared by the destructor and by Done; a handler holding a copy sees whether a listener
    // ended it. While cleared nothing is told; Excute makes a new one.
    std::shared_ptr<bool> m_pAlive;
};
