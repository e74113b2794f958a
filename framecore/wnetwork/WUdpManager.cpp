#include "framecore/wnetwork/WUdpManager.h"

#include <arpa/inet.h>

#include <cerrno>

#include "framecore/base/WTime.h"
#include "framecore/wnetwork/WNetLog.h"

namespace WNET_NETWORK {

template <class SOCK>
CUdpManagerImp<SOCK>::CUdpManagerImp() : m_sockPool(100) {
    SetPacedCtr(false, kUdpDefaultPacedBitrate);
}

template <class SOCK>
CUdpManagerImp<SOCK>::~CUdpManagerImp() {
    RemoveOwnTimer();
}

template <class SOCK>
void CUdpManagerImp<SOCK>::RemoveOwnTimer() {
    // Removal waits for a retry pass already running: nothing touches the table after this.
    const uint32_t timerID = m_dwTimerID.exchange(0, std::memory_order_acq_rel);
    if (timerID != 0 && m_pTimers) m_pTimers->RemoveTimer(timerID);
}

template <class SOCK>
int CUdpManagerImp<SOCK>::OnTimer(uint32_t timerID) {
    if (timerID == 0 || timerID != m_dwTimerID.load(std::memory_order_acquire)) return 0;
    m_tableLock.WRLock();
    if (m_table) {
        for (uint32_t i = 0; i < m_dwMax; ++i) {
            SOCK* s = m_table[i];
            if (s && s->IsClosed()) s->OnClose();
        }
    }
    m_tableLock.WRUnLock();
    return 0;
}

template <class SOCK>
uint32_t CUdpManagerImp<SOCK>::Lookup(uint32_t id, SOCK** out) {
    *out = nullptr;
    if (!IsRunning() || !m_table) return WNET_ERR_FAILED;
    if (id - 1 >= m_dwMax) return WNET_ERR_INVALID_SOCK;
    *out = m_table[id - 1];
    return *out ? WNET_OK : WNET_ERR_FAILED;
}

template <class SOCK>
template <class F>
uint32_t CUdpManagerImp<SOCK>::WithSock(uint32_t id, bool exclusive, F&& fn) {
    if (exclusive)
        m_tableLock.WRLock();
    else
        m_tableLock.RDLock();
    SOCK* s;
    uint32_t r = Lookup(id, &s);
    if (r == WNET_OK) r = fn(s);
    if (exclusive)
        m_tableLock.WRUnLock();
    else
        m_tableLock.RDUnLock();
    return r;
}

template <class SOCK>
SOCK* CUdpManagerImp<SOCK>::FindSock(uint32_t id) {
    m_tableLock.RDLock();
    SOCK* s = nullptr;
    Lookup(id, &s);
    m_tableLock.RDUnLock();
    return s;
}

template <class SOCK>
uint32_t CUdpManagerImp<SOCK>::SetUserData(uint32_t id, uint64_t userData) {
    return WithSock(id, true, [&](SOCK* s) { return s->SetUserData(userData); });
}

template <class SOCK>
uint32_t CUdpManagerImp<SOCK>::GetParam(uint32_t id, int32_t param, void* value, int32_t* length) {
    return WithSock(id, false, [&](SOCK* s) { return s->GetParam(param, value, length); });
}

template <class SOCK>
uint32_t CUdpManagerImp<SOCK>::SetParam(uint32_t id, int32_t param, void* value, int32_t* length) {
    return WithSock(id, true, [&](SOCK* s) { return s->SetParam(param, value, length); });
}

template <class SOCK>
uint32_t CUdpManagerImp<SOCK>::LeaveGroup(uint32_t id, uint32_t group) {
    return WithSock(id, true, [&](SOCK* s) { return s->LeaveGroup(group); });
}

template <class SOCK>
uint32_t CUdpManagerImp<SOCK>::JoinGroup(uint32_t id, uint32_t group) {
    return WithSock(id, true, [&](SOCK* s) { return s->JoinGroup(group); });
}

template <class SOCK>
uint32_t CUdpManagerImp<SOCK>::SetNotify(uint32_t id, WBASE_NOTIFY* notify) {
    return WithSock(id, true, [&](SOCK* s) { return s->SetNotify(notify); });
}

template <class SOCK>
uint32_t CUdpManagerImp<SOCK>::Send(uint32_t id, const char* data, int32_t length, uint32_t ip, uint16_t port) {
    m_traffic.CountSend(length > 0 ? uint32_t(length) : 0);
    return WithSock(id, false, [&](SOCK* s) { return s->Send(data, length, ip, port); });
}

template <class SOCK>
WNET_EVENT* CUdpManagerImp<SOCK>::PopupMsg(uint32_t id, uint32_t reserved) {
    // Under the table lock, as for TCP sockets: a Close or Stop on another thread cannot
    // free the socket (or its table) under the pop.
    WNET_EVENT* ev = nullptr;
    WithSock(id, false, [&](SOCK* s) {
        ev = s->PopupMsg(reserved);
        return WNET_OK;
    });
    if (ev && ev->nEventType == WNET_EVENT_UDP_RECV_COMPLETE) m_traffic.CountReceive(ev->nDataLen);
    return ev;
}

template <class SOCK>
uint32_t CUdpManagerImp<SOCK>::AllocID() {
    WBASELIB::WAutoLock guard(&m_idLock);
    if (!m_idMap || m_dwLive.load() >= m_dwMax) return 0;
    for (uint32_t probe = 0; probe < m_dwMax; ++probe) {
        uint32_t i = m_dwCursor;
        m_dwCursor = (m_dwCursor + 1) % m_dwMax;
        if (m_idMap[i] == 0) {
            m_idMap[i] = 1;
            return i + 1;
        }
    }
    return 0;
}

template <class SOCK>
void CUdpManagerImp<SOCK>::FreeID(uint32_t id) {
    WBASELIB::WAutoLock guard(&m_idLock);
    if (m_idMap && id >= 1 && id <= m_dwMax) m_idMap[id - 1] = 0;
}

template <class SOCK>
uint32_t CUdpManagerImp<SOCK>::Create(uint32_t ip, uint16_t port, bool sendThread, WBASE_NOTIFY* notify,
                                      uint64_t userData) {
    if (!IsRunning()) {
        WNET_LOG("Created udp sock failed,udp manager uninitialized.\n");
        return 0;
    }
    WNET_LOG("Starting create udp sock.\n");
    const bool paced = m_bPaced.load() != 0;
    uint32_t id = AllocID();
    SOCK* s = nullptr;
    if (id != 0) {
        s = m_sockPool.Alloc();
        if (!s) FreeID(id);
    }
    if (s) {
        s->SetSockID(id);
        if (s->Init(&m_packPool, paced ? &m_paced : nullptr) == WNET_OK &&
            s->Create(ip, port, sendThread, notify, userData) == WNET_OK) {
            m_dwLive.fetch_add(1);
            m_tableLock.WRLock();
            InternalCreateSock(s);
            m_table[id - 1] = s;
            m_tableLock.WRUnLock();
            WNET_LOG("Created udp sock %d, bindip = %d, bindport = %d.\n", int(id), int(ip), int(port));
            return id;
        }
    }
    WNET_LOG("Created udp sock failed, bindip = %d, bindport = %d.\n", int(ip), int(port));
    if (s) {
        FreeID(id);
        s->Close();
        s->SetSockID(0);
        m_sockPool.Free(s);
    }
    WNET_LOG("Created udp sock %d, bindip = %d, bindport = %d.\n", 0, int(ip), int(port));
    return 0;
}

template <class SOCK>
uint32_t CUdpManagerImp<SOCK>::Close(uint32_t id) {
    m_tableLock.WRLock();
    SOCK* s;
    uint32_t r = Lookup(id, &s);
    if (r == WNET_OK) {
        InternalCloseSock(s);
        s->Close();
        FreeID(id);
        m_table[id - 1] = nullptr;
        s->SetSockID(0);
        m_sockPool.Free(s);
        m_dwLive.fetch_sub(1);
    }
    m_tableLock.WRUnLock();
    return r;
}

template <class SOCK>
uint32_t CUdpManagerImp<SOCK>::Start(WBASELIB::WMemoryAllocator* allocator, WBASELIB::WTimerManager* timers,
                                     uint32_t maxSockets) {
    if (!allocator || !timers || maxSockets == 0) return WNET_ERR_INVALID_PARAM;
    if (IsRunning()) return WNET_OK;
    m_pMemory = allocator;
    m_pTimers = timers;
    m_tableLock.WRLock();
    m_dwMax = maxSockets;
    m_table.reset(new SOCK*[maxSockets]());
    m_tableLock.WRUnLock();
    {
        WBASELIB::WAutoLock guard(&m_idLock);
        m_idMap.reset(new uint8_t[maxSockets]());
        m_dwCursor = 0;
    }
    m_dwLive.store(0);
    InternalStart();
    m_packPool.SetMemoryAllocator(allocator);
    m_bRunning.store(1, std::memory_order_release);
    m_dwTimerID.store(timers->AddTimer(this, kUdpCloseRetryPeriod), std::memory_order_release);
    WNET_LOG("Start udp manager success.\n");
    return WNET_OK;
}

template <class SOCK>
void CUdpManagerImp<SOCK>::Stop() {
    RemoveOwnTimer();
    m_tableLock.WRLock();
    m_bRunning.store(0, std::memory_order_release);
    if (m_table) {
        for (uint32_t i = 0; i < m_dwMax; ++i) {
            SOCK* s = m_table[i];
            if (!s) continue;
            InternalCloseSock(s);
            s->Close();
            s->SetSockID(0);
            m_sockPool.Free(s);
            m_table[i] = nullptr;
        }
    }
    m_table.reset();
    m_dwLive.store(0);
    m_dwMax = 0;
    m_tableLock.WRUnLock();
    WNET_LOG("CUdpManagerImp::Stop,freed sock.\n");
    {
        WBASELIB::WAutoLock guard(&m_idLock);
        m_dwCursor = 0;
        m_idMap.reset();
    }
    WNET_LOG("CUdpManagerImp::Stop,freed sockid.\n");
    InternalStop();
    WNET_LOG("CUdpManagerImp::Stop,internalstoped.\n");
    m_sockPool.Clear();
    WNET_LOG("CUdpManagerImp::Stop,cleared udp sock allocator.\n");
    m_packPool.Clear();
    WNET_LOG("CUdpManagerImp::Stop,cleared udp pack allocator.\n");
    m_pTimers = nullptr;
    m_pMemory = nullptr;
    m_packPool.SetMemoryAllocator(nullptr);
}

template <class SOCK>
uint32_t CUdpManagerImp<SOCK>::SetPacedCtr(bool paced, uint32_t bitrate) {
    m_bPaced.store(paced ? 1 : 0);
    m_paced.setBitrate(paced, bitrate);
    return WNET_OK;
}

template <class SOCK>
uint32_t CUdpManagerImp<SOCK>::GetNetworkStat(uint32_t* sent, uint32_t* received, uint32_t* bytesSent,
                                              uint32_t* bytesReceived) {
    return m_traffic.Read(sent, received, bytesSent, bytesReceived);
}

template class CUdpManagerImp<CEventUdpSock>;

// ---------------------------------------------------------------------------------------

CEventUdpManager::~CEventUdpManager() {
    Stop();
    m_sendThreads.reset();
}

void CEventUdpManager::InternalStart() {
    m_dwWorkThreads = (m_dwMax + kSocksPerWorkThread - 1) / kSocksPerWorkThread;
    m_workThreads.reset(new CSockWorkThread[m_dwWorkThreads]);
    if (!m_sendThreads) m_sendThreads.reset(new CEpolSendThread[m_dwSendThreads]);
}

void CEventUdpManager::InternalStop() {
    if (m_workThreads) {
        for (uint32_t i = 0; i < m_dwWorkThreads; ++i) m_workThreads[i].Stop();
    }
    m_workThreads.reset();
    m_dwWorkThreads = 0;
    if (m_sendThreads) {
        for (uint32_t i = 0; i < m_dwSendThreads; ++i) m_sendThreads[i].Stop();
    }
}

void CEventUdpManager::InternalCreateSock(CEventUdpSock* sock) {
    uint32_t n = sock->GetSockID() - 1;
    uint32_t t = n / kSocksPerWorkThread;
    if (m_workThreads && t < m_dwWorkThreads) {
        m_workThreads[t].StartAndAddSock(n % kSocksPerWorkThread, sock, int32_t(sock->GetEvent()));
    }
    if (sock->GetPacedSender() && m_sendThreads) {
        m_sendThreads[n % m_dwSendThreads].AddSock(sock);
        sock->SetPacedThread(int(n % m_dwSendThreads));
    }
}

void CEventUdpManager::InternalCloseSock(CEventUdpSock* sock) {
    uint32_t n = sock->GetSockID() - 1;
    uint32_t t = n / kSocksPerWorkThread;
    if (m_workThreads && t < m_dwWorkThreads) m_workThreads[t].RemoveSock(n % kSocksPerWorkThread, sock);
    if (sock->GetPacedThread() >= 0 && m_sendThreads) m_sendThreads[sock->GetPacedThread()].RmvSock(sock);
    sock->SetPacedThread(-1);
}

int CEventUdpManager::PacedThreadOf(uint32_t id) {
    CEventUdpSock* s = FindSock(id);
    return s ? s->GetPacedThread() : -1;
}

uint32_t CEventUdpManager::GetStartedWorkThreads() {
    uint32_t n = 0;
    m_tableLock.RDLock();
    for (uint32_t i = 0; m_workThreads && i < m_dwWorkThreads; ++i)
        if (m_workThreads[i].IsStarted()) ++n;
    m_tableLock.RDUnLock();
    return n;
}

}  // namespace WNET_NETWORK
