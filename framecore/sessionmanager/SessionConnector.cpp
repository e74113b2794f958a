#include "framecore/sessionmanager/SessionConnector.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "framecore/base/WAddress.h"
#include "framecore/base/WTime.h"
#include "framecore/sessionmanager/MsgWriter.h"
#include "framecore/sessionmanager/SessionLog.h"
#include "framecore/sessionmanager/SessionSecurity.h"

using zmsession::IpText;
using zmsession::SessionServerAddr;

namespace zmsession {

void ForwardQueue::Open() {
    WBASELIB::WAutoLock guard(&m_lock);
    m_open = true;
}

bool ForwardQueue::Push(WNET_EVENT* event) {
    WBASELIB::WAutoLock guard(&m_lock);
    if (!m_open) return false;
    m_events.push_back(event);
    return true;
}

std::vector<WNET_EVENT*> ForwardQueue::TakeAll() {
    WBASELIB::WAutoLock guard(&m_lock);
    std::vector<WNET_EVENT*> out;
    out.swap(m_events);
    return out;
}

void ForwardQueue::Close(ISessionSocketLayer* network) {
    std::vector<WNET_EVENT*> left;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        m_open = false;
        left.swap(m_events);
    }
    for (WNET_EVENT* ev : left)
        if (network) network->UDP_FreeMsg(ev->nSockID, ev);
}

}  // namespace zmsession

uint32_t SessionAddrMask(uint32_t sessionType) {
    switch (sessionType) {
        case 0: return zmsession::SESSION_ADDRTYPE_TCP;
        case 1: return zmsession::SESSION_ADDRTYPE_TCP | zmsession::SESSION_ADDRTYPE_UDP | zmsession::SESSION_ADDRTYPE_KCP;
        case 2: return zmsession::SESSION_ADDRTYPE_TCP | zmsession::SESSION_ADDRTYPE_KCP;
        default: return zmsession::SESSION_ADDRTYPE_TCP | zmsession::SESSION_ADDRTYPE_UDP;
    }
}

namespace {

bool IsUdpType(uint16_t t) { return t == zmsession::SESSION_ADDRTYPE_UDP || t == zmsession::SESSION_ADDRTYPE_KCP; }

}  // namespace

// One attempt's transport and message loop, shared by the connector and the reconnector.
class SessionAttempt {
public:
    SessionAttempt(WBASELIB::WThread& thread, zmsession::SessionConfig* config, zmsession::ForwardQueue& forward,
                   uint32_t udpListenSock)
        : m_thread(thread), m_config(config), m_forward(forward), m_udpListen(udpListenSock) {}

    // Opens the transport to server: a TCP connection, or the shared UDP listen socket, or a
    // new UDP socket on a port from 10000 up. 0 when none could be had.
    uint32_t Open(const SessionServerAddr& server, uint16_t localSessionId) {
        zmsession::ISessionSocketLayer* net = m_config->network;
        m_tcp = server.wAddrType == zmsession::SESSION_ADDRTYPE_TCP;
        if (!net) return 0;
        WBASE_NOTIFY notify{};
        if (m_tcp) {
            m_thread.GetThreadMsgNotify(notify, SESSION_CONN_MSG_TCP);
            m_sock = net->TCP_Connect(server.dwIP, server.wPort, 0, &notify, 0);
            if (m_sock) net->TCP_SetUserData(m_sock, localSessionId);
        } else if (IsUdpType(server.wAddrType)) {
            if (m_udpListen) {
                m_sock = m_udpListen;
            } else {
                m_thread.GetThreadMsgNotify(notify, SESSION_CONN_MSG_UDP);
                srand(WBASELIB::GetTickCount());
                uint32_t r = static_cast<uint32_t>(rand());
                for (uint32_t i = 0; i < 200 && !m_sock; ++i)
                    m_sock = net->UDP_Create(0, static_cast<uint16_t>(10000 + (r % 10000) + i), &notify, 0);
            }
        }
        return m_sock;
    }

