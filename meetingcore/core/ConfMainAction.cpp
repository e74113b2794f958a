#include "meetingcore/core/ConfMainAction.h"

#include <algorithm>
#include <functional>
#include <map>
#include <vector>
#include <utility>

#include "ZODudu/WAVDevice/IAudioDevice.h"
#include "ZODudu/WAVDevice/IVideoDevice.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "meetingcore/core/LoginActions.h"
#include "meetingcore/core/VideoParamUtil.h"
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

// Device and input names are read through a buffer of this many wide characters.
constexpr uint32_t kNameChars = 256;
// Stored video and camera slots.
constexpr int32_t kVideoSlots = 6;
// Audio encoders run from 0 to 7; any other id asks for the default one.
constexpr int32_t kAudioEncoders = 8;
constexpr int32_t kDefaultAudioEncoder = 6;
// The colour space a remote video change is applied with.
constexpr int32_t kRemoteVideoCsp = 8;
// Gateway call states and the results of an invitation reply.
constexpr uint32_t kCallConnected = 5;
constexpr uint32_t kCallEnded = 6;
constexpr uint32_t kInvitationRefused = 4097;
constexpr uint32_t kInvitationFailureFirst = 12289;
constexpr uint32_t kInvitationFailureLast = 12296;
constexpr uint32_t kStatusFailureFirst = 808;
constexpr uint8_t kOpRunning = 2;
constexpr uint8_t kOpEnded = 1;
constexpr uint8_t kOpSettingUp = 0;

// A name read by a device into a buffer cleared for it; empty when the device gives none.
template <typename Read>
std::wstring DeviceName(Read&& read) {
    wchar_t buffer[kNameChars] = {};
    if (read(buffer, kNameChars) < 0) return std::wstring();
    buffer[kNameChars - 1] = L'\0';
    return buffer;
}

// The room user a gateway call runs as: the message reader puts the gateway's id into
// dwUserID; a record of the core's own carries it in dwVirtualUserID.
uint32_t GatewayUserID(const CallUserInfo& call) {
    return call.dwVirtualUserID != 0 ? call.dwVirtualUserID : call.dwUserID;
}

CallUserInfo::CallUserStatus InvitationStatus(uint32_t result) {
    uint32_t status = CallUserInfo::CALL_CALLING;
    if (result >= kInvitationFailureFirst && result <= kInvitationFailureLast)
        status = kStatusFailureFirst + (result - kInvitationFailureFirst);
    else if (result == kInvitationRefused)
        status = CallUserInfo::CALL_REFUSED;
    return static_cast<CallUserInfo::CallUserStatus>(status);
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
    // Ended by Done: the rest of a message under way (a room state message is told field by
    // field) reaches no listener that has left; Excute starts the action again.
    if (!*m_pAlive) return false;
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
    // A handler under way (Done from inside its notification) stops there, and nothing more
    // is told until Excute starts the action again.
    *m_pAlive = false;
    return 1;
}

