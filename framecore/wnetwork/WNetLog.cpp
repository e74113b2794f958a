#include "framecore/wnetwork/WNetLog.h"

#include <cstdarg>

std::atomic<ZbMeeting::ILogMgr*> g_nw_log_mgr{nullptr};
std::atomic<int64_t> g_nw_logger_id{0};
int32_t g_nw_log_level = 2;

namespace WNET_NETWORK {

void NetLog(int level, const char* file, int line, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    ZbMeeting::LogWriteV(g_nw_log_mgr.load(), g_nw_logger_id.load(), level, file, line, fmt, args);
    va_end(args);
}

void UnbindNetLog() {
    g_nw_log_mgr = nullptr;
    g_nw_logger_id = 0;
}

}  // namespace WNET_NETWORK
