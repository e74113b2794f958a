#include "framecore/sessionmanager/SessionEvent.h"

#include <cstring>

#include "framecore/sessionmanager/SessionConfig.h"
#include "framecore/sessionmanager/SessionLog.h"

namespace zmsession {

bool SessionNotify(const WBASE_NOTIFY& notify, uint16_t value, int32_t event) {
    if (WBASELIB::DeliverNotify(&notify, static_cast<uint64_t>(static_cast<int64_t>(event)), value)) return true;
    ZMNET_LOG("Failed to notify session event,sessionid = %d,event = %d,\n", value, event);
    return false;
}

SESSION_EVENT2* SessionConfig::AllocEvent() {
    SESSION_EVENT2* ev = m_eventPool.Alloc();
    if (ev) *ev = SESSION_EVENT2();
    return ev;
}

void SessionConfig::FreeEvent(SESSION_EVENT2* event) {
    if (!event) return;
    if (event->pBuffer) event->pBuffer->Release();
    if (event->pNetEvent && network) {
        if (event->bTcp)
            network->TCP_FreeMsg(event->dwSock, event->pNetEvent);
        else
            network->UDP_FreeMsg(event->dwSock, event->pNetEvent);
    }
    event->pBuffer = nullptr;
    event->pNetEvent = nullptr;
    m_eventPool.Free(event);
}

}  // namespace zmsession
