#include "ZODudu/wmultiavmp/BaseSession.h"

#include <strings.h>

#include <cstring>
#include <utility>
#include <vector>

#include "ZODudu/wmultiavmp/AddrLinkFilter.h"
#include "ZODudu/wmultiavmp/GlobalInterface.h"
#include "ZODudu/wmultiavmp/MediaLog.h"
#include "framecore/framework/configcenter/ConfigCenter.h"

namespace wmultiavmp {

namespace {

constexpr uint32_t kExecutorFirstWaitMs = 1000;
constexpr uint32_t kExecutorBusyWaitMs = 2000;
constexpr uint32_t kExecutorIdleWaitMs = 4000;

bool ContainsNoCase(const char* text, const char* word) { return strcasestr(text, word) != nullptr; }

}  // namespace

// ---- CBaseSession ----

CBaseSession::CBaseSession(SessionUsage usage, SESSIONTYPE type)
    : m_sessionType(type), m_ownThreadWaitMs(usage == SESSION_USAGE_SENDER ? 50 : 500), m_usage(usage) {
    CSessionExecutorCenter::GetInstance().NewBaseSession(this);
}

CBaseSession::~CBaseSession() {
    Detach();
}

void CBaseSession::Detach() {
    if (m_detached.exchange(true)) return;
    CBaseSession::Stop();
    CSessionExecutorCenter::GetInstance().DeleteBaseSession(this);
    if (m_pConfigCenter != nullptr) m_pConfigCenter->Release();
    m_pConfigCenter = nullptr;
}

void CBaseSession::SetGlobalInterface(CGlobalInterface* global, IConfigCenter* config) {
    m_pGlobal = global;
    if (config == nullptr && global != nullptr) config = global->m_pConfigCenter;
    if (config != nullptr) config->AddRef();
    if (m_pConfigCenter != nullptr) m_pConfigCenter->Release();
    m_pConfigCenter = config;
    OnGlobalInterfaceSeted();
}

ISessionManager2* CBaseSession::GetSessionManager() const {
    return m_pGlobal != nullptr ? m_pGlobal->m_pSessionManager : nullptr;
}

bool CBaseSession::Start(uint16_t appId, const char* serverAddr, uint32_t udpPort) {
    Stop();
    m_serverAddr = serverAddr != nullptr ? serverAddr : "";
    m_appId = appId;
    m_udpPort = udpPort;
    if (m_usage != SESSION_USAGE_SENDER) return CSessionExecutorCenter::GetInstance().StartBaseSession(this);
    SetExecutor(this);
    if (!StartThread()) return false;
    WBASE_NOTIFY notify{};
    GetThreadMsgNotify(notify, BASESESSION_MSG_EVENT);
    return CreateSession(m_appId, m_serverAddr.c_str(), m_udpPort, notify);
}

void CBaseSession::Stop() {
    CloseSession();
    if (m_usage == SESSION_USAGE_SENDER && IsStarted()) StopThread();
}

bool CBaseSession::CreateSession(uint16_t appId, const char* serverAddr, uint32_t udpPort, WBASE_NOTIFY notify) {
    if (GetSessionID() != 0) CloseSession();
    ISessionManager2* manager = GetSessionManager();
    const char* raw = serverAddr != nullptr ? serverAddr : "";
    AVMP_LOG(2, "CreateSession enter. sessionmanager %p, serveraddr %s", static_cast<void*>(manager), raw);
    if (manager == nullptr) return false;

    SESSIONTYPE type = m_sessionType.load();
    const bool keepKcp = type != SESSIONTYPE_0;
    const bool keepUdp = type == SESSIONTYPE_1;
    std::string link = CAddrLinkFilter().FilterAddrLink(raw, true, keepKcp, keepUdp);
    if (link.empty()) {
        if (ContainsNoCase(raw, "KCP")) {
            type = SESSIONTYPE_2;
        } else if (ContainsNoCase(raw, "UDP")) {
            type = SESSIONTYPE_1;
        } else {
            AVMP_LOG(2, "CreateSession Faile to create session,srvaddr[%s] is invalid", raw);
            return false;
        }
        m_sessionType.store(type);
        link = raw;
    }

    // Events of the new session may come before its id is returned; only while this flag is
    // set does the session take an id it does not know yet.
    m_creating.store(true);
    const uint16_t id = manager->CreateSession2(link.c_str(), type, appId, &notify, udpPort);
    if (id != 0) m_sessionId.store(id, std::memory_order_release);
    m_creating.store(false);
    if (id == 0) {
        AVMP_LOG(2, "CreateSession Faile to create session,sessiontype = %d,udp port = %d", static_cast<int>(type),
                 static_cast<int>(udpPort));
        return false;
    }
    if (m_clientVersion) manager->SetSessionTimeout(id, BASESESSION_CLIENT_VERSION_TIMEOUT_MS);
    return true;
}

void CBaseSession::CloseSession() {
    // Whoever takes the id closes the session; a second caller finds 0.
    const uint16_t id = m_sessionId.exchange(0, std::memory_order_acq_rel);
    if (id == 0) return;
    if (m_usage != SESSION_USAGE_SENDER) {
        CSessionExecutorCenter& center = CSessionExecutorCenter::GetInstance();
        center.StopBaseSession(id);
        center.SessionClosed();
    }
    if (ISessionManager2* manager = GetSessionManager()) manager->CloseSession(id);
}

void CBaseSession::ProcessSessionEvent(SESSION_EVENT* event) {
    if (event == nullptr) return;
    const uint16_t own = GetSessionID();
    if (event->wSessionID != own) {
        if (own != 0) {
            AVMP_LOG(2, "ProcessSessionEvent the session id[%d] \t\t\t\t   is not fit %d", event->wSessionID, own);
            return;
        }
        AVMP_LOG(2, "ProcessSessionEvent Invalid session event,event sessionid = %d,current sessionid = %d",
                 event->wSessionID, own);
        uint16_t expected = 0;
        if (!m_creating.load() || !m_sessionId.compare_exchange_strong(expected, event->wSessionID)) return;
    }
    const uint16_t id = event->wSessionID;
    if (event->nEvent == SESSION_EVENT_DATA) {
        OnSessionData(event->pData, event->dwDataLen, id);
        return;
    }
    AVMP_LOG(2, "ProcessSessionEvent Session EventType=%d, SessionId=%d", static_cast<int>(event->nEvent), id);
    switch (event->nEvent) {
        case SESSION_EVENT_CREATED: OnSessionCreated(id); break;
        case SESSION_EVENT_CREATEFAIL: OnSessionCreatFailed(id); break;
        case SESSION_EVENT_CLOSED: OnSessionClosed(id); break;
        case SESSION_EVENT_RECONNECTING: OnSessionReconnecting(id); break;
        case SESSION_EVENT_RECONNECTED: OnSessionReconnected(id); break;
        case SESSION_EVENT_SENDREADY: OnSessionSend(id); break;
        default: break;
    }
}

void CBaseSession::OnSessionCreated(uint16_t sessionId) {
    if (sessionId == GetSessionID()) {
        AVMP_LOG(2, "OnSessionCreated Session Created,sessionid = %d\n", sessionId);
    } else {
        AVMP_LOG(2, "OnSessionCreated:the session id[%d] is not fit %d.\n", sessionId, GetSessionID());
    }
}

void CBaseSession::OnSessionCreatFailed(uint16_t sessionId) {
    if (sessionId != GetSessionID()) return;
    CloseSession();
    AVMP_LOG(2, "OnSessionCreatFailed sessionid = %d.\n", sessionId);
}

void CBaseSession::OnSessionClosed(uint16_t sessionId) {
    if (sessionId != GetSessionID()) return;
    CloseSession();
    AVMP_LOG(2, "OnSessionClosed sessionid = %d", sessionId);
}

void CBaseSession::OnSessionReconnecting(uint16_t sessionId) {
    AVMP_LOG(2, "OnSessionReconnecting sessionid = %d", sessionId);
}

void CBaseSession::OnSessionReconnected(uint16_t sessionId) {
    AVMP_LOG(2, "OnSessionReconnected sessionid = %d", sessionId);
}

void CBaseSession::DrainEvents(uint16_t sessionId) {
    ISessionManager2* manager = GetSessionManager();
    if (manager == nullptr) return;
    while (SESSION_EVENT2* event = manager->GetEvent(sessionId)) {
        ProcessSessionEvent(event);
        manager->FreeEvent(sessionId, event);
    }
}

uint32_t CBaseSession::ThreadProcEx() {
    AVMP_LOG(2, "enter basessession thread");
    for (;;) {
        WBASE_MSG msg{};
        const uint32_t r = WaitForThreadMsg(m_ownThreadWaitMs.load(), &msg);
        if (r == WBASELIB::WTHREAD_WAIT_STOP) break;
        if (r == WBASELIB::WTHREAD_WAIT_TIMEOUT) {
            SendMsgData();
            continue;
        }
        do {
            if (msg.nMsgID == BASESESSION_MSG_EVENT) DrainEvents(static_cast<uint16_t>(msg.lParam));
        } while (PeekMessage(&msg));
    }
    AVMP_LOG(2, "leave basessession thread");
    return 0;
}

// ---- CSessionExecutorThread ----

CSessionExecutorThread::CSessionExecutorThread(int number) : m_number(number) {}

CSessionExecutorThread::~CSessionExecutorThread() {
    StopThread();
}

bool CSessionExecutorThread::StartThread(bool suspended, void* reserved) {
    {
        std::lock_guard<std::mutex> guard(m_ackMutex);
        m_running = true;
    }
    if (WThread::StartThread(suspended, reserved)) return true;
    std::lock_guard<std::mutex> guard(m_ackMutex);
    m_running = false;
    return false;
}

bool CSessionExecutorThread::OnOwnThread() {
    const pthread_t self = GetThreadID();
    return self != 0 && pthread_equal(self, pthread_self());
}

int32_t CSessionExecutorThread::GetSessionCount() {
    WBASELIB::WAutoLock guard(&m_sessionLock);
    return m_sessionCount;
}

bool CSessionExecutorThread::StartBaseSession(CBaseSession* session) {
    if (session == nullptr) return false;
    WBASE_NOTIFY notify{};
    GetThreadMsgNotify(notify, BASESESSION_MSG_EVENT);
    session->SetExecutor(this);
    if (!session->CreateSession(session->GetAppId(), session->GetServerAddr().c_str(), session->GetUdpPort(), notify)) {
        return false;
    }
    const uint16_t id = session->GetSessionID();
    int32_t count = 0;
    {
        WBASELIB::WAutoLock guard(&m_sessionLock);
        m_sessions[id] = session;
        count = ++m_sessionCount;
    }
    // Events that came before the session was filed wait in the manager; this drains them.
    PostThreadMessage(BASESESSION_MSG_ADDED, id, 0);
    AVMP_LOG(2, "executorthread %d add new sessionid: %d, count: %d", m_number, id, count);
    return true;
}

bool CSessionExecutorThread::Runs(const CBaseSession* session) {
    WBASELIB::WAutoLock guard(&m_sessionLock);
    for (const auto& entry : m_sessions) {
        if (entry.second == session) return true;
    }
    return false;
}

void CSessionExecutorThread::RemoveLocked(uint16_t sessionId) {
    auto it = m_sessions.find(sessionId);
    if (it == m_sessions.end()) return;
    m_sessions.erase(it);
    --m_sessionCount;
    AVMP_LOG(2, "executorthread %d remove sessionid: %d, count: %d", m_number, sessionId, m_sessionCount);
}

void CSessionExecutorThread::SetDelivering(uint16_t sessionId, const CBaseSession* session) {
    // With m_sessionLock held. A closer or a destructor waiting for the end of a call is woken.
    m_delivering.store(sessionId);
    m_deliveringSession.store(session);
    if (sessionId != 0) return;
    std::lock_guard<std::mutex> guard(m_ackMutex);
    m_ackCond.notify_all();
}

void CSessionExecutorThread::StopBaseSession(uint16_t sessionId) {
    {
        WBASELIB::WAutoLock guard(&m_sessionLock);
        // Out of the table, the executor starts no further call into the session.
        RemoveLocked(sessionId);
        // Only a call into this very session that is under way on another thread is waited
        // for; the executor's other sessions and queued messages are not.
        if (m_delivering.load() != sessionId || OnOwnThread()) return;
    }
    std::unique_lock<std::mutex> lock(m_ackMutex);
    m_ackCond.wait(lock, [&] { return m_delivering.load() != sessionId || !m_running; });
}

void CSessionExecutorThread::DeliverEvents(uint16_t sessionId) {
    ISessionManager2* manager = GetSessionManager();
    if (manager == nullptr) return;
    for (;;) {
        CBaseSession* session = nullptr;
        {
            WBASELIB::WAutoLock guard(&m_sessionLock);
            auto it = m_sessions.find(sessionId);
            // Not filed (yet): its events stay queued for the filing's message.
            if (it == m_sessions.end()) return;
            session = it->second;
            SetDelivering(sessionId, session);
        }
        SESSION_EVENT2* event = manager->GetEvent(sessionId);
        if (event != nullptr &&
            (event->nEvent == SESSION_EVENT_CREATEFAIL || event->nEvent == SESSION_EVENT_CLOSED)) {
            WBASELIB::WAutoLock guard(&m_sessionLock);
            auto it = m_sessions.find(sessionId);
            if (it != m_sessions.end() && it->second == session) RemoveLocked(sessionId);
        }
        if (event != nullptr) {
            session->ProcessSessionEvent(event);
            manager->FreeEvent(sessionId, event);
        }
        {
            WBASELIB::WAutoLock guard(&m_sessionLock);
            SetDelivering(0);
        }
        if (event == nullptr) return;
    }
}

void CSessionExecutorThread::TickSessions() {
    std::vector<std::pair<uint16_t, CBaseSession*>> snapshot;
    {
        WBASELIB::WAutoLock guard(&m_sessionLock);
        snapshot.assign(m_sessions.begin(), m_sessions.end());
    }
    for (const auto& [id, session] : snapshot) {
        {
            WBASELIB::WAutoLock guard(&m_sessionLock);
            // A handler on this thread may have removed it meanwhile.
            auto it = m_sessions.find(id);
            if (it == m_sessions.end() || it->second != session) continue;
            SetDelivering(id, session);
        }
        session->SendMsgData();
        WBASELIB::WAutoLock guard(&m_sessionLock);
        SetDelivering(0);
    }
}

void CSessionExecutorThread::DeliverCustom(CBaseSession* session, uint32_t value) {
    WBASELIB::WAutoLock guard(&m_registryLock);
    if (m_registry.count(session) != 0) session->OnCustomSessionMsg(value);
}

void CSessionExecutorThread::NewBaseSession(CBaseSession* session) {
    WBASELIB::WAutoLock guard(&m_registryLock);
    m_registry.insert(session);
}

void CSessionExecutorThread::DeleteBaseSession(CBaseSession* session) {
    {
        WBASELIB::WAutoLock guard(&m_registryLock);
        m_registry.erase(session);
    }
    // A handler that closed its own session (OnSessionClosed, OnSessionCreatFailed) left the
    // session's id at 0: a later Stop finds nothing to close and waits for nothing, while the
    // handler may still be running. The object goes only once no call into it is under way.
    if (OnOwnThread()) return;
    std::unique_lock<std::mutex> lock(m_ackMutex);
    m_ackCond.wait(lock, [&] { return m_deliveringSession.load() != session || !m_running; });
}

void CSessionExecutorThread::CopyRegistryTo(CSessionExecutorThread& other) {
    WBASELIB::WAutoLock guard(&m_registryLock);
    WBASELIB::WAutoLock otherGuard(&other.m_registryLock);
    other.m_registry = m_registry;
}

uint32_t CSessionExecutorThread::ThreadProcEx() {
    AVMP_LOG(2, "enter CSessionExecutorThread thread");
    uint32_t waitMs = kExecutorFirstWaitMs;
    for (;;) {
        WBASE_MSG msg{};
        const uint32_t r = WaitForThreadMsg(waitMs, &msg);
        if (r == WBASELIB::WTHREAD_WAIT_STOP) break;
        if (r == WBASELIB::WTHREAD_WAIT_TIMEOUT) {
            TickSessions();
            continue;
        }
        do {
            switch (msg.nMsgID) {
                case BASESESSION_MSG_CUSTOM:
                    DeliverCustom(reinterpret_cast<CBaseSession*>(msg.wParam), static_cast<uint32_t>(msg.lParam));
                    break;
                case BASESESSION_MSG_EVENT: DeliverEvents(static_cast<uint16_t>(msg.lParam)); break;
                case BASESESSION_MSG_ADDED: DeliverEvents(static_cast<uint16_t>(msg.wParam)); break;
                default: break;
            }
        } while (PeekMessage(&msg));
        waitMs = GetSessionCount() > 0 ? kExecutorBusyWaitMs : kExecutorIdleWaitMs;
    }
    {
        WBASELIB::WAutoLock guard(&m_sessionLock);
        m_sessions.clear();
        m_sessionCount = 0;
    }
    {
        std::lock_guard<std::mutex> guard(m_ackMutex);
        m_running = false;
        m_ackCond.notify_all();
    }
    AVMP_LOG(2, "leave CSessionExecutorThread thread");
    return 0;
}

// ---- CSessionExecutorCenter ----

CSessionExecutorCenter& CSessionExecutorCenter::GetInstance() {
    static CSessionExecutorCenter center;
    return center;
}

CSessionExecutorCenter::CSessionExecutorCenter() {
    for (int i = 0; i < kThreadCount; ++i) m_threads[i].store(new CSessionExecutorThread(i + 1));
}

CSessionExecutorCenter::~CSessionExecutorCenter() {
    for (auto& slot : m_threads) delete slot.exchange(nullptr);
}

CSessionExecutorThread* CSessionExecutorCenter::GetThread(int number) {
    if (number < 1 || number > kThreadCount) return nullptr;
    return m_threads[number - 1].load();
}

bool CSessionExecutorCenter::CheckInit(ISessionManager2* manager, bool* owner) {
    if (owner != nullptr) *owner = false;
    if (manager == nullptr) return false;
    std::lock_guard<std::mutex> life(m_lifeLock);
    {
        std::lock_guard<std::mutex> guard(m_startLock);
        ISessionManager2* bound = m_sessionManager.load();
        if (bound == manager && m_owners > 0) {
            ++m_owners;  // a further owner of the same manager
            if (owner != nullptr) *owner = true;
            return false;
        }
        if (bound != nullptr && m_owners > 0) {
            AVMP_LOG(2, "CSessionExecutorCenter::CheckInit refused: the executor is bound to another session manager");
            return false;
        }
    }
    // Threads left from a released manager (or from earlier owners) go first: they may still
    // hold the old manager's registry of messages and must not deliver into the new one.
    if (m_initialized.load() || m_sessionManager.load() != nullptr || GetThread(1)->IsStarted()) RebuildLocked();
    std::lock_guard<std::mutex> guard(m_startLock);
    m_sessionManager.store(manager);
    m_owners = 1;
    if (owner != nullptr) *owner = true;
    for (int n = 1; n <= 2; ++n) {
        CSessionExecutorThread* thread = GetThread(n);
        thread->SetSessionManager(manager);
        thread->StartThread();
    }
    m_initialized.store(true);
    return true;
}

void CSessionExecutorCenter::ReleaseSessionManager(ISessionManager2* manager) {
    if (manager == nullptr) return;
    std::lock_guard<std::mutex> guard(m_startLock);
    if (m_sessionManager.load() != manager || m_owners <= 0) return;
    if (--m_owners > 0) return;
    // The last owner goes: nothing may reach the manager through the executor any more.
    m_initialized.store(false);
    m_sessionManager.store(nullptr);
    for (auto& slot : m_threads) slot.load()->SetSessionManager(nullptr);
    AVMP_LOG(2, "CSessionExecutorCenter: the session manager was released, the executor is unbound");
}

bool CSessionExecutorCenter::StartBaseSession(CBaseSession* session) {
    if (session == nullptr) return false;
    CSessionExecutorThread* chosen = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_startLock);
        if (!m_initialized.load()) {
            AVMP_LOG(2, "CSessionExecutorCenter::StartBaseSession refused: the executor threads are not initialised");
            return false;
        }
        const int32_t running = m_runningThreads.load();
        if (running > 0 && m_sessionCount.load() / running > kSessionsPerThread) {
            for (int n = 2; n <= kThreadCount; ++n) {
                CSessionExecutorThread* thread = GetThread(n);
                if (thread->IsStarted()) continue;
                if (thread->GetSessionManager() == nullptr) thread->SetSessionManager(m_sessionManager.load());
                if (thread->StartThread()) m_runningThreads.fetch_add(1);
                break;
            }
        }
        int32_t fewest = 0;
        int chosenIndex = 0;
        for (int n = 1; n <= kThreadCount; ++n) {
            CSessionExecutorThread* thread = GetThread(n);
            if (!thread->IsStarted()) continue;
            const int32_t count = thread->GetSessionCount();
            if (chosen == nullptr || count < fewest) {
                chosen = thread;
                fewest = count;
                chosenIndex = n - 1;
            }
        }
        if (chosen == nullptr) return false;
        const int32_t sessions = m_sessionCount.fetch_add(1) + 1;
        AVMP_LOG(2, "CSessionExecutorCenter::StartBaseSession min threadID[%d] current thread count[%d],session count[%d]",
                 chosenIndex, m_runningThreads.load(), sessions);
    }
    if (chosen->StartBaseSession(session)) return true;
    m_sessionCount.fetch_sub(1);  // a start that made no session is not counted
    return false;
}

