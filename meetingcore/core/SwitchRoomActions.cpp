#include "meetingcore/core/SwitchRoomActions.h"

#include "meetingcore/core/ConfDataContainer.h"
#include "meetingcore/core/LoginActions.h"
#include "meetingcore/protocol/CommonMsgHandler.h"
#include "meetingcore/protocol/SessionEventProcessor.h"
#include "meetingcore/records/DesktopLog.h"

// ---- into a group room ----

int CSwitchGroupRoomAction::Excute() {
    if (m_pNotify == nullptr) return 0;
    WBASE_NOTIFY avmp{};
    RenewCommonHandler(avmp);
    if (m_pProcessor != nullptr) m_pProcessor->SetConfEventCallback(this);
    // A session that cannot be requested is told through OnSessionCreateFailed; the switch is
    // under way all the same and reports so.
    CreateMainSession();
    NotifyState(STARTUP_GROUP_SWITCH);
    return 1;
}

int CSwitchGroupRoomAction::Cancel() { return Done(); }

int CSwitchGroupRoomAction::Done() {
    m_pCommonHandler.reset();
    m_bAwaitingRoomLogin = false;
    // Looked up in the live table: the processor pointer is stale after the container's Release.
    ForgetAction(this);
    return 1;
}

void CSwitchGroupRoomAction::OnSessionCreated(uint16_t wSessionID) {
    CConfDataContainer& c = CConfDataContainer::getInstance();
    if (wSessionID == 0 || wSessionID != c.GetMainSessionID()) return;
    // The short number carries the room's current user count; the group room gets no device id.
    WriteRoomLogin(c.GetCurrentRoomInfo().dwCurUserCount, "");
}

void CSwitchGroupRoomAction::OnSessionClosed(uint16_t wSessionID) {
    CConfDataContainer& c = CConfDataContainer::getInstance();
    // The group room's session, or the main room's kept for the way back.
    if (wSessionID == 0) return;
    if (wSessionID == c.GetMainSessionID())
        m_bAwaitingRoomLogin = false;
    else if (wSessionID != c.GetMainRoomSessionID())
        return;
    if (m_pNotify != nullptr) m_pNotify->OnSessionClosed();
}

void CSwitchGroupRoomAction::OnSessionCreateFailed(uint16_t wSessionID) {
    if (wSessionID != 0 && wSessionID != CConfDataContainer::getInstance().GetMainSessionID()) return;
    if (m_pNotify != nullptr) m_pNotify->OnSessionCreateFailed();
}

void CSwitchGroupRoomAction::OnLoginRep(int nResult, std::list<DeptNodeInfo>& lsNode, std::list<DeptNodeInfo>& lsDept,
                                        RoomInfo& reply, RoomConfig& roomConfig, RoomUserInfo& user, VideoParam&,
                                        RoomSrvInfo& server) {
    DesktopLogPrint(2, "OnLoginRoom Response,Result = %d.\n", nResult);
    if (!TakeRoomLoginReply(nResult)) return;
    CConfDataContainer& c = CConfDataContainer::getInstance();
    RoomInfo& room = c.GetCurrentRoomInfo();
    CopyRoomSwitches(room, reply);
    if (c.GetRoomList().empty()) c.AddRoomListInfo({room});
    if (CConfConfig* config = c.GetConfConfig()) config->AdjustByRoomConfig(roomConfig);

    RoomUserInfo local;
    UpdateMeetingUserInfo(local, user, lsNode, lsDept, true);
    c.GetCurrentRoomSrvInfo() = server;

    // The media result is not awaited (see above); a late one is taken once.
    m_pendingModules = ModuleBit(STARTUP_MODULE_MEDIA);
    m_awaitedModules = 0;
    m_nAVMPResult = 0;
    WBASE_NOTIFY avmp{};
    RenewCommonHandler(avmp);
    c.SwitchGroupRoom(&avmp);

    const ClientConfig client = ReadClient();
    if (client.config.bEnableAudio) local.audioChannel.bHasAudio = 1;
    if (client.config.bEnableVideo) LoadVideoDevice(local, client, true);
    if (local.audioChannel.bHasAudio || !local.vclMgr.GetChannelMap().empty())
        c.GetUserManager().ModifyUser(local.dwUserID, local);
    OnInitCompleteNotifyServer();
}

void CSwitchGroupRoomAction::OnInitCompleteNotifyServer() {
    DesktopLogPrint(2, "CSwitchGroupRoomAction::OnInitCompleteNotifyServer :%d.\n", GetLoginModuleCount());
    if (GetLoginModuleCount() != 0) return;
    ReportResult(m_nAVMPResult != 0 ? kModuleLoginFailed : 0);
}

// ---- back to the main room ----

int CSwitchMainRoomAction::Excute() {
    if (m_pNotify == nullptr) return 0;
    CConfDataContainer& c = CConfDataContainer::getInstance();
    NotifyState(STARTUP_MAIN_SWITCH);
    if (CConfConfig* config = c.GetConfConfig()) config->AdjustByRoomConfig(c.GetCurrentRoomConfig());
    RoomUserInfo local;
    if (c.GetMainRoomUserManager().GetLocalUser(local)) {
        c.SetLocalUserID(local.dwUserID);
        c.GetUserManager().AddUser(local);
    }
    WBASE_NOTIFY avmp{};
    RenewCommonHandler(avmp);
    c.SwitchMainRoom(&avmp);
    if (c.GetMultiAVMP() != nullptr) c.InitAudioSource();
    m_bResultReported = false;
    ReportResult(0);
    return 1;
}

void CSwitchMainRoomAction::OnAVMPLoginResult(int nResult) {
    DesktopLogPrint(2, "Login AV Server result = %d.\n", nResult);
}
