#include "meetingcore/protocol/SessionMsgHandler.h"

#include "framecore/sessionmanager/ISessionManager2.h"
#include "meetingcore/protocol/ConfProtocolLog.h"
#include "meetingcore/protocol/IConfCoreHost.h"
#include "meetingcore/protocol/MsgMgr.h"
#include "meetingcore/protocol/SessionEventProcessor.h"

SessionMsgHandler::SessionMsgHandler() { MsgMgr::getInstance()->addMsgHandler(this); }

SessionMsgHandler::~SessionMsgHandler() { MsgMgr::getInstance()->removeMsgHandler(this); }

void SessionMsgHandler::GetSessionNotify(WBASE_NOTIFY& notify) {
    notify = WBASE_NOTIFY{};
    notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    notify.pCallback = &SessionMsgHandler::OnMsgCallback;
    notify.nMsgID = MSGMGR_SESSION_NOTIFY;
    notify.dwUserData = reinterpret_cast<uintptr_t>(this);
}

int SessionMsgHandler::OnMsgCallback(uint32_t nMsgID, uint64_t event, int64_t sessionID, uint32_t, uint64_t) {
    return MsgMgr::getInstance()->sendMsg(nMsgID, event, sessionID, 0) ? 1 : 0;
}

int SessionMsgHandler::handleMsg(void* record) {
    MsgMgrRecord* msg = static_cast<MsgMgrRecord*>(record);
    if (!msg || msg->nMsgID != MSGMGR_SESSION_NOTIFY) return 0;
    OnSessionNotify(msg->wParam, static_cast<uint16_t>(msg->lParam));
    return 1;
}

int SessionMsgHandler::OnSessionNotify(uint64_t, uint16_t wSessionID) {
    IConfCoreHost* host = GetConfCoreHost();
    ISessionManager2* manager = m_pSessionManager ? m_pSessionManager : (host ? host->GetSessionManager() : nullptr);
    ISessionEventRouter* router = m_pRouter ? m_pRouter : host;
    if (!manager) {
        ConfProtocolLog("SessionMsgHandler::OnSessionNotify: no session manager, session %d.\n",
                        static_cast<int>(wSessionID));
        return 0;
    }
    int routed = 0;
    while (SESSION_EVENT2* event = manager->GetEvent(wSessionID)) {
        SessionEventProcessor* processor = nullptr;
        if (router)
            processor = router->GetSessionEventProcessor(m_nEntranceSessionID != 0 && event->wSessionID == m_nEntranceSessionID);
        if (processor) {
            processor->ProcessSessionEvent(event);
            ++routed;
        } else {
            ConfProtocolLog("SessionMsgHandler::OnSessionNotify: no processors, event %u of session %d dropped.\n",
                            event->nEvent, static_cast<int>(wSessionID));
        }
        // Every event goes back to the manager, routed or not.
        manager->FreeEvent(wSessionID, event);
    }
    return routed;
}
