// The short-lived worker threads that give a client session its transport: the connector
// tries the addresses of the session's address link in turn until a server accepts the
// session request; the reconnector goes back to the session's server with a reconnect
// request within a time budget. Both report to the session once and then end.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "framecore/base/WThread.h"
#include "framecore/sessionmanager/SessionConfig.h"
#include "framecore/sessionmanager/SessionPacket.h"

class ISessionSecurity;

// Thread messages of an attempt: socket events of the attempt's own TCP or UDP socket, and
// a session ack the session forwards from its shared UDP listen socket.
constexpr uint32_t SESSION_CONN_MSG_TCP = 201;
constexpr uint32_t SESSION_CONN_MSG_UDP = 202;
constexpr uint32_t SESSION_CONN_MSG_FORWARD = 203;

class IConnectorNotify {
public:
    virtual void OnSessionConnectSucceed(const zmsession::SessionServerAddr& server, ISessionSecurity* security,
                                         uint8_t version, uint8_t securityType, uint16_t peerSessionId,
                                         uint32_t socket, uint32_t localIP, uint16_t localPort) = 0;
    virtual void OnSessionConnectFailed() = 0;
    // Bytes that came on a new TCP transport right behind the session ack, in the same
    // segment; called just before OnSessionConnectSucceed. The session reads them first.
    virtual void OnSessionTransportBytes(const uint8_t* /*data*/, uint32_t /*length*/) {}

protected:
    virtual ~IConnectorNotify() = default;
};

class IReconnectorNotify {
public:
    virtual void OnSessionReconnectSucceed(const zmsession::SessionServerAddr& server, ISessionSecurity* security,
                                           uint8_t securityType, uint16_t peerLastRecvSeq, uint32_t socket,
                                           uint32_t localIP, uint16_t localPort) = 0;
    virtual void OnSessionReconnectFailed() = 0;
    // As IConnectorNotify's: bytes behind the ack, just before OnSessionReconnectSucceed.
    virtual void OnSessionReconnectTransportBytes(const uint8_t* /*data*/, uint32_t /*length*/) {}

protected:
    virtual ~IReconnectorNotify() = default;
};

namespace zmsession {

// Socket events a session hands to its running worker thread. Open while the worker's loop
// runs; closing it gives back whatever is still queued, so no event is ever left behind.
class ForwardQueue {
public:
    void Open();
    // False (event not taken) when closed.
    bool Push(WNET_EVENT* event);
    std::vector<WNET_EVENT*> TakeAll();
    // Closes and gives every queued event back to the socket layer.
    void Close(ISessionSocketLayer* network);

private:
    WBASELIB::WLock m_lock;
    bool m_open = false;
    std::vector<WNET_EVENT*> m_events;
};

}  // namespace zmsession

// Address types a connector may use for a session type (0: TCP; 1: TCP, UDP, KCP; 2: TCP,
// KCP; others TCP, UDP).
uint32_t SessionAddrMask(uint32_t sessionType);

class CSessionConnector : public WBASELIB::WThread {
public:
    struct ConnectResultInfo {
        bool bAbleConnect = false;
        bool bSucceed = false;
        bool bFailed = false;
        ISessionSecurity* pSecurity = nullptr;
        uint8_t nVersion = 0;
        uint8_t nSecurityType = 0;
        uint16_t wPeerSessionID = 0;
        uint32_t dwRemoteIP = 0;
        uint32_t dwLocalIP = 0;
        uint16_t wRemotePort = 0;
        uint16_t wLocalPort = 0;
        std::string tcpBytes;  // TCP bytes received so far; what follows the ack is the session's
    };

    CSessionConnector() = default;
    ~CSessionConnector() override;

    bool Init(zmsession::SessionConfig* config, IConnectorNotify* notify);
    bool Start(const char* addrlink, std::vector<zmsession::SessionServerAddr>* serverList, SESSIONTYPE type,
               uint16_t dstAppId, uint16_t localSessionId, uint32_t udpListenSock, int32_t share);
    void Stop();
    // Asks the thread to stop without waiting for it.
    void RequestStop();
    // A session ack that came in on the shared UDP listen socket. True when the worker took
    // the event (it gives it back to the socket layer); false when no attempt is running.
    bool ForwardEvent(WNET_EVENT* event);

