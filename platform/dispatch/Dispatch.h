// Dispatch queues: where a piece of work (a block) runs.
//
// - DispatchQueue::main(): the process's main loop (MainLoop::Main()), the thread of the
//   conference core and the screens. Blocks posted there run in the loop's turns.
// - Serial queues (SerialQueue): run their blocks one at a time in the order they were queued,
//   on the threads of the global pool.
// - DispatchQueue::global(qos): the global pool itself, one lane per quality of service; its
//   blocks run concurrently. A worker takes the most urgent lane first.
//
// The pool keeps up to `width` workers busy (the number of processors, at least 2). A worker
// that waits inside a BlockingRegion (every wait of this library is one: sync, semaphores,
// groups, operation queues) does not count: while all are blocked and work is queued the
// pool starts another thread, up to `cap`. Threads beyond `width` that found no work for
// kPoolIdleRetireMs of WBASELIB::GetTickCount64 end (a test advancing its clock sees them go).
// More than `cap` blocks waiting on each other at once stall: keep waits short.
//
// Any thread may post to any queue. A post to a queue that is gone (a destroyed SerialQueue,
// the main queue while there is no main loop) reports false and destroys the block unrun, as
// does a post of an empty block.
//
// Timers (after, DispatchTimer, Timer) measure with WBASELIB::GetTickCount64, so tests drive
// them with WBASELIB::TestClock. Main-queue timers are the main loop's own timers (they fire
// in the turn that finds them due); timers of other queues are kept by one timer thread,
// which posts each due block to its queue.
//
// A worker that runs out of work looks about a hundred microseconds longer before it sleeps,
// and a serial queue's drain that empties its queue a few microseconds before it lets its
// worker go (at most half the width of threads at once, and a drain not while other work
// waits for a worker): blocks posted one after the other then find a thread at hand instead of
// waking one.
//
// Locks: each serial queue, the pool, the timer thread and each timer have one mutex of their
// own; none is held while a block, a handler or a destructor of a block runs, so blocks may
// use every call here. Order where two are taken: a timer's, then the main loop's or the
// timer thread's. A serial queue's and the pool's are never held together (a post queues the
// block under the queue's, lets it go, then hands a drain to the pool under the pool's).
// Spinning threads hold none; a spinning worker takes the pool's with try_lock only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zmplatform {

using DispatchBlock = std::function<void()>;

enum class QoS : uint8_t { Background, Utility, Default, UserInitiated, UserInteractive };

constexpr uint32_t kPoolIdleRetireMs = 5000;
// A time-out that never passes.
constexpr uint32_t kWaitForever = UINT32_MAX;

namespace dispatch_detail {
class QueueCore;
class SerialCore;
struct TimerRecord;
}  // namespace dispatch_detail

class TimerToken;

// A handle to a queue; copies name the same queue. An empty handle refuses everything.
class DispatchQueue {
public:
    DispatchQueue() = default;

    static DispatchQueue main();
    static DispatchQueue global(QoS qos = QoS::Default);

    // The label of the queue whose block this thread runs: the innermost one when blocks are
    // nested by sync; the main queue's on the main loop's thread; "" on any other thread.
    static std::string currentLabel();

    // Queues block; false (block destroyed unrun) when refused.
    bool async(DispatchBlock block) const;
    // Runs block on this queue and returns once it ran: true then, false when it could not
    // run (refused, or dropped because the queue or the main loop went away meanwhile).
    // Where waiting would deadlock it runs at once on the calling thread instead: on the
    // queue the caller is running on (or a queue an outer sync of this thread is waiting for),
    // on the main queue from the main loop's thread, and on a global queue always.
    bool sync(const DispatchBlock& block) const;
    // Runs block on this queue after delayMs; the token cancels it. Empty token when refused.
    TimerToken after(uint32_t delayMs, DispatchBlock block) const;

    // True when this thread runs a block of this queue (also through nested syncs), or is
    // the main loop's thread for the main queue.
    bool isCurrent() const;
    // False for an empty handle, a destroyed serial queue and the main queue without a loop.
    bool alive() const;
    const std::string& label() const;

    bool operator==(const DispatchQueue& other) const { return m_core == other.m_core; }
    bool operator!=(const DispatchQueue& other) const { return m_core != other.m_core; }

private:
    friend class SerialQueue;
    friend struct dispatch_detail::TimerRecord;
    explicit DispatchQueue(std::shared_ptr<dispatch_detail::QueueCore> core) : m_core(std::move(core)) {}
    std::shared_ptr<dispatch_detail::QueueCore> m_core;
};

