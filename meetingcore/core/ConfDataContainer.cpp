#include "meetingcore/core/ConfDataContainer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "framecore/base/WAddress.h"
#include "framecore/base/WTextConv.h"
#include "framecore/framework/log/LogBindings.h"
#include "framecore/framework/log/WLogAllocator.h"
#include "framecore/framework/startup/FrameWorkStartup.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "framecore/wnetwork/IWNetwork.h"
#include "ZODudu/wmultiavmp/IMultiAVMP.h"
#include "meetingcore/core/AvDataContainer.h"
#include "meetingcore/core/AvDeviceManager.h"
#include "meetingcore/core/PointerReleaseUtil.h"
#include "meetingcore/protocol/CommonMsgHandler.h"
#include "meetingcore/protocol/SessionMsgHandler.h"
#include "multiwhiteboard/IWMultiWhiteBoard.h"
#include "meetingcore/records/DesktopLog.h"

namespace {

// Paths handed to the framework are cut to this many characters.
constexpr int kMaxPathChars = 256;

std::wstring Wide(const char* text) {
    wchar_t buffer[kMaxPathChars + 1] = {};
    if (text != nullptr && *text != 0)
        WBASELIB::ConvertUtf8ToUnicode(text, buffer, kMaxPathChars);
    buffer[kMaxPathChars] = 0;
    return buffer;
}

// Whether the text is a dotted IPv4 address.
bool IsDottedAddress(const std::string& text) {
    in_addr addr{};
    return inet_pton(AF_INET, text.c_str(), &addr) == 1;
}

}  // namespace

CConfDataContainer& CConfDataContainer::getInstance() {
    static CConfDataContainer instance;
    return instance;
}

CConfDataContainer::CConfDataContainer()
    : m_pRolePermissionEngine(std::make_unique<RolePermissionEngine>()),
      m_pConfig(std::make_unique<CConfConfig>()),
      m_pStateController(std::make_unique<ConfStateController>()) {
    m_pRolePermissionEngine->Init(this);
    SetConfCoreHost(this);
}

CConfDataContainer::~CConfDataContainer() {
    // A join's time-out must not reach a container that is gone.
    EndMeetingJoinWait();
    // The states and their actions go first, while everything they reach here still exists.
    m_pStateController.reset();
    SetConfCoreHost(nullptr);
}

// ---- start and stop ----

int CConfDataContainer::PreInit(const char* configPath, const char* dataFolder) {
    m_pConfig->SetConfigInfo(configPath, dataFolder);
    if (!m_pConfig->LoadClientConfig())
        return 0;
    m_pConfig->LoadUserConfig();
    // Read afresh at each PreInit: a second start over another data folder takes that folder's
    // list instead of adding it to the first.
    std::string folder;
    m_pConfig->GetConfigDataFolder(folder);
    m_pPriorityDevice = std::make_unique<PriorityDevice>();
    if (!folder.empty())   // the folder ends with "/"
        m_pPriorityDevice->LoadFromFile((folder + "DevPriorlist.xml").c_str());
    return 1;
}

int CConfDataContainer::Init(const char* frameworkPath, const char* dataFolder) {
    if (m_pFactory != nullptr)
        return 1;
    const std::wstring path = Wide(frameworkPath);
    const std::wstring folder = Wide(dataFolder);
    IComponentFactory* factory = nullptr;
    const HRESULT started = FWInitFrameWorkFromPath(false, path.c_str(), folder.c_str(), &factory);
    if (FAILED(started) || factory == nullptr)
        return 0;
    m_pFactory = factory;
    if (g_pDesktopLog == nullptr) {
        IWLog* log = nullptr;
        if (SUCCEEDED(FWInitExLogger(factory, L"ZMDeskTop", 3, 7, &log)) && log != nullptr) {
            g_pDesktopLog = log;
            m_bOpenedLog = true;
        }
    }
    ClientConfig client;
    m_pConfig->ReadClientConfig(client);
    DesktopLogPrint(2, "CConfDataContainer::Init\xEF\xBC\x8C" "ClientVision: %s,ClientProductID: %s,lsDefServer:%d. \n",
                    client.strClientVersion.c_str(), client.strProductID.c_str(),
                    static_cast<int>(client.lsDefServer.size()));

    HRESULT hr = factory->QueryInterface(IID_IWNetwork, reinterpret_cast<void**>(&m_pNetwork));
    if (FAILED(hr) || m_pNetwork == nullptr) {
        DesktopLogPrint(4, "QueryInterface IID_IWNetwork failed,hr = %08x.\n", static_cast<unsigned>(hr));
        ReleaseFramework();
        return 0;
    }
    ISessionManager2* sessions = nullptr;
    hr = factory->QueryInterface(IID_ISessionManager2, reinterpret_cast<void**>(&sessions));
    if (FAILED(hr) || sessions == nullptr) {
        DesktopLogPrint(4, "CreateComponent CLSID_SessionManager2 failed,hr = %08x.\n", static_cast<unsigned>(hr));
        ReleaseFramework();
        return 0;
    }
    SetSessionManager(sessions);
    // Neither failure fails Init.
    InitWebRequestComponent();
    InitOnlineManagerComponent();
    InitData();
    return 1;
}

