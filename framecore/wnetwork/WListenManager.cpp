#include "framecore/wnetwork/WListenManager.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "framecore/base/WMemoryAllocator.h"
#include "framecore/base/WTime.h"
#include "framecore/wnetwork/GlobalConfig.h"
#include "framecore/wnetwork/WNetAddress.h"
#include "framecore/wnetwork/WNetLog.h"

namespace WNET_NETWORK {

namespace {

// The one parameter of a listener: its accept time-out, a value of exactly 4 bytes.
bool IsAcceptTimeoutParam(int32_t param, const void* value, const int32_t* length) {
    return param == WNET_PARAM_ACCEPT_TIMEOUT && value && length && *length == 4;
}

}  // namespace

CListenManager::CListenManager() = default;

CListenManager::~CListenManager() { Stop(); }

WNetEventPool* CListenManager::GetEventAllocator() {
    if (m_pEventPool) return m_pEventPool;
    if (CGlobalConfig::m_pEventAllocator) return CGlobalConfig::m_pEventAllocator;
    return &m_ownEventPool;
}

CListenManager::ListenItem* CListenManager::UsedSlot(uint32_t listenID) {
    if (!m_items || listenID < 1 || listenID > WNET_MAX_LISTEN_COUNT) return nullptr;
    ListenItem& it = m_items[listenID - 1];
    return it.nSock >= 0 ? &it : nullptr;
}

uint32_t CListenManager::Start(IListenCallback* callback) {
    if (!callback) return WNET_ERR_INVALID_PARAM;
    if (IsStarted()) return WNET_ERR_FAILED;
    {
        WBASELIB::WAutoLock g(&m_lock);
        m_pCallback = callback;
        m_items = std::make_unique<ListenItem[]>(WNET_MAX_LISTEN_COUNT);
        m_dwCheckPeriod = WNET_DEFAULT_ACCEPT_TIMEOUT;
    }
    return StartThread() ? WNET_OK : WNET_ERR_FAILED;
}

uint32_t CListenManager::Stop() {
    StopThread();
    WBASELIB::WAutoLock g(&m_lock);
    if (m_items) {
        for (uint32_t id = 1; id <= WNET_MAX_LISTEN_COUNT; ++id)
            if (UsedSlot(id)) FreeSlot(id);
        m_items.reset();
    }
    for (auto& p : m_pending)
        if (m_pCallback) m_pCallback->AcceptSock(p.first, false);
    m_pending.clear();
    m_handed.clear();
    return WNET_OK;
}

uint32_t CListenManager::AddListen(uint32_t ip, uint16_t port, WBASE_NOTIFY* notify) {
    if (port == 0 || notify == nullptr) return 0;
    char ipText[INET_ADDRSTRLEN];
    IPText(ip, ipText);
    const char* hostText = ip == 0 ? nullptr : ipText;

    WBASELIB::WAutoLock g(&m_lock);
    if (!m_items) return 0;
    WNET_LOG("AddListen,local ip = %s,port = %d.\n", ipText, port);
    uint32_t id = 0;
    for (uint32_t i = 1; i <= WNET_MAX_LISTEN_COUNT; ++i) {
        if (m_items[i - 1].nSock < 0) {
            id = i;
            break;
        }
    }
    if (id == 0) return 0;

    char portText[8];
    std::snprintf(portText, sizeof(portText), "%u", static_cast<unsigned>(port));
    char* resolved = hostText ? getIPStr(hostText) : nullptr;
    addrinfo hints{};
    hints.ai_flags = AI_PASSIVE;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_family = (ip == 0 && CGlobalConfig::SupportIPv6()) ? AF_INET6 : AF_UNSPEC;
    addrinfo* res = nullptr;
    int err = getaddrinfo(hostText ? (resolved ? resolved : hostText) : nullptr, portText, &hints, &res);
    delete[] resolved;
    if (err != 0 || !res) {
        WNET_LOG("AddListen Failed,local ip = %s,port = %d,getaddrinfo failed,error = %d.\n", ipText, port, err);
        return 0;
    }
    // Without IPv6 support an any-address listener is an IPv4 one.
    addrinfo* use = res;
    if (!CGlobalConfig::SupportIPv6()) {
        for (addrinfo* a = res; a; a = a->ai_next) {
            if (a->ai_family == AF_INET) {
                use = a;
                break;
            }
        }
    }
    SockAddr bindAddr;
    std::memset(&bindAddr, 0, sizeof(bindAddr));
    std::memcpy(&bindAddr, use->ai_addr, std::min<size_t>(use->ai_addrlen, sizeof(bindAddr)));
    socklen_t bindLen = use->ai_addrlen;
    int family = use->ai_family;
    int fd = ::socket(family, use->ai_socktype | SOCK_CLOEXEC, use->ai_protocol);
    if (fd < 0 && ip == 0 && family == AF_INET6) {
        // A host that cannot open IPv6 sockets after all: listen on the IPv4 any address.
        family = AF_INET;
        std::memset(&bindAddr, 0, sizeof(bindAddr));
        bindAddr.v4.sin_family = AF_INET;
        bindAddr.v4.sin_addr.s_addr = htonl(INADDR_ANY);
        bindAddr.v4.sin_port = htons(port);
        bindLen = sizeof(sockaddr_in);
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    }
    if (fd < 0) {
        WNET_LOG("AddListen Failed,local ip = %s,port = %d,socket failed,error = %d.\n", ipText, port, errno);
        freeaddrinfo(res);
        return 0;
    }
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    bool ok = true;
    if (family == AF_INET6) {
        int off = 0;
        if (setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof(off)) != 0) {
            WNET_LOG("AddListen Failed,local ip = %s,port = %d,set IPV6_V6ONLY failed,error = %d.\n", ipText, port,
                     errno);
            ok = false;
        }
    }
    if (ok && ::bind(fd, &bindAddr.sa, bindLen) != 0) {
        WNET_LOG("AddListen Failed,local ip = %s,port = %d,bind failed,error = %d.\n", ipText, port, errno);
        ok = false;
    }
    if (ok && ::listen(fd, kListenBacklog) != 0) {
        WNET_LOG("AddListen Failed,local ip = %s,port = %d,listen failed,error = %d.\n", ipText, port, errno);
        ok = false;
    }
    if (ok) {
        int flags = fcntl(fd, F_GETFL, 0);
        if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
            WNET_LOG("AddListen Failed,local ip = %s,port = %d,ioctlsocket failed,error = %d.\n", ipText, port, errno);
            ok = false;
        }
    }
    freeaddrinfo(res);
    if (!ok) {
        ::close(fd);
        return 0;
    }
    ListenItem& it = m_items[id - 1];
    it.nSock = fd;
    it.nIP = ip;
    it.nPort = port;
    it.notify = *notify;
    it.events.Open();
    it.dwAcceptTimeout = WNET_DEFAULT_ACCEPT_TIMEOUT;
    it.bFailed = false;
    it.bFailNotified = false;
    it.bPaused = false;
    it.bWaitSilent = false;
    it.bFullNotified = false;
    it.bFailureWaiting = false;
    it.dwLastAccept = WBASELIB::GetTickCount();
    if (m_dwCheckPeriod.load(std::memory_order_acquire) > WNET_DEFAULT_ACCEPT_TIMEOUT)
        m_dwCheckPeriod.store(WNET_DEFAULT_ACCEPT_TIMEOUT, std::memory_order_release);
    WNET_LOG("AddListen Success,local ip = %s,port = %d,socket = %d.\n", ipText, port, fd);
    return id;
}

