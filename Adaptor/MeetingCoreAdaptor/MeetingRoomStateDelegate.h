// What a running meeting tells the app: the in-meeting event hub implements this and the
// meeting-room notify (MeetingRoomNotify.h) calls it, on the main thread, one method per room
// event. Every method has an empty body (the one query leaves its values), so an implementer
// overrides what it listens to. Records are new objects made for the call; the implementer may
// keep them. Ids and counts come as unsigned 64-bit numbers, 8-bit values as bytes.
//
// The methods marked "not sent" have no sender in the app; they are here for the hub's sake.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/VoteInfoObj.h"
#include "Classes/records/CallUserRecords.h"
#include "Classes/records/InMeetingRecords.h"
#include "Classes/records/PreferenceRecords.h"
#include "Classes/records/RoomRecords.h"
#include "Classes/records/VoteRecords.h"
#include "Classes/records/WndStateRecords.h"
#include "framecore/base/WLogFont.h"
#include "platform/foundation/Object.h"
#include "platform/quartz/Color.h"

// A GUID as the file-transfer and roll-call methods carry it.
struct _guid_adaptor {
    uint64_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};
};

class MeetingRoomStateDelegate {
public:
    using User = std::shared_ptr<RoomUserInfoObj>;
    using Users = std::vector<std::shared_ptr<RoomUserInfoObj>>;
    using VoteResults = std::vector<std::shared_ptr<VoteItemResultObj>>;
    using CallUsers = std::vector<std::shared_ptr<CallUserInfoObj>>;

    virtual ~MeetingRoomStateDelegate() = default;

    // Users.
    virtual void OnUserOnline(const User& /*user*/) {}
    virtual void OnUserEnter(const User& /*user*/) {}
    virtual void OnUserListEnter(const Users& /*users*/) {}  // not sent
    virtual void OnUserLeave(uint64_t /*userId*/) {}
    virtual void OnSyncOver(bool /*result*/) {}
    virtual void OnUserAVInfoState(uint64_t /*userId*/) {}
    virtual void OnUserAudioState(uint64_t /*userId*/, uint8_t /*bMediaID*/, uint8_t /*bAudioState*/) {}
    virtual void OnUserDataState(uint64_t /*userId*/, uint8_t /*bDataState*/) {}
    virtual void OnUserVideoState(uint64_t /*userId*/, uint8_t /*bState*/, uint8_t /*bID*/) {}
    virtual void OnUserVNCState(uint64_t /*userId*/, uint8_t /*bVNCState*/) {}
    virtual void OnUserVNCAudioState(uint64_t /*userId*/, uint8_t /*bAudioShareID*/) {}
    virtual void OnUserMediaShare(uint64_t /*userId*/, uint8_t /*bAudioShareID*/, uint8_t /*bVideoShareID*/,
                                  uint8_t /*bMediaShareState*/) {}
    virtual void OnUserAudioOutMute(uint64_t /*userId*/, uint8_t /*bAudioOutMute*/) {}
    virtual void OnUserPrivateTalkState(uint64_t /*userId*/, uint64_t /*dwStateUserID*/, uint64_t /*dwDstUserID*/,
                                        uint8_t /*bPrivateTalkState*/, uint8_t /*bOldState*/) {}
    virtual void OnProprcessUserPrivateTalkState(const std::shared_ptr<PrivatetalkInfoObj>& /*info*/) {}
    virtual void OnUserUpdateInfo(const User& /*user*/) {}
    virtual void OnUserWBMarkState(uint64_t /*userId*/, uint8_t /*bWBMarkState*/) {}