void CConfDataContainer::InitData() {
    m_dwErrorCode = 0;
    // A container started again after Release gets its role engine back.
    if (m_pRolePermissionEngine == nullptr) {
        m_pRolePermissionEngine = std::make_unique<RolePermissionEngine>();
        m_pRolePermissionEngine->Init(this);
    }
    m_msgProcessor.Init(GetSessionManager());
    m_pEventProcessors = std::make_unique<EventProcessorMgr>();
    m_pEventProcessors->SetStateController(m_pStateController.get());
    m_pSessionMsgHandler = std::make_unique<SessionMsgHandler>();
    m_pCommonMsgHandler = std::make_unique<CommonMsgHandler>(this);
    m_configChannel.Init(this);
    LoginParam login;
    m_pConfig->ReadLoginParam(login);
    SetLoginInfoToCache(login);
    m_pConfig->ReadNetParam(m_networkParam);
}

void CConfDataContainer::ReleaseFramework() {
    ISessionManager2* sessions = GetSessionManager();
    SetSessionManager(nullptr);
    if (sessions != nullptr)
        sessions->Release();
    if (m_pNetwork != nullptr) {
        m_pNetwork->Release();
        m_pNetwork = nullptr;
    }
    if (m_bOpenedLog) {
        IWLog* log = g_pDesktopLog;
        g_pDesktopLog = nullptr;
        FWReleaseExLogger(log);
        m_bOpenedLog = false;
    }
    FWReleaseLogger();
    FWReleaseFrameWork();
    m_pFactory = nullptr;
}

void CConfDataContainer::Release() {
    if (m_pFactory == nullptr)
        return;
    m_pClientUpdate->Stop();
    m_pEntranceConfig->RequestEntranceConfigDone();
    ExitRoom();
    if (ISessionManager2* sessions = GetSessionManager())
        sessions->Stop();
    ReleaseServiceComponents();
    m_msgProcessor.Release();
    m_pRolePermissionEngine.reset();
    m_pSavedRolePermissionEngine.reset();
    m_pTranslateEngine.reset();
    m_pSavedTranslateEngine.reset();
    PointerReleaseUtil::Release();
    SetMultiAVMP(nullptr);
    m_pAudioEnergy->StopThread();
    m_pAudioEnergy->SetSource(nullptr, 0);
    m_pAudioEnergy->ClearUser();
    m_configChannel.Reset();
    ReleaseFramework();
    m_pCommonMsgHandler.reset();
    m_pSessionMsgHandler.reset();
    m_pEventProcessors.reset();
}

void CConfDataContainer::SetMultiAVMP(IMultiAVMP* pMedia) {
    if (pMedia != nullptr)
        pMedia->AddRef();
    if (m_pMultiAVMP != nullptr)
        m_pMultiAVMP->Release();
    m_pMultiAVMP = pMedia;
}

