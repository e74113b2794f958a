#include "framecore/wnetwork/WUdpSock.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "framecore/base/WMemoryAllocator.h"
#include "framecore/base/WTime.h"
#include "framecore/wnetwork/GlobalConfig.h"
#include "framecore/wnetwork/PacedSender.h"
#include "framecore/wnetwork/ProxyChannel.h"
#include "framecore/wnetwork/WNetLog.h"
#include "framecore/wnetwork/WSockParam.h"

namespace WNET_NETWORK {

namespace {

// Dotted text of an IPv4 in network byte order.
struct Dotted {
    char text[INET_ADDRSTRLEN];
    explicit Dotted(uint32_t ip) { IPText(ip, text); }
};

// Errors after which a sendto may well succeed later: the datagram stays queued.
bool IsTransientSendError(int err) {
    return err == EAGAIN || err == EWOULDBLOCK || err == ENOBUFS || err == ENOMEM || err == EINTR;
}

// Receive errors that leave the socket usable. Besides the ones every platform reports, Linux
// reports ICMP errors of earlier sends (refused, unreachable) on the next receive.
bool IsHarmlessRecvError(int err) {
    return err == EAGAIN || err == EWOULDBLOCK || err == EMSGSIZE || err == ENETRESET || err == ECONNRESET ||
           err == ECONNREFUSED || err == EHOSTUNREACH || err == ENETUNREACH || err == EINTR;
}

// At most this many datagrams are read per readiness report, so one busy socket cannot hold its
// work thread; the next poll pass reports it again.
constexpr int kMaxReadsPerCall = 256;

}  // namespace

// ---------------------------------------------------------------------------------------
// Packets
// ---------------------------------------------------------------------------------------

void CUdpPacket::AddRef() { m_nRef.fetch_add(1, std::memory_order_acq_rel); }

void CUdpPacket::Release() {
    if (m_nRef.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    if (m_pPayload) {
        m_pPayload->Release();
        m_pPayload = nullptr;
    }
    m_nRef.store(1, std::memory_order_release);
    m_pNextQueued = nullptr;
    m_dwFailures = 0;
    if (m_pOwner) m_pOwner->Free(this);
}

CUdpPacket* CUdpPackAllocator::Alloc(uint32_t size) {
    if (!m_pMemory) return nullptr;
    WBASELIB::WBuffer* buf = m_pMemory->Alloc(size);
    if (!buf) return nullptr;
    CUdpPacket* p = m_packets.Alloc();
    if (!p) {
        buf->Release();
        return nullptr;
    }
    buf->SetDataLen(size);
    p->m_nRef.store(1);
    p->m_pNextQueued = nullptr;
    p->m_pOwner = this;
    p->m_pPayload = buf;
    p->m_dwDestIP = 0;
    p->m_wDestPort = 0;
    p->m_dwFailures = 0;
    return p;
}

void CUdpPackAllocator::Free(CUdpPacket* packet) { m_packets.Free(packet); }

// ---------------------------------------------------------------------------------------
// CUdpSock
// ---------------------------------------------------------------------------------------

CUdpSock::CUdpSock() : m_events(kUdpMaxEvents) {}

CUdpSock::~CUdpSock() {
    if (m_nSock >= 0) ::close(m_nSock.load());
    if (m_nRelaySock >= 0) ::close(m_nRelaySock);
}

uint32_t CUdpSock::Init(CUdpPackAllocator* pool, PacedSender* paced) {
    if (!pool) return WNET_ERR_INVALID_PARAM;
    m_pPackPool = pool;
    m_pPaced = paced;
    m_bEventsOpen.store(1, std::memory_order_release);
    return WNET_OK;
}

uint32_t CUdpSock::Create(uint32_t ip, uint16_t port, bool sendThread, const WBASE_NOTIFY* notify, uint64_t userData) {
    if (!notify || port == 0) return WNET_ERR_INVALID_PARAM;
    WNET_PROXY proxy;
    CGlobalConfig::GetProxy(&proxy);
    const uint32_t proxyType = proxy.nType;
    if (proxyType != WNET_PROXY_NONE && proxyType != WNET_PROXY_SOCKS5) return WNET_ERR_FAILED;

    m_qwUserData.store(userData);
    m_bSendThread = sendThread ? 1 : 0;

    Dotted host(ip);
    const char* hostText = ip ? host.text : nullptr;
    char portText[8];
    std::snprintf(portText, sizeof portText, "%u", unsigned(port));
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | (ip ? 0 : AI_PASSIVE);
    hints.ai_family = (ip == 0 && CGlobalConfig::SupportIPv6()) ? AF_INET6 : AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    addrinfo* res = nullptr;
    if (getaddrinfo(hostText, portText, &hints, &res) != 0 || !res) {
        WNET_LOG("getaddrinfo failed,remote ip = %s,port = %d,error = %d.\n", hostText ? hostText : "", int(port), errno);
        Close();
        return WNET_ERR_INVALID_PARAM;
    }
    int family = res->ai_family;
    SockAddr local{};
    std::memcpy(&local, res->ai_addr, res->ai_addrlen <= sizeof local ? res->ai_addrlen : sizeof local);
    freeaddrinfo(res);

    int fd = ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0 && family == AF_INET6 && ip == 0) {
        // A host without IPv6 sockets: an IPv4 socket on the any address serves as well.
        family = AF_INET;
        std::memset(&local, 0, sizeof local);
        local.v4.sin_family = AF_INET;
        local.v4.sin_port = htons(port);
        fd = ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
    }
    if (fd < 0) {
        WNET_LOG("socket failed,error = %d.\n", errno);
        Close();
        return WNET_ERR_FAILED;
    }
    {
        WBASELIB::WAutoLock recv(&m_recvLock);
        WBASELIB::WAutoLock drain(&m_drainLock);
        m_nSock.store(fd, std::memory_order_release);
    }
    socklen_t localLen = sizeof(sockaddr_in);
    if (family == AF_INET6) {
        int off = 0;
        if (setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off) != 0) {
            WNET_LOG("set IPV6_V6ONLY failed,remote ip = %s,port = %d,error = %d.\n", hostText ? hostText : "",
                     int(port), errno);
            Close();
            return WNET_ERR_SOCKET;
        }
        if (ip == 0) local.v6.sin6_addr = in6addr_any;
        localLen = sizeof(sockaddr_in6);
    } else if (family == AF_INET) {
        if (ip == 0) local.v4.sin_addr.s_addr = htonl(INADDR_ANY);
    } else {
        WNET_LOG("Unknown ip protocol.\n");
        Close();
        return WNET_ERR_SOCKET;
    }
    if (::bind(fd, &local.sa, localLen) != 0) {
        WNET_LOG("udp sock %d bind ip %d port %d failed, error = %d.\n", int(m_dwSockID), int(ip), int(port), errno);
        Close();
        return WNET_ERR_FAILED;
    }

