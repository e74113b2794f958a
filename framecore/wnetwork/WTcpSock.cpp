#include "framecore/wnetwork/WTcpSock.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "framecore/base/WMemoryAllocator.h"
#include "framecore/base/WTime.h"
#include "framecore/wnetwork/GlobalConfig.h"
#include "framecore/wnetwork/ProxyChannel.h"
#include "framecore/wnetwork/WNetAddress.h"
#include "framecore/wnetwork/WNetLog.h"
#include "framecore/wnetwork/WSockParam.h"

namespace WNET_NETWORK {

namespace {

bool SetNonBlocking(int fd, bool on) {
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0) return false;
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(fd, F_SETFL, flags) == 0;
}

bool WouldBlock(int err) { return err == EAGAIN || err == EWOULDBLOCK; }

// The layer carries interactive traffic of small messages (requests, acknowledgements,
// heartbeats): Nagle's algorithm would hold each one behind the peer's delayed
// acknowledgement. Queued messages are written together instead (see InternalTrySend).
void SetNoDelay(int fd) {
    int one = 1;
    if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one)) != 0)
        WNET_LOG("set TCP_NODELAY failed,sock = %d,error = %d.\n", fd, errno);
}

// The parameters a TCP socket knows, each a 4-byte value, and their length handshake.
uint32_t CheckTcpParam(int32_t id, const void* value, int32_t* length) {
    switch (id) {
        case WNET_PARAM_SEND_BUFFER_SIZE:
        case WNET_PARAM_TIMEOUT:
        case WNET_PARAM_SO_SNDBUF:
        case WNET_PARAM_SO_RCVBUF:
            return CheckIntParam(value, length);
        case WNET_PARAM_RECV_BUFFER_SIZE:
            WNET_LOG("not support recv bufsize.");
            return WNET_ERR_UNSUPPORTED;
        default:
            return WNET_ERR_UNSUPPORTED;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Event queue
// ---------------------------------------------------------------------------------------

WNetEventQueue::WNetEventQueue(uint32_t capacity)
    : m_ring(new WNET_EVENT*[capacity == 0 ? 1 : capacity]()), m_capacity(capacity == 0 ? 1 : capacity) {}

WNetEventQueue::~WNetEventQueue() { delete[] m_ring; }

bool WNetEventQueue::Push(WNET_EVENT* ev, uint32_t* countOut) {
    if (!ev) return false;
    WBASELIB::WAutoLock g(&m_lock);
    uint32_t n = m_count.load(std::memory_order_relaxed);
    if (!m_open.load(std::memory_order_relaxed) || n >= m_capacity) return false;
    m_ring[(m_read + n) % m_capacity] = ev;
    m_count.store(n + 1, std::memory_order_release);
    if (countOut) *countOut = n + 1;
    return true;
}

WNET_EVENT* WNetEventQueue::Pop() {
    WBASELIB::WAutoLock g(&m_lock);
    uint32_t n = m_count.load(std::memory_order_relaxed);
    if (!m_open.load(std::memory_order_relaxed) || n == 0) return nullptr;
    WNET_EVENT* ev = m_ring[m_read];
    m_ring[m_read] = nullptr;
    m_read = (m_read + 1) % m_capacity;
    m_count.store(n - 1, std::memory_order_release);
    return ev;
}

uint32_t WNetEventQueue::PeekKind() {
    WBASELIB::WAutoLock g(&m_lock);
    if (!m_open.load(std::memory_order_relaxed) || m_count.load(std::memory_order_relaxed) == 0) return 0;
    return m_ring[m_read]->nEventType;
}

void WNetEventQueue::CloseAndDrain(WNetEventPool* pool) {
    WBASELIB::WAutoLock g(&m_lock);
    m_open.store(false, std::memory_order_release);
    uint32_t n = m_count.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < n; ++i) {
        FreeNetEvent(pool, m_ring[m_read]);
        m_ring[m_read] = nullptr;
        m_read = (m_read + 1) % m_capacity;
    }
    m_count.store(0, std::memory_order_release);
    m_read = 0;
}

void FreeNetEvent(WNetEventPool* pool, WNET_EVENT* ev) {
    if (!ev) return;
    if (ev->pBuffer) ev->pBuffer->Release();
    std::memset(static_cast<WNET_EVENT*>(ev), 0, sizeof(WNET_EVENT));
    if (pool) pool->Free(ToEvent2(ev));
}

// ---------------------------------------------------------------------------------------
// CTcpSock
// ---------------------------------------------------------------------------------------

CTcpSock::CTcpSock() {
    std::memset(&m_proxy, 0, sizeof(m_proxy));
    m_proxy.nType = WNET_PROXY_NONE;
}

CTcpSock::~CTcpSock() {
    // Objects are normally closed by their manager before the pool goes; this only keeps a
    // stray descriptor from leaking.
    int fd = m_nSock.exchange(-1);
    if (fd >= 0) ::close(fd);
}

bool CTcpSock::NotifyOwner(uint32_t kind) {
    WBASE_NOTIFY n;
    {
        WBASELIB::WAutoLock g(&m_notifyLock);
        n = m_notify;
    }
    return WNET_Notify(m_nSockID, static_cast<int32_t>(kind), &n);
}

WNET_EVENT2* CTcpSock::NewEvent(uint32_t kind) {
    if (!m_pEventPool) return nullptr;
    WNET_EVENT2* ev = m_pEventPool->Alloc();
    if (!ev) return nullptr;
    std::memset(static_cast<WNET_EVENT*>(ev), 0, sizeof(WNET_EVENT));
    ev->nEventType = kind;
    ev->nSockID = m_nSockID;
    ev->nRemoteIP = m_nRemoteIP;
    ev->nLocalIP = m_nLocalIP;
    ev->nRemotePort = m_nRemotePort;
    ev->nLocalPort = m_nLocalPort;
    ev->nUserData = m_qwUserData.load(std::memory_order_acquire);
    return ev;
}

bool CTcpSock::PushEvent(WNET_EVENT2* ev, uint32_t* countOut) { return m_events.Push(ev, countOut); }

void CTcpSock::FreeEvent(WNET_EVENT* ev) { FreeNetEvent(m_pEventPool, ev); }

uint32_t CTcpSock::GetEvent() {
    if (IsClosed()) return 0;
    if (!IsConnected() && !m_bAccepting.load(std::memory_order_acquire)) return WSOCK_EVENT_CONNECT | WSOCK_EVENT_CLOSE;
    uint32_t mask = WSOCK_EVENT_CLOSE;
    uint32_t events = GetQueuedEvents();
    // Reading waits while the owner leaves its events undrained; writing waits while the
    // queue has no room for the completion events a send may produce.
    if (!m_bReadPaused.load(std::memory_order_acquire) && events < kTcpReadEventLimit) mask |= WSOCK_EVENT_READ;
    if (GetQueuedBytes() > 0 && events < kTcpSendEventLimit) mask |= WSOCK_EVENT_WRITE;
    return mask;
}

uint32_t CTcpSock::Connect(uint32_t ip, uint16_t port, uint32_t timeoutMs, WBASE_NOTIFY* notify, uint64_t userData,
                           bool* connectedNow) {
    if (ip == 0 || port == 0 || notify == nullptr || connectedNow == nullptr) return WNET_ERR_INVALID_PARAM;
    if (!m_pAllocator || !m_pEventPool) return WNET_ERR_FAILED;
    m_qwUserData.store(userData, std::memory_order_release);
    *connectedNow = false;

    WNET_PROXY proxy;
    CGlobalConfig::GetProxy(&proxy);
    uint32_t r = proxy.nType == WNET_PROXY_NONE ? ConnectDirect(ip, port, timeoutMs, connectedNow)
                                                : ConnectProxy(ip, port, proxy, connectedNow);
    if (r == WNET_OK && *connectedNow) GetLocalAddress();
    if (r != WNET_OK) {
        Close();
        return r;
    }
    m_pRecvBuffer = m_pAllocator->Alloc(kTcpRecvBufferSize);
    if (!m_pRecvBuffer) {
        WNET_LOG("Alloc %d bytes from memory allocator failed!", static_cast<int>(kTcpRecvBufferSize));
        Close();
        return WNET_ERR_NO_MEMORY;
    }
    m_dwLastActivity.store(WBASELIB::GetTickCount(), std::memory_order_release);
    {
        WBASELIB::WAutoLock g(&m_notifyLock);
        m_notify = *notify;
    }
    m_events.Open();
    m_bCloseQueued = false;
    m_bClosed.store(false, std::memory_order_release);
    m_bCloseNotified.store(false, std::memory_order_release);
    InternalAfterConnect();
    if (timeoutMs != 0 && *connectedNow) m_bConnected.store(true, std::memory_order_release);
    return WNET_OK;
}

uint32_t CTcpSock::ConnectDirect(uint32_t ip, uint16_t port, uint32_t timeoutMs, bool* connectedNow) {
    char ipText[INET_ADDRSTRLEN];
    IPText(ip, ipText);
    char portText[8];
    std::snprintf(portText, sizeof(portText), "%u", static_cast<unsigned>(port));

    // On an IPv6-only network the dotted text resolves to its synthesized IPv6 address.
    char* resolved = getIPStr(ipText);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* res = nullptr;
    int err = getaddrinfo(resolved ? resolved : ipText, portText, &hints, &res);
    delete[] resolved;
    if (err != 0 || res == nullptr) {
        WNET_LOG("getaddrinfo failed,remote ip = %s,port = %d,error = %d.\n", ipText, port, err);
        return WNET_ERR_INVALID_PARAM;
    }

    SockAddr addr;
    std::memset(&addr, 0, sizeof(addr));
    // An IPv4 destination, kept for a host that cannot open IPv6 sockets after all.
    SockAddr v4;
    std::memset(&v4, 0, sizeof(v4));
    const bool haveV4 = res->ai_family == AF_INET;
    if (haveV4) std::memcpy(&v4.v4, res->ai_addr, sizeof(sockaddr_in));
    int family = res->ai_family;
    if (!CGlobalConfig::SupportIPv6()) {
        if (!haveV4) {
            WNET_LOG("Unkown ai_family %d.\n", family);
            freeaddrinfo(res);
            return WNET_ERR_INVALID_SOCK;
        }
        addr = v4;
    } else {
        if (!ConvertSockAddr(res->ai_addr, AF_INET6, &addr)) {
            WNET_LOG("ConvertSockAddr failed, srcaf = %d.\n", family);
            freeaddrinfo(res);
            return WNET_ERR_INVALID_SOCK;
        }
        family = AF_INET6;
    }
    freeaddrinfo(res);

    int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0 && family == AF_INET6 && haveV4) {
        family = AF_INET;
        addr = v4;
        fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    }
    if (fd < 0) {
        WNET_LOG("create socket failed,sock = %d,remote ip = %s,remote port = %d,error = %d.\n", fd, ipText, port,
                 errno);
        return WNET_ERR_FAILED;
    }
    m_nSock.store(fd, std::memory_order_release);
    SetNoDelay(fd);
    if (family == AF_INET6) {
        int off = 0;
        if (setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof(off)) != 0) {
            WNET_LOG("AddListen Failed,local ip = %s,port = %d,set IPV6_V6ONLY failed,error = %d.\n", ipText, port,
                     errno);
            return WNET_ERR_SOCKET;
        }
    }
    if (timeoutMs != WNET_TIMEOUT_NONE) SetNonBlocking(fd, true);

    socklen_t len = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    int rc;
    do {
        rc = ::connect(fd, &addr.sa, len);
    } while (rc != 0 && errno == EINTR && timeoutMs == WNET_TIMEOUT_NONE);
    if (rc == 0) {
        *connectedNow = true;
    } else if (!(WouldBlock(errno) || errno == EINPROGRESS || errno == EINTR)) {
        WNET_LOG("connect failed,sock = %d,remote ip = %s,remote port = %d,error = %d.\n", fd, ipText, port, errno);
        return WNET_ERR_FAILED;
    }
    m_nRemoteIP = ip;
    m_nRemotePort = port;
    m_nLocalIP = 0;
    m_nLocalPort = 0;

    if (timeoutMs == 0 || timeoutMs == WNET_TIMEOUT_NONE || *connectedNow) return WNET_OK;

    // Wait for the connection on the drivable clock, a slice at a time.
    const uint32_t start = WBASELIB::GetTickCount();
    bool ok = false;
    for (;;) {
        uint32_t elapsed = WBASELIB::GetTickCount() - start;
        if (elapsed >= timeoutMs) break;
        pollfd p{fd, POLLOUT, 0};
        int n = ::poll(&p, 1, static_cast<int>(WBASELIB::RealWaitSlice(timeoutMs - elapsed)));
        if (n < 0 && errno != EINTR) break;
        if (n > 0) {
            int soErr = 0;
            socklen_t l = sizeof(soErr);
            ok = (p.revents & POLLOUT) && !(p.revents & (POLLERR | POLLHUP)) &&
                 getsockopt(fd, SOL_SOCKET, SO_ERROR, &soErr, &l) == 0 && soErr == 0;
            break;
        }
    }
    SetNonBlocking(fd, false);
    if (ok) {
        WNET_LOG("connect sucess,sock = %d,remote ip = %s,remote port = %d,result = %d.\n", fd, ipText, port, 1);
        *connectedNow = true;
        return WNET_OK;
    }
    WNET_LOG("connect failed,sock = %d,remote ip = %s,remote port = %d,result = %d.\n", fd, ipText, port, 0);
    return WNET_ERR_FAILED;
}