int32_t CConfDataContainer::FindOnePriorityDevice(PriorityDevice::Type type) {
    if (type == PriorityDevice::TYPE_NONE || !m_pConfig)
        return -1;
    CAvDataContainer& av = CAvDataContainer::GetInstance();
    for (int32_t i = 0; i < m_pPriorityDevice->GetCount(); ++i) {
        if (m_pPriorityDevice->GetDeviceType(i) != type)
            continue;
        const char* name = m_pPriorityDevice->GetDeviceName(i);
        int32_t found = -1;
        if (type == PriorityDevice::TYPE_CAMERA) {
            wchar_t wide[256] = {0};
            WBASELIB::ConvertUtf8ToUnicode(name, wide, 256);
            found = av.GetDeviceIDByName(wide);
        } else {
            found = av.GetAudioDeviceIndexByName(name, type == PriorityDevice::TYPE_MICROPHONE);
        }
        if (found != -1)
            return found;
    }
    return -1;
}

void CConfDataContainer::LogoutRoomOn(uint16_t wSessionID, const RoomInfo& room) {
    m_msgProcessor.SetSessionID(wSessionID);
    m_msgProcessor.WriteLogoutReq(room.dwRoomUserID, room.dwRoomID, room.strRoomSrvNodeID.c_str());
}

void CConfDataContainer::ExitRoom() {
    DesktopLogPrint(2, "Start to exit room.\n");
    if (const uint16_t login = GetLoginSessionID(); login != 0) {
        m_msgProcessor.SetSessionID(login);
        m_msgProcessor.WriteFrontRoomLoginOutReq(m_curRoom.strRoomNodeID.c_str(), m_curRoom.dwRoomID);
        m_msgProcessor.WriteFrontUserLogoutReq();
        CloseLoginSession();
    }
    if (const uint16_t main = GetMainSessionID(); main != 0) {
        LogoutRoomOn(main, m_curRoom);
        CloseMainSession();
    }
    if (const uint16_t kept = GetMainRoomSessionID(); kept != 0) {
        LogoutRoomOn(kept, m_savedRoom);
        CloseMainRoomSessionID();
    }
    DestroyComponent();
    m_dwRecvAudioState = 0;
    // Left from a group room: the main room's engines come back, so that none stays aside.
    if (m_bInGroupRoom) {
        m_pRolePermissionEngine = std::move(m_pSavedRolePermissionEngine);
        m_pTranslateEngine = std::move(m_pSavedTranslateEngine);
    }
    m_bInGroupRoom = false;
    m_lsRoomFile.clear();
    m_userManager.Clear();
    m_mainRoomUserManager.Clear();
    m_lsGroupRoom.clear();
    UpdateMeetingOnlineStatus(false);
    if (m_pRolePermissionEngine != nullptr)
        m_pRolePermissionEngine->Release();
    if (m_pTranslateEngine != nullptr)
        m_pTranslateEngine->Release();
    DesktopLogPrint(2, "Finished to exit room.\n");
}

// ---- host, sessions and caches ----

SessionEventProcessor* CConfDataContainer::GetSessionEventProcessor(bool entranceSession) {
    return m_pEventProcessors != nullptr ? m_pEventProcessors->GetSessionEventProcessor(entranceSession) : nullptr;
}

ISessionManager2* CConfDataContainer::GetSessionManager() {
    WBASELIB::WAutoLock guard(&m_lock);
    return m_pSessionManager;
}

void CConfDataContainer::SetSessionManager(ISessionManager2* pManager) {
    WBASELIB::WAutoLock guard(&m_lock);
    m_pSessionManager = pManager;
}

void CConfDataContainer::GetLoginInfoFromCache(LoginParam* pParam) {
    DesktopLogPrint(2, "GetLoginInfoFromCache.\n");
    if (pParam == nullptr)
        return;
    WBASELIB::WAutoLock guard(&m_lock);
    *pParam = m_loginParam;
}

void CConfDataContainer::SetLoginInfoToCache(const LoginParam& param) {
    DesktopLogPrint(2, "SetLoginInfoToCache %d %s.\n", param.nUserLoginType, param.strLoginAddrLink.c_str());
    WBASELIB::WAutoLock guard(&m_lock);
    m_loginParam = param;
}

void CConfDataContainer::GetLoginNetworkParamFromCache(NetworkParam* pParam) {
    DesktopLogPrint(2, "GetLoginNetworkParamFromCache.\n");
    if (pParam != nullptr)
        *pParam = m_networkParam;
}