    if (proxyType == WNET_PROXY_SOCKS5) {
        proxy.szHost[sizeof proxy.szHost - 1] = 0;
        proxy.szUser[sizeof proxy.szUser - 1] = 0;
        proxy.szPassword[sizeof proxy.szPassword - 1] = 0;
        char relayText[16] = {0};
        uint16_t relayPort = 0;
        // Every wait of the association handshake is bounded by the proxy time-out.
        int ctl = Sock5CreateUdpProxyChannel(port, proxy.szHost, proxy.nPort, proxy.szUser, proxy.szPassword,
                                             relayText, relayPort);
        if (ctl >= 0) {
            in_addr a{};
            if (inet_pton(AF_INET, relayText, &a) != 1 || a.s_addr == 0) inet_pton(AF_INET, proxy.szHost, &a);
            if (a.s_addr != 0 && relayPort != 0) {
                m_nRelaySock = ctl;
                m_bRelayed = 1;
                m_dwRelayIP = a.s_addr;
                m_wRelayPort = relayPort;
            } else {
                ::close(ctl);
            }
        }
    }

    int zero = 0;
    if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &zero, sizeof zero) != 0) {
        WNET_LOG("setsockopt SO_BROADCAST failed,error = %d.\n", errno);
        Close();
        return WNET_ERR_FAILED;
    }
    // Groups are joined at the IPv4 level (JoinGroup), so a dual-stack socket sends IPv4
    // multicast with the IPv4 settings: both levels get the TTL and the loop switch.
    int ttl = 64;
    bool ttlSet = setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) == 0;
    if (family == AF_INET6) ttlSet = setsockopt(fd, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, &ttl, sizeof ttl) == 0 && ttlSet;
    if (!ttlSet) {
        WNET_LOG("setsockopt IP_MULTICAST_TTL failed,error = %d.\n", errno);
        Close();
        return WNET_ERR_FAILED;
    }
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &zero, sizeof zero);
    if (family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_MULTICAST_LOOP, &zero, sizeof zero);
    int kbuf = 1048576;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kbuf, sizeof kbuf);
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kbuf, sizeof kbuf);

    m_dwLocalIP = ip;
    m_wLocalPort = port;
    {
        WBASELIB::WAutoLock guard(&m_recvLock);
        m_notify = *notify;
    }
    m_bCloseNotified = 0;
    m_dwFamily = uint32_t(family);
    m_bClosed.store(0, std::memory_order_release);
    InternalCreate();
    WNET_LOG("Create udp sock success,sockID = %d,winsock = %d,bind ip = %s,port = %d.\n", int(m_dwSockID), fd,
             hostText ? hostText : "", int(port));
    return WNET_OK;
}

