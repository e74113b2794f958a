#include "framecore/sessionmanager/WSession.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "framecore/base/WTime.h"
#include "framecore/sessionmanager/MsgWriter.h"
#include "framecore/sessionmanager/SessionLog.h"
#include "framecore/sessionmanager/SessionSecurity.h"
#include "framecore/sessionmanager/ikcp.h"

using zmsession::IpText;
using zmsession::SessionServerAddr;

namespace {

constexpr uint32_t kHeartbeatPeriod = 5000;
constexpr uint32_t kFastHeartbeatPeriod = 500;
constexpr uint32_t kHeartbeatAckWait = 1000;
constexpr uint32_t kCheckPeriod = 5000;
constexpr uint32_t kMinSessionTimeout = 15000;

uint32_t Now() { return WBASELIB::GetTickCount(); }

}  // namespace

// Runs under the session's KCP lock, inside the session lock the KCP call was made under.
int SessionUdpOutput(const char* data, int32_t length, IKCPCB*, void* session) {
    CWSession* s = static_cast<CWSession*>(session);
    if (s && s->GetSocket() && length > 0) s->InternalSend(reinterpret_cast<const uint8_t*>(data), uint32_t(length));
    return 0;
}

CWSession::CWSession() { m_lastDataAckTime = Now(); }

CWSession::~CWSession() { Close(); }

void CWSession::SetSessionID(uint16_t id) {
    Guard g(this);
    m_localSessionId.store(id);
}

void CWSession::SetConnectTimings(uint32_t attemptMs, uint32_t retryPauseMs) {
    Guard g(this);
    m_connectAttemptMs = attemptMs;
    m_retryPauseMs = retryPauseMs;
}

ISessionSecurity* CWSession::MakeSecurity(uint8_t type) const {
    return m_config ? CSessionSecurityFacroty::CreateSecurity(type, m_config->securityKeys)
                    : CSessionSecurityFacroty::CreateSecurity(type);
}

// ------------------------------------------------------------------------------------------
// Set-up
// ------------------------------------------------------------------------------------------

bool CWSession::Init(zmsession::SessionConfig* config, SessionEventQueue* queue, const WBASE_NOTIFY& udpSockNotify,
                     const WBASE_NOTIFY& tcpSockNotify, const WBASE_NOTIFY& timerNotify) {
    if (!config || !queue) return false;
    Guard g(this);
    m_config = config;
    m_queue.store(queue);
    m_queueGeneration = queue->Generation();
    m_udpSockNotify = udpSockNotify;
    m_tcpSockNotify = tcpSockNotify;
    m_timerNotify = ZbTimerNotify::From(timerNotify, m_localSessionId);
    if (config->timerManager) {
        m_checkTimer = config->timerManager->CreateTimer();
        m_heartbeatTimer = config->timerManager->CreateTimer();
        m_heartbeatAckTimer = config->timerManager->CreateTimer();
    }
    m_waitingHeartbeatAck = false;
    m_reader.Init(config->allocator, this);
    return true;
}

bool CWSession::Create(const char* addrlink, SESSIONTYPE type, uint16_t dstAppId, const WBASE_NOTIFY* notify,
                       uint32_t udpListenSock, bool share) {
    Guard g(this);
    if (!addrlink || !notify || !m_config || m_state.load() != SESSION_STATE_CLOSED) return false;
    m_version = kSessionProtocolVersion;
    m_sessionType = type;
    m_dstAppId = dstAppId;
    m_appNotify = *notify;
    m_notifyTarget.Open(*notify);
    m_accepted = false;
    m_udpListenSock = udpListenSock;
    m_share = share;
    m_needsRelease.store(false);
    RetireWorkers();
    m_connector = new CSessionConnector;
    SetStatus(SESSION_STATE_CONNECTING);
    m_connector->Init(m_config, this);
    m_connector->SetAttemptTimeout(m_connectAttemptMs);
    const bool started =
        m_connector->Start(addrlink, &m_serverList, type, dstAppId, m_localSessionId, udpListenSock, share);
    if (!started) {
        // No thread will ever report: the application learns it at once.
        SetStatus(SESSION_STATE_CLOSED);
        PostEvent(SESSION_EVENT_CREATEFAIL);
    }
    return true;
}

bool CWSession::Accept(uint16_t peerSessionId, uint8_t version, uint8_t sessionType, uint8_t securityType,
                       const WBASE_NOTIFY* notify, bool tcp, uint32_t socket, uint32_t localIP, uint16_t localPort,
                       uint32_t remoteIP, uint16_t remotePort, uint16_t appId) {
    Guard g(this);
    if (!notify || !m_config || m_state.load() != SESSION_STATE_CLOSED) return false;
    ISessionSecurity* security = MakeSecurity(securityType);
    if (!security) return false;
    CSessionSecurityFacroty::FreeSecurity(m_security);
    m_security = security;
    m_version = std::min<uint8_t>(version, kSessionProtocolVersion);
    m_peerSessionId = peerSessionId;
    m_sessionType = sessionType;
    m_securityType = securityType;
    m_appNotify = *notify;
    m_notifyTarget.Open(*notify);
    m_dstAppId = appId;
    m_accepted = true;
    m_socket = socket;
    m_tcp = tcp ? 1 : 0;
    m_remoteIP = remoteIP;
    m_remotePort = remotePort;
    m_localIP = localIP;
    m_localPort = localPort;
    m_needsRelease.store(false);
    m_currentServer.dwIP = localIP;
    m_currentServer.wPort = localPort;
    if (tcp)
        m_currentServer.wAddrType = zmsession::SESSION_ADDRTYPE_TCP;
    else if (sessionType == 0 || sessionType == 2)
        m_currentServer.wAddrType = zmsession::SESSION_ADDRTYPE_KCP;
    else
        m_currentServer.wAddrType = zmsession::SESSION_ADDRTYPE_UDP;
    if (tcp && m_config->network) m_config->network->TCP_SetUserData(socket, m_localSessionId);
    OnSessionCreated();
    ZMNET_LOG("Accept Session,sessiontype = %d,local sessionid = %d,peer sessionid = %d,tcp = %d,bkcp = %d,sock = "
              "%d,LocalIP = %s,LocalPort = %d,dwRemoteIP = %s,dwRemotePort = %d,AppID = %d,Notify ThreadID = "
              "%d,ThreadMsg = %d",
              m_sessionType, m_localSessionId.load(), m_peerSessionId, m_tcp.load(), IsKcp() ? 1 : 0, m_socket.load(),
              IpText(localIP).c_str(), localPort, IpText(remoteIP).c_str(), remotePort, appId, 0,
              m_appNotify.nMsgID);
    return true;
}

