#include "meetingcore/core/ConfMainAction.h"

#include <functional>
#include <map>
#include <vector>
#include <utility>

#include "ZODudu/WAVDevice/IAudioDevice.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "meetingcore/core/LoginActions.h"
#include "meetingcore/protocol/SessionEventProcessor.h"
#include "meetingcore/records/DesktopLog.h"

namespace {

constexpr uint8_t kStateDone = 2;
constexpr int kOperationAdd = 1;
constexpr int kOperationModify = 2;
constexpr int kOperationRemove = 3;

CConfDataContainer& Conf() { return CConfDataContainer::getInstance(); }
IConfMsgWriter& Writer() { return Conf().GetMsgProcessor(); }
CUserManager& Users() { return Conf().GetUserManager(); }

// The server mixes the room's audio: the client switches no per-user reception.
bool IsMixMode() {
    ClientConfig client;
    if (CConfConfig* config = Conf().GetConfConfig()) config->ReadClientConfig(client);
    return client.ClientCapa.nClientMode == 2 || client.ClientCapa.nClientMode == 3;
}

bool IsMultiLanguage() { return Conf().GetCurrentRoomInfo().bEnableMultiLanguage != 0; }
bool HasMedia() { return Conf().GetMultiAVMP() != nullptr; }

// The user's channel is one the translation routing has paused.
bool IsPausedByRouting(uint32_t dwUserID) {
    TranslateEngine* engine = Conf().GetTranslateEngine();
    if (!IsMultiLanguage() || engine == nullptr) return false;
    const TranslateAudioMap& entries = engine->GetTranslateAudioMap();
    const auto it = entries.find(dwUserID);
    return it != entries.end() && it->second.pause != 0;
}

}  // namespace

CConfMainAction::CConfMainAction() : m_pAlive(std::make_shared<bool>(true)) {}

CConfMainAction::~CConfMainAction() {
    *m_pAlive = false;
    ForgetAction(this);
    m_pCommonHandler.reset();
    m_privateTalks.clear();
}

template <typename F>
bool CConfMainAction::Notify(F&& call) {
    if (m_pNotify == nullptr) return true;
    const std::shared_ptr<bool> alive = m_pAlive;
    call(*m_pNotify);
    return *alive;
}

template <typename Set, typename Then>
void CConfMainAction::UpdateUser(uint32_t dwUserID, Set&& set, Then&& then) {
    RoomUserInfo user;
    if (!Users().GetUser(dwUserID, user)) return;
    set(user);
    Users().ModifyUser(dwUserID, user);
    then(user);
}

bool CConfMainAction::IsOwnSession(uint16_t wSessionID) const {
    return m_pNotify != nullptr && m_pProcessor != nullptr && m_pProcessor->GetSessionID() == wSessionID;
}

// ---- the action ----

int CConfMainAction::Cancel() {
    Conf().ExitRoom();
    return Done();
}

int CConfMainAction::Done() {
    // The processor pointer may be stale (the container's Release deletes the processors), so
    // the action is looked up in the live table instead.
    ForgetAction(this);
    m_pCommonHandler.reset();
    m_privateTalks.clear();
    // A handler under way (Done from inside its notification) stops there.
    *m_pAlive = false;
    m_pAlive = std::make_shared<bool>(true);
    return 1;
}

int CConfMainAction::Excute() {
    DesktopLogPrint(2, "enter CConfMainAction::Excute.\n");
    if (m_pNotify == nullptr) return 0;
    CConfDataContainer& c = Conf();
    if (m_pProcessor != nullptr) {
        m_pProcessor->SetConfEventCallback(this);
        m_pProcessor->SetSessionID(c.GetMainSessionID());
    }
    if (!m_pCommonHandler) m_pCommonHandler = std::make_unique<CommonMsgHandler>(this);

    Writer().WriteInitComplete();
    if (!Users().IsHaveDeptList() && !(c.IsInGroupRoom() && c.GetMainRoomUserManager().IsHaveDeptList()))
        Writer().WriteQueryDeptList();

    RoomUserInfo local;
    if (Users().GetLocalUser(local)) {
        local.nDefVideoDevID = 0;
        Users().ModifyUser(local.dwUserID, local);
        if (local.audioChannel.bHasAudio != 0 || local.vclMgr.GetChannelCount() > 0)
            Writer().WriteUserAvInfo(local.dwUserID, local.audioChannel, 0, local.vclMgr.GetChannelMap());
    }

    // The room's flags, replayed to the listener.
    const RoomInfo room = c.GetCurrentRoomInfo();
    std::vector<std::function<void(IConfMainNotify&)>> replay;
    if (room.bRoomLock != 0) replay.push_back([&](IConfMainNotify& n) { n.OnSetRoomLock(room.bRoomLock); });
    if (room.bEnableChat == 0) replay.push_back([](IConfMainNotify& n) { n.OnRoomEnableChat(false); });
    if (room.bEnableP2PChat == 0) replay.push_back([](IConfMainNotify& n) { n.OnRoomEnableP2PChat(false); });
    if (room.bEnablePubChat == 0) replay.push_back([](IConfMainNotify& n) { n.OnRoomEnablePubChat(false); });
    replay.push_back([&](IConfMainNotify& n) { n.OnRoomEnableSendFile(room.bEnableSendFile != 0); });
    replay.push_back([&](IConfMainNotify& n) { n.OnRoomEnableSaveWB(room.bEnableSaveWB != 0); });
    replay.push_back([&](IConfMainNotify& n) { n.OnRoomReservePresenterVideo(room.bReservePresenterVideo != 0); });
    for (const auto& step : replay)
        if (!Notify(step)) return 1;
    DesktopLogPrint(2, "CConfMainAction::Excute success.\n");
    return 1;
}

// ---- commands ----