uint32_t CUdpSock::Send(const char* data, int32_t length, uint32_t ip, uint16_t port) {
    if (!data || length <= 0 || ip == 0 || port == 0) return WNET_ERR_INVALID_PARAM;
    if (!m_pPackPool) return WNET_ERR_NO_POOL;
    if (GetQueuedBytes() > GetSendLimit()) {
        if (InternalTrySend() < 0) return WNET_ERR_SOCKET;
        if (GetQueuedBytes() > GetSendLimit()) {
            uint32_t now = WBASELIB::GetTickCount();
            WBASELIB::WAutoLock guard(&m_sendLock);
            if (!m_bBufferFullLogged || now - m_dwLastBufferFullLog > kUdpLogInterval) {
                Dotted d(ip);
                WNET_LOG("Udp sock send buffer full full,sock = %d,buffer size = %d,max size = %d,destip = %s,destport = %d.\n",
                         int(m_dwSockID), int(GetQueuedBytes()), int(GetSendLimit()), d.text, int(port));
                m_dwLastBufferFullLog = now;
                m_bBufferFullLogged = 1;
            }
            return WNET_ERR_BUFFER_FULL;
        }
    }
    const bool relayed = m_bRelayed != 0;
    uint64_t n = uint64_t(uint32_t(length)) + (relayed ? kUdpRelayHeader : 0);
    if (n > kUdpMaxPayload) return WNET_ERR_INVALID_PARAM;
    CUdpPacket* p = m_pPackPool->Alloc(uint32_t(n));
    if (!p) return WNET_ERR_NO_MEMORY;
    uint8_t* out = p->m_pPayload->GetBuffer();
    if (relayed) {
        out[0] = out[1] = out[2] = 0;
        out[3] = 0x01;
        std::memcpy(out + 4, &ip, 4);
        uint16_t netPort = htons(port);
        std::memcpy(out + 8, &netPort, 2);
        std::memcpy(out + kUdpRelayHeader, data, size_t(length));
        p->m_dwDestIP = m_dwRelayIP;
        p->m_wDestPort = m_wRelayPort;
    } else {
        std::memcpy(out, data, size_t(length));
        p->m_dwDestIP = ip;
        p->m_wDestPort = port;
    }
    {
        WBASELIB::WAutoLock guard(&m_sendLock);
        if (m_pTail)
            m_pTail->m_pNextQueued = p;
        else
            m_pHead = p;
        m_pTail = p;
        ++m_dwQueuedPackets;
        m_dwQueuedBytes.fetch_add(uint32_t(n), std::memory_order_acq_rel);
    }
    return InternalTrySend() < 0 ? WNET_ERR_SOCKET : WNET_OK;
}

CUdpPacket* CUdpSock::PopFront() {
    WBASELIB::WAutoLock guard(&m_sendLock);
    CUdpPacket* p = m_pHead;
    if (!p) return nullptr;
    const uint32_t len = p->m_pPayload ? p->m_pPayload->GetDataLen() : 0;
    if (m_pPaced && !m_pPaced->getPacket(len)) return nullptr;
    m_pHead = p->m_pNextQueued;
    if (!m_pHead) m_pTail = nullptr;
    p->m_pNextQueued = nullptr;
    --m_dwQueuedPackets;
    m_dwQueuedBytes.fetch_sub(len, std::memory_order_acq_rel);
    return p;
}

void CUdpSock::PushFront(CUdpPacket* p) {
    WBASELIB::WAutoLock guard(&m_sendLock);
    const uint32_t len = p->m_pPayload ? p->m_pPayload->GetDataLen() : 0;
    p->m_pNextQueued = m_pHead;
    m_pHead = p;
    if (!m_pTail) m_pTail = p;
    ++m_dwQueuedPackets;
    m_dwQueuedBytes.fetch_add(len, std::memory_order_acq_rel);
    if (m_pPaced) m_pPaced->addSendPacket(len);
}