    // Room state, chat and layout.
    virtual void OnSetRoomMode(uint8_t /*mode*/) {}
    virtual void OnSetRoomLock(uint8_t /*lock*/) {}
    virtual void OnSetRoomRecord(uint8_t /*record*/) {}
    virtual void OnChatMsg(const std::shared_ptr<ChatMsgInfoObj>& /*msg*/) {}
    virtual void OnMeetingCharNotify(const std::string& /*content*/, int64_t /*nRoolTime*/,
                                     const zmplatform::UIColor& /*colorFont*/) {}  // not sent
    virtual void OnWndState(const std::shared_ptr<RoomWndStateObj>& /*state*/, bool /*isValidFullMode*/,
                            bool /*isNewProtocol*/) {}
    virtual void OnVNCControlState(uint64_t /*src*/, uint64_t /*dwDstUserID*/, uint8_t /*bState*/) {}

    // Settings asked by or for other users.
    virtual void OnAudioParamRep(uint64_t /*src*/, uint64_t /*dwDstUserID*/,
                                 const std::shared_ptr<RemoteAudioParamObj>& /*param*/) {}  // not sent
    virtual void OnVideoParamRep(uint64_t /*src*/, uint64_t /*dwDstUserID*/,
                                 const std::shared_ptr<RemoteVideoParamObj>& /*param*/) {}  // not sent
    virtual void OnSetAudioParamByRemote(const std::shared_ptr<AudioParamObj>& /*param*/) {}
    virtual void OnSetVideoParamByRemote(const std::shared_ptr<VideoParamObj>& /*param*/) {}
    // Writes the largest local video size into the two values; leaves them without an answer.
    virtual void GetMaxVideoWidth(int32_t* /*width*/, int32_t* /*height*/) {}
    virtual void OnCameraParamRep(uint64_t /*src*/, uint64_t /*dwDstUserID*/,
                                  const std::vector<std::shared_ptr<RemoteCameraParamObj>>& /*lsparam*/) {}  // not sent
    virtual void OnKnockUserNotify(uint64_t /*userId*/, const std::string& /*szDisplayName*/, bool /*bInLine*/) {}
    virtual void OnSendFileNotify(uint64_t /*src*/, const _guid_adaptor& /*guid*/, const std::string& /*strName*/,
                                  uint64_t /*dwSize*/, uint64_t /*dwCheckCode*/, uint64_t /*wSrvAppID*/,
                                  const std::string& /*strSrvAddrLink*/) {}  // not sent
    virtual void OnTransDataFileStatus(uint64_t /*src*/, uint64_t /*dwDstUserID*/, const _guid_adaptor& /*guid*/,
                                       uint8_t /*bValue*/) {}  // not sent
    virtual void OnAVMixParamRep(const std::shared_ptr<AudioMixParamObj>& /*audio*/,
                                 const std::shared_ptr<VideoMixParamObj>& /*video*/) {}  // not sent
    virtual void OnSysMsg(int64_t /*type*/, const std::string& /*szMsg*/) {}
    virtual void OnStartQuickRollCall(uint64_t /*userId*/, const std::string& /*guid*/, uint64_t /*dwDuration*/) {}
    virtual void OnStopQuickRollCall(uint64_t /*userId*/, const std::string& /*guid*/) {}
    virtual void OnAckQuickRollCall(uint64_t /*src*/, uint64_t /*dwDstUserID*/, const std::string& /*guid*/) {}  // not sent
    virtual void OnUserRight(uint64_t /*userId*/, uint8_t /*bUserRight*/) {}
    virtual void OnReqChairRightRet(uint8_t /*chairRight*/, int64_t /*nResult*/) {}

    // Room switches.
    virtual void OnRoomEnableChat(bool /*enable*/) {}
    virtual void OnRoomEnableP2PChat(bool /*enable*/) {}
    virtual void OnRoomEnablePubChat(bool /*enable*/) {}
    virtual void OnRoomEnableChatCheck(bool /*enable*/) {}
    virtual void OnRoomEnableSendFile(bool /*enable*/) {}
    virtual void OnRoomEnableSaveWB(bool /*enable*/) {}
    virtual void OnRoomReservePresenterVideo(bool /*enable*/) {}
    virtual void OnRoomEnableVoiceMotivation(bool /*enable*/) {}
    virtual void OnRoomEnableMultiDataSharer(bool /*enable*/) {}
    virtual void OnUserEnableChat(uint64_t /*userId*/, bool /*bEnableChat*/) {}
    virtual void OnVideoPollPreNotify(uint64_t /*src*/, uint64_t /*dwVideoUserID*/, uint8_t /*bID*/,
                                      uint64_t /*dwRemainTime*/) {}
    virtual void OnOSDParamNoitfy(const std::shared_ptr<VideoOSDParamObj>& /*param*/) {}  // not sent
    virtual void OnSilentNotify() {}
    virtual void OnUserKicked(uint64_t /*userId*/) {}
    virtual void OnCloseRoom(int64_t /*reason*/) {}