void CConfMainAction::SendFileInfo(const UserIDList& dstUsers, const _GUID& guid, const char* szName, uint32_t dwSize,
                                   uint32_t dwCheckCode, uint16_t wSrvAppID, const char* szSrvAddrLink) {
    Writer().WriteSendFileInfo(dstUsers, guid, szName, dwSize, dwCheckCode, wSrvAppID, szSrvAddrLink);
}
void CConfMainAction::TransDataReceiveInfo(uint32_t dwSrc, uint32_t dwDst, const _GUID& guid, uint8_t bState) {
    Writer().WriteTransDataReceiveInfo(dwSrc, dwDst, guid, bState);
}
void CConfMainAction::CmdMeetingChar(const UserIDList& users, int nType, int nAlign, uint32_t dwDuration,
                                     const char* szContent, int nRollTime, uint32_t dwFontColor, int nFontSize) {
    Writer().WriteCmdMeetingChar(users, nType, nAlign, dwDuration, szContent, nRollTime, dwFontColor, nFontSize);
}
void CConfMainAction::CmdCloseMeetingChar() { Writer().WriteCmdCloseMeetingChar(); }
void CConfMainAction::CmdSilent() { Writer().WriteCmdSilent(); }
void CConfMainAction::AllowKnockNotify(uint32_t dwUserID, bool bAllow) { Writer().WriteAllowKnockNotify(dwUserID, bAllow); }
void CConfMainAction::VNCControlState(uint32_t dwSrc, uint32_t dwDst, uint8_t bState) {
    Writer().WriteVNCControlState(dwSrc, dwDst, bState);
}
void CConfMainAction::ControlCamera(uint32_t dwSrc, uint32_t dwDst, uint8_t bCmd, uint8_t bMediaID) {
    Writer().WriteControlCamera(dwSrc, dwDst, bCmd, bMediaID);
}
void CConfMainAction::AudioParamReq(uint32_t dwSrc, uint32_t dwDst) { Writer().WriteAudioParamReq(dwSrc, dwDst); }
void CConfMainAction::AudioParamRep(uint32_t dwSrc, uint32_t dwDst, RemoteAudioParam& param) {
    Writer().WriteAudioParamRep(dwSrc, dwDst, param);
}
void CConfMainAction::SetAudioParam(uint32_t dwSrc, uint32_t dwDst, AudioParam& param) {
    Writer().WriteSetAudioParam(dwSrc, dwDst, param);
}
void CConfMainAction::VideoParamReq(uint32_t dwSrc, uint32_t dwDst) { Writer().WriteVideoParamReq(dwSrc, dwDst); }
void CConfMainAction::VideoParamRep(uint32_t dwSrc, uint32_t dwDst, RemoteVideoParam& param) {
    Writer().WriteVideoParamRep(dwSrc, dwDst, param);
}
void CConfMainAction::SetVideoParam(uint32_t dwSrc, uint32_t dwDst, VideoParam& param, bool bEnableQos) {
    Writer().WriteSetVideoParam(dwSrc, dwDst, param, bEnableQos);
}
void CConfMainAction::SetVVDev(uint32_t dwSrc, uint32_t dwDst, int nVVDev) { Writer().WriteSetVVDev(dwSrc, dwDst, nVVDev); }
void CConfMainAction::CameraParamReq(uint32_t dwSrc, uint32_t dwDst) { Writer().WriteCameraParamReq(dwSrc, dwDst); }
void CConfMainAction::CameraParamRep(uint32_t dwSrc, uint32_t dwDst, const std::list<RemoteCameraParam>& params) {
    Writer().WriteCameraParamRep(dwSrc, dwDst, params);
}
void CConfMainAction::SetCameraParam(uint32_t dwSrc, uint32_t dwDst, RemoteCameraParam& param) {
    Writer().WriteSetCameraParam(dwSrc, dwDst, param);
}
void CConfMainAction::WndState(const MeetingWndState& state, bool bValidFullMode, bool) {
    Writer().WriteWndState(state, bValidFullMode);
}
void CConfMainAction::WndState(const std::vector<MeetingWndState>& states, bool bValidFullMode, bool) {
    Writer().WriteWndState(states, bValidFullMode);
}
void CConfMainAction::ChatMsg(const ChatMsgInfo& msg) { Writer().WriteChatMsg(msg); }
void CConfMainAction::ChatMsgCheck(const ChatMsgInfo& msg, bool bResult) { Writer().WriteChatMsgCheck(msg, bResult); }
void CConfMainAction::RoomLock(uint8_t bLock) { Writer().WriteRoomLock(bLock); }
void CConfMainAction::RoomMode(uint8_t bMode) { Writer().WriteRoomMode(bMode); }
void CConfMainAction::RoomRecord(uint8_t bEnableRecord) { Writer().WriteRoomRecord(bEnableRecord); }
void CConfMainAction::UserDataState(uint32_t dwUserID, uint8_t bState) { Writer().WriteUserDataState(dwUserID, bState); }
void CConfMainAction::SharerState(uint32_t dwUserID, uint8_t bState) { Writer().WriteSharerState(dwUserID, bState); }
void CConfMainAction::ManagerState(uint32_t dwUserID, uint8_t bState) { Writer().WriteManagerState(dwUserID, bState); }
void CConfMainAction::UserVNCState(uint32_t dwUserID, uint8_t bState) {
    Writer().WriteUserVNCState(dwUserID, bState, kVNCAudioID);
}
void CConfMainAction::UserMediaShare(uint32_t dwUserID, uint8_t bAudioShareID, uint8_t bVideoShareID, uint8_t bState) {
    Writer().WriteUserMediaShare(dwUserID, bAudioShareID, bVideoShareID, bState);
}
void CConfMainAction::UserAudioOutMute(uint32_t dwUserID, uint8_t bMute) { Writer().WriteUserAudioOutMute(dwUserID, bMute); }
void CConfMainAction::UserPrivateTalkState(uint32_t dwUserID, uint32_t dwDstUserID, uint8_t bState) {
    Writer().WriteUserPrivateTalkState(dwUserID, dwDstUserID, bState);
}
void CConfMainAction::UserVideoState(uint32_t dwUserID, uint8_t bChannelID, uint8_t bState) {
    Writer().WriteUserVideoState(dwUserID, bChannelID, bState);
}
void CConfMainAction::UserAudioState(uint32_t dwUserID, uint8_t bChannelID, uint8_t bState) {
    Writer().WriteUserAudioState(dwUserID, bChannelID, bState);
}
void CConfMainAction::UserAvInfo(uint32_t dwUserID, AudioChannel& audio, int nDefVideoDevID,
                                 std::map<uint32_t, VideoChannel>& videos) {
    Writer().WriteUserAvInfo(dwUserID, audio, nDefVideoDevID, videos);
}
void CConfMainAction::UserUpdateInfo(const RoomUserInfo& user) { Writer().WriteUserUpdateInfo(user); }
void CConfMainAction::UserWBMarkState(uint32_t dwUserID, uint8_t bState) { Writer().WriteUserWBMarkState(dwUserID, bState); }
void CConfMainAction::CloseRoom(int nReason, const char* szDescription) { Writer().WriteCloseRoom(nReason, szDescription); }
void CConfMainAction::KickUser(uint32_t dwOperator, uint32_t dwUserID) { Writer().WriteKickUser(dwOperator, dwUserID); }
void CConfMainAction::WriteServerRecordStatus(uint32_t dwStatus) {
    Writer().WriteServerRecordStatus(static_cast<int>(dwStatus));
}
void CConfMainAction::InitComplete() { Writer().WriteInitComplete(); }
void CConfMainAction::ReqOfflines() { Writer().WriteReqOfflines(); }
void CConfMainAction::LogoutReq(uint32_t dwUserID, uint32_t dwRoomID, const char* szRoomSrvNodeID) {
    Writer().WriteLogoutReq(dwUserID, dwRoomID, szRoomSrvNodeID);
}
void CConfMainAction::LoginReq(CLIENTTYPE clientType, zbmeeting::TerminalType terminalType, const char* szRoomSrvNodeID,
                               uint32_t dwRoomID, uint32_t dwUserID, uint32_t dwShortNumber, const char* szUserName,
                               uint8_t bUserType, const char* szToken, int nVerifyMode, std::string strRoomPwd,
                               ClientCapability& capability, int nLanCode) {
    Writer().WriteLoginReq(clientType, terminalType, szRoomSrvNodeID, dwRoomID, dwUserID, dwShortNumber, szUserName,
                           bUserType, szToken, nVerifyMode, std::move(strRoomPwd), capability, nLanCode, "");
}
void CConfMainAction::SetRolePermission(const std::vector<std::string>& roles, const std::set<std::string>& granted,
                                        const std::set<std::string>& revoked) {
    Writer().WriteSetRolePermission(roles, granted, revoked);
}
void CConfMainAction::SetUserPermission(uint32_t dwUserID, const std::set<std::string>& granted,
                                        const std::set<std::string>& revoked) {
    Writer().WriteSetUserPermission(dwUserID, granted, revoked);
}
void CConfMainAction::AVMixParamReq() { Writer().WriteAVMixParamReq(); }
void CConfMainAction::SetAVMixParam(bool bEnableDefault, const AudioMixParam& audio, const VideoMixParam& video) {
    Writer().WriteSetAVMixParam(bEnableDefault, audio, video);
}
void CConfMainAction::SetOSDParam(const VideoOSDParam& param) { Writer().WriteSetOSDParam(param); }
void CConfMainAction::StartQuickRollCall(uint32_t dwSrc, const UserIDList& users, const _GUID& guid, uint32_t dwDuration) {
    Writer().WriteStartQuickRollCall(dwSrc, users, guid, dwDuration);
}
void CConfMainAction::StopQuickRollCall(uint32_t dwSrc, const UserIDList& users, const _GUID& guid) {
    Writer().WriteStopQuickRollCall(dwSrc, users, guid);
}
void CConfMainAction::AckQuickRollCall(uint32_t dwSrc, uint32_t dwDst, const _GUID& guid) {
    Writer().WriteAckQuickRollCall(dwSrc, dwDst, guid);
}
void CConfMainAction::ReqChairRight(uint8_t bChairRight, const char* szChairPwd) {
    Writer().WriteReqChairRight(bChairRight, szChairPwd);
}
void CConfMainAction::RoomEnableChat(uint8_t bEnable) { Writer().WriteRoomEnableChat(bEnable); }
void CConfMainAction::RoomEnableP2PChat(uint8_t bEnable) { Writer().WriteRoomEnableP2PChat(bEnable); }
void CConfMainAction::RoomEnablePubChat(uint8_t bEnable) { Writer().WriteRoomEnablePubChat(bEnable); }
void CConfMainAction::RoomEnableSendFile(uint8_t bEnable) { Writer().WriteRoomEnableSendFile(bEnable); }
void CConfMainAction::RoomEnableSaveWB(uint8_t bEnable) { Writer().WriteRoomEnableSaveWB(bEnable); }
void CConfMainAction::RoomReservePresenterVideo(uint8_t bEnable) { Writer().WriteRoomReservePresenterVideo(bEnable); }
void CConfMainAction::RoomEnableVoiceMotivation(uint8_t bEnable) { Writer().WriteRoomEnableVoiceMotivation(bEnable); }
void CConfMainAction::UserEnableChat(uint32_t dwUserID, uint8_t bEnable) { Writer().WriteUserEnableChat(dwUserID, bEnable); }
void CConfMainAction::VideoPollPreNotify(uint32_t dwSrc, uint32_t dwUserID, uint8_t bMediaID, uint32_t dwRemainTime) {
    Writer().WriteVideoPollPreNotify(dwSrc, dwUserID, bMediaID, dwRemainTime);
}
void CConfMainAction::StartVote(uint32_t dwSrc, const UserIDList& users, const CVoteInfo& vote) {
    Writer().WriteStartVote(dwSrc, users, vote);
}
void CConfMainAction::StopVote(uint32_t dwSrc, uint32_t dwVoteID) { Writer().WriteStopVote(dwSrc, dwVoteID); }
void CConfMainAction::CloseVote(uint32_t dwSrc, uint32_t dwVoteID) { Writer().WriteCloseVote(dwSrc, dwVoteID); }
void CConfMainAction::BrdVoteResult(uint32_t dwSrc, const UserIDList& users, const CVoteInfo& vote) {
    Writer().WriteBrdVoteResult(dwSrc, users, vote);
}
void CConfMainAction::VoteResult(uint32_t dwSrc, uint32_t dwDst, uint32_t dwVoteID, bool bGiveup,
                                 const std::list<VoteItemResult>& results) {
    Writer().WriteVoteResult(dwSrc, dwDst, dwVoteID, bGiveup, results);
}
void CConfMainAction::CreateGroupRoom(const std::list<GroupRoomInfo>& rooms) { Writer().WriteCreateGroupRoom(rooms); }
void CConfMainAction::EnterGroupRoomReq(uint32_t dwRoomID, const std::map<uint32_t, GroupRoomUser>& users) {
    Writer().WriteEnterGroupRoomReq(dwRoomID, users);
}
void CConfMainAction::EnterMainRoomReq(const UserIDList& users) { Writer().WriteEnterMainRoomReq(users); }
void CConfMainAction::UserGroupState(uint32_t dwUserID, uint8_t bState) { Writer().WriteUserGroupState(dwUserID, bState); }
void CConfMainAction::CloseGroupRoom(const UserIDList& rooms, uint16_t wSessionID) {
    Writer().WriteCloseGroupRoom(rooms, wSessionID);
}
void CConfMainAction::ClientWaterMark(uint32_t dwDst) { Writer().WriteClientWaterMark(dwDst); }
void CConfMainAction::ClientWaterMarkRet(uint32_t dwSrc, uint32_t dwDst) { Writer().WriteClientWaterMarkRet(dwSrc, dwDst); }
void CConfMainAction::WaterMarkStat(bool bState, int nTimer) { Writer().WriteWaterMarkStat(bState, nTimer); }
void CConfMainAction::CallInvitation(const std::list<CallUserInfo>& callees, int nCallType) {
    Writer().WriteCallInvitation(callees, nCallType);
}
void CConfMainAction::Hangup(const std::list<CallUserInfo>& callees, int nCallType) { Writer().WriteHangup(callees, nCallType); }
void CConfMainAction::CallList(uint32_t dwCallerUserID, uint32_t dwRoomID, int nCallType) {
    Writer().WriteCallList(dwCallerUserID, dwRoomID, nCallType);
}
void CConfMainAction::SendInvitationCodeCmd() {
    DesktopLogPrint(2, "CConfMainAction::SendInvitationCodeCmd.\n");
    Writer().WriteInvitationCodeReq();
}
void CConfMainAction::RequestOperRight(bool bOperation, uint8_t bRightType) {
    Writer().WriteRequestOperRight(bOperation, bRightType);
}
void CConfMainAction::QueryOperateRights(const OperateRightsData& data) { Writer().WriteQueryOperateRights(data); }

