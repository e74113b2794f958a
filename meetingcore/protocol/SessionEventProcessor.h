// SessionEventProcessor turns the events of a conference state's sessions into calls on the
// state's current IConfEventCallback: session created, create failed, closed, reconnecting,
// reconnected, and, for a data event, one decoded conference message through its own reader.
// Main thread only.
#pragma once

#include <cstdint>

#include "framecore/sessionmanager/ISessionManager2.h"

class ConfMsgParser;
class IConfEventCallback;
class IConfMsgReadCallback;

// What became of one routed event (for the logs and the tests; the callers ignore it).
enum SessionEventResult : int {
    SESSIONEVENT_DELIVERED = 0,    // a callback was called (or the reader was given the data)
    SESSIONEVENT_NULL = 1,         // no event
    SESSIONEVENT_NO_RECEIVER = 2,  // neither an event callback nor a second read callback
    SESSIONEVENT_DROPPED = 3,      // a session event with no event callback, or kept-session data with no receiver
    SESSIONEVENT_UNKNOWN = 4,      // an event kind this processor does not route
};

class SessionEventProcessor {
public:
    explicit SessionEventProcessor(IConfEventCallback* pCallback);
    ~SessionEventProcessor();
    SessionEventProcessor(const SessionEventProcessor&) = delete;
    SessionEventProcessor& operator=(const SessionEventProcessor&) = delete;

    // The receiver of session events and messages; null while no action listens.
    void SetConfEventCallback(IConfEventCallback* pCallback);
    IConfEventCallback* GetConfEventCallback() const { return m_pCallback; }
    // The receiver of the messages of the main-room session kept open in a group room.
    void SetSecondReadCallback(IConfMsgReadCallback* pCallback) { m_pSecondCallback = pCallback; }
    void SetSessionID(uint16_t wSessionID);
    uint16_t GetSessionID() const { return m_wSessionID; }
    // The session of the event being delivered (0 outside a delivery), so that a receiver can
    // tell on which session a message came.
    uint16_t GetDeliveringSessionID() const { return m_wDelivering; }

    // Routes one event; returns a SessionEventResult.
    int ProcessSessionEvent(SESSION_EVENT* pEvent);

private:
    int Route(SESSION_EVENT* pEvent);

    ConfMsgParser* m_pParser;
    uint16_t m_wSessionID = 0;
    uint16_t m_wDelivering = 0;
    IConfEventCallback* m_pCallback;
    IConfMsgReadCallback* m_pSecondCallback = nullptr;
};
