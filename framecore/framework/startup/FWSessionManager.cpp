#include "framecore/framework/startup/FWSessionManager.h"

#include "framecore/sessionmanager/WSessionManager.h"

FRAMEWORKSDK::CFrameUnknown* FWMakeSessionManager(IUnknown* outer, IComponentFactory* factory) {
    return new CWSessionManager(nullptr, outer, factory);
}
