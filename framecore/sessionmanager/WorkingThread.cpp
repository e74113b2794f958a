#include "framecore/sessionmanager/WorkingThread.h"

#include "framecore/base/WTime.h"
#include "framecore/sessionmanager/SessionEvent.h"
#include "framecore/sessionmanager/SessionLog.h"
#include "framecore/wnetwork/WTcpSock.h"

namespace {
constexpr uint32_t kWaitMs = 50;
constexpr uint32_t kPausedSleepMs = 10;
}  // namespace

CWorkingThread::~CWorkingThread() { Stop(); }

bool CWorkingThread::Start(IWNetwork* network, INetworkMsgCallback* callback,
                           WBASELIB::WElementAllocator<WBASE_MSG>* pool) {
    if (!network || !callback || !pool) return false;
    m_network = network;
    m_callback = callback;
    m_paused.store(false);
    return StartThread();
}

void CWorkingThread::Stop() {
    if (!IsStarted()) return;
    m_paused.store(false);
    StopThread();
}

void CWorkingThread::ProcessUdpMsg(uint32_t sockId) {
    bool free = true;
    for (;;) {
        WNET_EVENT* event = m_network->UDP_PopupMsg(sockId, 0);
        if (!event) return;
        m_callback->OnUdpNetworkMsg(sockId, event, &free);
        if (free) m_network->UDP_FreeMsg(sockId, event);
    }
}

void CWorkingThread::ProcessTcpMsg(uint32_t sockId) {
    // What the handlers send while the socket's events are taken goes out together once they
    // are all taken: answers to a run of messages cost one write, not one each.
    WNET_NETWORK::TcpSendBatch batch;
    // The applications that take their events on threads of their own hear of them with one
    // post per thread for a run of events, not one each (zmsession::NotifyBatch), at the
    // latest after every kEventsPerHandOff socket events.
    zmsession::NotifyBatch handOff;
    bool free = true;
    uint32_t sinceHandOff = 0;
    for (;;) {
        WNET_EVENT* event = m_network->TCP_PopupMsg(sockId, 0);
        if (!event) return;
        m_callback->OnTcpNetworkMsg(sockId, event, &free);
        if (free) m_network->TCP_FreeMsg(sockId, event);
        if (++sinceHandOff >= kEventsPerHandOff) {
            handOff.Flush();
            sinceHandOff = 0;
        }
    }
}

void CWorkingThread::HandleMsg(const WBASE_MSG& msg) {
    const uint32_t sockId = static_cast<uint32_t>(msg.lParam);
    switch (msg.nMsgID) {
        case WORKING_MSG_UDP_EVENT:
            ProcessUdpMsg(sockId);
            break;
        case WORKING_MSG_TCP_EVENT:
            ProcessTcpMsg(sockId);
            break;
        default:
            m_unknownMsgs.fetch_add(1);
            ZMNET_LOG("CWorkingThread ignored unknown message %u.\n", msg.nMsgID);
            break;
    }
    while (m_paused.load() && !IsStopRequested()) WBASELIB::Sleep(kPausedSleepMs);
}

uint32_t CWorkingThread::ThreadProcEx() {
    while (!IsStopRequested()) {
        WBASE_MSG msg;
        const uint32_t r = WaitForThreadMsg(kWaitMs, &msg);
        if (r == WBASELIB::WTHREAD_WAIT_STOP) break;
        if (r != WBASELIB::WTHREAD_WAIT_MSG) continue;
        HandleMsg(msg);
        while (!IsStopRequested() && PeekMessage(&msg)) {
            if (msg.nMsgID == WBASE_MSG_QUIT) break;
            HandleMsg(msg);
        }
    }
    return 0;
}

CWorkingThreadManager::~CWorkingThreadManager() { Stop(); }

bool CWorkingThreadManager::Start(IWNetwork* network, INetworkMsgCallback* callback,
                                  WBASELIB::WElementAllocator<WBASE_MSG>* pool) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_tcpThread.Start(network, callback, pool)) return false;
    if (!m_udp[0].thread.Start(network, callback, pool)) {
        m_tcpThread.Stop();
        return false;
    }
    ZMNET_LOG("CWorkingThreadManager::Start udp thread[%d] started .\n", 0);
    m_network = network;
    m_callback = callback;
    m_pool = pool;
    m_startedUdp = 1;
    return true;
}

void CWorkingThreadManager::Stop() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_tcpThread.Stop();
    for (auto& slot : m_udp) slot.thread.Stop();
    m_startedUdp = 1;
}

void CWorkingThreadManager::GetTcpNotify(WBASE_NOTIFY& out) { m_tcpThread.GetTcpNotify(out); }

void CWorkingThreadManager::GetUdpNotify(WBASE_NOTIFY& out, uint16_t* slot) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_network && m_sessionCount / m_startedUdp > kSessionsPerUdpThread) {
        for (uint32_t i = 0; i < kMaxUdpThreads; ++i) {
            if (m_udp[i].thread.IsStarted()) continue;
            if (m_udp[i].thread.Start(m_network, m_callback, m_pool)) {
                ZMNET_LOG("GetUdpNotify udp thread[%d] started", static_cast<int>(i));
                ++m_startedUdp;
            } else {
                ZMNET_LOG("GetUdpNotify udp thread[%d] failed to start", static_cast<int>(i));
            }
            break;
        }
    }
    // First empty slot at once; otherwise the smallest set below the full size, first on ties.
    uint32_t chosen = 0;
    size_t best = SIZE_MAX;
    for (uint32_t i = 0; i < m_startedUdp; ++i) {
        const size_t n = m_udp[i].sessions.size();
        if (n == 0) {
            chosen = i;
            break;
        }
        if (n < kFullSlotSessions && n < best) {
            best = n;
            chosen = i;
        }
    }
    m_udp[chosen].thread.GetUdpNotify(out);
    if (slot) *slot = static_cast<uint16_t>(chosen);
    ZMNET_LOG("GetUdpNotify udp thread[%d] reference notifies[%d]", static_cast<int>(chosen),
              static_cast<int>(m_udp[chosen].sessions.size()));
}

void CWorkingThreadManager::GetNotify(WBASE_NOTIFY& tcpOut, WBASE_NOTIFY& udpOut, uint16_t* slot) {
    GetTcpNotify(tcpOut);
    GetUdpNotify(udpOut, slot);
}

void CWorkingThreadManager::UpdateRefSessionCount(uint16_t slot, uint16_t sessionId, bool add) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (add) {
        if (slot >= kMaxUdpThreads) return;
        m_udp[slot].sessions.insert(sessionId);
    } else {
        for (auto& s : m_udp) {
            if (s.sessions.erase(sessionId)) break;
        }
    }
    ZMNET_LOG("UpdateRefSessionCount  threadID[%d] sessionID[%d]", static_cast<int>(slot), static_cast<int>(sessionId));
}

void CWorkingThreadManager::SetSessionCount(uint32_t count) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_sessionCount = count;
}

uint32_t CWorkingThreadManager::GetSessionCount() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_sessionCount;
}

uint32_t CWorkingThreadManager::GetStartedUdpThreads() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_startedUdp;
}

size_t CWorkingThreadManager::GetSlotSessionCount(uint16_t slot) const {
    std::lock_guard<std::mutex> guard(m_lock);
    return slot < kMaxUdpThreads ? m_udp[slot].sessions.size() : 0;
}
