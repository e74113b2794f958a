#include "framecore/framework/FrameWorkDll.h"

#include <atomic>
#include <mutex>

#include "framecore/framework/FrameLog.h"

namespace {

// The framework object is only made by DllInitFrameWork_FrameWork; creation through the
// factory makes nothing.
FRAMEWORKSDK::INonDelegatingUnknown* FrameWorkObjectCreateInstance(IUnknown*, IComponentFactory*, int32_t* result) {
    if (result) *result = S_OK;
    return nullptr;
}

std::atomic<FRAMEWORKSDK::PFN_FrameWorkObjectMaker> g_maker{nullptr};
std::mutex g_frameWorkLock;  // serialises start and release of the framework object

}  // namespace

const ComponentTemplate g_ComponentTemplates_FrameWork[] = {
    {"FrameWorkObject", &CLSID_FrameWorkObject, nullptr, FrameWorkObjectCreateInstance},
};
const int32_t g_cComponentTemplates_FrameWork = 1;
FRAMEWORKSDK::CFrameWorkRoot* g_pFrameWork = nullptr;

uint32_t FRAMEWORKSDK::CFrameWorkRoot::NonDelegatingRelease() {
    WBASELIB::WAutoLock guard(&m_lock);
    if (m_cRef > 0) --m_cRef;
    return m_cRef ? m_cRef : 1;
}

void FWSetFrameWorkObjectMaker(FRAMEWORKSDK::PFN_FrameWorkObjectMaker maker) { g_maker.store(maker); }

HRESULT DllGetInfo_FrameWork(uint32_t* version, uint32_t* count, uint32_t* reserved) {
    return CPDllGetInfo(version, count, reserved);
}

HRESULT DllGetComponentObject_FrameWork(const ComponentTemplate** table, int32_t* count) {
    if (table) *table = g_ComponentTemplates_FrameWork;
    if (count) *count = g_cComponentTemplates_FrameWork;
    return S_OK;
}

HRESULT DllCanUnloadNow_FrameWork() { return CPDllCanUnloadNow(); }

HRESULT DllCreateComponent_FrameWork(REFCLSID clsid, REFIID iid, IUnknown* outer, IComponentFactory* factory,
                                     void** ppv) {
    FRAME_LOG(2, "Create framework Component,Version = %s.\n", FRAMEWORK_VERSION_TEXT);
    return CPDllCreateComponent2(clsid, iid, outer, factory, ppv, g_ComponentTemplates_FrameWork,
                                 g_cComponentTemplates_FrameWork);
}

HRESULT DllInitFrameWork_FrameWork(bool runserver, const wchar_t* pathList, const wchar_t* logDir) {
    FRAMEWORKSDK::CFrameWorkRoot* object = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_frameWorkLock);
        if (g_pFrameWork) return S_OK;
        FRAMEWORKSDK::PFN_FrameWorkObjectMaker maker = g_maker.load();
        if (!maker) return E_UNEXPECTED;
        object = maker();
        if (!object) return E_UNEXPECTED;
        g_pFrameWork = object;
    }
    return object->InitFrameWork(runserver, pathList, logDir);
}

HRESULT DllReleaseFrameWork_FrameWork() {
    FRAMEWORKSDK::CFrameWorkRoot* object = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_frameWorkLock);
        object = g_pFrameWork;
        g_pFrameWork = nullptr;
    }
    delete object;
    return S_OK;
}

HRESULT DllGetInterface_FrameWork(REFIID iid, void** ppv) {
    std::lock_guard<std::mutex> guard(g_frameWorkLock);
    if (!g_pFrameWork) return E_UNEXPECTED;
    return g_pFrameWork->NonDelegatingQueryInterface(iid, ppv);
}

HRESULT ZMDll_FrameWork(ComponentDll* table) {
    if (!table) return E_POINTER;
    if (table->cbSize != COMPONENTDLL_FRAMEWORK_SIZE) return E_FAIL;
    table->GetInfo = DllGetInfo_FrameWork;
    table->GetComponentObject = DllGetComponentObject_FrameWork;
    table->CanUnloadNow = DllCanUnloadNow_FrameWork;
    table->CreateComponent = DllCreateComponent_FrameWork;
    table->InitFrameWork = DllInitFrameWork_FrameWork;
    table->ReleaseFrameWork = DllReleaseFrameWork_FrameWork;
    table->GetInterface = DllGetInterface_FrameWork;
    return S_OK;
}