uint32_t CListenManager::RemoveListen(uint32_t listenID) {
    WBASELIB::WAutoLock g(&m_lock);
    if (!UsedSlot(listenID)) return WNET_ERR_FAILED;
    FreeSlot(listenID);
    return WNET_OK;
}

void CListenManager::FreeSlot(uint32_t listenID) {
    ListenItem& it = m_items[listenID - 1];
    ::shutdown(it.nSock, SHUT_RDWR);
    ::close(it.nSock);
    it.nSock = -1;
    it.nIP = 0;
    it.nPort = 0;
    for (auto p = m_pending.begin(); p != m_pending.end();) {
        if (p->second.nListenID == listenID) {
            if (m_pCallback) m_pCallback->AcceptSock(p->first, false);
            p = m_pending.erase(p);
        } else {
            ++p;
        }
    }
    for (auto h = m_handed.begin(); h != m_handed.end();) {
        if (h->second.nListenID == listenID)
            h = m_handed.erase(h);
        else
            ++h;
    }
    // Connections announced but never taken by the owner are closed with their events.
    while (WNET_EVENT* ev = it.events.Pop()) {
        if (ev->nEventType == WNET_EVENT_TCP_ACCEPTED && m_pCallback) m_pCallback->AcceptSock(ev->nSockID, false);
        FreeNetEvent(GetEventAllocator(), ev);
    }
    it.events.CloseAndDrain(GetEventAllocator());
}

