#include "clientcommon/WebRequest/WebRequestLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "framecore/framework/log/LogBindings.h"

namespace webrequest {

ZbMeeting::ILogMgr* g_wr_log_mgr = nullptr;
int64_t g_wr_logger_id = 0;

void BindModuleLog(IComponentFactory* factory) {
    static std::mutex lock;
    std::lock_guard<std::mutex> g(lock);
    if (g_wr_log_mgr || !factory) return;
    ZbMeeting::ILogMgr* mgr = nullptr;
    int64_t id = 0;
    if (SUCCEEDED(FWInitZBLogger2(factory, "WebRequest", ZbMeeting::ZBLOG_MODE_FILE, &mgr, &id)) && mgr && id) {
        g_wr_logger_id = id;
        g_wr_log_mgr = mgr;
    }
}

void WebRequestLogStderr(const char* file, int line, const char* fmt, ...) {
    if (!std::getenv("ZM_WEBREQUEST_LOG")) return;
    std::fprintf(stderr, "[WebRequest] %s:%d ", file, line);
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
}

}  // namespace webrequest
