// The bandwidth estimation's log hook. The module writes its lines through one module-wide
// function, set at run time by whoever owns a logger (the QoS layer installs a function writing to
// its logger "AVQuality"); while no function is set the module writes nothing. The hook is read
// and set without a lock (an atomic pointer): a function installed may be called from any thread,
// at any time, also while another thread installs a new one, and must stay callable for the life
// of the process.
#pragma once

#include <atomic>
#include <cstdint>

#include "framecore/framework/log/ZbLog.h"

// level (1 info .. 5 fatal), source file, line, printf format and its arguments; the result is
// not used.
using BitrateControllerLogFn = int32_t (*)(ZbMeeting::LogLevel level, const char* file, uint32_t line,
                                           const char* format, ...);

extern std::atomic<BitrateControllerLogFn> g_pBitrateControllerLog;

// Sets (null: clears) the hook.
void CongestionController_Initialize(BitrateControllerLogFn log);

// One line of the module, written only while the hook is set.
#define BWE_LOG(level, ...)                                                                              \
    do {                                                                                                 \
        if (const BitrateControllerLogFn bwe_log_ = g_pBitrateControllerLog.load(std::memory_order_acquire)) \
            bwe_log_((level), __FILE__, __LINE__, __VA_ARGS__);                                         \
    } while (0)
