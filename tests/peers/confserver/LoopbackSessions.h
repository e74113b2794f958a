// Two session managers joined in one process: a session created on one side with an
// application id registered on the other is accepted there, and what one side sends arrives
// as a data event on the other, in order. Events are queued per session and announced
// through the session's notify record (the creator's) or the application's (the acceptor's),
// on the sending thread, as the real manager announces them from its own threads.
//
// It carries the session layer's contract (created, accepted, data, closed; GetEvent and
// FreeEvent) without sockets, for tests of what sits above the session layer. Both interfaces
// are served: ISessionManager2 is the object itself, the older ISessionManager is Older() (and
// QueryInterface). A full send window can be played: RefuseSends(n) makes the next n sends
// answer E_PENDING without delivering, each followed by SESSION_EVENT_SENDREADY on its session
// (the window opened again).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>

#include "framecore/sessionmanager/ISessionManager2.h"
#include "tests/support/StandaloneSessionManager.h"

namespace zmpeer {

class LoopbackSessionManager : public zmtest::StandaloneSessionManager {
public:
    LoopbackSessionManager() = default;
    ~LoopbackSessionManager() override;
    LoopbackSessionManager(const LoopbackSessionManager&) = delete;
    LoopbackSessionManager& operator=(const LoopbackSessionManager&) = delete;

    // Joins two managers (each the other's peer). Both must outlive their sessions' use.
    static void Join(LoopbackSessionManager& a, LoopbackSessionManager& b);

    // The older interface over the same sessions.
    ISessionManager* Older() { return &m_older; }
    // The next n sends (any session) are refused with E_PENDING; after each, the session it
    // was for gets SESSION_EVENT_SENDREADY.
    void RefuseSends(uint32_t n);

    HRESULT QueryInterface(REFIID iid, void** ppv) override;

    HRESULT RegisterApplication(uint16_t appId, WBASE_NOTIFY* notify, uint8_t securityType) override;
    HRESULT UnRegisterApplication(uint16_t appId) override;
    // The address link is not looked at. Created (4097) when the peer has the application,
    // create failed (4098) otherwise; 0 without a notify record.
    uint16_t CreateSession(const char* addrlink, SESSIONTYPE type, uint16_t dstAppId, WBASE_NOTIFY* notify) override;
    HRESULT Send(uint16_t wSessionID, unsigned char* pData, uint32_t dwLength) override;
    HRESULT GetSessionInfo(uint16_t wSessionID, SESSIONINFO* pInfo) override;
    SESSION_EVENT2* GetEvent(uint16_t wSessionID) override;
    HRESULT FreeEvent(uint16_t wSessionID, SESSION_EVENT2* event) override;
    // Closes the session here; the peer's end gets 4099.
    HRESULT CloseSession(uint16_t wSessionID) override;

private:
    // Forwards the older interface's operations to the manager.
    class OlderFace : public ISessionManager {
    public:
        explicit OlderFace(LoopbackSessionManager& m) : m_m(m) {}
        HRESULT QueryInterface(REFIID iid, void** ppv) override { return m_m.QueryInterface(iid, ppv); }
        uint32_t AddRef() override { return 1; }
        uint32_t Release() override { return 1; }
        HRESULT Start(IComponentFactory* factory, bool server) override { return m_m.Start(factory, server); }
        HRESULT Stop() override { return m_m.Stop(); }
        uint32_t AddUdpListen(uint32_t ip, uint16_t port) override { return m_m.AddUdpListen2(ip, port, true); }
        HRESULT RemoveUdpListen(uint32_t id) override { return m_m.RemoveUdpListen(id); }
        uint32_t AddTcpListen(uint32_t ip, uint16_t port) override { return m_m.AddTcpListen2(ip, port, true); }
        HRESULT RemoveTcpListen(uint32_t id) override { return m_m.RemoveTcpListen(id); }
        HRESULT GetAddrLink(char* out, uint32_t* length, bool tcp, bool udp) override {
            return m_m.GetAddrLink(out, length, tcp, udp);
        }
        HRESULT RegisterApplication(uint16_t appId, WBASE_NOTIFY* notify, uint8_t security) override {
            return m_m.RegisterApplication(appId, notify, security);
        }
        HRESULT UnRegisterApplication(uint16_t appId) override { return m_m.UnRegisterApplication(appId); }
        uint16_t CreateSession(const char* addrlink, SESSIONTYPE type, uint16_t dstAppId,
                               WBASE_NOTIFY* notify) override {
            return m_m.CreateSession(addrlink, type, dstAppId, notify);
        }
        HRESULT Send(uint16_t id, unsigned char* data, uint32_t length) override { return m_m.Send(id, data, length); }
        HRESULT GetSessionInfo(uint16_t id, SESSIONINFO* info) override { return m_m.GetSessionInfo(id, info); }
        HRESULT SetSessionNotify(uint16_t id, WBASE_NOTIFY* notify) override { return m_m.SetSessionNotify(id, notify); }
        HRESULT SetUserData(uint16_t id, uint64_t u1, uint64_t u2) override { return m_m.SetUserData(id, u1, u2); }
        SESSION_EVENT2* GetEvent(uint16_t id) override { return m_m.GetEvent(id); }
        HRESULT FreeEvent(uint16_t id, SESSION_EVENT2* event) override { return m_m.FreeEvent(id, event); }
        HRESULT SetSessionTimeout(uint16_t id, uint32_t ms) override { return m_m.SetSessionTimeout(id, ms); }
        HRESULT CloseSession(uint16_t id) override { return m_m.CloseSession(id); }

    private:
        LoopbackSessionManager& m_m;
    };

    struct Session {
        uint16_t peerId = 0;
        WBASE_NOTIFY notify{};
        std::deque<SESSION_EVENT2*> events;
        bool open = true;
    };
    // Queues an event on a session of this side and announces it.
    void Post(uint16_t id, uint32_t kind, const unsigned char* data, uint32_t length);
    uint16_t Accept(uint16_t appId, uint16_t peerId);

    std::mutex m_mutex;
    LoopbackSessionManager* m_peer = nullptr;
    std::map<uint16_t, WBASE_NOTIFY> m_apps;
    std::map<uint16_t, Session> m_sessions;
    uint16_t m_nextId = 1;
    uint32_t m_refuseSends = 0;
    OlderFace m_older{*this};
};

}  // namespace zmpeer