    // Votes.
    virtual void OnStartVote(uint64_t /*userId*/, const std::shared_ptr<CVoteInfoObj>& /*info*/) {}
    virtual void OnStopVote(uint64_t /*userId*/, uint64_t /*dwVoteID*/) {}
    virtual void OnCloseVote(uint64_t /*userId*/, uint64_t /*dwVoteID*/) {}
    virtual void OnBrdVoteResult(uint64_t /*userId*/, const std::shared_ptr<CVoteInfoObj>& /*info*/) {}
    virtual void OnVoteResult(uint64_t /*userId*/, uint64_t /*dwVoteID*/, bool /*bGiveup*/,
                              const VoteResults& /*result*/) {}

    // The room's files.
    virtual void OnAddFile(const std::shared_ptr<FileListItemObj>& /*item*/) {}
    virtual void OnDelFile(const std::string& /*guid*/) {}
    virtual void OnAddDir(const std::shared_ptr<FileListItemObj>& /*item*/) {}
    virtual void OnDelDir(const std::string& /*guid*/) {}
    virtual void OnRenameRep(const std::string& /*guid*/, const std::string& /*wszFileDisaplayName*/,
                             uint64_t /*wResult*/) {}
    virtual void OnMoveFileRep(const std::string& /*guid*/, const std::string& /*guidParent*/, uint64_t /*wResult*/) {}

    // Breakout rooms.
    virtual void OnCreateGroupRoomMsg(const std::vector<std::shared_ptr<GroupRoomInfoObj>>& /*rooms*/) {}  // not sent
    virtual void OnUserGroupStateMsg(uint64_t /*userId*/, uint8_t /*bState*/) {}
    virtual void OnUserEnterGroupRoomRep(uint64_t /*userId*/, const std::shared_ptr<GroupRoomInfoObj>& /*info*/,
                                         uint8_t /*bRight*/) {}  // not sent
    virtual void OnUserEnterMainRoomRep(uint64_t /*userId*/) {}
    virtual void OnCloseGroupRoomMsg(const std::vector<uint64_t>& /*roomIds*/) {}  // not sent

    // The room session and the media service.
    virtual void OnSessionReconnecting(uint64_t /*sessionId*/) {}
    virtual void OnSessionReconnected(uint64_t /*sessionId*/) {}
    virtual void OnSessionClosed(uint64_t /*sessionId*/) {}
    virtual void OnAVMPLoginResult(uint64_t /*result*/) {}

