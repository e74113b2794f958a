#include "framecore/wnetwork/WTcpManager.h"

#include "framecore/base/WMemoryAllocator.h"
#include "framecore/base/WTime.h"
#include "framecore/wnetwork/GlobalConfig.h"
#include "framecore/wnetwork/WNetAddress.h"
#include "framecore/wnetwork/WNetLog.h"

namespace WNET_NETWORK {

namespace {

// Holds a read or write lock of the table for a scope.
class TableLock {
public:
    TableLock(WBASELIB::WRWLock& lock, bool write) : m_lock(lock), m_write(write) {
        if (m_write)
            m_lock.WRLock();
        else
            m_lock.RDLock();
    }
    ~TableLock() {
        if (m_write)
            m_lock.WRUnLock();
        else
            m_lock.RDUnLock();
    }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;

private:
    WBASELIB::WRWLock& m_lock;
    bool m_write;
};

}  // namespace

template <class SOCK>
CTcpManagerImp<SOCK>::CTcpManagerImp() = default;

template <class SOCK>
CTcpManagerImp<SOCK>::~CTcpManagerImp() = default;

template <class SOCK>
WNetEventPool* CTcpManagerImp<SOCK>::GetEventAllocator() {
    if (m_pEventPool) return m_pEventPool;
    if (CGlobalConfig::m_pEventAllocator) return CGlobalConfig::m_pEventAllocator;
    return &m_ownEventPool;
}

template <class SOCK>
uint32_t CTcpManagerImp<SOCK>::CheckID(uint32_t sockID, uint32_t* index) const {
    if (!IsRunning()) return WNET_ERR_FAILED;
    uint32_t i = sockID - WNET_TCP_SOCKID_BASE;
    if (i >= m_dwMax) return WNET_ERR_INVALID_SOCK;
    *index = i;
    return WNET_OK;
}

template <class SOCK>
template <class CALL>
uint32_t CTcpManagerImp<SOCK>::WithSock(uint32_t sockID, bool write, CALL&& call) {
    uint32_t i;
    uint32_t r = CheckID(sockID, &i);
    if (r != WNET_OK) return r;
    TableLock g(m_tableLock, write);
    SOCK* s = SockAt(i);
    return s ? call(s) : WNET_ERR_FAILED;
}

template <class SOCK>
SOCK* CTcpManagerImp<SOCK>::TakeSock() {
    TableLock g(m_tableLock, true);
    if (m_dwOpen.load(std::memory_order_acquire) >= m_dwMax) return nullptr;
    SOCK* got = nullptr;
    std::vector<SOCK*> aside;
    // Fresh objects get the next id. Once every id has been given out, an id is only found
    // on an object that came back: look past fresh objects for one.
    uint32_t tries = m_sockPool.GetTotal() + 1;
    while (tries-- > 0) {
        SOCK* s = m_sockPool.Alloc();
        if (!s) break;
        if (s->GetSockID() != 0) {
            got = s;
            break;
        }
        if (m_dwNextID - WNET_TCP_SOCKID_BASE < m_dwMax) {
            s->SetSockID(m_dwNextID++);
            got = s;
            break;
        }
        aside.push_back(s);
    }
    for (SOCK* s : aside) m_sockPool.Free(s);
    if (got) {
        got->SetAllocators(m_pAllocator, GetEventAllocator());
        m_dwOpen.fetch_add(1, std::memory_order_acq_rel);
    }
    return got;
}

template <class SOCK>
bool CTcpManagerImp<SOCK>::PlaceSock(SOCK* sock, bool accepted) {
    if (!IsRunning()) {
        sock->Close();
        m_sockPool.Free(sock);
        return false;
    }
    if (accepted)
        InternalAccepting(sock);
    else
        InternalConnecting(sock);
    m_table[sock->GetSockID() - WNET_TCP_SOCKID_BASE] = sock;
    return true;
}

template <class SOCK>
void CTcpManagerImp<SOCK>::ReturnSock(SOCK* sock) {
    sock->Close();
    TableLock g(m_tableLock, true);
    m_sockPool.Free(sock);
    m_dwOpen.fetch_sub(1, std::memory_order_acq_rel);
}

template <class SOCK>
uint32_t CTcpManagerImp<SOCK>::Start(WBASELIB::WMemoryAllocator* allocator, uint32_t maxSockets) {
    if (!allocator || maxSockets == 0) return WNET_ERR_INVALID_PARAM;
    if (IsRunning()) return WNET_ERR_FAILED;
    m_pAllocator = allocator;
    m_dwMax = maxSockets;
    m_table.assign(maxSockets, nullptr);
    m_dwOpen.store(0);
    InternalStart();
    m_bRunning.store(true, std::memory_order_release);
    m_pActiveTimers = m_pTimers ? m_pTimers : CGlobalConfig::m_pTimerManager;
    if (m_pActiveTimers) m_dwTimerID.store(m_pActiveTimers->AddTimer(this, kTcpIdleCheckPeriod), std::memory_order_release);
    return WNET_OK;
}

template <class SOCK>
uint32_t CTcpManagerImp<SOCK>::Stop() {
    // Removal waits for a check already running: nothing touches the table after this.
    const uint32_t timerID = m_dwTimerID.exchange(0, std::memory_order_acq_rel);
    if (m_pActiveTimers && timerID != 0) m_pActiveTimers->RemoveTimer(timerID);
    m_pActiveTimers = nullptr;
    {
        TableLock g(m_tableLock, true);
        m_bRunning.store(false, std::memory_order_release);
        for (SOCK*& s : m_table) {
            if (!s) continue;
            InternalCloseSock(s);
            s->Close();
            m_sockPool.Free(s);
            s = nullptr;
        }
        m_table.clear();
        m_table.shrink_to_fit();
        m_dwOpen.store(0);
        m_dwMax = 0;
        m_dwNextID = WNET_TCP_SOCKID_BASE;
    }
    InternalStop();
    m_sockPool.Clear();
    m_pAllocator = nullptr;
    return WNET_OK;
}

template <class SOCK>
uint32_t CTcpManagerImp<SOCK>::Connect(uint32_t ip, uint16_t port, uint32_t timeoutMs, WBASE_NOTIFY* notify,
                                       uint64_t userData) {
    if (!IsRunning()) return 0;
    char ipText[INET_ADDRSTRLEN];
    IPText(ip, ipText);
    // Bad arguments are refused before any socket is taken.
    if (ip == 0 || port == 0 || notify == nullptr) {
        WNET_LOG("failed to connect ip : %s, port = %d,sock = %d.\n", ipText, port, 0);
        return 0;
    }
    SOCK* s = TakeSock();
    if (!s) return 0;
    const uint32_t id = s->GetSockID();
    WNET_LOG("start to create connecting sock, ip : %s, port = %d,sock = %d.\n", ipText, port, static_cast<int>(id));
    bool connectedNow = false;
    uint32_t r = s->Connect(ip, port, timeoutMs, notify, userData, &connectedNow);
    if (r != WNET_OK) {
        WNET_LOG("failed to connect ip : %s, port = %d,sock = %d.\n", ipText, port, static_cast<int>(id));
        ReturnSock(s);
        return 0;
    }
    {
        TableLock g(m_tableLock, true);
        if (!PlaceSock(s, false)) return 0;
        if (timeoutMs == 0 && connectedNow) s->OnConnect();
    }
    WNET_LOG("finish to create connecting sock, ip : %s, port = %d,sock = %d.\n", ipText, port, static_cast<int>(id));
    return id;
}

template <class SOCK>
uint32_t CTcpManagerImp<SOCK>::CreateSock(const AcceptItem& item) {
    if (!IsRunning()) return 0;
    SOCK* s = TakeSock();
    if (!s) return 0;
    if (s->Create(item) != WNET_OK) {
        ReturnSock(s);
        return 0;
    }
    const uint32_t id = s->GetSockID();
    TableLock g(m_tableLock, true);
    return PlaceSock(s, true) ? id : 0;
}

template <class SOCK>
void CTcpManagerImp<SOCK>::AcceptSock(uint32_t sockID, bool accept) {
    if (!IsRunning()) return;
    if (!accept) {
        Close(sockID);
        return;
    }
    uint32_t i;
    if (CheckID(sockID, &i) != WNET_OK) return;
    TableLock g(m_tableLock, true);
    if (SOCK* s = SockAt(i)) s->Accept();
}

template <class SOCK>
bool CTcpManagerImp<SOCK>::HasReceived(uint32_t sockID) {
    bool received = false;
    WithSock(sockID, false, [&](SOCK* s) {
        received = s->HasReceived();
        return WNET_OK;
    });
    return received;
}

template <class SOCK>
uint32_t CTcpManagerImp<SOCK>::Close(uint32_t sockID) {
    WNET_LOG("close sock : %d.\n", static_cast<int>(sockID));
    uint32_t i;
    uint32_t r = CheckID(sockID, &i);
    if (r != WNET_OK) return r;
    TableLock g(m_tableLock, true);
    SOCK* s = SockAt(i);
    if (!s) return WNET_ERR_FAILED;
    // Leave the work thread first, so nothing touches the descriptor once it is closed.
    InternalCloseSock(s);
    s->Close();
    m_table[i] = nullptr;
    m_sockPool.Free(s);
    m_dwOpen.fetch_sub(1, std::memory_order_acq_rel);
    return WNET_OK;
}

template <class SOCK>
uint32_t CTcpManagerImp<SOCK>::GetWriteCalls(uint32_t sockID) {
    uint32_t calls = 0;
    WithSock(sockID, false, [&](SOCK* s) {
        calls = s->GetWriteCalls();
        return WNET_OK;
    });
    return calls;
}

template <class SOCK>
uint32_t CTcpManagerImp<SOCK>::GetQueuedEvents(uint32_t sockID) {
    uint32_t events = 0;
    WithSock(sockID, false, [&](SOCK* s) {
        events = s->GetQueuedEvents();
        return WNET_OK;
    });
    return events;
}

template <class SOCK>
uint32_t CTcpManagerImp<SOCK>::PauseRead(uint32_t sockID, bool pause) {
    return WithSock(sockID, true, [&](SOCK* s) { return s->PauseRead(pause); });
}

template <class SOCK>
uint32_t CTcpManagerImp<SOCK>::SetUserData(uint32_t sockID, uint64_t userData) {
    return WithSock(sockID, true, [&](SOCK* s) { return s->SetUserData(userData); });
}

template <class SOCK>
uint32_t CTcpManagerImp<SOCK>::GetParam(uint32_t sockID, int32_t param, void* value, int32_t* length) {
    return WithSock(sockID, false, [&](SOCK* s) { return s->GetParam(param, static_cast<int32_t*>(value), length); });
}

template <class SOCK>
uint32_t CTcpManagerImp<SOCK>::SetParam(uint32_t sockID, int32_t param, void* value, int32_t* length) {
    return WithSock(sockID, true, [&](SOCK* s) { return s->SetParam(param, static_cast<int32_t*>(value), length); });
}

template <class SOCK>
uint32_t CTcpManagerImp<SOCK>::Send(uint32_t sockID, char* data, int32_t length, bool force) {
    m_traffic.CountSend(static_cast<uint32_t>(length));
    bool batched = false;
    const uint32_t r = WithSock(sockID, false, [&](SOCK* s) { return s->Send(data, length, force, &batched); });
    if (batched) TcpSendBatch::NoteQueued(this, sockID);
    return r;
}

template <class SOCK>
void CTcpManagerImp<SOCK>::WriteBatched(uint32_t sockID) {
    WithSock(sockID, false, [&](SOCK* s) {
        s->WriteBatched();
        return WNET_OK;
    });
}

template <class SOCK>
WNET_EVENT* CTcpManagerImp<SOCK>::PopupMsg(uint32_t sockID, uint32_t reserved) {
    uint32_t i;
    if (CheckID(sockID, &i) != WNET_OK) return nullptr;
    // The table is read under its lock: a concurrent Close cannot free the socket under us.
    TableLock g(m_tableLock, false);
    SOCK* s = SockAt(i);
    if (!s) {
        WNET_LOG("PopupMsg Failed,Not Found Sock %d.\n", static_cast<int>(sockID));
        return nullptr;
    }
    WNET_EVENT* ev = s->PopupMsg(reserved);
    if (ev && ev->nEventType == WNET_EVENT_TCP_RECV_COMPLETE) m_traffic.CountReceive(ev->nDataLen);
    return ev;
}

template <class SOCK>
uint32_t CTcpManagerImp<SOCK>::SetNotify(uint32_t sockID, WBASE_NOTIFY* notify) {
    uint32_t i;
    uint32_t r = CheckID(sockID, &i);
    if (r != WNET_OK) return r;
    if (!notify) return WNET_ERR_INVALID_PARAM;
    TableLock g(m_tableLock, true);
    SOCK* s = SockAt(i);
    return s ? s->SetNotify(notify) : WNET_ERR_FAILED;
}

template <class SOCK>
uint32_t CTcpManagerImp<SOCK>::GetNetworkStat(uint32_t* sends, uint32_t* receives, uint32_t* bytesSent,
                                              uint32_t* bytesReceived) {
    return m_traffic.Read(sends, receives, bytesSent, bytesReceived);
}

template <class SOCK>
int CTcpManagerImp<SOCK>::OnTimer(uint32_t timerID) {
    if (timerID == 0 || timerID != m_dwTimerID.load(std::memory_order_acquire)) return 0;
    TableLock g(m_tableLock, true);
    for (SOCK* s : m_table) {
        if (!s || s->IsClosed() || !s->IsTimeout()) continue;
        WNET_LOG("sock timeout,sock = %d.\n", static_cast<int>(s->GetSockID()));
        s->OnClose();
    }
    // A close whose notification went nowhere is announced again.
    for (SOCK* s : m_table) {
        if (s && s->IsClosed()) s->OnClose();
    }
    return 0;
}

template class CTcpManagerImp<CEventTcpSock>;

// ---------------------------------------------------------------------------------------
// CEventTcpManager
// ---------------------------------------------------------------------------------------

CEventTcpManager::~CEventTcpManager() { Stop(); }

uint32_t CEventTcpManager::InternalStart() {
    const uint32_t n = (GetMaxSockets() + kSocksPerWorkThread - 1) / kSocksPerWorkThread;
    m_threads.clear();
    for (uint32_t i = 0; i < n; ++i) m_threads.push_back(std::make_unique<CSockWorkThread>());
    return 0;
}

void CEventTcpManager::InternalStop() {
    for (auto& t : m_threads) t->Stop();
    m_threads.clear();
}

CSockWorkThread* CEventTcpManager::ThreadFor(uint32_t sockID, uint32_t* slot) {
    const uint32_t index = sockID - WNET_TCP_SOCKID_BASE;
    const uint32_t t = index / kSocksPerWorkThread;
    if (t >= m_threads.size()) return nullptr;
    *slot = index % kSocksPerWorkThread;
    return m_threads[t].get();
}

uint32_t CEventTcpManager::PushWorking(CEventTcpSock* sock, int32_t mask) {
    uint32_t slot;
    CSockWorkThread* thread = ThreadFor(sock->GetSockID(), &slot);
    return thread ? thread->StartAndAddSock(slot, sock, mask) : WNET_ERR_INVALID_PARAM;
}

void CEventTcpManager::InternalConnecting(CEventTcpSock* sock) { PushWorking(sock, sock->IsConnected() ? 35 : 51); }

void CEventTcpManager::InternalAccepting(CEventTcpSock* sock) { PushWorking(sock, 35); }

void CEventTcpManager::InternalCloseSock(CEventTcpSock* sock) {
    uint32_t slot;
    if (CSockWorkThread* thread = ThreadFor(sock->GetSockID(), &slot)) thread->RemoveSock(slot, sock);
}

uint32_t CEventTcpManager::GetStartedWorkThreads() {
    uint32_t n = 0;
    for (auto& t : m_threads)
        if (t->IsStarted()) ++n;
    return n;
}

uint32_t CEventTcpManager::GetWorkThreadSockCount(uint32_t sockID) {
    uint32_t slot;
    CSockWorkThread* thread = ThreadFor(sockID, &slot);
    return thread ? thread->GetSockCount() : 0;
}

}  // namespace WNET_NETWORK