uint32_t CTcpSock::ConnectProxy(uint32_t ip, uint16_t port, const WNET_PROXY& proxy, bool* connectedNow) {
    char ipText[INET_ADDRSTRLEN];
    IPText(ip, ipText);
    // The record's texts may lack their terminator: copy them bounded.
    char host[sizeof(proxy.szHost) + 1] = {0};
    char user[sizeof(proxy.szUser) + 1] = {0};
    char password[sizeof(proxy.szPassword) + 1] = {0};
    std::memcpy(host, proxy.szHost, sizeof(proxy.szHost));
    std::memcpy(user, proxy.szUser, sizeof(proxy.szUser));
    std::memcpy(password, proxy.szPassword, sizeof(proxy.szPassword));
    m_proxy = proxy;
    int fd = -1;
    switch (proxy.nType) {
        case WNET_PROXY_SOCKS5:
            fd = Sock5CreateTcpProxyChannel(host, proxy.nPort, user, password, ipText, port);
            break;
        case WNET_PROXY_SOCKS4:
            fd = Sock4CreateProxyChannel(host, proxy.nPort, ipText, port);
            break;
        case WNET_PROXY_HTTP: {
            uint32_t auth = 0;
            fd = HttpCreateProxyChannel(host, proxy.nPort, user, password, ipText, port, auth);
            break;
        }
        default:
            return WNET_ERR_FAILED;
    }
    if (fd < 0) return WNET_ERR_FAILED;
    SetNoDelay(fd);
    m_nSock.store(fd, std::memory_order_release);
    *connectedNow = true;
    m_nRemoteIP = ip;
    m_nRemotePort = port;
    m_nLocalIP = 0;
    m_nLocalPort = 0;
    return WNET_OK;
}