// ---- session and component events ----

void CConfMainAction::OnSessionReconnecting(uint16_t wSessionID) {
    if (IsOwnSession(wSessionID)) m_pNotify->OnSessionReconnecting(wSessionID);
}
void CConfMainAction::OnSessionReconnected(uint16_t wSessionID) {
    if (IsOwnSession(wSessionID)) m_pNotify->OnSessionReconnected(wSessionID);
}
void CConfMainAction::OnSessionClosed(uint16_t wSessionID) {
    if (IsOwnSession(wSessionID)) m_pNotify->OnSessionClosed(wSessionID);
}
void CConfMainAction::OnTimer(uint32_t dwTimerID) { Conf().OnTimer(dwTimerID); }
void CConfMainAction::OnAddFile(const WFILELISTITEM* pItem) {
    Notify([&](IConfMainNotify& n) { n.OnAddFile(pItem); });
}
void CConfMainAction::OnDelFile(const _GUID* pGuid) {
    Notify([&](IConfMainNotify& n) { n.OnDelFile(pGuid); });
}
void CConfMainAction::OnAddDir(const WFILELISTITEM* pItem) {
    Notify([&](IConfMainNotify& n) { n.OnAddDir(pItem); });
}
void CConfMainAction::OnDelDir(const _GUID* pGuid) {
    Notify([&](IConfMainNotify& n) { n.OnDelDir(pGuid); });
}
void CConfMainAction::OnRenameRep(const _GUID& guid, const wchar_t* szName, uint16_t wResult) {
    Notify([&](IConfMainNotify& n) { n.OnRenameRep(guid, szName, wResult); });
}
void CConfMainAction::OnMoveFileRep(const _GUID& guid, const _GUID& parent, uint16_t wResult) {
    Notify([&](IConfMainNotify& n) { n.OnMoveFileRep(guid, parent, wResult); });
}

