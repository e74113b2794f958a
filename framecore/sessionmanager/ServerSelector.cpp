#include "framecore/sessionmanager/ServerSelector.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <random>

#include "framecore/base/WAddress.h"
#include "framecore/base/WTime.h"
#include "framecore/sessionmanager/MsgWriter.h"
#include "framecore/sessionmanager/SessionLog.h"
#include "framecore/sessionmanager/SessionPacket.h"

namespace {

const char* IpText(uint32_t ip, char* buf) { return WBASELIB::IPToString(ip, buf); }

bool ParsePort(const char* p, size_t n, uint16_t* port) {
    if (n == 0 || n > 5) return false;
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') return false;
        v = v * 10 + uint32_t(p[i] - '0');
    }
    if (v == 0 || v > 65535) return false;
    *port = static_cast<uint16_t>(v);
    return true;
}

}  // namespace

const char* AddrEntryResultText(AddrEntryResult result) {
    switch (result) {
        case AddrEntryResult::Ok: return "ok";
        case AddrEntryResult::NoColon: return "no ':'";
        case AddrEntryResult::UnknownProtocol: return "unknown protocol";
        case AddrEntryResult::ProtocolNotAllowed: return "protocol not accepted";
        case AddrEntryResult::NoPort: return "no port";
        case AddrEntryResult::BadPort: return "port not between 1 and 65535";
        case AddrEntryResult::EmptyHost: return "empty host";
        case AddrEntryResult::BadHost: return "bad host";
        case AddrEntryResult::HostTooLong: return "host name too long";
    }
    return "?";
}

AddrEntryResult ParseAddrEntry(const char* entry, size_t length, uint32_t mask, ParsedAddrEntry* out) {
    if (!entry) return AddrEntryResult::NoColon;
    const char* end = entry + length;
    const char* first = static_cast<const char*>(std::memchr(entry, ':', length));
    if (!first) return AddrEntryResult::NoColon;

    std::string proto(entry, first);
    for (auto& c : proto) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    uint16_t type = 0;
    if (proto == "UDP") type = SESSION_ADDR_UDP;
    else if (proto == "TCP") type = SESSION_ADDR_TCP;
    else if (proto == "HTTP") type = SESSION_ADDR_HTTP;
    else if (proto == "KCP") type = SESSION_ADDR_KCP;
    else return AddrEntryResult::UnknownProtocol;
    if ((mask & type) == 0) return AddrEntryResult::ProtocolNotAllowed;

    const char* last = first;
    for (const char* p = end; p > first + 1;) {
        --p;
        if (*p == ':') {
            last = p;
            break;
        }
    }
    if (last == first) return AddrEntryResult::NoPort;

    uint16_t port = 0;
    if (!ParsePort(last + 1, size_t(end - last - 1), &port)) return AddrEntryResult::BadPort;

    const char* host = first + 1;
    size_t hostLen = size_t(last - host);
    if (hostLen == 0) return AddrEntryResult::EmptyHost;

    ParsedAddrEntry r;
    r.addrType = type;
    r.port = port;
    if (host[0] == '[' || host[hostLen - 1] == ']') {
        if (hostLen < 3 || host[0] != '[' || host[hostLen - 1] != ']' || hostLen - 2 >= INET6_ADDRSTRLEN)
            return AddrEntryResult::BadHost;
        char text[INET6_ADDRSTRLEN];
        std::memcpy(text, host + 1, hostLen - 2);
        text[hostLen - 2] = 0;
        in6_addr a6;
        if (inet_pton(AF_INET6, text, &a6) != 1) return AddrEntryResult::BadHost;
        std::memcpy(&r.ip, a6.s6_addr + 12, 4);
        r.numeric = true;
    } else {
        if (hostLen >= kDomainNameSize) return AddrEntryResult::HostTooLong;
        r.hostName.assign(host, hostLen);
        in_addr a4;
        if (inet_pton(AF_INET, r.hostName.c_str(), &a4) == 1) {
            r.ip = a4.s_addr;
            r.numeric = true;
        }
    }
    // The broadcast address cannot be a server; the text is treated as a name.
    if (r.numeric && r.ip == 0xFFFFFFFFu) {
        if (host[0] == '[') return AddrEntryResult::BadHost;
        r.numeric = false;
    }
    if (r.numeric) r.hostName.clear();
    *out = std::move(r);
    return AddrEntryResult::Ok;
}

