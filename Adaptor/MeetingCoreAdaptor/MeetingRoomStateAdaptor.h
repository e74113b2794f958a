// The app's command interface to a running meeting: the adaptor of the main-room state
// (state 6) and, through it, of the meeting's in-meeting action. The room service makes one
// with the in-meeting event hub as delegate; the meeting view starts and leaves the meeting.
//
// Every in-meeting command asks the state for its current action first and does nothing
// without one (before startMeetingRoom, after exitMeetingRoom, after resetMeetingRoom, in a
// breakout room); otherwise it converts its records and writes one room message through the
// action. Numbers are cut to the message's widths (ids to 32 bits, 8-bit values as given).
// Where a record conversion fails (a missing record), nothing is sent.
//
// The notify (MeetingRoomNotify.h) is the state's callback and a listener of the container's
// file-list dispatcher from setUICallback on. Releasing the adaptor removes it from both and
// from a meeting still running, so the core never calls it once freed.
//
// Main thread only; no lock (see BaseStateAdaptor.h for the notify's delegate reference).
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/BaseStateAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/MeetingRoomNotify.h"
#include "Adaptor/MeetingCoreAdaptor/MeetingRoomStateDelegate.h"
#include "Classes/records/VideoChannelMgrAdaptor.h"
#include "meetingcore/core/ConfStates.h"

