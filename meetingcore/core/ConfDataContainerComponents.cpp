// The data container's components: creation, log-in, screen sharing, the meeting tunnel and
// their release (see ConfDataContainer.h).
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>

#include "ZODudu/DavEduzo/IVncMP.h"
#include "ZODudu/WAVDevice/IAudioDevice.h"
#include "ZODudu/WAVDevice/IVideoRenderManager.h"
#include "ZODudu/wmultiavmp/IMultiAVMP.h"
#include "ZODudu/wmultiavmp/zbp_port/IZbpConnection.h"
#include "clientcommon/WebRequest/WebRequest.h"
#include "filemanager/IFileManager.h"
#include "framecore/base/WTextConv.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "meetingcore/core/AvDataContainer.h"
#include "meetingcore/core/AvDeviceManager.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "meetingcore/core/PointerReleaseUtil.h"
#include "meetingcore/core/VideoParamUtil.h"
#include "meetingcore/protocol/CommonMsgHandler.h"
#include "meetingcore/protocol/MsgMgr.h"
#include "meetingcore/records/DesktopLog.h"
#include "multiwhiteboard/IWMultiWhiteBoard.h"
#include "platform/MainLoop.h"

namespace {

// Media kinds and ids of the media component.
constexpr uint8_t kKindScreen = 0;
constexpr uint8_t kKindAudio = 1;
constexpr uint8_t kKindVideo = 2;
constexpr char kScreenMediaID[] = "0";
constexpr char kScreenAudioID[] = "253";
constexpr uint32_t kScreenAudioNumber = 253;
constexpr char kMediaShareID[] = "240";
// A terminal of this type has a media component without audio or video.
constexpr int32_t kTerminalNeedsMedia = 6;
// Whiteboard access: everything (presenter), saving boards, annotating.
constexpr uint32_t kWBAccessAll = 0xFFFF;
constexpr uint32_t kWBAccessSave = 4;
constexpr uint32_t kWBAccessMark = 1;
constexpr int kAddRenderTries = 3;
// Longest user name handed to the file server, in characters.
constexpr int kMaxFileUserName = 256;

std::string Dec(uint32_t value) { return std::to_string(value); }

std::string DataFolder(CConfConfig* config) {
    std::string folder;
    if (config != nullptr)
        config->GetConfigDataFolder(folder);
    return folder;
}

}  // namespace

template <typename T>
void CConfDataContainer::Drop(T*& p) {
    if (p != nullptr) {
        p->Release();
        p = nullptr;
    }
}

template <typename T>
T* CConfDataContainer::Make(const _GUID& clsid, const _GUID& iid) {
    if (m_pFactory == nullptr)
        return nullptr;
    T* made = nullptr;
    const HRESULT hr = m_pFactory->CreateComponent(clsid, iid, nullptr, reinterpret_cast<void**>(&made));
    if (FAILED(hr) || made == nullptr) {
        if (made != nullptr)
            made->Release();
        return nullptr;
    }
    return made;
}

namespace {
// The waiting join's mark once it has timed out: what the tunnel says until the next join or
// leave answers nothing any more (a late answer after the time-out's failure would be a second,
// contrary result).
constexpr uint32_t kTimedOutJoin = UINT32_MAX;
}  // namespace

void MeetingTunnelNotify::OnTunnelStateChanged(onlinemanager::ErrCode code) {
    uint32_t awaited = m_awaitedJoin.load();
    while (awaited != kTimedOutJoin && !m_awaitedJoin.compare_exchange_weak(awaited, 0)) {
    }
    if (awaited == kTimedOutJoin) return;
    CommonMsgHandler::OnMsgCallback(MSGMGR_JOIN_MEETING, static_cast<uint64_t>(static_cast<int64_t>(code)), 0, 0, 0);
}

uint32_t MeetingTunnelNotify::AwaitJoin() {
    uint32_t ticket = 0;
    while (ticket == 0 || ticket == kTimedOutJoin) ticket = m_lastTicket.fetch_add(1) + 1;
    m_awaitedJoin.store(ticket);
    return ticket;
}

bool MeetingTunnelNotify::TakeUnansweredJoin(uint32_t ticket) {
    return ticket != 0 && ticket != kTimedOutJoin && m_awaitedJoin.compare_exchange_strong(ticket, kTimedOutJoin);
}

// ---- web request and online manager ----

int CConfDataContainer::InitWebRequestComponent() {
    webrequest::IWebRequest* web = Make<webrequest::IWebRequest>(webrequest::CLSID_WebRequest, webrequest::IID_IWebRequest);
    if (web == nullptr)
        return 0;
    Drop(m_pWebRequest);
    m_pWebRequest = web;
    m_pWebRequest->Initialize(nullptr);
    DesktopLogPrint(2, "Init WebRequest Component Success.\n");
    return 1;
}