// ---- room users ----

void CConfMainAction::OnUserEnter(std::vector<RoomUserInfo>& users) {
    DesktopLogPrint(2, "OnUserEnter: enterCount=%u, roomCount=%u.\n", static_cast<unsigned>(users.size()),
                    static_cast<unsigned>(Users().GetUserCount()));
    const bool mixMode = IsMixMode();
    const uint32_t localID = Users().GetLocalUserID();
    for (RoomUserInfo& entering : users) {
        RoomUserInfo user = entering;
        RoomUserInfo stored;
        const bool known = Users().GetUser(user.dwUserID, stored);
        if (known) {
            // A reception under way ends with the audio: once the new record says off, no
            // later change would stop it.
            if (stored.audioChannel.bState == kStateDone && user.audioChannel.bState != kStateDone && HasMedia())
                StopUserAudio(user.dwUserID);
            Users().ModifyUser(user.dwUserID, user);
        } else {
            Users().AddUser(user);
        }
        if (user.audioChannel.bState == kStateDone && HasMedia() && !mixMode && user.dwUserID != localID) {
            if (IsMultiLanguage())
                OnHandleTranslateAudio(user.dwUserID, kStateDone);
            else
                Conf().StartRecvUserAudio(user.dwUserID);
        }
        Users().GetUser(user.dwUserID, user);   // as stored: display name, reception source
        const bool alive = Notify([&](IConfMainNotify& n) {
            if (known)
                n.OnUserOnline(user);
            else
                n.OnUserEnter(user);
        });
        if (!alive) return;
    }
}

void CConfMainAction::StopUserAudio(uint32_t dwUserID) {
    // The routing forgets the channel, so that it is routed afresh when the audio is back.
    if (IsMultiLanguage() && dwUserID != Users().GetLocalUserID()) OnHandleTranslateAudio(dwUserID, 0);
    Conf().StopRecvUserAudio(dwUserID);
}

void CConfMainAction::OnUserLeave(uint32_t dwUserID) {
    DesktopLogPrint(2, "OnUserLeave: user=%u, roomCount=%u.\n", static_cast<unsigned>(dwUserID),
                    static_cast<unsigned>(Users().GetUserCount()));
    RoomUserInfo user;
    const bool listed = Users().GetUser(dwUserID, user);
    if (listed) {
        if (user.audioChannel.bState == kStateDone && HasMedia()) StopUserAudio(dwUserID);
        Users().UserOffline(dwUserID);
    }
    Notify([&](IConfMainNotify& n) { n.OnUserLeave(dwUserID); });
    if (!listed || user.bUserType != 1) Users().RemoveUser(dwUserID);
}

void CConfMainAction::OnUserKicked(uint32_t dwKickUserID, uint32_t dwUserID) {
    RoomUserInfo kicker;
    // Only a kick of this client ends its sessions; a kick of another user is that user's.
    if (!Users().GetUser(dwKickUserID, kicker) || dwUserID != Users().GetLocalUserID()) return;
    Conf().CloseMainSession();
    Conf().CloseLoginSession();
    Notify([&](IConfMainNotify& n) { n.OnUserKicked(dwKickUserID); });
}

void CConfMainAction::OnUserAVInfoState(uint32_t dwUserID, bool bAudio, bool bVideo, bool bDefVideoDev,
                                        AudioChannel& audio, int nDefVideoDev, VideoChannelMap& videos) {
    RoomUserInfo user;
    if (!Users().GetUser(dwUserID, user)) return;
    const bool remote = dwUserID != Users().GetLocalUserID();
    if (bAudio) {
        DesktopLogPrint(2, "CConfMainAction::OnUserAVInfoState,UserID = %d,HasAudio = %d,Operation = %d,MediaID = %d.\n",
                        static_cast<int>(dwUserID), static_cast<int>(audio.bHasAudio), audio.nOperation,
                        static_cast<int>(audio.bID));
        const bool active = remote && user.audioChannel.bState == kStateDone;
        if (active && (audio.nOperation == kOperationAdd || audio.nOperation == kOperationRemove)) {
            StopUserAudio(dwUserID);
            Users().GetUser(dwUserID, user);   // the reception's source is gone from the record
        }
        AudioChannel& stored = user.audioChannel;
        switch (audio.nOperation) {
            case kOperationRemove:
                stored.bHasAudio = 0;
                break;
            case kOperationModify:
                stored.strName = audio.strName;
                stored.nOperation = audio.nOperation;
                stored.bID = audio.bID;
                break;
            case kOperationAdd:
                if (active) Writer().WriteUserAudioState(dwUserID, stored.bID, 0);
                stored = audio;
                break;
            default:
                DesktopLogPrint(3, "OnUserAVInfoState: audio operation %d of user %u ignored.\n", audio.nOperation,
                                static_cast<unsigned>(dwUserID));
                break;
        }
    }
    if (bVideo) {
        for (auto& [key, channel] : videos) {
            switch (channel.nOperation) {
                case kOperationAdd: {
                    VideoChannel added = channel;
                    added.bRecvVideo = 0;
                    user.vclMgr.AddChannel(added);
                    break;
                }
                case kOperationModify:
                    if (!bDefVideoDev) user.vclMgr.ModifyChannel(channel.bID, channel);
                    break;
                case kOperationRemove:
                    user.vclMgr.RemoveChannel(channel.bID);
                    break;
                default:
                    DesktopLogPrint(3, "OnUserAVInfoState: video operation %d of user %u ignored.\n",
                                    channel.nOperation, static_cast<unsigned>(dwUserID));
                    break;
            }
        }
    }
    if (bDefVideoDev) user.nDefVideoDevID = nDefVideoDev;
    Users().ModifyUser(dwUserID, user);
    Notify([&](IConfMainNotify& n) { n.OnUserAVInfoState(dwUserID); });
}