// ------------------------------------------------------------------------------------------
// Events
// ------------------------------------------------------------------------------------------

// The posting helpers run under the session lock: the application's notify waits until the
// thread has left the layer's locks.
bool CWSession::PostEvent(uint32_t code) {
    if (m_appClosed) return false;
    SESSION_EVENT2* ev = m_config ? m_config->AllocEvent() : nullptr;
    if (!ev) return false;
    return PostEvent(ev, code, nullptr, nullptr, true);
}

bool CWSession::PostEvent(SESSION_EVENT2* ev, uint32_t code, bool* pushed, uint32_t* queued, bool beyondLimit) {
    if (pushed) *pushed = false;
    ev->nEvent = code;
    ev->wSessionID = m_localSessionId;
    {
        WBASELIB::WAutoLock user(&m_userLock);
        ev->dwUserData1 = m_userData1;
        ev->dwUserData2 = m_userData2;
    }
    SessionEventQueue* queue = m_queue.load();
    if (!queue) {
        ZMNET_LOG("Failed to push event to null queue,sessionid = %d,event = %d.\n", m_localSessionId.load(), code);
        m_config->FreeEvent(ev);
        return false;
    }
    uint32_t count = 0;
    if (!queue->Push(ev, &count, beyondLimit, m_queueGeneration)) {
        ZMNET_LOG("Failed to push event to queue,sessionid = %d,event = %d,queue msg count = %d.\n",
                  m_localSessionId.load(), code, count);
        m_config->FreeEvent(ev);
        return false;
    }
    if (pushed) *pushed = true;
    if (queued) *queued = count;
    if (count == 1 || !m_config->server)
        return zmsession::NotifyApplication(m_notifyTarget, m_localSessionId, static_cast<int32_t>(code));
    return true;
}

bool CWSession::NotifyExternal(int32_t eventCode) {
    Guard g(this);
    if (m_appClosed) return true;
    return PostEvent(static_cast<uint32_t>(eventCode));
}

// ------------------------------------------------------------------------------------------
// States and timers
// ------------------------------------------------------------------------------------------

void CWSession::SetStatus(SessionState state) {
    SessionState old = m_state.load();
    if (old == state) return;
    if (old == SESSION_STATE_CREATED) {
        m_fastHeartbeat = false;
        if (m_heartbeatTimer) m_heartbeatTimer->Stop();
        if (m_heartbeatAckTimer) m_heartbeatAckTimer->Stop();
        m_waitingHeartbeatAck = false;
    }
    if (state == SESSION_STATE_CREATED) {
        m_fastHeartbeat = false;
        if (m_heartbeatTimer) m_heartbeatTimer->Start(1, kHeartbeatPeriod, &m_timerNotify);
        m_lastHeartbeatAck = Now();
    }
    if (state == SESSION_STATE_CLOSED) {
        // A gracefully closing session keeps its check running: the check that finds it
        // closed tells the manager to release it.
        if (m_checkTimer && !m_appClosed) m_checkTimer->Stop();
    } else if (m_checkTimer && !m_checkTimer->IsRunning()) {
        m_checkTimer->Start(1, kCheckPeriod, &m_timerNotify);
    }
    m_state.store(state);
}

bool CWSession::IsCheckTimer(uint32_t id) const { return m_checkTimer && m_checkTimer->IsTimer(id); }
bool CWSession::IsHeartbeatTimer(uint32_t id) const { return m_heartbeatTimer && m_heartbeatTimer->IsTimer(id); }
bool CWSession::IsHeartbeatAckTimer(uint32_t id) const {
    return m_heartbeatAckTimer && m_heartbeatAckTimer->IsTimer(id);
}

bool CWSession::OnTimer(uint32_t timerId) {
    Guard g(this);
    if (IsCheckTimer(timerId)) return CheckSessionTimeout();
    if (m_state.load() != SESSION_STATE_CREATED) return true;
    if (IsHeartbeatTimer(timerId))
        OnHeartbeatTimer();
    else if (IsHeartbeatAckTimer(timerId))
        OnHeartbeatAckTimer();
    return true;
}

void CWSession::OnHeartbeatTimer() {
    FlushHeldAcks();
    HRESULT hr = m_config->writer->WriteSessionHeartbeat(m_peerSessionId, m_version, m_socket, m_tcp != 0,
                                                         m_remoteIP, m_remotePort);
    if (hr != S_OK)
        ZMNET_LOG("WriteSessionHeartbeat failed,sessionid = %d,sock = %d,hr = %08x.\n", m_localSessionId.load(),
                  m_socket.load(), static_cast<uint32_t>(hr));
    if (!m_waitingHeartbeatAck) {
        if (m_heartbeatAckTimer) m_heartbeatAckTimer->Start(0, kHeartbeatAckWait, &m_timerNotify);
        m_waitingHeartbeatAck = true;
    }
}

void CWSession::OnHeartbeatAckTimer() {
    m_waitingHeartbeatAck = false;
    if (Now() - m_lastHeartbeatAck <= m_heartbeatTimeout) {
        if (!m_fastHeartbeat) {
            if (m_heartbeatTimer) m_heartbeatTimer->Start(1, kFastHeartbeatPeriod, &m_timerNotify);
            m_fastHeartbeat = true;
        }
        return;
    }
    ZMNET_LOG("Heartbeat timeout, so disconnect session[%d].\n", m_localSessionId.load());
    OnDisconnect();
}

void CWSession::InnerHeartbeatAckProc() {
    m_lastHeartbeatAck = Now();
    if (m_waitingHeartbeatAck) {
        if (m_heartbeatAckTimer) m_heartbeatAckTimer->Stop();
        m_waitingHeartbeatAck = false;
    }
    if (m_fastHeartbeat) {
        if (m_heartbeatTimer) m_heartbeatTimer->Start(1, kHeartbeatPeriod, &m_timerNotify);
        m_fastHeartbeat = false;
    }
}

