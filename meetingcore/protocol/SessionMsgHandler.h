// SessionMsgHandler brings the events of the conference core's sessions to the main thread.
// Every session the core creates gets the notify record of GetSessionNotify: the session
// manager's thread then posts message 200 through the hub, and on the main thread the handler
// drains every event queued for that session and gives each to the session-event processor
// of the current conference state (or of the entrance configuration, for its session).
#pragma once

#include <cstdint>

#include "framecore/base/WBaseMsg.h"
#include "framecore/framework/MsgHandler.h"

class ISessionEventRouter;
class ISessionManager2;

class SessionMsgHandler : public MsgHandler {
public:
    // Registers with the hub.
    SessionMsgHandler();
    // Unregisters from the hub.
    ~SessionMsgHandler() override;
    SessionMsgHandler(const SessionMsgHandler&) = delete;
    SessionMsgHandler& operator=(const SessionMsgHandler&) = delete;

    // Mode 5, message 200, this handler as user data.
    void GetSessionNotify(WBASE_NOTIFY& notify);
    // Any thread: posts (message id, event, session id, 0) through the hub. Returns 1 when
    // posted, 0 when the hub refused it.
    static int OnMsgCallback(uint32_t nMsgID, uint64_t event, int64_t sessionID, uint32_t reserved,
                             uint64_t userData);

    // Main thread: 200 drains the named session; any other message returns 0.
    int handleMsg(void* record) override;
    // Drains the session's event queue; returns the number of events routed.
    int OnSessionNotify(uint64_t event, uint16_t wSessionID);

    // Who picks the processor of an event (the core's event processors, which follow its state
    // controller); null: the installed core host.
    void SetEventRouter(ISessionEventRouter* pRouter) { m_pRouter = pRouter; }
    // The session manager to drain; null: the installed core host's.
    void SetSessionManager(ISessionManager2* pManager) { m_pSessionManager = pManager; }
    // The entrance-configuration session while it exists, else 0.
    void SetEntranceSessionID(int nSessionID) { m_nEntranceSessionID = nSessionID; }
    int GetEntranceSessionID() const { return m_nEntranceSessionID; }

private:
    ISessionEventRouter* m_pRouter = nullptr;
    ISessionManager2* m_pSessionManager = nullptr;
    int m_nEntranceSessionID = 0;
};
