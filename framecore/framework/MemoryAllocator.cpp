#include "framecore/framework/MemoryAllocator.h"

#include <cstring>
#include <new>

#include "framecore/framework/FrameLog.h"

namespace {
constexpr uint32_t kLargeBuffer = 0x100000;  // from here on a class grows one buffer at a time
}

CWBuffer::CWBuffer() : CFrameUnknown("WBuffer", nullptr, nullptr) {}

HRESULT CWBuffer::NonDelegatingQueryInterface(REFIID iid, void** ppv) {
    if (ppv && iid == IID_IWBuffer) return GetComponentInterface(static_cast<IWBuffer*>(this), ppv);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

uint32_t CWBuffer::NonDelegatingRelease() {
    {
        WBASELIB::WAutoLock guard(&m_lock);
        if (m_cRef == 0) return 1;
        if (--m_cRef != 0) return m_cRef;
        m_dwDataLen = 0;
        m_qwUserData = 0;
    }
    if (m_pAllocator) m_pAllocator->Free(this);
    return 0;
}

HRESULT CWBuffer::GetUserData(uint64_t* out) {
    if (!out) return E_POINTER;
    *out = m_qwUserData;
    return S_OK;
}

HRESULT CWBuffer::SetUserData(uint64_t value) {
    m_qwUserData = value;
    return S_OK;
}

HRESULT CWBuffer::GetDataLen(uint32_t* out) {
    if (!out) return E_POINTER;
    *out = m_dwDataLen;
    return S_OK;
}

HRESULT CWBuffer::SetDataLen(uint32_t len) {
    // A length beyond the capacity would make readers run past the data block.
    if (len > m_dwBufSize) return E_INVALIDARG;
    m_dwDataLen = len;
    return S_OK;
}

HRESULT CWBuffer::GetBufferSize(uint32_t* out) {
    if (!out) return E_POINTER;
    *out = m_dwBufSize;
    return S_OK;
}

HRESULT CWBuffer::GetBuffer(void** out) {
    if (!out) return E_POINTER;
    *out = m_pBuffer;
    return S_OK;
}

HRESULT CWBuffer::SetData(const void* src, uint32_t len) {
    if (!src) return E_POINTER;
    if (!m_pBuffer || m_dwBufSize < len) return E_OUTOFMEMORY;
    std::memcpy(m_pBuffer, src, len);
    m_dwDataLen = len;
    return S_OK;
}

HRESULT CWBuffer::AppendData(const void* src, uint32_t len) {
    if (!src) return E_POINTER;
    if (!m_pBuffer || m_dwBufSize < len || m_dwDataLen > m_dwBufSize - len) return E_OUTOFMEMORY;
    std::memcpy(m_pBuffer + m_dwDataLen, src, len);
    m_dwDataLen += len;
    return S_OK;
}

CMemoryAllocator::CMemoryAllocator(IUnknown* outer, IComponentFactory* factory)
    : CFrameUnknown("MemoryAllocator", outer, factory) {}

CMemoryAllocator::~CMemoryAllocator() { Clear(); }

HRESULT CMemoryAllocator::NonDelegatingQueryInterface(REFIID iid, void** ppv) {
    if (ppv && iid == IID_IMemoryAllocator) return GetComponentInterface(static_cast<IMemoryAllocator*>(this), ppv);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

bool CMemoryAllocator::Init2(uint32_t minimum, uint32_t maximum, uint32_t batch) {
    Clear();
    WBASELIB::WPoolLayout layout;
    if (batch == 0 || !layout.Compute(minimum, maximum)) return false;
    m_layout = layout;
    m_dwMaxSize = maximum;
    m_dwBatch = batch;
    m_classes.reset(new SizeClass[layout.classCount]);
    for (uint32_t i = 0; i < layout.classCount; ++i) m_classes[i].size = layout.ClassSize(i);
    FRAME_LOG(2, "Int memory allocator,cbAlign = %d,MaxSize = %d,IncCount = %d,ArraySize = %d,Shift = %d.\n", 0,
              static_cast<int>(maximum), static_cast<int>(batch), static_cast<int>(layout.classCount),
              static_cast<int>(layout.shift));
    return true;
}

bool CMemoryAllocator::BatchAllocLocked(uint32_t index, uint32_t count) {
    SizeClass& c = m_classes[index];
    size_t bytes = size_t{count} * c.size;
    uint8_t* block = new (std::nothrow) uint8_t[bytes];
    if (!block) return false;
    CWBuffer* buffers = new (std::nothrow) CWBuffer[count];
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
        WBASELIB::WAutoLock book(&m_bookLock);
        m_blocks.push_back(block);
        m_bufferArrays.emplace_back(buffers, count);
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

bool CMemoryAllocator::BatchAlloc(uint32_t size, uint32_t count) {
    int32_t index = m_classes ? m_layout.ClassFor(size) : -1;
    if (index < 0 || count == 0) return false;
    WBASELIB::WAutoLock guard(&m_classes[index].lock);
    return BatchAllocLocked(static_cast<uint32_t>(index), count);
}

HRESULT CMemoryAllocator::Alloc(uint32_t size, IWBuffer** out) {
    if (size > m_dwMaxSize) {
        FRAME_LOG(2, "Alloc memory failed,size %d out of maxsize %d.\n", static_cast<int>(size),
                  static_cast<int>(m_dwMaxSize));
        return E_OUTOFMEMORY;
    }
    if (!out) return E_POINTER;
    *out = nullptr;
    int32_t index = m_classes ? m_layout.ClassFor(size) : -1;
    if (index < 0) {
        FRAME_LOG(2, "Alloc memory failed,array index %d out of array size %d.\n",
                  static_cast<int>(m_classes ? (size >> m_layout.shift) : 0), static_cast<int>(m_layout.classCount));
        return E_OUTOFMEMORY;
    }
    SizeClass& c = m_classes[index];
    CWBuffer* b = nullptr;
    {
        WBASELIB::WAutoLock guard(&c.lock);
        if (!c.head) BatchAllocLocked(static_cast<uint32_t>(index), size < kLargeBuffer ? m_dwBatch : 1);
        b = c.head;
        if (!b) return E_OUTOFMEMORY;
        c.head = b->m_pNext;
        b->m_pNext = nullptr;
    }
    std::memset(b->m_pBuffer, 0, b->m_dwBufSize);
    b->NonDelegatingAddRef();
    *out = b;
    return S_OK;
}

void CMemoryAllocator::Free(CWBuffer* buffer) {
    if (!buffer || buffer->m_pAllocator != this || !m_classes) return;
    int32_t index = m_layout.ClassFor(buffer->m_dwBufSize);
    if (index < 0 || m_classes[index].size != buffer->m_dwBufSize) return;
    SizeClass& c = m_classes[index];
    {
        WBASELIB::WAutoLock guard(&c.lock);
        buffer->m_pNext = c.head;
        c.head = buffer;
    }
    WBASELIB::WAutoLock book(&m_bookLock);
    m_qwFreedBytes += buffer->m_dwBufSize;
    ++m_dwFreed;
}

void CMemoryAllocator::Clear() {
    WBASELIB::WAutoLock book(&m_bookLock);
    m_classes.reset();
    m_layout.classCount = 0;
    for (auto& a : m_bufferArrays) delete[] a.first;
    for (uint8_t* b : m_blocks) delete[] b;
    m_bufferArrays.clear();
    m_blocks.clear();
    m_dwBatches = 0;
    m_qwCarved = 0;
    m_dwBuffers = 0;
    m_qwFreedBytes = 0;
    m_dwFreed = 0;
}

uint32_t CMemoryAllocator::GetBufferCount() const {
    WBASELIB::WAutoLock book(&m_bookLock);
    return m_dwBuffers;
}

uint32_t CMemoryAllocator::GetBatches() const {
    WBASELIB::WAutoLock book(&m_bookLock);
    return m_dwBatches;
}

uint32_t CMemoryAllocator::GetFreedCount() const {
    WBASELIB::WAutoLock book(&m_bookLock);
    return m_dwFreed;
}
