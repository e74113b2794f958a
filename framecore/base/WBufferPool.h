// The size-class pool behind WMemoryAllocator (WBuffer) and the framework's CMemoryAllocator
// (CWBuffer): classes laid out by WPoolLayout, each a locked free list that grows by batches
// of buffers carved from one block, and the bookkeeping of what was carved. Blocks and
// buffers are only freed by Clear. Only the declaration lives here; the two allocators
// instantiate the members from WBufferPoolImpl.h.
//
// In front of the shared classes every thread keeps a small cache per class (a few pools at
// a time): Take and Put work on it without a lock, and move buffers to or from the shared
// class in groups, under one lock, when it runs empty or full. A buffer in a thread's cache
// is free but only that thread takes it. A thread's cache goes back to its pools when the
// thread ends or uses more pools than it keeps; a pool cleared or destroyed meanwhile is
// known by its generation and skipped (its buffers are gone with it). Once a thread's cache
// went back at its end, the thread takes and gives back through the shared classes.
//
// Locks, in order: the registry of live pools (process-wide), a class lock, the bookkeeping
// lock. The thread caches themselves take none.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "framecore/base/WLock.h"

namespace WBASELIB {

// The size classes of a pool set up with (minimum, maximum): unit = the largest power of
// two not above the minimum (1 for 0 or 1), class i holds buffers of unit << i bytes, and
// there are just enough classes for the maximum.
struct WPoolLayout {
    uint32_t unit = 256;
    uint32_t shift = 8;
    uint32_t classCount = 0;

    // False (and the layout unchanged) when maximum is 0 or the largest class would pass 2 GB.
    bool Compute(uint32_t minimum, uint32_t maximum);
    uint32_t ClassSize(uint32_t index) const { return unit << index; }
    // The smallest class whose buffers hold size bytes; -1 when none does.
    int32_t ClassFor(uint32_t size) const {
        const uint64_t units = (uint64_t{size} + unit - 1) >> shift;
        const uint32_t k = units <= 1 ? 0 : 64 - static_cast<uint32_t>(__builtin_clzll(units - 1));
        return k < classCount ? static_cast<int32_t>(k) : -1;
    }
};

// Buffer needs the members m_pBuffer, m_dwBufSize, m_pNext (Buffer*) and m_pAllocator
// (Owner*); the pool fills them when it carves a batch.
template <class Buffer, class Owner>
class WBufferPool {
public:
    explicit WBufferPool(Owner* owner) : m_owner(owner) {}
    ~WBufferPool();
    WBufferPool(const WBufferPool&) = delete;
    WBufferPool& operator=(const WBufferPool&) = delete;

    // Clears, then builds the classes for (minimum, maximum) growing by batch buffers.
    // False when maximum or batch is 0 or the classes would pass 2 GB.
    bool Init(uint32_t minimum, uint32_t maximum, uint32_t batch);
    bool Ready() const { return m_classes != nullptr; }
    // The class that holds size bytes; -1 when none does or the pool is not set up.
    int32_t ClassFor(uint32_t size) const;
    // The head of class index, after carving growBy buffers into it when it is empty;
    // null when memory runs out.
    Buffer* Take(uint32_t index, uint32_t growBy);
    // Adds count buffers to the class that fits size; false when none fits.
    bool Carve(uint32_t size, uint32_t count);
    // Pushes a buffer of this pool back at the head of its class (in the calling thread's
    // cache) and then, before any other thread can take it, calls onPut (when set). False,
    // buffer untouched, for a foreign buffer.
    bool Put(Buffer* buffer, void (*onPut)(Buffer*) = nullptr);
    // Frees every buffer and block; buffers still held become invalid (shutdown only).
    void Clear();

    const WPoolLayout& Layout() const { return m_layout; }
    uint32_t MaxSize() const { return m_dwMaxSize; }
    uint32_t BatchCount() const { return m_dwBatch; }
    uint32_t Batches() const;
    uint64_t CarvedBytes() const;
    uint32_t BufferCount() const;

    // Buffers a thread keeps at most in its cache of a class of classSize bytes.
    static uint32_t CacheLimit(uint32_t classSize);

private:
    struct SizeClass {
        WLock lock;
        Buffer* head = nullptr;
        uint32_t size = 0;
    };
    static constexpr uint32_t kCachedClasses = 24;  // classes above are not cached
    static constexpr uint32_t kCachedPools = 4;     // pools a thread keeps a cache for
    struct CacheEntry {
        WBufferPool* pool = nullptr;
        uint64_t generation = 0;
        uint64_t largeBytes = 0;  // bytes held in classes of kPoolCacheCheckedClass and above
        Buffer* head[kCachedClasses] = {};
        uint32_t count[kCachedClasses] = {};
    };
    struct ThreadCache {
        CacheEntry entries[kCachedPools];
        ~ThreadCache();
    };
    static ThreadCache& LocalCache();
    // True on a thread once its cache went back at its end: what it takes or gives back from then
    // on (in other thread-local objects' destructors) goes to the shared classes.
    static bool& CacheGone();
    // The calling thread's cache of this pool, made (evicting the oldest) when there is none.
    CacheEntry* LocalEntry();
    // Gives every buffer of an entry back to its pool when that is still live; empties it.
    static void ReturnEntry(CacheEntry* e);
    // Moves up to count buffers from the cache to the shared class (under its lock).
    void Spill(CacheEntry* e, uint32_t index, uint32_t count);
    bool CarveLocked(uint32_t index, uint32_t count);
    void Register();
    void Unregister();

    std::atomic<uint64_t> m_generation{0};

    Owner* m_owner;
    WPoolLayout m_layout;
    uint32_t m_dwMaxSize = 0x40000;
    uint32_t m_dwBatch = 10;
    std::unique_ptr<SizeClass[]> m_classes;
    uint32_t m_cacheLimit[kCachedClasses] = {};  // CacheLimit of each class; 0: not cached
    mutable WLock m_bookLock;
    std::vector<Buffer*> m_bufferArrays;
    std::vector<uint8_t*> m_blocks;
    uint32_t m_dwBatches = 0;
    uint64_t m_qwCarved = 0;
    uint32_t m_dwBuffers = 0;
};

}  // namespace WBASELIB
