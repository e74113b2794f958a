#include "meetingcore/core/StartupRoomAction.h"

#include <algorithm>

#include "ZODudu/WAVDevice/IAudioDevice.h"
#include "ZODudu/WAVDevice/IVideoDevice.h"
#include "filemanager/IFileManager.h"
#include "framecore/base/WTextConv.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "meetingcore/core/LoginActions.h"
#include "meetingcore/core/VideoParamUtil.h"
#include "meetingcore/protocol/CommonMsgHandler.h"
#include "meetingcore/protocol/SessionEventProcessor.h"
#include "meetingcore/protocol/SessionMsgHandler.h"
#include "meetingcore/records/DesktopLog.h"

namespace {

// Device names are at most this many characters, and as narrow text at most this many bytes.
constexpr uint32_t kDeviceNameChars = 256;

}  // namespace

ClientConfig CStartupRoomAction::ReadClient() {
    ClientConfig client;
    if (CConfConfig* config = CConfDataContainer::getInstance().GetConfConfig()) config->ReadClientConfig(client);
    return client;
}

void CStartupRoomAction::NotifyState(int nProgress) {
    if (m_pNotify != nullptr) m_pNotify->OnState(nProgress);
}

CStartupRoomAction::~CStartupRoomAction() { ForgetAction(this); }

int CStartupRoomAction::StartupMeetingRoom(uint32_t mode) {
    m_startupMode = mode;
    return Excute();
}

int CStartupRoomAction::ExitStartupMeetingRoom() {
    const int result = Cancel();
    if (ConfStateController* controller = CConfDataContainer::getInstance().GetStateController()) controller->setCurState(ConfState_None);
    return result;
}

int CStartupRoomAction::Cancel() {
    DesktopLogPrint(2, "CStartupRoomAction::Cancel.\n");
    CConfDataContainer::getInstance().ExitRoom();
    return Done();
}

int CStartupRoomAction::Done() {
    DesktopLogPrint(2, "CStartupRoomAction::Done.\n");
    m_pCommonHandler.reset();
    m_bAwaitingFrontUser = m_bAwaitingFrontRoom = m_bAwaitingRoomLogin = false;
    // Looked up in the live table: the processor pointer is stale after the container's Release.
    ForgetAction(this);
    return 1;
}

int CStartupRoomAction::Excute() {
    CConfDataContainer& c = CConfDataContainer::getInstance();
    DesktopLogPrint(2, "CStartupRoomAction::Excute %d.\n", static_cast<int>(m_startupMode));
    DesktopLogPrint(2, "RoomID:%d\n", static_cast<int>(c.GetCurrentRoomInfo().dwRoomID));
    if (m_pNotify == nullptr) return 0;
    if (m_startupMode & (SS_VERIFYUSER | SS_VERIFYROOM)) {
        if (c.GetLoginSessionID() == 0) return CreateLoginSession();
        if (m_startupMode & SS_VERIFYUSER) {
            DesktopLogPrint(2, "CStartupRoomAction::Excute. SS_VERIFYUSER \n");
            c.CloseLoginSession();
            return CreateLoginSession();
        }
        DesktopLogPrint(2, "CStartupRoomAction::Excute. SS_VERIFYROOM \n");
        LoginFrontRoom();
        return 1;
    }
    if (m_startupMode & SS_ENTERROOM) {
        if (c.GetMainSessionID() == 0) return CreateMainSession();
        DesktopLogPrint(2, "CStartupRoomAction::Excute. SS_ENTERROOM \n");
        FollowSession(m_pProcessor, this, c.GetMainSessionID());
        LoginMeetingRoom();
        return 1;
    }
    return 1;
}

// ---- front server ----

int CStartupRoomAction::CreateLoginSession() {
    DesktopLogPrint(2, "CStartupRoomAction::CreateLoginSession.\n");
    if (m_pNotify == nullptr) return 0;
    CConfDataContainer& c = CConfDataContainer::getInstance();
    m_pCommonHandler.reset();
    m_bAwaitingFrontUser = m_bAwaitingFrontRoom = false;
    WBASE_NOTIFY notify{};
    if (SessionMsgHandler* handler = c.GetSessionMsgHandler()) handler->GetSessionNotify(notify);
    if (m_pProcessor != nullptr) m_pProcessor->SetConfEventCallback(this);
    const uint16_t id = CreateFrontSession(notify);
    if (id == 0) {
        ReleaseProcessor(m_pProcessor, this);
        OnSessionCreateFailed(0);
        return 0;
    }
    FollowSession(m_pProcessor, this, id);
    c.SetLoginSessionID(id);
    NotifyState(STARTUP_SESSION_REQUESTED);
    return 1;
}

void CStartupRoomAction::LoginFrontUser() {
    DesktopLogPrint(2, "CStartupRoomAction::LoginFrontUser.\n");
    CConfDataContainer& c = CConfDataContainer::getInstance();
    c.GetMsgProcessor().SetSessionID(c.GetLoginSessionID());
    LoginParam login;
    c.GetLoginInfoFromCache(&login);
    c.GetMsgProcessor().WriteFrontUserLoginReq(ReadClient(), login);
    m_bAwaitingFrontUser = true;
}

