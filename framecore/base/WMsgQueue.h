// Bounded queues on a preallocated ring. WWaitQueue holds values and lets a consumer wait (with
// a time-out on the drivable clock); WMsgQueue is one of element pointers from a pool;
// SimpleMsgQueue never waits and is polled.
#pragma once

#include "framecore/base/WElementAllocator.h"
#include "framecore/base/WLock.h"
#include "framecore/base/WTime.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace WBASELIB {

// The ring behind the queues: up to capacity values, oldest first. Not locked; the queue that
// owns it is.
template <typename V>
class WRing {
public:
    // The slots are left as they are made (no zeroing of a large ring nobody reads before
    // writing): a ring costs no work and no touched pages until it is used.
    explicit WRing(uint32_t capacity) : m_capacity(capacity), m_slots(new V[static_cast<size_t>(capacity) + 1]) {}
    ~WRing() { delete[] m_slots; }
    WRing(const WRing&) = delete;
    WRing& operator=(const WRing&) = delete;

    // False when full.
    bool Push(const V& value) {
        if (m_count >= m_capacity) return false;
        m_slots[m_write] = value;
        m_write = Next(m_write);
        ++m_count;
        return true;
    }
    // Takes the oldest value; false when empty.
    bool Pop(V* out) {
        if (m_count == 0) return false;
        *out = m_slots[m_read];
        m_read = Next(m_read);
        --m_count;
        return true;
    }
    uint32_t Count() const { return m_count; }
    uint32_t Capacity() const { return m_capacity; }

private:
    uint32_t Next(uint32_t i) const { return i >= m_capacity ? 0 : i + 1; }

    uint32_t m_capacity;
    uint32_t m_count = 0;
    V* m_slots;
    uint32_t m_read = 0;
    uint32_t m_write = 0;
};

// A bounded FIFO of values that a consumer may wait on, guarded by one mutex: a push or a pop
// takes that mutex once. A push signals the condition variable only when it fills the empty
// ring while a consumer sleeps on it, after leaving the mutex (the woken consumer does not
// block on it again); a consumer that takes from the ring and leaves values in it while another
// sleeps signals under the mutex, so every sleeper is woken while values wait. Waits
// with a time-out run on the drivable clock (WTime.h), a real slice at a time, so an advanced
// test clock ends them promptly.
//
// Locks: the one mutex; nothing is called while it is held but the condition variable's
// signal a consumer passes on (PassOn). The owner may destroy the queue as
// soon as its consumer has a value: the destructor takes the mutex, then waits until no push
// is between leaving it and signalling.
template <typename V>
class WWaitQueue {
public:
    explicit WWaitQueue(uint32_t capacity) : m_ring(capacity) {}
    // Waits for a push or pop under way to leave the lock.
    ~WWaitQueue() {
        m_stop.store(true, std::memory_order_release);
        { std::lock_guard<std::mutex> guard(m_mutex); }
        while (m_signalling.load(std::memory_order_acquire) != 0) std::this_thread::yield();
    }
    WWaitQueue(const WWaitQueue&) = delete;
    WWaitQueue& operator=(const WWaitQueue&) = delete;

    // False when stopped or full; never blocks. countOut: the number queued after the push.
    bool Push(const V& value, int32_t* countOut = nullptr) {
        if (m_stop.load(std::memory_order_acquire)) return false;
        std::unique_lock<std::mutex> guard(m_mutex);
        if (!m_ring.Push(value)) return false;
        if (countOut) *countOut = static_cast<int32_t>(m_ring.Count());
        // A sleeper is signalled by the push that fills the empty ring; later pushes find it
        // signalled already (a consumer that leaves values behind for another sleeper passes
        // the signal on, PassOn).
        if (m_sleepers == 0 || m_ring.Count() != 1) return true;
        // Signalled after the lock is left, so that the woken consumer does not block on it
        // again. The queue's owner may destroy it as soon as the consumer has the value: the
        // destructor waits until no push is between the lock and the signal.
        m_signalling.fetch_add(1, std::memory_order_relaxed);
        guard.unlock();
        m_cond.notify_one();
        m_signalling.fetch_sub(1, std::memory_order_release);
        return true;
    }