int CConfDataContainer::InitOnlineManagerComponent() {
    DesktopLogPrint(2, "InitOnlineManagerComponent. 1 \n");
    if (m_pOnlineManager != nullptr || m_pFactory == nullptr)
        return 0;
    DesktopLogPrint(2, "InitOnlineManagerComponent. 2 \n");
    onlinemanager::IOnlineManager* online =
        Make<onlinemanager::IOnlineManager>(onlinemanager::CLSID_OnlineManager, onlinemanager::IID_OnlineManager);
    if (online == nullptr)
        return 0;
    if (online->Initialize(m_pWebRequest) == 0) {
        m_pOnlineManager = online;
        return 1;
    }
    DesktopLogPrint(4, "InitOnlineManagerComponent. 3 \n");
    online->Destroy();
    online->Release();
    return 0;
}

// ---- room components ----

int CConfDataContainer::CreateComponent() {
    DesktopLogPrint(2, "%s()\n", "CreateComponent");
    ClientConfig client;
    m_pConfig->ReadClientConfig(client);
    CAvDeviceManager::GetInstance().CreateAudioComponent();
    CreateVideoComponent(client);
    CreateAVMPComponent(client);
    SysParam sys;
    m_pConfig->ReadSysParam(sys);
    m_userManager.SetShowUserTree(sys.bShowDept != 0);
    m_mainRoomUserManager.SetShowUserTree(sys.bShowDept != 0);
    DesktopLogPrint(2, "Finished to create component.\n");
    return 1;
}

int CConfDataContainer::CreateVideoComponent(const ClientConfig& config) {
    DesktopLogPrint(2, "%s()\n", "CreateVideoComponent");
    DesktopLogPrint(2, "Creating video device.\n");
    if (!config.config.bEnableVideo)
        return 0;
    AVParam av;
    m_pConfig->ReadAVParam(av);
    CAvDeviceManager::GetInstance().CreateVideoComponent();
    Drop(m_pVideoRenderManager);
    m_pVideoRenderManager = Make<IVideoRenderManager>(CLSID_VideoRenderManager, IID_IVideoRenderManager);
    if (m_pVideoRenderManager == nullptr)
        DesktopLogPrint(4, "Create Remote VideoRenderManager Failed.\n");
    Drop(m_pVNCRenderManager);
    m_pVNCRenderManager = Make<IVideoRenderManager>(CLSID_VNCRenderManager, IID_IVNCRenderManager);
    if (m_pVNCRenderManager == nullptr) {
        DesktopLogPrint(4, "Create Remote VNCRenderManager Failed.\n");
        return 0;
    }
    return 1;
}

int CConfDataContainer::CreateAVMPComponent(const ClientConfig& config) {
    DesktopLogPrint(2, "%s()\n", "CreateAVMPComponent");
    DesktopLogPrint(2, "Initializing multiavmp component.\n");
    if (!config.config.bEnableAudio && !config.config.bEnableVideo && config.TerminalType != kTerminalNeedsMedia)
        return 0;
    if (m_pMultiAVMP != nullptr) {
        m_pMultiAVMP->RemoveAllSource();
        SetMultiAVMP(nullptr);
    }
    IMultiAVMP* media = Make<IMultiAVMP>(CLSID_MultiAVMP, IID_IMultiAVMP);
    if (media == nullptr) {
        DesktopLogPrint(4, "Create videomp component failed.\n");
        return 0;
    }
    // The tunnel's signalling connection, narrowed to the connection interface.
    avcore::IZbpConnection* narrowed = nullptr;
    if (m_pOnlineManager != nullptr) {
        IUnknown* connection = nullptr;
        if (SUCCEEDED(m_pOnlineManager->GetZbpConnectionForAVMP(&connection)) && connection != nullptr)
            connection->QueryInterface(avcore::IID_IZbpConnection, reinterpret_cast<void**>(&narrowed));
    }
    const HRESULT hr = media->Initialize(narrowed, CAvDeviceManager::GetInstance().GetAudioDevice(), m_pVideoRenderManager,
                                         m_pVNCRenderManager, nullptr);
    if (narrowed != nullptr)
        narrowed->Release();
    if (FAILED(hr)) {
        DesktopLogPrint(4, "Initialize videomp failed.\n");
        media->Release();
        return 0;
    }
    SetMultiAVMP(media);
    media->Release();
    return 1;
}

int CConfDataContainer::InitAudioSource() {
    ClientConfig client;
    m_pConfig->ReadClientConfig(client);
    CAvDeviceManager::GetInstance().AddVideoSource();
    IAudioDevice* audio = CAvDeviceManager::GetInstance().GetAudioDevice();
    if (audio != nullptr && client.config.bEnableAudio && m_pMultiAVMP != nullptr &&
        FAILED(m_pMultiAVMP->AddSource(kKindAudio, "0", audio))) {
        DesktopLogPrint(4, "add audio device failed.\n");
        return 0;
    }
    return 1;
}

