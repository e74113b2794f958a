#include "ZODudu/WVideo/WVideo.h"

#include "ZODudu/WVideo/VideoCode/HWAccController.h"
#include "ZODudu/WVideo/VideoCode/VideoCodecLoader.h"
#include "framecore/framework/FrameUnknown.h"
#include "framecore/framework/ITimerManager.h"
#include "framecore/framework/configcenter/ConfigCenter.h"

namespace WVideo {

std::atomic<PFN_WVideoLog> g_pVideoLog{nullptr};
std::atomic<void*> g_hVideoModule{nullptr};
std::atomic<IComponentFactory*> g_pVideoFactory{nullptr};
std::atomic<IZbTimerManager*> g_pVideoTimerManager{nullptr};
std::atomic<IConfigCenter*> g_pVideoConfigCenter{nullptr};
std::atomic<bool> g_bVideoInitialized{false};

}  // namespace WVideo

int WVideo_Initialize(void* module, WVideo::PFN_WVideoLog log, IComponentFactory* factory) {
    using namespace WVideo;
    if (log != nullptr) g_pVideoLog.store(log, std::memory_order_release);
    if (g_bVideoInitialized.load()) return 0;
    g_hVideoModule = module;
    g_pVideoFactory = factory;
    if (factory != nullptr) {
        IZbTimerManager* timers = nullptr;
        if (FAILED(factory->QueryInterface(IID_IZbTimerManager, reinterpret_cast<void**>(&timers))) || timers == nullptr) {
            timers = nullptr;
            WVIDEO_LOG("ZODudu/WVideo/WVideo", "QueryInterface IZbTimerManager Component failed.\n");
        }
        if (IZbTimerManager* old = g_pVideoTimerManager.exchange(timers)) old->Release();
        IConfigCenter* centre = nullptr;
        if (FAILED(factory->QueryInterface(IID_IConfigCenter, reinterpret_cast<void**>(&centre))) || centre == nullptr) {
            centre = nullptr;
            WVIDEO_LOG("ZODudu/WVideo/WVideo", "WVideo_Initialize QueryInterface ConfigCenter Component failed.\n");
        }
        g_hwAccController.SetConfigCenter(centre);
        if (IConfigCenter* old = g_pVideoConfigCenter.exchange(centre)) old->Release();
    }
    WVIDEO_LOG("ZODudu/WVideo/WVideo", "Initialized video,Module = %u.\n",
               static_cast<unsigned>(reinterpret_cast<uintptr_t>(module)));
    return 1;
}

int WVideo_EnvInit() {
    WVideo::g_bVideoInitialized.store(true);
    return 1;
}

void WVideo_Release() {
    using namespace WVideo;
    // The controller only borrows the centre: it lets go before the reference goes.
    g_hwAccController.SetConfigCenter(nullptr);
    g_videoCodecLoader.Release();
    if (IConfigCenter* centre = g_pVideoConfigCenter.exchange(nullptr)) centre->Release();
    if (IZbTimerManager* timers = g_pVideoTimerManager.exchange(nullptr)) timers->Release();
    g_bVideoInitialized.store(false);
    WVIDEO_LOG("ZODudu/WVideo/WVideo", "Release video.\n");
}