void CConfDataContainer::SetLoginNetworkParamToCache(const NetworkParam& param) {
    DesktopLogPrint(2, "SetLoginNetworkParamToCache %d %d.\n", param.bSetServerPort, static_cast<int>(param.dwServerPort));
    if (param.bSetServerPort != m_networkParam.bSetServerPort || param.dwServerPort != m_networkParam.dwServerPort) {
        WBASELIB::WAutoLock guard(&m_lock);
        m_loginParam.strLoginAddrLink.clear();
    }
    m_networkParam = param;
    if (m_networkParam.bUserProxy == 0 && m_networkParam.Proxy.nType != kNoProxyType)
        m_networkParam.Proxy.nType = kNoProxyType;
    if (m_pNetwork != nullptr)
        m_pNetwork->SetProxy(&m_networkParam.Proxy);
}

bool CConfDataContainer::SetProxy(const NetworkParam& param) {
    NetworkParam record = param;
    char address[WBASELIB::IP_STRING_SIZE] = {};
    if (!record.strProxyAddr.empty() && !IsDottedAddress(record.strProxyAddr)) {
        if (!WBASELIB::DNSToIPString(record.strProxyAddr.c_str(), address)) {
            DesktopLogPrint(4, "SetProxy: proxy %s does not resolve.\n", record.strProxyAddr.c_str());
            return false;
        }
    } else {
        std::snprintf(address, sizeof(address), "%s", record.strProxyAddr.c_str());
    }
    if (std::strlen(address) >= sizeof(record.Proxy.szHost)) {
        DesktopLogPrint(4, "SetProxy: proxy address %s does not fit.\n", address);
        return false;
    }
    std::memset(record.Proxy.szHost, 0, sizeof(record.Proxy.szHost));
    std::memcpy(record.Proxy.szHost, address, std::strlen(address));
    SetLoginNetworkParamToCache(record);
    return m_pNetwork != nullptr && m_pNetwork->SetProxy(&m_networkParam.Proxy) == 0;
}

int CConfDataContainer::ApplyNetParam(const NetworkParam& param) {
    // The media component takes bReuseUdpPort here once it is built.
    ISessionManager2* sessions = GetSessionManager();
    if (sessions == nullptr)
        return 1;
    uint32_t prefer = 0;
    if (param.bPreferLoginIP) {
        const uint16_t login = GetLoginSessionID();
        SESSIONINFO info;
        if (login == 0 || FAILED(sessions->GetSessionInfo(login, &info)))
            return 1;
        prefer = info.dwRemoteIP;
    }
    sessions->SetPreferAddr(prefer);
    return 1;
}

std::string CConfDataContainer::AddrLinkItem(const std::string& address, const NetworkParam& network) {
    const uint32_t port = network.bSetServerPort ? network.dwServerPort : kDefaultServerPort;
    return "TCP:" + address + ":" + std::to_string(port) + ";";
}

bool CConfDataContainer::MakeLoginAddrLink(LoginParam* pLogin, NetworkParam* pNetwork) {
    DesktopLogPrint(2, "CConfDataContainer::MakeLoginAddrLink.\n");
    if (pLogin == nullptr || pNetwork == nullptr)
        return false;
    pLogin->strLoginAddrLink.clear();
    if (pLogin->bSetServerAddr) {
        if (!pLogin->strLastServerAddr.empty()) {
            DesktopLogPrint(2, "strLastServerAddr:%s.\n", pLogin->strLastServerAddr.c_str());
            pLogin->strLoginAddrLink = AddrLinkItem(pLogin->strLastServerAddr, *pNetwork);
        }
    } else {
        DesktopLogPrint(2, "!logininfo->bSetServerAddr.\n");
        ClientConfig client;
        m_pConfig->ReadClientConfig(client);
        for (const std::string& server : client.lsDefServer) {
            if (server.empty())
                continue;
            DesktopLogPrint(2, "lsDefServer:%s.\n", server.c_str());
            pLogin->strLoginAddrLink += AddrLinkItem(server, *pNetwork);
        }
    }
    DesktopLogPrint(2, "strLoginAddrLink:%s.\n", pLogin->strLoginAddrLink.c_str());
    return !pLogin->strLoginAddrLink.empty();
}