int CConfDataContainer::LoginMediaAVMP(WBASE_NOTIFY*) {
    DesktopLogPrint(2, "CConfDataContainer::LoginMediaAVMP.\n");
    return m_pMultiAVMP != nullptr ? 1 : 0;
}

// ---- files ----

int CConfDataContainer::InitFileComponent() {
    DesktopLogPrint(2, "CConfDataContainer::InitFileComponent.\n");
    ClientConfig client;
    m_pConfig->ReadClientConfig(client);
    Drop(m_pFileManager);
    IFileManager* files = Make<IFileManager>(CLSID_FileManager2, IID_IFileManager);
    if (files == nullptr) {
        DesktopLogPrint(4, "CConfDataContainer::InitFileComponent failed2.\n");
        return 0;
    }
    const std::string cache = DataFolder(m_pConfig.get()) + "~zmf.tmp/";
    if (FAILED(files->Initialize(GetSessionManager(), cache.c_str(), cache.c_str()))) {
        // A file manager that did not initialise never logs in: the room start-up must not
        // wait for its log-in result.
        DesktopLogPrint(4, "CConfDataContainer::InitFileComponent failed.\n");
        files->Release();
        return 0;
    }
    m_pFileManager = files;
    return LoginFileSvr();
}

int CConfDataContainer::LoginFileSvr() {
    DesktopLogPrint(2, "CConfDataContainer::LoginFileSvr.\n");
    ClientConfig client;
    m_pConfig->ReadClientConfig(client);
    if (m_pFileManager == nullptr) {
        DesktopLogPrint(2, "CConfDataContainer::LoginFileSvr return:%d.\n", 1);
        return 1;
    }
    RoomUserInfo local;
    if (!m_userManager.GetLocalUser(local))
        return 0;
    LoginParam login;
    GetLoginInfoFromCache(&login);
    m_pFileManager->Logout();
    const bool unregistered = login.bLoginWithUnRegister != 0;
    wchar_t name[kMaxFileUserName + 1] = {};
    const std::string& utf8 = unregistered ? login.strLastNickName : login.strLastUserName;
    if (!utf8.empty())
        WBASELIB::ConvertUtf8ToUnicode(utf8.c_str(), name, kMaxFileUserName);
    name[kMaxFileUserName] = 0;
    const HRESULT hr = m_pFileManager->Login(
        m_curSrv.wFileSrvAppID, m_curSrv.strFileSrvAddr.c_str(), m_curRoom.strRoomNodeID.c_str(),
        static_cast<uint32_t>(client.TerminalType), m_curRoom.dwRoomID,
        unregistered ? 0u : static_cast<uint32_t>(login.nUserLoginType), m_localDomain.strLocalNodeID.c_str(), name,
        login.strUserPassword.c_str(), login.strRoomPassword.c_str(), login.token.c_str(), &m_fileNotifyDispatcher);
    const int result = SUCCEEDED(hr) ? 1 : 0;
    DesktopLogPrint(2, "CConfDataContainer::LoginFileSvr return:%d.\n", result);
    return result;
}

// ---- whiteboard ----

int CConfDataContainer::InitWBComponent() {
    DesktopLogPrint(2, "CConfDataContainer::InitWBComponent.\n");
    ClientConfig client;
    m_pConfig->ReadClientConfig(client);
    if (m_pFactory == nullptr || m_pFileManager == nullptr || !client.config.bEnableWB)
        return 1;
    Drop(m_pWhiteBoard);
    m_pWhiteBoard = Make<multiwhiteboard::IWMultiWhiteBoard>(multiwhiteboard::CLSID_WMultiWhiteBoard,
                                                             multiwhiteboard::IID_IWMultiWhiteBoard);
    ++m_wbSerial;
    if (m_pWhiteBoard == nullptr) {
        DesktopLogPrint(4, "Create MultiWhiteBoard Component Failed.\n");
        return 0;
    }
    DesktopLogPrint(2, "Create MultiWhiteBoard Component success.\n");
    return LoadWBComponent(DataFolder(m_pConfig.get())) ? 1 : 0;
}

bool CConfDataContainer::LoadWBComponent(const std::string& folder) {
    if (m_pWhiteBoard == nullptr)
        return false;
    m_strWBFolder = folder + "~zmwb.tmp/";
    if (m_pWhiteBoard->Initialize(GetSessionManager(), m_pFileManager) != 0) {
        DesktopLogPrint(4, "Initialize MultiWhiteBoard Failed.\n");
        return false;
    }
    // A helper of an earlier room lets go of that room's whiteboard.
    Drop(m_pWBGraphicsHelper);
    m_pWBGraphicsHelper = Make<multiwhiteboard::IMultiWBGraphicsHelper>(multiwhiteboard::CLSID_MultiWBGraphicsHelper,
                                                                        multiwhiteboard::IID_IMultiWBGraphicsHelper);
    if (m_pWBGraphicsHelper == nullptr) {
        DesktopLogPrint(4, "Create MultiWBGraphicsHelper Component Failed.\n");
        return false;
    }
    m_pWBGraphicsHelper->Initialize(m_pWhiteBoard);
    DocShareParam doc;
    m_pConfig->ReadDocShareParam(doc);
    m_pWhiteBoard->SetDefaultConvertDocOutType(doc.nOutType);
    return true;
}

