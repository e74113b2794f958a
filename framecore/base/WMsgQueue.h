// Bounded queues of element pointers on a preallocated ring. WMsgQueue lets a consumer wait
// (with a time-out on the drivable clock); SimpleMsgQueue never waits and is polled.
#pragma once

#include "framecore/base/WElementAllocator.h"
#include "framecore/base/WLock.h"
#include "framecore/base/WSemaphore.h"

#include <atomic>
#include <cstdint>

namespace WBASELIB {

// The ring behind both queues: up to capacity element pointers, oldest first. Not locked;
// the queue that owns it is.
template <typename T>
class WPtrRing {
public:
    explicit WPtrRing(uint32_t capacity)
        : m_capacity(capacity), m_slots(new T*[static_cast<size_t>(capacity) + 1]()) {}
    ~WPtrRing() { delete[] m_slots; }
    WPtrRing(const WPtrRing&) = delete;
    WPtrRing& operator=(const WPtrRing&) = delete;

    // False when full.
    bool Push(T* element) {
        if (m_count >= m_capacity) return false;
        m_slots[m_write] = element;
        m_write = Next(m_write);
        ++m_count;
        return true;
    }
    // The oldest element; null when empty.
    T* Pop() {
        if (m_count == 0) return nullptr;
        T* e = m_slots[m_read];
        m_read = Next(m_read);
        --m_count;
        return e;
    }
    uint32_t Count() const { return m_count; }
    uint32_t Capacity() const { return m_capacity; }

private:
    uint32_t Next(uint32_t i) const { return i >= m_capacity ? 0 : i + 1; }

    uint32_t m_capacity;
    uint32_t m_count = 0;
    T** m_slots;
    uint32_t m_read = 0;
    uint32_t m_write = 0;
};

template <typename T>
class WMsgQueue {
public:
    explicit WMsgQueue(uint32_t capacity) : m_ring(capacity), m_sem(0, static_cast<int32_t>(capacity)) {}

    // Stops the queue and hands every element still queued back to the pool, when one is set.
    virtual ~WMsgQueue() {
        m_stop.store(true);
        WAutoLock guard(&m_lock);
        while (m_ring.Count() > 0) {
            T* e = m_ring.Pop();
            if (m_pool) m_pool->Free(e);
        }
    }
    WMsgQueue(const WMsgQueue&) = delete;
    WMsgQueue& operator=(const WMsgQueue&) = delete;

    // The pool to which the destructor returns elements still queued.
    void SetAllocator(WElementAllocator<T>* pool) { m_pool = pool; }

    // False when stopped or full (the caller keeps the element); never blocks.
    bool PushMsg(T* element, int32_t* countOut = nullptr) {
        if (m_stop.load(std::memory_order_acquire)) return false;
        {
            WAutoLock guard(&m_lock);
            if (!m_ring.Push(element)) return false;
            if (countOut) *countOut = static_cast<int32_t>(m_ring.Count());
        }
        m_sem.ReleaseSemaphore(1);
        return true;
    }

    // The oldest element, waiting up to timeoutMs (0xFFFFFFFF = without limit, 0 = only
    // look); null on time-out or when the queue is stopped.
    T* PopMsg(uint32_t timeoutMs, int32_t* remainingOut = nullptr) {
        if (m_stop.load(std::memory_order_acquire)) return nullptr;
        if (m_sem.WaitSemaphore(timeoutMs) != 0) return nullptr;
        return Take(remainingOut);
    }
    // The same with the time-out counted from startTick (a GetTickCount reading): waits until
    // that deadline, however late the call comes.
    T* PopMsgFrom(uint32_t startTick, uint32_t timeoutMs, int32_t* remainingOut = nullptr) {
        if (m_stop.load(std::memory_order_acquire)) return nullptr;
        if (m_sem.WaitSemaphoreFrom(startTick, timeoutMs) != 0) return nullptr;
        return Take(remainingOut);
    }

    uint32_t GetCapacity() const { return m_ring.Capacity(); }

private:
    // After a count was taken: the oldest element.
    T* Take(int32_t* remainingOut) {
        if (m_stop.load(std::memory_order_acquire)) return nullptr;
        WAutoLock guard(&m_lock);
        if (m_ring.Count() == 0) return nullptr;
        T* e = m_ring.Pop();
        if (remainingOut) *remainingOut = static_cast<int32_t>(m_ring.Count());
        return e;
    }

    std::atomic<bool> m_stop{false};
    WPtrRing<T> m_ring;
    WSemaphore m_sem;
    WLock m_lock;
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
        if (m_ring.Count() == 0) return nullptr;
        T* e = m_ring.Pop();
        if (remainingOut) *remainingOut = m_ring.Count();
        return e;
    }

private:
    std::atomic<bool> m_stop{false};
    WLock m_lock;
    WPtrRing<T> m_ring;
};

}  // namespace WBASELIB
