#include "framecore/base/WMemoryAllocator.h"

#include <cstdlib>
#include <cstring>
#include <new>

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

int32_t WPoolLayout::ClassFor(uint32_t size) const {
    uint64_t units = (uint64_t{size} + unit - 1) >> shift;
    uint32_t k = 0;
    while ((uint64_t{1} << k) < units) ++k;
    return k < classCount ? static_cast<int32_t>(k) : -1;
}

int32_t WBuffer::AddRef() { return m_nRef.fetch_add(1, std::memory_order_relaxed) + 1; }

int32_t WBuffer::Release() {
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
    Clear();
    WPoolLayout layout;
    if (batch == 0 || !layout.Compute(minimum, maximum)) return false;
    m_layout = layout;
    m_dwMaxSize = maximum;
    m_dwBatch = batch;
    m_classes.reset(new SizeClass[layout.classCount]);
    for (uint32_t i = 0; i < layout.classCount; ++i) m_classes[i].size = layout.ClassSize(i);
    return true;
}

bool WMemoryAllocator::BatchAllocLocked(uint32_t index, uint32_t count) {
    SizeClass& c = m_classes[index];
    size_t bytes = size_t{count} * c.size;
    uint8_t* block = new (std::nothrow) uint8_t[bytes];
    if (!block) return false;
    WBuffer* buffers = new (std::nothrow) WBuffer[count];
    if (!buffers) {
        delete[] block;
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        buffers[i].m_pBuffer = block + size_t{i} * c.size;
        buffers[i].m_dwBufSize = c.size;
        buffers[i].m_pAllocator = this;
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

bool WMemoryAllocator::BatchAlloc(uint32_t size, uint32_t count) {
    int32_t index = m_classes ? m_layout.ClassFor(size) : -1;
    if (index < 0 || count == 0) return false;
    WAutoLock guard(&m_classes[index].lock);
    return BatchAllocLocked(static_cast<uint32_t>(index), count);
}

WBuffer* WMemoryAllocator::Alloc(uint32_t size) {
    if (!m_classes || size > m_dwMaxSize) return nullptr;
    int32_t index = m_layout.ClassFor(size);
    if (index < 0) return nullptr;
    SizeClass& c = m_classes[index];
    WAutoLock guard(&c.lock);
    if (!c.head && !BatchAllocLocked(static_cast<uint32_t>(index), m_dwBatch)) return nullptr;
    WBuffer* b = c.head;
    c.head = b->m_pNext;
    b->m_pNext = nullptr;
    return b;
}

void WMemoryAllocator::Free(WBuffer* buffer) {
    if (!buffer || buffer->m_pAllocator != this || !m_classes) return;
    int32_t index = m_layout.ClassFor(buffer->m_dwBufSize);
    if (index < 0 || m_classes[index].size != buffer->m_dwBufSize) return;
    SizeClass& c = m_classes[index];
    WAutoLock guard(&c.lock);
    buffer->m_pNext = c.head;
    c.head = buffer;
    buffer->AddRef();
}

void WMemoryAllocator::Clear() {
    WAutoLock book(&m_bookLock);
    m_classes.reset();
    m_layout.classCount = 0;
    for (WBuffer* a : m_bufferArrays) delete[] a;
    for (uint8_t* b : m_blocks) delete[] b;
    m_bufferArrays.clear();
    m_blocks.clear();
    m_dwBatches = 0;
    m_qwCarved = 0;
    m_dwBuffers = 0;
}

uint32_t WMemoryAllocator::GetBatches() const {
    WAutoLock book(&m_bookLock);
    return m_dwBatches;
}

uint64_t WMemoryAllocator::GetCarvedBytes() const {
    WAutoLock book(&m_bookLock);
    return m_qwCarved;
}

uint32_t WMemoryAllocator::GetBufferCount() const {
    WAutoLock book(&m_bookLock);
    return m_dwBuffers;
}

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
