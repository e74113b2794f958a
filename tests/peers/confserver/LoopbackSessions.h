// Two session managers joined in one process: a session created on one side with an
// application id registered on the other is accepted there, and what one side sends arrives
// as a data event on the other, in order. Events are queued per session and announced
// through the session's notify record (the creator's) or the application's (the acceptor's),
// on the sending thread, as the real manager announces them from its own threads.
//
// It carries the session layer's contract (created, accepted, data, closed; GetEvent and
// FreeEvent) without sockets, for tests of what sits above the session layer.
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
};

}  // namespace zmpeer