// Owns a serial queue. Destroying it closes the queue: queued blocks are destroyed unrun, a
// sync waiting for one returns false, later posts through handles are refused. A block that
// is running then finishes on its worker (the destructor does not wait for it).
class SerialQueue {
public:
    explicit SerialQueue(std::string label, QoS qos = QoS::Default);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    DispatchQueue queue() const;
    operator DispatchQueue() const { return queue(); }
    bool async(DispatchBlock block) const { return queue().async(std::move(block)); }
    bool sync(const DispatchBlock& block) const { return queue().sync(block); }
    TimerToken after(uint32_t delayMs, DispatchBlock block) const;
    const std::string& label() const { return queue().label(); }

private:
    std::shared_ptr<dispatch_detail::SerialCore> m_core;
};

// A pending `after` or a timer. Copies name the same timer; dropping a token cancels nothing.
class TimerToken {
public:
    TimerToken() = default;
    // Stops the timer: true when it had not fired yet (once) or was still running
    // (repeating); cancelling a fired, cancelled or empty timer does nothing. From any
    // thread, also from the timer's own block; a block already running finishes.
    bool cancel() const;
    // True until a once-timer's block starts or the timer is cancelled.
    bool pending() const;
    explicit operator bool() const { return m_rec != nullptr; }

private:
    friend class DispatchQueue;
    friend class DispatchTimer;
    friend class Timer;
    friend class NamedTimers;
    explicit TimerToken(std::shared_ptr<dispatch_detail::TimerRecord> rec) : m_rec(std::move(rec)) {}
    std::shared_ptr<dispatch_detail::TimerRecord> m_rec;
};

// A timer that owns its schedule: handler runs on queue firstDelayMs from now, then every
// intervalMs (0: once), until cancelled or destroyed. A tick that comes while the previous
// one still waits on a busy queue is merged into it; a late timer does not fire a burst.
class DispatchTimer {
public:
    DispatchTimer() = default;
    static DispatchTimer start(const DispatchQueue& queue, uint32_t firstDelayMs, uint32_t intervalMs,
                               DispatchBlock handler);
    ~DispatchTimer() { cancel(); }
    DispatchTimer(DispatchTimer&&) = default;
    DispatchTimer& operator=(DispatchTimer&& other) {
        if (this != &other) {
            cancel();
            m_token = std::move(other.m_token);
        }
        return *this;
    }

    bool cancel() { return m_token.cancel(); }
    bool running() const { return m_token.pending(); }
    explicit operator bool() const { return static_cast<bool>(m_token); }

private:
    TimerToken m_token;
};

// A repeating (or one-shot) timer on a queue that holds its target weakly: each tick calls
// tick(target) while the target lives; the first tick that finds it gone cancels the timer.
// The schedule keeps itself alive; invalidate() (or the target's end) stops it.
class Timer {
public:
    Timer() = default;
    template <class T>
    static Timer scheduled(const DispatchQueue& queue, uint32_t intervalMs, bool repeats, std::weak_ptr<T> target,
                           std::function<void(T&)> tick) {
        if (!tick) return Timer();
        return Timer(Schedule(queue, intervalMs, repeats, [target = std::move(target), tick = std::move(tick)] {
            std::shared_ptr<T> strong = target.lock();
            if (!strong) return false;
            tick(*strong);
            return true;
        }));
    }
    bool invalidate() const { return m_token.cancel(); }
    bool isValid() const { return m_token.pending(); }

private:
    explicit Timer(TimerToken token) : m_token(std::move(token)) {}
    // handler answers false to stop the timer.
    static TimerToken Schedule(const DispatchQueue& queue, uint32_t intervalMs, bool repeats,
                               std::function<bool()> handler);
    TimerToken m_token;
};

// Marks the calling thread as waiting for its scope (see the top of this file). Nests.
class BlockingRegion {
public:
    BlockingRegion();
    ~BlockingRegion();
    BlockingRegion(const BlockingRegion&) = delete;
    BlockingRegion& operator=(const BlockingRegion&) = delete;

private:
    bool m_counted = false;
};

struct DispatchPoolStats {
    uint32_t threads = 0;  // workers alive
    uint32_t idle = 0;     // waiting for work
    uint32_t blocked = 0;  // inside a BlockingRegion
    uint32_t width = 0;
    uint32_t cap = 0;
};
DispatchPoolStats GetDispatchPoolStats();

}  // namespace zmplatform
