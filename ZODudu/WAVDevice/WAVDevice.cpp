#include "ZODudu/WAVDevice/WAVDevice.h"

#include <mutex>

#include "ZODudu/WAVDevice/AVDeviceLog.h"
#include "ZODudu/WAVDevice/AVEnv.h"
#include "ZODudu/WAVDevice/AudioDevice.h"
#include "ZODudu/WAVDevice/AudioGroupWrap.h"
#include "ZODudu/WAVDevice/AudioProcessWrap.h"
#include "ZODudu/WAVDevice/IAVEnv.h"
#include "ZODudu/WAVDevice/IVideoRenderManager.h"
#include "ZODudu/WAVDevice/ModuleComponent.h"
#include "ZODudu/WAVDevice/VideoDevice.h"
#include "ZODudu/WAVDevice/VideoRenderManager.h"
#include "ZODudu/WVideo/WVideo.h"
#include "ZODudu/waudio/WAudio.h"
#include "ZODudu/waudiofilter/AudioFilterLog.h"

namespace {

constexpr const char* kModuleLog = "ZODudu/WAVDevice/WAVDevice";

// Recursive: the environment is made through the factory, which comes back into this module.
std::recursive_mutex g_moduleLock;
IAVEnv* g_pAVEnv = nullptr;  // the module's own reference, under g_moduleLock
int g_creations = 0;         // creations under way, under g_moduleLock

// With g_moduleLock held.
void TakeEnvironment(IComponentFactory* factory) {
    if (factory == nullptr || g_pAVEnv != nullptr) return;
    void* env = nullptr;
    if (factory->CreateComponent(CLSID_AVEnv, IID_IAVEnv, nullptr, &env) == S_OK) g_pAVEnv = static_cast<IAVEnv*>(env);
}

// With g_moduleLock held: the first creation's bring-up.
void BringUp(IComponentFactory* factory) {
    g_bZMAVDevInitFlag = true;
    av_device::AVDevice_InitLog(factory);
    WVideo_Initialize(g_hModule, &AVDevice_LogPrint, factory);
    WAudio_Initialize(g_hModule, &AVDevice_LogPrint, factory);
    WAudioFilter_Initialize(&AVDevice_LogPrint);
    TakeEnvironment(factory);
    WVideo_EnvInit();
    WAudio_EnvInit();
    if (WVideo::g_pVideoLog.load() != nullptr)
        AVDEV_LOG(kModuleLog, "WDllCreateComponent,Module Version = %s.\n", kZMAVDevVersion);
}

}  // namespace

const ComponentTemplate g_ComponentTemplates_WAVDevice[] = {
    {"VideoRenderManager", &CLSID_VideoRenderManager, nullptr, &av_device::CVideoRenderManager::CreateInstance},
    {"VideoDevice", &CLSID_VideoDevice, nullptr, &av_device::CVideoDevice::CreateInstance},
    {"AudioDevice", &CLSID_AudioDevice, nullptr, &av_device::CAudioDevice::CreateInstance},
    {"AudioProcessor", &CLSID_AudioProcessor, nullptr, &av_device::CAudioProcessWrap::CreateInstance},
    {"AudioGroup", &CLSID_AudioGroup, nullptr, &av_device::CAudioGroupWrap::CreateInstance},
    {"AVEnv", &CLSID_AVEnv, nullptr, &av_device::CAVEnv::CreateInstance},
};
const int32_t g_cComponentTemplates_WAVDevice = 6;

bool g_bZMAVDevInitFlag = false;
void* g_hModule = nullptr;

bool WAVDevice_HoldsEnvironment() {
    std::lock_guard<std::recursive_mutex> guard(g_moduleLock);
    return g_pAVEnv != nullptr;
}

HRESULT WDllGetInfo_WAVDevice(uint32_t* version, uint32_t* count, uint32_t* reserved) {
    return CPDllGetInfo(version, count, reserved);
}

HRESULT WDllGetComponentObject_WAVDevice(const ComponentTemplate** table, int32_t* count) {
    if (table) *table = g_ComponentTemplates_WAVDevice;
    if (count) *count = g_cComponentTemplates_WAVDevice;
    return S_OK;
}

HRESULT WDllCanUnloadNow_WAVDevice() {
    IAVEnv* env = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(g_moduleLock);
        // A living device component (or one being made) keeps the module's set-up: it reads the
        // video and audio modules' configuration and logs through the module's logger.
        if (av_device::ModuleComponent::Live() > 0 || g_creations > 0) return S_FALSE;
        env = g_pAVEnv;
        g_pAVEnv = nullptr;
        if (g_bZMAVDevInitFlag) {
            WVideo_Release();
            WAudio_Release();
            av_device::AVDevice_ReleaseLog();
            g_bZMAVDevInitFlag = false;
        }
    }
    if (env != nullptr) env->Release();
    return CPDllCanUnloadNow();
}

HRESULT WDllCreateComponent_WAVDevice(REFCLSID clsid, REFIID iid, IUnknown* outer, IComponentFactory* factory,
                                      void** ppv) {
    {
        std::lock_guard<std::recursive_mutex> guard(g_moduleLock);
        if (!g_bZMAVDevInitFlag) BringUp(factory);
        ++g_creations;
    }
    const HRESULT hr = CPDllCreateComponent2(clsid, iid, outer, factory, ppv, g_ComponentTemplates_WAVDevice,
                                             g_cComponentTemplates_WAVDevice);
    std::lock_guard<std::recursive_mutex> guard(g_moduleLock);
    --g_creations;
    return hr;
}

HRESULT ZMDll_WAVDevice(ComponentDll* table) {
    if (!table) return E_POINTER;
    if (table->cbSize != COMPONENTDLL_MODULE_SIZE) return E_FAIL;
    table->GetInfo = WDllGetInfo_WAVDevice;
    table->GetComponentObject = WDllGetComponentObject_WAVDevice;
    table->CanUnloadNow = WDllCanUnloadNow_WAVDevice;
    table->CreateComponent = WDllCreateComponent_WAVDevice;
    return S_OK;
}
