// The framework's buffer pool service: IMemoryAllocator hands out pooled IWBuffer objects.
#pragma once

#include "framecore/framework/FrameUnknown.h"

// {BE715D07-A80A-45AB-84E5-BEC729223813}
inline constexpr _GUID IID_IWBuffer = {0xBE715D07, 0xA80A, 0x45AB, {0x84, 0xE5, 0xBE, 0xC7, 0x29, 0x22, 0x38, 0x13}};
// {122CF2D6-086D-4E0A-AB0A-C5DDBADB40B9}
inline constexpr _GUID IID_IMemoryAllocator = {0x122CF2D6, 0x086D, 0x4E0A, {0xAB, 0x0A, 0xC5, 0xDD, 0xBA, 0xDB, 0x40, 0xB9}};

// A pooled buffer; releasing the last reference gives it back to its pool.
struct IWBuffer : public IUnknown {
    virtual HRESULT GetUserData(uint64_t* out) = 0;
    virtual HRESULT SetUserData(uint64_t value) = 0;
    virtual HRESULT GetDataLen(uint32_t* out) = 0;
    // E_INVALIDARG (length unchanged) for a length above the capacity.
    virtual HRESULT SetDataLen(uint32_t len) = 0;
    virtual HRESULT GetBufferSize(uint32_t* out) = 0;
    virtual HRESULT GetBuffer(void** out) = 0;
    // Copies len bytes to the start; E_OUTOFMEMORY (buffer unchanged) when they do not fit.
    virtual HRESULT SetData(const void* src, uint32_t len) = 0;
    // Copies len bytes behind the data; E_OUTOFMEMORY (buffer unchanged) when they do not fit.
    virtual HRESULT AppendData(const void* src, uint32_t len) = 0;
    virtual uint32_t DataLen() = 0;
    virtual uint8_t* Buffer() = 0;
};

struct IMemoryAllocator : public IUnknown {
    // A zeroed buffer of at least size bytes with one reference; E_OUTOFMEMORY above the
    // pool's maximum, E_POINTER for a null out.
    virtual HRESULT Alloc(uint32_t size, IWBuffer** out) = 0;
};