void CWSession::OnHeartbeat() {
    InnerHeartbeatAckProc();
    FlushHeldAcks();
    HRESULT hr = m_config->writer->WriteSessionHeartbeatAck(m_peerSessionId, m_version, m_socket, m_tcp != 0,
                                                            m_remoteIP, m_remotePort);
    if (hr != S_OK)
        ZMNET_LOG("WriteSessionHeartbeatAck failed,sessionid = %d,sock = %d,hr = %08x.\n", m_localSessionId.load(),
                  m_socket.load(), static_cast<uint32_t>(hr));
}

void CWSession::RecomputeReconnectTimeout() {
    const uint32_t t = m_sessionTimeout;
    if (m_sessionType != 0 && m_version > 2)
        m_reconnectTimeout = t > 30002 ? t / 3 : 10000;
    else
        m_reconnectTimeout = std::max<uint32_t>(3 * t, 10000);
}

uint32_t CWSession::SetSessionTimeout(uint32_t ms) {
    Guard g(this);
    m_sessionTimeout = ms <= kMinSessionTimeout ? kMinSessionTimeout : ms;
    RecomputeReconnectTimeout();
    return 0;
}

void CWSession::OnSessionCreated() {
    m_closeNotified = false;
    m_createdTime = Now();
    m_trafficStart = m_createdTime;
    if (IsKcp() && !m_kcp) CreateKcp();
    SetSessionTimeout(m_sessionTimeout);
    m_reader.SetExpectedVersion(m_version);
    SetStatus(SESSION_STATE_CREATED);
}

bool CWSession::CheckSessionTimeout() {
    const uint32_t now = Now();
    CheckUnAckPacket();
    SessionState st = m_state.load();
    // Packets a full socket did not take are written when it reports it drained; should that
    // report be lost, they go out here instead of waiting for the next send.
    if (st == SESSION_STATE_CREATED && m_tcp && m_sessionType == 0) ResendFailedPacket();
    if (m_appClosed &&
        (st == SESSION_STATE_CLOSED || GetAckBufferBytes() == 0 || now - m_appCloseTime >= m_sessionTimeout / 2)) {
        ForceClose();
        ZMNET_LOG("CheckSessionTimeout, close applayerclosed session, sessionid = %d, session state = %d ackbuffer "
                  "size = %d.\n",
                  m_localSessionId.load(), st, GetAckBufferBytes());
        if (m_checkTimer) m_checkTimer->Stop();
        m_needsRelease.store(true);
        return false;
    }
    if (st == SESSION_STATE_DISCONNECTED && now - m_disconnectTime >= m_reconnectTimeout) {
        ZMNET_LOG("Session disconnect timeout,so close session,sessionid = %d.\n", m_localSessionId.load());
        OnSessionClosed();
        return false;
    }
    if (st == SESSION_STATE_CLOSED) {
        if (!m_closeNotified) OnSessionClosed();
        return false;
    }
    if (st == SESSION_STATE_CREATED) {
        RetireWorkers();
        ReapWorkers();
        CheckTraffic();
        if (m_sessionType == 0) {
            if (IsBlocked(0) && now - m_lastSendTime >= m_sessionTimeout + 30000) {
                ZMNET_LOG("ERROR:Session last recv ack timeout,so clear ack buffer,ack count = %d.\n",
                          static_cast<int>(GetAckBufferPackets()));
                OnDisconnect();
            }
        }
    }
    if (m_state.load() == SESSION_STATE_CREATED && m_accepted && !m_firstDataReceived &&
        now - m_createdTime >= m_sessionTimeout) {
        ZMNET_LOG("Session first recv timeout,so close session,sessionid = %d.\n", m_localSessionId.load());
        OnSessionClosed();
        return false;
    }
    return true;
}

// Workers are asked to stop and set aside, never waited for here: a worker may be about to
// take the session lock for its last report. The set-aside ones are deleted once their
// thread has ended, and by Close in any case.
void CWSession::RetireWorker(WBASELIB::WThread* worker) {
    if (!worker) return;
    worker->SetStop();
    m_retired.push_back(worker);
}

void CWSession::RetireWorkers() {
    RetireWorker(m_reconnector);
    m_reconnector = nullptr;
    RetireWorker(m_connector);
    m_connector = nullptr;
}

void CWSession::ReapWorkers() {
    for (auto it = m_retired.begin(); it != m_retired.end();) {
        auto* c = dynamic_cast<CSessionConnector*>(*it);
        auto* r = dynamic_cast<CSessionReconnector*>(*it);
        const bool ended = (c && c->HasEnded()) || (r && r->HasEnded());
        if (ended && !pthread_equal((*it)->GetThreadID(), pthread_self())) {
            delete *it;  // joins a thread that has already returned
            it = m_retired.erase(it);
        } else {
            ++it;
        }
    }
}

void CWSession::StopWorkers() {
    if (m_connector) m_connector->RequestStop();
    if (m_reconnector) m_reconnector->RequestStop();
}

// ------------------------------------------------------------------------------------------
// Connection results
// ------------------------------------------------------------------------------------------

void CWSession::OnSessionConnectFailed() {
    Guard g(this);
    SetStatus(SESSION_STATE_CLOSED);
    PostEvent(SESSION_EVENT_CREATEFAIL);
}

