// Basic types shared by every native core: 32-bit HRESULT-style status codes and the
// 16-byte _GUID that identifies component classes, interfaces, files and objects.
#pragma once

#include <cstdint>
#include <cstring>

typedef int32_t HRESULT;

#define S_OK           ((HRESULT)0)
#define S_FALSE        ((HRESULT)1)
#define E_NOINTERFACE  ((HRESULT)0x80004002)
#define E_POINTER      ((HRESULT)0x80004003)
#define E_FAIL         ((HRESULT)0x80004005)
#define E_PENDING      ((HRESULT)0x8000000A)
#define E_UNEXPECTED   ((HRESULT)0x8000FFFF)
#define E_HANDLE       ((HRESULT)0x80070006)
#define E_OUTOFMEMORY  ((HRESULT)0x8007000E)
#define E_INVALIDARG   ((HRESULT)0x80070057)

#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr)    (((HRESULT)(hr)) < 0)

// u32, u16, u16, then 8 bytes; the first three fields in host byte order.
struct _GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
static_assert(sizeof(_GUID) == 16, "_GUID must be 16 bytes");

typedef _GUID GUID;
typedef _GUID IID;
typedef _GUID CLSID;
typedef const _GUID& REFGUID;
typedef const _GUID& REFIID;
typedef const _GUID& REFCLSID;

// Identifiers compare as 16 raw bytes.
inline bool IsEqualGUID(const _GUID& a, const _GUID& b) { return std::memcmp(&a, &b, sizeof(_GUID)) == 0; }
inline bool operator==(const _GUID& a, const _GUID& b) { return IsEqualGUID(a, b); }
inline bool operator!=(const _GUID& a, const _GUID& b) { return !IsEqualGUID(a, b); }
inline bool operator<(const _GUID& a, const _GUID& b) { return std::memcmp(&a, &b, sizeof(_GUID)) < 0; }

inline constexpr _GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
