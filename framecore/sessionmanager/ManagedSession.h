// What the session manager needs of one session object. The manager owns the objects (made
// by a session factory, pooled and reused), hands out their ids and routes socket events,
// timer expiries and application calls to them; the client session (CWSession) is bound to
// this face by CWSessionObject, and tests bind fakes.
#pragma once

#include <cstdint>

#include "framecore/base/WBaseMsg.h"
#include "framecore/base/WTypes.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "framecore/wnetwork/WNetworkDef.h"

class CGlobalConfig;
class CSessionEventQueue;

class IManagedSession {
public:
    virtual ~IManagedSession() = default;

    virtual void SetSessionID(uint16_t id) = 0;
    virtual uint16_t GetSessionID() const = 0;
    virtual void KcpSetNotify(const WBASE_NOTIFY& notify) = 0;
    virtual bool Init(CGlobalConfig* config, CSessionEventQueue* queue, const WBASE_NOTIFY& udpNotify,
                      const WBASE_NOTIFY& tcpNotify, const WBASE_NOTIFY& timerNotify) = 0;
    virtual bool Create(const char* addrlink, SESSIONTYPE type, uint16_t dstAppId, WBASE_NOTIFY* notify,
                        uint32_t udpListenSock, bool share) = 0;
    virtual bool Accept(uint16_t peerSessionId, uint8_t version, uint8_t sessionType, uint8_t securityType,
                        WBASE_NOTIFY* notify, bool tcp, uint32_t sock, uint32_t localIP, uint16_t localPort,
                        uint32_t remoteIP, uint16_t remotePort, uint16_t appId) = 0;

    virtual void OnTcpRecvComplete(uint32_t sock, WNET_EVENT* event, bool* free) = 0;
    virtual void OnTcpClosed(uint32_t sock) = 0;
    virtual void OnTcpSendComplete() = 0;
    virtual void OnUdpRecvComplete(uint32_t sock, WNET_EVENT* event, bool* free) = 0;
    virtual void OnUdpSockClosed(uint32_t sock) = 0;
    // False when the session is closed (or the check closed it).
    virtual bool OnTimer(uint32_t timerId) = 0;

    // The application's close: true when closed at once, false while a graceful close is pending.
    virtual bool PreClose() = 0;
    virtual void ForceClose() = 0;
    // Full reset for reuse.
    virtual void Close() = 0;
    virtual bool IsApplicationClosed() const = 0;
    // The TCP socket of the transport, 0 when the transport is not TCP or there is none.
    virtual uint32_t GetTcpSocket() const = 0;

    virtual HRESULT Send(const uint8_t* data, uint32_t length) = 0;
    virtual void KcpUpdate() = 0;
    virtual HRESULT SetSessionTimeout(uint32_t ms) = 0;
    virtual HRESULT SetSessionParam(int32_t id, const char* value, int32_t length) = 0;
    virtual HRESULT GetSessionParam(int32_t id, char* value, int32_t* length) = 0;
    virtual HRESULT GetSessionInfo(SESSIONINFO* info) = 0;
    virtual HRESULT SetSessionNotify(WBASE_NOTIFY* notify) = 0;
    virtual HRESULT SetUserData(uint64_t user1, uint64_t user2) = 0;
    virtual HRESULT GetUserData(uint64_t* user1, uint64_t* user2) = 0;
    virtual bool NotifyExternal(int32_t event) = 0;
};

// Makes the manager's session objects; the manager pools what it gets and deletes them at Stop.
class ISessionFactory {
public:
    virtual ~ISessionFactory() = default;
    // Null when no object can be made.
    virtual IManagedSession* NewSession() = 0;
};
