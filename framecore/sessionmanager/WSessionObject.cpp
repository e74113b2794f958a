#include "framecore/sessionmanager/WSessionObject.h"

#include "framecore/sessionmanager/ServerSelector.h"
#include "framecore/sessionmanager/SessionGlobalConfig.h"

namespace zmsession {

namespace {

// The address, port and type of a selector entry, as the session layer names a server.
template <typename Entry>
SessionServerAddr SessionAddrOf(const Entry& e) {
    SessionServerAddr s;
    s.dwIP = e.dwIP;
    s.wPort = e.wPort;
    s.wAddrType = e.wAddrType;
    return s;
}

}  // namespace

void CGlobalConfigBridge::Bind(CGlobalConfig* global) {
    m_global = global;
    m_socketLayer.Bind(global ? global->GetNetwork() : nullptr);
    network = &m_socketLayer;
    timerManager = global ? global->GetTimerManager() : nullptr;
    allocator = global ? global->GetMemoryAllocator() : nullptr;
    writer = global ? global->GetMsgWriter() : nullptr;
    selector = this;
    server = global && global->IsServer();
    securityKeys = global ? global->GetSecurityKeys() : SessionSecurityKeys();
}

SESSION_EVENT2* CGlobalConfigBridge::AllocEvent() { return m_global ? m_global->AllocEvent() : nullptr; }

void CGlobalConfigBridge::FreeEvent(SESSION_EVENT2* event) {
    if (m_global) m_global->FreeEvent(event);
}

bool CGlobalConfigBridge::ParseServerAddr(const char* addrlink, uint32_t mask,
                                          std::vector<SessionServerAddr>& parsed) {
    parsed.clear();
    m_parsed.clear();
    CServerSelector* sel = m_global ? m_global->GetServerSelector() : nullptr;
    if (!sel || !addrlink || !sel->ParseServerAddr(addrlink, m_parsed, mask)) return false;
    for (const ServerAddrInner& a : m_parsed) parsed.push_back(SessionAddrOf(a));
    return !parsed.empty();
}

bool CGlobalConfigBridge::SortServer(const std::vector<SessionServerAddr>& parsed,
                                     std::vector<SessionServerAddr>& out) {
    out.clear();
    CServerSelector* sel = m_global ? m_global->GetServerSelector() : nullptr;
    if (!sel) return false;
    std::vector<ServerAddrInner> list;
    for (const SessionServerAddr& p : parsed) {
        ServerAddrInner inner;
        for (const ServerAddrInner& a : m_parsed)
            if (a.dwIP == p.dwIP && a.wPort == p.wPort && a.wAddrType == p.wAddrType) inner = a;
        inner.dwIP = p.dwIP;
        inner.wPort = p.wPort;
        inner.wAddrType = p.wAddrType;
        list.push_back(inner);
    }
    std::vector<ServerAddrItem> sorted;
    bool ok = sel->SortServer(list, sorted, false);
    for (const ServerAddrItem& item : sorted) out.push_back(SessionAddrOf(item));
    return ok;
}

void CGlobalConfigBridge::UpdateAbleConnected(const SessionServerAddr& server, bool able) {
    CServerSelector* sel = m_global ? m_global->GetServerSelector() : nullptr;
    if (!sel) return;
    ServerAddrItem item{server.dwIP, server.wPort, server.wAddrType};
    sel->UpdateAbleConnected(item, able);
}

}  // namespace zmsession

bool CWSessionObject::Init(CGlobalConfig* config, CSessionEventQueue* queue, const WBASE_NOTIFY& udpNotify,
                           const WBASE_NOTIFY& tcpNotify, const WBASE_NOTIFY& timerNotify) {
    if (!config) return false;
    m_bridge.Bind(config);
    return m_session.Init(&m_bridge, queue, udpNotify, tcpNotify, timerNotify);
}
