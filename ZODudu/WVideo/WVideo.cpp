#include "ZODudu/WVideo/WVideo.h"

namespace WVideo {

std::atomic<PFN_WVideoLog> g_pVideoLog{nullptr};
std::atomic<void*> g_hVideoModule{nullptr};
std::atomic<IComponentFactory*> g_pVideoFactory{nullptr};
std::atomic<IZbTimerManager*> g_pVideoTimerManager{nullptr};
std::atomic<IConfigCenter*> g_pVideoConfigCenter{nullptr};
std::atomic<bool> g_bVideoInitialized{false};

}  // namespace WVideo