void CConfMainAction::OnUserVideoState(uint32_t dwUserID, VideoChannelMap& videos) {
    RoomUserInfo user;
    if (!Users().GetUser(dwUserID, user)) return;
    for (const auto& [key, channel] : videos) user.vclMgr.SetChannelState(channel.bID, channel.bState);
    Users().ModifyUser(dwUserID, user);
    for (const auto& entry : videos) {
        const auto& channel = entry.second;
        if (!Notify([&](IConfMainNotify& n) { n.OnUserVideoState(dwUserID, channel.bState, channel.bID); })) return;
    }
}

void CConfMainAction::OnUserDataState(uint32_t dwUserID, uint8_t bState) {
    UpdateUser(dwUserID, [&](RoomUserInfo& u) { u.bDataState = bState; }, [&](const RoomUserInfo&) {
        if (dwUserID == Users().GetLocalUserID()) Conf().UpdateWBAccessMode();
        Notify([&](IConfMainNotify& n) { n.OnUserDataState(dwUserID, bState); });
    });
}

void CConfMainAction::OnUserVNCState(uint32_t dwUserID, uint8_t bState) {
    UpdateUser(dwUserID, [&](RoomUserInfo& u) { u.bVNCState = bState; }, [&](const RoomUserInfo&) {
        Notify([&](IConfMainNotify& n) { n.OnUserVNCState(dwUserID, bState); });
    });
}

void CConfMainAction::OnUserVNCAudioState(uint32_t dwUserID, uint8_t bState) {
    UpdateUser(dwUserID, [&](RoomUserInfo& u) { u.bVNCAudioID = bState; }, [&](const RoomUserInfo&) {
        Notify([&](IConfMainNotify& n) { n.OnUserVNCAudioState(dwUserID, bState); });
    });
}

void CConfMainAction::OnUserWBMarkState(uint32_t dwUserID, uint8_t bState) {
    UpdateUser(dwUserID, [&](RoomUserInfo& u) { u.bWBMarkState = bState; }, [&](const RoomUserInfo& u) {
        if (dwUserID == Users().GetLocalUserID() && u.bDataState != 2) Conf().UpdateWBAccessMode();
        Notify([&](IConfMainNotify& n) { n.OnUserWBMarkState(dwUserID, bState); });
    });
}

void CConfMainAction::OnSharerState(uint32_t dwUserID, uint8_t bState) {
    UpdateUser(dwUserID, [&](RoomUserInfo& u) { u.bDataSharer = bState; }, [&](const RoomUserInfo&) {
        Notify([&](IConfMainNotify& n) { n.OnSharerState(dwUserID, bState); });
    });
}

void CConfMainAction::OnManagerState(uint32_t dwUserID, uint8_t bState) {
    UpdateUser(dwUserID, [&](RoomUserInfo& u) { u.bManager = bState; }, [&](const RoomUserInfo&) {
        Notify([&](IConfMainNotify& n) { n.OnManagerState(dwUserID, bState); });
    });
}

void CConfMainAction::OnUserRight(uint32_t dwUserID, uint8_t bRight) {
    UpdateUser(dwUserID, [&](RoomUserInfo& u) { u.bUserRight = bRight; }, [&](const RoomUserInfo&) {
        if (dwUserID == Users().GetLocalUserID()) Conf().UpdateWBAccessMode();
        Notify([&](IConfMainNotify& n) { n.OnUserRight(dwUserID, bRight); });
    });
}

void CConfMainAction::OnUserEnableChat(uint32_t dwUserID, bool bEnable) {
    UpdateUser(dwUserID, [&](RoomUserInfo& u) { u.bEnableChat = bEnable ? 1 : 0; }, [&](const RoomUserInfo&) {
        Notify([&](IConfMainNotify& n) { n.OnUserEnableChat(dwUserID, bEnable); });
    });
}

void CConfMainAction::OnEnableOnlineInvitation(uint32_t dwUserID, bool bEnable) {
    UpdateUser(dwUserID, [&](RoomUserInfo& u) { u.bEnableOnlineInvitation = bEnable ? 1 : 0; },
               [&](const RoomUserInfo&) {
                   Notify([&](IConfMainNotify& n) { n.OnEnableOnlineInvitation(dwUserID, bEnable); });
               });
}

void CConfMainAction::OnUserAudioOutMute(uint32_t dwUserID, uint8_t bMute) {
    UpdateUser(dwUserID, [&](RoomUserInfo& u) { u.bAudioOutMute = bMute; }, [&](const RoomUserInfo&) {
        if (dwUserID == Users().GetLocalUserID())
            if (IAudioDevice* device = Conf().GetAudioDevice()) device->SetPlaySoftMute(bMute != 0);
        Notify([&](IConfMainNotify& n) { n.OnUserAudioOutMute(dwUserID, bMute); });
    });
}

void CConfMainAction::OnUserGroupStateMsg(uint32_t dwUserID, uint8_t bState) {
    RoomUserInfo user;
    if (Users().GetUser(dwUserID, user)) {
        if (bState == 2 && dwUserID != Users().GetLocalUserID() && user.audioChannel.bState == kStateDone &&
            HasMedia()) {
            StopUserAudio(dwUserID);
            Users().GetUser(dwUserID, user);
        }
        user.bGroupState = bState;
        Users().ModifyUser(dwUserID, user);
    }
    Notify([&](IConfMainNotify& n) { n.OnUserGroupStateMsg(dwUserID, bState); });
}

void CConfMainAction::OnUserMediaShare(uint32_t dwSrcUserID, uint32_t dwUserID, uint8_t bAudioShareID,
                                       uint8_t bVideoShareID, uint8_t bState) {
    if (dwSrcUserID == Users().GetLocalUserID()) return;
    UpdateUser(
        dwUserID,
        [&](RoomUserInfo& u) {
            u.bAudioShareID = bAudioShareID;
            u.bVideoShareID = bVideoShareID;
            u.bMediaShareState = bState;
        },
        [&](const RoomUserInfo&) {
            Notify([&](IConfMainNotify& n) {
                n.OnUserMediaShare(dwSrcUserID, dwUserID, bAudioShareID, bVideoShareID, bState);
            });
        });
}

