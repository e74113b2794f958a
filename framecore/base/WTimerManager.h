// A stand-alone interval timer with its own worker thread, on which periodic callbacks run.
//
// Timers live on levels whose periods are the resolution R times a power of ten (R, 10R,
// 100R, ... up to the maximum interval). Level i is visited every 10^i ticks of R ms and
// fires the timers on it that are due or closer to due than half its period, so long timers
// cost nothing on the fast levels. A timer's next due time counts from its actual firing.
// Time comes from the drivable monotonic clock (WTime.h).
//
// Ticks that pile up while the thread could not run (a stalled or suspended process) are
// coalesced: each level is visited at most once for the whole backlog, so a timer fires once
// for the stall rather than once per missed period, and the queue never holds more than one
// visit per level.
//
// Locking: one lock (m_lock) guards the id map, the level lists and every node's fields. It
// is never held while a callback runs, so a callback may add and remove timers, and other
// threads may too. RemoveTimer called from any thread but the timer thread waits until a
// callback of that timer that is running has returned: once it returns, the timer's target
// is never called again. It must therefore not be called while holding a lock that the
// timer's callback takes. Called from inside a callback it does not wait (the thread cannot
// wait for itself); the timer is gone once the running callback returns.
#pragma once

#include "framecore/base/WElementAllocator.h"
#include "framecore/base/WMsgQueue.h"
#include "framecore/base/WThread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace WBASELIB {

class WLog;

// A timer target. OnTimer returning 1 removes the timer.
class ITimer {
public:
    virtual ~ITimer() = default;
    virtual int OnTimer(uint32_t timerID) = 0;
};

// A timer callback: (timer id, user data); a result of 1 removes the timer.
typedef int (*TimerCallback)(uint32_t timerID, uint64_t userData);

class ITimerManager {
public:
    virtual ~ITimerManager() = default;
    virtual bool StartTimer(bool reserved) = 0;
    virtual void StopTimer() = 0;
    virtual uint32_t AddTimer(ITimer* target, uint32_t intervalMs) = 0;
    virtual uint32_t AddTimer(TimerCallback callback, uint64_t userData, uint32_t intervalMs) = 0;
    virtual void RemoveTimer(uint32_t timerID) = 0;
};

// One timer. Every field is guarded by the manager's lock.
struct TimerNode {
    uint32_t active = 0;  // 1 while the timer is wanted
    uint32_t id = 0;      // kept for the node's whole life in the pool
    uint32_t interval = 0;
    uint32_t level = 0;
    uint32_t last = 0;  // last firing, or the adding
    ITimer* target = nullptr;
    TimerCallback callback = nullptr;
    uint64_t userData = 0;
    TimerNode* next = nullptr;
    TimerNode* prev = nullptr;
};

struct TimerMsg {
    uint32_t msg = 0;
    uint32_t param = 0;
    uint32_t param2 = 0;
};

// Messages of the timer thread.
constexpr uint32_t WTIMER_MSG_REMOVE = 200;  // param: timer id
constexpr uint32_t WTIMER_MSG_STOP = 201;
constexpr uint32_t WTIMER_MSG_LEVEL = 202;  // param: level index

class WTimerManager : public WThread, public ITimerManager {
public:
    // resolution: the tick and the period of level 0; maximum: the longest interval meant
    // to be used (it bounds the top level). A resolution of 0 gives no levels.
    WTimerManager(uint32_t resolutionMs, uint32_t maximumMs, WLog* log = nullptr);
    ~WTimerManager() override;

    // Starts the timer thread; false when there are no levels.
    bool StartTimer(bool reserved = false) override;
    // Stops the thread and forgets every timer; ids start at 1 again. Not from a timer
    // callback (the thread cannot wait for its own end): ignored there.
    void StopTimer() override;
    // The timer id (non-zero), or 0 for a null target or callback or a manager not started.
    uint32_t AddTimer(ITimer* target, uint32_t intervalMs) override;
    uint32_t AddTimer(TimerCallback callback, uint64_t userData, uint32_t intervalMs) override;
    // Removes the timer. From another thread than the timer thread it returns only once a
    // callback of this timer that is running has returned (see the header comment).
    void RemoveTimer(uint32_t timerID) override;

    // Queues a message for the timer thread; false when its queue (1000) is full.
    bool PushMsg(uint32_t msg, uint32_t param, uint32_t param2);
    // Messages waiting in the queue.
    uint32_t GetQueuedMessages() const { return m_queued.load(std::memory_order_acquire); }

    uint32_t GetLevelCount() const { return m_levelCount; }
    uint32_t GetLevelPeriod(uint32_t level) const { return level < m_levelCount ? m_levels[level].period : 0; }
    // The level an interval is kept on.
    uint32_t LevelForInterval(uint32_t intervalMs) const;

protected:
    uint32_t ThreadProcEx() override;
    void SetStop() override;

private:
    struct Level {
        uint32_t period = 0;
        uint32_t half = 0;
        TimerNode* head = nullptr;
        bool visitQueued = false;  // a visit message waits in the queue
    };

    bool OnTimerThread();
    uint32_t AddNode(ITimer* target, TimerCallback callback, uint64_t userData, uint32_t intervalMs);
    // Under m_lock: unlinks a node from its level and returns it to the pool.
    void FreeNode(TimerNode* node);
    // Asks for a visit of every level whose turn falls within ticks (from, from + count].
    void OnTimeProc(uint64_t from, uint64_t count);
    void ProcessTimerEvent(uint32_t level);

    WElementAllocator<TimerNode> m_nodePool;
    WElementAllocator<TimerMsg> m_msgPool;
    WMsgQueue<TimerMsg> m_queue;
    std::atomic<uint32_t> m_queued{0};
    std::unique_ptr<Level[]> m_levels;
    uint32_t m_levelCount = 0;

    std::mutex m_lock;
    std::condition_variable m_callbackDone;  // signalled whenever a callback has returned
    uint32_t m_nextId = 1;
    std::map<uint32_t, TimerNode*> m_map;
    TimerNode* m_firing = nullptr;  // the node whose callback runs now
    uint64_t m_callbacksDone = 0;   // callbacks that have returned
    bool m_started = false;

    std::atomic<bool> m_suspended{true};
    uint32_t m_resolution;
    [[maybe_unused]] uint32_t m_maximum;
    std::atomic<bool> m_stop{false};
    uint32_t m_startTick = 0;  // the clock when the thread was started
    [[maybe_unused]] WLog* m_log;  // kept for the owner; nothing here writes to it
};

}  // namespace WBASELIB
