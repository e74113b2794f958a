#include "ZODudu/ROdaVU/DavEduzoModule.h"

#include <mutex>

#include "ZODudu/DavEduzo/IVncMP.h"
#include "ZODudu/ROdaVU/VNCRenderManager.h"
#include "ZODudu/ROdaVU/VncHostMP.h"
#include "ZODudu/ROdaVU/VncViewMP.h"
#include "ZODudu/ROdaVU/VncMPLog.h"
#include "ZODudu/ROdaVU/VncRfbLog.h"
#include "ZODudu/WVideo/WVideo.h"
#include "framecore/framework/FrameLog.h"
#include "framecore/framework/log/LogBindings.h"

namespace {

std::mutex g_vncModuleLock;
// Under g_vncModuleLock: WVideo_Initialize was called for this module's set-up, and it set the
// video module up (answered 1).
bool g_videoCalled = false;
bool g_videoOwned = false;
int g_creations = 0;  // creations under way

// Ends the count of a creation (counted under g_vncModuleLock when it began) when it goes.
struct CreationUnderWay {
    ~CreationUnderWay() {
        std::lock_guard<std::mutex> guard(g_vncModuleLock);
        --g_creations;
    }
};

// With g_vncModuleLock held.
void SetUpVideo(IComponentFactory* factory) {
    g_videoOwned = WVideo_Initialize(g_hVncModule, nullptr, factory) == 1;
    g_videoCalled = true;
}

}  // namespace

const ComponentTemplate g_ComponentTemplates_DavEduzo[] = {
    {"VncHostMP", &CLSID_VncHostMP, nullptr, &vnchost::CVncHostMP::CreateInstance},
    {"VncViewMP", &CLSID_VncViewMP, nullptr, &vncview::CVncViewMP::CreateInstance},
    {"VNCRenderManager", &CLSID_VNCRenderManager, nullptr, &vncview::CVNCRenderManager::CreateInstance},
};
const int32_t g_cComponentTemplates_DavEduzo = 3;

bool g_bVncMPInitFlag = false;
void* g_hVncModule = nullptr;
vnclog::WVncLog g_VncLog;

HRESULT WDllGetInfo_DavEduzo(uint32_t* version, uint32_t* count, uint32_t* reserved) {
    return CPDllGetInfo(version, count, reserved);
}

HRESULT WDllGetComponentObject_DavEduzo(const ComponentTemplate** table, int32_t* count) {
    if (table) *table = g_ComponentTemplates_DavEduzo;
    if (count) *count = g_cComponentTemplates_DavEduzo;
    return S_OK;
}

HRESULT WDllCanUnloadNow_DavEduzo() {
    {
        std::lock_guard<std::mutex> guard(g_vncModuleLock);
        if (g_videoCalled && vncmp::ModuleComponent::Live() == 0 && g_creations == 0) {
            // A video module that the AV device module marked as its own is that module's to release.
            if (g_videoOwned && !WVideo::g_bVideoInitialized.load()) WVideo_Release();
            g_videoCalled = false;
            g_videoOwned = false;
        }
    }
    return CPDllCanUnloadNow();
}

HRESULT WDllCreateComponent_DavEduzo(REFCLSID clsid, REFIID iid, IUnknown* outer, IComponentFactory* factory,
                                     void** ppv) {
    {
        std::lock_guard<std::mutex> guard(g_vncModuleLock);
        if (!g_bVncMPInitFlag) {
            ZbMeeting::ILogMgr* mgr = nullptr;
            int64_t id = 0;
            if (factory != nullptr && SUCCEEDED(FWInitZBLogger2(factory, "vncmp", 1, &mgr, &id)) && mgr && id) {
                vncmp::g_vnc_logger_id.store(id, std::memory_order_release);
                vncmp::g_vnc_log_mgr.store(mgr, std::memory_order_release);
            }
            SetUpVideo(factory);
            g_VncLog.registerLogger();
            rfb::LogWriter::setLogParams("*:WVNCLOG:100");
            VNCMP_LOG("Create WncMP Component,Version = %s.\n", kVncMPVersion);
            g_bVncMPInitFlag = true;
        } else if (!g_videoCalled) {
            // The unload check gave the video module's set-up back.
            SetUpVideo(factory);
        }
        ++g_creations;
    }
    const CreationUnderWay counted;
    return CPDllCreateComponent2(clsid, iid, outer, factory, ppv, g_ComponentTemplates_DavEduzo,
                                 g_cComponentTemplates_DavEduzo);
}

HRESULT ZMDll_DavEduzo(ComponentDll* table) {
    if (!table) return E_POINTER;
    if (table->cbSize != COMPONENTDLL_MODULE_SIZE) return E_FAIL;
    table->GetInfo = WDllGetInfo_DavEduzo;
    table->GetComponentObject = WDllGetComponentObject_DavEduzo;
    table->CanUnloadNow = WDllCanUnloadNow_DavEduzo;
    table->CreateComponent = WDllCreateComponent_DavEduzo;
    return S_OK;
}
