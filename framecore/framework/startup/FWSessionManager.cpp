#include "framecore/framework/startup/FWSessionManager.h"

#include "framecore/sessionmanager/WSessionManager.h"
#include "framecore/sessionmanager/WSessionObject.h"

namespace {

// Constructed before the manager, which keeps a pointer to it.
struct SessionFactoryHolder {
    CWSessionFactory m_sessionFactory;
};

class CFWSessionManager : private SessionFactoryHolder, public FRAMEWORKSDK::CFrameUnknown, public CWSessionManager {
public:
    CFWSessionManager(IUnknown* outer, IComponentFactory* factory)
        : FRAMEWORKSDK::CFrameUnknown("SessionManager", outer, factory), CWSessionManager(&m_sessionFactory) {}
    ~CFWSessionManager() override { CWSessionManager::Stop(); }

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (iid == IID_ISessionManager2 || iid == IID_ISessionManager) {
            *ppv = static_cast<ISessionManager2*>(this);
            GetOwner()->AddRef();
            return S_OK;
        }
        return FRAMEWORKSDK::CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
    }
};

}  // namespace

FRAMEWORKSDK::CFrameUnknown* FWMakeSessionManager(IUnknown* outer, IComponentFactory* factory) {
    return new CFWSessionManager(outer, factory);
}