int CConfMainAction::Excute() {
    DesktopLogPrint(2, "enter CConfMainAction::Excute.\n");
    if (m_pNotify == nullptr) return 0;
    if (!*m_pAlive) m_pAlive = std::make_shared<bool>(true);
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

// ---- room settings, rights and group rooms ----

template <typename Call>
void CConfMainAction::SetRoomField(uint8_t RoomInfo::*field, uint8_t value, Call&& call) {
    Conf().GetCurrentRoomInfo().*field = value;
    Notify(call);
}

void CConfMainAction::OnSetRoomMode(uint8_t bMode) {
    SetRoomField(&RoomInfo::bRoomMode, bMode, [&](IConfMainNotify& n) { n.OnSetRoomMode(bMode); });
}
void CConfMainAction::OnSetRoomLock(uint8_t bLock) {
    SetRoomField(&RoomInfo::bRoomLock, bLock, [&](IConfMainNotify& n) { n.OnSetRoomLock(bLock); });
}
void CConfMainAction::OnSetRoomRecord(uint8_t bRecord) {
    SetRoomField(&RoomInfo::bEnableRecord, bRecord, [&](IConfMainNotify& n) { n.OnSetRoomRecord(bRecord); });
}
void CConfMainAction::OnRoomEnableChat(bool bEnable) {
    SetRoomField(&RoomInfo::bEnableChat, bEnable, [&](IConfMainNotify& n) { n.OnRoomEnableChat(bEnable); });
}
void CConfMainAction::OnRoomEnableP2PChat(bool bEnable) {
    SetRoomField(&RoomInfo::bEnableP2PChat, bEnable, [&](IConfMainNotify& n) { n.OnRoomEnableP2PChat(bEnable); });
}
void CConfMainAction::OnRoomEnablePubChat(bool bEnable) {
    SetRoomField(&RoomInfo::bEnablePubChat, bEnable, [&](IConfMainNotify& n) { n.OnRoomEnablePubChat(bEnable); });
}
void CConfMainAction::OnRoomEnableSendFile(bool bEnable) {
    SetRoomField(&RoomInfo::bEnableSendFile, bEnable, [&](IConfMainNotify& n) { n.OnRoomEnableSendFile(bEnable); });
}
void CConfMainAction::OnRoomEnableSaveWB(bool bEnable) {
    Conf().GetCurrentRoomInfo().bEnableSaveWB = bEnable ? 1 : 0;
    Conf().UpdateWBAccessMode();
    Notify([&](IConfMainNotify& n) { n.OnRoomEnableSaveWB(bEnable); });
}
void CConfMainAction::OnRoomReservePresenterVideo(bool bEnable) {
    SetRoomField(&RoomInfo::bReservePresenterVideo, bEnable,
                 [&](IConfMainNotify& n) { n.OnRoomReservePresenterVideo(bEnable); });
}
void CConfMainAction::OnRoomEnableVoiceMotivation(bool bEnable) {
    SetRoomField(&RoomInfo::bEnableVoiceMotivation, bEnable,
                 [&](IConfMainNotify& n) { n.OnRoomEnableVoiceMotivation(bEnable); });
}
void CConfMainAction::OnRoomEnableChatCheck(bool bEnable) {
    SetRoomField(&RoomInfo::bEnableChatCheck, bEnable ? 2 : 1,
                 [&](IConfMainNotify& n) { n.OnRoomEnableChatCheck(bEnable); });
}
void CConfMainAction::OnRoomEnableMultiDataSharer(bool bEnable) {
    SetRoomField(&RoomInfo::bEnableMultiDataSharer, bEnable,
                 [&](IConfMainNotify& n) { n.OnRoomEnableMultiDataSharer(bEnable); });
}
void CConfMainAction::OnSetWaterMark(bool bState, int nTimer) {
    SetRoomField(&RoomInfo::bWaterMarkState, bState, [&](IConfMainNotify& n) { n.OnSetWaterMark(bState, nTimer); });
}

void CConfMainAction::OnUpdateRolePermission(const std::string& strRoleCode, const std::string& strPermission,
                                             bool bGranted) {
    Conf().OnUpdateRolePermission(strRoleCode, strPermission, bGranted);
    const RolePermission number = RolePermissionEngine::GetRolePermission(strPermission);
    Notify([&](IConfMainNotify& n) { n.OnUpdateRolePermission(strRoleCode, strPermission, number, bGranted); });
}

void CConfMainAction::OnUpdateUserPermission(uint32_t dwUserID, const std::string& strPermission, int nValue) {
    Conf().OnUpdateUserPermission(dwUserID, strPermission, nValue);
    const RolePermission number = RolePermissionEngine::GetRolePermission(strPermission);
    Notify([&](IConfMainNotify& n) { n.OnUpdateUserPermission(dwUserID, strPermission, number, nValue); });
}

void CConfMainAction::OnOperateRights(int nResult, const OperateRightsData& data) {
    DesktopLogPrint(2, "OnQueryOperateRights: result=%u, Operate=%u, rights=%u.\n", static_cast<unsigned>(nResult),
                    static_cast<unsigned>(data.operate), static_cast<unsigned>(data.rights));
    Notify([&](IConfMainNotify& n) { n.OnOperateRights(nResult, data); });
}

void CConfMainAction::OnQueryDeptListRep(std::list<DeptNodeInfo>& lsDept, bool bEnd) { Users().SetDeptList(lsDept, bEnd); }

void CConfMainAction::OnCreateGroupRoomMsg(const std::list<GroupRoomInfo>& lsRoom) {
    Conf().AddGroupRoom(lsRoom);
    Notify([&](IConfMainNotify& n) { n.OnCreateGroupRoomMsg(lsRoom); });
}

void CConfMainAction::OnUserEnterGroupRoomRep(uint32_t dwSrcUserID, const GroupRoomInfo& room, uint8_t bRight) {
    Conf().UpdateGroupRoomInfo(room);
    Notify([&](IConfMainNotify& n) { n.OnUserEnterGroupRoomRep(dwSrcUserID, room, bRight); });
}

void CConfMainAction::OnCloseGroupRoomMsg(std::list<uint32_t>& lsRoomID) {
    Conf().DelGroupRoom(lsRoomID);
    Notify([&](IConfMainNotify& n) { n.OnCloseGroupRoomMsg(lsRoomID); });
}

void CConfMainAction::OnSendWaterMark(uint32_t dwSrc) {
    RoomUserInfo local;
    if (dwSrc == 0 || !Users().GetLocalUser(local) || local.dwUserID == 0) return;
    Writer().WriteClientWaterMarkRet(local.dwUserID, dwSrc);
}

void CConfMainAction::OnRetWaterMark(uint32_t dwSrc) {
    UpdateUser(dwSrc, [](RoomUserInfo& u) { u.bEnableWaterMark = 1; }, [](const RoomUserInfo&) {});
}

// ---- remote device parameters ----

bool CConfMainAction::FromUserToLocal(const char* what, uint32_t dwSrc, uint32_t dwDst) const {
    const uint32_t localID = Users().GetLocalUserID();
    if (dwSrc != 0 && localID != 0 && dwDst == localID) return true;
    DesktopLogPrint(3, "%s from %u to %u ignored: not a request of a user to the local user %u.\n", what,
                    static_cast<unsigned>(dwSrc), static_cast<unsigned>(dwDst), static_cast<unsigned>(localID));
    return false;
}

void CConfMainAction::OnAudioParamReq(uint32_t dwSrc, uint32_t dwDst) {
    IAudioDevice* device = Conf().GetAudioDevice();
    if (device == nullptr || !FromUserToLocal("OnAudioParamReq", dwSrc, dwDst)) return;
    RemoteAudioParam answer;
    if (CConfConfig* config = Conf().GetConfConfig()) config->ReadAudioParam(answer.param);
    for (int32_t i = 0, n = device->GetCapDevicesCount(); i < n; ++i)
        answer.lsCapDevice.push_back(DeviceName([&](wchar_t* b, uint32_t size) { return device->GetCapDeviceInfo(i, b, size); }));
    for (int32_t i = 0, n = device->GetPlayDevicesCount(); i < n; ++i)
        answer.lsPlayDevice.push_back(DeviceName([&](wchar_t* b, uint32_t size) { return device->GetPlayDeviceInfo(i, b, size); }));
    Writer().WriteAudioParamRep(dwDst, dwSrc, answer);
}

void CConfMainAction::OnVideoParamReq(uint32_t dwSrc, uint32_t dwDst) {
    CConfConfig* config = Conf().GetConfConfig();
    if (config == nullptr || !FromUserToLocal("OnVideoParamReq", dwSrc, dwDst)) return;
    ClientConfig client;
    config->ReadClientConfig(client);
    RemoteVideoParam answer;
    IVideoDevice* first = Conf().GetVideoDevice(0);
    if (first == nullptr) {
        Writer().WriteVideoParamRep(dwDst, dwSrc, answer);
        return;
    }
    NetworkParam network;
    Conf().GetLoginNetworkParamFromCache(&network);
    const RoomConfig& room = client.config;
    answer.nMaxVideoWidth = static_cast<int32_t>(room.dwVideoWidth);
    answer.nMaxVideoHeight = static_cast<int32_t>(room.dwVideoHeight);
    if (client.bCameraVerticalMode) std::swap(answer.nMaxVideoWidth, answer.nMaxVideoHeight);
    answer.nMaxQuality = 100;
    answer.nMaxBitrate = static_cast<int32_t>(room.dwVideoBitrate);
    answer.nMaxFrameRate = static_cast<int32_t>(room.dwVideoFrameRate);
    answer.bEnableQos = network.bEnableQos;
    VideoParam slot0;
    config->ReadVideoParam(slot0, 0);
    answer.nIndexCur = room.bEnableMultiVideo ? -1 : slot0.nCapDevIndex;

    const int32_t count = std::min(first->GetCapDevicesCount(), kVideoSlots);
    DesktopLogPrint(2, "OnVideoParamReq, Device Count = %d.\n", count);
    int32_t firstSlotDevice = -1;
    for (int32_t i = 0; i < count; ++i) {
        RemoteVideoParamItem item;
        item.szCapDevice = DeviceName([&](wchar_t* b, uint32_t size) { return first->GetCapDeviceInfo(i, b, size); });
        config->ReadVideoParam(item.param, static_cast<uint8_t>(i));
        VideoParamUtil::ReBuildVideoParam(item.param, false);
        if (i == 0) firstSlotDevice = item.param.nCapDevIndex;
        IVideoDevice* device = Conf().GetVideoDevice(i);
        if (device == nullptr && i == firstSlotDevice) device = first;
        if (device != nullptr && item.param.nCapDevIndex == i) {
            for (int32_t input = 0, inputs = device->GetVideoInputCount(); input < inputs; ++input) {
                item.lsInput.push_back(DeviceName([&](wchar_t* b, uint32_t size) {
                    int32_t type = 0;
                    return device->GetVideoInputInfo(input, b, size, &type);
                }));
            }
        }
        item.param.nCapDevIndex = i;
        answer.lsVideoParam.push_back(item);
    }
    Writer().WriteVideoParamRep(dwDst, dwSrc, answer);
}

void CConfMainAction::OnCameraParamReq(uint32_t dwSrc, uint32_t dwDst) {
    CConfConfig* config = Conf().GetConfConfig();
    const int32_t count = Conf().GetVideoDevCount();
    IVideoDevice* first = Conf().GetVideoDevice(0);
    if (config == nullptr || count <= 0 || first == nullptr || !FromUserToLocal("OnCameraParamReq", dwSrc, dwDst))
        return;
    std::list<RemoteCameraParam> answer;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t slot = static_cast<uint8_t>(i);
        RemoteCameraParam camera;
        camera.nMediaID = slot;
        VideoParam video;
        config->ReadVideoParam(video, slot);
        camera.strName =
            DeviceName([&](wchar_t* b, uint32_t size) { return first->GetCapDeviceInfo(video.nCapDevIndex, b, size); });
        config->ReadCameraParam(camera.param, slot);
        answer.push_back(camera);
    }
    Writer().WriteCameraParamRep(Users().GetLocalUserID(), dwSrc, answer);
}

