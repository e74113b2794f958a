#include "framecore/sessionmanager/SessionEvent.h"

#include <cstring>
#include <vector>

#include "framecore/sessionmanager/SessionConfig.h"
#include "framecore/sessionmanager/SessionLog.h"

namespace zmsession {

bool SessionNotify(const WBASE_NOTIFY& notify, uint16_t value, int32_t event) {
    if (WBASELIB::DeliverNotify(&notify, static_cast<uint64_t>(static_cast<int64_t>(event)), value)) return true;
    ZMNET_LOG("Failed to notify session event,sessionid = %d,event = %d,\n", value, event);
    return false;
}

namespace {

struct HeldNotify {
    WBASE_NOTIFY notify;
    uint16_t sessionId;
    int32_t event;
};

struct Deferred {
    void (*fn)(void*);
    void* arg;
};

struct NotifyHolds {
    int depth = 0;
    std::vector<HeldNotify> held;
    std::vector<Deferred> after;
};

thread_local NotifyHolds t_holds;

}  // namespace

NotifyHold::NotifyHold() { ++t_holds.depth; }

NotifyHold::~NotifyHold() {
    if (--t_holds.depth > 0) return;
    // A callback may come back into the layer and hold more: those go out when it leaves
    // (or here, when it added them while this pass runs).
    while (!t_holds.held.empty() || !t_holds.after.empty()) {
        if (!t_holds.held.empty()) {
            std::vector<HeldNotify> due;
            due.swap(t_holds.held);
            for (const HeldNotify& h : due) SessionNotify(h.notify, h.sessionId, h.event);
            continue;
        }
        std::vector<Deferred> due;
        due.swap(t_holds.after);
        for (const Deferred& d : due) d.fn(d.arg);
    }
}

void AfterNotifications(void (*fn)(void*), void* arg) {
    if (t_holds.depth == 0) {
        fn(arg);
        return;
    }
    for (const Deferred& d : t_holds.after)
        if (d.fn == fn && d.arg == arg) return;
    t_holds.after.push_back(Deferred{fn, arg});
}

bool NotifyApplication(const WBASE_NOTIFY& notify, uint16_t sessionId, int32_t event) {
    if (t_holds.depth == 0) return SessionNotify(notify, sessionId, event);
    t_holds.held.push_back(HeldNotify{notify, sessionId, event});
    return true;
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
