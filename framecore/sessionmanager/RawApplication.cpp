#include "framecore/sessionmanager/RawApplication.h"

#include <sys/msg.h>

#include <cstring>

#include "framecore/sessionmanager/SessionLog.h"
#include "framecore/wnetwork/IWNetwork.h"

namespace {

uint8_t LowerAscii(uint8_t c) { return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c - 'A' + 'a') : c; }

}  // namespace

RawApplication::RawApplication(const SESSIONRAWAPP& app, const WBASE_NOTIFY& notify, uint32_t id,
                               IWNetwork* network)
    : m_patternLen(app.dwPatternLen > 32 ? 32 : app.dwPatternLen),
      m_exact(app.bExact),
      m_tcp(app.bTcp),
      m_udp(app.bUdp),
      m_notify(notify),
      m_id(id),
      m_network(network) {
    std::memcpy(m_pattern, app.pattern, sizeof(m_pattern));
}

RawApplication::~RawApplication() { Destroy(); }

bool RawApplication::Start(WBASELIB::WElementAllocator<WBASE_MSG>* pool) {
    if (!m_tcp) return true;
    return m_thread.Start(m_network, this, pool);
}

void RawApplication::AdoptSocket(uint32_t sock) {
    WBASELIB::WAutoLock guard(&m_lock);
    m_sockets.insert(sock);
}

void RawApplication::Destroy() {
    m_thread.Stop();
    std::list<WNET_EVENT*> events;
    std::set<uint32_t> sockets;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        events.swap(m_events);
        sockets.swap(m_sockets);
        m_count = 0;
        m_paused = false;
    }
    if (!m_network) return;
    for (uint32_t sock : sockets) m_network->TCP_Close(sock);
    for (WNET_EVENT* e : events) m_network->TCP_FreeMsg(e->nSockID, e);
}

bool RawApplication::Matches(const WNET_EVENT* event) const {
    if (!event || !event->pData) return false;
    // The data must be longer than the pattern, not merely as long.
    if (event->nDataLen <= m_patternLen) return false;
    for (uint32_t i = 0; i < m_patternLen; ++i) {
        uint8_t a = event->pData[i], b = m_pattern[i];
        if (m_exact ? a != b : LowerAscii(a) != LowerAscii(b)) return false;
    }
    return true;
}

bool RawApplication::Notify(const WNET_EVENT* event) {
    if (m_notify.nNotifyMode != WBASE_NOTIFYMODE_CALLBACK && m_notify.nNotifyMode != WBASE_NOTIFYMODE_MSGQUEUE)
        return false;
    // The delivery's own success does not matter: the event stays listed for GetRawEvent.
    WBASELIB::DeliverNotify(&m_notify, event->nEventType, event->nSockID);
    return true;
}

uint32_t RawApplication::OnUdpNetworkMsg(uint32_t /*sockId*/, WNET_EVENT* event, bool* free) {
    {
        WBASELIB::WAutoLock guard(&m_lock);
        // Full list: the datagram is dropped; the caller gives the event back.
        if (m_count >= kMaxEvents) {
            *free = true;
            return 1;
        }
        m_events.push_back(event);
        ++m_count;
    }
    *free = false;
    Notify(event);
    return 1;
}

uint32_t RawApplication::OnTcpNetworkMsg(uint32_t /*sockId*/, WNET_EVENT* event, bool* free) {
    {
        WBASELIB::WAutoLock guard(&m_lock);
        if (m_count >= kMaxEvents && !m_paused) {
            m_paused = true;
            m_thread.Pause(true);
            ZMNET_LOG("Raw application %d's event list is full,so pause working thread.\n", m_id);
        }
        m_events.push_back(event);
        ++m_count;
        if (event->nEventType == WNET_EVENT_TCP_CLOSED) m_sockets.erase(event->nSockID);
    }
    *free = false;
    Notify(event);
    return 1;
}

WNET_EVENT* RawApplication::GetRawEvent() {
    WBASELIB::WAutoLock guard(&m_lock);
    if (m_events.empty()) return nullptr;
    WNET_EVENT* e = m_events.front();
    m_events.pop_front();
    --m_count;
    if (m_paused && m_count <= kResumeEvents) {
        m_thread.Pause(false);
        m_paused = false;
        ZMNET_LOG("Raw application %d's event list is low,so resume working thread.\n", m_id);
    }
    return e;
}

