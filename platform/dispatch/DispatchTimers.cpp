// Timers of the dispatch queues: main-queue timers ride on the main loop's timers, the others
// on one timer thread that posts each due run to its queue.

#include <map>
#include <set>

#include "framecore/base/WTime.h"
#include "platform/dispatch/DispatchCore.h"

namespace zmplatform {

namespace dispatch_detail {

namespace {

class TimerThread {
public:
    uint64_t Add(uint64_t due, uint32_t interval, std::function<void()> fire) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_started) {
            if (!StartDetached([this] { Run(); })) return 0;
            m_started = true;
        }
        uint64_t id = m_nextId++;
        m_entries.emplace(id, Entry{std::make_shared<std::function<void()>>(std::move(fire)), due, interval});
        m_schedule.emplace(due, id);
        m_wake.notify_one();
        return id;
    }

    bool Cancel(uint64_t id) {
        std::shared_ptr<std::function<void()>> doomed;  // destroyed after the lock is released
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_entries.find(id);
        if (it == m_entries.end()) return false;
        m_schedule.erase({it->second.due, id});
        doomed = std::move(it->second.fire);
        m_entries.erase(it);
        return true;
    }

private:
    struct Entry {
        std::shared_ptr<std::function<void()>> fire;
        uint64_t due = 0;
        uint32_t interval = 0;
    };

    void Run() {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            uint64_t now = WBASELIB::GetTickCount64();
            if (m_schedule.empty() || m_schedule.begin()->first > now) {
                // Waits in slices: an advanced test clock is noticed within one.
                uint64_t wait = m_schedule.empty() ? 1000 : m_schedule.begin()->first - now;
                m_wake.wait_for(lock, std::chrono::milliseconds(
                                          WBASELIB::RealWaitSlice(static_cast<uint32_t>(wait < 1000 ? wait : 1000))));
                continue;
            }
            uint64_t id = m_schedule.begin()->second;
            m_schedule.erase(m_schedule.begin());
            auto it = m_entries.find(id);
            std::shared_ptr<std::function<void()>> fire = it->second.fire;
            if (it->second.interval == 0) {
                m_entries.erase(it);
            } else {
                uint64_t next = it->second.due + it->second.interval;
                if (next <= now) next = now + it->second.interval;  // late: no burst of missed ticks
                it->second.due = next;
                m_schedule.emplace(next, id);
            }
            lock.unlock();
            (*fire)();
            fire.reset();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<uint64_t, Entry> m_entries;
    std::set<std::pair<uint64_t, uint64_t>> m_schedule;  // (due, id)
    uint64_t m_nextId = 1;
    bool m_started = false;
};

// Never destroyed: its detached thread uses it until the process ends.
TimerThread& TheTimerThread() {
    static TimerThread* timers = new TimerThread();
    return *timers;
}

}  // namespace

uint64_t TimerThreadAdd(uint64_t due, uint32_t interval, std::function<void()> fire) {
    return TheTimerThread().Add(due, interval, std::move(fire));
}

bool TimerThreadCancel(uint64_t id) { return TheTimerThread().Cancel(id); }

namespace {

struct LoopFire {
    explicit LoopFire(std::shared_ptr<TimerRecord> r) : rec(std::move(r)) {}
    ~LoopFire() { rec->Cancel(); }
    LoopFire(const LoopFire&) = delete;
    LoopFire& operator=(const LoopFire&) = delete;
    std::shared_ptr<TimerRecord> rec;
};

}  // namespace

std::shared_ptr<TimerRecord> TimerRecord::Start(const DispatchQueue& queue, uint32_t firstDelayMs,
                                                uint32_t intervalMs, std::function<bool()> handler) {
    if (!handler || !queue.m_core || !queue.m_core->Alive()) return nullptr;
    auto rec = std::make_shared<TimerRecord>();
    rec->m_queue = queue.m_core;
    rec->m_interval = intervalMs;
    rec->m_handler = std::make_shared<std::function<bool()>>(std::move(handler));
    // The schedule holds the record until the timer ends (fired once, cancelled, or its loop
    // gone); tokens need not be kept.
    // The main loop's task ends the timer when the loop lets go of it (after a once-timer
    // ran, when cancelled, or with the loop), so a handler that holds the timer's token does
    // not keep itself alive. Made before the lock below: it may go (and cancel) only after.
    LoopTask run;
    if (rec->m_queue->kind == QueueKind::Main)
        run = [fire = std::make_shared<LoopFire>(rec)] { fire->rec->RunOnce(); };
    // Held while the schedule is made, so that a tick that comes at once (or a cancel from
    // the handler) finds the schedule's id.
    std::lock_guard<std::mutex> lock(rec->m_mutex);
    if (rec->m_queue->kind == QueueKind::Main) {
        rec->m_loop = MainLoop::Main();
        rec->m_loopId = intervalMs == 0 ? rec->m_loop.PostDelayed(firstDelayMs, run)
                                        : rec->m_loop.AddTimerAfter(firstDelayMs, intervalMs, run);
        if (rec->m_loopId == 0) return nullptr;
    } else {
        uint64_t due = WBASELIB::GetTickCount64() + firstDelayMs;
        rec->m_threadId = TimerThreadAdd(due, intervalMs, [rec] { rec->Tick(); });
        if (rec->m_threadId == 0) return nullptr;
    }
    return rec;
}

void TimerRecord::Tick() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_cancelled || m_tickQueued) return;
        m_tickQueued = true;
    }
    if (!m_queue->Enqueue([self = shared_from_this()] { self->RunOnce(); }, nullptr)) Cancel();  // queue gone
}

void TimerRecord::RunOnce() {
    std::shared_ptr<std::function<bool()>> handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_tickQueued = false;
        if (m_cancelled) return;
        if (m_interval == 0) m_started = true;
        handler = m_handler;
    }
    bool keep = (*handler)();
    if (m_interval == 0 || !keep) Cancel();
}

bool TimerRecord::Cancel() {
    std::shared_ptr<std::function<bool()>> doomed;  // released outside the lock
    LoopRef loop;
    LoopTimerId loopId = 0;
    uint64_t threadId = 0;
    bool wasPending = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_cancelled) return false;
        wasPending = !m_started;
        m_cancelled = true;
        doomed = std::move(m_handler);
        loop = m_loop;
        loopId = m_loopId;
        threadId = m_threadId;
    }
    if (loopId) loop.CancelTimer(loopId);
    if (threadId) TimerThreadCancel(threadId);
    return wasPending;
}

bool TimerRecord::Pending() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_cancelled && !m_started;
}

}  // namespace dispatch_detail

using dispatch_detail::TimerRecord;

bool TimerToken::cancel() const { return m_rec && m_rec->Cancel(); }

bool TimerToken::pending() const { return m_rec && m_rec->Pending(); }

DispatchTimer DispatchTimer::start(const DispatchQueue& queue, uint32_t firstDelayMs, uint32_t intervalMs,
                                   DispatchBlock handler) {
    DispatchTimer timer;
    if (!handler) return timer;
    timer.m_token = TimerToken(TimerRecord::Start(queue, firstDelayMs, intervalMs, [handler = std::move(handler)] {
        handler();
        return true;
    }));
    return timer;
}

TimerToken Timer::Schedule(const DispatchQueue& queue, uint32_t intervalMs, bool repeats,
                           std::function<bool()> handler) {
    uint32_t interval = repeats ? (intervalMs == 0 ? 1 : intervalMs) : 0;
    return TimerToken(TimerRecord::Start(queue, intervalMs, interval, std::move(handler)));
}

}  // namespace zmplatform