void CWSession::OnSessionConnectSucceed(const SessionServerAddr& server, ISessionSecurity* security, uint8_t version,
                                        uint8_t securityType, uint16_t peerSessionId, uint32_t socket,
                                        uint32_t localIP, uint16_t localPort) {
    Guard g(this);
    if (m_state.load() == SESSION_STATE_CLOSED) {
        m_tcp.store(server.wAddrType == zmsession::SESSION_ADDRTYPE_TCP ? 1 : 0);
        m_socket.store(socket);
        m_pendingBytes.clear();
        CloseSessionSocket();
        CSessionSecurityFacroty::FreeSecurity(security);
        return;
    }
    SwitchTransport(server, socket);
    m_version = std::min<uint8_t>(version, kSessionProtocolVersion);
    CSessionSecurityFacroty::FreeSecurity(m_security);
    m_security = security;
    m_securityType = securityType;
    m_peerSessionId = peerSessionId;
    m_localIP = localIP;
    m_localPort = localPort;
    m_reader.Clear();
    OnSessionCreated();
    ZMNET_LOG("Session Created,local sessionid=%d, peer sessionid=%d, sessiontype=%d,tcp=%d, bkcp=%d, sock=%d, "
              "LocalIP=%s, LocalPort=%d, m_dwLocalIP=%u, RemoteIP=%s, RemotePort=%d",
              m_localSessionId.load(), m_peerSessionId, m_sessionType, m_tcp.load(), IsKcp() ? 1 : 0, m_socket.load(),
              IpText(localIP).c_str(), localPort, localIP, IpText(m_remoteIP).c_str(), m_remotePort);
    PostEvent(SESSION_EVENT_CREATED);
    ReadPendingBytes();
    HandOverSocket();
}

// The transport a worker found: the server's address, its socket, and what runs over it. A
// type-1 session runs a KCP entry as plain UDP, as the accepting side runs every type-1
// session that comes over UDP.
void CWSession::SwitchTransport(const SessionServerAddr& server, uint32_t socket) {
    m_currentServer = server;
    if (m_sessionType == SESSIONTYPE_1 && server.wAddrType == zmsession::SESSION_ADDRTYPE_KCP)
        m_currentServer.wAddrType = zmsession::SESSION_ADDRTYPE_UDP;
    m_tcp.store(server.wAddrType == zmsession::SESSION_ADDRTYPE_TCP ? 1 : 0);
    m_socket.store(socket);
    m_remoteIP = server.dwIP;
    m_remotePort = server.wPort;
}

void CWSession::OnSessionTransportBytes(const uint8_t* data, uint32_t length) {
    Guard g(this);
    m_pendingBytes.assign(reinterpret_cast<const char*>(data), length);
}

void CWSession::OnSessionReconnectTransportBytes(const uint8_t* data, uint32_t length) {
    Guard g(this);
    m_pendingBytes.assign(reinterpret_cast<const char*>(data), length);
}

// The socket's later events go to the session from now on; the socket layer re-announces
// those already queued.
void CWSession::HandOverSocket() {
    if (!m_config->network || !m_socket) return;
    if (m_tcp)
        m_config->network->TCP_SetNotify(m_socket, &m_tcpSockNotify);
    else if (m_socket != m_udpListenSock)
        m_config->network->UDP_SetNotify(m_socket, &m_udpSockNotify);
}

void CWSession::ReadPendingBytes() {
    if (m_pendingBytes.empty()) return;
    std::string bytes;
    bytes.swap(m_pendingBytes);
    if (!m_tcp || !m_socket) return;
    WNET_EVENT ev{};
    ev.nEventType = WNET_EVENT_TCP_RECV_COMPLETE;
    ev.nSockID = m_socket;
    ev.pData = reinterpret_cast<uint8_t*>(bytes.data());
    ev.nDataLen = static_cast<uint32_t>(bytes.size());
    ev.nRemoteIP = m_remoteIP;
    ev.nRemotePort = m_remotePort;
    ev.nLocalIP = m_localIP;
    ev.nLocalPort = m_localPort;
    bool free = true;
    OnTcpRecvComplete(m_socket, &ev, &free);
}

void CWSession::OnSessionReconnectSucceed(const SessionServerAddr& server, ISessionSecurity* security,
                                          uint8_t securityType, uint16_t peerLastRecvSeq, uint32_t socket,
                                          uint32_t localIP, uint16_t localPort) {
    Guard g(this);
    if (m_state.load() == SESSION_STATE_CLOSED) {
        m_tcp.store(server.wAddrType == zmsession::SESSION_ADDRTYPE_TCP ? 1 : 0);
        m_socket.store(socket);
        m_pendingBytes.clear();
        CloseSessionSocket();
        CSessionSecurityFacroty::FreeSecurity(security);
        return;
    }
    CSessionSecurityFacroty::FreeSecurity(m_security);
    m_security = security;
    m_securityType = securityType;
    m_reader.Clear();
    // The application's sends wait on the session lock: nothing reaches the new socket before
    // what the peer missed has been written there (OnSessionReconnected).
    SwitchTransport(server, socket);
    m_peerLastRecvSeq = peerLastRecvSeq;
    m_localIP = localIP;
    m_localPort = localPort;
    OnSessionReconnected();
    ReadPendingBytes();
    HandOverSocket();
}

void CWSession::OnSessionReconnectFailed() {
    Guard g(this);
    OnSessionClosed();
}

void CWSession::OnSessionReconnected() {
    SessionState st = m_state.load();
    if (st != SESSION_STATE_DISCONNECTED && st != SESSION_STATE_RECONNECTING) return;
    m_recvFailed = false;
    // A sender refused by the lost socket waits for a drain report that will not come: the
    // new transport starts empty, so it may send again once reconnected.
    const bool readyOwed = m_lastTcpWouldBlock;
    m_lastTcpWouldBlock = false;
    int32_t failed = 0;
    // Everything the peer has not confirmed goes out again on the new transport, in order,
    // before anything the application sends from now on (sends wait on the session lock).
    if (m_sessionType == 0 && m_tcp && !IsKcp()) {
        WBASELIB::WAutoLock guard(&m_ackLock);
        OnDataAck(m_peerLastRecvSeq);
        m_sendFailed = static_cast<int32_t>(m_ackBuffer.size());
        ResendFailedPacket();
        failed = m_sendFailed;
    }
    // A queue that paused reading of the old socket pauses the new one too: its resume
    // (OnEventTaken) then finds the socket it has to restart.
    if (m_tcp && m_socket && m_config->network) {
        if (SessionEventQueue* queue = m_queue.load()) {
            WBASELIB::WAutoLock pause(&queue->PauseLock());
            if (queue->IsReadPaused()) m_config->network->TCP_PauseRead(m_socket, true);
        }
    }
    SetStatus(SESSION_STATE_CREATED);
    PostEvent(SESSION_EVENT_RECONNECTED);
    // Unless the resend above already found the new socket full (its drain report says it).
    if (readyOwed && !m_lastTcpWouldBlock) PostEvent(SESSION_EVENT_SENDREADY);
    ZMNET_LOG("Session reconnected,sessionid= %d,send failed = %d,LocalIP = %s,LocalPort = %d,RemoteIP = "
              "%s,RemotePort = %d,\t\t sock = %d.\n",
              m_localSessionId.load(), failed, IpText(m_localIP).c_str(), m_localPort, IpText(m_remoteIP).c_str(),
              m_remotePort, m_socket.load());
}

