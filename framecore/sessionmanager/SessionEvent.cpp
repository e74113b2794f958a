#include "framecore/sessionmanager/SessionEvent.h"

#include <cstring>
#include <vector>

#include "framecore/base/WThread.h"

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
    int batchDepth = 0;
    std::vector<HeldNotify> held;
    std::vector<Deferred> after;
    std::vector<HeldNotify> batched;  // gathered by an open NotifyBatch
    std::vector<WBASE_MSG> msgs;      // scratch for one run's messages
};

thread_local NotifyHolds t_holds;

// Whether delivering notify posts a message to a WThread's queue.
bool IsThreadPost(const WBASE_NOTIFY& n) {
    return n.nNotifyMode == WBASE_NOTIFYMODE_CALLBACK && n.pCallback == &WBASELIB::WThread::ThreadMsgCallback &&
           n.dwUserData != 0;
}

bool SameTarget(const WBASE_NOTIFY& a, const WBASE_NOTIFY& b) {
    return a.pCallback == b.pCallback && a.dwUserData == b.dwUserData;
}

// Delivers v in order; each run of thread posts to one thread goes with one queue lock.
void DeliverInOrder(const std::vector<HeldNotify>& v) {
    size_t i = 0;
    while (i < v.size()) {
        if (!IsThreadPost(v[i].notify)) {
            SessionNotify(v[i].notify, v[i].sessionId, v[i].event);
            ++i;
            continue;
        }
        size_t j = i;
        std::vector<WBASE_MSG>& msgs = t_holds.msgs;
        msgs.clear();
        while (j < v.size() && IsThreadPost(v[j].notify) && SameTarget(v[j].notify, v[i].notify)) {
            WBASE_MSG m{};
            m.nMsgID = v[j].notify.nMsgID;
            m.wParam = static_cast<uint64_t>(static_cast<int64_t>(v[j].event));
            m.lParam = v[j].sessionId;
            msgs.push_back(m);
            ++j;
        }
        auto* target = reinterpret_cast<WBASELIB::WThread*>(v[i].notify.dwUserData);
        const uint32_t posted =
            WBASELIB::WThread::PostThreadMessages(target, msgs.data(), static_cast<uint32_t>(msgs.size()));
        for (size_t k = i + posted; k < j; ++k)
            ZMNET_LOG("Failed to notify session event,sessionid = %d,event = %d,\n", v[k].sessionId, v[k].event);
        i = j;
    }
}

void FlushBatched() {
    while (!t_holds.batched.empty()) {
        std::vector<HeldNotify> due;
        due.swap(t_holds.batched);
        DeliverInOrder(due);
        due.clear();
        if (t_holds.batched.empty()) t_holds.batched.swap(due);  // keep the capacity
    }
}

// Delivers one notification made with no layer lock held: gathered while a batch is open and
// it is a thread post; otherwise after what was gathered.
void Emit(const HeldNotify& h) {
    if (t_holds.batchDepth > 0 && IsThreadPost(h.notify)) {
        t_holds.batched.push_back(h);
        return;
    }
    FlushBatched();
    SessionNotify(h.notify, h.sessionId, h.event);
}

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
            if (t_holds.batchDepth > 0) {
                for (const HeldNotify& h : due) Emit(h);
            } else {
                DeliverInOrder(due);
            }
            continue;
        }
        std::vector<Deferred> due;
        due.swap(t_holds.after);
        for (const Deferred& d : due) d.fn(d.arg);
    }
}

NotifyBatch::NotifyBatch() { ++t_holds.batchDepth; }

NotifyBatch::~NotifyBatch() {
    if (--t_holds.batchDepth > 0) return;
    FlushBatched();
}

void NotifyBatch::Flush() {
    if (t_holds.batchDepth == 1) FlushBatched();
}

size_t NotifyBatch::Pending() { return t_holds.batched.size(); }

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
    if (t_holds.depth == 0) {
        if (t_holds.batchDepth == 0) return SessionNotify(notify, sessionId, event);
        Emit(HeldNotify{notify, sessionId, event});
        return true;
    }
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