CServerSelector::CServerSelector()
    : m_resolver(new DNSResolver()), m_semaphore(new WBASELIB::WSemaphore(0, 1)), m_stampKey(std::random_device{}()) {}

CServerSelector::~CServerSelector() {
    Release();
    delete m_resolver;
    delete m_semaphore;
}

bool CServerSelector::Init(IWNetwork* network, CMsgWriter* writer, WBASELIB::WElementAllocator<WBASE_MSG>* pool,
                           IConfigCenter* config) {
    if (!network || !writer || !pool) return false;
    m_network = network;
    m_writer = writer;
    m_resolver->Init(network, config);
    return true;
}

bool CServerSelector::Start() {
    if (!m_network) return false;
    CreateUdpSock();
    if (!StartThread()) {
        ZMNET_LOG("CServerSelector thread start failed. err:%d\n", errno);
        ClosePingSocket();
        return false;
    }
    return m_resolver->Start();
}

void CServerSelector::CreateUdpSock() {
    IWNetwork* net = m_network.load();
    if (!net || m_pingSocket.load() != 0) return;
    WBASE_NOTIFY notify;
    GetThreadMsgNotify(notify, SELECTOR_MSG_PING_SOCKET);
    for (uint16_t i = 0; i < kPingSocketPorts; ++i) {
        const uint32_t sock = net->UDP_Create(m_pingBindAddr, uint16_t(kPingSocketFirstPort + i), false, &notify, 0);
        if (sock != 0) {
            m_pingSocket.store(sock);
            return;
        }
    }
    ZMNET_LOG("CServerSelector has no session ping socket; servers are measured by ping alone.\n");
}

void CServerSelector::ClosePingSocket() {
    const uint32_t sock = m_pingSocket.exchange(0);
    IWNetwork* net = m_network.load();
    if (sock != 0 && net) net->UDP_Close(sock);
}

void CServerSelector::Release() {
    StopThread();
    ClosePingSocket();
    WBASELIB::WAutoLock guard(&m_listLock);
    m_lsServerItem.clear();
    m_pingPending.clear();
    m_current.clear();
    m_inFlight.clear();
    m_sortWaiting = false;
    m_network = nullptr;
    m_writer = nullptr;
}

void CServerSelector::SetPreferAddr(uint32_t ip) {
    m_preferAddr.store(ip);
    char buf[WBASELIB::IPV4_STRING_SIZE];
    ZMNET_LOG("SetPreferAddr : %s.\n", IpText(ip, buf));
}

bool CServerSelector::ParseServerAddr(const char* text, std::vector<ServerAddrInner>& out, uint32_t mask) {
    if (!text) return false;
    out.clear();
    bool proxy = false;
    if (IWNetwork* net = m_network.load()) {
        WNET_PROXY p{};
        if (net->GetProxy(&p) == WNET_OK) proxy = p.nType != WNET_PROXY_NONE;
    }

    std::vector<DomainAddrItem> names;
    const char* p = text;
    while (*p) {
        const char* semi = std::strchr(p, ';');
        const size_t len = semi ? size_t(semi - p) : std::strlen(p);
        ParsedAddrEntry e;
        const AddrEntryResult r = ParseAddrEntry(p, len, mask, &e);
        p += len;
        if (*p == ';') ++p;
        if (r != AddrEntryResult::Ok) {
            if (len > 0) ZMNET_LOG("Address link entry skipped: %s.\n", AddrEntryResultText(r));
            continue;
        }
        if (!e.numeric) {
            if (proxy && !out.empty()) continue;
            DomainAddrItem d{};
            std::memcpy(d.szDomain, e.hostName.data(), e.hostName.size());  // size < 260, checked by the parser
            d.szDomain[e.hostName.size()] = 0;
            d.wPort = e.port;
            d.wAddrType = e.addrType;
            names.push_back(d);
            continue;
        }
        const bool dup = std::any_of(out.begin(), out.end(), [&](const ServerAddrInner& s) {
            return s.dwIP == e.ip && s.wPort == e.port && s.wAddrType == e.addrType;
        });
        if (dup) continue;
        ServerAddrInner s;
        s.dwIP = e.ip;
        s.wPort = e.port;
        s.wAddrType = e.addrType;
        out.push_back(s);
    }
    if (!names.empty()) m_resolver->ResolvDomainIP(&names, &out, m_dnsTimeoutMs.load());
    return !out.empty();
}