void CWSession::OnDisconnect() {
    SessionState st = m_state.load();
    if (st == SESSION_STATE_DISCONNECTED || st == SESSION_STATE_RECONNECTING) return;
    CloseSessionSocket();
    if (st == SESSION_STATE_CLOSED) return;
    ZMNET_LOG("Session Disconnect,so reconnect session,sessionid = %d.\n", m_localSessionId.load());
    m_reader.Clear();
    m_recvFailed = false;
    bool started = true;
    if (m_accepted) {
        SetStatus(SESSION_STATE_DISCONNECTED);
    } else {
        RetireWorkers();
        m_reconnector = new CSessionReconnector;
        SetStatus(SESSION_STATE_RECONNECTING);
        m_reconnector->Init(m_config, this);
        m_reconnector->SetRetryPause(m_retryPauseMs);
        started = m_reconnector->Start(&m_serverList, m_currentServer, static_cast<SESSIONTYPE>(m_sessionType),
                                       m_dstAppId, m_localSessionId, m_peerSessionId, m_version, m_securityType,
                                       m_lastRecvSeq, m_reconnectTimeout, m_udpListenSock, m_share);
    }
    PostEvent(SESSION_EVENT_RECONNECTING);
    m_disconnectTime = Now();
    if (!started) OnSessionClosed();
}

// ------------------------------------------------------------------------------------------
// Closing
// ------------------------------------------------------------------------------------------

void CWSession::OnSessionClosed() {
    if (m_state.load() == SESSION_STATE_CLOSED && m_closeNotified) return;
    SetStatus(SESSION_STATE_CLOSED);
    m_closeNotified = m_appClosed ? true : PostEvent(SESSION_EVENT_CLOSED);
}

bool CWSession::PreClose() {
    Guard g(this);
    // From here on the application's notify hears nothing of this session, not even what
    // a thread made before and still holds.
    m_notifyTarget.Close();
    StopWorkers();
    m_queue.store(nullptr);
    int32_t failed = GetSendFailedCount();
    if (m_tcp && m_sessionType == 0 && m_state.load() != SESSION_STATE_CLOSED && failed > 0) {
        if (m_appClosed) return false;
        m_appClosed = true;
        m_appCloseTime = Now();
        m_closeNotified = true;
        std::memset(&m_appNotify, 0, sizeof(m_appNotify));
        ZMNET_LOG("Pre close reliable session, sessionid = %d, sock = %d, ackbuffer size = %d.\n",
                  m_localSessionId.load(), m_socket.load(), GetAckBufferBytes());
        return false;
    }
    ForceClose();
    return true;
}

void CWSession::ForceClose() {
    Guard g(this);
    FlushHeldAcks();
    if (m_state.load() != SESSION_STATE_CLOSED && m_socket && m_config && m_config->writer) {
        const int times = m_tcp ? 1 : 3;
        for (int i = 0; i < times; ++i)
            m_config->writer->WriteSessionBye(m_peerSessionId, m_version, m_socket, m_tcp != 0, m_remoteIP,
                                              m_remotePort);
        ZMNET_LOG("Send Session Bye,sessionid = %d,dstsessionid = %d.\n", m_localSessionId.load(), m_peerSessionId);
    }
    m_closeNotified = true;
    SetStatus(SESSION_STATE_CLOSED);
    CloseSessionSocket();
}

void CWSession::CloseSessionSocket() {
    const uint32_t sock = m_socket.load();
    if (!sock) return;
    if (m_config && m_config->network) {
        if (m_tcp)
            m_config->network->TCP_Close(sock);
        else if (!m_accepted && sock != m_udpListenSock)
            m_config->network->UDP_Close(sock);
    }
    ZMNET_LOG("Close Session Socket,sessionid = %d,sock = %d,tcp = %d.\n", m_localSessionId.load(), sock, m_tcp.load());
    m_socket.store(0);
}

void CWSession::Close() {
    // Workers first, without the session lock: a worker's last report takes it.
    std::vector<WBASELIB::WThread*> workers;
    {
        Guard g(this);
        RetireWorkers();
        workers.swap(m_retired);
    }
    for (WBASELIB::WThread* w : workers) delete w;  // each asks its thread to stop and waits for it
    Guard g(this);
    ForceClose();
    ClearAckBuffer();
    m_serverList.clear();
    m_reader.Clear();
    CSessionSecurityFacroty::FreeSecurity(m_security);
    m_security = nullptr;
    for (auto* t : {&m_checkTimer, &m_heartbeatTimer, &m_heartbeatAckTimer}) {
        if (*t) {
            (*t)->Stop();
            if (m_config && m_config->timerManager)
                m_config->timerManager->ReleaseTimer(*t);
            t->reset();
        }
    }
    ReleaseKcp();
    m_queue.store(nullptr);
    m_notifyTarget.Close();
    std::memset(&m_appNotify, 0, sizeof(m_appNotify));
    std::memset(&m_udpSockNotify, 0, sizeof(m_udpSockNotify));
    std::memset(&m_tcpSockNotify, 0, sizeof(m_tcpSockNotify));
    m_currentServer = SessionServerAddr();
    m_version = kSessionProtocolVersion;
    m_localSessionId.store(0);
    m_peerSessionId = 0;
    m_accepted = false;
    m_state.store(SESSION_STATE_CLOSED);
    m_closeNotified = false;
    m_sessionType = 0;
    m_tcp.store(0);
    m_dstAppId = 0;
    m_securityType = 0;
    m_udpListenSock = 0;
    m_socket.store(0);
    m_remoteIP = m_localIP = 0;
    m_remotePort = m_localPort = 0;
    {
        WBASELIB::WAutoLock user(&m_userLock);
        m_userData1 = m_userData2 = 0;
    }
    m_appClosed = false;
    m_queueGeneration = SessionEventQueue::kAnyGeneration;
    m_appCloseTime = m_createdTime = m_disconnectTime = 0;
    m_sessionTimeout = 60000;
    m_reconnectTimeout = 180000;
    m_waitingHeartbeatAck = m_fastHeartbeat = false;
    m_lastHeartbeatAck = 0;
    m_lastTcpWouldBlock = m_sendBlocked = false;
    m_blockedLength = 0;
    m_udpWouldBlock = false;
    m_lastBlockLogTime = m_blockedCount = 0;
    m_ackBufferLimit = 524288;
    m_sendSeq = 0;
    m_sendFailed = 0;
    m_kcpNextUpdate = m_kcpLastUpdate = m_lastSendTime = 0;
    m_firstDataReceived = false;
    m_unAckedRecv = 0;
    m_holdAcks = false;
    m_heldAckSocket = m_heldAckLength = 0;
    m_heldAckPackets = 0;
    m_lastDataAckTime = Now();
    m_lastRecvSeq = 0xFFFF;
    m_peerLastRecvSeq = 0;
    m_trafficStart = m_recvBytes = m_recvPackets = m_sentBytes = m_sentPackets = 0;
    m_recvFailed = false;
    m_rereqAccepted = m_rereqTcp = false;
    m_rereqSock = m_rereqIP = 0;
    m_rereqPort = 0;
    m_pendingBytes.clear();
}

