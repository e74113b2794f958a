// The audio engine module's shared state: the printf-style log hook every engine object writes
// through, the configuration centre the engine reads its "avcore." keys from, and the types of
// the echo-delay test's result callback.
//
// Both pointers are set by the module's initialisation before any engine object exists and
// cleared by its release after the last one is gone; the module holds the configuration
// centre's reference. Engine objects read them on any thread.
#pragma once

#include <atomic>

struct IConfigCenter;
struct IComponentFactory;

namespace waudio {

typedef void (*PFN_WAudioLog)(const char* file, int line, const char* format, ...);

// Lines are skipped while no hook is set.
extern std::atomic<PFN_WAudioLog> g_pWAudioLog;
// Null when the module has no configuration centre: every key then reads as absent.
extern std::atomic<IConfigCenter*> g_pWAudioConfigCenter;

// The rest of the module state, as WAudio_Initialize, WAudio_EnvInit and WAudio_Release
// (WAudio.h) leave it: the module handle and factory given to the first initialisation, and
// whether WAudio_EnvInit ran.
void* ModuleHandle();
IComponentFactory* ModuleFactory();
bool ModuleEnvInitialised();

// States of an echo-delay test as its callback receives them.
enum DELAY_DETECT_STATE {
    DELAY_DETECT_FAILED = 0,     // no delay could be measured (delay -1, or 0 past the canceller)
    DELAY_DETECT_SUCCEEDED = 1,  // the delay in ms
    DELAY_DETECT_SOUND_END = 2,  // the test sound reached its end (delay 0)
};

// (user value, state, delay in ms); the answer is not read.
typedef int (*PFN_DelayDetectCallback)(void* user, DELAY_DETECT_STATE state, int delayMs);

}  // namespace waudio

// One line of the engine, from the named source (such as "ZODudu/waudio/EchoDelayDetect").
#define WAUDIO_LOG(source, ...)                                                                \
    do {                                                                                       \
        ::waudio::PFN_WAudioLog wa_log_ = ::waudio::g_pWAudioLog.load(std::memory_order_acquire); \
        if (wa_log_ != nullptr) wa_log_((source), __LINE__, __VA_ARGS__);                      \
    } while (0)