class MeetingRoomStateAdaptor : public BaseStateAdaptor<MainRoomConfState, CMeetingRoomNotify>,
                                public BaseStateAdaptorProtocol<MeetingRoomStateDelegate> {
public:
    MeetingRoomStateAdaptor() = default;
    ~MeetingRoomStateAdaptor() override;

    // The state (when it has none), the notify as its callback and in the file-list dispatcher.
    void setUICallback(std::weak_ptr<MeetingRoomStateDelegate> delegate) override;

    // State 6 current; the meeting's action made with the notify and started (event 13).
    void startMeetingRoom();
    // The action leaves the room and goes (event 22).
    void exitMeetingRoom();
    void reconnectMeetingRoom() {}
    // Forgets the state: commands do nothing until setUICallback fetches it again.
    void resetMeetingRoom();
    // The link's quality, 5 the best: 0 while the room's main session is not connected, 1
    // before the meeting's media run (or when they give no figures), else from the larger of
    // the upstream highest and the downstream lowest loss rate (at most 8): 5 - (loss + 1) / 2.
    int64_t checkNetState();

    // ---- in-meeting commands ----
    void CmdSilent();
    void VNCControlState(uint64_t src, uint64_t dwDstUserID, uint8_t bState);
    void ControlCamera(uint64_t src, uint64_t dwDstUserID, uint8_t bCtrol, uint8_t bMediaID);
    void AudioParamReq(uint64_t src, uint64_t dwDstUserID);
    void VideoParamReq(uint64_t src, uint64_t dwDstUserID);
    // The device index goes signed (-1: none).
    void SetVVDev(uint64_t src, uint64_t dwDstUserID, int64_t nVDevIndex);
    void CameraParamReq(uint64_t src, uint64_t dwDstUserID);
    // Always written as the new layout form, whatever isNewProtocol says.
    void OnWndState(const RoomWndStateObj* state, bool isValidFullMode, bool isNewProtocol);
    // The text in the app's chat font (the font given is not used) and the colour as 0x00BBGGRR
    // (black without one).
    void ChatMsg(uint64_t src, uint64_t dwDstUserID, const zmplatform::UIColor* dwColor, const std::string& szText,
                 const tagLOGFONTA* logFont);
    void RoomLock(uint8_t bLock);
    void RoomMode(uint8_t bMode);
    void RoomRecord(uint8_t bRecord);
    void UserDataState(uint64_t userId, uint8_t bDataState);
    void SharerStateWithUserId(uint64_t userId, uint8_t state);
    void ManagerStateWithUserId(uint64_t userId, uint8_t state);
    void UserVNCState(uint64_t userId, uint8_t bVNCState);
    void UserMediaShare(uint64_t userId, uint8_t bAudioShareID, uint8_t bVideoShareID, uint8_t bMediaShareState);
    void UserAudioOutMute(uint64_t userId, uint8_t bAudioOutMute);
    void UserPrivateTalkState(uint64_t userId, uint64_t dwDstUserID, uint8_t bState);
    void UserVideoState(uint64_t userId, uint8_t bID, uint8_t bState);
    void UserAudioState(uint64_t userId, uint8_t bID, uint8_t bState);
    // Sent only with both the audio channel and the video channels.
    void UserAvInfo(uint64_t userId, const AudioChannelObj* audioChannel, int64_t nDefVideoDevID,
                    const VideoChannelObjMap* mapVideoChannel);
    void UserUpdateInfo(const RoomUserInfoObj* user);
    void UserWBMarkState(uint64_t userId, uint8_t bMarkState);
    void CloseRoom(int64_t reason, const std::string& szDesc);
    void KickUser(uint64_t src, uint64_t dwKickedUserID);
    void WriteServerRecordStatus(uint64_t status);
    void InitComplete();
    void ReqOfflines();
    void LogoutReq(uint64_t userId, uint64_t dwRoomID, const std::string& szRoomSrvNodeID);
    // Nothing without the roles; a missing permission set goes as an empty one.
    void SetRolePermissionWithRoles(const std::vector<std::string>* roles, const std::set<std::string>* add,
                                    const std::set<std::string>* remove);
    void SetUserPermissionWithUser(uint64_t userId, const std::set<std::string>* add,
                                   const std::set<std::string>* remove);
    void WriteRequestOperRightWithRequest(bool request, int64_t rightType);
    void WriteQueryOperateRights(const OperateRightsDataObj* data);
    void AVMixParamReq();
    // The identifier as the eleven-field text; any other text goes as the zero GUID.
    void AckQuickRollCall(uint64_t src, uint64_t dwDstUserID, const std::string& guidRollCall);
    void ReqChairRight(uint8_t chairRight, const std::string& szChairPwd);
    void RoomEnableChat(uint8_t enable);
    void RoomEnableP2PChat(uint8_t enable);
    void RoomEnablePubChat(uint8_t enable);
    void RoomEnableSendFile(uint8_t enable);
    void RoomEnableSaveWB(uint8_t enable);
    void RoomReservePresenterVideo(uint8_t enable);
    void UserEnableChat(uint64_t userId, uint8_t bEnableChat);
    void VideoPollPreNotify(uint64_t src, uint64_t dwVideoUserID, uint8_t bID, uint64_t dwRemainTime);
    void SendInvitationCodeCmd();

    // ---- commands the app does not send (votes, calls and hang-ups go through the message
    // writer adaptor); each does nothing ----
    void SendFileInfo(const std::vector<uint64_t>&, const _guid_adaptor&, const std::string&, uint64_t, uint64_t,
                      uint64_t, const std::string&) {}
    void TransDataReceiveInfo(uint64_t, uint64_t, const _guid_adaptor&, uint8_t) {}
    void CmdMeetingChar(const std::vector<uint64_t>&, const std::string&, int64_t, const zmplatform::UIColor*,
                        int64_t) {}
    void AllowKnockNotify(uint64_t, bool) {}
    void AudioParamRep(uint64_t, uint64_t, const RemoteAudioParamObj*) {}
    void SetAudioParam(uint64_t, uint64_t, const AudioParamObj*) {}
    void VideoParamRep(uint64_t, uint64_t, const RemoteVideoParamObj*) {}
    void SetVideoParam(uint64_t, uint64_t, const VideoParamObj*, bool) {}
    void CameraParamRep(uint64_t, uint64_t, const std::vector<std::shared_ptr<RemoteCameraParamObj>>&) {}
    void SetCameraParam(uint64_t, uint64_t, const RemoteCameraParamObj*) {}
    void LoginReq(uint64_t, uint64_t, uint64_t, const std::string&, uint8_t, const std::string&, int64_t,
                  const std::string&) {}
    void SetAVMixParam(bool, const AudioMixParamObj*, const VideoMixParamObj*) {}
    void SetOSDParam(const VideoOSDParamObj*) {}
    void StartQuickRollCall(uint64_t, const std::vector<uint64_t>&, const _guid_adaptor&, uint64_t) {}
    void StopQuickRollCall(uint64_t, const std::vector<uint64_t>&, const _guid_adaptor&) {}
    void StartVote(uint64_t, const std::vector<uint64_t>&, const CVoteInfoObj*) {}
    void StopVote(uint64_t, uint64_t) {}
    void CloseVote(uint64_t, uint64_t) {}
    void BrdVoteResult(uint64_t, const std::vector<uint64_t>&, const CVoteInfoObj*) {}
    void VoteResult(uint64_t, uint64_t, uint64_t, bool, const std::vector<std::shared_ptr<VoteItemResultObj>>&) {}
    void CreateGroupRoom(const std::vector<std::shared_ptr<GroupRoomInfoObj>>&) {}
    void EnterGroupRoomReq(uint64_t, const GroupRoomUserMap&) {}
    void EnterMainRoomReq(const std::vector<uint64_t>&) {}
    void UserGroupState(uint64_t, uint8_t) {}
    void CloseGroupRoom(const std::vector<uint64_t>&, uint64_t) {}
    void ClientWaterMark(uint64_t) {}
    void ClientWaterMarkRet(uint64_t, uint64_t) {}
    void WaterMarkStat(bool, int64_t) {}
    void CallInvitation(const std::shared_ptr<CallUserInfoObj>&) {}
    void CallInvitationByList(const std::vector<std::shared_ptr<CallUserInfoObj>>&) {}
    void Hangup(const std::shared_ptr<CallUserInfoObj>&) {}
    void HangupByList(const std::vector<std::shared_ptr<CallUserInfoObj>>&) {}
    void GetInvitationList(uint64_t, uint64_t) {}

    // The app's chat font: 14 high, weight 400, character set 1, quality 2, pitch and family 1,
    // face "微软雅黑"; made once.
    static const tagLOGFONTA& DefaultChatFont();

private:
    // The meeting's action; null without a state or outside a meeting.
    IConfMainAction* Action();

    // The state the notify was installed in, kept through resetMeetingRoom for the release.
    MainRoomConfState* m_pArmedState = nullptr;
};