    bool Tcp() const { return m_tcp; }
    uint32_t Sock() const { return m_sock; }

    void SendRequest(IWBuffer* request, const SessionServerAddr& server) {
        if (!m_tcp) m_config->writer->WriteData(request, m_sock, false, server.dwIP, server.wPort);
    }

    // Waits for the attempt's socket events until done() holds, the thread is asked to stop
    // or timeoutMs passed. Each wait lasts waitMs; on UDP the request is sent again after
    // every wait. Events that come after the result was reached stay queued on the socket.
    template <typename Handle, typename Done>
    void Run(IWBuffer* request, const SessionServerAddr& server, uint32_t timeoutMs, uint32_t waitMs, Handle handle,
             Done done) {
        zmsession::ISessionSocketLayer* net = m_config->network;
        const uint32_t start = WBASELIB::GetTickCount();
        SendRequest(request, server);
        while (!m_thread.IsStopRequested()) {
            WBASE_MSG msg{};
            // The last wait ends with the attempt.
            const uint32_t elapsed = WBASELIB::GetTickCount() - start;
            if (elapsed >= timeoutMs) break;
            uint32_t w = m_thread.WaitForThreadMsg(std::min(waitMs, timeoutMs - elapsed), &msg);
            if (w == WBASELIB::WTHREAD_WAIT_STOP) break;
            if (w == WBASELIB::WTHREAD_WAIT_MSG) {
                do {
                    if (msg.nMsgID == WBASE_MSG_QUIT) break;
                    if (msg.nMsgID == SESSION_CONN_MSG_TCP && m_tcp && static_cast<uint32_t>(msg.lParam) == m_sock) {
                        while (!done()) {
                            WNET_EVENT* ev = net->TCP_PopupMsg(m_sock);
                            if (!ev) break;
                            handle(ev);
                            net->TCP_FreeMsg(m_sock, ev);
                        }
                    } else if (msg.nMsgID == SESSION_CONN_MSG_UDP && !m_tcp &&
                               static_cast<uint32_t>(msg.lParam) == m_sock) {
                        while (!done()) {
                            WNET_EVENT* ev = net->UDP_PopupMsg(m_sock);
                            if (!ev) break;
                            handle(ev);
                            net->UDP_FreeMsg(m_sock, ev);
                        }
                    } else if (msg.nMsgID == SESSION_CONN_MSG_FORWARD) {
                        for (WNET_EVENT* ev : m_forward.TakeAll()) {
                            if (ev->nSockID == m_sock && !m_tcp && !done()) handle(ev);
                            net->UDP_FreeMsg(ev->nSockID, ev);
                        }
                    }
                } while (!done() && m_thread.PeekMessage(&msg));
            }
            if (done()) break;
            if (WBASELIB::GetTickCount() - start >= timeoutMs) break;
            SendRequest(request, server);
        }
    }

    // Closes the attempt's socket unless it is the shared UDP listen socket.
    void CloseSock() {
        if (!m_sock || !m_config->network) return;
        if (m_tcp)
            m_config->network->TCP_Close(m_sock);
        else if (m_sock != m_udpListen)
            m_config->network->UDP_Close(m_sock);
        m_sock = 0;
    }

private:
    WBASELIB::WThread& m_thread;
    zmsession::SessionConfig* m_config;
    zmsession::ForwardQueue& m_forward;
    uint32_t m_udpListen;
    uint32_t m_sock = 0;
    bool m_tcp = false;
};

// A reply is only taken from the server the attempt talks to: on UDP the datagram's source
// must be that server's address (on TCP the connection itself is).
static bool FromServer(const WNET_EVENT* ev, const SessionServerAddr& server, bool tcp) {
    return tcp || (ev->nRemoteIP == server.dwIP && ev->nRemotePort == server.wPort);
}