    // Queues values[0..n) in order with one take of the lock, as far as they fit; the number
    // queued (0 when stopped). A sleeper is signalled once, when the push fills the empty ring:
    // a consumer woken by a run finds the whole run queued.
    uint32_t PushSome(const V* values, uint32_t n) {
        if (n == 0 || m_stop.load(std::memory_order_acquire)) return 0;
        std::unique_lock<std::mutex> guard(m_mutex);
        const bool wasEmpty = m_ring.Count() == 0;
        uint32_t pushed = 0;
        while (pushed < n && m_ring.Push(values[pushed])) ++pushed;
        if (pushed == 0 || m_sleepers == 0 || !wasEmpty) return pushed;
        m_signalling.fetch_add(1, std::memory_order_relaxed);
        guard.unlock();
        m_cond.notify_one();
        m_signalling.fetch_sub(1, std::memory_order_release);
        return pushed;
    }

    // Takes the oldest value into out, waiting up to timeoutMs (0xFFFFFFFF = without limit,
    // 0 = only look) counted from the call, or from startTick when fromStart is set. False on
    // time-out or when stopped.
    bool Pop(V* out, uint32_t timeoutMs, int32_t* remainingOut = nullptr, bool fromStart = false,
             uint32_t startTick = 0) {
        if (m_stop.load(std::memory_order_acquire)) return false;
        std::unique_lock<std::mutex> guard(m_mutex);
        if (!WaitForValue(guard, timeoutMs, fromStart, startTick)) return false;
        m_ring.Pop(out);
        if (remainingOut) *remainingOut = static_cast<int32_t>(m_ring.Count());
        PassOn();
        return true;
    }

    // Takes up to max of the oldest values into out[0..], oldest first, with one take of the
    // lock, waiting for the first one as Pop does. The number taken; 0 on time-out or when
    // stopped.
    uint32_t PopSome(V* out, uint32_t max, uint32_t timeoutMs) {
        if (max == 0 || m_stop.load(std::memory_order_acquire)) return 0;
        std::unique_lock<std::mutex> guard(m_mutex);
        if (!WaitForValue(guard, timeoutMs, false, 0)) return 0;
        uint32_t n = 0;
        while (n < max && m_ring.Pop(&out[n])) ++n;
        PassOn();
        return n;
    }

    // Stops the queue: every later push and pop fails. Values still queued stay for Drain.
    void Stop() {
        m_stop.store(true, std::memory_order_release);
        std::lock_guard<std::mutex> guard(m_mutex);
        m_cond.notify_all();
    }
    // Takes every queued value, stopped or not, handing each to f (under the lock).
    template <typename F>
    void Drain(F&& f) {
        std::lock_guard<std::mutex> guard(m_mutex);
        V v;
        while (m_ring.Pop(&v)) f(v);
    }
    uint32_t Capacity() const { return m_ring.Capacity(); }

private:
    // Under the lock, after a take: values left in the ring while a consumer sleeps
    // may have come without a signal of their own (only the push that fills the empty ring
    // signals), so this consumer hands the signal on.
    void PassOn() {
        if (m_sleepers != 0 && m_ring.Count() != 0) m_cond.notify_one();
    }

    // Under the lock: waits until a value is queued; false on time-out or when stopped.
    bool WaitForValue(std::unique_lock<std::mutex>& guard, uint32_t timeoutMs, bool fromStart, uint32_t startTick) {
        const bool unlimited = timeoutMs == 0xFFFFFFFFu;
        bool timing = fromStart;
        uint32_t start = startTick;
        while (m_ring.Count() == 0) {
            if (m_stop.load(std::memory_order_acquire) || timeoutMs == 0) return false;
            ++m_sleepers;
            if (unlimited) {
                m_cond.wait(guard);
            } else {
                // The clock is read only once waiting is needed.
                if (!timing) {
                    timing = true;
                    start = GetTickCount();
                }
                const uint32_t elapsed = GetTickCount() - start;
                if (elapsed >= timeoutMs) {
                    --m_sleepers;
                    return false;
                }
                m_cond.wait_for(guard, std::chrono::milliseconds(RealWaitSlice(timeoutMs - elapsed)));
            }
            --m_sleepers;
        }
        return !m_stop.load(std::memory_order_acquire);
    }

    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_cond;
    uint32_t m_sleepers = 0;
    // Pushes between leaving the lock and signalling; one is counted under the lock.
    std::atomic<uint32_t> m_signalling{0};
    WRing<V> m_ring;
};