bool CConfDataContainer::MakeLoginDomain(LoginParam* pLogin, NetworkParam* pNetwork) {
    DesktopLogPrint(2, "CConfDataContainer::MakeLoginDomain.\n");
    if (pLogin == nullptr || pNetwork == nullptr)
        return false;
    ClientConfig client;
    if (!pLogin->bSetServerAddr)
        m_pConfig->ReadClientConfig(client);
    return MakeLoginDomainFrom(pLogin, *pNetwork, client.lsDefServer);
}

bool CConfDataContainer::MakeDefaultLoginDomain(LoginParam* pLogin, NetworkParam* pNetwork) {
    if (pLogin == nullptr || pNetwork == nullptr)
        return false;
    if (pLogin->bSetServerAddr)
        return !pLogin->strLoginAddrLink.empty();
    ClientConfig client;
    m_pConfig->ReadClientConfig(client);
    return MakeDefaultLoginDomainFrom(pLogin, *pNetwork, client.lsDefServer);
}

bool CConfDataContainer::MakeLoginDomainFrom(LoginParam* pLogin, const NetworkParam& network,
                                             const std::list<std::string>& defaultServers) {
    if (pLogin == nullptr)
        return false;
    if (!pLogin->bSetServerAddr)
        return MakeDefaultLoginDomainFrom(pLogin, network, defaultServers);
    if (pLogin->strLastServerAddr.empty())
        return false;
    DesktopLogPrint(2, "logininfo->strLastServerAddr.\n");
    DesktopLogPrint(2, "logininfo->bSetServerAddr.\n");
    char address[WBASELIB::IP_STRING_SIZE] = {};
    if (!WBASELIB::DNSToIPString(pLogin->strLastServerAddr.c_str(), address) || address[0] == 0) {
        DesktopLogPrint(4, "DNSToIPString:strLastServerAddr error!:%s.\n", pLogin->strLastServerAddr.c_str());
        return false;
    }
    pLogin->strLoginAddrLink = AddrLinkItem(address, network);
    return true;
}

bool CConfDataContainer::MakeDefaultLoginDomainFrom(LoginParam* pLogin, const NetworkParam& network,
                                                    const std::list<std::string>& defaultServers) {
    DesktopLogPrint(2, "!logininfo->bSetServerAddr.\n");
    std::string link;
    for (const std::string& server : defaultServers) {
        if (server.empty())
            continue;
        DesktopLogPrint(2, "DNSToIPString:lsDefServer:%s.\n", server.c_str());
        char address[WBASELIB::IP_STRING_SIZE] = {};
        if (!WBASELIB::DNSToIPString(server.c_str(), address) || address[0] == 0) {
            DesktopLogPrint(4, "DNSToIPString:strLastServerAddr error!:%s.\n", server.c_str());
            continue;
        }
        link += AddrLinkItem(address, network);
    }
    pLogin->strLoginAddrLink = link;
    DesktopLogPrint(2, "!logininfo->strLoginAddrLink: %d, %s.\n", static_cast<int>(link.size()), link.c_str());
    return !link.empty();
}

int CConfDataContainer::GetJoinRoomType() {
    WBASELIB::WAutoLock guard(&m_lock);
    return m_loginParam.nJoinType;
}

uint32_t CConfDataContainer::GetLocalUserID() {
    return m_userManager.GetLocalUserID();
}

void CConfDataContainer::SetLocalUserID(uint32_t dwUserID) {
    m_userManager.SetLocalUserID(dwUserID);
}

uint16_t CConfDataContainer::GetLoginSessionID() {
    WBASELIB::WAutoLock guard(&m_lock);
    return m_wLoginSessionID;
}

void CConfDataContainer::SetLoginSessionID(uint16_t wSessionID) {
    WBASELIB::WAutoLock guard(&m_lock);
    m_wLoginSessionID = wSessionID;
}

uint16_t CConfDataContainer::GetMainSessionID() {
    WBASELIB::WAutoLock guard(&m_lock);
    return m_wMainSessionID;
}

void CConfDataContainer::SetMainSessionID(uint16_t wSessionID) {
    WBASELIB::WAutoLock guard(&m_lock);
    m_wMainSessionID = wSessionID;
}