uint32_t CTcpSock::Create(const AcceptItem& item) {
    if (item.nSock >= 0) SetNoDelay(item.nSock);
    m_nSock.store(item.nSock, std::memory_order_release);
    m_nLocalIP = item.nLocalIP;
    m_nLocalPort = item.nLocalPort;
    m_nRemoteIP = item.nRemoteIP;
    m_nRemotePort = item.nRemotePort;
    m_bAccepting.store(true, std::memory_order_release);
    m_bClosed.store(false, std::memory_order_release);
    m_bCloseNotified.store(false, std::memory_order_release);
    m_bCloseQueued = false;
    {
        WBASELIB::WAutoLock g(&m_notifyLock);
        m_notify = item.ownerNotify;
        m_listenNotify = item.listenNotify;
    }
    m_events.Open();
    m_dwLastActivity.store(WBASELIB::GetTickCount(), std::memory_order_release);
    m_pRecvBuffer = m_pAllocator ? m_pAllocator->Alloc(kTcpRecvBufferSize) : nullptr;
    if (!m_pRecvBuffer) {
        WNET_LOG("Alloc %d bytes from memory allocator failed!", static_cast<int>(kTcpRecvBufferSize));
        // The descriptor stays the listen manager's, which closes it.
        m_nSock.store(-1, std::memory_order_release);
        return WNET_ERR_NO_MEMORY;
    }
    InternalAfterCreate();
    return WNET_OK;
}

