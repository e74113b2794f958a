// Byte buffers reused by capacity. A ZbBytesObject holds a byte array, its capacity, a data
// length and a reference count; a ZbBytesObjectPool owns every buffer it ever made, in a list
// sorted by ascending capacity, and hands out an unused one (count 0) that is big enough before
// it makes a new one. Releasing a buffer only lowers its count: it stays in the pool for reuse,
// so steady traffic allocates nothing once the pool has a buffer of each size it needs.
//
// T is a record every buffer carries besides its bytes (ZbVoidClass: none).
//
// Locks: the pool has one lock, over its list and over taking a buffer; a buffer's count is an
// atomic, changed by its holders without the pool's lock. Taking moves a count from 0 to 1 only
// under the pool's lock, so two takers never get the same buffer.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "framecore/base/WElementAllocator.h"
#include "framecore/base/WLock.h"

namespace zbutil {

struct ZbVoidClass {};

template <class T>
class ZbBytesObjectPool;

template <class T>
class ZbBytesObject : public T {
public:
    ZbBytesObject() = default;
    ZbBytesObject(const ZbBytesObject&) = delete;
    ZbBytesObject& operator=(const ZbBytesObject&) = delete;

    uint8_t* GetData() { return m_bytes.get(); }
    uint32_t GetCapacity() const { return m_capacity; }
    uint32_t GetDataLen() const { return m_length; }
    // False, length unchanged, above the capacity.
    bool SetDataLen(uint32_t length) {
        if (length > m_capacity) return false;
        m_length = length;
        return true;
    }
    uint32_t GetRefCount() const { return m_refs.load(std::memory_order_acquire); }
    void AddRef() { m_refs.fetch_add(1, std::memory_order_acq_rel); }
    // Lowers the count; the buffer stays in its pool and is free again at 0. A release of an
    // unused buffer changes nothing.
    void Release() {
        uint32_t refs = m_refs.load(std::memory_order_acquire);
        while (refs > 0 && !m_refs.compare_exchange_weak(refs, refs - 1, std::memory_order_acq_rel)) {
        }
    }

private:
    friend class ZbBytesObjectPool<T>;
    std::unique_ptr<uint8_t[]> m_bytes;
    uint32_t m_capacity = 0;
    uint32_t m_length = 0;
    std::atomic<uint32_t> m_refs{0};
};

template <class T>
class ZbBytesObjectPool {
public:
    using Object = ZbBytesObject<T>;

    ZbBytesObjectPool() = default;
    ZbBytesObjectPool(const ZbBytesObjectPool&) = delete;
    ZbBytesObjectPool& operator=(const ZbBytesObjectPool&) = delete;
    // Deletes every buffer, also those still held.
    ~ZbBytesObjectPool() = default;

    // A buffer of at least size bytes with its count raised to 1 and a data length of 0: the
    // unused buffer of the smallest such capacity (the first of equal ones), else a new one of
    // size rounded up to a multiple of 64. Null when memory runs out.
    Object* Alloc(uint32_t size) {
        WBASELIB::WAutoLock guard(&m_lock);
        auto it = std::lower_bound(m_sorted.begin(), m_sorted.end(), size,
                                   [](const Object* o, uint32_t n) { return o->m_capacity < n; });
        for (; it != m_sorted.end(); ++it) {
            uint32_t unused = 0;
            if ((*it)->m_refs.compare_exchange_strong(unused, 1, std::memory_order_acq_rel)) {
                (*it)->m_length = 0;
                return *it;
            }
        }
        const uint64_t rounded = (uint64_t(size) + 63) / 64 * 64;
        if (rounded > UINT32_MAX) return nullptr;
        const uint32_t capacity = static_cast<uint32_t>(rounded);
        std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[capacity == 0 ? 1 : capacity]);
        if (!bytes) return nullptr;
        Object* object = m_objects.Alloc();
        if (object == nullptr) return nullptr;
        auto at = std::upper_bound(m_sorted.begin(), m_sorted.end(), capacity,
                                   [](uint32_t n, const Object* o) { return n < o->m_capacity; });
        try {
            m_sorted.insert(at, object);
        } catch (const std::bad_alloc&) {
            m_objects.Free(object);
            return nullptr;
        }
        object->m_bytes = std::move(bytes);
        object->m_capacity = capacity;
        object->m_length = 0;
        object->m_refs.store(1, std::memory_order_release);
        return object;
    }

    // Buffers made so far.
    uint32_t GetCount() {
        WBASELIB::WAutoLock guard(&m_lock);
        return static_cast<uint32_t>(m_sorted.size());
    }
    // The capacities of all buffers, in list order.
    std::vector<uint32_t> GetCapacities() {
        WBASELIB::WAutoLock guard(&m_lock);
        std::vector<uint32_t> capacities;
        for (const Object* o : m_sorted) capacities.push_back(o->m_capacity);
        return capacities;
    }

private:
    WBASELIB::WLock m_lock;
    // The buffer records, made ten at a time; their bytes go with them.
    WBASELIB::WElementAllocator<Object> m_objects{10};
    std::vector<Object*> m_sorted;
};

}  // namespace zbutil