void CStartupRoomAction::OnFrontUserLoginRep(int nResult, LocalDoMainInfo& info) {
    DesktopLogPrint(2, "CStartupRoomAction::OnFrontUserLoginRep,result = %d,userid = %d,strLocalNodeID = %s.\n",
                    nResult, static_cast<int>(info.dwLocalUserID), info.strLocalNodeID.c_str());
    CConfDataContainer& c = CConfDataContainer::getInstance();
    if (!(m_startupMode & SS_VERIFYUSER) || !m_bAwaitingFrontUser || !DeliveredOn(m_pProcessor, c.GetLoginSessionID()))
        return;
    m_bAwaitingFrontUser = false;
    if (nResult != 0) {
        c.ExitRoom();
        if (m_pNotify != nullptr) m_pNotify->OnActionResult(nResult);
        return;
    }
    c.GetLocalDomainInfo() = info;
    c.SetLocalUserID(info.dwLocalUserID);
    RoomInfo& room = c.GetCurrentRoomInfo();
    if (room.strRoomNodeID.empty()) room.strRoomNodeID = info.strLocalNodeID;
    NotifyState(STARTUP_FRONT_USER_LOGGED_IN);
    if (m_startupMode & SS_VERIFYROOM) LoginFrontRoom();
}

int CStartupRoomAction::LoginFrontRoom() {
    DesktopLogPrint(2, "CStartupRoomAction::LoginFrontRoom.\n");
    CConfDataContainer& c = CConfDataContainer::getInstance();
    const uint16_t login = c.GetLoginSessionID();
    if (login == 0) {
        if (m_pNotify != nullptr) m_pNotify->OnSessionClosed();
        return 0;
    }
    FollowSession(m_pProcessor, this, login);
    RoomInfo& room = c.GetCurrentRoomInfo();
    if (room.strRoomNodeID.empty()) room.strRoomNodeID = c.GetLocalDomainInfo().strLocalNodeID;
    DesktopLogPrint(2, "CStartupRoomAction::LoginFrontRoom:ID->%d\n", static_cast<int>(room.dwRoomID));
    const ClientConfig client = ReadClient();
    PreSelectConfig preselect;
    if (CConfConfig* config = c.GetConfConfig()) config->ReadPreSelectConfig(&preselect);
    LoginParam param;
    c.GetLoginInfoFromCache(&param);
    c.GetMsgProcessor().SetSessionID(login);
    c.GetMsgProcessor().WriteFrontRoomLoginReq(param.strRoomPassword.c_str(), room.strRoomNodeID.c_str(), room.dwRoomID,
                                               client.wRoomAppID, preselect.strPreferServer.c_str());
    m_bAwaitingFrontRoom = true;
    return 1;
}

void CStartupRoomAction::OnFrontRoomLoginRep(int nResult, RoomInfo& reply) {
    DesktopLogPrint(2, "CStartupRoomAction::OnFrontRoomLoginRep Result:%d,RoomID:%u,Room:%s.\n", nResult,
                    static_cast<unsigned>(reply.dwRoomID), reply.strRoomName.c_str());
    if (nResult == 0 && reply.lsService.empty()) {
        DesktopLogPrint(3, "CStartupRoomAction::OnFrontRoomLoginRep Not Found Service List.\n");
        nResult = kNoServiceList;
    }
    CConfDataContainer& c = CConfDataContainer::getInstance();
    if (!(m_startupMode & SS_VERIFYROOM) || !m_bAwaitingFrontRoom || !DeliveredOn(m_pProcessor, c.GetLoginSessionID()))
        return;
    m_bAwaitingFrontRoom = false;
    if (nResult == kRoomPasswordNeeded) {
        // The login session stays open for the retry with the password.
        if (m_pNotify != nullptr) m_pNotify->InputRoomPassword(1);
        return;
    }
    if (nResult != 0) {
        // Leaving the room logs out of it at the front server (30008) on the login session.
        c.ExitRoom();
        if (m_pNotify != nullptr) m_pNotify->OnActionResult(nResult);
        return;
    }
    RoomInfo& room = c.GetCurrentRoomInfo();
    room.dwRoomID = reply.dwRoomID;
    room.dwRealRoomID = reply.dwRealRoomID;
    room.strRoomNodeID = reply.strRoomNodeID;
    room.nVerifyMode = reply.nVerifyMode;
    room.bUserRight = reply.bUserRight;
    room.dwRoomUserID = reply.dwRoomUserID;
    room.strToken = reply.strToken;
    room.strRoomSrvNodeID = reply.strRoomSrvNodeID;
    room.lsService = reply.lsService;
    NetworkParam network;
    c.GetLoginNetworkParamFromCache(&network);
    c.ApplyNetParam(network);
    c.CloseLoginSession();
    NotifyState(STARTUP_FRONT_ROOM_LOGGED_IN);
    if (m_startupMode & SS_ENTERROOM) CreateMainSession();
}