bool CTcpSock::HasReceived() {
    WBASELIB::WAutoLock g(&m_eventLock);
    if (m_events.Count() > 0) return true;
    const int fd = GetSocket();
    if (fd < 0) return false;
    char byte;
    ssize_t r;
    do {
        r = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    } while (r < 0 && errno == EINTR);
    return r > 0;
}

void CTcpSock::Accept() {
    WBASELIB::WAutoLock g(&m_eventLock);
    m_bConnected.store(true, std::memory_order_release);
    m_bAccepting.store(false, std::memory_order_release);
    if (m_events.Count() > 0)
        m_bDataNotified.store(NotifyOwner(WNET_EVENT_TCP_RECV_COMPLETE), std::memory_order_release);
    InternalAfterAccept();
}

int32_t CTcpSock::OnConnect() {
    if (IsConnected()) return 0;
    int fd = GetSocket();
    int soErr = 0;
    socklen_t l = sizeof(soErr);
    // Linux reports a refused or failed connect as writable with a pending error.
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &soErr, &l) != 0 || soErr != 0) return -1;
    // A close (the idle check's, on another thread) shuts the descriptor, which then polls
    // writable with no error: under the event lock, a socket being closed or closed already
    // has nothing left to announce, and the owner never sees "connected" after "closed".
    WBASELIB::WAutoLock g(&m_eventLock);
    if (IsClosed() || m_bCloseQueued) return 0;
    // The manager and the work thread may both see the completion: one reports it.
    bool expected = false;
    if (!m_bConnected.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) return 0;
    GetLocalAddress();
    InternalOnConnect();
    WNET_EVENT2* ev = NewEvent(WNET_EVENT_TCP_CONNECTED);
    if (ev && PushEvent(ev)) {
        NotifyOwner(WNET_EVENT_TCP_CONNECTED);
    } else {
        FreeEvent(ev);
    }
    char ipText[INET_ADDRSTRLEN];
    WNET_LOG("Connect server success,sock = %d,serverip = %s,serverpot = %d.\n", static_cast<int>(m_nSockID),
             IPText(m_nRemoteIP, ipText), m_nRemotePort);
    return 0;
}

int32_t CTcpSock::OnClose() {
    if (IsClosed() && m_bCloseNotified.load(std::memory_order_acquire)) return 0;
    // A work thread and the idle check may close at the same moment: one reports.
    WBASELIB::WAutoLock g(&m_eventLock);
    if (IsClosed() && m_bCloseNotified.load(std::memory_order_acquire)) return 0;
    int fd = GetSocket();
    if (!IsClosed() && fd >= 0) ::shutdown(fd, SHUT_RDWR);
    const bool accepting = m_bAccepting.load(std::memory_order_acquire);
    const bool wasConnected = IsConnected();
    // Not connected before the owner can see the close: a send made as soon as the event
    // is popped must be refused, not written to a dead descriptor.
    m_bConnected.store(false, std::memory_order_release);
    if (!m_bCloseQueued) {
        uint32_t kind = (accepting || wasConnected) ? WNET_EVENT_TCP_CLOSED : WNET_EVENT_TCP_CONNECT_FAILED;
        WNET_EVENT2* ev = NewEvent(kind);
        if (ev && PushEvent(ev)) {
            m_bCloseQueued = true;
            m_dwCloseKind = kind;
        } else {
            FreeEvent(ev);
        }
    }
    if (m_bCloseQueued) {
        // A close event that was queued earlier but whose notification went nowhere is
        // announced again rather than queued twice.
        bool delivered;
        if (accepting) {
            WBASE_NOTIFY n;
            {
                WBASELIB::WAutoLock ng(&m_notifyLock);
                n = m_listenNotify;
            }
            delivered = WNET_Notify(m_nSockID, WNET_EVENT_TCP_CLOSED, &n);
        } else {
            delivered = NotifyOwner(m_dwCloseKind);
        }
        m_bCloseNotified.store(delivered, std::memory_order_release);
    }
    m_bClosed.store(true, std::memory_order_release);
    return 0;
}