bool CServerSelector::GoesBefore(const ServerAddrInner& a, const ServerAddrInner& b) {
    if (a.bPreferred != b.bPreferred) return a.bPreferred != 0;
    if (a.bAbleConnected != b.bAbleConnected) return a.bAbleConnected != 0;
    auto rank = [](uint16_t t) {
        switch (t) {
            case SESSION_ADDR_UDP: return 0;
            case SESSION_ADDR_KCP: return 1;
            case SESSION_ADDR_TCP: return 2;
            case SESSION_ADDR_HTTP: return 3;
            default: return 4;
        }
    };
    if (rank(a.wAddrType) != rank(b.wAddrType)) return rank(a.wAddrType) < rank(b.wAddrType);
    if (a.fromDomain != b.fromDomain) {
        const ServerAddrInner& d = a.fromDomain ? a : b;
        const ServerAddrInner& o = a.fromDomain ? b : a;
        const uint64_t twice = uint64_t(o.dwPingValue) * 2;
        if (d.dwPingValue < twice) return a.fromDomain != 0;
        if (d.dwPingValue > twice) return b.fromDomain != 0;
        return false;
    }
    return a.dwPingValue < b.dwPingValue;
}

void CServerSelector::SortByPreference(std::vector<ServerAddrInner>& list) {
    for (size_t i = 1; i < list.size(); ++i) {
        ServerAddrInner item = list[i];
        size_t j = i;
        while (j > 0 && GoesBefore(item, list[j - 1])) {
            list[j] = list[j - 1];
            --j;
        }
        list[j] = item;
    }
}

bool CServerSelector::SortServer(std::vector<ServerAddrInner>& list, std::vector<ServerAddrItem>& out,
                                 bool waitForAll) {
    if (!m_network) return false;
    WBASELIB::WAutoLock sortGuard(&m_sortLock);
    if (list.empty()) return true;
    if (!IsStarted() || IsStopRequested()) {
        ZMNET_LOG("SortServer: the server selector is not running.\n");
        return false;
    }
    // A release left behind by an ordering that gave up must not end this one early.
    while (m_semaphore->WaitSemaphore(0) == 0) {
    }
    {
        WBASELIB::WAutoLock guard(&m_listLock);
        m_waitForAll = waitForAll;
        m_sortWaiting = true;
        m_current = list;
        CheckPingCacheTimeout();
        CheckAndInitNewAddrItem();
    }
    PostThreadMessage(SELECTOR_MSG_WAKEUP, 0, 0);

    const uint32_t start = WBASELIB::GetTickCount();
    const uint32_t bound = m_sortBoundMs.load();
    bool released = false;
    for (;;) {
        if (m_semaphore->WaitSemaphore(100) == 0) {
            released = true;
            break;
        }
        if (!IsStarted() || IsStopRequested() || WBASELIB::GetTickCount() - start >= bound) break;
    }

    WBASELIB::WAutoLock guard(&m_listLock);
    if (!released) {
        m_sortWaiting = false;
        m_current.clear();
        m_waitForAll = false;
        ZMNET_LOG("SortServer gave up waiting for the server selector after %u ms.\n", WBASELIB::GetTickCount() - start);
        return false;
    }
    std::vector<ServerAddrInner> ranked;
    for (const auto& s : m_current)
        if (s.dwPingValue != kPingValueNone) ranked.push_back(s);
    SortByPreference(ranked);
    out.clear();
    for (const auto& s : ranked) out.push_back(ServerAddrItem{s.dwIP, s.wPort, s.wAddrType});
    m_current.clear();
    m_waitForAll = false;
    return true;
}

bool CServerSelector::ParseAndSortServer(const char* text, std::vector<ServerAddrItem>& out, uint32_t mask,
                                         bool waitForAll) {
    std::vector<ServerAddrInner> list;
    if (!ParseServerAddr(text, list, mask)) return false;
    return SortServer(list, out, waitForAll);
}