multiwhiteboard::IWMultiWhiteBoard* CConfDataContainer::CreateWhiteBoard(
    multiwhiteboard::IMultiWhiteBoardNotify* pNotify) {
    if (pNotify == nullptr || m_pWhiteBoard == nullptr)
        return m_pWhiteBoard;
    RoomUserInfo local;
    m_userManager.GetLocalUser(local);
    m_pWhiteBoard->Destroy();
    const std::string folder = DataFolder(m_pConfig.get());
    // The whiteboard answers 1 for a failure, not a negative code.
    if (m_pWhiteBoard->Create(multiwhiteboard::WB_OPENMODE_NETSHARE, &m_curSrv.guidWBDoc, local.dwUserID,
                              m_curSrv.dwWBDocCheckCode, m_curSrv.wWBDocAppID, m_curSrv.strWBDocAddr.c_str(),
                              folder.c_str(), pNotify) != 0) {
        DesktopLogPrint(4, "Create WhiteBoard Failed.\n");
        return nullptr;
    }
    UpdateWBAccessMode();
    return m_pWhiteBoard;
}

void CConfDataContainer::UpdateWBAccessMode() {
    if (m_pWhiteBoard == nullptr)
        return;
    RoomUserInfo local;
    m_userManager.GetLocalUser(local);
    uint32_t mode = kWBAccessAll;
    if (local.bDataState != 2) {
        mode = (local.bUserRight == 3 || m_curRoom.bEnableSaveWB != 0) ? kWBAccessSave : 0;
        if (local.bWBMarkState == 2)
            mode += kWBAccessMark;
    }
    m_pWhiteBoard->SetAccessMode(mode);
}

// ---- meeting tunnel ----

bool CConfDataContainer::UpdateMeetingOnlineStatus(bool inMeeting) {
    DesktopLogPrint(2, "CConfDataContainer::UpdateMeetingOnlineStatus inMeeting:%d.\n", inMeeting ? 1 : 0);
    EndMeetingJoinWait();
    if (m_pOnlineManager == nullptr)
        return false;
    if (!inMeeting) {
        const int32_t joined = m_tunnel_type;
        m_tunnel_type = 0;
        return LeaveMeetingTunnel(joined);
    }
    bool login = false;
    bool share = false;
    m_configChannel.GetBool("zbp.login.enable", &login);
    m_configChannel.GetBool("zbp.ss.enable", &share);
    const int32_t joined = m_tunnel_type;
    m_tunnel_type = (login && share && m_curSrv.bSupportZBP != 0) ? onlinemanager::kTunnelPlatform
                                                                 : onlinemanager::kTunnelGateway;
    // A room entered over the other tunnel (a group room on other servers): the first one is
    // left, or its join results would keep reaching the room.
    if (joined != 0 && joined != m_tunnel_type)
        LeaveMeetingTunnel(joined);
    onlinemanager::IMeetingTunnel* tunnel = nullptr;
    m_pOnlineManager->GetMeetingTunnel(static_cast<onlinemanager::TunnelType>(m_tunnel_type), &tunnel);
    if (tunnel == nullptr) {
        DesktopLogPrint(4, "CConfDataContainer::UpdateMeetingOnlineStatus meetingTunnel is null.\n");
        m_tunnel_type = 0;
        return false;
    }
    tunnel->AddNotify(&m_tunnelNotify);
    onlinemanager::JoinData data;
    data.guidMeeting = m_curSrv.guidAV;
    if (m_tunnel_type == onlinemanager::kTunnelGateway) {
        data.dwUserID = m_curRoom.dwRoomUserID;
        data.dwCheckCode = m_curSrv.dwAVCheckCode;
        data.wAppID = m_curSrv.wAVAppID;
        if (!m_curSrv.strAVAddr.empty())
            data.strSrvAddr = m_curSrv.strAVAddr;
    }
    // Waiting before the request goes out: its result may come before JoinMeeting returns.
    const uint32_t ticket = m_tunnelNotify.AwaitJoin();
    if (!tunnel->JoinMeeting(data)) {
        m_tunnelNotify.ForgetJoin();
        return false;
    }
    ArmMeetingJoinTimeout(ticket);
    return true;
}

void CConfDataContainer::ArmMeetingJoinTimeout(uint32_t ticket) {
    m_joinLoop = zmplatform::MainLoop::Main();
    m_joinTimer = m_joinLoop.PostDelayed(kMeetingJoinTimeoutMs, [this, ticket] {
        m_joinTimer = 0;
        OnMeetingJoinTimedOut(ticket);
    });
}