uint32_t CTcpSock::Close() {
    WriteBatched();  // what a send batch accepted leaves before the descriptor is closed
    m_dwGeneration.fetch_add(1, std::memory_order_acq_rel);
    m_bClosed.store(true, std::memory_order_release);
    m_bCloseNotified.store(true, std::memory_order_release);
    m_bConnected.store(false, std::memory_order_release);
    int fd = m_nSock.exchange(-1);
    if (fd >= 0) ::close(fd);
    InternalOnClose();
    {
        WBASELIB::WAutoLock g(&m_sendLock);
        while (m_pSendHead) {
            WBASELIB::WBuffer* b = m_pSendHead;
            m_pSendHead = b->m_pNext;
            b->m_pNext = nullptr;
            b->Release();
        }
        m_pSendTail = nullptr;
        m_dwQueuedBytes.store(0, std::memory_order_release);
        m_dwSendLimit.store(WNET_DEFAULT_TCP_SEND_LIMIT, std::memory_order_release);
    }
    m_dwIdleTimeout.store(WNET_DEFAULT_TCP_IDLE_TIMEOUT, std::memory_order_release);
    {
        WBASELIB::WAutoLock g(&m_eventLock);
        m_events.CloseAndDrain(m_pEventPool);
        if (m_pRecvBuffer) {
            m_pRecvBuffer->Release();
            m_pRecvBuffer = nullptr;
        }
        m_bCloseQueued = false;
        m_dwCloseKind = 0;
        m_bDataNotified.store(false, std::memory_order_release);
        m_bAnnounceDue = false;
    }
    m_bAccepting.store(false, std::memory_order_release);
    m_bReadPaused.store(false, std::memory_order_release);
    m_bSendBlocked.store(false, std::memory_order_release);
    m_qwUserData.store(0, std::memory_order_release);
    {
        WBASELIB::WAutoLock g(&m_notifyLock);
        std::memset(&m_notify, 0, sizeof(m_notify));
        std::memset(&m_listenNotify, 0, sizeof(m_listenNotify));
    }
    m_nRemoteIP = m_nLocalIP = 0;
    m_nRemotePort = m_nLocalPort = 0;
    std::memset(&m_proxy, 0, sizeof(m_proxy));
    m_proxy.nType = WNET_PROXY_NONE;
    return 0;
}

namespace {
struct BatchedSock {
    ITcpBatchedWriter* writer;
    uint32_t sockID;
};
thread_local int t_batchDepth = 0;
thread_local std::vector<BatchedSock> t_batched;
}  // namespace

TcpSendBatch::TcpSendBatch() { ++t_batchDepth; }

TcpSendBatch::~TcpSendBatch() {
    if (--t_batchDepth > 0) return;
    std::vector<BatchedSock> due;
    due.swap(t_batched);
    for (const BatchedSock& b : due) b.writer->WriteBatched(b.sockID);
}

bool TcpSendBatch::Open() { return t_batchDepth > 0; }

void TcpSendBatch::NoteQueued(ITcpBatchedWriter* writer, uint32_t sockID) {
    for (const BatchedSock& b : t_batched)
        if (b.writer == writer && b.sockID == sockID) return;
    t_batched.push_back(BatchedSock{writer, sockID});
}

void CTcpSock::WriteBatched() {
    WBASELIB::WAutoLock g(&m_sendLock);
    if (!m_bBatched) return;
    m_bBatched = false;
    if (IsConnected() && InternalTrySend() < 0)
        WNET_LOG("batched send failed,sockid = %d,error = %d.\n", static_cast<int>(m_nSockID), errno);
}