uint16_t CConfDataContainer::GetMainRoomSessionID() {
    WBASELIB::WAutoLock guard(&m_lock);
    return m_wMainRoomSessionID;
}

void CConfDataContainer::SetMainRoomSessionID(uint16_t wSessionID) {
    WBASELIB::WAutoLock guard(&m_lock);
    m_wMainRoomSessionID = wSessionID;
}

namespace {

// Closes the session named by id (when open and a manager is there) and sets the id to 0.
void CloseSessionOf(WBASELIB::WLock& lock, uint16_t& id, ISessionManager2* sessions) {
    uint16_t open = 0;
    {
        WBASELIB::WAutoLock guard(&lock);
        open = id;
        id = 0;
    }
    if (open != 0 && sessions != nullptr)
        sessions->CloseSession(open);
}

}  // namespace

void CConfDataContainer::CloseLoginSession() {
    CloseSessionOf(m_lock, m_wLoginSessionID, GetSessionManager());
}

void CConfDataContainer::CloseMainSession() {
    CloseSessionOf(m_lock, m_wMainSessionID, GetSessionManager());
}

void CConfDataContainer::CloseMainRoomSessionID() {
    CloseSessionOf(m_lock, m_wMainRoomSessionID, GetSessionManager());
}

// ---- engines ----

void CConfDataContainer::InitRolePermission(const RoleInfoListPtr& roles, const RolePermissionMapPtr& tree) {
    if (m_pRolePermissionEngine == nullptr) {
        m_pRolePermissionEngine = std::make_unique<RolePermissionEngine>();
        m_pRolePermissionEngine->Init(this);
    }
    m_pRolePermissionEngine->UpdateInitCompleted(roles, tree);
}

void CConfDataContainer::InitTranslate(const TranslateInfoMap& table, bool completed) {
    if (m_pTranslateEngine == nullptr)
        m_pTranslateEngine = std::make_unique<TranslateEngine>();
    m_pTranslateEngine->WriteTranslateMap(table, completed);
}

void CConfDataContainer::OnUpdateUserPermission(uint32_t dwUserID, const std::string& strPermission, int nValue) {
    if (m_pRolePermissionEngine != nullptr)
        m_pRolePermissionEngine->OnUpdateUserPermission(dwUserID, strPermission, nValue);
}

void CConfDataContainer::OnUpdateRolePermission(const std::string& strRoleCode, const std::string& strPermission,
                                                bool bGranted) {
    if (m_pRolePermissionEngine != nullptr)
        m_pRolePermissionEngine->OnUpdateRolePermission(strRoleCode, strPermission, bGranted);
}

// ---- rooms and files ----

void CConfDataContainer::AddRoomListInfo(const std::list<RoomInfo>& rooms) {
    m_lsRoom.insert(m_lsRoom.end(), rooms.begin(), rooms.end());
}

void CConfDataContainer::FillRoomAppID() {
    if (m_curRoom.wRoomAppID != 0)
        return;
    ClientConfig client;
    m_pConfig->ReadClientConfig(client);
    m_curRoom.wRoomAppID = client.wRoomAppID;
}

int CConfDataContainer::SetCurrentRoomID(uint32_t dwRoomID, const std::string& strRoomNodeID) {
    auto room = std::find_if(m_lsRoom.begin(), m_lsRoom.end(), [&](const RoomInfo& r) {
        return r.dwRoomID == dwRoomID && r.strRoomNodeID == strRoomNodeID;
    });
    if (room != m_lsRoom.end()) {
        m_curRoom = *room;
    } else {
        m_curRoom.dwRoomID = dwRoomID;
        m_curRoom.strRoomNodeID = strRoomNodeID;
    }
    FillRoomAppID();
    return 1;
}

int CConfDataContainer::SetCurrentRoomInfo(const RoomInfo& room) {
    if (room.dwRoomID == 0)
        return 0;
    m_curRoom = room;
    FillRoomAppID();
    return 1;
}