// ---- room servers ----

int CStartupRoomAction::CreateMainSession() {
    DesktopLogPrint(2, "CStartupRoomAction::CreateMainSession.\n");
    CConfDataContainer& c = CConfDataContainer::getInstance();
    const RoomInfo& room = c.GetCurrentRoomInfo();
    if (room.lsService.empty()) {
        DesktopLogPrint(3, "CStartupRoomAction::CreateMainSession Fail.\n");
        OnSessionCreateFailed(0);
        return 0;
    }
    // A room session still open (an earlier start) is left, not kept beside the new one.
    c.CloseMainSession();
    if (m_pProcessor != nullptr) m_pProcessor->SetConfEventCallback(this);
    WBASE_NOTIFY notify{};
    if (SessionMsgHandler* handler = c.GetSessionMsgHandler()) handler->GetSessionNotify(notify);
    std::string link;
    for (const RoomServiceInfo& service : room.lsService) {
        link += service.strSrvAddr;
        if (link.empty() || link.back() != ';') link += ';';
    }
    DesktopLogPrint(2, "CStartupRoomAction::CreateMainSession:%s.\n", link.c_str());
    CConfDataContainer::getInstance().GetStepResultCollect().StepStart(meetingcore::STEP_MEETING_CONNECT);
    ISessionManager2* sessions = c.GetSessionManager();
    const uint16_t id =
        sessions != nullptr ? sessions->CreateSession(link.c_str(), SESSIONTYPE_0, room.wRoomAppID, &notify) : 0;
    if (id == 0) {
        DesktopLogPrint(3, "CStartupRoomAction::CreateMainSession Fail 2.\n");
        ReleaseProcessor(m_pProcessor, this);
        OnSessionCreateFailed(0);
        return 0;
    }
    c.SetMainSessionID(id);
    FollowSession(m_pProcessor, this, id);
    NotifyState(STARTUP_SESSION_REQUESTED);
    return 1;
}

void CStartupRoomAction::WriteRoomLogin(uint32_t dwShortNumber, const char* szDeviceID) {
    CConfDataContainer& c = CConfDataContainer::getInstance();
    c.GetMsgProcessor().SetSessionID(c.GetMainSessionID());
    LoginParam login;
    c.GetLoginInfoFromCache(&login);
    SysParam sys;
    if (CConfConfig* config = c.GetConfConfig()) config->ReadSysParam(sys);
    const ClientConfig client = ReadClient();
    m_bWasLogined = false;
    m_bRolePermissionReceived = false;
    m_bResultReported = false;
    const bool unregistered = login.bLoginWithUnRegister != 0;
    const std::string& name = unregistered ? login.strLastNickName : login.strLastUserName;
    const RoomInfo& room = c.GetCurrentRoomInfo();
    c.GetMsgProcessor().WriteLoginReq(static_cast<CLIENTTYPE>(client.ClientType),
                                      static_cast<zbmeeting::TerminalType>(client.TerminalType),
                                      room.strRoomSrvNodeID.c_str(), room.dwRoomID, room.dwRoomUserID, dwShortNumber,
                                      name.c_str(), unregistered ? 0 : 1, room.strToken.c_str(), room.nVerifyMode,
                                      login.strRoomPassword, client.ClientCapa, sys.wLanguage, szDeviceID);
    m_bAwaitingRoomLogin = true;
}

int CStartupRoomAction::LoginMeetingRoom() {
    // The room record carries no short number of its own.
    WriteRoomLogin(0, ReadClient().strDeviceID.c_str());
    return 1;
}

bool CStartupRoomAction::OnRoomSession() const {
    if (DeliveredOn(m_pProcessor, CConfDataContainer::getInstance().GetMainSessionID())) return true;
    DesktopLogPrint(3, "CStartupRoomAction: a room message on another session, ignored.\n");
    return false;
}

bool CStartupRoomAction::TakeRoomLoginReply(int nResult) {
    if (!m_bAwaitingRoomLogin || !OnRoomSession()) {
        DesktopLogPrint(3, "CStartupRoomAction: a room log-in reply nobody waits for, ignored.\n");
        return false;
    }
    m_bAwaitingRoomLogin = false;
    m_bWasLogined = true;
    if (nResult != 0) {
        OnLoginFailed(nResult);
        return false;
    }
    return true;
}