// The bytes of a received event that hold the reply: on UDP exactly one 10-byte datagram; on
// TCP the first 10 bytes of the stream, however the segments cut them (the rest belongs to
// the session). Null while they are not complete or the datagram is not 10 bytes long.
static const uint8_t* ReplyBytes(const WNET_EVENT* ev, std::string& tcpBytes, bool tcp) {
    if (!tcp) return ev->nDataLen == kSessionAckSize ? ev->pData : nullptr;
    tcpBytes.append(reinterpret_cast<const char*>(ev->pData), ev->nDataLen);
    if (tcpBytes.size() < kSessionAckSize) return nullptr;
    return reinterpret_cast<const uint8_t*>(tcpBytes.data());
}

// Which session acks an attempt takes: those addressed to the local session and, when
// checkResponder is set, sent by the peer session.
struct AckFilter {
    uint16_t localSessionId;
    bool checkResponder;
    uint16_t responderSessionId;
};

// What one socket event did to an attempt.
enum class AttemptStep {
    None,       // nothing that decides the attempt
    Connected,  // the TCP connection stands and the request went out on it
    Failed,     // the transport was lost, or a TCP stream did not start with a fitting ack
    Refused,    // the server's ack refused, or named a security type this end cannot make
    Accepted,   // the server accepted: ack, version and security are set
};

struct AttemptEvent {
    AttemptStep step = AttemptStep::None;
    zmsession::SessionAck ack{};
    uint8_t version = 0;                   // low nibble of the ack's fifth byte
    ISessionSecurity* security = nullptr;  // made for the ack's security type; the caller owns it
};

// The event handling the connector and the reconnector share. ableConnect is set once the
// server was reached; tcpBytes gathers the start of a TCP stream.
static AttemptEvent TakeAttemptEvent(zmsession::SessionConfig* config, const SessionServerAddr& server,
                                     const WNET_EVENT* ev, IWBuffer* request, uint32_t sock, const AckFilter& filter,
                                     bool& ableConnect, std::string& tcpBytes) {
    AttemptEvent out;
    switch (ev->nEventType) {
        case WNET_EVENT_TCP_CONNECTED:
            ableConnect = true;
            config->writer->WriteData(request, sock, true, server.dwIP, server.wPort);
            out.step = AttemptStep::Connected;
            break;
        case WNET_EVENT_TCP_CONNECT_FAILED:
        case WNET_EVENT_TCP_CLOSED:
        case WNET_EVENT_UDP_CLOSED:
            out.step = AttemptStep::Failed;
            break;
        case WNET_EVENT_TCP_RECV_COMPLETE:
        case WNET_EVENT_UDP_RECV_COMPLETE: {
            if (!ev->pData || !ev->nDataLen) break;
            const bool tcp = ev->nEventType == WNET_EVENT_TCP_RECV_COMPLETE;
            if (!FromServer(ev, server, tcp)) break;
            ableConnect = true;
            const uint8_t* reply = ReplyBytes(ev, tcpBytes, tcp);
            if (!reply) break;
            if (zmsession::ParseSessionAck(reply, kSessionAckSize, out.ack) != zmsession::PacketError::Ok ||
                out.ack.dstSessionId != filter.localSessionId ||
                (filter.checkResponder && out.ack.responderSessionId != filter.responderSessionId)) {
                // On TCP no ack can follow bytes that are not one.
                if (tcp) out.step = AttemptStep::Failed;
                break;
            }
            if (out.ack.result != 0) {
                out.step = AttemptStep::Refused;
                break;
            }
            out.security = CSessionSecurityFacroty::CreateSecurity(out.ack.securityType, config->securityKeys);
            if (!out.security) {
                out.step = AttemptStep::Refused;
                break;
            }
            out.version = reply[4] & 0x0F;
            out.step = AttemptStep::Accepted;
            break;
        }
        default:
            break;
    }
    return out;
}

// ------------------------------------------------------------------------------------------
// Connector
// ------------------------------------------------------------------------------------------

CSessionConnector::~CSessionConnector() { Stop(); }

