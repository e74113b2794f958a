// Binds the client session to the session manager: the manager's session objects, its
// factory, and the bridge from the manager's shared configuration (CGlobalConfig) to what a
// session uses of it (socket layer, server selector, timers, buffers, writer, event pool).
#pragma once

#include <vector>

#include "framecore/sessionmanager/ManagedSession.h"
#include "framecore/sessionmanager/ServerAddr.h"
#include "framecore/sessionmanager/SessionConfig.h"
#include "framecore/sessionmanager/SessionSocketLayer.h"
#include "framecore/sessionmanager/WSession.h"

namespace zmsession {

// A session's view of CGlobalConfig. Events come from and go back to the manager's pool.
class CGlobalConfigBridge : public SessionConfig, public ISessionServerSelector {
public:
    void Bind(CGlobalConfig* global);

    SESSION_EVENT2* AllocEvent() override;
    void FreeEvent(SESSION_EVENT2* event) override;

    bool ParseServerAddr(const char* addrlink, uint32_t mask, std::vector<SessionServerAddr>& parsed) override;
    bool SortServer(const std::vector<SessionServerAddr>& parsed, std::vector<SessionServerAddr>& out) override;
    void UpdateAbleConnected(const SessionServerAddr& server, bool able) override;

private:
    CGlobalConfig* m_global = nullptr;
    CSessionSocketAdapter m_socketLayer;
    // The selector's records of the last parse, by which the ordering is asked.
    std::vector<ServerAddrInner> m_parsed;
};

}  // namespace zmsession

class CWSessionObject final : public IManagedSession {
public:
    void SetSessionID(uint16_t id) override { m_session.SetSessionID(id); }
    uint16_t GetSessionID() const override { return m_session.GetSessionID(); }
    void KcpSetNotify(const WBASE_NOTIFY& notify) override { m_session.KcpSetNotify(notify); }
    bool Init(CGlobalConfig* config, CSessionEventQueue* queue, const WBASE_NOTIFY& udpNotify,
              const WBASE_NOTIFY& tcpNotify, const WBASE_NOTIFY& timerNotify) override;
    bool Create(const char* addrlink, SESSIONTYPE type, uint16_t dstAppId, WBASE_NOTIFY* notify,
                uint32_t udpListenSock, bool share) override {
        return m_session.Create(addrlink, type, dstAppId, notify, udpListenSock, share);
    }
    bool Accept(uint16_t peerSessionId, uint8_t version, uint8_t sessionType, uint8_t securityType,
                WBASE_NOTIFY* notify, bool tcp, uint32_t sock, uint32_t localIP, uint16_t localPort,
                uint32_t remoteIP, uint16_t remotePort, uint16_t appId) override {
        return m_session.Accept(peerSessionId, version, sessionType, securityType, notify, tcp, sock, localIP,
                                localPort, remoteIP, remotePort, appId);
    }
    void OnTcpRecvComplete(uint32_t sock, WNET_EVENT* event, bool* free) override {
        m_session.OnTcpRecvComplete(sock, event, free);
    }
    void OnTcpClosed(uint32_t sock) override { m_session.OnTcpClosed(sock); }
    void OnTcpSendComplete() override { m_session.OnTcpSendComplete(); }
    void OnUdpRecvComplete(uint32_t sock, WNET_EVENT* event, bool* free) override {
        m_session.OnUdpRecvComplete(sock, event, free);
    }
    void OnUdpSockClosed(uint32_t sock) override { m_session.OnUdpSockClosed(sock); }
    bool OnTimer(uint32_t timerId) override { return m_session.OnTimer(timerId); }
    bool PreClose() override { return m_session.PreClose(); }
    void ForceClose() override { m_session.ForceClose(); }
    void Close() override { m_session.Close(); }
    bool IsApplicationClosed() const override { return m_session.IsAppClosed(); }
    uint32_t GetTcpSocket() const override { return m_session.IsTcp() ? m_session.GetSocket() : 0; }
    HRESULT Send(const uint8_t* data, uint32_t length) override { return m_session.Send(data, length); }
    void KcpUpdate() override { m_session.KcpUpdate(); }
    HRESULT SetSessionTimeout(uint32_t ms) override { return HRESULT(m_session.SetSessionTimeout(ms)); }
    HRESULT SetSessionParam(int32_t id, const char* value, int32_t length) override {
        return m_session.SetSessionParam(id, value, length);
    }
    HRESULT GetSessionParam(int32_t id, char* value, int32_t* length) override {
        return m_session.GetSessionParam(id, value, length);
    }
    HRESULT GetSessionInfo(SESSIONINFO* info) override { return m_session.GetSessionInfo(info); }
    HRESULT SetSessionNotify(WBASE_NOTIFY* notify) override { return m_session.SetSessionNotify(notify); }
    HRESULT SetUserData(uint64_t user1, uint64_t user2) override { return m_session.SetUserData(user1, user2); }
    HRESULT GetUserData(uint64_t* user1, uint64_t* user2) override { return m_session.GetUserData(user1, user2); }
    bool NotifyExternal(int32_t event) override { return m_session.NotifyExternal(event); }

    CWSession& Session() { return m_session; }

private:
    zmsession::CGlobalConfigBridge m_bridge;
    CWSession m_session;  // after the bridge: closed before the bridge goes
};

// The manager's factory of client sessions.
class CWSessionFactory final : public ISessionFactory {
public:
    IManagedSession* NewSession() override { return new CWSessionObject; }
};
