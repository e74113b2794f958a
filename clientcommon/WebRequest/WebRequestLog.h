// The module log of the web request component: the logger "WebRequest" of the framework's log
// centre, bound the first time a component is created through a factory that has one, and given
// back when the last such component goes. Lines
// also go to stderr when ZM_WEBREQUEST_LOG is set in the environment. Callers never pass
// secrets (tokens, passwords, credentials) to it.
#pragma once

#include "framecore/framework/FrameUnknown.h"
#include "framecore/framework/log/ZbLog.h"

namespace webrequest {
extern ZbMeeting::ILogMgr* g_wr_log_mgr;
extern int64_t g_wr_logger_id;
// Every component created through a factory binds once and gives back once: the logger goes
// with the last of them, so after a framework restart the next component binds afresh instead
// of writing to a released log manager.
void BindModuleLog(IComponentFactory* factory);
void ReleaseModuleLog();
void WebRequestLogStderr(const char* file, int line, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
}  // namespace webrequest

#define WR_LOG(...)                                                                                      \
    do {                                                                                                 \
        ZBLOG(::webrequest::g_wr_log_mgr, ::webrequest::g_wr_logger_id, ::ZbMeeting::ZBLOG_TRACE, __VA_ARGS__); \
        ::webrequest::WebRequestLogStderr(__FILE__, __LINE__, __VA_ARGS__);                              \
    } while (0)