bool CSessionConnector::Init(zmsession::SessionConfig* config, IConnectorNotify* notify) {
    if (!config) return false;
    m_config = config;
    m_notify = notify;
    return true;
}

bool CSessionConnector::Start(const char* addrlink, std::vector<SessionServerAddr>* serverList, SESSIONTYPE type,
                              uint16_t dstAppId, uint16_t localSessionId, uint32_t udpListenSock, int32_t share) {
    if (!addrlink || !serverList || !m_config) return false;
    Stop();
    m_addrlink = addrlink;
    m_serverList = serverList;
    m_sessionType = type;
    m_dstAppId = dstAppId;
    m_localSessionId = localSessionId;
    m_udpListenSock = udpListenSock;
    m_share = share != 0;
    m_ended.store(false);
    m_forward.Open();
    if (!StartThread()) {
        m_forward.Close(m_config->network);
        ZMNET_LOG("CSessionConnector thread start failed. addr:%s, appid:%d session:%d err:%d\n", addrlink, dstAppId,
                  localSessionId, errno);
        return false;
    }
    return true;
}

void CSessionConnector::RequestStop() { SetStop(); }

void CSessionConnector::Stop() {
    if (IsStarted()) {
        PostThreadMessage(WBASE_MSG_QUIT, 0, 0);
        StopThread();
    }
    if (m_config) m_forward.Close(m_config->network);
}

bool CSessionConnector::ForwardEvent(WNET_EVENT* event) {
    if (!m_forward.Push(event)) return false;
    PostThreadMessage(SESSION_CONN_MSG_FORWARD, 0, 0);
    return true;
}

uint32_t CSessionConnector::ThreadProcEx() {
    Run();
    m_ended.store(true);
    return 0;
}

void CSessionConnector::Run() {
    std::vector<SessionServerAddr> parsed;
    zmsession::ISessionServerSelector* selector = m_config->selector;
    if (!selector || !selector->ParseServerAddr(m_addrlink.c_str(), SessionAddrMask(m_sessionType), parsed) ||
        parsed.empty()) {
        m_forward.Close(m_config->network);
        if (m_notify) m_notify->OnSessionConnectFailed();
        return;
    }
    m_serverList->clear();
    selector->SortServer(parsed, *m_serverList);
    while (!m_serverList->empty() && !IsStopRequested()) {
        for (const SessionServerAddr& s : *m_serverList) {
            if (IsStopRequested()) break;
            if (ConnnectServerItem(s)) return;
        }
        // Every listed server was tried; what remains are entries the ordering left out.
        parsed.erase(std::remove_if(parsed.begin(), parsed.end(),
                                    [this](const SessionServerAddr& p) {
                                        for (const SessionServerAddr& s : *m_serverList)
                                            if (s.dwIP == p.dwIP && s.wPort == p.wPort && s.wAddrType == p.wAddrType)
                                                return true;
                                        return false;
                                    }),
                     parsed.end());
        m_serverList->clear();
        if (!parsed.empty() && !IsStopRequested()) selector->SortServer(parsed, *m_serverList);
    }
    m_forward.Close(m_config->network);
    if (!IsStopRequested() && m_notify) m_notify->OnSessionConnectFailed();
}