void CConfDataContainer::EndMeetingJoinWait() {
    m_tunnelNotify.ForgetJoin();
    if (m_joinTimer != 0)
        m_joinLoop.CancelTimer(m_joinTimer);
    m_joinTimer = 0;
    m_joinLoop = zmplatform::LoopRef();
}

void CConfDataContainer::OnMeetingJoinTimedOut(uint32_t ticket) {
    // Answered meanwhile (its result is on its way to the main thread), or left: nothing to do.
    if (!m_tunnelNotify.TakeUnansweredJoin(ticket))
        return;
    DesktopLogPrint(4, "CConfDataContainer::UpdateMeetingOnlineStatus join meeting timeout, tunnel:%d.\n",
                    static_cast<int>(m_tunnel_type));
    // The tunnel stops trying, so that no late answer reaches the room; the type stays, the
    // room's exit leaves it again.
    LeaveMeetingTunnel(m_tunnel_type);
    CommonMsgHandler::OnMsgCallback(MSGMGR_JOIN_MEETING,
                                    static_cast<uint64_t>(static_cast<int64_t>(onlinemanager::kErrNotOnline)), 0, 0, 0);
}

bool CConfDataContainer::LeaveMeetingTunnel(int32_t type) {
    onlinemanager::IMeetingTunnel* tunnel = nullptr;
    if (type != 0 && m_pOnlineManager != nullptr)
        m_pOnlineManager->GetMeetingTunnel(static_cast<onlinemanager::TunnelType>(type), &tunnel);
    if (tunnel == nullptr) {
        DesktopLogPrint(4, "CConfDataContainer::UpdateMeetingOnlineStatus meetingTunnel is null.\n");
        return false;
    }
    tunnel->RmvNotify(&m_tunnelNotify);
    return tunnel->LeaveMeeting();
}

bool CConfDataContainer::IsSupportZbp() {
    DesktopLogPrint(2, "current m_tunnel_type -> %d ", m_tunnel_type);
    return m_tunnel_type == onlinemanager::kTunnelPlatform;
}

// ---- screen sharing ----

IVncHostMP* CConfDataContainer::StartVncHostEx(VNCHostConfig* pConfig, WBASE_NOTIFY* pNotify) {
    if (m_pVncHost != nullptr)
        StopVncHost();
    IVncHostMP* host = Make<IVncHostMP>(CLSID_VncHostMP, IID_IVncHostMP);
    if (host == nullptr) {
        DesktopLogPrint(4, "Create VncHostMP Component Failed.\n");
        return nullptr;
    }
    m_pHostAudioDevice = CAvDeviceManager::GetInstance().GetAudioDevice();
    host->Initialize(GetSessionManager(), pNotify, m_pMultiAVMP, m_pHostAudioDevice);
    DesktopLogPrint(2, "current m_tunnel_type -> %d ", m_tunnel_type);
    if (m_tunnel_type == onlinemanager::kTunnelPlatform) {
        DesktopLogPrint(2, "zbp : support zbp and StartHostZbp");
        if (m_pMultiAVMP != nullptr)
            m_pMultiAVMP->AddSource2(kKindScreen, kScreenMediaID, host, 0);
        host->StartHostZbp(pConfig);
    } else {
        host->StartHost(m_curSrv.guidVNC, GetLocalUserID(), m_curSrv.dwVNCCheckCode, m_curSrv.wVNCAppID,
                        m_curSrv.strVNCAddr.c_str(), pConfig);
    }
    m_pVncHost = host;
    return host;
}

void CConfDataContainer::StopVncHost() {
    if (m_pVncHost == nullptr)
        return;
    if (m_pMultiAVMP != nullptr)
        m_pMultiAVMP->RemoveSource(kKindScreen, kScreenMediaID);
    m_pVncHost->StopHost();
    Drop(m_pVncHost);
    m_pHostAudioDevice = nullptr;
}