bool CUdpSock::ResolveDest(uint32_t ip, uint16_t port, bool useCache, SockAddr* out, socklen_t* len, const char* what) {
    if (useCache && m_bCacheValid && m_dwCachedIP == ip && m_wCachedPort == port) {
        *out = m_cachedAddr;
        *len = m_cachedLen;
        return true;
    }
    Dotted d(ip);
    char portText[8];
    std::snprintf(portText, sizeof portText, "%u", unsigned(port));
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    addrinfo* res = nullptr;
    if (getaddrinfo(d.text, portText, &hints, &res) != 0 || !res) {
        WNET_LOG("%sgetaddrinfo failed, remoteip = %s, remote port = %d, error = %d.\n", what, d.text, int(port), errno);
        return false;
    }
    SockAddr conv{};
    bool ok = ConvertSockAddr(res->ai_addr, int(m_dwFamily), &conv);
    freeaddrinfo(res);
    if (!ok) {
        WNET_LOG("ConvertSockAddr failed, sockaf = %d.\n", int(m_dwFamily));
        return false;
    }
    *out = conv;
    *len = m_dwFamily == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    if (useCache) {
        m_cachedAddr = conv;
        m_cachedLen = *len;
        m_dwCachedIP = ip;
        m_wCachedPort = port;
        m_bCacheValid = 1;
    }
    return true;
}

bool CUdpSock::HandleSendFailure(CUdpPacket* p, int err) {
    if (err == EAGAIN || err == EWOULDBLOCK) return true;
    ++m_dwSendFailures;
    uint32_t now = WBASELIB::GetTickCount();
    if (!m_bSendFailLogged || now - m_dwLastSendFailLog > kUdpLogInterval) {
        Dotted d(p->m_dwDestIP);
        WNET_LOG("Udp sock send failed %d times,sock = %d,error = %u,remoteip = %s,remoteport = %d.\n",
                 int(m_dwSendFailures), int(m_dwSockID), unsigned(err), d.text, int(p->m_wDestPort));
        m_dwSendFailures = 0;
        m_dwLastSendFailLog = now;
        m_bSendFailLogged = 1;
    }
    if (IsTransientSendError(err)) return true;
    // Unreachable, not permitted and the like: a few more tries, then the datagram goes so that
    // it does not hold the queue behind it for good.
    if (++p->m_dwFailures < kUdpMaxSendTries) return true;
    Dotted d(p->m_dwDestIP);
    WNET_LOG("Udp sock dropped a datagram after %d failed sends,sock = %d,error = %u,remoteip = %s,remoteport = %d.\n",
             int(p->m_dwFailures), int(m_dwSockID), unsigned(err), d.text, int(p->m_wDestPort));
    p->Release();
    return false;
}

bool CUdpSock::RealSend() {
    WBASELIB::WAutoLock drain(&m_drainLock);
    const int32_t fd = GetSocket();  // stays open while the drain lock is held
    if (fd < 0) return false;
    bool sent = false;
    for (;;) {
        CUdpPacket* p = PopFront();
        if (!p) return sent;
        SockAddr to{};
        socklen_t toLen = 0;
        if (!ResolveDest(p->m_dwDestIP, p->m_wDestPort, true, &to, &toLen, "")) {
            p->Release();
            return sent;
        }
        ssize_t r = ::sendto(fd, p->m_pPayload->GetBuffer(), p->m_pPayload->GetDataLen(), MSG_NOSIGNAL, &to.sa, toLen);
        if (r >= 0) {
            p->Release();
            sent = true;
            continue;
        }
        int err = errno;
        if (HandleSendFailure(p, err)) {
            PushFront(p);
            return sent;
        }
    }
}

int32_t CUdpSock::DirectSend(const char* data, int32_t length, uint32_t ip, uint16_t port) {
    if (!data || length <= 0 || ip == 0 || port == 0) return -1;
    WBASELIB::WAutoLock drain(&m_drainLock);
    const int32_t fd = GetSocket();
    if (fd < 0) return -1;
    SockAddr to{};
    socklen_t toLen = 0;
    if (!ResolveDest(ip, port, true, &to, &toLen, "DirectSend ")) return -1;
    ssize_t r = ::sendto(fd, data, size_t(length), MSG_NOSIGNAL, &to.sa, toLen);
    if (r >= 0) return 0;
    return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
}