uint32_t CListenManager::SetNotify(uint32_t listenID, WBASE_NOTIFY* notify) {
    if (!notify) return WNET_ERR_FAILED;
    WBASELIB::WAutoLock g(&m_lock);
    ListenItem* it = UsedSlot(listenID);
    if (!it) return WNET_ERR_FAILED;
    it->notify = *notify;
    return WNET_OK;
}

WNET_EVENT* CListenManager::PopupMsg(uint32_t listenID, uint32_t) {
    WBASELIB::WAutoLock g(&m_lock);
    ListenItem* it = UsedSlot(listenID);
    WNET_EVENT* ev = it ? it->events.Pop() : nullptr;
    // The owner has taken the failure report: the listener is watched (and tried) again.
    if (ev && ev->nEventType == WNET_EVENT_TCP_LISTEN_FAILED) it->bFailureWaiting = false;
    return ev;
}

uint32_t CListenManager::GetParam(uint32_t listenID, int32_t param, void* value, int32_t* length) {
    if (!IsAcceptTimeoutParam(param, value, length)) return WNET_ERR_FAILED;
    WBASELIB::WAutoLock g(&m_lock);
    ListenItem* it = UsedSlot(listenID);
    if (!it) return WNET_ERR_FAILED;
    *static_cast<int32_t*>(value) = static_cast<int32_t>(it->dwAcceptTimeout);
    return WNET_OK;
}

uint32_t CListenManager::SetParam(uint32_t listenID, int32_t param, void* value, int32_t* length) {
    if (!IsAcceptTimeoutParam(param, value, length)) return WNET_ERR_FAILED;
    WBASELIB::WAutoLock g(&m_lock);
    ListenItem* it = UsedSlot(listenID);
    if (!it) return WNET_ERR_FAILED;
    uint32_t v = static_cast<uint32_t>(*static_cast<int32_t*>(value));
    it->dwAcceptTimeout = v;
    if (v < m_dwCheckPeriod.load(std::memory_order_acquire)) m_dwCheckPeriod.store(v, std::memory_order_release);
    return WNET_OK;
}

uint32_t CListenManager::GetPendingCount() {
    WBASELIB::WAutoLock g(&m_lock);
    return static_cast<uint32_t>(m_pending.size());
}

void CListenManager::SetEventQueueLimit(uint32_t limit) {
    WBASELIB::WAutoLock g(&m_lock);
    m_dwQueueLimit = limit == 0 ? 1 : std::min(limit, kTcpEventQueueCapacity);
}

int32_t CListenManager::GetListenDescriptor(uint32_t listenID) {
    WBASELIB::WAutoLock g(&m_lock);
    ListenItem* it = UsedSlot(listenID);
    return it ? it->nSock : -1;
}

bool CListenManager::OwnerFull(const ListenItem& it) const { return it.events.Count() >= m_dwQueueLimit; }

std::vector<std::pair<uint32_t, uint32_t>> CListenManager::Silent(uint32_t listenID, uint32_t now) const {
    std::vector<std::pair<uint32_t, uint32_t>> silent;  // (silent for, socket id)
    for (const auto& p : m_pending)
        if (p.second.nListenID == listenID) silent.emplace_back(now - p.second.dwAcceptTime, p.first);
    std::sort(silent.begin(), silent.end(), std::greater<>());
    return silent;
}

size_t CListenManager::NextToMakeRoom(const std::vector<std::pair<uint32_t, uint32_t>>& silent, size_t from) {
    // Time without a report is not silence: a connection whose bytes wait to be read, or
    // whose report waits for this thread, only looks silent when the process did not run
    // for a while. Only one that has really sent nothing gives way.
    for (size_t i = from; i < silent.size() && silent[i].first >= kListenMakeRoomAfterMs; ++i)
        if (!m_pCallback || !m_pCallback->HasReceived(silent[i].second)) return i;
    return silent.size();
}

bool CListenManager::CanAccept(uint32_t listenID, ListenItem& it) {
    if (OwnerFull(it)) return false;
    const auto silent = Silent(listenID, WBASELIB::GetTickCount());
    const uint32_t used = it.events.Count() + static_cast<uint32_t>(silent.size());
    return used < m_dwQueueLimit || NextToMakeRoom(silent, 0) < silent.size();
}