    // The main room's users while this client is in a breakout room.
    virtual void OnMainRoomUserOnline(const User& /*user*/) {}
    virtual void OnMainRoomUserEnter(const User& /*user*/) {}
    virtual void OnMainRoomUserLeave(uint64_t /*userId*/) {}
    virtual void OnMainRoomUserAVInfoState(uint64_t /*userId*/) {}
    virtual void OnMainRoomUserAudioState(uint64_t /*userId*/, uint8_t /*bMediaID*/, uint8_t /*bAudioState*/) {}  // not sent
    virtual void OnMainRoomUserDataState(uint64_t /*userId*/, uint8_t /*bDataState*/) {}  // not sent
    virtual void OnMainRoomUserVideoState(uint64_t /*userId*/, uint8_t /*bState*/, uint8_t /*bID*/) {}  // not sent
    virtual void OnMainRoomUserAudioOutMute(uint64_t /*userId*/, uint8_t /*bAudioOutMute*/) {}  // not sent
    virtual void OnMainRoomUserPrivateTalkState(uint64_t /*userId*/, uint64_t /*dwStateUserID*/,
                                                uint64_t /*dwDstUserID*/, uint8_t /*bPrivateTalkState*/,
                                                uint8_t /*bOldState*/) {}  // not sent
    virtual void OnMainRoomUserRight(uint64_t /*userId*/, uint8_t /*bUserRight*/) {}  // not sent
    virtual void OnMainRoomUserEnableChat(uint64_t /*userId*/, bool /*bEnableChat*/) {}  // not sent
    virtual void OnMainRoomUserGroupStateMsg(uint64_t /*userId*/, uint8_t /*bState*/) {}  // not sent
    virtual void OnMainRoomUserUpdateInfo(const User& /*user*/) {}  // not sent
    virtual void OnMainRoomUserKicked(uint64_t /*userId*/) {}  // not sent
    virtual void OnMainRoomCloseRoom(int64_t /*reason*/) {}  // not sent
    virtual void OnMainRoomChatMsg(uint64_t /*src*/, uint64_t /*dwDstUserID*/, const zmplatform::UIColor& /*dwColor*/,
                                   const std::string& /*szText*/, const tagLOGFONTA& /*font*/) {}  // not sent
    virtual void OnMainRoomSysMsg(int64_t /*type*/, const std::string& /*szMsg*/) {}  // not sent

    virtual void OnSetWaterMark(bool /*state*/, int64_t /*nTime*/) {}

    // Calls.
    virtual void OnCallInvitationMsg(const CallUsers& /*users*/) {}
    virtual void OnHangupMsg(const std::shared_ptr<CallUserInfoObj>& /*user*/) {}
    virtual void OnStateMsg(const std::shared_ptr<CallUserInfoObj>& /*user*/) {}
    virtual void OnCallListMsg(const std::shared_ptr<CallUserInfoObj>& /*user*/) {}

    virtual void OnGetWndStateReq(uint64_t /*src*/, uint64_t /*dwDstUserID*/) {}  // not sent
    virtual void OnSetWndStateRep(const std::vector<std::shared_ptr<RoomWndStateObj>>& /*states*/) {}  // not sent

    // Recording and video polling.
    virtual void OnServerRecordNotify(uint64_t /*userId*/, uint64_t /*recordStatus*/, uint64_t /*recordType*/,
                                      uint64_t /*dwRecordStartTime*/) {}
    virtual void OnServerRecordErrorNotify(uint64_t /*error*/) {}
    virtual void OnVideoPollingStateNotify(const std::shared_ptr<VideoPollingStateObj>& /*state*/) {}
    virtual void OnVideoPollingPosChanged(const std::shared_ptr<VideoPollingStateObj>& /*state*/) {}  // not sent
    virtual void OnGetVideoPollingReq(uint64_t /*src*/, uint64_t /*dwDstUserID*/) {}  // not sent
    virtual void OnSetVideoPollingRep(const std::shared_ptr<zmplatform::Object>& /*params*/) {}  // not sent

    // Invitations and permissions.
    virtual void OnInvitationCodeReq(const std::string& /*code*/) {}
    virtual void OnEnableOnlineInvitation(uint64_t /*userId*/, bool /*enableOnlineInvitation*/) {}
    virtual void OnRolePermissionNotifyWithRole(const std::string& /*role*/, const std::string& /*permission*/,
                                                bool /*state*/) {}
    virtual void OnUserPermissionNotifyWithUser(int32_t /*userId*/, const std::string& /*permission*/,
                                                int32_t /*state*/) {}
    virtual void OnUserSharerStateWithUserId(uint32_t /*userId*/, uint8_t /*state*/) {}
    virtual void OnUserManagerStateWithUserId(uint32_t /*userId*/, uint8_t /*state*/) {}
    virtual void OnOperateRightsWithResult(int32_t /*result*/, const std::shared_ptr<OperateRightsDataObj>& /*data*/) {}
};
