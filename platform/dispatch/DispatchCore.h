// Inside of the dispatch queues: the queue kinds, the chain of queues a thread holds, the
// global pool and the timer thread. Not for use outside platform/dispatch.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>

#include "framecore/base/WTime.h"
#include "platform/MainLoop.h"
#include "platform/dispatch/Dispatch.h"

namespace zmplatform::dispatch_detail {

class QueueCore;

// One queue the current thread holds: it runs a block of it, or waits in a sync for a block
// that runs on another thread with this chain (the waiting thread cannot go on meanwhile, so
// syncing onto any queue of the chain runs inline).
struct Frame {
    const QueueCore* queue;
    const Frame* parent;
};

const Frame* CurrentChain();
bool ChainHolds(const Frame* chain, const QueueCore* queue);

// Makes `queue` (with parent chain `parent`) the current thread's chain for its scope.
class FrameScope {
public:
    FrameScope(const QueueCore* queue, const Frame* parent);
    ~FrameScope();
    FrameScope(const FrameScope&) = delete;
    FrameScope& operator=(const FrameScope&) = delete;

private:
    Frame m_frame;
    const Frame* m_saved;
};

enum class QueueKind { Main, Global, Serial };

class QueueCore {
public:
    QueueCore(QueueKind kind, std::string label, QoS qos) : kind(kind), label(std::move(label)), qos(qos) {}
    virtual ~QueueCore() = default;
    // Queues block, which runs under the chain `chain` (null for a plain async); false
    // (block destroyed unrun) when refused.
    virtual bool Enqueue(DispatchBlock block, const Frame* chain) = 0;
    virtual bool Alive() const = 0;

    const QueueKind kind;
    const std::string label;
    const QoS qos;
};

// Waits without sleeping, for at most `pauses` pause instructions (with a yield every
// 256 of them, so that a loaded machine's other threads get the processor), until done()
// holds. True when it held. For the short while in which a wake-up would cost more than the
// wait: a worker that ran out of work looks a little longer before it sleeps.
template <class Done>
bool SpinUntil(uint32_t pauses, const Done& done) {
    for (uint32_t i = 1; i <= pauses; ++i) {
        if (done()) return true;
        if (i % 256 == 0) {
            std::this_thread::yield();
        } else {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#elif defined(__aarch64__)
            asm volatile("yield" ::: "memory");
#endif
        }
    }
    return done();
}

// A mutex for short sections that two busy threads take in turn (a producer posting and a
// drain taking): it spins a little before it sleeps, so that neither pays for a sleep and a
// wake-up while the other pushes or pops one block.
class BriefMutex {
public:
    BriefMutex() {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
#ifdef PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ADAPTIVE_NP);
#endif
        pthread_mutex_init(&m_mutex, &attr);
        pthread_mutexattr_destroy(&attr);
    }
    ~BriefMutex() { pthread_mutex_destroy(&m_mutex); }
    BriefMutex(const BriefMutex&) = delete;
    BriefMutex& operator=(const BriefMutex&) = delete;
    void lock() { pthread_mutex_lock(&m_mutex); }
    void unlock() { pthread_mutex_unlock(&m_mutex); }
    bool try_lock() { return pthread_mutex_trylock(&m_mutex) == 0; }

private:
    pthread_mutex_t m_mutex;
};

// A serial queue: its blocks, drained by one pool job at a time.
class SerialCore : public QueueCore, public std::enable_shared_from_this<SerialCore> {
public:
    SerialCore(std::string label, QoS qos) : QueueCore(QueueKind::Serial, std::move(label), qos) {}
    bool Enqueue(DispatchBlock block, const Frame* chain) override;
    bool Alive() const override;
    // Runs queued blocks in order, a bounded number before it yields its worker.
    void Drain();
    // Refuses later posts and destroys the queued blocks unrun.
    void Close();

private:
    struct Item {
        DispatchBlock block;
        const Frame* chain = nullptr;
    };
    mutable BriefMutex m_mutex;
    std::deque<Item> m_items;
    std::atomic<size_t> m_count{0};  // m_items.size(), for a drain's look without the lock
    bool m_scheduled = false;  // a drain job is queued or running
    bool m_alive = true;
};

// Waits on cv until ready() holds or timeoutMs of the driven clock have passed
// (kWaitForever: no time-out), inside a BlockingRegion; the lock is held on entry and on
// return. True when ready() held.
template <class Ready>
bool WaitDriven(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint32_t timeoutMs,
                const Ready& ready) {
    if (ready()) return true;
    uint64_t start = WBASELIB::GetTickCount64();  // before the wait shows as blocked
    BlockingRegion blocking;
    if (timeoutMs == kWaitForever) {
        cv.wait(lock, ready);
        return true;
    }
    for (;;) {
        if (ready()) return true;
        uint64_t elapsed = WBASELIB::GetTickCount64() - start;
        if (elapsed >= timeoutMs) return false;
        uint32_t left = static_cast<uint32_t>(timeoutMs - elapsed);
        cv.wait_for(lock, std::chrono::milliseconds(WBASELIB::RealWaitSlice(left)));
    }
}

// Runs fn on a thread of its own, detached; false when no thread could be made.
bool StartDetached(std::function<void()> fn);

// The global pool's entry: job runs on a worker, with `queue` as its chain when set.
void PoolSubmit(DispatchBlock job, const QueueCore* queue, QoS qos);
// True while jobs wait for a worker of the pool (a racy look: a hint, not a promise).
bool PoolHasQueued();
// Spinning threads are capped (see SpinUntil): true when the caller may spin, and must then
// call PoolEndSpin once done.
bool PoolBeginSpin();
void PoolEndSpin();

// The timer thread: fire() runs on it at due (then every interval when not 0, skipping
// missed ticks), until cancelled. Ids are never 0.
uint64_t TimerThreadAdd(uint64_t due, uint32_t interval, std::function<void()> fire);
bool TimerThreadCancel(uint64_t id);

// State of one `after`, DispatchTimer or Timer.
struct TimerRecord : std::enable_shared_from_this<TimerRecord> {
    // handler answers false to stop a repeating timer. Empty result when refused.
    static std::shared_ptr<TimerRecord> Start(const DispatchQueue& queue, uint32_t firstDelayMs, uint32_t intervalMs,
                                              std::function<bool()> handler);
    bool Cancel();
    bool Pending() const;

private:
    void Tick();     // on the timer thread: post one run to the queue
    void RunOnce();  // on the queue

    std::shared_ptr<QueueCore> m_queue;
    uint32_t m_interval = 0;
    mutable std::mutex m_mutex;
    std::shared_ptr<std::function<bool()>> m_handler;  // released when cancelled
    bool m_cancelled = false;
    bool m_started = false;    // a once-timer's run began
    bool m_tickQueued = false;  // a run is posted and has not begun
    LoopRef m_loop;             // main-queue timers: the loop's timer
    LoopTimerId m_loopId = 0;
    uint64_t m_threadId = 0;  // other queues: the timer thread's entry
};

}  // namespace zmplatform::dispatch_detail
