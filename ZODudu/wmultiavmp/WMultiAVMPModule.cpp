#include "ZODudu/wmultiavmp/WMultiAVMPModule.h"

#include <mutex>

#include "ZODudu/wmultiavmp/AVAutoAdjustParam.h"
#include "ZODudu/wmultiavmp/BaseSession.h"
#include "ZODudu/wmultiavmp/MediaLog.h"
#include "ZODudu/wmultiavmp/MultiAVMPImpl.h"
#include "ZODudu/wmultiavmp/zbp_port/ZbpConnectionImpl.h"
#include "framecore/framework/log/LogBindings.h"

const ComponentTemplate g_ComponentTemplates_WMultiAVMP[] = {
    {"MultiAVMP", &CLSID_MultiAVMP, nullptr, &wmultiavmp::CMultiAVMPImpl::CreateInstance},
    {"ZbpConnection", &zbp_port::CLSID_ZbpConnection, nullptr, &zbp_port::ZbpConnectionImpl::CreateInstance},
};
const int32_t g_cComponentTemplates_WMultiAVMP = 2;

namespace {

// The module's logger and whether the first component set the module up; guarded by g_moduleLock.
std::mutex g_moduleLock;
ZbMeeting::ILogMgr* g_moduleLogMgr = nullptr;
int64_t g_moduleLoggerId = 0;
bool g_moduleUsed = false;

}  // namespace

HRESULT WDllGetInfo_WMultiAVMP(uint32_t* version, uint32_t* count, uint32_t* reserved) {
    return CPDllGetInfo(version, count, reserved);
}

HRESULT WDllGetComponentObject_WMultiAVMP(const ComponentTemplate** table, int32_t* count) {
    if (table) *table = g_ComponentTemplates_WMultiAVMP;
    if (count) *count = g_cComponentTemplates_WMultiAVMP;
    return S_OK;
}

HRESULT WDllCanUnloadNow_WMultiAVMP() {
    const HRESULT hr = CPDllCanUnloadNow();
    if (hr != S_OK) return hr;
    std::lock_guard<std::mutex> g(g_moduleLock);
    if (!g_moduleUsed) return hr;
    wmultiavmp::CSessionExecutorCenter::GetInstance().Destroy();
    // Unbound before the logger goes, so a line written meanwhile finds no manager.
    wmultiavmp::g_mediaLog.Bind(nullptr, 0);
    if (g_moduleLogMgr != nullptr) FWReleaseZBLogger2(g_moduleLoggerId);
    g_moduleLogMgr = nullptr;
    g_moduleLoggerId = 0;
    g_moduleUsed = false;
    return hr;
}

HRESULT WDllCreateComponent_WMultiAVMP(REFCLSID clsid, REFIID iid, IUnknown* outer, IComponentFactory* factory,
                                       void** ppv) {
    {
        std::lock_guard<std::mutex> g(g_moduleLock);
        if (!g_moduleUsed) {
            ZbMeeting::ILogMgr* mgr = nullptr;
            int64_t id = 0;
            if (factory != nullptr && SUCCEEDED(FWInitZBLogger2(factory, "ZMAVNet", 1, &mgr, &id)) && mgr && id) {
                g_moduleLogMgr = mgr;
                g_moduleLoggerId = id;
                wmultiavmp::g_mediaLog.Bind(mgr, id);
            }
            wmultiavmp::CAVAutoAdjustParam::InitParam();
            wmultiavmp::CAVAutoAdjustParam::LoadParam();
            g_moduleUsed = true;
        }
    }
    return CPDllCreateComponent2(clsid, iid, outer, factory, ppv, g_ComponentTemplates_WMultiAVMP,
                                 g_cComponentTemplates_WMultiAVMP);
}

HRESULT ZMDll_WMultiAVMP(ComponentDll* table) {
    if (!table) return E_POINTER;
    if (table->cbSize != COMPONENTDLL_MODULE_SIZE) return E_FAIL;
    table->GetInfo = WDllGetInfo_WMultiAVMP;
    table->GetComponentObject = WDllGetComponentObject_WMultiAVMP;
    table->CanUnloadNow = WDllCanUnloadNow_WMultiAVMP;
    table->CreateComponent = WDllCreateComponent_WMultiAVMP;
    return S_OK;
}