void CUdpSock::InternalOnRecvedData(uint32_t ip, uint16_t port) {
    if (ip == 0 || port == 0 || !m_pRecvBuffer) return;
    uint32_t offset = 0;
    const uint32_t len = m_pRecvBuffer->GetDataLen();
    if (m_bRelayed && ip == m_dwRelayIP && port == m_wRelayPort) {
        const uint8_t* h = m_pRecvBuffer->GetBuffer();
        // A relayed datagram carries the 10-byte header with an IPv4 source; anything else
        // (short, other address types, fragments) is dropped and the buffer kept.
        if (len < kUdpRelayHeader || h[3] != 0x01 || h[2] != 0) return;
        std::memcpy(&ip, h + 4, 4);
        uint16_t netPort;
        std::memcpy(&netPort, h + 8, 2);
        port = ntohs(netPort);
        offset = kUdpRelayHeader;
    }
    if (!m_bEventsOpen.load(std::memory_order_acquire)) return;
    WNET_EVENT* ev = CGlobalConfig::AllocEvent();
    if (!ev) return;
    ev->nEventType = WNET_EVENT_UDP_RECV_COMPLETE;
    ev->nSockID = m_dwSockID;
    ev->pData = m_pRecvBuffer->GetBuffer() + offset;
    ev->nDataLen = len - offset;
    ev->nRemoteIP = ip;
    ev->nRemotePort = port;
    ev->nLocalIP = m_dwLocalIP;
    ev->nLocalPort = m_wLocalPort;
    ev->nUserData = m_qwUserData.load();
    ev->pBuffer = m_pRecvBuffer;
    m_pRecvBuffer = nullptr;
    uint32_t count = 0;
    if (!m_events.PushMsg(ev, &count)) {
        WNET_LOG("PushMsg failed,sockId = %d.\n", int(m_dwSockID));
        CGlobalConfig::FreeEvent(ev);
        return;
    }
    m_dwEventCount.fetch_add(1, std::memory_order_acq_rel);
    if (count == 1 || !m_bDataNotified) {
        m_bDataNotified = WNET_Notify(m_dwSockID, WNET_EVENT_UDP_RECV_COMPLETE, &m_notify) ? 1 : 0;
    }
    m_dwLastRecv = WBASELIB::GetTickCount();
}

WNET_EVENT* CUdpSock::PopupMsg(uint32_t) {
    WNET_EVENT* ev = m_events.PopMsg();
    if (ev) {
        m_dwEventCount.fetch_sub(1, std::memory_order_acq_rel);
        ev->nUserData = m_qwUserData.load();
        // The owner holds the close event: no further close notification is due.
        if (ev->nEventType == WNET_EVENT_UDP_CLOSED) m_bCloseNotified = 1;
    }
    InternalPopupMsg();
    return ev;
}

uint32_t CUdpSock::SetUserData(uint64_t userData) {
    m_qwUserData.store(userData);
    return WNET_OK;
}

uint32_t CUdpSock::SetNotify(const WBASE_NOTIFY* notify) {
    if (!notify) return WNET_ERR_INVALID_PARAM;
    {
        WBASELIB::WAutoLock guard(&m_recvLock);
        m_notify = *notify;
    }
    TryRenotify();
    return WNET_OK;
}

void CUdpSock::TryRenotify() {
    WBASELIB::WAutoLock guard(&m_recvLock);
    const uint32_t waiting = GetQueuedEvents();
    if (waiting == 0) return;
    // The close event is always queued last (nothing is read after it), so the oldest event
    // is a data event whenever any other event waits.
    const bool closeOnly = m_bCloseQueued && waiting == 1;
    bool ok = WNET_Notify(m_dwSockID, closeOnly ? WNET_EVENT_UDP_CLOSED : WNET_EVENT_UDP_RECV_COMPLETE, &m_notify);
    if (closeOnly)
        m_bCloseNotified = ok ? 1 : 0;
    else
        m_bDataNotified = ok ? 1 : 0;
}

int32_t CUdpSock::OnClose() {
    WBASELIB::WAutoLock guard(&m_recvLock);
    if (IsClosed() && m_bCloseNotified) return 0;
    const int32_t fd = GetSocket();
    if (!IsClosed() && fd >= 0) ::shutdown(fd, SHUT_RDWR);
    m_bClosed.store(1, std::memory_order_release);
    if (m_bCloseQueued) {
        // A retry: the close event is already waiting, only the notification failed.
        m_bCloseNotified = WNET_Notify(m_dwSockID, WNET_EVENT_UDP_CLOSED, &m_notify) ? 1 : 0;
        return 0;
    }
    if (!m_bEventsOpen.load(std::memory_order_acquire)) return 0;
    WNET_EVENT* ev = CGlobalConfig::AllocEvent();
    if (!ev) return 0;
    ev->nEventType = WNET_EVENT_UDP_CLOSED;
    ev->nSockID = m_dwSockID;
    ev->nLocalIP = m_dwLocalIP;
    ev->nLocalPort = m_wLocalPort;
    ev->nUserData = m_qwUserData.load();
    if (!m_events.PushMsg(ev)) {
        CGlobalConfig::FreeEvent(ev);
        return 0;
    }
    m_dwEventCount.fetch_add(1, std::memory_order_acq_rel);
    m_bCloseQueued = 1;
    m_bCloseNotified = WNET_Notify(m_dwSockID, WNET_EVENT_UDP_CLOSED, &m_notify) ? 1 : 0;
    return 0;
}