// ------------------------------------------------------------------------------------------
// Socket events
// ------------------------------------------------------------------------------------------

void CWSession::OnTcpClosed(uint32_t socket) {
    Guard g(this);
    if (!m_tcp || socket != m_socket || !socket) return;
    m_socket.store(0);
    ZMNET_LOG("tcp sock closed,so session disconnect,sessionid = %d,sock = %d,\n", m_localSessionId.load(), socket);
    OnDisconnect();
}

void CWSession::OnUdpSockClosed(uint32_t socket) {
    Guard g(this);
    if (!socket) return;
    if (socket == m_udpListenSock) m_udpListenSock = 0;
    if (!m_tcp && socket == m_socket) {
        m_socket.store(0);
        ZMNET_LOG("Udp sock closed,so session disconnect,sessionid = %d,sock = %d,\n", m_localSessionId.load(), socket);
        OnDisconnect();
    }
}

void CWSession::OnTcpRecvComplete(uint32_t socket, WNET_EVENT* event, bool* freeEvent) {
    Guard g(this);
    if (freeEvent) *freeEvent = true;
    if (!event) return;
    if (m_state.load() == SESSION_STATE_CLOSED) {
        ZMNET_LOG("OnTcpRecvComplete failed,session is closed,sessionid = %d,sock = %d.\n", m_localSessionId.load(),
                  socket);
        return;
    }
    if (socket != m_socket || !m_tcp) {
        if (event->pData && event->nDataLen >= kSessionHeaderSize &&
            (event->pData[4] >> 4) == SESSION_PACKET_REREQUEST) {
            OnReconnnectReq(socket, event, true);
            return;
        }
        // Whatever the peer sends first on the connection of its accepted reconnect request
        // moves the session there: often a data ack comes before any data, and the bytes
        // of this event belong to the session's stream either way.
        if (m_accepted && m_state.load() == SESSION_STATE_DISCONNECTED) OnPeerReconnected(event, true);
        if (socket != m_socket || !m_tcp) {
            ZMNET_LOG("OnTcpRecvComplete failed,invalid sock,sessionid = %d,sock = %d,tcp = %d,param sock = %d.\n",
                      m_localSessionId.load(), m_socket.load(), m_tcp.load(), socket);
            return;
        }
    }
    m_localIP = event->nLocalIP;
    m_localPort = event->nLocalPort;
    {
        WBASELIB::WAutoLock guard(&m_ackLock);
        m_holdAcks = true;
    }
    bool ok = m_reader.Process(event, m_localSessionId);
    {
        WBASELIB::WAutoLock guard(&m_ackLock);
        m_holdAcks = false;
    }
    if (!ok || m_recvFailed) {
        FlushHeldAcks();  // while the transport is still the session's
        ZMNET_LOG("Process tcp packet failed,sessionid = %d,sock = %d.\n", m_localSessionId.load(), socket);
        OnDisconnect();
        return;
    }
    // The acks wait until the application has been told of the data: a reply sent from its
    // notification takes them along in its own write; otherwise they leave alone then.
    zmsession::AfterNotifications(&CWSession::FlushHeldAcksOfRead, this);
}

bool CWSession::OnTcpPacket(uint16_t, WNET_EVENT* event, IWBuffer* packet, uint64_t) {
    Guard g(this);
    if (m_recvFailed || !packet) return false;
    const uint8_t* p = packet->Buffer();
    const uint32_t len = packet->DataLen();
    if (len < kSessionHeaderSize || zmsession::GetBE16(p) != len) {
        ZMNET_LOG("Process tcp packet failed,invalid packet size,sessionid = %d,sock = %d,packet size = %d,datalen = "
                  "%d.\n",
                  m_localSessionId.load(), event ? event->nSockID : 0, len >= 2 ? zmsession::GetBE16(p) : 0, len);
        m_recvFailed = true;
        return false;
    }
    switch (p[4] >> 4) {
        case SESSION_PACKET_DATA:
            InnerHeartbeatAckProc();
            if (!ProcessTcpData(packet)) {
                m_recvFailed = true;
                return false;
            }
            break;
        case SESSION_PACKET_DATA_ACK:
            InnerHeartbeatAckProc();
            if (len == kSessionDataAckSize && (p[5] & 0x0F) == 1) {
                m_peerLastRecvSeq = zmsession::GetBE16(p + 6);
                OnDataAck(m_peerLastRecvSeq);
            }
            break;
        default:
            OnControlPacket(p[4] >> 4, true);
            break;
    }
    ++m_recvPackets;
    m_recvBytes += len;
    return true;
}

