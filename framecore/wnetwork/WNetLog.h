// Internal: how the socket layer writes its log lines. Every line goes through WNET_LOG to
// the layer's logger ("Network"), bound with CGlobalConfig::SetLogInfo; a line is written
// only when the manager and the logger id are set and the logger's level admits it.
#pragma once

#include <atomic>
#include <cstdint>

#include "framecore/framework/log/ZbLog.h"

// The layer's log binding; the socket threads read it while the framework binds it.
extern std::atomic<ZbMeeting::ILogMgr*> g_nw_log_mgr;
extern std::atomic<int64_t> g_nw_logger_id;
extern int32_t g_nw_log_level;  // only stores what SetLogLevel is given

namespace WNET_NETWORK {

// Common level of the layer's messages.
constexpr int kNetLogLevel = ZbMeeting::ZBLOG_TRACE;

void NetLog(int level, const char* file, int line, const char* fmt, ...) __attribute__((format(printf, 4, 5)));

// Forgets the logger binding: nothing of the layer logs afterwards.
void UnbindNetLog();

}  // namespace WNET_NETWORK

#define WNET_LOG(...) ::WNET_NETWORK::NetLog(::WNET_NETWORK::kNetLogLevel, __FILE__, __LINE__, __VA_ARGS__)
#define WNET_LOG_LEVEL(level, ...) ::WNET_NETWORK::NetLog((level), __FILE__, __LINE__, __VA_ARGS__)
