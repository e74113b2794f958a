// The members of WBufferPool. Included only by the allocators that instantiate the pool.
#pragma once

#include <new>

#include "framecore/base/WBufferPool.h"

namespace WBASELIB {

template <class Buffer, class Owner>
WBufferPool<Buffer, Owner>::~WBufferPool() {
    Clear();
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
    WAutoLock guard(&c.lock);
    if (!c.head && !CarveLocked(index, growBy)) return nullptr;
    Buffer* b = c.head;
    c.head = b->m_pNext;
    b->m_pNext = nullptr;
    return b;
}

template <class Buffer, class Owner>
bool WBufferPool<Buffer, Owner>::Put(Buffer* buffer, void (*onPut)(Buffer*)) {
    if (!buffer || buffer->m_pAllocator != m_owner || !m_classes) return false;
    int32_t index = m_layout.ClassFor(buffer->m_dwBufSize);
    if (index < 0 || m_classes[index].size != buffer->m_dwBufSize) return false;
    SizeClass& c = m_classes[index];
    WAutoLock guard(&c.lock);
    buffer->m_pNext = c.head;
    c.head = buffer;
    if (onPut) onPut(buffer);
    return true;
}

template <class Buffer, class Owner>
void WBufferPool<Buffer, Owner>::Clear() {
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