void CConfMainAction::OnSetAudioParam(uint32_t dwSrc, uint32_t dwDst, AudioParam& param) {
    if (!FromUserToLocal("OnSetAudioParam", dwSrc, dwDst)) return;
    if (param.nEncoderID < 0 || param.nEncoderID >= kAudioEncoders) param.nEncoderID = kDefaultAudioEncoder;
    bool consent = false;
    if (!Notify([&](IConfMainNotify& n) { consent = n.OnSetAudioParam(param); }) || !consent) return;
    Conf().ApplyAudioParam(&param, dwSrc);
}

void CConfMainAction::OnSetVideoParam(uint32_t dwSrc, uint32_t dwDst, bool bEnableQos, VideoParam& param) {
    if (!FromUserToLocal("OnSetVideoParam", dwSrc, dwDst)) return;
    VideoParamUtil::CorrectVideoParamByWidth(param);
    ClientConfig client;
    if (CConfConfig* config = Conf().GetConfConfig()) config->ReadClientConfig(client);
    if (client.bCameraVerticalMode) VideoParamUtil::ReBuildVideoParam(param, true);
    param.nVideoCsp = kRemoteVideoCsp;
    bool consent = false;
    if (!Notify([&](IConfMainNotify& n) { consent = n.OnSetVideoParam(param); }) || !consent) return;
    // The network switch is this client's own setting: it changes only with the user's consent.
    NetworkParam network;
    Conf().GetLoginNetworkParamFromCache(&network);
    const uint8_t qos = bEnableQos ? 1 : 0;
    if (network.bEnableQos != qos) {
        network.bEnableQos = qos;
        Conf().SetLoginNetworkParamToCache(network);
        if (CConfConfig* config = Conf().GetConfConfig()) config->WriteNetParam(network);
        Conf().ApplyNetParam(network);
    }
    Conf().ApplyRemoteVideoParam(&param, dwSrc);
}

