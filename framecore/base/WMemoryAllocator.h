// Pools of reference-counted buffers in power-of-two size classes. A class grows by whole
// batches of buffers carved from one block; a buffer goes back to its class when its last
// reference is released, and blocks are only freed by Clear. Packets therefore cost no
// allocation once the pools are warm.
#pragma once

#include <atomic>
#include <cstdint>

#include "framecore/base/WBufferPool.h"

namespace WBASELIB {

class WMemoryAllocator;

// A pooled buffer. The count is 1 while the buffer sits in its pool and while one owner
// holds it; Release of the last owner hands it back.
class WBuffer {
public:
    WBuffer() = default;
    virtual ~WBuffer() = default;
    WBuffer(const WBuffer&) = delete;
    WBuffer& operator=(const WBuffer&) = delete;

    // Drops one reference; the last one clears the data length and m_qwPos and gives the
    // buffer back to its pool. Returns the new count.
    virtual int32_t Release();
    virtual int32_t AddRef();

    uint8_t* GetBuffer() const { return m_pBuffer; }
    uint32_t GetBufferSize() const { return m_dwBufSize; }
    uint32_t GetDataLen() const { return m_dwDataLen; }
    // False (length unchanged) when len is above the capacity.
    bool SetDataLen(uint32_t len);
    // Copies len bytes to the start; false (buffer unchanged) when they do not fit.
    bool SetData(const void* src, uint32_t len);
    // Copies len bytes behind the current data; false (buffer unchanged) when they do not fit.
    bool AppendData(const void* src, uint32_t len);

    std::atomic<int32_t> m_nRef{1};
    uint64_t m_qwReserved[2] = {0, 0};  // zeroed at creation, otherwise untouched by the pool
    uint8_t* m_pBuffer = nullptr;
    uint32_t m_dwBufSize = 0;
    uint32_t m_dwDataLen = 0;
    uint64_t m_qwPos = 0;              // free for the owner (e.g. a send position); cleared on release
    WBuffer* m_pNext = nullptr;        // free-list link; free for the owner while it holds the buffer
    WMemoryAllocator* m_pAllocator = nullptr;
};

class WMemoryAllocator {
public:
    WMemoryAllocator();
    virtual ~WMemoryAllocator();
    WMemoryAllocator(const WMemoryAllocator&) = delete;
    WMemoryAllocator& operator=(const WMemoryAllocator&) = delete;

    // Clears the pool, then builds the classes for (minimum, maximum) growing by batch
    // buffers at a time. False when maximum or batch is 0 or the classes would pass 2 GB.
    bool Init2(uint32_t minimum, uint32_t maximum, uint32_t batch);
    // A buffer of at least size bytes with a count of 1 and its old contents; null when the
    // size is above the maximum, no class fits or memory runs out.
    WBuffer* Alloc(uint32_t size);
    // Puts a buffer back at the head of its class and restores its count to 1.
    void Free(WBuffer* buffer);
    // Adds count buffers to the class that fits size; false when none fits.
    bool BatchAlloc(uint32_t size, uint32_t count);
    // Frees every buffer and block. Buffers still held become invalid: shutdown only.
    void Clear();

    uint32_t GetUnit() const { return m_pool.Layout().unit; }
    uint32_t GetShift() const { return m_pool.Layout().shift; }
    uint32_t GetMaxSize() const { return m_pool.MaxSize(); }
    uint32_t GetBatchCount() const { return m_pool.BatchCount(); }
    uint32_t GetClassCount() const { return m_pool.Layout().classCount; }
    uint32_t GetClassSize(uint32_t index) const {
        return index < GetClassCount() ? m_pool.Layout().ClassSize(index) : 0;
    }
    uint32_t GetBatches() const { return m_pool.Batches(); }
    uint64_t GetCarvedBytes() const { return m_pool.CarvedBytes(); }
    uint32_t GetBufferCount() const { return m_pool.BufferCount(); }

private:
    WBufferPool<WBuffer, WMemoryAllocator> m_pool{this};
};

// Instantiated once, in WMemoryAllocator.cpp.
extern template class WBufferPool<WBuffer, WMemoryAllocator>;

}  // namespace WBASELIB

// The platform allocator behind a C interface.
extern "C" {
void* QvtMalloc(size_t size);
// Frees a non-null pointer; always returns null.
void* QvtFree(void* p);
// Copies len bytes when both pointers are set; returns dst.
void* QvtMemCpy(void* dst, const void* src, size_t len);
// Length of a non-null text; 0 for null.
size_t QvtStrLen(const char* text);
}
