#include "framecore/wnetwork/GlobalConfig.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "framecore/base/WLock.h"
#include "framecore/wnetwork/ProxyChannel.h"
#include "framecore/wnetwork/WNetLog.h"

namespace WNET_NETWORK {

WBASELIB::WMemoryAllocator* CGlobalConfig::m_pMemoryAllocator = nullptr;
WBASELIB::WTimerManager* CGlobalConfig::m_pTimerManager = nullptr;
WBASELIB::WElementAllocator<WNET_EVENT2>* CGlobalConfig::m_pEventAllocator = nullptr;
uint8_t CGlobalConfig::m_bInitialized = 0;
uint8_t CGlobalConfig::m_bWSAIntialized = 0;
uint8_t CGlobalConfig::m_bSupportIPv6 = 0;
WNET_PROXY CGlobalConfig::m_Proxy = {WNET_PROXY_NONE, {0}, 0, {0}, {0}};

namespace {

// The proxy record may be changed by the application while sockets connect on other threads;
// copies in and out are whole.
WBASELIB::WLock& ProxyLock() {
    static WBASELIB::WLock lock;
    return lock;
}

void ResetProxy() {
    WBASELIB::WAutoLock guard(&ProxyLock());
    std::memset(&CGlobalConfig::m_Proxy, 0, sizeof(CGlobalConfig::m_Proxy));
    CGlobalConfig::m_Proxy.nType = WNET_PROXY_NONE;
}

}  // namespace

uint32_t CGlobalConfig::Init(bool, const wchar_t*) {
    if (m_bInitialized) return 0;

    // The broken-pipe signal is left as the application set it: every write of the layer
    // passes MSG_NOSIGNAL, so a closed connection gives an error, never the signal.

    m_pMemoryAllocator = new WBASELIB::WMemoryAllocator();
    if (!m_pMemoryAllocator->Init2(256, 131072, 10)) {
        m_bInitialized = 1;  // lets Release undo the steps done so far
        Release();
        return 1;
    }
    WNET_LOG("CGlobalConfig::Initialized memory allocator.\n");

    m_pEventAllocator = new WBASELIB::WElementAllocator<WNET_EVENT2>(10);
    WNET_LOG("CGlobalConfig::Initialized net event allocator.\n");

    m_pTimerManager = new WBASELIB::WTimerManager(10000, 10000);
    if (!m_pTimerManager->StartTimer()) {
        m_bInitialized = 1;
        Release();
        return 1;
    }
    WNET_LOG("CGlobalConfig::Started timer manager.\n");

    ResetProxy();

    ProbeIPv6();

    m_bInitialized = 1;
    return 0;
}

uint32_t CGlobalConfig::Release() {
    if (!m_bInitialized) return 0;

    if (m_pMemoryAllocator) {
        m_pMemoryAllocator->Clear();
        delete m_pMemoryAllocator;
        m_pMemoryAllocator = nullptr;
        WNET_LOG("CGlobalConfig::Cleared memory allocator.\n");
    }
    if (m_pTimerManager) {
        m_pTimerManager->StopTimer();
        delete m_pTimerManager;
        m_pTimerManager = nullptr;
        WNET_LOG("CGlobalConfig::Stoped timer manager.\n");
    }
    if (m_pEventAllocator) {
        m_pEventAllocator->Clear();
        delete m_pEventAllocator;
        m_pEventAllocator = nullptr;
        WNET_LOG("CGlobalConfig::Cleared net event allocator.\n");
    }
    UnbindNetLog();
    ResetProxy();
    m_bInitialized = 0;
    return 0;
}

bool CGlobalConfig::ProbeIPv6() {
    // Name resolution answers for IPv6 even where the kernel has no IPv6 sockets: only
    // creating one tells.
    int fd = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    m_bSupportIPv6 = fd >= 0 ? 1 : 0;
    if (fd >= 0) ::close(fd);
    return m_bSupportIPv6 != 0;
}

void CGlobalConfig::SetProxy(const WNET_PROXY* proxy) {
    WBASELIB::WAutoLock guard(&ProxyLock());
    if (proxy == nullptr) {
        m_Proxy.nType = WNET_PROXY_NONE;
        return;
    }
    m_Proxy = *proxy;
    // Texts always stay terminated inside their fields.
    m_Proxy.szHost[sizeof(m_Proxy.szHost) - 1] = '\0';
    m_Proxy.szUser[sizeof(m_Proxy.szUser) - 1] = '\0';
    m_Proxy.szPassword[sizeof(m_Proxy.szPassword) - 1] = '\0';
}

uint32_t CGlobalConfig::GetProxy(WNET_PROXY* out) {
    if (out == nullptr) return WNET_ERR_INVALID_PARAM;
    WBASELIB::WAutoLock guard(&ProxyLock());
    *out = m_Proxy;
    return WNET_OK;
}

uint32_t CGlobalConfig::TestProxy(const WNET_PROXY* proxy, const char* host, uint16_t port) {
    if (proxy == nullptr) return WNET_ERR_INVALID_PARAM;
    WNET_PROXY p = *proxy;
    p.szHost[sizeof(p.szHost) - 1] = '\0';
    p.szUser[sizeof(p.szUser) - 1] = '\0';
    p.szPassword[sizeof(p.szPassword) - 1] = '\0';

    int fd = -1;
    switch (p.nType) {
        case WNET_PROXY_NONE: return WNET_OK;
        case WNET_PROXY_HTTP: {
            uint32_t auth = 0;
            fd = HttpCreateProxyChannel(p.szHost, p.nPort, p.szUser, p.szPassword, host, port, auth);
            break;
        }
        case WNET_PROXY_SOCKS4: fd = Sock4CreateProxyChannel(p.szHost, p.nPort, host, port); break;
        case WNET_PROXY_SOCKS5:
            fd = Sock5CreateTcpProxyChannel(p.szHost, p.nPort, p.szUser, p.szPassword, host, port);
            break;
        default: return WNET_ERR_FAILED;
    }
    if (fd < 0) return WNET_ERR_FAILED;
    ::close(fd);
    return WNET_OK;
}

void CGlobalConfig::SetLogLevel(ZbMeeting::LogLevel level) { g_nw_log_level = int32_t(level); }

void CGlobalConfig::SetLogInfo(ZbMeeting::ILogMgr* mgr, int64_t loggerID) {
    g_nw_log_mgr = mgr;
    g_nw_logger_id = loggerID;
}

WNET_EVENT* CGlobalConfig::AllocEvent() {
    if (m_pEventAllocator == nullptr) return nullptr;
    WNET_EVENT2* rec = m_pEventAllocator->Alloc();
    if (rec == nullptr) return nullptr;
    WNET_EVENT* ev = rec;
    std::memset(ev, 0, sizeof(WNET_EVENT));
    return ev;
}

void CGlobalConfig::FreeEvent(WNET_EVENT* event) {
    if (event == nullptr) return;
    if (event->pBuffer) event->pBuffer->Release();
    event->pBuffer = nullptr;
    event->pData = nullptr;
    event->nDataLen = 0;
    if (m_pEventAllocator) m_pEventAllocator->Free(ToEvent2(event));
}

}  // namespace WNET_NETWORK
