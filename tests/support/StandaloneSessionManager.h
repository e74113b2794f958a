// Base of session-manager fakes that live in a test or a fixture rather than in a component:
// they answer only ISessionManager2 and IUnknown, and their lifetime is their owner's, so the
// reference count is not kept.
#pragma once

#include "framecore/sessionmanager/ISessionManager2.h"

namespace zmtest {

class StandaloneSessionManager : public ISessionManager2 {
public:
    HRESULT QueryInterface(REFIID iid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (iid == IID_ISessionManager2 || iid == IID_IUnknown) {
            *ppv = static_cast<ISessionManager2*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
};

}  // namespace zmtest
