#include "framecore/framework/MemoryAllocator.h"

#include <cstring>

#include "framecore/base/WBufferPoolImpl.h"
#include "framecore/framework/FrameLog.h"

namespace {
constexpr uint32_t kLargeBuffer = 0x100000;  // from here on a class grows one buffer at a time

// The give-back slot the calling thread owns (below 32, one bit of g_slotsTaken) from its first
// give-back until it ends; 32 (the shared slot) when all are owned.
constexpr uint32_t kSharedSlot = 32;
std::atomic<uint32_t> g_slotsTaken{0};

struct FreedSlotClaim {
    uint32_t slot = kSharedSlot;
    FreedSlotClaim() {
        uint32_t taken = g_slotsTaken.load(std::memory_order_relaxed);
        while (taken != ~0u) {
            const uint32_t bit = static_cast<uint32_t>(__builtin_ctz(~taken));
            // Acquire: the counts the slot's last owner wrote are seen before this thread adds.
            if (g_slotsTaken.compare_exchange_weak(taken, taken | (1u << bit), std::memory_order_acquire,
                                                   std::memory_order_relaxed)) {
                slot = bit;
                break;
            }
        }
    }
    ~FreedSlotClaim() {
        if (slot == kSharedSlot) return;
        const uint32_t bit = slot;
        slot = kSharedSlot;   // a give-back later in this thread's exit uses the shared slot
        g_slotsTaken.fetch_and(~(1u << bit), std::memory_order_release);
    }
};
thread_local FreedSlotClaim t_freedSlot;
}

CWBuffer::CWBuffer() : CFrameUnknown("WBuffer", nullptr, nullptr) {}

HRESULT CWBuffer::NonDelegatingQueryInterface(REFIID iid, void** ppv) {
    if (ppv && iid == IID_IWBuffer) return GetComponentInterface(static_cast<IWBuffer*>(this), ppv);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

uint32_t CWBuffer::NonDelegatingAddRef() {
    const uint32_t n = m_refs.fetch_add(1, std::memory_order_relaxed) + 1;
    return n ? n : 1;
}

uint32_t CWBuffer::NonDelegatingRelease() {
    // Always a compare-and-swap, also for a sole holder: two releases of a buffer held once (a
    // caller's fault) then still make exactly one of them the last, and the buffer goes back once.
    uint32_t n = m_refs.load(std::memory_order_relaxed);
    do {
        if (n == 0) return 1;  // not held (already given back): nothing to give back
    } while (!m_refs.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel, std::memory_order_relaxed));
    if (n != 1) return n - 1;
    // The last holder: every other holder's writes are seen here (acquire above).
    m_dwDataLen = 0;
    m_qwUserData = 0;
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
    if (!m_pool.Init(minimum, maximum, batch)) return false;
    FRAME_LOG(2, "Int memory allocator,cbAlign = %d,MaxSize = %d,IncCount = %d,ArraySize = %d,Shift = %d.\n", 0,
              static_cast<int>(maximum), static_cast<int>(batch), static_cast<int>(m_pool.Layout().classCount),
              static_cast<int>(m_pool.Layout().shift));
    return true;
}

bool CMemoryAllocator::BatchAlloc(uint32_t size, uint32_t count) { return m_pool.Carve(size, count); }

HRESULT CMemoryAllocator::Alloc(uint32_t size, IWBuffer** out) {
    if (size > m_pool.MaxSize()) {
        FRAME_LOG(2, "Alloc memory failed,size %d out of maxsize %d.\n", static_cast<int>(size),
                  static_cast<int>(m_pool.MaxSize()));
        return E_OUTOFMEMORY;
    }
    if (!out) return E_POINTER;
    *out = nullptr;
    int32_t index = m_pool.ClassFor(size);
    if (index < 0) {
        FRAME_LOG(2, "Alloc memory failed,array index %d out of array size %d.\n",
                  static_cast<int>(m_pool.Ready() ? (size >> m_pool.Layout().shift) : 0),
                  static_cast<int>(m_pool.Layout().classCount));
        return E_OUTOFMEMORY;
    }
    CWBuffer* b = m_pool.Take(static_cast<uint32_t>(index), size < kLargeBuffer ? m_pool.BatchCount() : 1);
    if (!b) return E_OUTOFMEMORY;
    // Nobody else sees a buffer just taken: its count (0 in the pool) is set with a plain store,
    // before the clearing, so no locked instruction waits for the cleared bytes to be written.
    b->m_refs.store(1, std::memory_order_relaxed);
    std::memset(b->m_pBuffer, 0, b->m_dwBufSize);
    *out = b;
    return S_OK;
}

void CMemoryAllocator::Free(CWBuffer* buffer) {
    if (!m_pool.Put(buffer)) return;
    static_assert(kSharedSlot == kOwnSlots, "one bit of g_slotsTaken per owned slot");
    const uint32_t s = t_freedSlot.slot;
    std::atomic<uint32_t>& count = m_freed[s].count;
    if (s < kOwnSlots)
        count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    else
        count.fetch_add(1, std::memory_order_relaxed);
}

uint32_t CMemoryAllocator::GetFreedCount() const {
    uint32_t n = 0;
    for (const FreedSlot& slot : m_freed) n += slot.count.load(std::memory_order_relaxed);
    return n;
}

void CMemoryAllocator::Clear() {
    m_pool.Clear();
    for (FreedSlot& slot : m_freed) slot.count.store(0, std::memory_order_relaxed);
}

template class WBASELIB::WBufferPool<CWBuffer, CMemoryAllocator>;
