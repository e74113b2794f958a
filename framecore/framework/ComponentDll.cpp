#include "framecore/framework/ComponentDll.h"

HRESULT CPDllCreateComponent2(REFCLSID clsid, REFIID iid, IUnknown* outer, IComponentFactory* factory, void** ppv,
                              const ComponentTemplate* table, int32_t count) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!table || count <= 0) return E_FAIL;

    const ComponentTemplate* found = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        const ComponentTemplate& t = table[i];
        if (t.m_pClsid && t.CreateInstance && *t.m_pClsid == clsid) {
            found = &t;
            break;
        }
    }
    if (!found) return E_FAIL;

    int32_t result = E_FAIL;
    FRAMEWORKSDK::INonDelegatingUnknown* object = found->CreateInstance(outer, factory, &result);
    if (!object) return FAILED(result) ? result : E_OUTOFMEMORY;
    if (FAILED(result)) {
        // Never counted up: destroy it directly.
        delete static_cast<FRAMEWORKSDK::CFrameUnknown*>(object);
        return result;
    }
    object->NonDelegatingAddRef();
    HRESULT hr = object->NonDelegatingQueryInterface(iid, ppv);
    object->NonDelegatingRelease();
    return hr;
}

HRESULT CPDllCanUnloadNow() {
    return FRAMEWORKSDK::CFrameBaseObject::m_cObjects.load(std::memory_order_acquire) == 0 ? S_OK : S_FALSE;
}

HRESULT CPDllGetInfo(uint32_t* version, uint32_t* count, uint32_t* reserved) {
    if (!reserved) return E_POINTER;
    if (version) *version = COMPONENTDLL_VERSION;
    if (count) *count = 1;
    *reserved = 0;
    return S_OK;
}