uint32_t CListenManager::GetHandOverCount() {
    WBASELIB::WAutoLock g(&m_lock);
    return static_cast<uint32_t>(m_handed.size());
}

WNET_EVENT2* CListenManager::NewEvent(uint32_t kind, uint32_t sockID) {
    WNET_EVENT2* ev = GetEventAllocator()->Alloc();
    if (!ev) return nullptr;
    std::memset(static_cast<WNET_EVENT*>(ev), 0, sizeof(WNET_EVENT));
    ev->nEventType = kind;
    ev->nSockID = sockID;
    return ev;
}

uint32_t CListenManager::ThreadProcEx() {
    uint32_t t0 = WBASELIB::GetTickCount();
    std::vector<pollfd> fds;
    std::vector<uint32_t> ids;
    while (!IsStopRequested()) {
        fds.clear();
        ids.clear();
        {
            WBASELIB::WAutoLock g(&m_lock);
            for (uint32_t id = 1; m_items && id <= WNET_MAX_LISTEN_COUNT; ++id) {
                ListenItem& it = m_items[id - 1];
                if (it.nSock < 0 || it.bFailureWaiting) continue;
                if (it.bPaused) {
                    if (!CanAccept(id, it)) {
                        // Silent connections that were waited for have sent and filled the
                        // owner's queue meanwhile.
                        if (it.bWaitSilent && OwnerFull(it)) PauseFull(id, it);
                        continue;
                    }
                    it.bPaused = false;
                    it.bWaitSilent = false;
                    it.bFullNotified = false;
                }
                fds.push_back(pollfd{it.nSock, POLLIN, 0});
                ids.push_back(id);
            }
        }
        int n = fds.empty() ? 0 : ::poll(fds.data(), fds.size(), kListenPollMs);
        if (fds.empty()) WaitForThreadExit(kListenPollMs);
        if (IsStopRequested()) break;
        // What accepted sockets reported during the wait goes first: a connection that sent
        // or closed meanwhile is no longer taken for a silent one that may make room.
        ProcessThreadMsg();
        if (n > 0) {
            WBASELIB::WAutoLock g(&m_lock);
            for (size_t i = 0; i < fds.size(); ++i) {
                if (fds[i].revents == 0) continue;
                ListenItem* it = UsedSlot(ids[i]);
                // The listener may have been removed (and the descriptor reused) meanwhile.
                if (!it || it->nSock != fds[i].fd) continue;
                if (Accept(ids[i], *it)) OnError(ids[i], *it);
            }
        }
        uint32_t now = WBASELIB::GetTickCount();
        if (now - t0 >= m_dwCheckPeriod.load(std::memory_order_acquire)) {
            CheckAcceptTimeout();
            t0 = now;
        }
    }
    return 0;
}

void CListenManager::PauseFull(uint32_t listenID, ListenItem& it) {
    // Connections wait in the kernel's backlog until the owner drains the listener; until then
    // the listener is not waited on, and the owner is told once.
    it.bPaused = true;
    it.bWaitSilent = false;
    if (!it.bFullNotified) {
        WNET_LOG("Accept MsgQueue IsFull().\n");
        it.bFullNotified = WNET_Notify(listenID, WNET_EVENT_TCP_ACCEPTED, &it.notify);
    }
}