void CServerSelector::CheckPingCacheTimeout() {
    const uint32_t now = WBASELIB::GetTickCount();
    for (auto it = m_lsServerItem.begin(); it != m_lsServerItem.end();) {
        if (now - it->dwLastPingTime >= kPingCacheLifeMs) {
            char buf[WBASELIB::IPV4_STRING_SIZE];
            ZMNET_LOG("Ping cache value timeout,IP %s,Port = %d,AddrType = %d,Value = %d,CurTime = %u,LastPingTme = %u.\n",
                      IpText(it->dwIP, buf), it->wPort, it->wAddrType, static_cast<int>(it->dwPingValue), now,
                      it->dwLastPingTime);
            it = m_lsServerItem.erase(it);
        } else {
            ++it;
        }
    }
}

void CServerSelector::CheckAndInitNewAddrItem() {
    auto hasIp = [](const std::vector<ServerAddrInner>& v, uint32_t ip, bool domainOnly) {
        return std::any_of(v.begin(), v.end(),
                           [&](const ServerAddrInner& s) { return s.dwIP == ip && (!domainOnly || s.fromDomain); });
    };
    for (const auto& c : m_current) {
        if (!c.fromDomain) continue;
        for (auto& s : m_lsServerItem)
            if (s.dwIP == c.dwIP) s.fromDomain = 1;
        for (auto& s : m_pingPending)
            if (s.dwIP == c.dwIP) s.fromDomain = 1;
    }
    for (auto& c : m_current) {
        if (hasIp(m_lsServerItem, c.dwIP, true) || hasIp(m_pingPending, c.dwIP, true)) c.fromDomain = 1;
    }

    const uint32_t now = WBASELIB::GetTickCount();
    const uint32_t prefer = m_preferAddr.load();
    for (auto& c : m_current) {
        c.dwPingValue = kPingValueNone;
        c.bAbleConnected = 1;
        c.bPreferred = (prefer != 0 && c.dwIP == prefer) ? 1 : 0;
        c.dwLastPingTime = 0;
        bool exact = false;
        bool sameIp = false;
        for (const auto& s : m_lsServerItem) {
            if (s.dwIP != c.dwIP) continue;
            if (s.wAddrType == c.wAddrType && s.wPort == c.wPort) {
                c.dwPingValue = s.dwPingValue;
                c.bAbleConnected = s.bAbleConnected;
                c.dwLastPingTime = s.dwLastPingTime;
                exact = true;
                break;
            }
            sameIp = true;
            c.dwPingValue = s.dwPingValue;
            c.dwLastPingTime = s.dwLastPingTime;
        }
        if (exact) continue;
        if (sameIp) {
            m_lsServerItem.push_back(c);
            continue;
        }
        const bool flying = std::any_of(m_inFlight.begin(), m_inFlight.end(),
                                        [&](const PingInFlight& f) { return f.ip == c.dwIP; });
        if (!flying) {
            m_inFlight.push_back(PingInFlight{c.dwIP, c.wPort, now});
            SendPing(c.dwIP, c.wPort);
        }
        const bool pending = std::any_of(m_pingPending.begin(), m_pingPending.end(), [&](const ServerAddrInner& s) {
            return s.dwIP == c.dwIP && s.wPort == c.wPort && s.wAddrType == c.wAddrType;
        });
        if (!pending) m_pingPending.push_back(c);
    }
}

void CServerSelector::SendPing(uint32_t ip, uint16_t port) {
    IWNetwork* net = m_network.load();
    if (!net) return;
    WBASE_NOTIFY notify;
    GetThreadMsgNotify(notify, SELECTOR_MSG_PING_RESULT);
    net->Ping(ip, &notify);
    const uint32_t sock = m_pingSocket.load();
    CMsgWriter* writer = m_writer.load();
    if (sock != 0 && writer) {
        const uint32_t stamp = WBASELIB::GetTickCount() + m_stampKey;
        for (int i = 0; i < 3; ++i) writer->WriteSessionPing(sock, ip, port, stamp);
    }
}

