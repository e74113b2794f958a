#include "clientcommon/WebRequest/WebRequestLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "framecore/framework/log/LogBindings.h"

namespace webrequest {

ZbMeeting::ILogMgr* g_wr_log_mgr = nullptr;
int64_t g_wr_logger_id = 0;

namespace {
std::mutex g_bindLock;
int g_users = 0;  // live components that bound the log
}

void BindModuleLog(IComponentFactory* factory) {
    std::lock_guard<std::mutex> g(g_bindLock);
    ++g_users;
    if (g_wr_log_mgr || !factory) return;
    ZbMeeting::ILogMgr* mgr = nullptr;
    int64_t id = 0;
    if (SUCCEEDED(FWInitZBLogger2(factory, "WebRequest", ZbMeeting::ZBLOG_MODE_FILE, &mgr, &id)) && mgr && id) {
        g_wr_logger_id = id;
        g_wr_log_mgr = mgr;
    }
}

void ReleaseModuleLog() {
    std::lock_guard<std::mutex> g(g_bindLock);
    if (g_users > 0) --g_users;
    if (g_users > 0 || !g_wr_log_mgr) return;
    // Cleared before the logger goes, so a line written meanwhile finds no manager.
    const int64_t id = g_wr_logger_id;
    g_wr_log_mgr = nullptr;
    g_wr_logger_id = 0;
    FWReleaseZBLogger2(id);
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