uint32_t CTcpSock::Send(const char* data, int32_t length, bool force, bool* batched) {
    if (!IsConnected()) return WNET_ERR_NOT_CONNECTED;
    if (data == nullptr || length <= 0 || length > kTcpMaxSendLength) return WNET_ERR_INVALID_PARAM;
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    const auto len = static_cast<uint32_t>(length);

    // One sender at a time, so that a send's bytes go out whole and in call order.
    WBASELIB::WAutoLock g(&m_sendLock);
    if (GetQueuedBytes() > m_dwSendLimit.load(std::memory_order_acquire)) {
        int32_t r = InternalTrySend();
        if (r < 0 && !force) return WNET_ERR_SOCKET;
        if (GetQueuedBytes() > m_dwSendLimit.load(std::memory_order_acquire)) {
            m_bSendBlocked.store(true, std::memory_order_release);
            if (!force) return WNET_ERR_BUFFER_FULL;
        }
    }
    uint32_t sent = 0;
    const bool wasIdle = m_pSendHead == nullptr;
    const bool batch = wasIdle && batched && TcpSendBatch::Open();
    if (wasIdle && !batch) {
        int32_t r = InternalPreSend(bytes, len);
        if (r < 0) return WNET_ERR_SOCKET;
        if (static_cast<uint32_t>(r) >= len) return WNET_OK;
        sent = static_cast<uint32_t>(r);
    }
    const uint32_t rest = len - sent;
    WBASELIB::WBuffer* b = m_pAllocator ? m_pAllocator->Alloc(rest) : nullptr;
    if (!b) {
        WNET_LOG("Alloc %d bytes from memory allocator failed!", static_cast<int>(rest));
        return WNET_ERR_NO_MEMORY;
    }
    b->SetData(bytes + sent, rest);
    b->m_qwPos = 0;
    b->m_pNext = nullptr;
    if (m_pSendTail)
        m_pSendTail->m_pNext = b;
    else
        m_pSendHead = b;
    m_pSendTail = b;
    m_dwQueuedBytes.fetch_add(rest, std::memory_order_acq_rel);
    // Behind other queued bytes the work thread already waits to write them all together;
    // one more attempt here would only cost a call the kernel refuses. Unless what is ahead
    // was only held back by some thread's send batch: a sender outside any batch writes it
    // now rather than wait for that batch to end or for the work thread's next pass.
    if (!wasIdle) {
        if (!m_bBatched || (batched && TcpSendBatch::Open())) return WNET_OK;
        m_bBatched = false;
        return InternalTrySend() < 0 ? WNET_ERR_SOCKET : WNET_OK;
    }
    if (batch) {
        m_bBatched = true;
        *batched = true;
        return WNET_OK;
    }
    return InternalTrySend() < 0 ? WNET_ERR_SOCKET : WNET_OK;
}

bool CTcpSock::QueueSendComplete() {
    WNET_EVENT2* ev = NewEvent(WNET_EVENT_TCP_SEND_COMPLETE);
    if (!ev || !PushEvent(ev)) {
        WNET_LOG("Sock %d push WNET_EVENT_TCP_SEND_COMPLETE msg failed, MsgQueue size %d !",
                 static_cast<int>(m_nSockID), static_cast<int>(GetQueuedEvents()));
        FreeEvent(ev);
    }
    m_bSendBlocked.store(false, std::memory_order_release);
    bool delivered = NotifyOwner(WNET_EVENT_TCP_SEND_COMPLETE);
    if (!delivered) m_bSendBlocked.store(true, std::memory_order_release);
    return delivered;
}

int32_t CTcpSock::SendDirect(const uint8_t* data, uint32_t length) {
    WBASELIB::WAutoLock g(&m_sendLock);
    const int fd = GetSocket();
    uint32_t sent = 0;
    // The whole rest in one call: the kernel takes what fits.
    while (GetQueuedEvents() < kTcpSendEventLimit && sent < length) {
        errno = 0;
        ssize_t r = ::send(fd, data + sent, length - sent, MSG_NOSIGNAL);
        CountWrite();
        if (r < 1) {
            if (r < 0 && errno == EINTR) continue;
            if (WouldBlock(errno) || (errno == 0 && sent == 0)) break;
            return -1;
        }
        sent += static_cast<uint32_t>(r);
    }
    if (sent == length && m_bSendBlocked.load(std::memory_order_acquire)) QueueSendComplete();
    return static_cast<int32_t>(sent);
}

void CTcpSock::InternalOnSendedData() {
    WBASELIB::WBuffer* b = m_pSendHead;
    if (!b) return;
    m_pSendHead = b->m_pNext;
    if (!m_pSendHead) m_pSendTail = nullptr;
    b->m_pNext = nullptr;
    m_dwQueuedBytes.fetch_sub(b->GetDataLen(), std::memory_order_acq_rel);
    b->Release();
    if (m_bSendBlocked.load(std::memory_order_acquire)) QueueSendComplete();
}