void CConfMainAction::OnUserPrivateTalkState(uint32_t dwOptUserID, uint32_t dwUserID, uint32_t dwDstUserID,
                                             uint8_t bState) {
    // Queued before it is announced, so that a change the listener causes while hearing of
    // this one is applied after it.
    const PrivateTalkEvent event{dwOptUserID, dwUserID, dwDstUserID, bState};
    const bool draining = !m_privateTalks.empty();
    m_privateTalks.push_back(event);
    if (!Notify([&](IConfMainNotify& n) { n.OnUserPrivateTalkState(event); })) return;
    if (draining) return;   // the run under way applies it
    const std::shared_ptr<bool> alive = m_pAlive;
    while (!m_privateTalks.empty()) {
        const PrivateTalkEvent next = m_privateTalks.front();
        OnUserPrivateTalkState2(next.dwOptUserID, next.dwUserID, next.dwDstUserID, next.bState);
        if (!*alive) return;
        if (!m_privateTalks.empty()) m_privateTalks.pop_front();   // Done may have emptied it
    }
}

void CConfMainAction::OnUserPrivateTalkState2(uint32_t dwOptUserID, uint32_t dwUserID, uint32_t dwDstUserID,
                                              uint8_t bState) {
    RoomUserInfo user;
    if (!Users().GetUser(dwUserID, user)) return;
    const uint32_t localID = Users().GetLocalUserID();
    const bool local = dwUserID == localID;
    const uint8_t prevState = user.bPrivateTalkState;
    const uint32_t prevPartner = local ? user.dwPrivateTalkDstUserID : 0;
    user.bPrivateTalkState = bState;
    user.dwPrivateTalkDstUserID = dwDstUserID;
    Users().ModifyUser(dwUserID, user);
    if (bState == 1 && local) {
        RoomUserInfo partner;
        if (Users().GetUser(dwDstUserID, partner)) {
            partner.bPrivateTalkState = 1;
            partner.dwPrivateTalkDstUserID = localID;
            Users().ModifyUser(dwDstUserID, partner);
        }
    }
    if (!IsMixMode() && bState == 0 && local && prevState == kStateDone) {
        Conf().StopRecvUserAudio(prevPartner);
        std::vector<RoomUserInfo> speakers;
        Users().GetUserList(speakers, IUserManager::LIST_LOCAL_USER);
        for (const RoomUserInfo& speaker : speakers) {
            if (speaker.audioChannel.bState != kStateDone) continue;
            // A channel the translation routing keeps paused stays unheard.
            if (IsPausedByRouting(speaker.dwUserID))
                Conf().StopRecvUserAudio(speaker.dwUserID);
            else
                Conf().StartRecvUserAudio(speaker.dwUserID);
        }
    }
    Notify([&](IConfMainNotify& n) { n.OnUserPrivateTalkState2(dwOptUserID, dwUserID, dwDstUserID, bState, prevState); });
}

void CConfMainAction::OnUserUpdateInfo(const RoomUserInfo& info) {
    RoomUserInfo user;
    if (!Users().GetUser(info.dwUserID, user)) return;
    user.bSex = info.bSex;
    user.strNickName = info.strNickName;
    user.strTel = info.strTel;
    user.strMobile = info.strMobile;
    user.strEMail = info.strEMail;
    Users().ModifyUser(info.dwUserID, user);
    Users().GetUser(info.dwUserID, user);
    CallUserInfo call;
    if (Conf().GetCallUserManager().GetCallUserByVirtualUserID(info.dwUserID, call)) {
        Conf().GetCallUserManager().ModifyCallUserInfo(call.dwID, info.strNickName, info.bSex);
        user.TerminalType = zbmeeting::TERMINAL_TELEPHONE;
    }
    Notify([&](IConfMainNotify& n) { n.OnUserUpdateInfo(user); });
}

// ---- audio and translation ----

void CConfMainAction::RecevieUserAudio(uint32_t dwUserID, uint8_t bMediaID, uint8_t bState, bool bModifyState) {
    RoomUserInfo user;
    if (!Users().GetUser(dwUserID, user)) return;
    DesktopLogPrint(2, "RecevieUserAudio,UserID = %d,HasAudio = %d,MediaID = %d,State = %d, bModifyState = %d.\n",
                    static_cast<int>(dwUserID), static_cast<int>(user.audioChannel.bHasAudio),
                    static_cast<int>(bMediaID), static_cast<int>(bState), bModifyState ? 1 : 0);
    const uint8_t prevState = user.audioChannel.bState;
    const bool mixMode = IsMixMode();
    RoomUserInfo local;
    const bool hasLocal = Users().GetLocalUser(local);
    if (bState != 0 || bModifyState) user.audioChannel.bState = bState;
    Users().ModifyUser(dwUserID, user);
    if (hasLocal && local.bPrivateTalkState == kStateDone) return;
    DesktopLogPrint(2, "RecevieUserAudio,UserID = %d,bPrivateTalkState is not Done.\n", static_cast<int>(dwUserID));
    if (dwUserID == Users().GetLocalUserID()) {
        if (bState == kStateDone)
            Conf().GetAudioEnergy()->AddUser(user);
        else
            Conf().GetAudioEnergy()->RemoveUser(dwUserID);
        return;
    }
    if (mixMode) return;
    DesktopLogPrint(2, "OnUserAudioState,!bMixMode.\n");
    if (bState == kStateDone) {
        DesktopLogPrint(2, "OnUserAudioState,bAudioState == STATE_DONE.\n");
        Conf().StartRecvUserAudio(dwUserID);
    } else if (prevState == kStateDone) {
        DesktopLogPrint(2, "OnUserAudioState,bAudioState != STATE_DONE.\n");
        Conf().StopRecvUserAudio(dwUserID);
    }
}

void CConfMainAction::OnUserAudioState(uint32_t dwUserID, uint8_t bAudioID, uint8_t bState) {
    RoomUserInfo user;
    if (!Users().GetUser(dwUserID, user)) return;
    if (bState > kStateDone) {
        DesktopLogPrint(3, "OnUserAudioState: state %d of user %u ignored.\n", static_cast<int>(bState),
                        static_cast<unsigned>(dwUserID));
        return;
    }
    DesktopLogPrint(2, "OnUserAudioState,UserID = %d,HasAudio = %d,MediaID = %d,State = %d.\n",
                    static_cast<int>(dwUserID), static_cast<int>(user.audioChannel.bHasAudio),
                    static_cast<int>(bAudioID), static_cast<int>(bState));
    if (IsMultiLanguage() && bState != 1 && bAudioID == 0 && dwUserID != Users().GetLocalUserID())
        OnHandleTranslateAudio(dwUserID, bState);
    else
        RecevieUserAudio(dwUserID, bAudioID, bState, true);
    Notify([&](IConfMainNotify& n) { n.OnUserAudioState(dwUserID, bAudioID, bState); });
}

