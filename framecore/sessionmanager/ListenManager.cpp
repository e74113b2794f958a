#include "framecore/sessionmanager/ListenManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framecore/base/WAddress.h"
#include "framecore/base/WTypes.h"
#include "framecore/framework/AddrConfig.h"
#include "framecore/sessionmanager/SessionLog.h"

namespace {

constexpr uint32_t kMaxDeviceAddresses = 32;
constexpr uint32_t kAddrListSize = 256;

const char* ProtocolName(uint16_t type) {
    switch (type) {
        case 1: return "TCP";
        case 2: return "UDP";
        case 4: return "HTTP";
        default: return "KCP";
    }
}

bool IsDottedIPv4(const std::string& s) {
    unsigned a, b, c, d;
    char tail;
    if (std::sscanf(s.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) != 4) return false;
    return a < 256 && b < 256 && c < 256 && d < 256;
}

}  // namespace

bool CListenManager::Init(IWNetwork* network, IComponentFactory* factory) {
    if (!network || !factory) return false;
    m_network = network;
    m_factory = factory;
    m_lastListenId = 1;
    return true;
}

void CListenManager::Release() {
    WBASELIB::WAutoLock guard(&m_lock);
    for (auto& item : m_listens)
        if (m_network) DestroyListenItem(item);
    m_listens.clear();
}

void CListenManager::DestroyListenItem(ListenItem& item) {
    if (m_network) {
        for (uint32_t sock : item.sockets) {
            if (item.kind == kListenTcp) m_network->TCP_RemoveListen(sock);
            else m_network->UDP_Close(sock);
        }
    }
    item.sockets.clear();
}

uint32_t CListenManager::CreateUdpListen(uint32_t address, uint16_t port, WBASE_NOTIFY& notify, bool reopen) {
    if (!m_network) return 0;
    const uint32_t sock = m_network->UDP_Create(address, port, reopen, &notify, 0);
    if (sock == 0) return 0;
    int32_t sendLimit = reopen ? 8388608 : 524288;
    int32_t kernel = reopen ? 4194304 : 1048576;
    int32_t len = sizeof(int32_t);
    m_network->UDP_SetParam(sock, WNET_PARAM_SEND_BUFFER_SIZE, &sendLimit, &len);
    m_network->UDP_SetParam(sock, WNET_PARAM_SO_SNDBUF, &kernel, &len);
    m_network->UDP_SetParam(sock, WNET_PARAM_SO_RCVBUF, &kernel, &len);
    char ip[WBASELIB::IPV4_STRING_SIZE];
    ZMNET_LOG("Listen UDP IP %s,Port %d.\n", WBASELIB::IPToString(address, ip), port);
    return sock;
}

uint32_t CListenManager::CreateTcpListen(uint32_t address, uint16_t port, WBASE_NOTIFY& notify) {
    if (!m_network) return 0;
    const uint32_t sock = m_network->TCP_AddListen(address, port, &notify);
    if (sock == 0) return 0;
    char ip[WBASELIB::IPV4_STRING_SIZE];
    ZMNET_LOG("Listen TCP IP %s,Port %d.\n", WBASELIB::IPToString(address, ip), port);
    return sock;
}

uint32_t CListenManager::AddUdpListen(uint32_t address, uint16_t port, WBASE_NOTIFY& notify, bool reopen) {
    return RecordListen(kListenUdp, address, port, notify, reopen, CreateUdpListen(address, port, notify, reopen));
}

uint32_t CListenManager::AddTcpListen(uint32_t address, uint16_t port, WBASE_NOTIFY& notify, bool reopen) {
    return RecordListen(kListenTcp, address, port, notify, reopen, CreateTcpListen(address, port, notify));
}

uint32_t CListenManager::RecordListen(uint16_t kind, uint32_t address, uint16_t port, const WBASE_NOTIFY& notify,
                                      bool reopen, uint32_t sock) {
    if (sock == 0) {
        if (address == 0 && reopen)
            ZMNET_LOG("Failed To Listen %s IP 127.0.0.1,Port %d.\n", kind == kListenTcp ? "TCP" : "UDP", port);
        return 0;
    }
    ListenItem item;
    item.address = address;
    item.port = port;
    item.kind = kind;
    item.reopen = reopen ? 1 : 0;
    item.notify = notify;
    item.sockets.push_back(sock);
    WBASELIB::WAutoLock guard(&m_lock);
    item.listenId = ++m_lastListenId;
    m_listens.push_back(item);
    return item.listenId;
}

