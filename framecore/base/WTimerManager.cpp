#include "framecore/base/WTimerManager.h"

#include "framecore/base/WTime.h"

namespace WBASELIB {

namespace {
constexpr uint32_t kPoolBatch = 100;
constexpr uint32_t kQueueCapacity = 1000;
}  // namespace

WTimerManager::WTimerManager(uint32_t resolutionMs, uint32_t maximumMs, WLog* log)
    : m_nodePool(kPoolBatch), m_msgPool(kPoolBatch), m_queue(kQueueCapacity), m_resolution(resolutionMs),
      m_maximum(maximumMs), m_log(log) {
    m_queue.SetAllocator(&m_msgPool);
    if (resolutionMs == 0) return;
    // Levels: R, 10R, 100R, ... while the period stays within the maximum; at least one.
    uint32_t n = 1;
    for (uint64_t p = static_cast<uint64_t>(resolutionMs) * 10; p <= maximumMs; p *= 10) ++n;
    m_levelCount = n;
    m_levels.reset(new Level[n]);
    uint64_t p = resolutionMs;
    for (uint32_t i = 0; i < n; ++i, p *= 10) {
        m_levels[i].period = static_cast<uint32_t>(p);
        m_levels[i].half = m_levels[i].period <= 1 ? 1 : m_levels[i].period / 2;
    }
}

WTimerManager::~WTimerManager() { StopTimer(); }

uint32_t WTimerManager::LevelForInterval(uint32_t t) const {
    if (m_levelCount == 0) return 0;
    // k = floor(log10(t / R)), at most the top level.
    uint32_t k = 0;
    for (uint64_t p = static_cast<uint64_t>(m_resolution) * 10; p <= t && k + 1 < m_levelCount; p *= 10) ++k;
    const Level* L = m_levels.get();
    if (k == 0 || static_cast<uint64_t>(t) >= 5ull * L[k].period) return k;
    // Otherwise the lowest level below k whose period still divides the remainder well.
    uint32_t j = k - 1;
    uint32_t d = t;
    uint32_t upper = L[k].period;
    for (;;) {
        if ((d / L[j].period) % 10 == 0) return j + 1;
        if (j == 0) return 0;
        d = t % upper;
        if (static_cast<uint64_t>(d) >= 5ull * L[j].period) return j;
        upper = L[j].period;
        --j;
    }
}

bool WTimerManager::StartTimer(bool) {
    if (m_levelCount == 0) return false;
    m_suspended = false;
    m_stop = false;
    m_inCallback = 0;
    // Ticks count from here, not from whenever the new thread first runs.
    if (!IsStarted()) m_startTick = GetTickCount();
    bool ok = StartThread();
    m_started = ok;
    return ok;
}

void WTimerManager::SetStop() {
    WThread::SetStop();
    m_stop = true;
    PushMsg(WTIMER_MSG_STOP, 0, 0);
}

void WTimerManager::StopTimer() {
    if (IsStarted() && pthread_equal(GetThreadID(), pthread_self())) return;
    m_lifeLock.WRLock();
    m_started = false;
    m_lifeLock.WRUnLock();
    if (IsStarted()) StopThread();  // sets the stop flag, pushes 201 and joins

    m_lifeLock.WRLock();
    {
        WAutoLock guard(&m_mapLock);
        m_map.clear();
    }
    for (uint32_t i = 0; i < m_levelCount; ++i) {
        WAutoLock guard(&m_levels[i].lock);
        m_levels[i].head = nullptr;
        m_levels[i].counter = 0;
    }
    while (m_queue.PopMsg(0)) {
    }
    m_nodePool.Clear();
    m_msgPool.Clear();
    m_nextId = 1;
    m_lifeLock.WRUnLock();
}

uint32_t WTimerManager::AddTimer(ITimer* target, uint32_t intervalMs) {
    if (!target) return 0;
    return AddNode(target, nullptr, 0, intervalMs);
}

uint32_t WTimerManager::AddTimer(TimerCallback callback, uint64_t userData, uint32_t intervalMs) {
    if (!callback) return 0;
    return AddNode(nullptr, callback, userData, intervalMs);
}

uint32_t WTimerManager::AddNode(ITimer* target, TimerCallback callback, uint64_t userData, uint32_t intervalMs) {
    m_lifeLock.RDLock();
    uint32_t id = 0;
    if (m_started) {
        TimerNode* node = m_nodePool.Alloc();
        if (node) {
            node->interval = intervalMs;
            node->target = target;
            node->callback = callback;
            node->userData = userData;
            node->last = GetTickCount();
            node->next = node->prev = nullptr;
            node->active = 1;
            InternalAddTimer(node);
            id = node->id;
        }
    }
    m_lifeLock.RDUnLock();
    return id;
}

void WTimerManager::InternalAddTimer(TimerNode* node) {
    node->level = LevelForInterval(node->interval);
    {
        WAutoLock guard(&m_mapLock);
        if (node->id == 0) node->id = m_nextId++;
        m_map[node->id] = node;
    }
    Level& L = m_levels[node->level];
    WAutoLock guard(&L.lock);
    node->prev = nullptr;
    node->next = L.head;
    if (L.head) L.head->prev = node;
    L.head = node;
}

void WTimerManager::RemoveTimer(uint32_t timerID) {
    m_lifeLock.RDLock();
    if (m_started) InternalRemoveTimer(timerID);
    m_lifeLock.RDUnLock();
}

void WTimerManager::InternalRemoveTimer(uint32_t timerID, bool onlyInactive) {
    TimerNode* node = nullptr;
    if (m_inCallback.load()) {
        // A callback is running and the level list is being walked: mark the timer and let
        // the timer thread unlink it afterwards.
        {
            WAutoLock guard(&m_mapLock);
            auto it = m_map.find(timerID);
            if (it != m_map.end()) it->second->active = 0;
        }
        PushMsg(WTIMER_MSG_REMOVE, timerID, 0);
        return;
    }
    {
        WAutoLock guard(&m_mapLock);
        auto it = m_map.find(timerID);
        if (it == m_map.end()) return;
        node = it->second;
        if (onlyInactive && node->active) return;
        node->active = 0;
        m_map.erase(it);
    }
    if (node->level >= m_levelCount) return;
    Level& L = m_levels[node->level];
    {
        WAutoLock guard(&L.lock);
        if (node->prev)
            node->prev->next = node->next;
        else if (L.head == node)
            L.head = node->next;
        if (node->next) node->next->prev = node->prev;
        node->next = node->prev = nullptr;
    }
    m_nodePool.Free(node);
}

bool WTimerManager::PushMsg(uint32_t msg, uint32_t param, uint32_t param2) {
    TimerMsg* m = m_msgPool.Alloc();
    if (!m) return false;
    m->msg = msg;
    m->param = param;
    m->param2 = param2;
    if (!m_queue.PushMsg(m)) {
        m_msgPool.Free(m);
        return false;
    }
    return true;
}

bool WTimerManager::LevelHasTimers(uint32_t level) {
    WAutoLock guard(&m_levels[level].lock);
    return m_levels[level].head != nullptr;
}

uint32_t WTimerManager::ThreadProcEx() {
    uint32_t base = m_startTick;
    // Ticks of one round of the top level: a longer backlog (a stalled process) is cut to
    // one round, which still visits every level, instead of flooding the queue.
    uint64_t round = 1;
    for (uint32_t i = 1; i < m_levelCount; ++i) round *= 10;
    while (!m_stop) {
        // Wait until the next tick is due (at most R ms), counted from the tick schedule
        // rather than from now, so that a late wake-up does not shift later ticks.
        uint32_t sinceBase = GetTickCount() - base;
        TimerMsg* m = m_queue.PopMsg(sinceBase >= m_resolution ? 0 : m_resolution - sinceBase);
        if (!m_suspended) {
            uint32_t now = GetTickCount();
            uint64_t due = (now - base) / m_resolution;
            if (due > 2 * round) {
                uint64_t skip = (due - round) / round * round;
                base += static_cast<uint32_t>(skip * m_resolution);
                due -= skip;
            }
            for (; due > 0 && !m_stop; --due) {
                OnTimeProc();
                base += m_resolution;
            }
        }
        if (m) {
            switch (m->msg) {
                case WTIMER_MSG_LEVEL:
                    ProcessTimerEvent(m->param);
                    break;
                case WTIMER_MSG_STOP:
                    m_stop = true;
                    break;
                case WTIMER_MSG_REMOVE:
                    InternalRemoveTimer(m->param, true);
                    break;
                default:
                    break;
            }
            m_msgPool.Free(m);
        }
    }
    return 0;
}

void WTimerManager::OnTimeProc() {
    if (LevelHasTimers(0)) PushMsg(WTIMER_MSG_LEVEL, 0, 0);
    for (uint32_t i = 1; i < m_levelCount; ++i) {
        if (++m_levels[i].counter < 10) break;
        m_levels[i].counter = 0;
        if (LevelHasTimers(i)) PushMsg(WTIMER_MSG_LEVEL, i, 0);
    }
}

void WTimerManager::ProcessTimerEvent(uint32_t level) {
    if (level >= m_levelCount) return;
    const uint32_t now = GetTickCount();
    Level& L = m_levels[level];
    WAutoLock guard(&L.lock);
    TimerNode* node = L.head;
    while (node && !m_stop) {
        TimerNode* next = node->next;
        if (!node->active) {
            InternalRemoveTimer(node->id, true);
            node = next;
            continue;
        }
        uint32_t elapsed = now - node->last;
        if (elapsed >= node->interval || node->interval - elapsed < L.half) {
            const uint32_t id = node->id;
            m_inCallback = 1;
            int r = node->target ? node->target->OnTimer(id) : node->callback(id, node->userData);
            m_inCallback = 0;
            node->last = now;
            // The callback may have added timers at the head or marked others for removal;
            // neither unlinks anything, so the successor is still valid.
            next = node->next;
            if (r == 1) InternalRemoveTimer(id);
        }
        node = next;
    }
}

}  // namespace WBASELIB
