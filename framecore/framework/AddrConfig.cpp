#include "framecore/framework/AddrConfig.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "framecore/framework/FrameLog.h"

CAddrConfig::CAddrConfig(IUnknown* outer, IComponentFactory* factory) : CFrameUnknown("IPConfig", outer, factory) {}

CAddrConfig::~CAddrConfig() = default;

HRESULT CAddrConfig::NonDelegatingQueryInterface(REFIID iid, void** ppv) {
    if (ppv && iid == IID_IIPConfig) return GetComponentInterface(static_cast<IIPConfig*>(this), ppv);
    if (ppv && iid == IID_IAddrConfig) return GetComponentInterface(static_cast<IAddrConfig*>(this), ppv);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

bool CAddrConfig::IsAcceptedAddress(const std::string& text) {
    in_addr a;
    return inet_pton(AF_INET, text.c_str(), &a) == 1 || text.find('.') != std::string::npos;
}

HRESULT CAddrConfig::SetIPList(const char* list, int mode) {
    if (!list) return E_POINTER;
    WBASELIB::WAutoLock guard(&m_lock);
    std::vector<std::string> kept;
    const char* p = list;
    while (true) {
        const char* end = std::strchr(p, ';');
        std::string token = end ? std::string(p, end) : std::string(p);
        if (!token.empty() && IsAcceptedAddress(token)) kept.push_back(token);
        if (!end) break;
        p = end + 1;
    }
    if (kept.empty()) return E_INVALIDARG;
    auto find = [this](const std::string& a) {
        for (auto it = m_configured.begin(); it != m_configured.end(); ++it)
            if (it->address == a) return it;
        return m_configured.end();
    };
    switch (mode) {
    case ADDRCONFIG_ADD:
        for (const std::string& a : kept)
            if (find(a) == m_configured.end()) m_configured.push_back({a, 0});
        break;
    case ADDRCONFIG_REMOVE:
        for (const std::string& a : kept) {
            auto it = find(a);
            if (it != m_configured.end()) m_configured.erase(it);
        }
        break;
    case ADDRCONFIG_REPLACE:
        m_configured.clear();
        for (const std::string& a : kept) m_configured.push_back({a, 0});
        break;
    default:
        return E_INVALIDARG;
    }
    return S_OK;
}

HRESULT CAddrConfig::SetAddr(const char* address, uint32_t port, int mode) {
    if (!address) return E_POINTER;
    std::string a(address);
    if (a.empty() || !IsAcceptedAddress(a)) return E_INVALIDARG;
    WBASELIB::WAutoLock guard(&m_lock);
    auto it = m_configured.begin();
    while (it != m_configured.end() && it->address != a) ++it;
    switch (mode) {
    case ADDRCONFIG_ADD:
        if (it != m_configured.end())
            it->port = port;
        else
            m_configured.push_back({a, port});
        break;
    case ADDRCONFIG_REMOVE:
        if (it != m_configured.end()) m_configured.erase(it);
        break;
    case ADDRCONFIG_REPLACE:
        m_configured.clear();
        m_configured.push_back({a, port});
        break;
    default:
        return E_INVALIDARG;
    }
    return S_OK;
}

HRESULT CAddrConfig::WriteList(char* out, uint32_t size, bool withPorts) {
    if (!out) return E_POINTER;
    if (size == 0) return E_INVALIDARG;
    WBASELIB::WAutoLock guard(&m_lock);
    LoadSysIPList();
    out[0] = '\0';
    size_t used = 0;
    uint64_t room = size;
    auto append = [&](const std::string& entry) {
        // The entry, its ";" and the final terminator must fit.
        if (entry.size() + 1 >= room) return;
        std::memcpy(out + used, entry.data(), entry.size());
        used += entry.size();
        out[used++] = ';';
        out[used] = '\0';
        room -= entry.size() + 1;
    };
    for (const std::string& a : m_device) append(a);
    for (const Entry& e : m_configured)
        append(withPorts && e.port != 0 ? e.address + ":" + std::to_string(e.port) : e.address);
    return S_OK;
}

HRESULT CAddrConfig::GetIPList(char* out, uint32_t size) { return WriteList(out, size, false); }

HRESULT CAddrConfig::GetAddrList(char* out, uint32_t size) { return WriteList(out, size, true); }

bool CAddrConfig::LoadSysIPList() {
    WBASELIB::WAutoLock guard(&m_lock);
    m_device.clear();
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        FRAME_LOG(2, "CAddrConfig::InitIPList,ioctl SIOCGIFADDR failed,error = %d.\n", errno);
        return true;
    }
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr) continue;
        char text[INET6_ADDRSTRLEN] = {};
        int family = i->ifa_addr->sa_family;
        if (family == AF_INET) {
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof(text));
        } else if (family == AF_INET6) {
            inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(i->ifa_addr)->sin6_addr, text, sizeof(text));
        } else {
            continue;
        }
        m_device.emplace_back(text);
        FRAME_LOG(2, "CAddrConfig::InitIPList,get ip : %s.\n", text);
    }
    freeifaddrs(list);
    return true;
}

void CFileUpdateMonitor::Start(const char*) {}

void CFileUpdateMonitor::Stop() {}

void CFileUpdateMonitor::AddFile(const char*, IFileUpdateNotify*) { WBASELIB::WAutoLock guard(&m_lock); }
