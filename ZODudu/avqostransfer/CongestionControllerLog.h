// The function the QoS layer installs in the bandwidth estimation's log hook
// (CongestionController_Initialize): it writes the estimation's lines to the QoS logger
// "AVQuality" (g_qosLog). Safe on any thread.
#pragma once

#include <cstdint>

#include "ZODudu/congestionController/BitrateControllerLog.h"

namespace avqos_transfer {

// Longest line text, its terminating zero included; longer text is cut.
constexpr uint32_t kCongestionLogLineBytes = 1024;

// Writes one line at level (1..5, else nothing) when the QoS logger is bound and its level admits
// the line. The result is not used (0).
int32_t CongestionControllerLogCallBack(ZbMeeting::LogLevel level, const char* file, uint32_t line,
                                        const char* format, ...) __attribute__((format(printf, 4, 5)));

}  // namespace avqos_transfer