    uint32_t ThreadProcEx() override;
    // True once the thread has returned (it reported, or was asked to stop): deleting the
    // object then waits for nothing.
    bool HasEnded() const { return m_ended.load(); }

    // Time one attempt may take; 15000 ms unless changed (tests shorten it).
    void SetAttemptTimeout(uint32_t ms) { m_attemptTimeout = ms; }

private:
    friend class SessionAttempt;
    void Run();
    bool ConnnectServerItem(const zmsession::SessionServerAddr& server);
    void ProcessEvent(const zmsession::SessionServerAddr& server, WNET_EVENT* event, IWBuffer* request,
                      ConnectResultInfo& result, uint32_t sock);

    bool m_share = false;
    uint32_t m_udpListenSock = 0;
    zmsession::SessionConfig* m_config = nullptr;
    IConnectorNotify* m_notify = nullptr;
    std::string m_addrlink;
    int32_t m_sessionType = 0;
    uint16_t m_dstAppId = 0;
    uint16_t m_localSessionId = 0;
    std::vector<zmsession::SessionServerAddr>* m_serverList = nullptr;
    uint32_t m_attemptTimeout = 15000;
    zmsession::ForwardQueue m_forward;
    std::atomic<bool> m_ended{false};
};

class CSessionReconnector : public WBASELIB::WThread {
public:
    struct ReconnectResultInfo {
        bool bRejected = false;
        bool bAbleConnect = false;
        bool bSucceed = false;
        bool bFailed = false;
        ISessionSecurity* pSecurity = nullptr;
        uint8_t nSecurityType = 0;
        uint16_t wPeerLastRecvSeq = 0;
        uint32_t dwLocalIP = 0;
        uint16_t wLocalPort = 0;
        std::string tcpBytes;
    };

    CSessionReconnector() = default;
    ~CSessionReconnector() override;

    bool Init(zmsession::SessionConfig* config, IReconnectorNotify* notify);
    bool Start(std::vector<zmsession::SessionServerAddr>* serverList, const zmsession::SessionServerAddr& current,
               SESSIONTYPE type, uint16_t dstAppId, uint16_t localSessionId, uint16_t peerSessionId,
               uint8_t version, uint8_t securityType, uint16_t lastRecvSeq, uint32_t timeBudget,
               uint32_t udpListenSock, bool share);
    void Stop();
    void RequestStop();
    bool ForwardEvent(WNET_EVENT* event);

    uint32_t ThreadProcEx() override;
    bool HasEnded() const { return m_ended.load(); }

    // Pause between attempts; 5000 ms unless changed.
    void SetRetryPause(uint32_t ms) { m_retryPause = ms; }

private:
    friend class SessionAttempt;
    void Run();
    int ReconnectServerItem(const zmsession::SessionServerAddr& server);
    void ProcessEvent(const zmsession::SessionServerAddr& server, WNET_EVENT* event, IWBuffer* request,
                      ReconnectResultInfo& result, uint32_t sock);

    zmsession::SessionConfig* m_config = nullptr;
    IReconnectorNotify* m_notify = nullptr;
    uint32_t m_timeBudget = 45000;
    bool m_share = false;
    uint32_t m_udpListenSock = 0;
    uint16_t m_localSessionId = 0;
    uint16_t m_peerSessionId = 0;
    uint8_t m_version = 3;
    uint8_t m_securityType = 0;
    int32_t m_sessionType = 0;
    uint16_t m_dstAppId = 0;
    uint16_t m_lastRecvSeq = 0;
    uint32_t m_attemptTime = 0;
    std::vector<zmsession::SessionServerAddr>* m_serverList = nullptr;
    zmsession::SessionServerAddr m_current;
    uint32_t m_retryPause = 5000;
    zmsession::ForwardQueue m_forward;
    std::atomic<bool> m_ended{false};
};