void CWSession::OnUdpRecvComplete(uint32_t socket, WNET_EVENT* event, bool* freeEvent) {
    Guard g(this);
    if (freeEvent) *freeEvent = true;
    if (!event || !event->pData) return;
    SessionState st = m_state.load();
    if (st == SESSION_STATE_CLOSED) return;
    const uint8_t* p = event->pData;
    const uint32_t len = event->nDataLen;
    if (len < kSessionHeaderSize) return;
    const uint8_t type = p[4] >> 4;
    if (type == SESSION_PACKET_ACK) {
        if (st == SESSION_STATE_CONNECTING || st == SESSION_STATE_RECONNECTING) {
            bool taken = false;
            if (st == SESSION_STATE_CONNECTING && m_connector)
                taken = m_connector->ForwardEvent(event);
            else if (st == SESSION_STATE_RECONNECTING && m_reconnector)
                taken = m_reconnector->ForwardEvent(event);
            if (taken && freeEvent) *freeEvent = false;
        }
        return;
    }
    if (type == SESSION_PACKET_REREQUEST) {
        OnReconnnectReq(socket, event, false);
        return;
    }
    if (st == SESSION_STATE_DISCONNECTED && m_accepted &&
        (type == SESSION_PACKET_HEARTBEAT || type == SESSION_PACKET_DATA || type == SESSION_PACKET_DATA_ACK ||
         type == SESSION_PACKET_HEARTBEAT_ACK))
        OnPeerReconnected(event, false);
    if (socket != m_socket || m_tcp) return;
    if (event->nRemoteIP != m_remoteIP || event->nRemotePort != m_remotePort) {
        // Only the reconnect handshake moves a session to another address.
        ZMNET_LOG("Session Remote Addr Changed,sessionid = %d,Old IP = %s,Port = %d,New IP = %s,Port = %d.\n",
                  m_localSessionId.load(), IpText(m_remoteIP).c_str(), m_remotePort, IpText(event->nRemoteIP).c_str(),
                  event->nRemotePort);
        return;
    }
    if (zmsession::GetBE16(p) != len || zmsession::GetBE16(p + 2) != m_localSessionId) return;
    m_localIP = event->nLocalIP;
    m_localPort = event->nLocalPort;
    ++m_recvPackets;
    m_recvBytes += len;
    if (m_version <= 2) InnerHeartbeatAckProc();
    switch (type) {
        case SESSION_PACKET_DATA:
            if (m_state.load() == SESSION_STATE_CREATED) ProcessUdpDataPacket(socket, event, freeEvent);
            break;
        default:
            OnControlPacket(type, false);
            break;
    }
}

void CWSession::OnControlPacket(uint8_t type, bool tcp) {
    switch (type) {
        case SESSION_PACKET_BYE:
            if (tcp)
                ZMNET_LOG("Receive Session Bye,sessionid = %d,dstsessionid = %d", m_localSessionId.load(),
                          m_peerSessionId);
            else
                ZMNET_LOG("Receive Session Bye,sessionid = %d,dstsessionid = %d.\n", m_localSessionId.load(),
                          m_peerSessionId);
            OnSessionClosed();
            break;
        case SESSION_PACKET_HEARTBEAT:
            if (m_version > 2) OnHeartbeat();
            break;
        case SESSION_PACKET_HEARTBEAT_ACK:
            if (m_version > 2) InnerHeartbeatAckProc();
            break;
        default:
            break;
    }
}

void CWSession::OnReconnnectReq(uint32_t socket, WNET_EVENT* event, bool tcp) {
    zmsession::SessionRerequest req;
    if (zmsession::ParseSessionRerequest(event->pData, std::min<uint32_t>(event->nDataLen, kSessionRerequestSize),
                                         req) != zmsession::PacketError::Ok ||
        (!tcp && event->nDataLen != kSessionRerequestSize))
        return;
    ZMNET_LOG("On Reconnect Request,sessionid = %d,src sessionid = %d,ack seqnum = %d,local send seqnum = %d,\t\t "
              "recv last seqnum = %d,ack buffer size = %d.\n",
              m_localSessionId.load(), req.srcSessionId, req.lastRecvSeq, GetSendSeq(), m_lastRecvSeq,
              GetAckBufferBytes());
    bool ok = false;
    if (!m_accepted) {
        ZMNET_LOG("Session is not accepted,so reject reconnect request,sessionid = %d,dst sessionid = %d.\n",
                  m_localSessionId.load(), m_peerSessionId);
    } else if (req.sessionType != m_sessionType) {
        ZMNET_LOG("Session reject reconnect request,invalid session type sessionid = %d,dst sessionid = %d,\t\t\t\t "
                  "sessiontype = %d,request sessiontype = %d.\n",
                  m_localSessionId.load(), m_peerSessionId, m_sessionType, req.sessionType);
    } else if (req.securityType != m_securityType) {
        ZMNET_LOG("Session reject reconnect request,invalid security type sessionid = %d,dst sessionid = %d,\t\t\t\t "
                  "securitytype = %d,request securitytype = %d.\n",
                  m_localSessionId.load(), m_peerSessionId, m_securityType, req.securityType);
    } else if (req.dstSessionId != m_localSessionId) {
        ZMNET_LOG("Session reject reconnect request,invalid sessionid,sessionid = %d,dst sessionid = %d,\t\t\t\t "
                  "request sessionid = %d.\n",
                  m_localSessionId.load(), m_peerSessionId, req.dstSessionId);
    } else if (req.srcSessionId != m_peerSessionId) {
        ZMNET_LOG("Session reject reconnect request,invalid src sessionid,sessionid = %d,dst sessionid = %d,\t\t\t\t "
                  "request src sessionid = %d.\n",
                  m_localSessionId.load(), m_peerSessionId, req.srcSessionId);
    } else {
        ok = true;
    }
    if (ok) {
        m_peerLastRecvSeq = req.lastRecvSeq;
        if (tcp && m_config->network) m_config->network->TCP_SetUserData(socket, m_localSessionId);
        m_rereqAccepted = true;
        m_rereqTcp = tcp;
        m_rereqSock = socket;
        m_rereqIP = event->nRemoteIP;
        m_rereqPort = event->nRemotePort;
    }
    m_config->writer->WriteSessionAck(m_peerSessionId, m_localSessionId, ok ? 0 : kSessionAckRefused, m_securityType,
                                      m_lastRecvSeq, socket, tcp ? 1 : 0, event->nRemoteIP, event->nRemotePort);
    if (ok && m_state.load() == SESSION_STATE_CREATED) {
        ZMNET_LOG("Receive peer reconnectreq,so session disconnect,sessionid = %d,sock = %d.\n",
                  m_localSessionId.load(), m_socket.load());
        OnDisconnect();
    }
}