void CStartupRoomAction::OnLoginRep(int nResult, std::list<DeptNodeInfo>& lsNode, std::list<DeptNodeInfo>& lsDept,
                                    RoomInfo& room, RoomConfig& roomConfig, RoomUserInfo& user,
                                    VideoParam& videoParam, RoomSrvInfo& server) {
    DesktopLogPrint(2, "CStartupRoomAction::OnLoginRep Result:%d.\n", nResult);
    if (!TakeRoomLoginReply(nResult)) return;
    CConfDataContainer& c = CConfDataContainer::getInstance();
    m_nAVMPResult = 0;
    m_nFileServerResult = 0;
    m_nJoinMeetingResult = 0;
    UpdateMeetingRoomInfo(room, roomConfig, server);
    RoomUserInfo local;
    UpdateMeetingUserInfo(local, user, lsNode, lsDept);
    NotifyState(STARTUP_ROOM_LOGGED_IN);
    // Counted before the join is asked for, so that a result told at once is matched to it.
    m_pendingModules = m_awaitedModules = ModuleBit(STARTUP_MODULE_JOIN);
    if (!c.UpdateMeetingOnlineStatus(true)) {
        m_pendingModules = m_awaitedModules = 0;
        DesktopLogPrint(4, "CStartupRoomAction::OnLoginRep join meeting Fail.\n");
        // The start stops here, and says so: the module failure alone ends nothing for the one
        // who waits for the start (its adaptor passes module failures on to nobody), so the
        // result of a room whose service failed follows at once. Nothing later, not even a late
        // role permission, reports a second result.
        if (m_pNotify != nullptr) m_pNotify->OnModuleLoginFailed(STARTUP_MODULE_JOIN_NOT_STARTED, -1);
        ReportResult(kModuleLoginFailed);
        return;
    }
    DesktopLogPrint(2, "CStartupRoomAction::OnLoginRep need wait join meeting.\n");
    InitRoomComponent();
    videoParam.videoModel = 3;
    UpdateMeetingVideoConfig(local, videoParam);
    CConfDataContainer::getInstance().GetStepResultCollect().StepStart(meetingcore::STEP_LOCAL_AUDIO);
    InitAudioDevice(local);
    CConfDataContainer::getInstance().GetStepResultCollect().StepComplete(meetingcore::STEP_LOCAL_AUDIO, 0);
    CConfDataContainer::getInstance().GetStepResultCollect().StepStart(meetingcore::STEP_LOCAL_VIDEO);
    InitVideoDevice(local);
    CConfDataContainer::getInstance().GetStepResultCollect().StepComplete(meetingcore::STEP_LOCAL_VIDEO, 0);
    NotifyState(STARTUP_DEVICES_READY);
    DesktopLogPrint(2, "Starting initialize room.\n");
    if (local.audioChannel.bHasAudio || !local.vclMgr.GetChannelMap().empty())
        c.GetUserManager().ModifyUser(local.dwUserID, local);
    OnInitCompleteNotifyServer();
    DesktopLogPrint(2, "CStartupRoomAction::OnLoginRep Finished.\n");
}

void CStartupRoomAction::CopyRoomSwitches(RoomInfo& room, const RoomInfo& reply) {
    room.strRoomName = reply.strRoomName;
    room.tStartTime = reply.tStartTime;
    room.bRoomMode = reply.bRoomMode;
    room.bRoomLock = reply.bRoomLock;
    room.bEnableP2PChat = reply.bEnableP2PChat;
    room.bEnablePubChat = reply.bEnablePubChat;
    room.bEnableChatCheck = reply.bEnableChatCheck;
    room.bEnableSendFile = reply.bEnableSendFile;
    room.bEnableSaveWB = reply.bEnableSaveWB;
    room.bReservePresenterVideo = reply.bReservePresenterVideo;
    room.bWaterMarkState = reply.bWaterMarkState;
    room.bUserSrvAVSetting = reply.bUserSrvAVSetting;
    room.bEnableVoiceMotivation = reply.bEnableVoiceMotivation;
    room.bEnableMultiLanguage = reply.bEnableMultiLanguage;
}

void CStartupRoomAction::UpdateMeetingRoomInfo(const RoomInfo& reply, RoomConfig& roomConfig,
                                               const RoomSrvInfo& server) {
    CConfDataContainer& c = CConfDataContainer::getInstance();
    RoomInfo& room = c.GetCurrentRoomInfo();
    CopyRoomSwitches(room, reply);
    room.dwCompanyID = reply.dwCompanyID;
    room.bEnableRecord = reply.bEnableRecord;
    room.bEnableChat = reply.bEnableChat;
    room.bEnableMultiDataSharer = reply.bEnableMultiDataSharer;
    if (c.GetRoomList().empty()) c.AddRoomListInfo({room});
    if (ReadClient().bCameraVerticalMode && roomConfig.dwVideoWidth > roomConfig.dwVideoHeight)
        std::swap(roomConfig.dwVideoWidth, roomConfig.dwVideoHeight);
    c.GetCurrentRoomConfig() = roomConfig;
    if (CConfConfig* config = c.GetConfConfig()) {
        config->ResetClientRoomConfig();
        config->AdjustByRoomConfig(roomConfig);
    }
    c.GetCurrentRoomSrvInfo() = server;
}