void CConfMainAction::OnHandleTranslateAudio(uint32_t dwUserID, uint8_t bState) {
    if (!IsMultiLanguage()) return;
    RoomUserInfo local;
    if (!Users().GetLocalUser(local) || dwUserID == local.dwUserID) return;
    RoomUserInfo user;
    if (!Users().GetUser(dwUserID, user)) return;
    if (bState == kStateDone) {
        user.audioChannel.bState = kStateDone;
        Users().ModifyUser(dwUserID, user);
    } else if (bState == 0) {
        RecevieUserAudio(dwUserID, user.audioChannel.bID, 0, true);
        Users().GetUser(dwUserID, user);
        user.audioChannel.bState = 0;
    } else {
        return;
    }
    if (TranslateEngine* engine = Conf().GetTranslateEngine()) {
        engine->UpdateAudio(user);
        OnUpdateReceiveAudio();
    }
}

void CConfMainAction::OnReceiveLanguage(uint32_t dwSrcUserID, uint32_t dwUserID, const std::string& strLanguage) {
    DesktopLogPrint(2, "CConfMainAction::OnReceiveLanguage dwSrcUserID: %d, dwUserID: %d, language:%s.\n",
                    static_cast<int>(dwSrcUserID), static_cast<int>(dwUserID), strLanguage.c_str());
    UpdateUser(dwUserID, [&](RoomUserInfo& u) { u.strLanguage = strLanguage; },
               [&](const RoomUserInfo&) { OnUpdateReceiveAudio(); });
}

void CConfMainAction::OnUpdateReceiveAudio() {
    TranslateEngine* engine = Conf().GetTranslateEngine();
    RoomUserInfo local;
    if (!IsMultiLanguage() || engine == nullptr || !Users().GetLocalUser(local)) return;
    const std::string& language = local.strLanguage;
    const bool interpreter = engine->IsTranslateUser(local.dwUserID);
    const TranslateAudioMap entries = engine->GetTranslateAudioMap();
    for (const auto& [id, entry] : entries) {
        bool pause = true;
        if (entry.is_translate_user != 0) {
            if (!interpreter) {
                const TranslateInfo* info = engine->GetTranslateInfo(entry.user_id);
                pause = info == nullptr || info->dst_lan.lan_code != language;
            }
        } else {
            RoomUserInfo speaker;
            // A speaker who left the room is passed over; the others still get their routing.
            if (!Users().GetUser(entry.user_id, speaker)) continue;
            pause = speaker.strLanguage != language;
        }
        if ((entry.pause != 0) != pause) OnPauseTranslateAudio(entry.user_id, entry.audio_channel, pause ? 1 : 0);
    }
}

void CConfMainAction::OnPauseTranslateAudio(uint32_t dwUserID, uint8_t bAudioID, uint8_t bPause) {
    TranslateEngine* engine = Conf().GetTranslateEngine();
    if (engine == nullptr) return;
    RecevieUserAudio(dwUserID, bAudioID, bPause != 0 ? 0 : kStateDone, false);
    engine->ModifyAudioPauseState(dwUserID, bPause);
}

// ---- passed on unchanged ----