bool CSessionConnector::ConnnectServerItem(const SessionServerAddr& server) {
    IWBuffer* request =
        m_config->writer ? m_config->writer->MakeSessionReq(m_dstAppId, m_localSessionId,
                                                            static_cast<SESSIONTYPE>(m_sessionType))
                         : nullptr;
    if (!request) return false;
    SessionAttempt attempt(*this, m_config, m_forward, m_udpListenSock);
    uint32_t sock = attempt.Open(server, m_localSessionId);
    if (!sock) {
        ZMNET_LOG("Create sock failed,addrtype = %d,server ip = %s,server port = %d,error = %d.\n", server.wAddrType,
                  IpText(server.dwIP).c_str(), server.wPort, errno);
        request->Release();
        return false;
    }
    ConnectResultInfo result;
    attempt.Run(
        request, server, m_attemptTimeout, 1000,
        [&](WNET_EVENT* ev) { ProcessEvent(server, ev, request, result, sock); },
        [&]() { return result.bSucceed || result.bFailed; });
    request->Release();
    const bool stopped = IsStopRequested();
    if (!stopped && m_config->selector) m_config->selector->UpdateAbleConnected(server, result.bAbleConnect);
    if (result.bSucceed && !stopped) {
        ZMNET_LOG("connect server item success,local sessionid = %d,sessiontype = %d,addrtype = %d,sock = %d,server "
                  "port = %d\n",
                  m_localSessionId, m_sessionType, server.wAddrType, sock, server.wPort);
        m_forward.Close(m_config->network);
        if (m_notify && result.tcpBytes.size() > kSessionAckSize)
            m_notify->OnSessionTransportBytes(reinterpret_cast<const uint8_t*>(result.tcpBytes.data()) + kSessionAckSize,
                                              uint32_t(result.tcpBytes.size() - kSessionAckSize));
        if (m_notify)
            m_notify->OnSessionConnectSucceed(server, result.pSecurity, result.nVersion, result.nSecurityType,
                                              result.wPeerSessionID, sock, result.dwLocalIP, result.wLocalPort);
        else
            CSessionSecurityFacroty::FreeSecurity(result.pSecurity);
        return true;
    }
    ZMNET_LOG("Failed to connect server item,local sessionid = %d,sessiontype = %d,addrtype = %d,sock = %d,server ip = "
              "%s,server port = %d\n",
              m_localSessionId, m_sessionType, server.wAddrType, sock, IpText(server.dwIP).c_str(), server.wPort);
    attempt.CloseSock();
    CSessionSecurityFacroty::FreeSecurity(result.pSecurity);
    return false;
}

void CSessionConnector::ProcessEvent(const SessionServerAddr& server, WNET_EVENT* ev, IWBuffer* request,
                                     ConnectResultInfo& result, uint32_t sock) {
    const AttemptEvent got =
        TakeAttemptEvent(m_config, server, ev, request, sock, AckFilter{m_localSessionId, false, 0}, result.bAbleConnect,
                         result.tcpBytes);
    switch (got.step) {
        case AttemptStep::Connected:
            ZMNET_LOG("connect server item success,local sessionid=%d, sessiontype=%d, addrtype=%d, sock=%d, server "
                      "ip=%s, server port=%d",
                      m_localSessionId, m_sessionType, server.wAddrType, sock, IpText(server.dwIP).c_str(),
                      server.wPort);
            break;
        case AttemptStep::Failed:
        case AttemptStep::Refused:
            result.bFailed = true;
            break;
        case AttemptStep::Accepted:
            result.pSecurity = got.security;
            result.bSucceed = true;
            result.nVersion = got.version;
            result.nSecurityType = got.ack.securityType;
            result.wPeerSessionID = got.ack.responderSessionId;
            result.dwRemoteIP = ev->nRemoteIP;
            result.wRemotePort = ev->nRemotePort;
            result.dwLocalIP = ev->nLocalIP;
            result.wLocalPort = ev->nLocalPort;
            break;
        case AttemptStep::None:
            break;
    }
}

// ------------------------------------------------------------------------------------------
// Reconnector
// ------------------------------------------------------------------------------------------

CSessionReconnector::~CSessionReconnector() { Stop(); }

bool CSessionReconnector::Init(zmsession::SessionConfig* config, IReconnectorNotify* notify) {
    if (!config) return false;
    m_config = config;
    m_notify = notify;
    return true;
}