void CStartupRoomAction::UpdateMeetingUserInfo(RoomUserInfo& local, const RoomUserInfo& reply,
                                               const std::list<DeptNodeInfo>& nodes,
                                               const std::list<DeptNodeInfo>& depts, bool bLastUserName) {
    CConfDataContainer& c = CConfDataContainer::getInstance();
    const ClientConfig client = ReadClient();
    LoginParam login;
    c.GetLoginInfoFromCache(&login);
    local.dwUserID = c.GetCurrentRoomInfo().dwRoomUserID;
    local.TerminalType = static_cast<zbmeeting::TerminalType>(client.TerminalType);
    local.bUserRight = reply.bUserRight;
    local.bUserLevel = reply.bUserLevel;
    local.nSeatList = reply.nSeatList;
    local.strNodeID = reply.strNodeID;
    local.strDeptID = reply.strDeptID;
    local.strUserIP = reply.strUserIP;
    local.bSex = reply.bSex;
    local.strTel = reply.strTel;
    local.strMobile = reply.strMobile;
    local.strEMail = reply.strEMail;
    local.bCallRight = reply.bCallRight;
    local.dwBuyServer = reply.dwBuyServer;
    local.bVNCAudioID = reply.bVNCAudioID;
    local.bSuperManager = reply.bSuperManager;
    local.bManager = reply.bManager;
    local.bDataSharer = reply.bDataSharer;
    local.strRole = reply.strRole;
    local.strLanguage = reply.strLanguage;
    local.bUserState = 0;
    if (login.bLoginWithUnRegister) {
        local.bUserType = 0;
        local.strUserName = bLastUserName ? login.strLastUserName : reply.strNickName;
    } else {
        local.bUserType = 1;
        local.strUserName = login.strLastUserName;
    }
    local.strNickName = reply.strNickName;
    local.bDataState = local.bVNCState = local.bPrivateTalkState = 0;
    local.bAudioShareID = local.bVideoShareID = local.bAudioOutMute = 0;
    local.bGroupState = local.bWBMarkState = 0;
    local.bEnableChat = 1;
    local.bEnableWaterMark = 1;
    local.bEnableOnlineInvitation = reply.bEnableOnlineInvitation;
    local.audioChannel = AudioChannel{};
    local.audioChannel.nCapDevIndex = 0;
    local.audioChannel.nOperation = 1;
    CUserManager& users = c.GetUserManager();
    users.SetNodeList(nodes);
    users.SetDeptList(depts, true);
    c.SetLocalUserID(local.dwUserID);
    users.AddUser(local);
}

int CStartupRoomAction::InitRoomComponent() {
    DesktopLogPrint(2, "CStartupRoomAction::InitRoom.\n");
    CConfDataContainer& c = CConfDataContainer::getInstance();
    if (!c.CreateComponent()) return 0;
    WBASE_NOTIFY avmp{};
    RenewCommonHandler(avmp);
    DesktopLogPrint(2, "LoginMediaAVMP.\n");
    CConfDataContainer::getInstance().GetStepResultCollect().StepStart(meetingcore::STEP_MEDIA);
    // The media result is taken when it comes, but the final result does not wait for it.
    m_pendingModules |= ModuleBit(STARTUP_MODULE_MEDIA);
    if (!c.LoginMediaAVMP(&avmp)) {
        m_pendingModules &= ~ModuleBit(STARTUP_MODULE_MEDIA);
        CConfDataContainer::getInstance().GetStepResultCollect().StepComplete(meetingcore::STEP_MEDIA, -1);
    }
    DesktopLogPrint(2, "Initializing file manager component.\n");
    CConfDataContainer::getInstance().GetStepResultCollect().StepStart(meetingcore::STEP_FILE_MGR);
    const uint32_t file = ModuleBit(STARTUP_MODULE_FILE);
    m_pendingModules |= file;
    m_awaitedModules |= file;
    if (c.InitFileComponent()) {
        DesktopLogPrint(2, "CStartupRoomAction::OnLoginRep InitFileComponent:%d\n", GetLoginModuleCount());
    } else {
        m_pendingModules &= ~file;
        m_awaitedModules &= ~file;
        CConfDataContainer::getInstance().GetStepResultCollect().StepComplete(meetingcore::STEP_FILE_MGR, -1);
    }
    DesktopLogPrint(2, "Initializing whiteboard component.\n");
    c.InitWBComponent();
    DesktopLogPrint(2, "CStartupRoomAction::InitRoom Finished.\n");
    return 1;
}

void CStartupRoomAction::RenewCommonHandler(WBASE_NOTIFY& avmpNotify) {
    m_pCommonHandler = std::make_unique<CommonMsgHandler>(this);
    m_pCommonHandler->GetAVMPNotify(avmpNotify);
}