IVncViewMP* CConfDataContainer::StartVncViewEx(uint32_t dwUserID, VNCViewConfig_S* pConfig, WBASE_NOTIFY* pNotify) {
    StopVncView();
    ClientConfig client;
    m_pConfig->ReadClientConfig(client);
    m_dwVncViewUserID = dwUserID;
    DesktopLogPrint(2, "current m_tunnel_type -> %d ", m_tunnel_type);
    if (m_tunnel_type == onlinemanager::kTunnelPlatform) {
        DesktopLogPrint(2, "zbp : support zbp StartVncViewEx\n");
        if (m_pVNCRenderManager == nullptr || m_pMultiAVMP == nullptr || !client.config.bEnableApp ||
            pConfig == nullptr)
            return nullptr;
        // The render manager may keep the record's address: it stays with the container.
        m_vncRenderNotify = pNotify != nullptr ? *pNotify : WBASE_NOTIFY{};
        uint32_t renderID = 0;
        bool added = false;
        for (int attempt = 0; attempt < kAddRenderTries && !added; ++attempt) {
            renderID = 0;
            if (SUCCEEDED(m_pVNCRenderManager->AddRender2(pConfig->hWndParent, &m_vncRenderNotify, &renderID,
                                                          pConfig))) {
                DesktopLogPrint(2, "zbp : StartVncView AddRender2 Success. renderId :%d \n", static_cast<int>(renderID));
                added = true;
            } else {
                DesktopLogPrint(4, "zbp : StartVncView AddRender2 Failed: tryCount %d.\n", attempt);
            }
        }
        if (!added) {
            DesktopLogPrint(4, "AddRender fails three times, interrupts receiving screen sharing %d.\n",
                            static_cast<int>(dwUserID));
            return nullptr;
        }
        m_dwVncRenderID = renderID;
        if (SUCCEEDED(m_pMultiAVMP->StartRecvMedia2(Dec(dwUserID).c_str(), kKindScreen, kScreenMediaID, renderID, 0)))
            DesktopLogPrint(2, "zbp : StartVncView StartRecvMedia2 Success. user:%d \n", static_cast<int>(dwUserID));
        return nullptr;
    }
    DesktopLogPrint(2, "CConfDataContainer::StartVncViewEx user:%d.\n", static_cast<int>(dwUserID));
    if (m_pFactory == nullptr || !client.config.bEnableApp)
        return nullptr;
    return OpenOwnViewer(dwUserID, pNotify, pConfig);
}

IVncViewMP* CConfDataContainer::OpenOwnViewer(uint32_t dwUserID, const WBASE_NOTIFY* pNotify,
                                              const VNCViewConfig_S* pConfig) {
    IVncViewMP* view = Make<IVncViewMP>(CLSID_VncViewMP, IID_IVncViewMP);
    if (view == nullptr) {
        DesktopLogPrint(4, "Create VncViewMP Component Failed.\n");
        return nullptr;
    }
    if (FAILED(view->Initialize(GetSessionManager(), pNotify))) {
        DesktopLogPrint(4, "Initialize VncViewMP Failed.\n");
        view->Release();
        return nullptr;
    }
    view->StartView(m_curSrv.guidVNC, GetLocalUserID(), dwUserID, m_curSrv.dwVNCCheckCode, m_curSrv.wVNCAppID,
                    m_curSrv.strVNCAddr.c_str(), pConfig);
    m_pVncView = view;
    m_dwVncViewerUserID = dwUserID;
    return view;
}

IVncViewMP* CConfDataContainer::StartVncView(uint32_t dwUserID, uint32_t dwAudioID, VNCViewConfig_S* pConfig) {
    const VNCViewConfig_S shown = pConfig != nullptr ? *pConfig : VNCViewConfig_S{};
    DesktopLogPrint(2, "CConfDataContainer::StartVncView user:%d,audio:%d, pos[%d,%d,%d,%d], zoom:%d..\n",
                    static_cast<int>(dwUserID), static_cast<int>(dwAudioID), shown.rcView[0], shown.rcView[1],
                    shown.rcView[2], shown.rcView[3], shown.nZoomPercent);
    if (m_pVncView != nullptr)
        StopVncView();
    WBASE_NOTIFY notify{};
    if (m_pCommonMsgHandler != nullptr)
        m_pCommonMsgHandler->GetVNCViewNotify(notify);
    IVncViewMP* view = OpenOwnViewer(dwUserID, &notify, pConfig);
    if (view == nullptr)
        return nullptr;
    IAudioDevice* audio = CAvDeviceManager::GetInstance().GetAudioDevice();
    if (dwAudioID != 0 && audio != nullptr && m_pMultiAVMP != nullptr) {
        m_dwVncViewUserID = dwUserID;
        m_dwVncAudioSource = audio->AddSource(AUDIO_SOURCE_ENCODED, nullptr);
        m_pMultiAVMP->StartRecvMedia(Dec(dwUserID).c_str(), kKindAudio, Dec(dwAudioID).c_str(), m_dwVncAudioSource);
    }
    return view;
}

void CConfDataContainer::OnVNCViewChangeNotify(uint32_t dwUserID, const VNCViewConfig_S* pConfig, uint16_t kind) {
    if (kind != VNC_EVENT_VIEWER_BADDATA || pConfig == nullptr)
        return;
    // The event may have waited on the main loop while the view stopped or moved to another
    // user: only the running viewer restarts.
    if (m_pVncView == nullptr || m_dwVncViewerUserID != dwUserID)
        return;
    VNCViewConfig_S copy = *pConfig;
    StopVncView();
    StartVncView(dwUserID, kScreenAudioNumber, &copy);
}

namespace {

// Stops and releases a viewer handed over as IUnknown (on the deferred-release thread).
void StopAndReleaseViewer(IUnknown* p) {
    IVncViewMP* view = nullptr;
    if (SUCCEEDED(p->QueryInterface(IID_IVncViewMP, reinterpret_cast<void**>(&view))) && view != nullptr) {
        view->StopView();
        view->Release();
    }
    p->Release();
}

}  // namespace

