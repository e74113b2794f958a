#include "framecore/framework/FrameUnknown.h"

namespace FRAMEWORKSDK {

std::atomic<int32_t> CFrameBaseObject::m_cObjects{0};

CFrameBaseObject::CFrameBaseObject(const char*) { m_cObjects.fetch_add(1, std::memory_order_relaxed); }
CFrameBaseObject::CFrameBaseObject(const CFrameBaseObject&) { m_cObjects.fetch_add(1, std::memory_order_relaxed); }
CFrameBaseObject::~CFrameBaseObject() { m_cObjects.fetch_sub(1, std::memory_order_acq_rel); }

CFrameUnknown::CFrameUnknown(const char* name, IUnknown* outer, IComponentFactory* factory)
    : CFrameBaseObject(name), m_selfUnknown(this), m_pUnknownOuter(outer ? outer : &m_selfUnknown), m_cRef(0),
      m_pFactory(factory) {}

CFrameUnknown::~CFrameUnknown() = default;

HRESULT CFrameUnknown::NonDelegatingQueryInterface(REFIID iid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (iid == IID_IUnknown) {
        // An aggregating outer keeps the non-delegating interface; a plain client gets an
        // IUnknown that behaves the same way.
        if (IsAggregated())
            *ppv = static_cast<INonDelegatingUnknown*>(this);
        else
            *ppv = static_cast<IUnknown*>(&m_selfUnknown);
        NonDelegatingAddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

uint32_t CFrameUnknown::NonDelegatingAddRef() {
    WBASELIB::WAutoLock guard(&m_lock);
    ++m_cRef;
    return m_cRef ? m_cRef : 1;
}

bool CFrameUnknown::DropReference(uint32_t* left) {
    WBASELIB::WAutoLock guard(&m_lock);
    if (m_cRef == 0) {  // never counted up: nothing to give back
        *left = 1;
        return false;
    }
    *left = --m_cRef;
    if (m_cRef != 0) return false;
    // Calls made while the object is being destroyed must not destroy it twice.
    m_cRef = 1;
    return true;
}

uint32_t CFrameUnknown::NonDelegatingRelease() {
    uint32_t left = 0;
    if (!DropReference(&left)) return left;
    delete this;
    return 0;
}

}  // namespace FRAMEWORKSDK

HRESULT GetComponentInterface(void* itf, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = itf;
    if (itf) static_cast<IUnknown*>(itf)->AddRef();
    return S_OK;
}