uint32_t CUdpSock::Close() {
    m_dwGeneration.fetch_add(1, std::memory_order_acq_rel);
    m_bClosed.store(1, std::memory_order_release);
    m_bCloseNotified = 1;
    InternalClose();
    {
        // No read (work thread, a caller's late read in PopupMsg) and no send may still be
        // using the descriptor when it is closed: its number may go to another socket next.
        WBASELIB::WAutoLock recv(&m_recvLock);
        WBASELIB::WAutoLock drain(&m_drainLock);
        const int32_t fd = m_nSock.exchange(-1, std::memory_order_acq_rel);
        if (fd >= 0) ::close(fd);
        if (m_nRelaySock >= 0) ::close(m_nRelaySock);
        m_nRelaySock = -1;
        m_bRelayed = 0;
        m_dwRelayIP = 0;
        m_wRelayPort = 0;
        m_bCacheValid = 0;
        m_dwLastSendFailLog = 0;
        m_bSendFailLogged = 0;
        m_dwSendFailures = 0;
    }
    {
        WBASELIB::WAutoLock guard(&m_sendLock);
        CUdpPacket* p = m_pHead;
        m_pHead = m_pTail = nullptr;
        while (p) {
            CUdpPacket* next = p->m_pNextQueued;
            p->m_pNextQueued = nullptr;
            p->Release();
            p = next;
        }
        m_dwQueuedPackets = 0;
        m_dwQueuedBytes.store(0);
        m_dwSendLimit.store(kUdpDefaultSendLimit);
        m_bBufferFullLogged = 0;
    }
    {
        WBASELIB::WAutoLock guard(&m_recvLock);
        m_bEventsOpen.store(0, std::memory_order_release);
        while (WNET_EVENT* ev = m_events.PopMsg()) CGlobalConfig::FreeEvent(ev);
        m_dwEventCount.store(0);
        if (m_pRecvBuffer) m_pRecvBuffer->Release();
        m_pRecvBuffer = nullptr;
        m_bDataNotified = 0;
        m_bCloseQueued = 0;
        m_dwLastRecv = 0;
        m_notify = WBASE_NOTIFY{};
    }
    m_qwUserData.store(0);
    m_bSendThread = 0;
    m_pPackPool = nullptr;
    m_pPaced = nullptr;
    m_dwLocalIP = 0;
    m_wLocalPort = 0;
    return WNET_OK;
}

uint32_t CUdpSock::GetEvent() {
    uint32_t mask = WSOCK_EVENT_READ | WSOCK_EVENT_CLOSE;
    if (GetQueuedBytes() == 0) return mask;
    // Write readiness only helps the sender that waits for it: the caller-thread sender, or a
    // send thread whose last attempt was refused. A paced socket is drained by its paced
    // thread, so watching its writability would only spin the work thread.
    if (m_pPaced) return mask;
    if (m_bSendThread && !m_bBlocked.load(std::memory_order_acquire)) return mask;
    return mask | WSOCK_EVENT_WRITE;
}

uint32_t CUdpSock::SetParam(int32_t id, void* value, int32_t* length) {
    switch (id) {
    case WNET_PARAM_SEND_BUFFER_SIZE: {
        uint32_t r = CheckIntParam(value, length);
        if (r != WNET_OK) return r;
        int32_t want = *static_cast<int32_t*>(value);
        uint32_t limit = uint32_t(want);
        if (m_bSendThread && m_pPaced && m_pPaced->IsPaced()) {
            uint64_t floor = m_pPaced->GetBitrate() / 20;
            if (limit < floor) limit = uint32_t(floor);
        }
        m_dwSendLimit.store(limit, std::memory_order_release);
        WNET_LOG("set send buffer max size,app size:%d,Correction size:%d.\n", want, int(limit));
        *length = 4;
        return WNET_OK;
    }
    case WNET_PARAM_RECV_BUFFER_SIZE:
        WNET_LOG("not support recv bufsize.");
        return WNET_ERR_UNSUPPORTED;
    case WNET_PARAM_MULTICAST_TTL:
    case WNET_PARAM_MULTICAST_LOOP:
    case WNET_PARAM_BROADCAST: {
        if (!length) return WNET_ERR_FAILED;
        if (!value || *length <= 0) return WNET_ERR_INVALID_PARAM;
        int level = 0, opt = 0;
        SockOptOf(id, &level, &opt);
        return setsockopt(m_nSock, level, opt, value, socklen_t(*length)) == 0 ? WNET_OK : WNET_ERR_SOCKET;
    }
    case WNET_PARAM_SO_SNDBUF:
    case WNET_PARAM_SO_RCVBUF: {
        uint32_t r = CheckIntParam(value, length);
        if (r != WNET_OK) return r;
        int level = 0, opt = 0;
        SockOptOf(id, &level, &opt);
        int v = *static_cast<int32_t*>(value);
        setsockopt(m_nSock, level, opt, &v, sizeof v);
        *length = 4;
        return WNET_OK;
    }
    default:
        return WNET_ERR_UNSUPPORTED;
    }
}

