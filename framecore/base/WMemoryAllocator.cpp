#include "framecore/base/WMemoryAllocator.h"

#include <cstdlib>
#include <cstring>

#include "framecore/base/WBufferPoolImpl.h"

namespace WBASELIB {

bool WPoolLayout::Compute(uint32_t minimum, uint32_t maximum) {
    if (maximum == 0) return false;
    uint32_t newShift = 0;
    while (newShift < 31 && (uint64_t{1} << (newShift + 1)) <= minimum) ++newShift;
    uint64_t newUnit = uint64_t{1} << newShift;
    uint64_t units = (uint64_t{maximum} + newUnit - 1) / newUnit;
    // Classes up to and including the first power of two that reaches the units.
    uint32_t count = 1;
    while ((uint64_t{1} << (count - 1)) < units) ++count;
    if ((newUnit << (count - 1)) > 0x80000000ull) return false;
    unit = static_cast<uint32_t>(newUnit);
    shift = newShift;
    classCount = count;
    return true;
}

int32_t WBuffer::AddRef() { return m_nRef.fetch_add(1, std::memory_order_relaxed) + 1; }

int32_t WBuffer::Release() {
    // A read-modify-write even for a sole holder: of two releases racing over a buffer held
    // once, only one sees itself as the last.
    int32_t was = m_nRef.fetch_sub(1, std::memory_order_acq_rel);
    if (was != 1) return was - 1;
    m_dwDataLen = 0;
    m_qwPos = 0;
    if (m_pAllocator)
        m_pAllocator->Free(this);
    else
        m_nRef.store(1, std::memory_order_relaxed);
    return 0;
}

bool WBuffer::SetDataLen(uint32_t len) {
    if (len > m_dwBufSize) return false;
    m_dwDataLen = len;
    return true;
}

bool WBuffer::SetData(const void* src, uint32_t len) {
    if (!src || !m_pBuffer || len > m_dwBufSize) return false;
    std::memcpy(m_pBuffer, src, len);
    m_dwDataLen = len;
    return true;
}

bool WBuffer::AppendData(const void* src, uint32_t len) {
    if (!src || !m_pBuffer || len > m_dwBufSize || m_dwDataLen > m_dwBufSize - len) return false;
    std::memcpy(m_pBuffer + m_dwDataLen, src, len);
    m_dwDataLen += len;
    return true;
}

WMemoryAllocator::WMemoryAllocator() = default;

WMemoryAllocator::~WMemoryAllocator() { Clear(); }

bool WMemoryAllocator::Init2(uint32_t minimum, uint32_t maximum, uint32_t batch) {
    return m_pool.Init(minimum, maximum, batch);
}

bool WMemoryAllocator::BatchAlloc(uint32_t size, uint32_t count) { return m_pool.Carve(size, count); }

WBuffer* WMemoryAllocator::Alloc(uint32_t size) {
    int32_t index = size > m_pool.MaxSize() ? -1 : m_pool.ClassFor(size);
    return index < 0 ? nullptr : m_pool.Take(static_cast<uint32_t>(index), m_pool.BatchCount());
}

void WMemoryAllocator::Free(WBuffer* buffer) {
    // The count goes back to 1 before another thread can take the buffer.
    m_pool.Put(buffer, [](WBuffer* b) { b->m_nRef.store(1, std::memory_order_relaxed); });
}

void WMemoryAllocator::Clear() { m_pool.Clear(); }

template class WBufferPool<WBuffer, WMemoryAllocator>;

}  // namespace WBASELIB

extern "C" {

void* QvtMalloc(size_t size) { return std::malloc(size); }

void* QvtFree(void* p) {
    if (p) std::free(p);
    return nullptr;
}

void* QvtMemCpy(void* dst, const void* src, size_t len) {
    if (dst && src && len) std::memmove(dst, src, len);
    return dst;
}

size_t QvtStrLen(const char* text) { return text ? std::strlen(text) : 0; }

}