bool CSessionReconnector::Start(std::vector<SessionServerAddr>* serverList, const SessionServerAddr& current,
                                SESSIONTYPE type, uint16_t dstAppId, uint16_t localSessionId, uint16_t peerSessionId,
                                uint8_t version, uint8_t securityType, uint16_t lastRecvSeq, uint32_t timeBudget,
                                uint32_t udpListenSock, bool share) {
    if (!m_config) return false;
    Stop();
    m_serverList = serverList;
    m_current = current;
    m_sessionType = type;
    m_dstAppId = dstAppId;
    m_localSessionId = localSessionId;
    m_peerSessionId = peerSessionId;
    m_version = version;
    m_securityType = securityType;
    m_lastRecvSeq = lastRecvSeq;
    m_timeBudget = timeBudget;
    m_udpListenSock = udpListenSock;
    m_share = share;
    m_ended.store(false);
    ZMNET_LOG("Start Session Reconnector,sessionid = %d,dst sessionid = %d,dst appid = %d,sessiontype = %d,\t\t recv "
              "last seqnum = %d,TimeoutValue = %d.\n",
              localSessionId, peerSessionId, dstAppId, type, lastRecvSeq, timeBudget);
    m_forward.Open();
    if (!StartThread()) {
        m_forward.Close(m_config->network);
        ZMNET_LOG("CSessionReconnector thread start failed. session:%d err:%d\n", localSessionId, errno);
        return false;
    }
    return true;
}

void CSessionReconnector::RequestStop() { SetStop(); }

void CSessionReconnector::Stop() {
    if (IsStarted()) {
        ZMNET_LOG("Start stoping session reconnector,sessionid = %d.\n", m_localSessionId);
        PostThreadMessage(WBASE_MSG_QUIT, 0, 0);
        StopThread();
        ZMNET_LOG("Session reconnector stoped,sessionid = %d.\n", m_localSessionId);
    }
    if (m_config) m_forward.Close(m_config->network);
}

bool CSessionReconnector::ForwardEvent(WNET_EVENT* event) {
    if (!m_forward.Push(event)) return false;
    PostThreadMessage(SESSION_CONN_MSG_FORWARD, 0, 0);
    return true;
}

uint32_t CSessionReconnector::ThreadProcEx() {
    Run();
    m_ended.store(true);
    return 0;
}

void CSessionReconnector::Run() {
    const uint32_t start = WBASELIB::GetTickCount();
    auto attemptsFor = [this]() { return m_timeBudget < 20000 ? 1u : m_timeBudget / 10000; };
    uint32_t attempts = attemptsFor();
    m_attemptTime = m_timeBudget / attempts;
    int result = -2;
    uint32_t done = 0;
    for (;;) {
        result = ReconnectServerItem(m_current);
        if (result == 0) {
            m_forward.Close(m_config->network);
            return;
        }
        if (IsStopRequested()) {
            // Asked to stop: no report, except for a reply that was taken but not completed.
            if (result != -1) {
                m_forward.Close(m_config->network);
                return;
            }
            break;
        }
        if (result == -1) break;
        if (WBASELIB::GetTickCount() - start >= m_timeBudget) break;
        if (WaitForThreadExit(m_retryPause) == WBASELIB::WTHREAD_WAIT_STOP) {
            m_forward.Close(m_config->network);
            return;
        }
        if (WBASELIB::GetTickCount() - start >= m_timeBudget) break;
        if (++done >= attempts) {
            done = 0;
            attempts = attemptsFor();
            m_attemptTime = m_timeBudget / attempts;
        }
    }
    m_forward.Close(m_config->network);
    ZMNET_LOG("Reconnect server failed,sessionid = %d,dst sessionid = %d,result = %d.\n", m_localSessionId,
              m_peerSessionId, result);
    if (m_notify) m_notify->OnSessionReconnectFailed();
    return;
}

