// The members of WBufferPool. Included only by the allocators that instantiate the pool.
#pragma once

#include <map>
#include <mutex>
#include <new>

#include "framecore/base/WBufferPool.h"

namespace WBASELIB {

// The pools alive in the process, by address, with their generation: a thread's cache gives
// buffers back only to a pool still listed with the generation it took them from. Never
// destroyed, so that pools and thread caches torn down at exit still find it.
struct WPoolRegistry {
    std::mutex lock;
    std::map<const void*, uint64_t> live;
    uint64_t next = 0;
};
inline WPoolRegistry& PoolRegistry() {
    static WPoolRegistry* registry = new WPoolRegistry;
    return *registry;
}

template <class Buffer, class Owner>
WBufferPool<Buffer, Owner>::~WBufferPool() {
    Clear();
}

// What a thread keeps of one pool in its cache. A class keeps up to 2 MB (between 2 and 64
// buffers), so that a burst of 32 frames of 64 KB or 64 receive buffers of 8 KB taken and given
// back by one thread stays with that thread: no class lock, and the buffers stay in the cache
// of the core that cleared them. Classes above 1 MB are not cached. Classes of 4 KB and more
// together keep at most 4 MB (the smaller ones at most 64 buffers each, about 256 KB in all),
// so a thread holds at most about 4.3 MB of each of the kCachedPools pools it keeps a cache
// for, and gives them back when it ends or moves on to other pools.
constexpr uint32_t kPoolCacheClassBytes = 2u << 20;
constexpr uint32_t kPoolCacheLargestClass = 1u << 20;
constexpr uint32_t kPoolCacheCheckedClass = 4096;  // from here on a class counts against the total
constexpr uint64_t kPoolCacheLargeBytes = 4u << 20;

template <class Buffer, class Owner>
uint32_t WBufferPool<Buffer, Owner>::CacheLimit(uint32_t classSize) {
    if (classSize > kPoolCacheLargestClass) return 0;
    uint32_t n = classSize == 0 ? 64 : kPoolCacheClassBytes / classSize;
    return n < 2 ? 2 : (n > 64 ? 64 : n);
}

template <class Buffer, class Owner>
void WBufferPool<Buffer, Owner>::Register() {
    WPoolRegistry& r = PoolRegistry();
    std::lock_guard<std::mutex> g(r.lock);
    const uint64_t generation = ++r.next;
    r.live[this] = generation;
    m_generation.store(generation, std::memory_order_release);
}

template <class Buffer, class Owner>
void WBufferPool<Buffer, Owner>::Unregister() {
    WPoolRegistry& r = PoolRegistry();
    std::lock_guard<std::mutex> g(r.lock);
    r.live.erase(this);
    m_generation.store(0, std::memory_order_release);
}

template <class Buffer, class Owner>
typename WBufferPool<Buffer, Owner>::ThreadCache& WBufferPool<Buffer, Owner>::LocalCache() {
    static thread_local ThreadCache cache;
    return cache;
}

template <class Buffer, class Owner>
bool& WBufferPool<Buffer, Owner>::CacheGone() {
    static thread_local bool gone = false;   // no destructor: valid until the thread is gone
    return gone;
}

template <class Buffer, class Owner>
WBufferPool<Buffer, Owner>::ThreadCache::~ThreadCache() {
    CacheGone() = true;
    for (CacheEntry& e : entries) ReturnEntry(&e);
}

template <class Buffer, class Owner>
void WBufferPool<Buffer, Owner>::ReturnEntry(CacheEntry* e) {
    if (!e->pool) return;
    {
        WPoolRegistry& r = PoolRegistry();
        std::lock_guard<std::mutex> g(r.lock);
        auto it = r.live.find(e->pool);
        if (it != r.live.end() && it->second == e->generation && e->pool->m_classes) {
            const uint32_t classes = e->pool->m_layout.classCount;
            for (uint32_t i = 0; i < kCachedClasses && i < classes; ++i)
                if (e->count[i] > 0) e->pool->Spill(e, i, e->count[i]);
        }
    }
    *e = CacheEntry{};
}

template <class Buffer, class Owner>
typename WBufferPool<Buffer, Owner>::CacheEntry* WBufferPool<Buffer, Owner>::LocalEntry() {
    const uint64_t generation = m_generation.load(std::memory_order_acquire);
    if (generation == 0 || CacheGone()) return nullptr;
    ThreadCache& cache = LocalCache();
    for (CacheEntry& e : cache.entries)
        if (e.pool == this && e.generation == generation) return &e;
    // A new one in the last place: the others move down, the last one goes back to its pool.
    ReturnEntry(&cache.entries[kCachedPools - 1]);
    for (uint32_t i = kCachedPools - 1; i > 0; --i) cache.entries[i] = cache.entries[i - 1];
    cache.entries[0] = CacheEntry{};
    cache.entries[0].pool = this;
    cache.entries[0].generation = generation;
    return &cache.entries[0];
}

template <class Buffer, class Owner>
void WBufferPool<Buffer, Owner>::Spill(CacheEntry* e, uint32_t index, uint32_t count) {
    SizeClass& c = m_classes[index];
    WAutoLock guard(&c.lock);
    uint32_t moved = 0;
    while (moved < count && e->head[index]) {
        Buffer* b = e->head[index];
        e->head[index] = b->m_pNext;
        b->m_pNext = c.head;
        c.head = b;
        ++moved;
    }
    e->count[index] -= moved;
    if (c.size >= kPoolCacheCheckedClass) e->largeBytes -= uint64_t{moved} * c.size;
}

template <class Buffer, class Owner>
bool WBufferPool<Buffer, Owner>::Init(uint32_t minimum, uint32_t maximum, uint32_t batch) {
    Clear();
    WPoolLayout layout;
    if (batch == 0 || !layout.Compute(minimum, maximum)) return false;
    m_layout = layout;
    m_dwMaxSize = maximum;
    m_dwBatch = batch;
    m_classes.reset(new SizeClass[layout.classCount]);
    for (uint32_t i = 0; i < layout.classCount; ++i) m_classes[i].size = layout.ClassSize(i);
    for (uint32_t i = 0; i < kCachedClasses; ++i)
        m_cacheLimit[i] = i < layout.classCount ? CacheLimit(layout.ClassSize(i)) : 0;
    Register();
    return true;
}

template <class Buffer, class Owner>
int32_t WBufferPool<Buffer, Owner>::ClassFor(uint32_t size) const {
    return m_classes ? m_layout.ClassFor(size) : -1;
}

template <class Buffer, class Owner>
bool WBufferPool<Buffer, Owner>::CarveLocked(uint32_t index, uint32_t count) {
    SizeClass& c = m_classes[index];
    size_t bytes = size_t{count} * c.size;
    uint8_t* block = new (std::nothrow) uint8_t[bytes];
    if (!block) return false;
    Buffer* buffers = new (std::nothrow) Buffer[count];
    if (!buffers) {
        delete[] block;
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        buffers[i].m_pBuffer = block + size_t{i} * c.size;
        buffers[i].m_dwBufSize = c.size;
        buffers[i].m_pAllocator = m_owner;
    }
    {
        WAutoLock book(&m_bookLock);
        m_blocks.push_back(block);
        m_bufferArrays.push_back(buffers);
        ++m_dwBatches;
        m_qwCarved += bytes;
        m_dwBuffers += count;
    }
    for (uint32_t i = 0; i < count; ++i) {
        buffers[i].m_pNext = c.head;
        c.head = &buffers[i];
    }
    return true;
}

template <class Buffer, class Owner>
bool WBufferPool<Buffer, Owner>::Carve(uint32_t size, uint32_t count) {
    int32_t index = ClassFor(size);
    if (index < 0 || count == 0) return false;
    WAutoLock guard(&m_classes[index].lock);
    return CarveLocked(static_cast<uint32_t>(index), count);
}

template <class Buffer, class Owner>
Buffer* WBufferPool<Buffer, Owner>::Take(uint32_t index, uint32_t growBy) {
    SizeClass& c = m_classes[index];
    CacheEntry* e = index < kCachedClasses && m_cacheLimit[index] > 0 ? LocalEntry() : nullptr;
    if (!e) {
        WAutoLock guard(&c.lock);
        if (!c.head && !CarveLocked(index, growBy)) return nullptr;
        Buffer* b = c.head;
        c.head = b->m_pNext;
        b->m_pNext = nullptr;
        return b;
    }
    if (!e->head[index]) {
        // Refill half the cache from the shared class, carving one batch when it is empty.
        WAutoLock guard(&c.lock);
        if (!c.head && !CarveLocked(index, growBy)) return nullptr;
        uint32_t moved = 0;
        for (uint32_t n = (m_cacheLimit[index] + 1) / 2; n > 0 && c.head; --n) {
            Buffer* b = c.head;
            c.head = b->m_pNext;
            b->m_pNext = e->head[index];
            e->head[index] = b;
            ++moved;
        }
        e->count[index] += moved;
        if (c.size >= kPoolCacheCheckedClass) e->largeBytes += uint64_t{moved} * c.size;
    }
    Buffer* b = e->head[index];
    e->head[index] = b->m_pNext;
    --e->count[index];
    if (c.size >= kPoolCacheCheckedClass) e->largeBytes -= c.size;
    b->m_pNext = nullptr;
    return b;
}

template <class Buffer, class Owner>
bool WBufferPool<Buffer, Owner>::Put(Buffer* buffer, void (*onPut)(Buffer*)) {
    if (!buffer || buffer->m_pAllocator != m_owner || !m_classes) return false;
    int32_t index = m_layout.ClassFor(buffer->m_dwBufSize);
    if (index < 0 || m_classes[index].size != buffer->m_dwBufSize) return false;
    SizeClass& c = m_classes[index];
    const uint32_t limit = static_cast<uint32_t>(index) < kCachedClasses ? m_cacheLimit[index] : 0;
    CacheEntry* e = limit > 0 ? LocalEntry() : nullptr;
    if (!e) {
        WAutoLock guard(&c.lock);
        buffer->m_pNext = c.head;
        c.head = buffer;
        if (onPut) onPut(buffer);
        return true;
    }
    // Only this thread sees its cache: the buffer is ready before anyone else can take it.
    if (onPut) onPut(buffer);
    buffer->m_pNext = e->head[index];
    e->head[index] = buffer;
    const bool large = c.size >= kPoolCacheCheckedClass;
    if (large) e->largeBytes += c.size;
    if (++e->count[index] > limit) {
        Spill(e, static_cast<uint32_t>(index), e->count[index] - limit / 2);
    } else if (large && e->largeBytes > kPoolCacheLargeBytes) {
        // Over the total of the large classes: this class gives back until the total is half
        // of it (or it is empty; the others were within the total at their last give-back).
        const uint64_t over = e->largeBytes - kPoolCacheLargeBytes / 2;
        Spill(e, static_cast<uint32_t>(index), static_cast<uint32_t>((over + c.size - 1) / c.size));
    }
    return true;
}

template <class Buffer, class Owner>
void WBufferPool<Buffer, Owner>::Clear() {
    // Thread caches holding buffers of this generation drop them from now on.
    Unregister();
    WAutoLock book(&m_bookLock);
    m_classes.reset();
    m_layout.classCount = 0;
    for (Buffer* a : m_bufferArrays) delete[] a;
    for (uint8_t* b : m_blocks) delete[] b;
    m_bufferArrays.clear();
    m_blocks.clear();
    m_dwBatches = 0;
    m_qwCarved = 0;
    m_dwBuffers = 0;
}

template <class Buffer, class Owner>
uint32_t WBufferPool<Buffer, Owner>::Batches() const {
    WAutoLock book(&m_bookLock);
    return m_dwBatches;
}

template <class Buffer, class Owner>
uint64_t WBufferPool<Buffer, Owner>::CarvedBytes() const {
    WAutoLock book(&m_bookLock);
    return m_qwCarved;
}

template <class Buffer, class Owner>
uint32_t WBufferPool<Buffer, Owner>::BufferCount() const {
    WAutoLock book(&m_bookLock);
    return m_dwBuffers;
}

}  // namespace WBASELIB
