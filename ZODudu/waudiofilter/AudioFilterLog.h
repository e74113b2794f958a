// The audio filter module's log hook. The module writes every line through one printf-style
// function (source name, line, format, arguments) that the AV device module hands it at start-up;
// while no function is set, lines are skipped.
#pragma once

#include <atomic>

typedef void (*PFN_AudioFilterLog)(const char* file, int line, const char* format, ...);

// Read by every audio thread that logs; set once at start-up, before any audio object exists.
extern std::atomic<PFN_AudioFilterLog> g_pAudioFilterLog;

// Sets the hook to `log` unless it is null (a null argument leaves the hook as it was).
// Returns the argument.
PFN_AudioFilterLog WAudioFilter_Initialize(PFN_AudioFilterLog log);

// One line of the module, from the named source (such as "ZODudu/waudiofilter/audiosource").
#define AUDIOFILTER_LOG(source, ...)                                                     \
    do {                                                                                 \
        PFN_AudioFilterLog af_log_ = g_pAudioFilterLog.load(std::memory_order_acquire);  \
        if (af_log_ != nullptr) af_log_((source), __LINE__, __VA_ARGS__);                \
    } while (0)
