// A fixed set of buffers passed between a producer and a consumer: every element starts on the
// free list; a producer takes a free element, fills it and puts it on the data list; a consumer
// takes the oldest filled element and gives it back to the free list.
//
// T is WFlexBuffer or a class derived from it, made with T(element size). The pool makes all
// elements at construction and owns them for its whole life.
//
// Locks: each list has its own lock (m_freeLock, m_dataLock) and counting semaphore; the two
// locks are never held together, and no lock is held while a semaphore is waited on. Waits
// run on the drivable clock (WSemaphore). Stop ends every wait at once: a waiter that wakes
// into a stopped pool passes the wake-up on to the next one and returns null.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <new>
#include <vector>

#include "framecore/base/WLock.h"
#include "framecore/base/WSemaphore.h"
#include "framecore/base/WTime.h"

namespace WBASELIB {

template <class T>
class WPoolTemplate {
public:
    // count elements of elementSize bytes each, all free. An element whose bytes could not be
    // had is still made, with no bytes (its GetPtr(n) tries again).
    WPoolTemplate(uint32_t count, uint32_t elementSize)
        : m_freeSem(static_cast<int32_t>(count), MaxCount(count)), m_dataSem(0, MaxCount(count)) {
        m_all.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            m_all.emplace_back(new T(elementSize));
            m_free.push_back(m_all.back().get());
        }
    }
    virtual ~WPoolTemplate() { Destroy(); }
    WPoolTemplate(const WPoolTemplate&) = delete;
    WPoolTemplate& operator=(const WPoolTemplate&) = delete;

    // A free element, waiting up to timeoutMs (0 only looks, 0xFFFFFFFF waits without limit);
    // null when none comes in time or the pool is stopped.
    T* GetFreeElement(uint32_t timeoutMs) { return Take(m_freeSem, m_freeLock, m_free, timeoutMs); }
    // The oldest filled element, waiting as GetFreeElement does.
    T* GetDataElement(uint32_t timeoutMs) { return Take(m_dataSem, m_dataLock, m_data, timeoutMs); }
    // Appends a filled element to the data list. Ignored for null and after Destroy.
    void PutDataElement(T* element) { Put(m_dataSem, m_dataLock, m_data, element); }
    // Gives an element back to the free list. Ignored for null and after Destroy.
    void PutFreeElement(T* element) { Put(m_freeSem, m_freeLock, m_free, element); }

    // Moves up to n filled elements back to the free list, from the head of the data list
    // (mode 0, the oldest) or its tail (mode 1, the newest), without waiting; stops early when
    // the pool is stopped. Returns how many were moved.
    uint32_t DropDataElements(uint32_t n, int mode) {
        uint32_t moved = 0;
        while (moved < n && !m_stop.load(std::memory_order_acquire)) {
            if (m_dataSem.WaitSemaphore(0) != 0) break;
            T* element = nullptr;
            {
                WAutoLock guard(&m_dataLock);
                // The count taken may be Stop's wake-up of a waiting consumer: pass it on.
                if (m_data.empty() || m_stop.load(std::memory_order_acquire)) {
                    m_dataSem.ReleaseSemaphore(1);
                    break;
                }
                if (mode == 1) {
                    element = m_data.back();
                    m_data.pop_back();
                } else {
                    element = m_data.front();
                    m_data.pop_front();
                }
            }
            Put(m_freeSem, m_freeLock, m_free, element);
            ++moved;
        }
        return moved;
    }

    uint32_t GetDataCount() {
        WAutoLock guard(&m_dataLock);
        return static_cast<uint32_t>(m_data.size());
    }
    uint32_t GetFreeCount() {
        WAutoLock guard(&m_freeLock);
        return static_cast<uint32_t>(m_free.size());
    }
    uint32_t GetElementCount() const { return static_cast<uint32_t>(m_all.size()); }
    // Threads inside a take (waiting or about to), for diagnostics.
    int32_t GetTakesUnderWay() const { return m_inside.load(std::memory_order_acquire); }

    // Ends every wait now and later: takes return null from here on. Puts still work, so an
    // element in use can go back.
    void Stop() {
        if (m_stop.exchange(true, std::memory_order_acq_rel)) return;
        m_freeSem.ReleaseSemaphore(1);
        m_dataSem.ReleaseSemaphore(1);
    }
    bool IsStopped() const { return m_stop.load(std::memory_order_acquire); }

    // Stops the pool, waits until no thread is inside a take, and frees every element, also
    // those still handed out: whoever holds one stops using it first.
    void Destroy() {
        Stop();
        while (m_inside.load(std::memory_order_acquire) > 0) Sleep(1);
        m_destroyed.store(true, std::memory_order_release);
        {
            WAutoLock guard(&m_freeLock);
            m_free.clear();
        }
        {
            WAutoLock guard(&m_dataLock);
            m_data.clear();
        }
        m_all.clear();
    }

private:
    // A semaphore counts the elements of its list and has room for one count more: the wake-up
    // Stop gives, also to a waiter on a full or an element-less pool.
    static int32_t MaxCount(uint32_t count) {
        return static_cast<int32_t>(std::min<uint64_t>(uint64_t(count) + 1, INT32_MAX));
    }

    T* Take(WSemaphore& sem, WLock& lock, std::deque<T*>& list, uint32_t timeoutMs) {
        m_inside.fetch_add(1, std::memory_order_acq_rel);
        T* element = nullptr;
        if (!m_stop.load(std::memory_order_acquire) && sem.WaitSemaphore(timeoutMs) == 0) {
            if (m_stop.load(std::memory_order_acquire)) {
                sem.ReleaseSemaphore(1);  // wakes the next waiter, which finds the pool stopped too
            } else {
                WAutoLock guard(&lock);
                if (!list.empty()) {
                    element = list.front();
                    list.pop_front();
                }
            }
        }
        m_inside.fetch_sub(1, std::memory_order_acq_rel);
        return element;
    }
    void Put(WSemaphore& sem, WLock& lock, std::deque<T*>& list, T* element) {
        if (element == nullptr) return;
        {
            WAutoLock guard(&lock);
            if (m_destroyed.load(std::memory_order_acquire)) return;
            list.push_back(element);
        }
        sem.ReleaseSemaphore(1);
    }

    std::atomic<bool> m_stop{false};
    std::atomic<int32_t> m_inside{0};
    std::atomic<bool> m_destroyed{false};  // set before the lists are emptied, read under their locks
    std::vector<std::unique_ptr<T>> m_all;
    WLock m_freeLock;
    std::deque<T*> m_free;
    WSemaphore m_freeSem;
    WLock m_dataLock;
    std::deque<T*> m_data;
    WSemaphore m_dataSem;
};

}  // namespace WBASELIB
