#include "tests/peers/confserver/LoopbackSessions.h"

#include <cstring>

namespace zmpeer {

namespace {
void Destroy(SESSION_EVENT2* e) {
    delete[] e->pData;
    delete e;
}
}  // namespace

LoopbackSessionManager::~LoopbackSessionManager() {
    for (auto& s : m_sessions)
        for (auto* e : s.second.events) Destroy(e);
}

void LoopbackSessionManager::Join(LoopbackSessionManager& a, LoopbackSessionManager& b) {
    a.m_peer = &b;
    b.m_peer = &a;
    b.m_nextId = 0x8001;  // the two sides' ids never meet, which keeps logs readable
}

HRESULT LoopbackSessionManager::QueryInterface(REFIID iid, void** ppv) {
    if (ppv && iid == IID_ISessionManager) {
        *ppv = static_cast<ISessionManager*>(&m_older);
        return S_OK;
    }
    return StandaloneSessionManager::QueryInterface(iid, ppv);
}

void LoopbackSessionManager::RefuseSends(uint32_t n) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refuseSends = n;
}

HRESULT LoopbackSessionManager::RegisterApplication(uint16_t appId, WBASE_NOTIFY* notify, uint8_t) {
    if (!notify || appId == 0) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_apps.count(appId)) return E_FAIL;
    m_apps[appId] = *notify;
    return S_OK;
}

HRESULT LoopbackSessionManager::UnRegisterApplication(uint16_t appId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_apps.erase(appId) ? S_OK : E_FAIL;
}

uint16_t LoopbackSessionManager::Accept(uint16_t appId, uint16_t peerId) {
    uint16_t id = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto app = m_apps.find(appId);
        if (app == m_apps.end()) return 0;
        id = m_nextId++;
        Session& s = m_sessions[id];
        s.peerId = peerId;
        s.notify = app->second;
    }
    Post(id, SESSION_EVENT_ACCEPTED, nullptr, 0);
    return id;
}

uint16_t LoopbackSessionManager::CreateSession(const char*, SESSIONTYPE, uint16_t dstAppId, WBASE_NOTIFY* notify) {
    if (!notify || !m_peer) return 0;
    uint16_t id = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        id = m_nextId++;
        m_sessions[id].notify = *notify;
    }
    uint16_t peerId = m_peer->Accept(dstAppId, id);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sessions[id].peerId = peerId;
        m_sessions[id].open = peerId != 0;
    }
    Post(id, peerId != 0 ? SESSION_EVENT_CREATED : SESSION_EVENT_CREATEFAIL, nullptr, 0);
    return id;
}

void LoopbackSessionManager::Post(uint16_t id, uint32_t kind, const unsigned char* data, uint32_t length) {
    auto* e = new SESSION_EVENT2;
    e->nEvent = kind;
    e->wSessionID = id;
    e->bTcp = true;
    if (length) {
        e->pData = new uint8_t[length];
        std::memcpy(e->pData, data, length);
        e->dwDataLen = length;
    }
    WBASE_NOTIFY notify{};
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_sessions.find(id);
        if (it == m_sessions.end()) {
            Destroy(e);
            return;
        }
        it->second.events.push_back(e);
        notify = it->second.notify;
    }
    WBASELIB::DeliverNotify(&notify, kind, id);
}

HRESULT LoopbackSessionManager::Send(uint16_t wSessionID, unsigned char* pData, uint32_t dwLength) {
    if (!pData && dwLength) return E_POINTER;
    uint16_t peerId = 0;
    bool refused = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_sessions.find(wSessionID);
        if (it == m_sessions.end() || !it->second.open) return E_FAIL;
        peerId = it->second.peerId;
        if (m_refuseSends > 0) {
            --m_refuseSends;
            refused = true;
        }
    }
    if (refused) {
        Post(wSessionID, SESSION_EVENT_SENDREADY, nullptr, 0);
        return E_PENDING;
    }
    m_peer->Post(peerId, SESSION_EVENT_DATA, pData, dwLength);
    return S_OK;
}

HRESULT LoopbackSessionManager::GetSessionInfo(uint16_t wSessionID, SESSIONINFO* pInfo) {
    if (!pInfo) return E_POINTER;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_sessions.find(wSessionID);
    if (it == m_sessions.end() || !it->second.open) return E_FAIL;
    *pInfo = SESSIONINFO{};
    pInfo->bTcp = 1;
    pInfo->dwLocalIP = pInfo->dwRemoteIP = 0x0100007F;  // 127.0.0.1
    pInfo->dwState = SESSION_STATE_CREATED;
    return S_OK;
}

SESSION_EVENT2* LoopbackSessionManager::GetEvent(uint16_t wSessionID) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_sessions.find(wSessionID);
    if (it == m_sessions.end() || it->second.events.empty()) return nullptr;
    SESSION_EVENT2* e = it->second.events.front();
    it->second.events.pop_front();
    return e;
}

HRESULT LoopbackSessionManager::FreeEvent(uint16_t, SESSION_EVENT2* event) {
    if (!event) return E_POINTER;
    Destroy(event);
    return S_OK;
}

HRESULT LoopbackSessionManager::CloseSession(uint16_t wSessionID) {
    uint16_t peerId = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_sessions.find(wSessionID);
        if (it == m_sessions.end()) return E_FAIL;
        peerId = it->second.open ? it->second.peerId : 0;
        for (auto* e : it->second.events) Destroy(e);
        m_sessions.erase(it);
    }
    if (peerId) {
        m_peer->Post(peerId, SESSION_EVENT_CLOSED, nullptr, 0);
        std::lock_guard<std::mutex> lock(m_peer->m_mutex);
        auto it = m_peer->m_sessions.find(peerId);
        if (it != m_peer->m_sessions.end()) it->second.open = false;
    }
    return S_OK;
}

}  // namespace zmpeer