void CConfDataContainer::StopVncView() {
    DesktopLogPrint(2, "current m_tunnel_type -> %d ", m_tunnel_type);
    const std::string user = Dec(m_dwVncViewUserID);
    if (m_tunnel_type == onlinemanager::kTunnelPlatform) {
        if (m_dwVncViewUserID != 0 && m_pMultiAVMP != nullptr) {
            m_pMultiAVMP->StopRecvMedia(user.c_str(), kKindScreen, kScreenMediaID);
            m_pMultiAVMP->StopRecvMedia(user.c_str(), kKindAudio, kScreenAudioID);
        }
        DesktopLogPrint(2, "zbp : StopVncView");
        if (m_pVNCRenderManager != nullptr && m_dwVncRenderID != 0)
            m_pVNCRenderManager->RemoveRender(m_dwVncRenderID);
        m_dwVncRenderID = 0;
    } else {
        DesktopLogPrint(2, "CConfDataContainer::StopVncView\n");
        if (m_pVncView != nullptr && m_dwVncViewUserID != 0 && m_pMultiAVMP != nullptr)
            m_pMultiAVMP->StopRecvMedia(user.c_str(), kKindAudio, kScreenAudioID);
    }
    if (m_pVncView != nullptr) {
        VNCViewConfig_S config;
        if (SUCCEEDED(m_pVncView->GetConfig(&config))) {
            std::fill(std::begin(config.rcView), std::end(config.rcView), 0);
            m_pVncView->SetConfig(&config);
        }
        IVncViewMP* view = m_pVncView;
        m_pVncView = nullptr;
        m_dwVncViewerUserID = 0;
        PointerReleaseUtil* later = PointerReleaseUtil::GetInstance();
        if (later == nullptr || !later->Check() || !later->ReleaseComoponentPointerLater(view, StopAndReleaseViewer))
            StopAndReleaseViewer(view);
    }
    // The mixer source of the viewed user's screen audio goes with the view.
    if (m_dwVncAudioSource != 0) {
        if (IAudioDevice* audio = CAvDeviceManager::GetInstance().GetAudioDevice())
            audio->RemoveSource(m_dwVncAudioSource);
        m_dwVncAudioSource = 0;
    }
    m_dwVncViewUserID = 0;
}

// ---- media share ----

void CConfDataContainer::SetMediaShareSource(IMediaShareSource* pSource, uint16_t state) {
    if (pSource != nullptr)
        pSource->AddRef();
    Drop(m_pMediaShareSource);
    m_pMediaShareSource = pSource;
    m_wMediaShareState = pSource != nullptr ? state : 0;
}

void CConfDataContainer::StopMediaShare() {
    if (m_pMediaShareSource == nullptr)
        return;
    if (m_pMultiAVMP != nullptr) {
        m_pMultiAVMP->RemoveSource(kKindVideo, kMediaShareID);
        m_pMultiAVMP->RemoveSource(kKindAudio, kMediaShareID);
    }
    if (const uint16_t main = GetMainSessionID(); main != 0) {
        m_msgProcessor.SetSessionID(main);
        m_msgProcessor.WriteUserMediaShare(GetLocalUserID(), 0, 0, 0);
    }
    m_pMediaShareSource->Stop();
    Drop(m_pMediaShareSource);
    m_wMediaShareState = 0;
}

// ---- teardown ----

void CConfDataContainer::DestroyComponent() {
    DesktopLogPrint(2, "%s()\n", "DestroyComponent");
    StopVncView();
    StopMediaShare();
    CAvDeviceManager::GetInstance().ReleaseAudioComponent();
    if (m_pMultiAVMP != nullptr) {
        m_pMultiAVMP->RemoveAllSource();
        SetMultiAVMP(nullptr);
    }
    Drop(m_pVideoRenderManager);
    Drop(m_pVNCRenderManager);
    CAvDeviceManager::GetInstance().ReleaseVideoComponent();
    if (m_pFileManager != nullptr) {
        m_pFileManager->Logout();
        Drop(m_pFileManager);
    }
    if (m_pWhiteBoard != nullptr) {
        m_pWhiteBoard->Destroy();
        Drop(m_pWhiteBoard);
        ++m_wbSerial;
    }
}

void CConfDataContainer::ReleaseOnlineManagerComponent() {
    // Its tunnels go with it: a join waiting on one of them is never answered now.
    EndMeetingJoinWait();
    if (m_pOnlineManager == nullptr) return;
    m_pOnlineManager->Destroy();
    Drop(m_pOnlineManager);
}

void CConfDataContainer::ReleaseServiceComponents() {
    StopVncHost();
    Drop(m_pWBGraphicsHelper);
    ReleaseOnlineManagerComponent();
    if (m_pWebRequest != nullptr) {
        m_pWebRequest->Uninstall();
        Drop(m_pWebRequest);
    }
}