void CStartupRoomAction::UpdateMeetingVideoConfig(const RoomUserInfo& local, const VideoParam& roomVideo) {
    CConfDataContainer& c = CConfDataContainer::getInstance();
    CConfConfig* config = c.GetConfConfig();
    if (config == nullptr) return;
    const ClientConfig client = ReadClient();
    tagUserLastConfigInfo last;
    config->ReadUserLastConfigInfo(last);
    const uint32_t roomID = c.GetCurrentRoomInfo().dwRoomID;
    const bool same = last.dwUserID == local.dwUserID && last.dwRoomID == roomID;
    const bool serverSettings = c.GetCurrentRoomInfo().bUserSrvAVSetting != 0;
    const bool vertical = client.bCameraVerticalMode;
    const RoomConfig& limits = client.config;
    bool write = false;
    if (!same) {
        const int32_t count = c.GetVideoDevCount();
        for (int32_t index = 0; index < count; ++index) {
            VideoParam param;
            if (serverSettings) {
                config->ReadVideoParam(param, static_cast<uint8_t>(index));
                VideoParam room = roomVideo;
                VideoParamUtil::ReBuildVideoParam(room, vertical);
                param.nEncoderID = room.nEncoderID;
                param.nVBRQuality = room.nVBRQuality;
                param.nWidth = std::min<int32_t>(room.nWidth, static_cast<int32_t>(limits.dwVideoWidth));
                param.nHeigth = std::min<int32_t>(room.nHeigth, static_cast<int32_t>(limits.dwVideoHeight));
                param.nEncoderMode = 2;
                param.nBitrate = std::min<int32_t>(room.nBitrate, static_cast<int32_t>(limits.dwVideoBitrate)) * 1000;
                param.nFrameRate = static_cast<int32_t>(limits.dwVideoFrameRate);
            } else {
                config->GetDefaultVideoParam(param);
                param.nWidth = static_cast<int32_t>(limits.dwVideoWidth);
                param.nHeigth = static_cast<int32_t>(limits.dwVideoHeight);
                param.nBitrate = static_cast<int32_t>(limits.dwVideoBitrate) * 1000;
                param.nFrameRate = static_cast<int32_t>(limits.dwVideoFrameRate);
            }
            VideoParamUtil::ReBuildVideoParam(param, false);
            VideoParamUtil::CorrectVideoParamByWidth(param);
            VideoParamUtil::ReBuildVideoParam(param, vertical);
            config->WriteVideoParam(param, static_cast<uint8_t>(index));
        }
        write = true;
    } else {
        write = last.dwUserID == 0 || last.dwRoomID == 0;
    }
    UpdateMeetingVideoConfigtoFile(local, same && !serverSettings, write);
}

void CStartupRoomAction::UpdateMeetingVideoConfigtoFile(const RoomUserInfo& local, bool bSameNoServer, bool bWrite) {
    CConfDataContainer& c = CConfDataContainer::getInstance();
    CConfConfig* config = c.GetConfConfig();
    if (config == nullptr) return;
    if (!bWrite && !(bSameNoServer && c.GetVideoDevCount() > 0)) return;
    tagUserLastConfigInfo last;
    last.dwUserID = local.dwUserID;
    last.dwRoomID = c.GetCurrentRoomInfo().dwRoomID;
    config->WriteUserLastConfigInfo(last);
}

void CStartupRoomAction::InitAudioDevice(RoomUserInfo& local) {
    CConfDataContainer& c = CConfDataContainer::getInstance();
    if (!ReadClient().config.bEnableAudio) return;
    NotifyState(STARTUP_AUDIO_DEVICES);
    DesktopLogPrint(2, "Starting initialize audio device.\n");
    c.UpdateAudioDevice();
    IAudioDevice* audio = c.GetAudioDevice();
    local.audioChannel.bHasAudio = audio != nullptr && audio->GetCapDevicesCount() > 0 ? 1 : 0;
    if (local.audioChannel.bHasAudio) c.StartAudioCapture();
    c.StartAudioPlayer();
    c.UpdateAudioDeviceParam();
    DesktopLogPrint(2, "Finished initialize audio device HasAudio = %d. \n", local.audioChannel.bHasAudio);
}

void CStartupRoomAction::InitVideoDevice(RoomUserInfo& local) {
    CConfDataContainer& c = CConfDataContainer::getInstance();
    const ClientConfig client = ReadClient();
    LoginParam login;
    c.GetLoginInfoFromCache(&login);
    if (!client.config.bEnableVideo || login.dwMeetingModel == 1) return;
    NotifyState(STARTUP_VIDEO_DEVICES);
    DesktopLogPrint(2, "Starting initialize video device.\n");
    LoadVideoDevice(local, client, false);
}

void CStartupRoomAction::LoadVideoDevice(RoomUserInfo& local, const ClientConfig& client, bool bAlwaysHasVideo) {
    CConfDataContainer& c = CConfDataContainer::getInstance();
    IVideoDevice* device = c.GetVideoDevice(0);
    if (device == nullptr) return;
    const int32_t count = c.GetVideoDevCount();
    for (int32_t index = 0; index < count; ++index) {
        VideoChannel channel;
        channel.nCapDevIndex = 0;
        channel.nOperation = 1;
        channel.bID = static_cast<uint8_t>(index);
        channel.bState = 0;
        channel.bHasVideo = bAlwaysHasVideo || c.SetVideoDeviceParam(static_cast<uint8_t>(index)) ? 1 : 0;
        channel.bRecvVideo = 0;
        if (!client.bUseVirtualChannel) {
            wchar_t wide[kDeviceNameChars + 1] = {};
            if (SUCCEEDED(device->GetCapDeviceInfo(index, wide, kDeviceNameChars))) {
                char narrow[kDeviceNameChars + 1] = {};
                if (WBASELIB::ConvertUnicodeToUtf8(wide, narrow, kDeviceNameChars) > 0) channel.strName = narrow;
            }
        }
        local.vclMgr.AddChannel(channel);
    }
    DesktopLogPrint(2, "Finished initialize video device.\n");
}

