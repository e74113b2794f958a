#include "framecore/base/WTimerManager.h"

#include "framecore/base/WTime.h"

#include <pthread.h>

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
    // Ticks count from here, not from whenever the new thread first runs.
    if (!IsStarted()) m_startTick = GetTickCount();
    bool ok = StartThread();
    std::lock_guard<std::mutex> guard(m_lock);
    m_started = ok;
    return ok;
}

bool WTimerManager::OnTimerThread() { return IsStarted() && pthread_equal(GetThreadID(), pthread_self()); }

void WTimerManager::SetStop() {
    WThread::SetStop();
    m_stop = true;
    PushMsg(WTIMER_MSG_STOP, 0, 0);
}

void WTimerManager::StopTimer() {
    if (OnTimerThread()) return;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_started = false;
    }
    if (IsStarted()) StopThread();  // sets the stop flag, pushes 201 and joins

    std::lock_guard<std::mutex> guard(m_lock);
    m_map.clear();
    for (uint32_t i = 0; i < m_levelCount; ++i) {
        m_levels[i].head = nullptr;
        m_levels[i].visitQueued = false;
    }
    while (m_queue.PopMsg(0)) {
    }
    m_queued = 0;
    m_firing = nullptr;
    m_nodePool.Clear();
    m_msgPool.Clear();
    m_nextId = 1;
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
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_started) return 0;
    TimerNode* node = m_nodePool.Alloc();
    if (!node) return 0;
    node->interval = intervalMs;
    node->target = target;
    node->callback = callback;
    node->userData = userData;
    node->last = GetTickCount();
    node->active = 1;
    node->level = LevelForInterval(intervalMs);
    if (node->id == 0) node->id = m_nextId++;
    m_map[node->id] = node;
    Level& L = m_levels[node->level];
    node->prev = nullptr;
    node->next = L.head;
    if (L.head) L.head->prev = node;
    L.head = node;
    return node->id;
}

void WTimerManager::FreeNode(TimerNode* node) {
    if (node->level < m_levelCount) {
        Level& L = m_levels[node->level];
        if (node->prev)
            node->prev->next = node->next;
        else if (L.head == node)
            L.head = node->next;
        if (node->next) node->next->prev = node->prev;
    }
    node->next = node->prev = nullptr;
    node->active = 0;
    m_nodePool.Free(node);
}

void WTimerManager::RemoveTimer(uint32_t timerID) {
    std::unique_lock<std::mutex> lock(m_lock);
    auto it = m_map.find(timerID);
    if (it == m_map.end()) return;
    TimerNode* node = it->second;
    node->active = 0;
    m_map.erase(it);
    if (node != m_firing) {
        FreeNode(node);
        return;
    }
    // Its callback runs now; the timer thread drops the node once the callback returns.
    if (OnTimerThread()) return;
    const uint64_t done = m_callbacksDone;
    m_callbackDone.wait(lock, [&] { return m_callbacksDone != done; });
}

bool WTimerManager::PushMsg(uint32_t msg, uint32_t param, uint32_t param2) {
    TimerMsg* m = m_msgPool.Alloc();
    if (!m) return false;
    m->msg = msg;
    m->param = param;
    m->param2 = param2;
    // Counted before it can be popped, so that the count never goes below zero.
    m_queued.fetch_add(1, std::memory_order_acq_rel);
    if (!m_queue.PushMsg(m)) {
        m_queued.fetch_sub(1, std::memory_order_acq_rel);
        m_msgPool.Free(m);
        return false;
    }
    return true;
}

uint32_t WTimerManager::ThreadProcEx() {
    uint32_t base = m_startTick;
    uint64_t ticks = 0;  // ticks handled since the start
    while (!m_stop) {
        // Wait until the next tick is due (at most R ms), counted from the tick schedule
        // rather than from now, so that a late wake-up does not shift later ticks, and a
        // tick that came due just before the wait began is not waited for a further R ms.
        TimerMsg* m = m_queue.PopMsgFrom(base, m_resolution);
        if (m) m_queued.fetch_sub(1, std::memory_order_acq_rel);
        if (!m_suspended) {
            // Every tick that came due since the last pass, however many, in one step.
            uint32_t due = (GetTickCount() - base) / m_resolution;
            if (due > 0) {
                OnTimeProc(ticks, due);
                ticks += due;
                base += due * m_resolution;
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
                    RemoveTimer(m->param);
                    break;
                default:
                    break;
            }
            m_msgPool.Free(m);
        }
    }
    return 0;
}

void WTimerManager::OnTimeProc(uint64_t from, uint64_t count) {
    std::lock_guard<std::mutex> guard(m_lock);
    uint64_t every = 1;  // level i is visited on every tick that is a multiple of 10^i
    for (uint32_t i = 0; i < m_levelCount; ++i, every *= 10) {
        if ((from + count) / every == from / every) break;  // no turn of this level, nor above
        Level& L = m_levels[i];
        if (L.head && !L.visitQueued && PushMsg(WTIMER_MSG_LEVEL, i, 0)) L.visitQueued = true;
    }
}

void WTimerManager::ProcessTimerEvent(uint32_t level) {
    if (level >= m_levelCount) return;
    std::unique_lock<std::mutex> lock(m_lock);
    Level& L = m_levels[level];
    L.visitQueued = false;
    const uint32_t now = GetTickCount();
    TimerNode* node = L.head;
    while (node && !m_stop) {
        TimerNode* next = node->next;
        uint32_t elapsed = now - node->last;
        if (node->active && (elapsed >= node->interval || node->interval - elapsed < L.half)) {
            const uint32_t id = node->id;
            ITimer* target = node->target;
            TimerCallback callback = node->callback;
            const uint64_t user = node->userData;
            m_firing = node;
            lock.unlock();
            int r = target ? target->OnTimer(id) : callback(id, user);
            lock.lock();
            m_firing = nullptr;
            ++m_callbacksDone;
            node->last = now;
            // Nothing unlinks the firing node, so its successor is read now: the callback may
            // have removed the one read before it, or added timers at the head.
            next = node->next;
            if (r == 1 && node->active) m_map.erase(id);
            if (r == 1 || !node->active) FreeNode(node);
            m_callbackDone.notify_all();
        }
        node = next;
    }
}

}  // namespace WBASELIB