uint32_t CUdpSock::GetParam(int32_t id, void* value, int32_t* length) {
    switch (id) {
    case WNET_PARAM_SEND_BUFFER_SIZE: {
        uint32_t r = CheckIntParam(value, length);
        if (r != WNET_OK) return r;
        *static_cast<int32_t*>(value) = int32_t(GetSendLimit());
        *length = 4;
        return WNET_OK;
    }
    case WNET_PARAM_RECV_BUFFER_SIZE:
        WNET_LOG("not support recv bufsize.");
        return WNET_ERR_UNSUPPORTED;
    case WNET_PARAM_MULTICAST_TTL:
    case WNET_PARAM_MULTICAST_LOOP:
    case WNET_PARAM_BROADCAST:
    case WNET_PARAM_SO_SNDBUF:
    case WNET_PARAM_SO_RCVBUF: {
        if (!length || !value || *length <= 0) return WNET_ERR_INVALID_PARAM;
        int level = 0, opt = 0;
        SockOptOf(id, &level, &opt);
        socklen_t len = socklen_t(*length);
        if (getsockopt(m_nSock, level, opt, value, &len) != 0) return WNET_ERR_SOCKET;
        *length = int32_t(len);
        return WNET_OK;
    }
    default:
        return WNET_ERR_UNSUPPORTED;
    }
}

uint32_t CUdpSock::JoinGroup(uint32_t group) {
    if (m_nSock < 0) return WNET_ERR_NOT_INITIALIZED;
    ip_mreq req{};
    req.imr_multiaddr.s_addr = group;
    req.imr_interface.s_addr = htonl(INADDR_ANY);
    return setsockopt(m_nSock, IPPROTO_IP, IP_ADD_MEMBERSHIP, &req, sizeof req) == 0 ? WNET_OK : WNET_ERR_SOCKET;
}

uint32_t CUdpSock::LeaveGroup(uint32_t group) {
    if (m_nSock < 0) return WNET_ERR_NOT_INITIALIZED;
    ip_mreq req{};
    req.imr_multiaddr.s_addr = group;
    req.imr_interface.s_addr = htonl(INADDR_ANY);
    return setsockopt(m_nSock, IPPROTO_IP, IP_DROP_MEMBERSHIP, &req, sizeof req) == 0 ? WNET_OK : WNET_ERR_SOCKET;
}

void CUdpSock::WaitForEmpty() {
    // At most about a second, in slices of the drivable clock.
    uint32_t start = WBASELIB::GetTickCount();
    while (GetSocket() >= 0 && GetQueuedBytes() > 0 && WBASELIB::GetTickCount() - start < 1000)
        WBASELIB::Sleep(WBASELIB::RealWaitSlice(100));
}

// ---------------------------------------------------------------------------------------
// CEventUdpSock
// ---------------------------------------------------------------------------------------

CEventUdpSock::~CEventUdpSock() {
    if (m_sendThread) m_sendThread->StopThread();
}

void CEventUdpSock::InternalCreate() {
    if (!m_bSendThread || m_pPaced) return;
    m_bIdle.store(1);
    m_bBlocked.store(0);
    if (!m_sendThread) m_sendThread = std::make_unique<CUdpSendThread>(this);
    m_sendThread->StartThread();
}

void CEventUdpSock::InternalClose() {
    if (m_sendThread && m_sendThread->IsStarted()) m_sendThread->StopThread();
}

int32_t CEventUdpSock::InternalTrySend() {
    if (m_pPaced) return 0;
    if (m_bSendThread && m_sendThread) {
        uint32_t packets;
        {
            WBASELIB::WAutoLock guard(&m_sendLock);
            packets = m_dwQueuedPackets;
        }
        if (m_bBlocked.load() || packets <= 1 || m_bIdle.load()) {
            m_bIdle.store(0);
            m_sendThread->PostThreadMessage(kUdpSendThreadMsg, 0, 0);
        }
        return 0;
    }
    RealSend();
    return 0;
}