// ---- module results ----

int CStartupRoomAction::GetLoginModuleCount() const {
    return __builtin_popcount(m_pendingModules & m_awaitedModules);
}

bool CStartupRoomAction::TakeModuleResult(int nModule, int nResult) {
    const uint32_t bit = ModuleBit(nModule);
    if ((m_pendingModules & bit) == 0) {
        DesktopLogPrint(3, "CStartupRoomAction: a log-in result %d of module %d, which is awaited by nobody, ignored.\n",
                        nResult, nModule);
        return false;
    }
    m_pendingModules &= ~bit;
    return true;
}

void CStartupRoomAction::OnAVMPLoginResult(int nResult) {
    if (!TakeModuleResult(STARTUP_MODULE_MEDIA, nResult)) return;
    CConfDataContainer::getInstance().GetStepResultCollect().StepComplete(meetingcore::STEP_MEDIA, nResult);
    DesktopLogPrint(2, "CStartupRoomAction::OnAVMPLoginResult Result:%d, LoginModuleCount:%d.\n", nResult,
                    GetLoginModuleCount());
    if (nResult != 0) {
        if (m_pNotify != nullptr) m_pNotify->OnModuleLoginFailed(STARTUP_MODULE_MEDIA, nResult);
    } else {
        CConfDataContainer::getInstance().InitAudioSource();
    }
    m_nAVMPResult = nResult;
    OnInitCompleteNotifyServer();
}

void CStartupRoomAction::OnFileServerLoginResult(int nResult) {
    if (!TakeModuleResult(STARTUP_MODULE_FILE, nResult)) return;
    CConfDataContainer::getInstance().GetStepResultCollect().StepComplete(meetingcore::STEP_FILE_MGR, nResult);
    DesktopLogPrint(2, "CStartupRoomAction::OnFileServerLoginResult Result:%d, LoginModuleCount:%d.\n", nResult,
                    GetLoginModuleCount());
    if (nResult != 0) {
        if (IFileManager* files = CConfDataContainer::getInstance().GetFileManager()) files->Logout();
        if (m_pNotify != nullptr) m_pNotify->OnModuleLoginFailed(STARTUP_MODULE_FILE, nResult);
    }
    m_nFileServerResult = nResult;
    OnInitCompleteNotifyServer();
}

void CStartupRoomAction::OnJoinMeetingResult(int nResult) {
    if (!TakeModuleResult(STARTUP_MODULE_JOIN, nResult)) return;
    DesktopLogPrint(2, "CStartupRoomAction::OnJoinMeetingResult Result:%d, LoginModuleCount:%d.\n", nResult,
                    GetLoginModuleCount());
    if (nResult != 0) {
        if (m_pNotify != nullptr) m_pNotify->OnModuleLoginFailed(STARTUP_MODULE_JOIN, nResult);
    } else {
        CConfDataContainer::getInstance().InitAudioSource();
    }
    m_nJoinMeetingResult = nResult;
    OnInitCompleteNotifyServer();
}

void CStartupRoomAction::OnRolePermissionRep(const RoleInfoListPtr& roles, const RolePermissionMapPtr& permissions) {
    DesktopLogPrint(2, "CStartupRoomAction::OnRolePermissionRep wasLogined: %d, loginCount: %d.\n", m_bWasLogined,
                    GetLoginModuleCount());
    if (!OnRoomSession()) return;
    m_bRolePermissionReceived = true;
    CConfDataContainer::getInstance().InitRolePermission(roles, permissions);
    if (m_bWasLogined) OnInitCompleteNotifyServer();
}

void CStartupRoomAction::OnTranslateRep(const TranslateInfoMapPtr& translators, bool bEnd) {
    DesktopLogPrint(2, "CStartupRoomAction::OnTranslateRep wasLogined: %d, loginCount: %d.\n", m_bWasLogined,
                    GetLoginModuleCount());
    if (!OnRoomSession()) return;
    if (translators) CConfDataContainer::getInstance().InitTranslate(*translators, bEnd);
}

void CStartupRoomAction::OnRoomLockedWaiting() {
    if (OnRoomSession()) NotifyState(STARTUP_ROOM_LOCKED_WAITING);
}

void CStartupRoomAction::OnUserEnterGroupRoomRep(uint32_t, const GroupRoomInfo& room, uint8_t) {
    if (!OnRoomSession()) return;
    m_bEnteredGroupRoom = true;
    m_dwGroupRoomID = room.dwRoomID;
    CConfDataContainer::getInstance().UpdateGroupRoomInfo(room);
}

