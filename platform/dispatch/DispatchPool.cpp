// The global pool: one set of workers for the global lanes and the serial queues' drains.

#include <algorithm>
#include <array>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

#include "framecore/base/WTime.h"
#include "platform/dispatch/DispatchCore.h"

namespace zmplatform {

namespace dispatch_detail {

namespace {

constexpr uint32_t kPoolCap = 64;
// How long a worker that ran out of work looks for more before it sleeps (SpinUntil), about a
// hundred microseconds: a post made meanwhile is taken without waking a sleeping thread (the
// wake-up, not the work, is what costs when blocks are small).
constexpr uint32_t kSpinPauses = 4096;

thread_local bool t_poolWorker = false;
thread_local int t_blockingDepth = 0;

class Pool {
public:
    Pool() {
        unsigned hw = std::thread::hardware_concurrency();
        m_width = std::max(2u, hw);
        m_cap = std::max(kPoolCap, m_width);
        m_maxSpinners = std::max(1u, m_width / 2);
    }

    void Submit(DispatchBlock job, const QueueCore* queue, QoS qos) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lanes[static_cast<size_t>(qos) % m_lanes.size()].push_back(Job{std::move(job), queue});
        SetPendingLocked(m_pending + 1);
        // A spinning worker takes the job without a wake-up; wake a sleeping one only for the
        // jobs that no spinning or already woken worker is about to take.
        if (m_pending <= m_spinning + m_waking) return;
        WakeOneLocked();
        if (m_pending > m_spinning + m_waking) MaybeSpawnLocked();
    }

    // True while jobs wait in the pool's lanes (a racy look, for a drain deciding whether to
    // hand its worker back).
    bool HasQueued() const { return m_queued.load(std::memory_order_relaxed) != 0; }

    // Spinning is worth it only while processors are left for the threads that make the work:
    // at most half the width spin at once (pool workers looking for jobs and drains waiting
    // for their queue's next block together). True when the caller may spin; it then calls
    // EndSpin.
    bool BeginSpin() {
        uint32_t n = m_spinners.load(std::memory_order_relaxed);
        while (n < m_maxSpinners)
            if (m_spinners.compare_exchange_weak(n, n + 1, std::memory_order_relaxed)) return true;
        return false;
    }
    void EndSpin() { m_spinners.fetch_sub(1, std::memory_order_relaxed); }

    void EnterBlocking() {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_blocked;
        if (m_pending > m_spinning + m_waking) MaybeSpawnLocked();
    }

    void LeaveBlocking() {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_blocked;
    }

    DispatchPoolStats Stats() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return DispatchPoolStats{m_threads, static_cast<uint32_t>(m_idle.size()), m_blocked, m_width, m_cap};
    }

private:
    struct Job {
        DispatchBlock run;
        const QueueCore* queue = nullptr;
    };
    // One waiting worker. Workers are woken last-idle first: a warm thread takes the work,
    // and the ones idle longest stay idle (and beyond the width retire).
    struct Idle {
        std::condition_variable wake;
        bool woken = false;
    };

    void WakeOneLocked() {
        if (m_idle.empty()) return;
        Idle* idle = m_idle.back();
        m_idle.pop_back();
        idle->woken = true;
        ++m_waking;
        idle->wake.notify_one();
    }

    void SetPendingLocked(uint32_t pending) {
        m_pending = pending;
        m_queued.store(pending, std::memory_order_relaxed);
    }

    // Looks for work with the lock released for a bounded while; the caller counted itself
    // in m_spinning, so posts meanwhile leave the wake-up to it. The lock is held again on
    // return; it is taken with try_lock while jobs are seen, so that spinners never sleep on
    // it behind one another.
    void SpinForWorkLocked(std::unique_lock<std::mutex>& lock) {
        lock.unlock();
        SpinUntil(kSpinPauses, [this, &lock] {
            return m_queued.load(std::memory_order_relaxed) != 0 && lock.try_lock();
        });
        if (!lock.owns_lock()) lock.lock();
    }

    // Starts a worker while fewer than `width` run unblocked and the cap allows.
    void MaybeSpawnLocked() {
        uint32_t running = m_threads - m_blocked - static_cast<uint32_t>(m_idle.size());
        if (running >= m_width || m_threads >= m_cap) return;
        ++m_threads;
        if (!StartDetached([this] { Work(); })) --m_threads;  // the next post or block tries again
    }

    bool PopLocked(Job& job) {
        for (size_t i = m_lanes.size(); i-- > 0;) {
            if (m_lanes[i].empty()) continue;
            job = std::move(m_lanes[i].front());
            m_lanes[i].pop_front();
            SetPendingLocked(m_pending - 1);
            return true;
        }
        return false;
    }

    static uint32_t IdleWaitSlice(uint32_t waitMs) {
        return WBASELIB::TestClock::Installed() ? std::min<uint32_t>(waitMs, 20) : waitMs;
    }