void CServerSelector::ProcessPingMsg(uint32_t ip) {
    IWNetwork* net = m_network.load();
    if (!net) return;
    WBASELIB::WAutoLock guard(&m_listLock);
    uint32_t minimum = 0, maximum = 0, average = 0;
    if (net->GetPingResult(ip, &minimum, &maximum, &average) == WNET_OK) {
        for (auto it = m_inFlight.begin(); it != m_inFlight.end();) {
            if (it->ip == ip) {
                ZMNET_LOG("recv ping ip:%d ,time :%d \n", static_cast<int>(ip), static_cast<int>(WBASELIB::GetTickCount()));
                SavePingBackResult(ip, average);
                it = m_inFlight.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (m_inFlight.empty()) m_pingPending.clear();
}

void CServerSelector::ProcessSessionPingMsg(uint32_t sockId) {
    IWNetwork* net = m_network.load();
    if (!net) return;
    WBASELIB::WAutoLock guard(&m_listLock);
    const uint32_t now = WBASELIB::GetTickCount();
    while (WNET_EVENT* ev = net->UDP_PopupMsg(sockId, 0)) {
        bool taken = false;
        if (ev->nEventType == WNET_EVENT_UDP_RECV_COMPLETE && ev->pData && ev->nDataLen == kSessionPingSize &&
            (ev->pData[4] >> 4) == SESSION_PACKET_PING_REP) {
            const uint32_t ip = zmsession::GetBE32(ev->pData + 5);
            const uint32_t echoed = zmsession::GetBE32(ev->pData + 9) - m_stampKey;
            // Only the server pinged can answer: the reply must come from the address and port
            // the pings went to, and echo a send time between the ping and now.
            const bool asked = std::any_of(m_inFlight.begin(), m_inFlight.end(), [&](const PingInFlight& f) {
                return f.ip == ip && ev->nRemoteIP == ip && ev->nRemotePort == f.port &&
                       echoed - f.sent <= now - f.sent;
            });
            if (asked) {
                taken = true;
                uint32_t value = now - echoed;
                if (value > kPingTimeoutMs) value = kPingTimeoutMs;
                char a[WBASELIB::IPV4_STRING_SIZE], b[WBASELIB::IPV4_STRING_SIZE];
                ZMNET_LOG("Session Ping IP %s,Rep IP %s,Value = %d.\n", IpText(ip, a), IpText(ev->nRemoteIP, b),
                          static_cast<int>(value));
                SavePingBackResult(ip, value);
                m_inFlight.erase(std::remove_if(m_inFlight.begin(), m_inFlight.end(),
                                                [ip](const PingInFlight& f) { return f.ip == ip; }),
                                 m_inFlight.end());
                if (m_inFlight.empty()) m_pingPending.clear();
            }
        }
        if (!taken) {
            ++m_ignored;
            m_ignoredTotal.fetch_add(1);
        }
        net->UDP_FreeMsg(sockId, ev);
    }
    ReportIgnored(now);
}

void CServerSelector::ReportIgnored(uint32_t now) {
    if (m_ignored == 0 || (m_ignoredLogged && now - m_ignoredLoggedAt < kIgnoredLogPeriodMs)) return;
    ZMNET_LOG("CServerSelector dropped %u datagrams on its ping socket (late replies, or not from a server pinged).\n",
              m_ignored);
    m_ignored = 0;
    m_ignoredLoggedAt = now;
    m_ignoredLogged = true;
}

void CServerSelector::SavePingBackResult(uint32_t ip, uint32_t value) {
    if (std::any_of(m_lsServerItem.begin(), m_lsServerItem.end(),
                    [&](const ServerAddrInner& s) { return s.dwIP == ip; })) {
        ZMNET_LOG("ERROR CServerSelector::SavePingBackResult find IP in m_lsServerItem !\r\n");
        return;
    }
    // A figure of 60000 or more would read as "no value" and keep an ordering waiting.
    if (value >= kPingValueNone) value = kPingValueNone - 1;
    const uint32_t now = WBASELIB::GetTickCount();
    for (auto it = m_pingPending.begin(); it != m_pingPending.end();) {
        if (it->dwIP == ip) {
            it->dwPingValue = value;
            it->dwLastPingTime = now;
            m_lsServerItem.push_back(*it);
            it = m_pingPending.erase(it);
        } else {
            ++it;
        }
    }
}

void CServerSelector::CheckPingTimeOut() {
    WBASELIB::WAutoLock guard(&m_listLock);
    const uint32_t now = WBASELIB::GetTickCount();
    bool any = false;
    for (auto it = m_inFlight.begin(); it != m_inFlight.end();) {
        if (now - it->sent > kPingTimeoutMs - 1) {
            SavePingBackResult(it->ip, kPingTimeoutMs);
            it = m_inFlight.erase(it);
            any = true;
        } else {
            ++it;
        }
    }
    if (any && m_inFlight.empty()) m_pingPending.clear();
    ReportIgnored(now);
    if (m_sortWaiting && GetBestValue()) {
        m_sortWaiting = false;
        m_semaphore->ReleaseSemaphore(1);
    }
}

bool CServerSelector::GetBestValue() {
    const uint32_t now = WBASELIB::GetTickCount();
    bool anyDomain = false, anyMissing = false;
    uint32_t best = kPingValueNone, bestDomain = kPingValueNone;
    std::string info;
    for (auto& c : m_current) {
        if (c.dwPingValue == kPingValueNone) {
            for (const auto& s : m_lsServerItem) {
                if (s.dwIP == c.dwIP) {
                    c.dwPingValue = s.dwPingValue;
                    break;
                }
            }
        }
        char ip[WBASELIB::IPV4_STRING_SIZE], line[96];
        std::snprintf(line, sizeof(line), "%s:%d,type=%d,pingVal=%d;  ", IpText(c.dwIP, ip), c.wPort, c.wAddrType,
                      static_cast<int>(c.dwPingValue));
        info += line;
        if (c.fromDomain) anyDomain = true;
        if (c.dwPingValue == kPingValueNone) {
            anyMissing = true;
            continue;
        }
        best = std::min(best, c.dwPingValue);
        if (c.fromDomain) bestDomain = std::min(bestDomain, c.dwPingValue);
    }
    ZMNET_LOG("GetBestValue Info. %s", info.c_str());
    if (m_waitForAll) return !anyMissing;

    uint32_t wait = kPingValueNone, waitDomain = kPingValueNone;
    for (const auto& c : m_current) {
        if (c.dwPingValue != kPingValueNone) continue;
        for (const auto& f : m_inFlight) {
            if (f.ip != c.dwIP) continue;
            const uint32_t since = now - f.sent;
            wait = std::min(wait, since);
            if (c.fromDomain) waitDomain = std::min(waitDomain, since);
        }
    }
    return anyDomain ? bestDomain <= waitDomain : best <= wait;
}

void CServerSelector::UpdateAbleConnected(const ServerAddrItem& server, bool able) {
    WBASELIB::WAutoLock sortGuard(&m_sortLock);
    WBASELIB::WAutoLock guard(&m_listLock);
    for (auto& s : m_lsServerItem) {
        if (s.wAddrType == server.wAddrType && s.dwIP == server.dwIP && s.wPort == server.wPort &&
            (s.bAbleConnected != 0) != able) {
            s.bAbleConnected = able ? 1 : 0;
            char buf[WBASELIB::IPV4_STRING_SIZE];
            ZMNET_LOG("UpdateAbleConnected IP %s,bAbleConnected = %d,Ping Value = %d.\n", IpText(s.dwIP, buf),
                      s.bAbleConnected, static_cast<int>(s.dwPingValue));
            break;
        }
    }
}

std::vector<ServerAddrInner> CServerSelector::GetPingCache() {
    WBASELIB::WAutoLock guard(&m_listLock);
    return m_lsServerItem;
}

size_t CServerSelector::PingsInFlight() {
    WBASELIB::WAutoLock guard(&m_listLock);
    return m_inFlight.size();
}

void CServerSelector::HandleMsg(const WBASE_MSG& msg) {
    switch (msg.nMsgID) {
        case SELECTOR_MSG_PING_RESULT:
            ProcessPingMsg(static_cast<uint32_t>(msg.lParam));
            break;
        case SELECTOR_MSG_PING_SOCKET:
            if (static_cast<uint32_t>(msg.lParam) == m_pingSocket.load()) ProcessSessionPingMsg(m_pingSocket.load());
            break;
        default:
            break;  // 202 and anything else only wake the thread
    }
}

uint32_t CServerSelector::ThreadProcEx() {
    while (!IsStopRequested()) {
        WBASE_MSG msg;
        const uint32_t r = WaitForThreadMsg(100, &msg);
        if (r == WBASELIB::WTHREAD_WAIT_STOP) break;
        if (r == WBASELIB::WTHREAD_WAIT_MSG) {
            HandleMsg(msg);
            while (!IsStopRequested() && PeekMessage(&msg)) {
                if (msg.nMsgID == WBASE_MSG_QUIT) break;
                HandleMsg(msg);
            }
        }
        CheckPingTimeOut();
    }
    ClosePingSocket();
    return 0;
}