void CStartupRoomAction::ReportResult(int nResult) {
    if (m_bResultReported || m_pNotify == nullptr) return;
    m_bResultReported = true;
    DesktopLogPrint(2, "Finished to startup room.\n");
    m_pNotify->OnActionResult(nResult);
}

void CStartupRoomAction::OnInitCompleteNotifyServer() {
    DesktopLogPrint(2, "CStartupRoomAction::OnInitCompleteNotifyServer :%d.\n", GetLoginModuleCount());
    if (GetLoginModuleCount() != 0 || CConfDataContainer::getInstance().GetMainSessionID() == 0 || m_pNotify == nullptr) return;
    if (!m_bRolePermissionReceived) {
        DesktopLogPrint(2, "CStartupRoomAction::OnInitCompleteNotifyServer wait with role permission .\n");
        return;
    }
    const bool failed = m_nFileServerResult != 0 || m_nAVMPResult != 0 || m_nJoinMeetingResult != 0;
    ReportResult(failed ? kModuleLoginFailed : 0);
}

void CStartupRoomAction::OnLoginFailed(int nResult) {
    DesktopLogPrint(3, "CStartupRoomAction::OnLoginFailed Result:%d.\n", nResult);
    CConfDataContainer& c = CConfDataContainer::getInstance();
    c.CloseMainSession();
    if (nResult == kRoomPasswordNeeded) {
        if (m_pNotify != nullptr) m_pNotify->InputRoomPassword(0);
        return;
    }
    LoginParam login;
    c.GetLoginInfoFromCache(&login);
    login.strRoomPassword.clear();
    c.SetLoginInfoToCache(login);
    if (const uint16_t session = c.GetLoginSessionID(); session != 0) {
        const RoomInfo& room = c.GetCurrentRoomInfo();
        c.GetMsgProcessor().SetSessionID(session);
        c.GetMsgProcessor().WriteFrontRoomLoginOutReq(room.strRoomNodeID.c_str(), room.dwRoomID);
        c.CloseLoginSession();
    }
    if (m_pNotify != nullptr) m_pNotify->OnActionResult(nResult);
}

// ---- session events ----

void CStartupRoomAction::OnSessionCreated(uint16_t wSessionID) {
    DesktopLogPrint(2, "CStartupRoomAction::OnSessionCreated D:%ld, m_startupMode:%d .\n", static_cast<long>(wSessionID),
                    static_cast<int>(m_startupMode));
    CConfDataContainer& c = CConfDataContainer::getInstance();
    if (wSessionID == 0) return;
    if (wSessionID == c.GetMainSessionID()) {
        CConfDataContainer::getInstance().GetStepResultCollect().StepComplete(meetingcore::STEP_MEETING_CONNECT, 0);
        DesktopLogPrint(2, "CStartupRoomAction::OnSessionCreated GetMainSessionID.\n");
        NotifyState(STARTUP_MAIN_SESSION_CREATED);
        LoginMeetingRoom();
    } else if (wSessionID == c.GetLoginSessionID()) {
        CConfDataContainer::getInstance().GetStepResultCollect().StepComplete(meetingcore::STEP_FRONT_CONNECT, 0);
        if (m_startupMode & SS_VERIFYUSER)
            LoginFrontUser();
        else if (m_startupMode & SS_VERIFYROOM)
            LoginFrontRoom();
    }
}

void CStartupRoomAction::OnSessionCreateFailed(uint16_t wSessionID) {
    DesktopLogPrint(3, "OnSessionCreateFailed :wSessionID:%ld .\n", static_cast<long>(wSessionID));
    CConfDataContainer& c = CConfDataContainer::getInstance();
    const bool login = wSessionID != 0 && wSessionID == c.GetLoginSessionID();
    // A failure of a session that is no longer the login or main session changes nothing.
    if (wSessionID != 0 && !login && wSessionID != c.GetMainSessionID()) return;
    CConfDataContainer::getInstance().GetStepResultCollect().StepComplete(login ? meetingcore::STEP_FRONT_CONNECT : meetingcore::STEP_MEETING_CONNECT, -1);
    c.ExitRoom();
    if (m_pNotify != nullptr) m_pNotify->OnSessionCreateFailed();
}

void CStartupRoomAction::OnSessionClosed(uint16_t wSessionID) {
    DesktopLogPrint(3, "OnSessionClosed :wSessionID:%ld .\n", static_cast<long>(wSessionID));
    if (m_pProcessor == nullptr || wSessionID == 0 || wSessionID != m_pProcessor->GetSessionID()) return;
    ReleaseProcessor(m_pProcessor, this);
    m_bAwaitingFrontUser = m_bAwaitingFrontRoom = m_bAwaitingRoomLogin = false;
    CConfDataContainer::getInstance().ExitRoom();
    if (m_pNotify != nullptr) m_pNotify->OnSessionClosed();
}