int CSessionReconnector::ReconnectServerItem(const SessionServerAddr& server) {
    ZMNET_LOG("Start to reconnect server item,sessionid = %d,peer sessionid = %d,server ip = %s,server port = %d.\n",
              m_localSessionId, m_peerSessionId, IpText(server.dwIP).c_str(), server.wPort);
    IWBuffer* request = m_config->writer
                            ? m_config->writer->MakeSessionRereq(m_peerSessionId, m_version, m_dstAppId,
                                                                 m_localSessionId, static_cast<uint8_t>(m_sessionType),
                                                                 m_securityType, m_lastRecvSeq)
                            : nullptr;
    if (!request) return -3;
    SessionAttempt attempt(*this, m_config, m_forward, m_udpListenSock);
    uint32_t sock = attempt.Open(server, m_localSessionId);
    if (!sock) {
        ZMNET_LOG("Create reconnect sock failed,addrtype = %d,server ip = %s,server port = %d.\n", server.wAddrType,
                  IpText(server.dwIP).c_str(), server.wPort);
        request->Release();
        return -2;
    }
    const uint32_t wait = m_attemptTime < 5000 ? std::max(1u, m_attemptTime / 5) : 1000;
    ReconnectResultInfo result;
    attempt.Run(
        request, server, m_attemptTime, wait, [&](WNET_EVENT* ev) { ProcessEvent(server, ev, request, result, sock); },
        [&]() { return result.bSucceed || result.bFailed; });
    request->Release();
    const bool stopped = IsStopRequested();
    if (!stopped && m_config->selector) m_config->selector->UpdateAbleConnected(server, result.bAbleConnect);
    if (result.bSucceed && !stopped) {
        ZMNET_LOG("Reconnect succeed,sessionid = %d,last recv seqnum=%d, peer sessionid=%d, last recv seqnum=%d,  "
                  "sock=%d, addrtype=%d, RemoteIP=%s, RemotePort=%d",
                  m_localSessionId, m_lastRecvSeq, m_peerSessionId, result.wPeerLastRecvSeq, sock, server.wAddrType,
                  IpText(server.dwIP).c_str(), server.wPort);
        m_forward.Close(m_config->network);
        if (m_notify && result.tcpBytes.size() > kSessionAckSize)
            m_notify->OnSessionReconnectTransportBytes(
                reinterpret_cast<const uint8_t*>(result.tcpBytes.data()) + kSessionAckSize,
                uint32_t(result.tcpBytes.size() - kSessionAckSize));
        if (m_notify)
            m_notify->OnSessionReconnectSucceed(server, result.pSecurity, result.nSecurityType,
                                                result.wPeerLastRecvSeq, sock, result.dwLocalIP, result.wLocalPort);
        else
            CSessionSecurityFacroty::FreeSecurity(result.pSecurity);
        return 0;
    }
    ZMNET_LOG("Failed to reconnect server item,sessionid = %d,peer sessionid = %d,server ip = %s,server port = %d",
              m_localSessionId, m_peerSessionId, IpText(server.dwIP).c_str(), server.wPort);
    attempt.CloseSock();
    if (result.pSecurity) {
        CSessionSecurityFacroty::FreeSecurity(result.pSecurity);
        return -1;
    }
    return result.bRejected ? -1 : -2;
}

void CSessionReconnector::ProcessEvent(const SessionServerAddr& server, WNET_EVENT* ev, IWBuffer* request,
                                       ReconnectResultInfo& result, uint32_t sock) {
    const AttemptEvent got =
        TakeAttemptEvent(m_config, server, ev, request, sock, AckFilter{m_localSessionId, true, m_peerSessionId},
                         result.bAbleConnect, result.tcpBytes);
    switch (got.step) {
        case AttemptStep::Refused:
            // Refused, or a security type this end does not know: it cannot carry the session on.
            result.bRejected = true;
            result.bFailed = true;
            break;
        case AttemptStep::Failed:
            result.bFailed = true;
            break;
        case AttemptStep::Accepted:
            result.pSecurity = got.security;
            result.bSucceed = true;
            result.nSecurityType = got.ack.securityType;
            result.wPeerLastRecvSeq = got.ack.lastRecvSeq;
            result.dwLocalIP = ev->nLocalIP;
            result.wLocalPort = ev->nLocalPort;
            break;
        case AttemptStep::Connected:
        case AttemptStep::None:
            break;
    }
}