void CWSession::OnPeerReconnected(WNET_EVENT* event, bool tcp) {
    // Only the transport of an accepted reconnect request may take the session over.
    if (!m_rereqAccepted || m_rereqTcp != tcp) return;
    if (tcp ? event->nSockID != m_rereqSock
            : (event->nRemoteIP != m_rereqIP || event->nRemotePort != m_rereqPort || event->nSockID != m_rereqSock))
        return;
    m_rereqAccepted = false;
    m_reader.Clear();
    m_socket.store(event->nSockID);
    m_tcp.store(tcp ? 1 : 0);
    m_remoteIP = event->nRemoteIP;
    m_remotePort = event->nRemotePort;
    m_localIP = event->nLocalIP;
    m_localPort = event->nLocalPort;
    if (tcp && m_config->network) m_config->network->TCP_SetUserData(m_socket, m_localSessionId);
    OnSessionReconnected();
}

// ------------------------------------------------------------------------------------------
// Parameters
// ------------------------------------------------------------------------------------------

static int32_t SocketParamOf(int32_t id) {
    switch (id) {
        case SESSION_PARAM_SO_SNDBUF: return WNET_PARAM_SO_SNDBUF;
        case SESSION_PARAM_SEND_BUFFER: return WNET_PARAM_SEND_BUFFER_SIZE;
        case SESSION_PARAM_SO_RCVBUF: return WNET_PARAM_SO_RCVBUF;
        case SESSION_PARAM_RECV_BUFFER: return WNET_PARAM_RECV_BUFFER_SIZE;
        default: return 0;
    }
}

HRESULT CWSession::SetSessionParam(int32_t id, const char* value, int32_t length) {
    Guard g(this);
    if (m_appClosed) return E_FAIL;
    if (!value) return E_INVALIDARG;
    const int32_t sockParam = SocketParamOf(id);
    const bool known = sockParam || id == SESSION_PARAM_ACK_BUFFER_LIMIT || id == SESSION_PARAM_TIMEOUT;
    if (!known) return S_OK;
    // Every value is a 32-bit integer.
    if (length != 4) return E_INVALIDARG;
    int32_t v;
    std::memcpy(&v, value, 4);
    if (sockParam) {
        if (m_socket && m_config->network) {
            int32_t l = 4;
            if (m_tcp)
                m_config->network->TCP_SetParam(m_socket, sockParam, &v, &l);
            else
                m_config->network->UDP_SetParam(m_socket, sockParam, &v, &l);
        }
    } else if (id == SESSION_PARAM_ACK_BUFFER_LIMIT) {
        WBASELIB::WAutoLock guard(&m_ackLock);
        m_ackBufferLimit = v;
    } else {
        SetSessionTimeout(static_cast<uint32_t>(v));
    }
    if (id == SESSION_PARAM_ACK_BUFFER_LIMIT) CheckBufferBlock();
    return S_OK;
}

HRESULT CWSession::GetSessionParam(int32_t id, char* value, int32_t* length) {
    Guard g(this);
    if (m_appClosed) return E_FAIL;
    if (!value || !length) {
        if (length) *length = 4;
        return E_INVALIDARG;
    }
    const int32_t sockParam = SocketParamOf(id);
    const bool known = sockParam || id == SESSION_PARAM_ACK_BUFFER_LIMIT || id == SESSION_PARAM_TIMEOUT;
    if (!known) return S_OK;
    if (*length != 4) {
        *length = 4;
        return E_INVALIDARG;
    }
    int32_t v = 0;
    if (sockParam) {
        if (m_socket && m_config->network) {
            int32_t l = 4;
            if (m_tcp)
                m_config->network->TCP_GetParam(m_socket, sockParam, &v, &l);
            else
                m_config->network->UDP_GetParam(m_socket, sockParam, &v, &l);
        }
    } else if (id == SESSION_PARAM_ACK_BUFFER_LIMIT) {
        v = m_ackBufferLimit;
    } else {
        v = static_cast<int32_t>(m_sessionTimeout);
    }
    std::memcpy(value, &v, 4);
    return S_OK;
}

HRESULT CWSession::GetSessionInfo(SESSIONINFO* info) {
    Guard g(this);
    if (m_appClosed) return E_FAIL;
    if (!info) return E_POINTER;
    info->dwSessionType = m_sessionType;
    info->bTcp = m_tcp;
    info->dwLocalIP = m_localIP;
    info->wLocalPort = m_localPort;
    info->dwRemoteIP = m_remoteIP;
    info->wRemotePort = m_remotePort;
    info->dwState = m_state.load();
    return S_OK;
}

HRESULT CWSession::SetSessionNotify(const WBASE_NOTIFY* notify) {
    Guard g(this);
    if (m_appClosed) return E_FAIL;
    if (!notify) return E_POINTER;
    m_appNotify = *notify;
    m_notifyTarget.Change(*notify);
    ZMNET_LOG("Set Session Notify,sessionid = %d,ThreadID = %d,ThreadMsg = %d.\n", m_localSessionId.load(), 0,
              notify->nMsgID);
    return S_OK;
}

HRESULT CWSession::SetUserData(uint64_t data1, uint64_t data2) {
    WBASELIB::WAutoLock user(&m_userLock);
    if (m_appClosed) return E_FAIL;
    m_userData1 = data1;
    m_userData2 = data2;
    return S_OK;
}

HRESULT CWSession::GetUserData(uint64_t* data1, uint64_t* data2) {
    WBASELIB::WAutoLock user(&m_userLock);
    if (m_appClosed) return E_FAIL;
    if (data1) *data1 = m_userData1;
    if (data2) *data2 = m_userData2;
    return S_OK;
}
