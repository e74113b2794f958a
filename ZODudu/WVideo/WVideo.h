// The video module's shared state: the printf-style log hook every line of the video path goes
// through, the module handle, the component factory and the two framework services taken from it
// (timer manager, configuration centre), and whether the module is initialised.
//
// The module's initialisation sets them before any video object exists and its release clears
// them after the last one is gone; the module holds the references of the two services. Video
// objects read them on any thread.
#pragma once

#include <atomic>

struct IComponentFactory;
struct IConfigCenter;
struct IZbTimerManager;

namespace WVideo {

// (source file, line, format, arguments).
typedef void (*PFN_WVideoLog)(const char* file, int line, const char* format, ...);

// Lines are skipped while no hook is set.
extern std::atomic<PFN_WVideoLog> g_pVideoLog;
extern std::atomic<void*> g_hVideoModule;
extern std::atomic<IComponentFactory*> g_pVideoFactory;
extern std::atomic<IZbTimerManager*> g_pVideoTimerManager;
// Null when the module has no configuration centre: every key then reads as absent.
extern std::atomic<IConfigCenter*> g_pVideoConfigCenter;
extern std::atomic<bool> g_bVideoInitialized;

}  // namespace WVideo

// Sets the module up for a caller module: a non-null log function becomes the hook (even when the
// module is set up already); then, unless the environment was initialised, keeps the module
// handle and the factory, takes the factory's timer manager and configuration centre (handing the
// centre to the hardware-acceleration controller) and returns 1. 0 when already initialised.
int WVideo_Initialize(void* module, WVideo::PFN_WVideoLog log, IComponentFactory* factory);

// Marks the module initialised: later WVideo_Initialize calls only take over the log function.
// Returns 1.
int WVideo_EnvInit();

// Takes the configuration centre back from the hardware-acceleration controller, frees the codec
// loader's libraries, gives back the configuration centre and the timer manager and clears the
// initialised mark. Only once no video object of the module is alive: they read both services.
void WVideo_Release();

// The encoding processor's one-frame duration from a frame rate; a null processor is ignored.
void WVideo_EncProcessor_SetEncOneFrameDuration(void* processor, unsigned frameRate);

// One line of the video path, from the named source (such as "ZODudu/WVideo/FrameRateControl").
#define WVIDEO_LOG(source, ...)                                                                  \
    do {                                                                                         \
        ::WVideo::PFN_WVideoLog wv_log_ = ::WVideo::g_pVideoLog.load(std::memory_order_acquire); \
        if (wv_log_ != nullptr) wv_log_((source), __LINE__, __VA_ARGS__);                        \
    } while (0)