bool CListenManager::Accept(uint32_t listenID, ListenItem& it) {
    if (OwnerFull(it)) {
        PauseFull(listenID, it);
        return false;
    }
    // The owner has room; what is left of it after the connections still silent is what may
    // be accepted. Once silent connections take it all, the oldest one that has been silent
    // for kListenMakeRoomAfterMs gives its place to each new connection: a flood of
    // connections that never send cannot shut real peers out until the accept time-out.
    const uint32_t now = WBASELIB::GetTickCount();
    const auto silent = Silent(listenID, now);
    const uint32_t used = it.events.Count() + static_cast<uint32_t>(silent.size());
    uint32_t room = used >= m_dwQueueLimit ? 0 : m_dwQueueLimit - used;
    size_t nextSilent = 0;
    AcceptItem item;
    item.ownerNotify = it.notify;
    item.nLocalIP = it.nIP;
    item.nLocalPort = it.nPort;
    item.dwAcceptTimeout = it.dwAcceptTimeout;
    GetThreadMsgNotify(item.listenNotify, WNET_LISTEN_THREAD_MSG);
    item.nListenID = listenID;
    // At most a queue's worth per pass, so that a flood cannot hold the lock for long.
    for (uint32_t n = 0; n < m_dwQueueLimit; ++n) {
        const bool replace = room == 0;
        if (replace) nextSilent = NextToMakeRoom(silent, nextSilent);
        if (replace && nextSilent >= silent.size()) {
            // Only connections that may still send stand in the way: wait for them.
            it.bPaused = true;
            it.bWaitSilent = true;
            return false;
        }
        sockaddr_storage peer{};
        socklen_t len = sizeof(peer);
        int fd = ::accept4(it.nSock, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return !(errno == EAGAIN || errno == EWOULDBLOCK);
        }
        const uint32_t acceptedAt = WBASELIB::GetTickCount();
        it.dwLastAccept = acceptedAt;
        item.dwAcceptTime = acceptedAt;
        item.nSock = fd;
        ReadV4(peer, &item.nRemoteIP, &item.nRemotePort);
        // The accepted connection's own local end (the listener may be on any address).
        sockaddr_storage local{};
        socklen_t llen = sizeof(local);
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &llen) == 0) {
            uint32_t lip;
            uint16_t lport;
            ReadV4(local, &lip, &lport);
            if (lip != 0) item.nLocalIP = lip;
            if (lport != 0) item.nLocalPort = lport;
        }
        char ipText[INET_ADDRSTRLEN];
        IPText(item.nRemoteIP, ipText);
        uint32_t sockID = m_pCallback ? m_pCallback->CreateSock(item) : 0;
        if (sockID == 0) {
            WNET_LOG("CreateSock sock failed,remoteip = %s,remoteport = %d.\n", ipText, item.nRemotePort);
            ::close(fd);
            continue;
        }
        WNET_LOG("Start accept sock %d,remoteip = %s,remoteport = %d.\n", static_cast<int>(sockID), ipText,
                 item.nRemotePort);
        m_pending[sockID] = item;
        if (!replace) {
            --room;
            continue;
        }
        const uint32_t oldest = silent[nextSilent++].second;
        auto p = m_pending.find(oldest);
        if (p == m_pending.end()) continue;
        WNET_LOG("Accept sock %d closed to make room,silent for %u ms,destip = %s,destport = %d.\n",
                 static_cast<int>(oldest), silent[nextSilent - 1].first, IPText(p->second.nRemoteIP, ipText),
                 p->second.nRemotePort);
        m_pending.erase(p);
        if (m_pCallback) m_pCallback->AcceptSock(oldest, false);
    }
    return false;
}

void CListenManager::OnError(uint32_t listenID, ListenItem& it) {
    // A failing listener stays readable: it is not waited on again until the owner has taken
    // this report (or, when it found no room, until the queue has room), so that it cannot
    // spin the thread.
    it.bPaused = true;
    if (it.events.Count() >= it.events.Capacity()) return;
    WNET_EVENT2* ev = NewEvent(WNET_EVENT_TCP_LISTEN_FAILED, listenID);
    if (!ev) return;
    ev->nLocalIP = it.nIP;
    ev->nLocalPort = it.nPort;
    if (!it.events.Push(ev)) {
        FreeNetEvent(GetEventAllocator(), ev);
        return;
    }
    it.bPaused = false;
    it.bFailureWaiting = true;
    it.bFailed = true;
    it.bFailNotified = WNET_Notify(listenID, WNET_EVENT_TCP_LISTEN_FAILED, &it.notify);
}

void CListenManager::ProcessThreadMsg() {
    WBASE_MSG m;
    while (PeekMessage(&m)) {
        if (m.nMsgID != WNET_LISTEN_THREAD_MSG) continue;
        const auto sockID = static_cast<uint32_t>(m.lParam);
        if (m.wParam == WNET_EVENT_TCP_CLOSED)
            OnSockClosed(sockID);
        else if (m.wParam == WNET_EVENT_TCP_RECV_COMPLETE)
            OnSockRecvComplete(sockID);
    }
}