template <typename T>
class WMsgQueue {
public:
    explicit WMsgQueue(uint32_t capacity) : m_queue(capacity) {}

    // Stops the queue and hands every element still queued back to the pool, when one is set.
    virtual ~WMsgQueue() {
        m_queue.Stop();
        m_queue.Drain([this](T* e) {
            if (m_pool) m_pool->Free(e);
        });
    }
    WMsgQueue(const WMsgQueue&) = delete;
    WMsgQueue& operator=(const WMsgQueue&) = delete;

    // The pool to which the destructor returns elements still queued.
    void SetAllocator(WElementAllocator<T>* pool) { m_pool = pool; }

    // False when stopped or full (the caller keeps the element); never blocks.
    bool PushMsg(T* element, int32_t* countOut = nullptr) { return m_queue.Push(element, countOut); }

    // The oldest element, waiting up to timeoutMs (0xFFFFFFFF = without limit, 0 = only
    // look); null on time-out or when the queue is stopped.
    T* PopMsg(uint32_t timeoutMs, int32_t* remainingOut = nullptr) {
        T* e = nullptr;
        return m_queue.Pop(&e, timeoutMs, remainingOut) ? e : nullptr;
    }
    // Up to max of the oldest elements into out[0..], oldest first, with one take of the
    // queue's lock, waiting for the first as PopMsg does; the number taken (0 on time-out or
    // when stopped).
    uint32_t PopMsgs(T** out, uint32_t max, uint32_t timeoutMs) { return m_queue.PopSome(out, max, timeoutMs); }
    // The same with the time-out counted from startTick (a GetTickCount reading): waits until
    // that deadline, however late the call comes.
    T* PopMsgFrom(uint32_t startTick, uint32_t timeoutMs, int32_t* remainingOut = nullptr) {
        T* e = nullptr;
        return m_queue.Pop(&e, timeoutMs, remainingOut, true, startTick) ? e : nullptr;
    }

    uint32_t GetCapacity() const { return m_queue.Capacity(); }

private:
    WWaitQueue<T*> m_queue;
    WElementAllocator<T>* m_pool = nullptr;
};

template <typename T>
class SimpleMsgQueue {
public:
    explicit SimpleMsgQueue(uint32_t capacity) : m_ring(capacity) {}

    // Stops the queue, waits for a push or pop under way, and frees the ring; elements
    // still queued are not touched.
    virtual ~SimpleMsgQueue() {
        m_stop.store(true);
        WAutoLock guard(&m_lock);
    }
    SimpleMsgQueue(const SimpleMsgQueue&) = delete;
    SimpleMsgQueue& operator=(const SimpleMsgQueue&) = delete;

    // False when stopped or full. Wakes nobody: consumers poll.
    bool PushMsg(T* element, uint32_t* countOut = nullptr) {
        if (m_stop.load(std::memory_order_acquire)) return false;
        WAutoLock guard(&m_lock);
        if (!m_ring.Push(element)) return false;
        if (countOut) *countOut = m_ring.Count();
        return true;
    }

    // The oldest element, or null when none is queued or the queue is stopped. Never waits.
    T* PopMsg(uint32_t /*ignored*/ = 0, uint32_t* remainingOut = nullptr) {
        if (m_stop.load(std::memory_order_acquire)) return nullptr;
        WAutoLock guard(&m_lock);
        T* e = nullptr;
        if (!m_ring.Pop(&e)) return nullptr;
        if (remainingOut) *remainingOut = m_ring.Count();
        return e;
    }

private:
    std::atomic<bool> m_stop{false};
    WLock m_lock;
    WRing<T*> m_ring;
};

}  // namespace WBASELIB