void CTcpSock::InternalOnRecvedData(const uint8_t* data, uint32_t length, uint32_t, uint16_t) {
    if (length == 0) return;
    WNET_EVENT2* ev = NewEvent(WNET_EVENT_TCP_RECV_COMPLETE);
    if (!ev) return;
    WBASELIB::WBuffer* b = m_pAllocator ? m_pAllocator->Alloc(length) : nullptr;
    if (!b) {
        WNET_LOG("Alloc %d bytes from memory allocator failed!", static_cast<int>(length));
        FreeEvent(ev);
        return;
    }
    b->SetData(data, length);
    ev->pData = b->GetBuffer();
    ev->nDataLen = length;
    ev->pBuffer = b;
    uint32_t count = 0;
    if (!PushEvent(ev, &count)) {
        WNET_LOG("PushMsg failed,sockId = %d.\n", static_cast<int>(m_nSockID));
        FreeEvent(ev);
        return;
    }
    if (m_bAccepting.load(std::memory_order_acquire)) {
        char ipText[INET_ADDRSTRLEN];
        WNET_LOG("InternalOnRecvedData:accepting sock %d received first packet,datalen = %d,dest ip = %s,dest port = "
                 "%d.\n",
                 static_cast<int>(m_nSockID), static_cast<int>(length), IPText(m_nRemoteIP, ipText), m_nRemotePort);
        WBASE_NOTIFY n;
        {
            WBASELIB::WAutoLock g(&m_notifyLock);
            n = m_listenNotify;
        }
        WNET_Notify(m_nSockID, WNET_EVENT_TCP_RECV_COMPLETE, &n);
    } else if (count == 1 || !m_bDataNotified.load(std::memory_order_acquire)) {
        // One notification per batch: the owner drains until the queue is empty. It is made
        // by AnnounceReceived once the reading thread has left the event lock.
        m_bAnnounceDue = true;
        m_dwAnnounceGeneration = m_dwGeneration.load(std::memory_order_acquire);
    }
    m_dwLastActivity.store(WBASELIB::GetTickCount(), std::memory_order_release);
}

void CTcpSock::AnnounceReceived() {
    uint32_t generation;
    {
        WBASELIB::WAutoLock g(&m_eventLock);
        if (!m_bAnnounceDue) return;
        m_bAnnounceDue = false;
        generation = m_dwAnnounceGeneration;
    }
    // A close (and a reuse of the object) in between leaves nothing to announce to anyone.
    if (generation != m_dwGeneration.load(std::memory_order_acquire) || IsClosed()) return;
    m_bDataNotified.store(NotifyOwner(WNET_EVENT_TCP_RECV_COMPLETE), std::memory_order_release);
}

WNET_EVENT* CTcpSock::PopupMsg(uint32_t) {
    WNET_EVENT* ev = m_events.Pop();
    if (!ev) return nullptr;
    ev->nUserData = m_qwUserData.load(std::memory_order_acquire);
    InternalPopupMsg();
    return ev;
}

uint32_t CTcpSock::SetNotify(const WBASE_NOTIFY* notify) {
    if (!notify) return WNET_ERR_INVALID_PARAM;
    {
        WBASELIB::WAutoLock g(&m_notifyLock);
        m_notify = *notify;
    }
    WBASELIB::WAutoLock g(&m_eventLock);
    uint32_t kind = m_events.PeekKind();
    if (kind != 0) m_bDataNotified.store(NotifyOwner(kind), std::memory_order_release);
    return WNET_OK;
}

bool CTcpSock::IsTimeout() {
    uint32_t timeout = m_dwIdleTimeout.load(std::memory_order_acquire);
    if (timeout == WNET_TIMEOUT_NONE) return false;
    return WBASELIB::GetTickCount() - m_dwLastActivity.load(std::memory_order_acquire) >= timeout;
}

void CTcpSock::WaitForEmpty() {
    WriteBatched();
    for (int i = 0; i < 10 && GetSocket() >= 0 && GetQueuedBytes() > 0; ++i) WBASELIB::Sleep(100);
}

void CTcpSock::GetLocalAddress() {
    sockaddr_storage a{};
    socklen_t l = sizeof(a);
    if (getsockname(GetSocket(), reinterpret_cast<sockaddr*>(&a), &l) != 0) {
        WNET_LOG("getsockname failed,sock = %d,error = %d.\n", static_cast<int>(m_nSockID), errno);
        return;
    }
    // A dual-stack socket reports an IPv4 end as a v4-mapped address; a native IPv6 address
    // does not fit the IPv4 field and stays 0.
    ReadV4(a, &m_nLocalIP, &m_nLocalPort);
    char ipText[INET_ADDRSTRLEN];
    WNET_LOG("getsockname,sock = %d,local ip = %s,port = %d.\n", static_cast<int>(m_nSockID), IPText(m_nLocalIP, ipText),
             m_nLocalPort);
}

uint32_t CTcpSock::SetParam(int32_t id, int32_t* value, int32_t* length) {
    uint32_t r = CheckTcpParam(id, value, length);
    if (r != WNET_OK) return r;
    *length = 4;
    switch (id) {
        case WNET_PARAM_SEND_BUFFER_SIZE:
            m_dwSendLimit.store(static_cast<uint32_t>(*value), std::memory_order_release);
            return WNET_OK;
        case WNET_PARAM_TIMEOUT:
            m_dwIdleTimeout.store(static_cast<uint32_t>(*value), std::memory_order_release);
            return WNET_OK;
        default: {
            int level = 0, opt = 0;
            SockOptOf(id, &level, &opt);
            int v = *value;
            return setsockopt(GetSocket(), level, opt, &v, sizeof(v)) == 0 ? WNET_OK : WNET_ERR_SOCKET;
        }
    }
}