void CListenManager::OnSockRecvComplete(uint32_t sockID) {
    WBASELIB::WAutoLock g(&m_lock);
    auto p = m_pending.find(sockID);
    if (p == m_pending.end()) {
        // Every data event of an accepting socket is announced; after the first the socket
        // has already been handed over.
        if (m_handed.find(sockID) == m_handed.end()) WNET_LOG("Not found accept sock %d.\n", static_cast<int>(sockID));
        return;
    }
    const AcceptItem item = p->second;
    m_pending.erase(p);
    char ipText[INET_ADDRSTRLEN];
    IPText(item.nRemoteIP, ipText);
    ListenItem* it = UsedSlot(item.nListenID);
    WNET_EVENT2* ev = it ? NewEvent(WNET_EVENT_TCP_ACCEPTED, sockID) : nullptr;
    if (ev) {
        ev->nRemoteIP = item.nRemoteIP;
        ev->nRemotePort = item.nRemotePort;
        ev->nLocalIP = item.nLocalIP;
        ev->nLocalPort = item.nLocalPort;
    }
    if (!ev || !it->events.Push(ev)) {
        // No listener, or no room to announce it: the owner could never take the connection.
        FreeNetEvent(GetEventAllocator(), ev);
        if (m_pCallback) m_pCallback->AcceptSock(sockID, false);
        WNET_LOG("Accept sock %d failed,remoteip = %s,remoteport = %d.\n", static_cast<int>(sockID), ipText,
                 item.nRemotePort);
        return;
    }
    const bool delivered = WNET_Notify(item.nListenID, WNET_EVENT_TCP_ACCEPTED, &it->notify);
    HandOver h;
    h.nSockID = sockID;
    h.bDelivered = delivered;
    h.dwTime = WBASELIB::GetTickCount();
    h.dwRetryTime = delivered ? 0 : h.dwTime;
    h.nListenID = item.nListenID;
    m_handed[sockID] = h;
    if (m_pCallback) m_pCallback->AcceptSock(sockID, true);
    WNET_LOG("Accept sock %d successed,remoteip = %s,remoteport = %d.\n", static_cast<int>(sockID), ipText,
             item.nRemotePort);
}

void CListenManager::OnSockClosed(uint32_t sockID) {
    WBASELIB::WAutoLock g(&m_lock);
    m_pending.erase(sockID);
    auto h = m_handed.find(sockID);
    if (h != m_handed.end()) {
        if (h->second.bDelivered) {
            // Closed while its hand-over was on the way: the owner has it and closes it.
            h->second.bClosed = true;
            ListenItem* it = UsedSlot(h->second.nListenID);
            bool delivered = it && WNET_Notify(sockID, WNET_EVENT_TCP_CLOSED, &it->notify);
            h->second.bCloseNotified = delivered;
            if (delivered)
                m_handed.erase(h);
            else
                h->second.dwRetryTime = WBASELIB::GetTickCount();
            return;
        }
        m_handed.erase(h);
    }
    if (m_pCallback) m_pCallback->AcceptSock(sockID, false);
}

void CListenManager::CheckAcceptTimeout() {
    WBASELIB::WAutoLock g(&m_lock);
    const uint32_t now = WBASELIB::GetTickCount();
    for (auto p = m_pending.begin(); p != m_pending.end();) {
        const AcceptItem& item = p->second;
        if (now - item.dwAcceptTime < item.dwAcceptTimeout) {
            ++p;
            continue;
        }
        if (m_pCallback) m_pCallback->AcceptSock(p->first, false);
        char ipText[INET_ADDRSTRLEN];
        WNET_LOG("Accept item timeout,sock = %d,sockid = %d,destip = %s,destport = %d.\n", item.nSock,
                 static_cast<int>(p->first), IPText(item.nRemoteIP, ipText), item.nRemotePort);
        p = m_pending.erase(p);
    }
    // An owner that was not reached about a full queue or a failure is told again.
    for (uint32_t id = 1; m_items && id <= WNET_MAX_LISTEN_COUNT; ++id) {
        ListenItem* it = UsedSlot(id);
        if (!it) continue;
        if (it->bFailureWaiting && !it->bFailNotified)
            it->bFailNotified = WNET_Notify(id, WNET_EVENT_TCP_LISTEN_FAILED, &it->notify);
        if (it->bPaused && !it->bFullNotified && OwnerFull(*it))
            it->bFullNotified = WNET_Notify(id, WNET_EVENT_TCP_ACCEPTED, &it->notify);
    }
    // A hand-over record only matters while messages the socket posted before it was handed
    // over may still be waiting; those are all taken within a pass, so older records go and
    // the map does not grow with every connection ever accepted.
    for (auto h = m_handed.begin(); h != m_handed.end();) {
        if (now - h->second.dwTime >= m_dwCheckPeriod.load(std::memory_order_acquire))
            h = m_handed.erase(h);
        else
            ++h;
    }
}

}  // namespace WNET_NETWORK