// ---- AV settings ----

IAudioDevice* CConfDataContainer::GetAudioDevice() { return CAvDeviceManager::GetInstance().GetAudioDevice(); }

void CConfDataContainer::UpdateAudioDevice() {
    DesktopLogPrint(2, "CConfDataContainer::UpdateAudioDevice.\n");
    CAvDeviceManager::GetInstance().InitAudioDevice();
    CAvDeviceManager::GetInstance().SetDefaultSpeakerAndMic();
}

bool CConfDataContainer::StartAudioCapture() {
    DesktopLogPrint(2, "CConfDataContainer::StartAudioCapture.\n");
    return CAvDeviceManager::GetInstance().StartAudioCapture();
}

bool CConfDataContainer::StartAudioPlayer() {
    DesktopLogPrint(2, "CConfDataContainer::StartAudioPlayer.\n");
    return CAvDeviceManager::GetInstance().StartAudioPlayer();
}

int CConfDataContainer::UpdateAudioDeviceParam() {
    DesktopLogPrint(2, "CConfDataContainer::UpdateAudioDeviceParam.\n");
    if (!m_pConfig)
        return 0;
    AudioParam param;
    m_pConfig->ReadAudioParam(param);
    CAvDataContainer::GetInstance().SetAudioParam(param, true);
    return 1;
}

bool CConfDataContainer::SetVideoDeviceParam(uint8_t id) { return CAvDeviceManager::GetInstance().SetVideoDeviceParam(id); }

bool CConfDataContainer::StartRecvVideo(uint32_t dwUserID, uint32_t dwRenderID, uint8_t mediaID) {
    if (m_pMultiAVMP == nullptr)
        return false;
    return SUCCEEDED(m_pMultiAVMP->StartRecvMedia(Dec(dwUserID).c_str(), kKindVideo, Dec(mediaID).c_str(), dwRenderID));
}

bool CConfDataContainer::StopRecvVideo(uint32_t dwUserID, uint8_t mediaID) {
    if (m_pMultiAVMP == nullptr)
        return false;
    return SUCCEEDED(m_pMultiAVMP->StopRecvMedia(Dec(dwUserID).c_str(), kKindVideo, Dec(mediaID).c_str()));
}

uint32_t CConfDataContainer::StartRecvUserAudio(uint32_t dwUserID) {
    return CAvDeviceManager::GetInstance().StartRecvUserAudio(dwUserID);
}

uint32_t CConfDataContainer::StopRecvUserAudio(uint32_t dwUserID) {
    return CAvDeviceManager::GetInstance().StopRecvUserAudio(dwUserID);
}

bool CConfDataContainer::ApplyAudioParam(AudioParam* pParam, uint32_t dwUserID) {
    return pParam != nullptr && CAvDeviceManager::GetInstance().ApplyAudioParam(*pParam, dwUserID);
}

bool CConfDataContainer::ApplyVideoParam(VideoParam* pParam, uint32_t dwUserID) {
    if (pParam == nullptr)
        return false;
    ClientConfig client;
    m_pConfig->ReadClientConfig(client);
    VideoParamUtil::ReBuildVideoParam(*pParam, client.bCameraVerticalMode);
    return CAvDeviceManager::GetInstance().ApplyVideoParam(*pParam, dwUserID);
}

bool CConfDataContainer::ApplyRemoteVideoParam(VideoParam* pParam, uint32_t dwUserID) {
    if (pParam == nullptr)
        return false;
    ClientConfig client;
    m_pConfig->ReadClientConfig(client);
    VideoParamUtil::ReBuildVideoParam(*pParam, client.bCameraVerticalMode);
    return CAvDeviceManager::GetInstance().ApplyRemoteVideoParam(*pParam, dwUserID);
}

void CConfDataContainer::EnableVideoDevices(bool enable) { CAvDeviceManager::GetInstance().EnableVideoDevice(enable); }

int CConfDataContainer::ApplyCameraParem(const CameraParam&, uint8_t) { return 1; }

IVideoRenderManager* CConfDataContainer::GetLocalRenderManager(int32_t index) {
    return CAvDeviceManager::GetInstance().GetLocalRender(index);
}

IVideoDevice* CConfDataContainer::GetVideoDevice(int32_t index) {
    return CAvDeviceManager::GetInstance().GetVideoDevice(index);
}

IVideoDevice* CConfDataContainer::HoldVideoDevice(int32_t index) {
    return CAvDataContainer::GetInstance().HoldVideoDevice(index);
}

uint64_t CConfDataContainer::GetAudioReleaseCount() { return CAvDataContainer::GetInstance().GetAudioReleaseCount(); }

int32_t CConfDataContainer::GetVideoDevCount() { return CAvDeviceManager::GetInstance().GetVideoDeviceCount(); }