uint32_t CTcpSock::GetParam(int32_t id, int32_t* value, int32_t* length) {
    uint32_t r = CheckTcpParam(id, value, length);
    if (r != WNET_OK) return r;
    switch (id) {
        case WNET_PARAM_SEND_BUFFER_SIZE:
            *value = static_cast<int32_t>(m_dwSendLimit.load(std::memory_order_acquire));
            *length = 4;
            return WNET_OK;
        case WNET_PARAM_TIMEOUT:
            *value = static_cast<int32_t>(m_dwIdleTimeout.load(std::memory_order_acquire));
            *length = 4;
            return WNET_OK;
        default: {
            int level = 0, opt = 0;
            SockOptOf(id, &level, &opt);
            int v = 0;
            socklen_t l = sizeof(v);
            if (getsockopt(GetSocket(), level, opt, &v, &l) != 0) return WNET_ERR_SOCKET;
            *value = v;
            *length = static_cast<int32_t>(l);
            return WNET_OK;
        }
    }
}

// ---------------------------------------------------------------------------------------
// CEventTcpSock
// ---------------------------------------------------------------------------------------

int32_t CEventTcpSock::InternalPreSend(const uint8_t* data, uint32_t length) {
    WBASELIB::WAutoLock g(&m_sendLock);
    if (m_pSendHead) return 0;
    int32_t r = SendDirect(data, length);
    if (r < 0 || static_cast<uint32_t>(r) > length) return -1;
    return r;
}

int32_t CEventTcpSock::InternalTrySend() {
    WBASELIB::WAutoLock g(&m_sendLock);
    if (!m_pSendHead || GetQueuedEvents() >= kTcpSendEventLimit) return 0;
    const int fd = GetSocket();
    int32_t total = 0;
    iovec iov[kTcpSendIovecs];
    while (m_pSendHead) {
        // Everything queued goes out together, up to kTcpSendIovecs buffers a call: a burst
        // of small messages costs a few system calls and segments, not one each.
        int count = 0;
        size_t offered = 0;
        for (WBASELIB::WBuffer* b = m_pSendHead; b && count < kTcpSendIovecs; b = b->m_pNext) {
            const uint32_t pos = static_cast<uint32_t>(b->m_qwPos);
            iov[count].iov_base = b->GetBuffer() + pos;
            iov[count].iov_len = b->GetDataLen() - pos;
            offered += iov[count].iov_len;
            ++count;
        }
        msghdr msg{};
        msg.msg_iov = iov;
        msg.msg_iovlen = static_cast<size_t>(count);
        errno = 0;
        if (offered == 0) break;
        ssize_t r = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
        CountWrite();
        if (r < 1) {
            if (r < 0 && errno == EINTR) continue;
            if (WouldBlock(errno)) break;
            if (errno == 0 && total == 0) break;
            WNET_LOG("sock send error,sock = %d,sockid = %d,error = %d.\n", fd, static_cast<int>(m_nSockID), errno);
            return -1;
        }
        total += static_cast<int32_t>(r);
        // Advance through the buffers the call covered; each one finished leaves the queue.
        size_t left = static_cast<size_t>(r);
        while (left > 0 && m_pSendHead) {
            WBASELIB::WBuffer* b = m_pSendHead;
            const uint32_t pos = static_cast<uint32_t>(b->m_qwPos);
            const size_t rest = b->GetDataLen() - pos;
            if (left < rest) {
                b->m_qwPos = pos + left;
                break;
            }
            left -= rest;
            b->m_qwPos = b->GetDataLen();
            InternalOnSendedData();
        }
        if (static_cast<size_t>(r) < offered || GetQueuedEvents() >= kTcpSendEventLimit) break;
    }
    return total;
}

int32_t CEventTcpSock::InternalTryRead() {
    if (m_bReadPaused.load(std::memory_order_acquire)) return 0;
    const int32_t result = ReadAvailable();
    // The owner hears of the data once the read is over and its locks are released: one
    // notification for everything this pass queued, and the owner's thread, woken by it,
    // finds the socket free to send its answer on.
    AnnounceReceived();
    return result;
}

int32_t CEventTcpSock::ReadAvailable() {
    WBASELIB::WAutoLock g(&m_eventLock);
    const int fd = GetSocket();
    while (m_pRecvBuffer) {
        // Leave the rest in the kernel while the owner has not drained its events: nothing
        // received is dropped, and the peer is held back by TCP's own flow control.
        if (GetQueuedEvents() >= kTcpReadEventLimit) return 0;
        ssize_t r = ::recv(fd, m_pRecvBuffer->GetBuffer(), m_pRecvBuffer->GetBufferSize() < kTcpRecvBufferSize
                                                                ? m_pRecvBuffer->GetBufferSize()
                                                                : kTcpRecvBufferSize,
                           0);
        if (r > 0) {
            InternalOnRecvedData(m_pRecvBuffer->GetBuffer(), static_cast<uint32_t>(r), 0, 0);
            continue;
        }
        if (r == 0) return -1;
        if (errno == EINTR) continue;
        if (WouldBlock(errno)) return 0;
        WNET_LOG("sock recv error,sock = %d,sockid = %d,error = %d.\n", fd, static_cast<int>(m_nSockID), errno);
        return -1;
    }
    return 0;
}

}  // namespace WNET_NETWORK
