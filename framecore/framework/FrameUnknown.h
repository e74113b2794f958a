// The object model shared by every native component: IUnknown, the non-delegating
// unknown used for aggregation, the live-object count, the reference-counting component
// base CFrameUnknown, and the component factory interface the framework object implements.
//
// A component derives from its interfaces and CFrameUnknown, forwards the interfaces'
// IUnknown operations with FRAME_DECLARE_IUNKNOWN and answers its own interface ids:
//
//     class CThing : public IThing, public FRAMEWORKSDK::CFrameUnknown {
//     public:
//         CThing(IUnknown* outer, IComponentFactory* f) : CFrameUnknown("Thing", outer, f) {}
//         FRAME_DECLARE_IUNKNOWN
//         HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override {
//             if (ppv && iid == IID_IThing) return GetComponentInterface(static_cast<IThing*>(this), ppv);
//             return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
//         }
//     };
//
// An object that embeds or aggregates others passes its own GetOwner() as their outer, so
// every AddRef, Release and QueryInterface made on them lands on it.
#pragma once

#include <atomic>
#include <cstdint>

#include "framecore/base/WTypes.h"
#include "framecore/base/WLock.h"

// {00000000-0000-0000-C000-000000000046}
inline constexpr _GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {F9C9B576-DE20-47F0-AEC1-2217F2483A25}
inline constexpr _GUID IID_IComponentFactory = {0xF9C9B576, 0xDE20, 0x47F0, {0xAE, 0xC1, 0x22, 0x17, 0xF2, 0x48, 0x3A, 0x25}};

// The first three operations of every component interface.
struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** ppv) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
};

// Creates components by class id and lists classes by category.
struct IComponentFactory : public IUnknown {
    typedef int (*PFN_EnumCallback)(REFGUID catid, REFCLSID clsid, uint64_t user);
    virtual HRESULT CreateComponent(REFCLSID clsid, REFIID iid, IUnknown* outer, void** ppv) = 0;
    virtual HRESULT EnumCategory(REFGUID catid, PFN_EnumCallback callback, uint64_t user) = 0;
};

namespace FRAMEWORKSDK {

// Same slot order as IUnknown; only the aggregating outer object calls it.
struct INonDelegatingUnknown {
    virtual HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) = 0;
    virtual uint32_t NonDelegatingAddRef() = 0;
    virtual uint32_t NonDelegatingRelease() = 0;
};

// Counts the live component objects of the process (decides CPDllCanUnloadNow).
class CFrameBaseObject {
public:
    explicit CFrameBaseObject(const char* name);
    CFrameBaseObject(const CFrameBaseObject&);
    CFrameBaseObject& operator=(const CFrameBaseObject&) { return *this; }
    ~CFrameBaseObject();

    static std::atomic<int32_t> m_cObjects;
};

// Base of every component: reference count under the object's own lock, the outer
// unknown that all IUnknown calls of the component's interfaces go to, and the factory
// that created it.
class CFrameUnknown : public INonDelegatingUnknown, public CFrameBaseObject {
public:
    CFrameUnknown(const char* name, IUnknown* outer, IComponentFactory* factory);
    virtual ~CFrameUnknown();
    CFrameUnknown(const CFrameUnknown&) = delete;
    CFrameUnknown& operator=(const CFrameUnknown&) = delete;

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override;
    uint32_t NonDelegatingAddRef() override;
    uint32_t NonDelegatingRelease() override;

    // The object all IUnknown calls of this component's interfaces are forwarded to:
    // the aggregating object, or this object's own unknown when it is not aggregated.
    IUnknown* GetOwner() const { return m_pUnknownOuter; }
    IComponentFactory* GetFactory() const { return m_pFactory; }
    bool IsAggregated() const { return m_pUnknownOuter != &m_selfUnknown; }

protected:
    // Gives one reference back without destroying anything; true when it was the last one, and
    // the caller is then to delete the object (the count stays at 1 meanwhile, so calls made
    // while it is destroyed cannot destroy it twice). `left` receives the count left, or 1 for an
    // object nobody counted (owned outside the reference count).
    bool DropReference(uint32_t* left);

    // This object seen through IUnknown; forwards to the non-delegating operations.
    class SelfUnknown final : public IUnknown {
    public:
        explicit SelfUnknown(CFrameUnknown* owner) : m_owner(owner) {}
        HRESULT QueryInterface(REFIID iid, void** ppv) override { return m_owner->NonDelegatingQueryInterface(iid, ppv); }
        uint32_t AddRef() override { return m_owner->NonDelegatingAddRef(); }
        uint32_t Release() override { return m_owner->NonDelegatingRelease(); }

    private:
        CFrameUnknown* m_owner;
    };

    SelfUnknown m_selfUnknown;
    IUnknown* m_pUnknownOuter;
    uint32_t m_cRef;
    WBASELIB::WLock m_lock;
    IComponentFactory* m_pFactory;
};

}  // namespace FRAMEWORKSDK

// *ppv = itf and one reference added through it. itf must point at an interface (a class
// whose first base chain starts with IUnknown).
HRESULT GetComponentInterface(void* itf, void** ppv);

// Forwards the three IUnknown operations of a component's interfaces to its owner.
#define FRAME_DECLARE_IUNKNOWN                                                                  \
    HRESULT QueryInterface(REFIID iid, void** ppv) override { return GetOwner()->QueryInterface(iid, ppv); } \
    uint32_t AddRef() override { return GetOwner()->AddRef(); }                                 \
    uint32_t Release() override { return GetOwner()->Release(); }
