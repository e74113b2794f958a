// A stand-alone interval timer with its own worker thread, on which periodic callbacks run.
//
// Timers live on levels whose periods are the resolution R times a power of ten (R, 10R,
// 100R, ... up to the maximum interval). Level i is visited every 10^i ticks of R ms and
// fires the timers on it that are due or closer to due than half its period, so long timers
// cost nothing on the fast levels. A timer's next due time counts from its actual firing.
// Time comes from the drivable monotonic clock (WTime.h).
#pragma once

#include "framecore/base/WElementAllocator.h"
#include "framecore/base/WLock.h"
#include "framecore/base/WMsgQueue.h"
#include "framecore/base/WRWLock.h"
#include "framecore/base/WThread.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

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
    // Removes the timer; from inside a callback the removal completes after the callback.
    // Does nothing while not started.
    void RemoveTimer(uint32_t timerID) override;

    // Queues a message for the timer thread; false when its queue (1000) is full.
    bool PushMsg(uint32_t msg, uint32_t param, uint32_t param2);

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
        uint32_t counter = 0;
        WLock lock;
    };

    uint32_t AddNode(ITimer* target, TimerCallback callback, uint64_t userData, uint32_t intervalMs);
    void InternalAddTimer(TimerNode* node);
    // onlyInactive: a deferred removal, which must not touch a newer timer that has reused
    // the node (and with it the id) in the meantime.
    void InternalRemoveTimer(uint32_t timerID, bool onlyInactive = false);
    void OnTimeProc();
    void ProcessTimerEvent(uint32_t level);
    bool LevelHasTimers(uint32_t level);

    WElementAllocator<TimerNode> m_nodePool;
    WElementAllocator<TimerMsg> m_msgPool;
    WMsgQueue<TimerMsg> m_queue;
    std::unique_ptr<Level[]> m_levels;
    uint32_t m_levelCount = 0;
    uint32_t m_nextId = 1;
    WLock m_mapLock;
    std::map<uint32_t, TimerNode*> m_map;
    std::atomic<uint32_t> m_inCallback{0};
    std::atomic<bool> m_suspended{true};
    std::atomic<bool> m_started{false};
    uint32_t m_resolution;
    [[maybe_unused]] uint32_t m_maximum;
    std::atomic<bool> m_stop{false};
    uint32_t m_startTick = 0;  // the clock when the thread was started
    [[maybe_unused]] WLog* m_log;  // kept for the owner; nothing here writes to it
    // Held shared by AddTimer/RemoveTimer and exclusively while StopTimer frees the pools.
    WRWLock m_lifeLock;
};

}  // namespace WBASELIB