namespace {

template <typename List, typename Pred>
auto FirstOf(List& list, Pred pred) {
    return std::find_if(list.begin(), list.end(), pred);
}

auto SameFile(const _GUID& guid) {
    return [&guid](const WFILELISTITEM& item) { return item.guidFile == guid; };
}

auto SameGroupRoom(uint32_t id) {
    return [id](const GroupRoomInfo& room) { return room.dwRoomID == id; };
}

}  // namespace

void CConfDataContainer::AddRoomFile(const WFILELISTITEM& item) {
    DesktopLogPrint(2, "CConfDataContainer::AddRoomFile.\n");
    if (FirstOf(m_lsRoomFile, SameFile(item.guidFile)) == m_lsRoomFile.end())
        m_lsRoomFile.push_back(item);
}

void CConfDataContainer::DelRoomFile(const _GUID& guid) {
    DesktopLogPrint(2, "CConfDataContainer::DelRoomFile.\n");
    auto it = FirstOf(m_lsRoomFile, SameFile(guid));
    if (it != m_lsRoomFile.end())
        m_lsRoomFile.erase(it);
}

void CConfDataContainer::RenameRoomFile(const _GUID& guid, const wchar_t* name) {
    DesktopLogPrint(2, "CConfDataContainer::RenameRoomFile.\n");
    auto it = FirstOf(m_lsRoomFile, SameFile(guid));
    if (it == m_lsRoomFile.end() || name == nullptr)
        return;
    constexpr size_t kChars = sizeof(it->strFileDisplayName) / sizeof(wchar_t);
    std::wcsncpy(it->strFileDisplayName, name, kChars - 1);
    it->strFileDisplayName[kChars - 1] = 0;
}

void CConfDataContainer::MoveFile(const _GUID& guid, const _GUID& parent) {
    DesktopLogPrint(2, "CConfDataContainer::MoveFile.\n");
    auto it = FirstOf(m_lsRoomFile, SameFile(guid));
    if (it != m_lsRoomFile.end())
        it->guidParent = parent;
}

void CConfDataContainer::AddGroupRoom(const std::list<GroupRoomInfo>& rooms) {
    m_lsGroupRoom.insert(m_lsGroupRoom.end(), rooms.begin(), rooms.end());
}

void CConfDataContainer::DelGroupRoom(const std::list<uint32_t>& roomIDs) {
    for (uint32_t id : roomIDs) {
        auto it = FirstOf(m_lsGroupRoom, SameGroupRoom(id));
        if (it != m_lsGroupRoom.end())
            m_lsGroupRoom.erase(it);
    }
}

bool CConfDataContainer::GetGroupRoomInfo(uint32_t dwRoomID, GroupRoomInfo* pRoom) {
    auto it = FirstOf(m_lsGroupRoom, SameGroupRoom(dwRoomID));
    if (it == m_lsGroupRoom.end() || pRoom == nullptr)
        return false;
    *pRoom = *it;
    return true;
}

void CConfDataContainer::UpdateGroupRoomInfo(const GroupRoomInfo& room) {
    auto it = FirstOf(m_lsGroupRoom, SameGroupRoom(room.dwRoomID));
    if (it == m_lsGroupRoom.end()) {
        m_lsGroupRoom.push_back(room);
        return;
    }
    it->strToken = room.strToken;
    it->strSrvAddr = room.strSrvAddr;
    it->strRoomSrvNodeID = room.strRoomSrvNodeID;
}

// ---- group-room switches ----

void CConfDataContainer::CommonReadySwitchRoom() {
    if (const uint16_t login = GetLoginSessionID(); login != 0) {
        m_msgProcessor.SetSessionID(login);
        m_msgProcessor.WriteFrontRoomLoginOutReq(m_curRoom.strRoomNodeID.c_str(), m_curRoom.dwRoomID);
        m_msgProcessor.WriteFrontUserLogoutReq();
        CloseLoginSession();
    }
    m_dwRecvAudioState = 0;
    StopVncView();
    StopMediaShare();
    if (m_pWhiteBoard != nullptr)
        m_pWhiteBoard->Destroy();
}

