#include "meetingcore/protocol/SessionEventProcessor.h"

#include "meetingcore/protocol/IConfCoreHost.h"
#include "meetingcore/protocol/ConfMsgParser.h"
#include "meetingcore/protocol/ConfProtocolLog.h"
#include "meetingcore/protocol/IConfEventCallback.h"

SessionEventProcessor::SessionEventProcessor(IConfEventCallback* pCallback)
    : m_pParser(new ConfMsgParser()), m_pCallback(pCallback) {}

SessionEventProcessor::~SessionEventProcessor() { delete m_pParser; }

void SessionEventProcessor::SetConfEventCallback(IConfEventCallback* pCallback) { m_pCallback = pCallback; }

void SessionEventProcessor::SetSessionID(uint16_t wSessionID) {
    m_wSessionID = wSessionID;
    m_pParser->SetSessionID(wSessionID);
}

int SessionEventProcessor::ProcessSessionEvent(SESSION_EVENT* pEvent) {
    if (!pEvent) return SESSIONEVENT_NULL;
    // Restores the previous value on return: a delivery may run inside another one's callback.
    struct Delivering {
        uint16_t& slot;
        uint16_t saved;
        ~Delivering() { slot = saved; }
    } delivering{m_wDelivering, m_wDelivering};
    m_wDelivering = pEvent->wSessionID;
    return Route(pEvent);
}

int SessionEventProcessor::Route(SESSION_EVENT* pEvent) {
    if (!m_pCallback && !m_pSecondCallback) return SESSIONEVENT_NO_RECEIVER;
    const int session = pEvent->wSessionID;
    switch (pEvent->nEvent) {
    case SESSION_EVENT_CREATED:
    case SESSION_EVENT_CREATEFAIL:
    case SESSION_EVENT_CLOSED:
    case SESSION_EVENT_RECONNECTING:
    case SESSION_EVENT_RECONNECTED:
        if (!m_pCallback) return SESSIONEVENT_DROPPED;
        switch (pEvent->nEvent) {
        case SESSION_EVENT_CREATED:
            ConfProtocolLog("Session Created,SessionID = %d.\n", session);
            m_pCallback->OnSessionCreated(pEvent->wSessionID);
            break;
        case SESSION_EVENT_CREATEFAIL:
            ConfProtocolLog("Session Create Failed,SessionID = %d.\n", session);
            m_pCallback->OnSessionCreateFailed(pEvent->wSessionID);
            break;
        case SESSION_EVENT_CLOSED:
            ConfProtocolLog("Session Closed,SessionID = %d.\n", session);
            m_pCallback->OnSessionClosed(pEvent->wSessionID);
            break;
        case SESSION_EVENT_RECONNECTING:
            ConfProtocolLog("Session Reconnecting,SessionID = %d.\n", session);
            m_pCallback->OnSessionReconnecting(pEvent->wSessionID);
            break;
        default:
            ConfProtocolLog("Session Reconnected,SessionID = %d.\n", session);
            m_pCallback->OnSessionReconnected(pEvent->wSessionID);
            break;
        }
        return SESSIONEVENT_DELIVERED;
    case SESSION_EVENT_DATA: {
        IConfCoreHost* host = GetConfCoreHost();
        uint16_t kept = host != nullptr ? host->GetMainRoomSessionID() : 0;
        if (kept == 0 || pEvent->wSessionID != kept) {
            // Also without a callback: the reader logs the message it has nobody to give to.
            m_pParser->ProcessMsg(pEvent->wSessionID, pEvent->pData, pEvent->dwDataLen, m_pCallback);
            return SESSIONEVENT_DELIVERED;
        }
        if (!m_pSecondCallback) return SESSIONEVENT_DROPPED;
        m_pParser->ProcessMsg(pEvent->wSessionID, pEvent->pData, pEvent->dwDataLen, m_pSecondCallback);
        return SESSIONEVENT_DELIVERED;
    }
    default:
        return SESSIONEVENT_UNKNOWN;
    }
}