static uint32_t RemoveListen(std::list<CListenManager::ListenItem>& open, std::list<CListenManager::ListenItem>& failed,
                             uint16_t kind, uint32_t id, CListenManager* self) {
    bool removed = false;
    for (auto it = open.begin(); it != open.end(); ++it) {
        if (it->kind == kind && it->listenId == id) {
            self->DestroyListenItem(*it);
            open.erase(it);
            removed = true;
            break;
        }
    }
    for (auto it = failed.begin(); it != failed.end(); ++it) {
        if (it->kind == kind && it->listenId == id) {
            failed.erase(it);
            removed = true;
            break;
        }
    }
    return removed ? 0 : static_cast<uint32_t>(E_INVALIDARG);
}

uint32_t CListenManager::RemoveUdpListen(uint32_t listenId) {
    WBASELIB::WAutoLock guard(&m_lock);
    return RemoveListen(m_listens, m_failed, kListenUdp, listenId, this);
}

uint32_t CListenManager::RemoveTcpListen(uint32_t listenId) {
    WBASELIB::WAutoLock guard(&m_lock);
    return RemoveListen(m_listens, m_failed, kListenTcp, listenId, this);
}

bool CListenManager::QueryDeviceAddresses(std::vector<std::string>& out) {
    std::string list[kMaxDeviceAddresses];
    uint32_t count = kMaxDeviceAddresses;
    if (!WBASELIB::GetPhysicalIPList(list, &count, 0)) return false;
    out.assign(list, list + std::min(count, kMaxDeviceAddresses));
    return true;
}

void CListenManager::GetLoadIpAddr() {
    std::vector<std::string> addrs;
    if (!QueryDeviceAddresses(addrs)) {
        ZMNET_LOG("Failed to GetPhysicalIPList.\n");
        addrs.clear();
    }
    if (addrs.size() > kMaxDeviceAddresses) addrs.resize(kMaxDeviceAddresses);
    WBASELIB::WAutoLock guard(&m_lock);
    m_localAddrs.swap(addrs);
}

bool CListenManager::GetAddrList(std::vector<std::string>& out) {
    if (!m_factory) return false;
    IAddrConfig* config = nullptr;
    HRESULT hr = m_factory->QueryInterface(IID_IAddrConfig, reinterpret_cast<void**>(&config));
    if (FAILED(hr) || !config) {
        ZMNET_LOG("Failed to query IIPConfig interface,hr = %08x.\n", static_cast<unsigned>(hr));
        return false;
    }
    char text[kAddrListSize] = {0};
    hr = config->GetAddrList(text, sizeof(text));
    config->Release();
    if (FAILED(hr)) {
        ZMNET_LOG("Failed to GetIPList,hr = %08x.\n", static_cast<unsigned>(hr));
        return false;
    }
    text[sizeof(text) - 1] = 0;
    const char* p = text;
    while (*p) {
        const char* semi = std::strchr(p, ';');
        std::string entry(p, semi ? size_t(semi - p) : std::strlen(p));
        p += entry.size();
        if (*p == ';') ++p;
        if (entry.empty()) continue;
        const std::string host = entry.substr(0, entry.find(':'));
        if (IsDottedIPv4(host) || host.find('.') != std::string::npos) out.push_back(entry);
    }
    return !out.empty();
}