void CConfMainAction::OnSetCameraParam(uint32_t, uint32_t, RemoteCameraParam& param) {
    Conf().ApplyCameraParem(param.param, static_cast<uint8_t>(param.nMediaID));
}

void CConfMainAction::OnOSDParamNoitfy(const VideoOSDParam& param) {
    if (CConfConfig* config = Conf().GetConfConfig()) config->WriteOSDParam(param);
    Notify([&](IConfMainNotify& n) { n.OnOSDParamNoitfy(param); });
}

// ---- telephone call-out ----

void CConfMainAction::OnCallInvitationReq(uint32_t dwResult, std::list<CallUserInfo>& lsUser) {
    CCallUserManager& calls = Conf().GetCallUserManager();
    for (CallUserInfo& entry : lsUser) {
        CallUserInfo call(entry.strPhoneNumber);
        if (!calls.GetCallUserByPhone(entry.strPhoneNumber, call)) {
            entry.dwID = 0;
            continue;
        }
        call.dwVirtualUserID = GatewayUserID(entry);
        if (!calls.MergeCallUser(call)) {
            entry.dwID = 0;
            continue;
        }
        entry = call;
        calls.ModifyCallUserStatus(entry, InvitationStatus(dwResult));
        if (dwResult != 0) {
            entry.bOp = kOpEnded;
            calls.DelCallUser(call);
        } else {
            entry.bOp = kOpRunning;
            calls.ModifyCallUserOperateStatus(call, kOpRunning);
        }
    }
    Notify([&](IConfMainNotify& n) { n.OnCallInvitationReq(lsUser); });
}

