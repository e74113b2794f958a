#include "multiwhiteboard/MultiWBSessionProcessor.h"

#include "framecore/sessionmanager/ISessionManager2.h"
#include "multiwhiteboard/WBLog.h"

namespace multiwhiteboard {

MultiWBSessionProcessor::~MultiWBSessionProcessor() { Release(); }

bool MultiWBSessionProcessor::Init(ISessionManager2* sessions, IMemoryAllocator* allocator, IXMLDocMsgParser* parser,
                                   ISessionEventNotify* notify) {
    if (sessions == nullptr || allocator == nullptr || parser == nullptr || notify == nullptr) return false;
    m_sessions = sessions;
    m_allocator = allocator;
    m_parser = parser;
    m_notify = notify;
    return true;
}

bool MultiWBSessionProcessor::CreateSession(ISessionMsgDispatcher* dispatcher, uint16_t appId, const char* srvAddr) {
    if (dispatcher == nullptr || m_sessions == nullptr || m_allocator == nullptr) return false;
    WBASE_NOTIFY notify;
    dispatcher->GetSessionNotify(notify);
    const uint16_t id = m_sessions->CreateSession(srvAddr, SESSIONTYPE_0, appId, &notify);
    WB_LOG("MultiWBSessionProcessor::CreateSession :%d,%s.\n", id, srvAddr ? srvAddr : "");
    if (id == 0) return false;
    m_reader.Init(m_parser, m_sessions, m_allocator, id);
    m_processor.Init(m_sessions, m_allocator, id);
    m_sessionId.store(id);
    // The session's first events may have been announced before its id was known here, and
    // were passed over then: look at its queue once more.
    WBASELIB::DeliverNotify(&notify, 0, id);
    return true;
}

void MultiWBSessionProcessor::OnSessionMessage(uint16_t sessionId) {
    if (m_sessions == nullptr || sessionId == 0 || sessionId != m_sessionId.load()) return;
    while (SESSION_EVENT2* event = m_sessions->GetEvent(sessionId)) {
        HandleEvent(*event);
        m_sessions->FreeEvent(sessionId, event);
        // A listener may have released the session.
        if (m_sessionId.load() != sessionId) break;
    }
}

void MultiWBSessionProcessor::HandleEvent(const SESSION_EVENT2& event) {
    const bool own = event.wSessionID == m_sessionId.load();
    switch (event.nEvent) {
        case SESSION_EVENT_CREATED:
            WB_LOG("Session Created,SessionID = %d.\n", event.wSessionID);
            if (own && m_notify) m_notify->OnSessionCreated();
            break;
        case SESSION_EVENT_CREATEFAIL:
            WB_LOG("Session Create Failed,SessionID = %d.\n", event.wSessionID);
            if (own && m_notify) m_notify->OnSessionCreateFailed();
            break;
        case SESSION_EVENT_CLOSED:
            WB_LOG("Session Closed,SessionID = %d.\n", event.wSessionID);
            if (own) {
                m_reader.ResetAssembly();
                if (m_notify) m_notify->OnSessionClosed();
            }
            break;
        case SESSION_EVENT_DATA:
            m_reader.ProcessMsg(event.pData, event.dwDataLen);
            return;
        case SESSION_EVENT_SENDREADY:
            if (own) m_processor.OnSendReady();
            break;
        case SESSION_EVENT_RECONNECTING:
        case SESSION_EVENT_RECONNECTED:
            break;
        default:
            return;
    }
    if (!own) m_sessions->CloseSession(event.wSessionID);
}

void MultiWBSessionProcessor::Release() {
    const uint16_t id = m_sessionId.exchange(0);
    if (id != 0 && m_sessions != nullptr) m_sessions->CloseSession(id);
    m_processor.SetLogined(false);
    m_reader.ResetAssembly();
}

}  // namespace multiwhiteboard
