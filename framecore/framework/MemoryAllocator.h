// CMemoryAllocator: the framework's pool of CWBuffer components in power-of-two size
// classes (set up by the framework with 128 bytes to 64 MB, growing by 2 buffers below
// 1 MB and by 1 above).
//
// Locks: the pool's own (see WBufferPool.h: pool registry, class lock, bookkeeping lock, in
// that order). A buffer's reference count is an atomic and takes no lock; the component lock
// a buffer inherits from CFrameUnknown is not used.
#pragma once

#include <atomic>

#include "framecore/base/WMemoryAllocator.h"
#include "framecore/framework/IMemoryAllocator.h"

class CMemoryAllocator;

class CWBuffer : public IWBuffer, public FRAMEWORKSDK::CFrameUnknown {
public:
    CWBuffer();
    ~CWBuffer() override = default;
    FRAME_DECLARE_IUNKNOWN

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override;
    uint32_t NonDelegatingAddRef() override;
    // The last reference clears the length and user data and gives the buffer back; a release
    // of a buffer nobody holds does nothing and answers 1.
    uint32_t NonDelegatingRelease() override;

    HRESULT GetUserData(uint64_t* out) override;
    HRESULT SetUserData(uint64_t value) override;
    HRESULT GetDataLen(uint32_t* out) override;
    HRESULT SetDataLen(uint32_t len) override;
    HRESULT GetBufferSize(uint32_t* out) override;
    HRESULT GetBuffer(void** out) override;
    HRESULT SetData(const void* src, uint32_t len) override;
    HRESULT AppendData(const void* src, uint32_t len) override;
    uint32_t DataLen() override { return m_dwDataLen; }
    uint8_t* Buffer() override { return m_pBuffer; }

private:
    friend class CMemoryAllocator;
    friend class WBASELIB::WBufferPool<CWBuffer, CMemoryAllocator>;
    uint8_t* m_pBuffer = nullptr;
    uint32_t m_dwBufSize = 0;
    uint32_t m_dwDataLen = 0;
    uint64_t m_qwUserData = 0;
    CWBuffer* m_pNext = nullptr;
    CMemoryAllocator* m_pAllocator = nullptr;
    std::atomic<uint32_t> m_refs{0};
};

class CMemoryAllocator : public IMemoryAllocator, public FRAMEWORKSDK::CFrameUnknown {
public:
    explicit CMemoryAllocator(IUnknown* outer = nullptr, IComponentFactory* factory = nullptr);
    ~CMemoryAllocator() override;
    FRAME_DECLARE_IUNKNOWN

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override;

    // Clears, then builds the classes for (minimum, maximum); buffers grow by batch below
    // 1 MB and one by one above. False when maximum or batch is 0 or a class would pass 2 GB.
    bool Init2(uint32_t minimum, uint32_t maximum, uint32_t batch);
    HRESULT Alloc(uint32_t size, IWBuffer** out) override;
    bool BatchAlloc(uint32_t size, uint32_t count);
    void Free(CWBuffer* buffer);
    // Destroys every buffer and block; buffers still held become invalid (shutdown only).
    void Clear();

    uint32_t GetClassCount() const { return m_pool.Layout().classCount; }
    uint32_t GetMaxSize() const { return m_pool.MaxSize(); }
    uint32_t GetBufferCount() const { return m_pool.BufferCount(); }
    uint32_t GetBatches() const { return m_pool.Batches(); }
    // Buffers given back since Init2 or Clear.
    uint32_t GetFreedCount() const;

private:
    // The give-back count lives in slots: a thread owns one of the first kOwnSlots while it
    // lives (it alone writes it, without a read-modify-write); threads beyond those share the
    // last slot. Threads giving back buffers at once therefore do not write one cache line.
    static constexpr uint32_t kOwnSlots = 32;
    static constexpr uint32_t kFreedSlots = kOwnSlots + 1;
    struct alignas(64) FreedSlot {
        std::atomic<uint32_t> count{0};
    };

    WBASELIB::WBufferPool<CWBuffer, CMemoryAllocator> m_pool{this};
    FreedSlot m_freed[kFreedSlots];
};

// Instantiated once, in MemoryAllocator.cpp.
extern template class WBASELIB::WBufferPool<CWBuffer, CMemoryAllocator>;