int32_t RawApplication::EventCount() {
    WBASELIB::WAutoLock guard(&m_lock);
    return m_count;
}

bool RawApplication::IsPaused() {
    WBASELIB::WAutoLock guard(&m_lock);
    return m_paused;
}

CRawAppManager::~CRawAppManager() { Release(); }

bool CRawAppManager::Init(IWNetwork* network, WBASELIB::WElementAllocator<WBASE_MSG>* pool) {
    if (!network || !pool) return false;
    m_network = network;
    m_pool = pool;
    return true;
}

void CRawAppManager::Release() {
    WBASELIB::WAutoLock guard(&m_lock);
    for (auto& [id, app] : m_apps) delete app;
    m_apps.clear();
    m_udpCount = 0;
    m_tcpCount = 0;
}

uint32_t CRawAppManager::RegisterRawApplication(const SESSIONRAWAPP* app, const WBASE_NOTIFY* notify) {
    if (!app || !notify || app->dwPatternLen > 32 || !m_network) return 0;
    WBASELIB::WAutoLock guard(&m_lock);
    auto* raw = new RawApplication(*app, *notify, m_nextId, m_network);
    if (!raw->Start(m_pool)) {
        delete raw;
        return 0;
    }
    if (raw->TakesUdp()) ++m_udpCount;
    if (raw->TakesTcp()) ++m_tcpCount;
    m_apps[m_nextId] = raw;
    return m_nextId++;
}

uint32_t CRawAppManager::UnRegisterRawApplication(uint32_t id) {
    RawApplication* raw = nullptr;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        auto it = m_apps.find(id);
        if (it == m_apps.end()) return 0;
        raw = it->second;
        if (raw->TakesUdp()) --m_udpCount;
        if (raw->TakesTcp()) --m_tcpCount;
        m_apps.erase(it);
    }
    // Stopping the thread waits for a drain that may be running; done outside the lock so
    // that drain can finish listing its event.
    delete raw;
    return 0;
}

RawApplication* CRawAppManager::Find(uint32_t id) {
    WBASELIB::WAutoLock guard(&m_lock);
    auto it = m_apps.find(id);
    return it == m_apps.end() ? nullptr : it->second;
}

WNET_EVENT* CRawAppManager::GetRawEvent(uint32_t id) {
    WBASELIB::WAutoLock guard(&m_lock);
    auto it = m_apps.find(id);
    return it == m_apps.end() ? nullptr : it->second->GetRawEvent();
}

void CRawAppManager::FreeRawEvent(uint32_t /*id*/, WNET_EVENT* event) {
    if (event && m_network) m_network->TCP_FreeMsg(event->nSockID, event);
}

bool CRawAppManager::OnUdpNetworkMsg(uint32_t sockId, WNET_EVENT* event, bool* free) {
    *free = true;
    if (!event || event->nEventType != WNET_EVENT_UDP_RECV_COMPLETE) return false;
    WBASELIB::WAutoLock guard(&m_lock);
    if (m_udpCount <= 0) return false;
    for (auto& [id, app] : m_apps) {
        if (app->TakesUdp() && app->Matches(event)) {
            app->OnUdpNetworkMsg(sockId, event, free);
            return true;
        }
    }
    return false;
}

bool CRawAppManager::OnTcpNetworkMsg(uint32_t sockId, WNET_EVENT* event, bool* free) {
    *free = true;
    if (!event) return false;
    WBASELIB::WAutoLock guard(&m_lock);
    if (m_tcpCount <= 0) return false;
    if (event->nUserData >= kFirstRawAppId) {
        auto it = m_apps.find(static_cast<uint32_t>(event->nUserData));
        if (it != m_apps.end()) {
            it->second->OnTcpNetworkMsg(sockId, event, free);
            return true;
        }
    }
    if (event->nEventType != WNET_EVENT_TCP_RECV_COMPLETE) return false;
    for (auto& [id, app] : m_apps) {
        if (app->TakesTcp() && app->Matches(event)) {
            WBASE_NOTIFY n{};
            app->Thread().GetTcpNotify(n);
            m_network->TCP_SetNotify(sockId, &n);
            m_network->TCP_SetUserData(sockId, id);
            app->AdoptSocket(sockId);
            app->OnTcpNetworkMsg(sockId, event, free);
            return true;
        }
    }
    return false;
}