void CEventUdpSock::SendThreadDrain() {
    WBASELIB::WAutoLock drain(&m_drainLock);
    const int32_t fd = GetSocket();
    if (fd < 0) return;
    for (;;) {
        CUdpPacket* p = PopFront();
        if (!p) return;
        SockAddr to{};
        socklen_t toLen = 0;
        if (!ResolveDest(p->m_dwDestIP, p->m_wDestPort, true, &to, &toLen, "")) {
            p->Release();
            return;
        }
        ssize_t r = ::sendto(fd, p->m_pPayload->GetBuffer(), p->m_pPayload->GetDataLen(), MSG_NOSIGNAL, &to.sa, toLen);
        if (r >= 0) {
            p->Release();
            m_bBlocked.store(0);
            continue;
        }
        if (HandleSendFailure(p, errno)) {
            m_bBlocked.store(1);
            PushFront(p);
            return;
        }
    }
}

uint32_t CUdpSendThread::ThreadProcEx() {
    for (;;) {
        WBASE_MSG msg;
        uint32_t r = WaitForThreadMsg(50, &msg);
        if (r == WBASELIB::WTHREAD_WAIT_STOP) break;
        if (r != WBASELIB::WTHREAD_WAIT_MSG) continue;
        do {
            m_owner->SendThreadDrain();
        } while (!IsStopRequested() && PeekMessage(&msg));
        m_owner->m_bIdle.store(1);
    }
    return 0;
}

void CEventUdpSock::InternalPopupMsg() {
    if (IsClosed()) return;
    if (WBASELIB::GetTickCount() - m_dwLastRecv.load(std::memory_order_acquire) >= kUdpLateReadAfter) InternalTryRead();
}

int32_t CEventUdpSock::InternalTryRead() {
    WBASELIB::WAutoLock guard(&m_recvLock);
    const int32_t fd = GetSocket();  // stays open while the receive lock is held
    if (fd < 0) return 0;
    WBASELIB::WMemoryAllocator* mem = m_pPackPool ? m_pPackPool->GetMemoryAllocator() : nullptr;
    for (int i = 0; i < kMaxReadsPerCall; ++i) {
        if (!m_pRecvBuffer) {
            m_pRecvBuffer = mem ? mem->Alloc(kUdpRecvBufferSize) : nullptr;
            if (!m_pRecvBuffer) {
                WNET_LOG("Alloc %d bytes from memory allocator failed!", int(kUdpRecvBufferSize));
                return -1;
            }
        }
        sockaddr_storage from{};
        socklen_t fromLen = sizeof from;
        ssize_t n = ::recvfrom(fd, m_pRecvBuffer->GetBuffer(), kUdpRecvBufferSize, MSG_TRUNC,
                               reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n < 0) {
            int err = errno;
            if (IsHarmlessRecvError(err)) return 0;
            char text[INET6_ADDRSTRLEN] = {0};
            uint16_t fromPort = 0;
            if (from.ss_family == AF_INET) {
                auto* a = reinterpret_cast<sockaddr_in*>(&from);
                inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
                fromPort = ntohs(a->sin_port);
            } else if (from.ss_family == AF_INET6) {
                auto* a = reinterpret_cast<sockaddr_in6*>(&from);
                inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
                fromPort = ntohs(a->sin6_port);
            }
            WNET_LOG("Udp sock recv failed,sock = %d,error = %u,remoteip = %s,remoteport = %d.\n", int(m_dwSockID),
                     unsigned(err), text, int(fromPort));
            return -1;
        }
        if (size_t(n) > kUdpRecvBufferSize) continue;  // cut short by the buffer: not delivered
        m_pRecvBuffer->SetDataLen(uint32_t(n));
        uint32_t ip = 0;
        uint16_t port = 0;
        if (from.ss_family == AF_INET) {
            auto* a = reinterpret_cast<sockaddr_in*>(&from);
            ip = a->sin_addr.s_addr;
            port = ntohs(a->sin_port);
        } else if (from.ss_family == AF_INET6) {
            auto* a = reinterpret_cast<sockaddr_in6*>(&from);
            std::memcpy(&ip, a->sin6_addr.s6_addr + 12, 4);
            port = ntohs(a->sin6_port);
        }
        InternalOnRecvedData(ip, port);
    }
    return 0;
}

}  // namespace WNET_NETWORK