void CConfMainAction::OnChatCheckeResult(uint32_t dwSerialNumber, uint32_t dwCheckUserID, bool bResult) {
    Notify([&](IConfMainNotify& n) { n.OnChatCheckeResult(dwSerialNumber, dwCheckUserID, bResult); });
}
void CConfMainAction::OnMeetingCharNotify(int nType, int nAlign, std::string strContent, int nRollTime,
                                          uint32_t dwFontColor, int nFontSize) {
    Notify([&](IConfMainNotify& n) { n.OnMeetingCharNotify(nType, nAlign, strContent, nRollTime, dwFontColor, nFontSize); });
}
void CConfMainAction::OnMeetingCharClose() {
    Notify([&](IConfMainNotify& n) { n.OnMeetingCharClose(); });
}
void CConfMainAction::OnWndState(const std::vector<MeetingWndState>& states, bool bValidFullMode, bool bNewForm) {
    Notify([&](IConfMainNotify& n) { n.OnWndState(states, bValidFullMode, bNewForm); });
}
void CConfMainAction::OnChatMsg(const ChatMsgInfo& msg) {
    Notify([&](IConfMainNotify& n) { n.OnChatMsg(msg); });
}
void CConfMainAction::OnVNCControlState(uint32_t dwSrc, uint32_t dwDst, uint8_t bState) {
    Notify([&](IConfMainNotify& n) { n.OnVNCControlState(dwSrc, dwDst, bState); });
}
void CConfMainAction::OnAudioParamRep(uint32_t dwSrc, uint32_t dwDst, RemoteAudioParam& param) {
    Notify([&](IConfMainNotify& n) { n.OnAudioParamRep(dwSrc, dwDst, param); });
}
void CConfMainAction::OnVideoParamRep(uint32_t dwSrc, uint32_t dwDst, RemoteVideoParam& param) {
    Notify([&](IConfMainNotify& n) { n.OnVideoParamRep(dwSrc, dwDst, param); });
}
void CConfMainAction::OnCameraParamRep(uint32_t dwSrc, uint32_t dwDst, std::list<RemoteCameraParam>& params) {
    Notify([&](IConfMainNotify& n) { n.OnCameraParamRep(dwSrc, dwDst, params); });
}
void CConfMainAction::OnKnockUserNotify(uint32_t dwUserID, const char* szDisplayName, const char* szNickName,
                                        bool bOnline) {
    Notify([&](IConfMainNotify& n) { n.OnKnockUserNotify(dwUserID, szDisplayName, szNickName, bOnline); });
}
void CConfMainAction::OnSendFileNotify(uint32_t dwSrcUserID, _GUID& guid, std::string& strName, uint32_t dwSize,
                                       uint32_t dwCheckCode, uint16_t wSrvAppID, std::string& strSrvAddrLink) {
    Notify([&](IConfMainNotify& n) {
        n.OnSendFileNotify(dwSrcUserID, guid, strName, dwSize, dwCheckCode, wSrvAppID, strSrvAddrLink);
    });
}
void CConfMainAction::OnTransDataFileStatus(uint32_t dwSrc, uint32_t dwDst, _GUID& guid, uint8_t bRecvState) {
    Notify([&](IConfMainNotify& n) { n.OnTransDataFileStatus(dwSrc, dwDst, guid, bRecvState); });
}
void CConfMainAction::OnMeetingRenameReq(const char* szName) {
    Notify([&](IConfMainNotify& n) { n.OnMeetingRenameReq(szName); });
}
void CConfMainAction::OnAVMixParamRep(const AudioMixParam& audio, const VideoMixParam& video) {
    Notify([&](IConfMainNotify& n) { n.OnAVMixParamRep(audio, video); });
}
void CConfMainAction::OnSysMsg(int nType, const char* szText) {
    Notify([&](IConfMainNotify& n) { n.OnSysMsg(nType, szText); });
}
void CConfMainAction::OnStartQuickRollCall(uint32_t dwSrc, const _GUID& guid, uint32_t dwDuration) {
    Notify([&](IConfMainNotify& n) { n.OnStartQuickRollCall(dwSrc, guid, dwDuration); });
}
void CConfMainAction::OnStopQuickRollCall(uint32_t dwSrc, const _GUID& guid) {
    Notify([&](IConfMainNotify& n) { n.OnStopQuickRollCall(dwSrc, guid); });
}
void CConfMainAction::OnAckQuickRollCall(uint32_t dwSrc, uint32_t dwDst, const _GUID& guid) {
    Notify([&](IConfMainNotify& n) { n.OnAckQuickRollCall(dwSrc, dwDst, guid); });
}
void CConfMainAction::OnReqChairRightRet(uint8_t bChairRight, int nResult) {
    Notify([&](IConfMainNotify& n) { n.OnReqChairRightRet(bChairRight, nResult); });
}
void CConfMainAction::OnVideoPollPreNotify(uint32_t dwSrc, uint32_t dwUserID, uint8_t bMediaID, uint32_t dwRemainTime) {
    Notify([&](IConfMainNotify& n) { n.OnVideoPollPreNotify(dwSrc, dwUserID, bMediaID, dwRemainTime); });
}
void CConfMainAction::OnSilentNotify() {
    Notify([&](IConfMainNotify& n) { n.OnSilentNotify(); });
}
void CConfMainAction::OnCloseRoom(int nReason) {
    Notify([&](IConfMainNotify& n) { n.OnCloseRoom(nReason); });
}
void CConfMainAction::OnStartVote(uint32_t dwSrc, const CVoteInfo& vote) {
    Notify([&](IConfMainNotify& n) { n.OnStartVote(dwSrc, vote); });
}
void CConfMainAction::OnStopVote(uint32_t dwSrc, uint32_t dwVoteID) {
    Notify([&](IConfMainNotify& n) { n.OnStopVote(dwSrc, dwVoteID); });
}
void CConfMainAction::OnCloseVote(uint32_t dwSrc, uint32_t dwVoteID) {
    Notify([&](IConfMainNotify& n) { n.OnCloseVote(dwSrc, dwVoteID); });
}
void CConfMainAction::OnBrdVoteResult(uint32_t dwSrc, const CVoteInfo& vote) {
    Notify([&](IConfMainNotify& n) { n.OnBrdVoteResult(dwSrc, vote); });
}
void CConfMainAction::OnVoteResult(uint32_t dwSrc, uint32_t dwVoteID, bool bGiveup,
                                   const std::list<VoteItemResult>& lsResult) {
    Notify([&](IConfMainNotify& n) { n.OnVoteResult(dwSrc, dwVoteID, bGiveup, lsResult); });
}
void CConfMainAction::OnUserEnterMainRoomRep(uint32_t dwSrcUserID) {
    Notify([&](IConfMainNotify& n) { n.OnUserEnterMainRoomRep(dwSrcUserID); });
}
void CConfMainAction::OnGetWndStateReq(uint32_t dwSrc, uint32_t dwDst) {
    Notify([&](IConfMainNotify& n) { n.OnGetWndStateReq(dwSrc, dwDst); });
}
void CConfMainAction::OnOpenFaceServerRep(int a, uint32_t b, int c, int d, int e, const char* f, const char* g) {
    Notify([&](IConfMainNotify& n) { n.OnOpenFaceServerRep(a, b, c, d, e, f, g); });
}
void CConfMainAction::OnStartRollcallRep(int a, int b) {
    Notify([&](IConfMainNotify& n) { n.OnStartRollcallRep(a, b); });
}
void CConfMainAction::OnStartRollcallNotify(int a, const char* b, int c, int d, int e, int f, const char* g,
                                            const char* h) {
    Notify([&](IConfMainNotify& n) { n.OnStartRollcallNotify(a, b, c, d, e, f, g, h); });
}
void CConfMainAction::OnUploadRollcallResultNotify(int a, int b, const char* c, const char* d, const char* e,
                                                   const char* f) {
    Notify([&](IConfMainNotify& n) { n.OnUploadRollcallResultNotify(a, b, c, d, e, f); });
}
void CConfMainAction::OnRollcallCancelNotify(int a) {
    Notify([&](IConfMainNotify& n) { n.OnRollcallCancelNotify(a); });
}
void CConfMainAction::OnSetWndStateRep(const std::vector<MeetingWndState>& states) {
    Notify([&](IConfMainNotify& n) { n.OnSetWndStateRep(states); });
}
void CConfMainAction::OnH323CallReq(uint32_t dwResult, std::list<CallUserInfo>& lsUser) {
    Notify([&](IConfMainNotify& n) { n.OnH323CallReq(dwResult, lsUser); });
}
void CConfMainAction::OnH323HangupReq(uint32_t dwResult, CallUserInfo& user) {
    Notify([&](IConfMainNotify& n) { n.OnH323HangupReq(dwResult, user); });
}
void CConfMainAction::OnH323ModeNotify(int nMode, int nNumber) {
    Notify([&](IConfMainNotify& n) { n.OnH323ModeNotify(nMode, nNumber); });
}
void CConfMainAction::OnH323CallStateNotify(uint32_t dwCallState, int nReleaseCause, const std::string& strNumber) {
    Notify([&](IConfMainNotify& n) { n.OnH323CallStateNotify(dwCallState, nReleaseCause, strNumber); });
}
void CConfMainAction::OnServerRecordNotify(uint32_t dwSrcUserID, uint32_t dwStatus, uint32_t dwType,
                                           uint32_t dwStartTime) {
    Notify([&](IConfMainNotify& n) { n.OnServerRecordNotify(dwSrcUserID, dwStatus, dwType, dwStartTime); });
}
void CConfMainAction::OnServerRecordErrorNotify(uint32_t dwError) {
    Notify([&](IConfMainNotify& n) { n.OnServerRecordErrorNotify(dwError); });
}
void CConfMainAction::OnControlCamera(uint32_t dwSrc, uint32_t dwDst, uint8_t bCommand, uint8_t bID) {
    Notify([&](IConfMainNotify& n) { n.OnControlCamera(dwSrc, dwDst, bCommand, bID); });
}
void CConfMainAction::OnVideoPollingStateNotify(const VideoPollingState& state) {
    Notify([&](IConfMainNotify& n) { n.OnVideoPollingStateNotify(state); });
}
void CConfMainAction::OnGetVideoPollingReq(uint32_t dwSrc, uint32_t dwDst) {
    Notify([&](IConfMainNotify& n) { n.OnGetVideoPollingReq(dwSrc, dwDst); });
}
void CConfMainAction::OnSetVideoPollingRep(const std::list<VideoPollingParam>& lsParam) {
    Notify([&](IConfMainNotify& n) { n.OnSetVideoPollingRep(lsParam); });
}
void CConfMainAction::OnInvitationCodeReq(const char* szCode) {
    Notify([&](IConfMainNotify& n) { n.OnInvitationCodeReq(szCode); });
}