void CSessionExecutorCenter::NewBaseSession(CBaseSession* session) {
    for (auto& slot : m_threads) slot.load()->NewBaseSession(session);
}

void CSessionExecutorCenter::DeleteBaseSession(CBaseSession* session) {
    for (auto& slot : m_threads) slot.load()->DeleteBaseSession(session);
}

void CSessionExecutorCenter::StopBaseSession(uint16_t sessionId) {
    for (auto& slot : m_threads) slot.load()->StopBaseSession(sessionId);
}

void CSessionExecutorCenter::PostCustomMsg2BaseSession(CBaseSession* session, uint32_t value) {
    if (session == nullptr) return;
    // The session may be gone already: it is looked up, never read.
    CSessionExecutorThread* target = GetThread(1);
    for (auto& slot : m_threads) {
        if (slot.load()->Runs(session)) target = slot.load();
    }
    target->PostThreadMessage(BASESESSION_MSG_CUSTOM, reinterpret_cast<uint64_t>(session), value);
}

void CSessionExecutorCenter::Destroy() {
    std::lock_guard<std::mutex> life(m_lifeLock);
    RebuildLocked();
}

void CSessionExecutorCenter::RebuildLocked() {
    {
        std::lock_guard<std::mutex> guard(m_startLock);
        m_initialized.store(false);  // from here on a start is refused
    }
    // Stopped without m_startLock held: a handler finishing on a thread may be starting a
    // session, which must find the start refused rather than wait for this call.
    for (auto& slot : m_threads) slot.load()->StopThread();
    // A fresh thread takes each place, with the registry of the live sessions. The registries
    // are copied before m_startLock is taken: a handler delivered under a registry lock may
    // start a session (m_startLock), so a registry lock is never taken under m_startLock.
    CSessionExecutorThread* fresh[kThreadCount];
    for (int i = 0; i < kThreadCount; ++i) {
        CSessionExecutorThread* old = m_threads[i].load();
        fresh[i] = new CSessionExecutorThread(old->GetNumber());
        old->CopyRegistryTo(*fresh[i]);
    }
    std::lock_guard<std::mutex> guard(m_startLock);
    for (int i = 0; i < kThreadCount; ++i) delete m_threads[i].exchange(fresh[i]);
    m_sessionManager.store(nullptr);
    m_owners = 0;
    m_runningThreads.store(2);
    m_sessionCount.store(0);
}

}  // namespace wmultiavmp