    // Waits until woken or, for a thread beyond the width, until waitMs pass. True when woken.
    bool WaitLocked(std::unique_lock<std::mutex>& lock, bool forever, uint32_t waitMs) {
        Idle me;
        m_idle.push_back(&me);
        if (forever)
            me.wake.wait(lock, [&me] { return me.woken; });
        else  // waiting to retire: on a test clock in slices of 20 ms, not the 2 ms of other
              // bounded waits; with every extra thread waking each 2 ms, the wake-ups alone took
              // half a processor on a loaded machine
            me.wake.wait_for(lock, std::chrono::milliseconds(IdleWaitSlice(waitMs)),
                             [&me] { return me.woken; });
        if (me.woken) {
            --m_waking;
            return true;
        }
        m_idle.erase(std::find(m_idle.begin(), m_idle.end(), &me));
        return false;
    }

    // Runs job with the lock released; the lock is held again on return.
    static void RunLocked(std::unique_lock<std::mutex>& lock, Job& job) {
        lock.unlock();
        if (job.queue) {
            FrameScope scope(job.queue, nullptr);
            job.run();
        } else {
            job.run();
        }
        job = Job();  // the block's captures go before the lock is taken again
        lock.lock();
    }

    void Work() {
        t_poolWorker = true;
        std::unique_lock<std::mutex> lock(m_mutex);
        uint64_t idleSince = WBASELIB::GetTickCount64();
        // Looking for work is worth it only right after work (a job run, or a wake-up for
        // one): a thread beyond the width whose wait ran out, as every few milliseconds on a
        // test clock, sleeps again at once, so that an idle pool never spins.
        bool mayLook = true;
        for (;;) {
            Job job;
            if (PopLocked(job)) {
                RunLocked(lock, job);
                idleSince = WBASELIB::GetTickCount64();
                mayLook = true;
                continue;
            }
            if (mayLook && BeginSpin()) {
                mayLook = false;
                ++m_spinning;
                SpinForWorkLocked(lock);
                --m_spinning;
                EndSpin();
                if (PopLocked(job)) {
                    RunLocked(lock, job);
                    idleSince = WBASELIB::GetTickCount64();
                    mayLook = true;
                    continue;
                }
                // Another worker took what was posted, or nothing came: nothing is left that a
                // spinner was counted for, so sleeping loses no wake-up.
            }
            if (m_threads <= m_width) {
                mayLook = WaitLocked(lock, true, 0);
                continue;
            }
            uint64_t idleFor = WBASELIB::GetTickCount64() - idleSince;
            if (idleFor >= kPoolIdleRetireMs) {
                --m_threads;
                return;
            }
            mayLook = WaitLocked(lock, false, static_cast<uint32_t>(kPoolIdleRetireMs - idleFor));
        }
    }

    std::mutex m_mutex;
    std::array<std::deque<Job>, 5> m_lanes;  // by QoS, the most urgent last
    std::vector<Idle*> m_idle;               // waiting workers, the last idle at the back
    uint32_t m_pending = 0;                  // jobs in the lanes
    std::atomic<uint32_t> m_queued{0};       // m_pending, for looks without the lock
    uint32_t m_threads = 0;
    uint32_t m_waking = 0;    // woken, not yet back at work
    uint32_t m_spinning = 0;  // workers looking for jobs with the lock released
    std::atomic<uint32_t> m_spinners{0};  // threads spinning (BeginSpin), workers and drains
    uint32_t m_maxSpinners = 1;
    uint32_t m_blocked = 0;
    uint32_t m_width = 2;
    uint32_t m_cap = kPoolCap;
};

// Never destroyed: detached workers use it until the process ends.
Pool& ThePool() {
    static Pool* pool = new Pool();
    return *pool;
}

}  // namespace

bool StartDetached(std::function<void()> fn) {
    try {
        std::thread(std::move(fn)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void PoolSubmit(DispatchBlock job, const QueueCore* queue, QoS qos) { ThePool().Submit(std::move(job), queue, qos); }

bool PoolHasQueued() { return ThePool().HasQueued(); }

bool PoolBeginSpin() { return ThePool().BeginSpin(); }

void PoolEndSpin() { ThePool().EndSpin(); }

}  // namespace dispatch_detail

BlockingRegion::BlockingRegion() {
    if (!dispatch_detail::t_poolWorker) return;
    if (dispatch_detail::t_blockingDepth++ > 0) return;
    m_counted = true;
    dispatch_detail::ThePool().EnterBlocking();
}

BlockingRegion::~BlockingRegion() {
    if (!dispatch_detail::t_poolWorker) return;
    --dispatch_detail::t_blockingDepth;
    if (m_counted) dispatch_detail::ThePool().LeaveBlocking();
}

DispatchPoolStats GetDispatchPoolStats() { return dispatch_detail::ThePool().Stats(); }

}  // namespace zmplatform