uint32_t CListenManager::GetAddrLink(char* out, uint32_t* length, bool tcp, bool udp) {
    if (!out || !length) return static_cast<uint32_t>(E_POINTER);
    const uint32_t budget = *length;

    GetLoadIpAddr();
    std::vector<std::string> cand;
    if (!GetAddrList(cand)) {
        ZMNET_LOG("Failed to GetAddrList,Add 127.0.0.1.\n");
        cand.assign(1, "127.0.0.1");
    }

    std::string text;
    bool full = false;
    auto append = [&](const char* proto, const std::string& host, int port) {
        if (full) return;
        char entry[320];
        int n = port < 0 ? std::snprintf(entry, sizeof(entry), "%s:%s;", proto, host.c_str())
                         : std::snprintf(entry, sizeof(entry), "%s:%s:%d;", proto, host.c_str(), port);
        if (n < 0 || size_t(n) >= sizeof(entry) || text.size() + size_t(n) >= budget) {
            full = true;
            return;
        }
        text.append(entry, size_t(n));
    };
    const struct {
        bool on;
        uint16_t type;
    } protocols[] = {{tcp, 1}, {udp, 2}, {udp, 8}};

    {
        WBASELIB::WAutoLock guard(&m_lock);
        for (const auto& a : m_localAddrs)
            if (std::find(cand.begin(), cand.end(), a) == cand.end()) cand.push_back(a);

        // Configured endpoints with their own port.
        for (auto it = cand.begin(); it != cand.end();) {
            if (it->find(':') == std::string::npos) {
                ++it;
                continue;
            }
            for (const auto& p : protocols)
                if (p.on) append(ProtocolName(p.type), *it, -1);
            it = cand.erase(it);
        }

        int rememberedPort = 0;
        bool expanded = false;
        for (const auto& l : m_listens) {
            if (l.kind == kListenTcp && !tcp) continue;
            if (l.kind == kListenUdp && !udp) continue;
            const bool kcp = l.kind == kListenUdp && udp;
            if (l.address != 0) {
                char ip[WBASELIB::IPV4_STRING_SIZE];
                WBASELIB::IPToString(l.address, ip);
                append(ProtocolName(l.kind), ip, l.port);
                if (kcp) append("KCP", ip, l.port);
                rememberedPort = l.port;
            } else {
                for (const auto& c : cand) {
                    append(ProtocolName(l.kind), c, l.port);
                    if (kcp) append("KCP", c, l.port);
                }
                expanded = true;
            }
        }

        // A port of 0 cannot be reached, so without a listen that gave a port nothing is added.
        if (!expanded && rememberedPort != 0) {
            for (const auto& a : m_localAddrs) cand.erase(std::remove(cand.begin(), cand.end(), a), cand.end());
            for (const auto& c : cand)
                for (const auto& p : protocols)
                    if (p.on) append(ProtocolName(p.type), c, rememberedPort);
        }
    }

    if (budget > 0) {
        std::memcpy(out, text.data(), text.size());
        out[text.size()] = 0;
    }
    *length = static_cast<uint32_t>(text.size());
    return 0;
}

bool CListenManager::OnUdpSockClosed(uint32_t sockId, bool& reopen) {
    reopen = true;
    bool found = false;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        for (auto it = m_listens.begin(); it != m_listens.end(); ++it) {
            if (it->kind != kListenUdp) continue;
            auto s = std::find(it->sockets.begin(), it->sockets.end(), sockId);
            if (s == it->sockets.end()) continue;
            found = true;
            it->sockets.erase(s);
            reopen = it->reopen != 0;
            if (it->sockets.empty()) {
                m_failed.push_back(*it);
                m_listens.erase(it);
            }
            break;
        }
    }
    if (m_network) m_network->UDP_Close(sockId);
    return found;
}

uint32_t CListenManager::OnTcpListenFail(uint32_t listenerId) {
    {
        WBASELIB::WAutoLock guard(&m_lock);
        for (auto it = m_listens.begin(); it != m_listens.end(); ++it) {
            if (it->kind != kListenTcp) continue;
            auto s = std::find(it->sockets.begin(), it->sockets.end(), listenerId);
            if (s == it->sockets.end()) continue;
            it->sockets.erase(s);
            if (it->sockets.empty()) {
                m_failed.push_back(*it);
                m_listens.erase(it);
            }
            break;
        }
    }
    return m_network ? m_network->TCP_RemoveListen(listenerId) : WNET_ERR_NOT_INITIALIZED;
}

uint32_t CListenManager::GetUdpListenSock(uint32_t listenId, bool& reopen) {
    WBASELIB::WAutoLock guard(&m_lock);
    for (const auto& l : m_listens) {
        if (l.kind != kListenUdp || l.listenId != listenId) continue;
        reopen = l.reopen != 0;
        return l.sockets.size() == 1 ? l.sockets.front() : 0;
    }
    return 0;
}

void CListenManager::CheckAbnormalListenSock() {
    WBASELIB::WAutoLock guard(&m_lock);
    for (auto it = m_failed.begin(); it != m_failed.end();) {
        if (!it->reopen) {
            ++it;
            continue;
        }
        WBASE_NOTIFY notify = it->notify;
        const uint32_t id = it->kind == kListenTcp ? AddTcpListen(it->address, it->port, notify, true)
                                                   : AddUdpListen(it->address, it->port, notify, true);
        if (id != 0) it = m_failed.erase(it);
        else ++it;
    }
}

size_t CListenManager::OpenListenCount() {
    WBASELIB::WAutoLock guard(&m_lock);
    return m_listens.size();
}

size_t CListenManager::FailedListenCount() {
    WBASELIB::WAutoLock guard(&m_lock);
    return m_failed.size();
}