void CConfMainAction::OnHangupReq(uint32_t dwResult, CallUserInfo& user) {
    CCallUserManager& calls = Conf().GetCallUserManager();
    const std::string phone = user.strPhoneNumber;
    if (!calls.GetCallUserByPhone(phone, user)) return;
    calls.ModifyCallUserStatus(user, dwResult == 0 ? CallUserInfo::CALL_NONE : CallUserInfo::CALL_HANGUP);
    calls.DelCallUser(user);
    Notify([&](IConfMainNotify& n) { n.OnHangupReq(user); });
}

void CConfMainAction::OnCallStateNotify(uint32_t dwCallState, const std::string& strNumber) {
    CCallUserManager& calls = Conf().GetCallUserManager();
    CallUserInfo call(strNumber);
    if (!calls.GetCallUserByPhone(strNumber, call)) return;
    CallUserInfo::CallUserStatus status;
    uint8_t op;
    if (dwCallState == kCallConnected) {
        status = CallUserInfo::CALL_CONNECTED;
        op = kOpRunning;
    } else if (dwCallState == kCallEnded) {
        status = CallUserInfo::CALL_NONE;
        op = kOpEnded;
    } else {
        return;
    }
    if (call.callStatus == status) return;
    calls.ModifyCallUserStatus(call, status);
    calls.ModifyCallUserOperateStatus(call, op);
    if (call.callStatus == CallUserInfo::CALL_NONE) calls.DelCallUser(call);
    Notify([&](IConfMainNotify& n) { n.OnCallStateNotify(call); });
}

void CConfMainAction::OnCallListReq(uint32_t dwResult, std::list<CallUserInfo>& lsUser) {
    if (dwResult != 0 || m_pNotify == nullptr) return;
    CCallUserManager& calls = Conf().GetCallUserManager();
    for (const CallUserInfo& entry : lsUser) {
        RoomUserInfo gateway;
        const uint32_t gatewayID = GatewayUserID(entry);
        if (gatewayID == 0 || !Users().GetUser(gatewayID, gateway)) continue;
        CallUserInfo call(entry.strPhoneNumber);
        // The list carries no call id: each entry is kept under its gateway user, which tells
        // the calls apart (all under id 0, only the last one would stay). A call kept already
        // for that gateway user (one this client placed) is the same call: it is updated.
        call.dwID = gatewayID;
        call.dwVirtualUserID = gatewayID;
        if (CallUserInfo kept; calls.GetCallUserByVirtualUserID(gatewayID, kept)) {
            call.dwID = kept.dwID;
            call.dwUserID = kept.dwUserID;
        }
        call.bSex = gateway.bSex;
        call.strNickName = gateway.strNickName;
        call.callStatus = entry.callStatus;
        if (call.callStatus == CallUserInfo::CALL_CONNECTED)
            call.bOp = kOpRunning;
        else if (call.callStatus == CallUserInfo::CALL_CALLING || call.callStatus == CallUserInfo::CALL_RINGING)
            call.bOp = kOpSettingUp;
        else
            call.bOp = kOpEnded;
        calls.CoverCallUser(call);
        if (!Notify([&](IConfMainNotify& n) { n.OnCallListReq(call); })) return;
    }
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
