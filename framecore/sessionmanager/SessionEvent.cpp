#include "framecore/sessionmanager/SessionEvent.h"

#include <pthread.h>

#include <cstring>
#include <mutex>
#include <shared_mutex>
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
// The notification gate (see NotifyTarget). A writer waiting for it holds off new readers, so
// that a close or a change waits only for the posts under way: with readers first (glibc's
// default, and so std::shared_mutex), threads that keep posting for other sessions, each
// holding the gate while its post waits for a busy queue lock, could keep a close out for
// seconds. No thread takes the gate for reading while it holds it already.
class NotifyGate {
public:
    NotifyGate() {
        pthread_rwlockattr_t attr;
        pthread_rwlockattr_init(&attr);
        pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
        pthread_rwlock_init(&m_lock, &attr);
        pthread_rwlockattr_destroy(&attr);
    }
    ~NotifyGate() { pthread_rwlock_destroy(&m_lock); }
    NotifyGate(const NotifyGate&) = delete;
    NotifyGate& operator=(const NotifyGate&) = delete;

    void lock() { pthread_rwlock_wrlock(&m_lock); }
    void unlock() { pthread_rwlock_unlock(&m_lock); }
    void lock_shared() { pthread_rwlock_rdlock(&m_lock); }
    void unlock_shared() { pthread_rwlock_unlock(&m_lock); }

private:
    pthread_rwlock_t m_lock;
};

NotifyGate& Gate() {
    static NotifyGate gate;
    return gate;
}
}  // namespace

struct TargetAccess {
    static uint32_t Generation(const NotifyTarget& t) { return t.m_generation.load(std::memory_order_acquire); }
    static bool Posts(const NotifyTarget& t) { return t.m_posts.load(std::memory_order_relaxed); }
    // The caller holds the gate.
    static const WBASE_NOTIFY& Notify(const NotifyTarget& t) { return t.m_notify; }
};

namespace {

struct HeldNotify {
    WBASE_NOTIFY notify;            // without a target
    uint16_t sessionId;
    int32_t event;
    NotifyTarget* target = nullptr;  // a session's: resolved when delivered
    uint32_t generation = 0;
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

// Where h goes now; false when it is dropped (its target closed since it was made). The caller
// holds the gate for reading.
bool Resolve(const HeldNotify& h, WBASE_NOTIFY* out) {
    if (!h.target) {
        *out = h.notify;
        return true;
    }
    if (TargetAccess::Generation(*h.target) != h.generation) return false;
    *out = TargetAccess::Notify(*h.target);
    return true;
}

// Delivers v in order; each run of thread posts to one thread goes with one queue lock, made
// under the gate; a callback is called after the gate was released.
void DeliverInOrder(const std::vector<HeldNotify>& v) {
    size_t i = 0;
    std::vector<WBASE_MSG>& msgs = t_holds.msgs;
    while (i < v.size()) {
        std::shared_lock<NotifyGate> gate(Gate());
        WBASE_NOTIFY first{};
        if (!Resolve(v[i], &first)) {
            ++i;
            continue;
        }
        if (!IsThreadPost(first)) {
            gate.unlock();
            SessionNotify(first, v[i].sessionId, v[i].event);
            ++i;
            continue;
        }
        msgs.clear();
        size_t j = i;
        while (j < v.size()) {
            WBASE_NOTIFY n{};
            if (Resolve(v[j], &n)) {
                if (!IsThreadPost(n) || !SameTarget(n, first)) break;
                WBASE_MSG m{};
                m.nMsgID = n.nMsgID;
                m.wParam = static_cast<uint64_t>(static_cast<int64_t>(v[j].event));
                m.lParam = v[j].sessionId;
                msgs.push_back(m);
            }
            ++j;
        }
        auto* target = reinterpret_cast<WBASELIB::WThread*>(first.dwUserData);
        const uint32_t posted =
            WBASELIB::WThread::PostThreadMessages(target, msgs.data(), static_cast<uint32_t>(msgs.size()));
        gate.unlock();
        for (size_t k = posted; k < msgs.size(); ++k)
            ZMNET_LOG("Failed to notify session event,sessionid = %d,event = %d,\n", static_cast<int>(msgs[k].lParam),
                      static_cast<int>(static_cast<int64_t>(msgs[k].wParam)));
        i = j;
    }
}

// Delivers one notification at once.
bool DeliverNow(const HeldNotify& h) {
    if (!h.target) return SessionNotify(h.notify, h.sessionId, h.event);
    std::shared_lock<NotifyGate> gate(Gate());
    WBASE_NOTIFY n{};
    if (!Resolve(h, &n)) return true;
    if (!IsThreadPost(n)) gate.unlock();  // a callback runs without the gate
    return SessionNotify(n, h.sessionId, h.event);
}

// Whether h would be posted to a WThread (a hint: it is resolved again when delivered).
bool PostsToThread(const HeldNotify& h) {
    return h.target ? TargetAccess::Posts(*h.target) : IsThreadPost(h.notify);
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
bool Emit(const HeldNotify& h) {
    if (t_holds.batchDepth > 0 && PostsToThread(h)) {
        t_holds.batched.push_back(h);
        return true;
    }
    FlushBatched();
    return DeliverNow(h);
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

namespace {

bool Notify(const HeldNotify& h) {
    if (t_holds.depth == 0) return Emit(h);
    t_holds.held.push_back(h);
    return true;
}

}  // namespace

bool NotifyApplication(const WBASE_NOTIFY& notify, uint16_t sessionId, int32_t event) {
    return Notify(HeldNotify{notify, sessionId, event});
}

bool NotifyApplication(NotifyTarget& target, uint16_t sessionId, int32_t event) {
    const uint32_t generation = TargetAccess::Generation(target);
    if ((generation & 1u) == 0) return true;  // closed
    return Notify(HeldNotify{WBASE_NOTIFY{}, sessionId, event, &target, generation});
}

void NotifyTarget::Open(const WBASE_NOTIFY& notify) {
    std::unique_lock<NotifyGate> gate(Gate());
    m_notify = notify;
    m_posts.store(IsThreadPost(notify), std::memory_order_relaxed);
    const uint32_t g = m_generation.load(std::memory_order_relaxed);
    m_generation.store((g & 1u) ? g + 2 : g + 1, std::memory_order_release);
}

void NotifyTarget::Change(const WBASE_NOTIFY& notify) {
    std::unique_lock<NotifyGate> gate(Gate());
    if ((m_generation.load(std::memory_order_relaxed) & 1u) == 0) return;
    m_notify = notify;
    m_posts.store(IsThreadPost(notify), std::memory_order_relaxed);
}

void NotifyTarget::Close() {
    std::unique_lock<NotifyGate> gate(Gate());
    const uint32_t g = m_generation.load(std::memory_order_relaxed);
    if (g & 1u) m_generation.store(g + 1, std::memory_order_release);
    std::memset(&m_notify, 0, sizeof(m_notify));
    m_posts.store(false, std::memory_order_relaxed);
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
