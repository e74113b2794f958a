#include "framecore/sessionmanager/WSessionManager.h"

#include <random>

#include "framecore/base/WAddress.h"
#include "framecore/base/WTime.h"
#include "framecore/framework/log/LogBindings.h"
#include "framecore/sessionmanager/ServerSelector.h"
#include "framecore/sessionmanager/SessionLog.h"
#include "framecore/sessionmanager/WSessionObject.h"
#include "framecore/wnetwork/IWNetwork.h"

namespace {

constexpr uint32_t kIdCount = 65535;


// Stands in for the framework's factory when the manager is started from parts: it offers
// no services, so the listens describe this endpoint from the device's addresses only.
class NoServicesFactory final : public IComponentFactory {
public:
    HRESULT QueryInterface(REFIID, void** ppv) override {
        if (ppv) *ppv = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT CreateComponent(REFCLSID, REFIID, IUnknown*, void** ppv) override {
        if (ppv) *ppv = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT EnumCategory(REFGUID, PFN_EnumCallback, uint64_t) override { return E_NOINTERFACE; }
};

NoServicesFactory g_noServices;

}  // namespace

CWSessionManager::CWSessionManager(ISessionFactory* factory, IUnknown* outer, IComponentFactory* componentFactory)
    : FRAMEWORKSDK::CFrameUnknown("SessionManager", outer, componentFactory),
      m_ownFactory(factory ? nullptr : new CWSessionFactory),
      m_factory(factory ? factory : m_ownFactory.get()),
      m_idMap(kIdCount, 0),
      m_kcpThread(this) {
    RandomizeNextIndex();
}

HRESULT CWSessionManager::NonDelegatingQueryInterface(REFIID iid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (iid == IID_ISessionManager) return GetComponentInterface(static_cast<ISessionManager*>(this), ppv);
    if (iid == IID_ISessionManager2) return GetComponentInterface(static_cast<ISessionManager2*>(this), ppv);
    return FRAMEWORKSDK::CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

HRESULT CWSessionManager::OnTimer(uint32_t) { return E_FAIL; }

CWSessionManager::~CWSessionManager() {
    if (m_started) Stop();
}

// Ids must not be guessable from the clock: a peer that could predict them could address
// another client's session. The search starts at a random place.
void CWSessionManager::RandomizeNextIndex() {
    std::random_device rd;
    m_nextIndex = rd() % (kIdCount - 1);
}

HRESULT CWSessionManager::Start(IComponentFactory* factory, bool server) {
    if (m_started) return S_OK;
    if (!factory) return E_POINTER;
    ZbMeeting::ILogMgr* mgr = nullptr;
    int64_t id = 0;
    if (SUCCEEDED(FWInitZBLogger2(factory, "ZMNet", 1, &mgr, &id))) {
        m_logMgr = mgr;
        m_loggerId = id;
        zmsession::BindSessionLog(mgr, id);
    }
    HRESULT hr = m_config.Init(factory, server);
    if (FAILED(hr)) {
        m_config.Release();
        return hr;
    }
    return StartCommon(factory);
}

HRESULT CWSessionManager::StartWithParts(IWNetwork* network, IMemoryAllocator* allocator,
                                         IZbTimerManager* timerManager, bool server) {
    if (m_started) return S_OK;
    HRESULT hr = m_config.InitParts(network, allocator, timerManager, nullptr, nullptr, server);
    if (FAILED(hr)) {
        m_config.Release();
        return hr;
    }
    return StartCommon(nullptr);
}

HRESULT CWSessionManager::StartCommon(IComponentFactory* factory) {
    m_componentFactory = factory;
    {
        WBASELIB::WAutoLock guard(&m_idLock);
        std::fill(m_idMap.begin(), m_idMap.end(), 0);
        RandomizeNextIndex();
    }
    IWNetwork* net = m_config.GetNetwork();
    m_workers.Start(net, this, m_config.GetMsgPool());
    m_apps.Init();
    m_rawApps.Init(net, m_config.GetMsgPool());
    // The listen manager reaches the address configuration through the factory.
    m_listens.Init(net, factory ? factory : &g_noServices);
    m_kcpThread.StartThread();
    m_kcpThread.GetThreadMsgNotify(m_kcpNotify, SESSIONMGR_MSG_KCPUPDATE);
    m_lastAcceptCheck = m_lastListenCheck = WBASELIB::GetTickCount();
    StartThread();
    m_started = true;
    ZMNET_LOG("SessionManager Started.\n");
    return S_OK;
}

HRESULT CWSessionManager::Stop() {
    if (!m_started) return S_OK;
    std::unordered_map<uint16_t, IManagedSession*> sessions;
    {
        WriteGuard guard(m_sessionLock);
        sessions.swap(m_sessions);
    }
    // Closing waits for the sessions' workers, whose last reports may want the table: outside it.
    for (auto& [id, s] : sessions) {
        s->Close();
        WBASELIB::WAutoLock pool(&m_poolLock);
        m_freeSessions.push_back(s);
    }
    {
        WBASELIB::WAutoLock guard(&m_acceptLock);
        m_acceptItems.clear();
        m_acceptsPerAddress.clear();
    }
    {
        WBASELIB::WAutoLock guard(&m_queueLock);
        for (auto& [id, q] : m_queues) FreeSessionQueue(q);
        m_queues.clear();
    }
    m_listens.Release();
    m_apps.Release();
    m_rawApps.Release();
    // The manager thread frees the closed sessions as it leaves.
    StopThread();
    if (!m_config.IsServer()) m_netTypeThread.Stop();
    m_kcpThread.StopThread();
    m_workers.Stop();
    {
        WBASELIB::WAutoLock guard(&m_idLock);
        std::fill(m_idMap.begin(), m_idMap.end(), 0);
        m_nextIndex = 0;
    }
    // Sessions still closing gracefully were never handed back; close them all now, outside
    // the pool's lock (closing waits for their workers).
    std::vector<std::unique_ptr<IManagedSession>> all;
    {
        WBASELIB::WAutoLock guard(&m_poolLock);
        all.swap(m_allSessions);
        m_freeSessions.clear();
    }
    for (auto& s : all) s->Close();
    all.clear();
    {
        WBASELIB::WAutoLock guard(&m_queuePoolLock);
        m_freeQueues.clear();
        m_allQueues.clear();
    }
    m_config.Release();
    m_started = false;
    ZMNET_LOG("SessionManager Stoped.\n");
    if (m_logMgr) {
        zmsession::UnbindSessionLog();
        FWReleaseZBLogger2(m_loggerId);
        m_logMgr = nullptr;
        m_loggerId = 0;
    }
    return S_OK;
}

// ---- ids, objects and queues ----

uint16_t CWSessionManager::AllocSessionID() {
    WBASELIB::WAutoLock guard(&m_idLock);
    uint32_t i = m_nextIndex % kIdCount;
    uint32_t tries = 0;
    while (m_idMap[i]) {
        if (++tries >= kIdCount) return 0;
        i = (i + 1) % kIdCount;
    }
    m_idMap[i] = 1;
    m_nextIndex = (i + 1) % kIdCount;
    return static_cast<uint16_t>(i + 1);
}

void CWSessionManager::FreeSessionID(uint16_t id) {
    if (id == 0) return;
    WBASELIB::WAutoLock guard(&m_idLock);
    m_idMap[id - 1] = 0;
}

bool CWSessionManager::IsIdInUse(uint16_t id) {
    if (id == 0) return false;
    WBASELIB::WAutoLock guard(&m_idLock);
    return m_idMap[id - 1] != 0;
}

IManagedSession* CWSessionManager::AllocSession() {
    uint16_t id = AllocSessionID();
    if (id == 0) return nullptr;
    IManagedSession* s = TakeSession(id);
    if (s) s->KcpSetNotify(m_kcpNotify);
    return s;
}

IManagedSession* CWSessionManager::TakeSession(uint16_t id) {
    IManagedSession* s = nullptr;
    {
        WBASELIB::WAutoLock guard(&m_poolLock);
        if (!m_freeSessions.empty()) {
            s = m_freeSessions.back();
            m_freeSessions.pop_back();
        } else if (m_factory) {
            s = m_factory->NewSession();
            if (s) m_allSessions.emplace_back(s);
        }
    }
    if (!s) {
        FreeSessionID(id);
        return nullptr;
    }
    s->SetSessionID(id);
    return s;
}

void CWSessionManager::FreeSession(IManagedSession* session) {
    if (!session) return;
    // Closing resets the object, its id included: take the id first. The id is freed last, so
    // that an id seen free belongs to no object outside the pool.
    const uint16_t id = session->GetSessionID();
    session->Close();
    session->SetSessionID(0);
    {
        WBASELIB::WAutoLock guard(&m_poolLock);
        m_freeSessions.push_back(session);
    }
    FreeSessionID(id);
}

CSessionEventQueue* CWSessionManager::AllocQueue(IManagedSession* owner) {
    WBASELIB::WAutoLock guard(&m_queuePoolLock);
    CSessionEventQueue* q = nullptr;
    if (!m_freeQueues.empty()) {
        q = m_freeQueues.back();
        m_freeQueues.pop_back();
    } else {
        m_allQueues.emplace_back(new CSessionEventQueue(CSessionEventQueue::kCapacity,
                                                        CSessionEventQueue::kCapacity * CSessionEventQueue::kOverflowFactor));
        q = m_allQueues.back().get();
    }
    q->Open();
    q->SetReadPaused(false);
    q->SetOwner(owner);
    return q;
}

void CWSessionManager::FreeSessionQueue(CSessionEventQueue* queue) {
    if (!queue) return;
    for (SESSION_EVENT2* e : queue->Close()) m_config.FreeEvent(e);
    queue->SetReadPaused(false);
    queue->SetOwner(nullptr);
    WBASELIB::WAutoLock guard(&m_queuePoolLock);
    m_freeQueues.push_back(queue);
}

bool CWSessionManager::InitSession(IManagedSession* session, CSessionEventQueue* queue, uint16_t* slot) {
    WBASE_NOTIFY tcpNotify{}, udpNotify{}, timerNotify{};
    m_workers.GetNotify(tcpNotify, udpNotify, slot);
    GetThreadMsgNotify(timerNotify, SESSIONMGR_MSG_TIMER);
    return session->Init(&m_config, queue, udpNotify, tcpNotify, timerNotify);
}

void CWSessionManager::AddSession(IManagedSession* session, CSessionEventQueue* queue, uint16_t slot) {
    uint16_t id = session->GetSessionID();
    {
        WBASELIB::WAutoLock guard(&m_queueLock);
        m_queues[id] = queue;
    }
    size_t count = 0;
    {
        WriteGuard guard(m_sessionLock);
        m_sessions[id] = session;
        m_workers.UpdateRefSessionCount(slot, id, true);
        count = m_sessions.size();
        m_workers.SetSessionCount(static_cast<uint32_t>(count));
    }
    ZMNET_LOG("Current Session Count = %d.\n", static_cast<int>(count));
}

void CWSessionManager::MoveToClosedList(IManagedSession* session) {
    WBASELIB::WAutoLock guard(&m_closedLock);
    m_closed.emplace_back(session, WBASELIB::GetTickCount());
}

// ---- sessions made by the application ----

uint16_t CWSessionManager::CreateSession(const char* addrlink, SESSIONTYPE type, uint16_t dstAppId,
                                         WBASE_NOTIFY* notify) {
    return CreateSession3(addrlink, type, dstAppId, notify, 0, false);
}

uint16_t CWSessionManager::CreateSession2(const char* addrlink, SESSIONTYPE type, uint16_t dstAppId,
                                          WBASE_NOTIFY* notify, uint32_t udpListenId) {
    return CreateSession3(addrlink, type, dstAppId, notify, udpListenId, false);
}

uint16_t CWSessionManager::CreateSession3(const char* addrlink, SESSIONTYPE type, uint16_t dstAppId,
                                          WBASE_NOTIFY* notify, uint32_t udpListenId, bool shareTcp) {
    if (static_cast<uint32_t>(type) > 2) {
        ZMNET_LOG("Type is invalid!");
        return 0;
    }
    if (!m_started || !addrlink || !notify) return 0;
    uint32_t udpSock = 0;
    if (type == SESSIONTYPE_1 && udpListenId != 0) {
        bool reopen = false;
        udpSock = m_listens.GetUdpListenSock(udpListenId, reopen);
    }
    IManagedSession* session = AllocSession();
    CSessionEventQueue* queue = session ? AllocQueue(session) : nullptr;
    uint16_t id = 0;
    if (session && queue) {
        uint16_t slot = 0;
        if (InitSession(session, queue, &slot) &&
            session->Create(addrlink, type, dstAppId, notify, udpSock, shareTcp)) {
            id = session->GetSessionID();
            AddSession(session, queue, slot);
            StartNetTypeDetection(addrlink);
        }
    }
    ZMNET_LOG("Creating Session,sessionid = %d,sessiontype = %d,addrlink = %s,dst appid = %d,udplisten = %d,"
              "sharetcp = %d.\n",
              id, static_cast<int>(type), addrlink, dstAppId, udpListenId, shareTcp ? 1 : 0);
    if (id == 0) {
        if (queue) FreeSessionQueue(queue);
        if (session) FreeSession(session);
        ZMNET_LOG("Failed to creating session,sessionid = %d,sessiontype = %d,addrlink = %s,dst appid = %d,"
                  "udplisten = %d,sharetcp = %d.\n",
                  id, static_cast<int>(type), addrlink, dstAppId, udpListenId, shareTcp ? 1 : 0);
    }
    return id;
}

HRESULT CWSessionManager::Send(uint16_t sessionId, unsigned char* data, uint32_t length) {
    ReadGuard guard(m_sessionLock);
    auto it = m_sessions.find(sessionId);
    if (it == m_sessions.end()) return E_FAIL;
    return it->second->Send(data, length);
}

HRESULT CWSessionManager::GetSessionInfo(uint16_t sessionId, SESSIONINFO* info) {
    if (!info) return E_POINTER;
    ReadGuard guard(m_sessionLock);
    auto it = m_sessions.find(sessionId);
    if (it == m_sessions.end()) return E_FAIL;
    return it->second->GetSessionInfo(info);
}

HRESULT CWSessionManager::GetSessionParam(uint16_t sessionId, int32_t param, char* out, int32_t* length) {
    ReadGuard guard(m_sessionLock);
    auto it = m_sessions.find(sessionId);
    if (it == m_sessions.end()) return E_FAIL;
    return it->second->GetSessionParam(param, out, length);
}

// Per-session operations read the table only: the session's own lock orders them.
HRESULT CWSessionManager::SetSessionNotify(uint16_t sessionId, WBASE_NOTIFY* notify) {
    ReadGuard guard(m_sessionLock);
    auto it = m_sessions.find(sessionId);
    if (it == m_sessions.end()) return E_FAIL;
    return it->second->SetSessionNotify(notify);
}

HRESULT CWSessionManager::SetUserData(uint16_t sessionId, uint64_t user1, uint64_t user2) {
    ReadGuard guard(m_sessionLock);
    auto it = m_sessions.find(sessionId);
    if (it == m_sessions.end()) return E_FAIL;
    return it->second->SetUserData(user1, user2);
}

HRESULT CWSessionManager::SetSessionTimeout(uint16_t sessionId, uint32_t ms) {
    ReadGuard guard(m_sessionLock);
    auto it = m_sessions.find(sessionId);
    if (it == m_sessions.end()) return E_FAIL;
    return it->second->SetSessionTimeout(ms);
}

HRESULT CWSessionManager::SetSessionParam(uint16_t sessionId, int32_t param, const char* value, int32_t length) {
    ReadGuard guard(m_sessionLock);
    auto it = m_sessions.find(sessionId);
    if (it == m_sessions.end()) return E_FAIL;
    return it->second->SetSessionParam(param, value, length);
}

SESSION_EVENT2* CWSessionManager::GetEvent(uint16_t sessionId) {
    WBASELIB::WAutoLock guard(&m_queueLock);
    auto it = m_queues.find(sessionId);
    if (it == m_queues.end()) {
        ZMNET_LOG("Failed get session event,session queue is not existed,sessionid = %d.\n", sessionId);
        return nullptr;
    }
    CSessionEventQueue* q = it->second;
    uint32_t remaining = 0;
    SESSION_EVENT2* e = q->Pop(&remaining);
    auto* owner = static_cast<IManagedSession*>(q->GetOwner());
    if (e && owner) owner->GetUserData(&e->dwUserData1, &e->dwUserData2);
    ResumeDrainedRead(sessionId, q);
    return e;
}

HRESULT CWSessionManager::FreeEvent(uint16_t /*sessionId*/, SESSION_EVENT2* event) {
    m_config.FreeEvent(event);
    return S_OK;
}

HRESULT CWSessionManager::CloseSession(uint16_t sessionId) {
    ZMNET_LOG("CloseSession Enter sessionid=%d", sessionId);
    IManagedSession* removed = nullptr;
    size_t count = 0;
    {
        WriteGuard guard(m_sessionLock);
        auto it = m_sessions.find(sessionId);
        if (it != m_sessions.end()) {
            // False: a reliable session still sending what it holds; the manager thread
            // takes it out once its check finds it closed.
            if (it->second->PreClose()) {
                removed = it->second;
                m_sessions.erase(it);
            }
            m_workers.UpdateRefSessionCount(0, sessionId, false);
        }
        count = m_sessions.size();
    }
    ZMNET_LOG("Current Session Count = %d", static_cast<int>(count));
    if (removed) MoveToClosedList(removed);
    CSessionEventQueue* q = nullptr;
    {
        WBASELIB::WAutoLock guard(&m_queueLock);
        auto it = m_queues.find(sessionId);
        if (it != m_queues.end()) {
            q = it->second;
            m_queues.erase(it);
            FreeSessionQueue(q);
        }
    }
    ZMNET_LOG("CloseSession Leave sessionid=%d", sessionId);
    return S_OK;
}

HRESULT CWSessionManager::SetPreferAddr(uint32_t ip) {
    if (CServerSelector* sel = m_config.GetServerSelector()) sel->SetPreferAddr(ip);
    return S_OK;
}

uint32_t CWSessionManager::ParseAndSortAddrLink(const char* addrlink, uint32_t mask, uint32_t, void*,
                                                SESSIONSRVADDRITEM** out) {
    if (!addrlink || !out) return 0;
    CServerSelector* sel = m_config.GetServerSelector();
    if (!sel) return 0;
    std::vector<ServerAddrItem> items;
    if (!sel->ParseAndSortServer(addrlink, items, mask, true) || items.empty()) return 0;
    auto* arr = new (std::nothrow) SESSIONSRVADDRITEM[items.size()];
    if (!arr) return 0;
    for (size_t i = 0; i < items.size(); ++i) {
        arr[i].dwIP = items[i].dwIP;
        arr[i].wPort = items[i].wPort;
        arr[i].wAddrType = items[i].wAddrType;
    }
    *out = arr;
    return static_cast<uint32_t>(items.size());
}

HRESULT CWSessionManager::FreeSrvAddrItem(SESSIONSRVADDRITEM* items) {
    delete[] items;
    return S_OK;
}

uint32_t CWSessionManager::InitPacedCtr(bool enable, uint32_t bitrate) {
    ZMNET_LOG("InitPacedCtr,bPacedCtr = %d,bitrate = %d.\n", enable ? 1 : 0, bitrate);
    IWNetwork* net = m_config.GetNetwork();
    return net ? net->UDP_SetPacedCtr(enable, bitrate) : WNET_ERR_NOT_INITIALIZED;
}

size_t CWSessionManager::SessionCount() {
    ReadGuard guard(m_sessionLock);
    return m_sessions.size();
}

size_t CWSessionManager::PendingUdpAccepts() {
    WBASELIB::WAutoLock guard(&m_acceptLock);
    return m_acceptItems.size();
}

size_t CWSessionManager::ClosedSessionCount() {
    WBASELIB::WAutoLock guard(&m_closedLock);
    return m_closed.size();
}

// ---- listens and applications ----

uint32_t CWSessionManager::AddUdpListen2(uint32_t ip, uint16_t port, bool reopen) {
    if (!m_started) return 0;
    WBASE_NOTIFY notify{};
    uint16_t slot = 0;
    m_workers.GetUdpNotify(notify, &slot);
    return m_listens.AddUdpListen(ip, port, notify, reopen);
}

HRESULT CWSessionManager::RemoveUdpListen(uint32_t listenId) {
    if (!m_started) return E_POINTER;
    bool reopen = true;
    uint32_t sock = m_listens.GetUdpListenSock(listenId, reopen);
    if (sock != 0 && !reopen) {
        // Sessions that share this socket lose their transport with it.
        ReadGuard guard(m_sessionLock);
        for (auto& [id, s] : m_sessions) s->OnUdpSockClosed(sock);
    }
    return static_cast<HRESULT>(m_listens.RemoveUdpListen(listenId));
}

uint32_t CWSessionManager::AddTcpListen2(uint32_t ip, uint16_t port, bool reopen) {
    if (!m_started) return 0;
    WBASE_NOTIFY notify{};
    m_workers.GetTcpNotify(notify);
    return m_listens.AddTcpListen(ip, port, notify, reopen);
}

HRESULT CWSessionManager::RemoveTcpListen(uint32_t listenId) {
    if (!m_started) return E_POINTER;
    return static_cast<HRESULT>(m_listens.RemoveTcpListen(listenId));
}

HRESULT CWSessionManager::GetAddrLink(char* out, uint32_t* length, bool tcp, bool udp) {
    return static_cast<HRESULT>(m_listens.GetAddrLink(out, length, tcp, udp));
}

HRESULT CWSessionManager::RegisterApplication(uint16_t appId, WBASE_NOTIFY* notify, uint8_t securityType) {
    return m_apps.RegisterApplication(appId, notify, securityType);
}

HRESULT CWSessionManager::UnRegisterApplication(uint16_t appId) {
    m_apps.UnRegisterApplication(appId);
    return S_OK;
}

uint32_t CWSessionManager::RegisterRawApplication(SESSIONRAWAPP* app, WBASE_NOTIFY* notify) {
    return m_rawApps.RegisterRawApplication(app, notify);
}

HRESULT CWSessionManager::UnRegisterRawApplication(uint32_t rawAppId) {
    m_rawApps.UnRegisterRawApplication(rawAppId);
    return S_OK;
}

WNET_EVENT* CWSessionManager::GetRawEvent(uint32_t rawAppId) { return m_rawApps.GetRawEvent(rawAppId); }

HRESULT CWSessionManager::FreeRawEvent(uint32_t rawAppId, WNET_EVENT* event) {
    m_rawApps.FreeRawEvent(rawAppId, event);
    return S_OK;
}

// ---- network type ----

uint16_t CWSessionManager::GetNetcardType() { return m_netType.load(); }

bool CWSessionManager::AddNetcardTypeNotify(void* owner, WBASE_NOTIFY notify) {
    uint16_t type = 0;
    {
        WBASELIB::WAutoLock guard(&m_listenerLock);
        m_lastListenerOwner = owner;
        m_listeners.emplace(owner, notify);
        const uint16_t known = m_netType.load();
        type = known ? known : 2;
    }
    zmsession::SessionNotify(notify, type, static_cast<int32_t>(SESSION_EVENT_NETCARDTYPE));
    return true;
}

bool CWSessionManager::RemoveNetcardTypeNotify(void* owner, WBASE_NOTIFY /*notify*/) {
    WBASELIB::WAutoLock guard(&m_listenerLock);
    return m_listeners.erase(owner) != 0;
}

HRESULT CWSessionManager::DisableDetectNetcardType() {
    m_netTypeThread.Stop();
    m_detectEnabled = 0;
    return S_OK;
}

void CWSessionManager::SetNetTypeLookups(NetTypeUpdate::Lookups lookups, uint32_t checkPeriodMs) {
    if (lookups.firstServer) m_netTypeLookups.firstServer = std::move(lookups.firstServer);
    if (lookups.localAddress) m_netTypeLookups.localAddress = std::move(lookups.localAddress);
    if (lookups.classify) m_netTypeLookups.classify = std::move(lookups.classify);
    if (checkPeriodMs) m_netTypeThread.SetCheckPeriod(checkPeriodMs);
}

// Started by the first session a client makes; again by a later one when it ended because
// that address link held no usable address.
void CWSessionManager::StartNetTypeDetection(const char* addrlink) {
    if (m_config.IsServer() || !m_detectEnabled || m_netTypeThread.IsRunning()) return;
    NetTypeUpdate::Lookups l = m_netTypeLookups;
    if (!l.firstServer)
        l.firstServer = [this](const std::string& text, uint32_t* ip, uint16_t* port) {
            CServerSelector* selector = m_config.GetServerSelector();
            std::vector<ServerAddrInner> addrs;
            if (!selector || !selector->ParseServerAddr(text.c_str(), addrs, 3) || addrs.empty()) return false;
            *ip = addrs.front().dwIP;
            *port = addrs.front().wPort;
            return true;
        };
    if (!l.localAddress)
        l.localAddress = [this](uint32_t ip, uint16_t port, uint32_t* localIp) {
            IWNetwork* net = m_config.GetNetwork();
            uint16_t localPort = 0;
            *localIp = 0;
            return net && net->GetUdpLocalIpAndPort(localIp, &localPort, &ip, &port) != 0 && *localIp != 0;
        };
    if (!l.classify) l.classify = [](uint32_t localIp) { return WBASELIB::GetNetCardTypeByIp(localIp, nullptr); };
    m_netTypeThread.SetLookups(std::move(l));
    WBASE_NOTIFY notify{};
    GetThreadMsgNotify(notify, SESSIONMGR_MSG_NETCARD);
    m_netTypeThread.Start(notify, addrlink);
}

void CWSessionManager::OnSessionUpdateNetcard(uint16_t type) {
    if (type == m_netType.load()) return;
    std::vector<WBASE_NOTIFY> listeners;
    {
        WBASELIB::WAutoLock guard(&m_listenerLock);
        if (type != 0 && m_listeners.empty()) return;
        m_netType.store(type);
        for (auto& [owner, notify] : m_listeners) listeners.push_back(notify);
    }
    // Outside the lock: a listener may add or remove listeners.
    for (const WBASE_NOTIFY& n : listeners)
        zmsession::SessionNotify(n, type, static_cast<int32_t>(SESSION_EVENT_NETCARDTYPE));
}

// ---- threads ----

void CWSessionManager::OnSessionTimer(uint16_t sessionId, uint32_t timerId) {
    IManagedSession* release = nullptr;
    const bool found = WithSession(sessionId, [&](IManagedSession* s) {
        if (!s->OnTimer(timerId) && s->IsApplicationClosed()) release = s;
    });
    if (!found) ZMNET_LOG("Can't find session %d when timer %d triggered.", sessionId, timerId);
    if (!release) return;
    WriteGuard guard(m_sessionLock);
    auto it = m_sessions.find(sessionId);
    if (it != m_sessions.end() && it->second == release) {
        m_sessions.erase(it);
        MoveToClosedList(release);
    }
}

// A session pauses reading its TCP socket when its queue fills and the application's GetEvent
// resumes it. If the application emptied the queue while the session was still marking it
// paused, no GetEvent comes any more (nothing new arrives on a paused socket): such queues are
// resumed here, on the manager thread's tick.
void CWSessionManager::ResumeIdleReads() {
    WBASELIB::WAutoLock guard(&m_queueLock);
    for (auto& [id, q] : m_queues) ResumeDrainedRead(id, q);
}

void CWSessionManager::ResumeDrainedRead(uint16_t sessionId, CSessionEventQueue* q) {
    if (!q->IsReadPaused()) return;
    WBASELIB::WAutoLock pause(&q->PauseLock());
    if (!q->IsReadPaused() || q->Count() >= q->Capacity() / 5) return;
    auto* owner = static_cast<IManagedSession*>(q->GetOwner());
    const uint32_t sock = owner ? owner->GetTcpSocket() : 0;
    IWNetwork* net = m_config.GetNetwork();
    if (sock == 0 || !net) return;
    net->TCP_PauseRead(sock, false);
    q->SetReadPaused(false);
    ZMNET_LOG("Restore sock read,sock = %d,sessionid = %d.\n", sock, sessionId);
}

void CWSessionManager::FreeClosedSessions(bool all) {
    for (;;) {
        IManagedSession* s = nullptr;
        {
            WBASELIB::WAutoLock guard(&m_closedLock);
            if (m_closed.empty()) return;
            auto& [obj, tick] = m_closed.front();
            if (!all && WBASELIB::GetTickCount() - tick <= kClosedSessionDelayMs) return;
            s = obj;
            m_closed.pop_front();
        }
        FreeSession(s);
    }
}

uint32_t CWSessionManager::ThreadProcEx() {
    for (;;) {
        WBASE_MSG msg{};
        uint32_t r = WaitForThreadMsg(kManagerTickMs, &msg);
        if (r == 0) break;
        while (r == 1) {
            if (msg.nMsgID == SESSIONMGR_MSG_TIMER)
                OnSessionTimer(static_cast<uint16_t>(msg.lParam), static_cast<uint32_t>(msg.wParam));
            else if (msg.nMsgID == SESSIONMGR_MSG_NETCARD)
                OnSessionUpdateNetcard(static_cast<uint16_t>(msg.lParam));
            if (!PeekMessage(&msg)) break;
        }
        if (IsStopRequested()) break;
        uint32_t now = WBASELIB::GetTickCount();
        if (now - m_lastAcceptCheck >= kUdpAcceptTimeoutMs) {
            m_lastAcceptCheck = now;
            CheckUdpAccept();
        }
        if (now - m_lastListenCheck >= kListenCheckMs) {
            m_lastListenCheck = now;
            m_listens.CheckAbnormalListenSock();
        }
        ResumeIdleReads();
        FreeClosedSessions(false);
    }
    FreeClosedSessions(true);
    return 0;
}

void CWSessionManager::KcpUpdateSession(uint16_t sessionId) {
    ReadGuard guard(m_sessionLock);
    auto it = m_sessions.find(sessionId);
    if (it != m_sessions.end()) it->second->KcpUpdate();
}

void CWSessionManager::CheckSessionKcpUpdate() {
    ReadGuard guard(m_sessionLock);
    for (auto& [id, s] : m_sessions) s->KcpUpdate();
}

uint32_t CWSessionManager::KcpFlushThread::ThreadProcEx() {
    uint32_t lastPass = WBASELIB::GetTickCount();
    for (;;) {
        WBASE_MSG msg{};
        uint32_t r = WaitForThreadMsg(10, &msg);
        if (r == 0) break;
        while (r == 1) {
            if (msg.nMsgID == SESSIONMGR_MSG_KCPUPDATE) m_owner->KcpUpdateSession(static_cast<uint16_t>(msg.lParam));
            if (!PeekMessage(&msg)) break;
        }
        if (IsStopRequested()) break;
        uint32_t now = WBASELIB::GetTickCount();
        if (now - lastPass > 9) {
            lastPass = now;
            m_owner->CheckSessionKcpUpdate();
        }
    }
    return 0;
}