int CConfDataContainer::ReadySwitchGroupRoom(uint32_t dwGroupRoomID) {
    const uint16_t main = GetMainSessionID();
    if (m_bInGroupRoom || main == 0)
        return 0;
    GroupRoomInfo group;
    if (!GetGroupRoomInfo(dwGroupRoomID, &group) || group.strRoomSrvNodeID.empty() || group.strSrvAddr.empty())
        return 0;
    DesktopLogPrint(2, "Starting ReadyFromGrouRoom,GroupRoomID = %d.\n", static_cast<int>(dwGroupRoomID));
    CommonReadySwitchRoom();
    const uint32_t local = GetLocalUserID();
    if (const RoomUserInfo* user = m_userManager.GetLocalUser())
        CAvDeviceManager::GetInstance().SetOldVideoChannel(user->vclMgr.GetChannelMap());
    m_msgProcessor.SetSessionID(main);
    m_msgProcessor.WriteUserGroupState(local, 2);
    SetMainRoomSessionID(main);
    SetMainSessionID(0);
    m_userManager.ResetVideoRecvState();

    m_savedRoom = m_curRoom;
    m_savedSrv = m_curSrv;
    m_mainRoomUserManager = m_userManager;

    m_pSavedRolePermissionEngine = std::move(m_pRolePermissionEngine);
    m_pRolePermissionEngine = std::make_unique<RolePermissionEngine>();
    m_pRolePermissionEngine->Init(this);
    m_pSavedTranslateEngine = std::move(m_pTranslateEngine);
    m_pTranslateEngine = std::make_unique<TranslateEngine>();

    m_curRoom.dwRoomID = dwGroupRoomID;
    m_curRoom.strRoomName = group.strTheme;
    m_curRoom.strToken = group.strToken;
    m_curRoom.strRoomSrvNodeID = group.strRoomSrvNodeID;
    m_curRoom.dwRoomUserID = local;
    RoomServiceInfo service;
    service.strSrvAddr = group.strSrvAddr;
    m_curRoom.lsService = {service};

    m_pAudioEnergy->ClearUser();
    m_userManager.Clear();
    DesktopLogPrint(2, "Finished ReadyFromGrouRoom,GroupRoomID = %d.\n", static_cast<int>(dwGroupRoomID));
    m_bInGroupRoom = true;
    return 1;
}

int CConfDataContainer::ReadySwitchMainRoom() {
    if (!m_bInGroupRoom)
        return 0;
    DesktopLogPrint(2, "Starting ReadySwitchMainRoom,MainRoomID = %d.\n", static_cast<int>(m_savedRoom.dwRoomID));
    CommonReadySwitchRoom();
    CloseMainSession();
    m_pAudioEnergy->ClearUser();
    m_userManager.Clear();
    if (m_pRolePermissionEngine != nullptr)
        m_pRolePermissionEngine->Release();
    m_pRolePermissionEngine = std::move(m_pSavedRolePermissionEngine);
    if (m_pTranslateEngine != nullptr)
        m_pTranslateEngine->Release();
    m_pTranslateEngine = std::move(m_pSavedTranslateEngine);
    m_curRoom = m_savedRoom;
    m_curSrv = m_savedSrv;
    // The kept session is the main room's session again, so that its messages reach the
    // in-meeting action.
    SetMainSessionID(GetMainRoomSessionID());
    SetMainRoomSessionID(0);
    // The writer was left on the group room's session, which is closed now.
    m_msgProcessor.SetSessionID(GetMainSessionID());
    DesktopLogPrint(2, "Finished ReadySwitchMainRoom.\n");
    m_bInGroupRoom = false;
    return 1;
}

int CConfDataContainer::SwitchGroupRoom(WBASE_NOTIFY*) {
    DesktopLogPrint(2, "Starting SwitchGroupRoom.\n");
    // The media component logs in to the group room's media server here once it is built.
    DesktopLogPrint(2, "CConfDataContainer::LoginMediaAVMP.\n");
    DesktopLogPrint(2, "Finished SwitchGroupRoom.\n");
    return m_bInGroupRoom ? 1 : 0;
}

int CConfDataContainer::SwitchMainRoom(WBASE_NOTIFY*) {
    DesktopLogPrint(2, "Starting SwitchMainRoom.\n");
    DesktopLogPrint(2, "CConfDataContainer::LoginMediaAVMP.\n");
    DesktopLogPrint(2, "Finished SwitchMainRoom.\n");
    return m_bInGroupRoom ? 0 : 1;
}
