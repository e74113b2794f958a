#include "clientcommon/MeetingManager/MeetingMgrLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace meetingmanager {

ZbMeeting::ILogMgr* g_mm_log_mgr = nullptr;
int64_t g_mm_logger_id = 0;

void BindModuleLog(ZbMeeting::ILogMgr* mgr, int64_t loggerId) {
    g_mm_logger_id = loggerId;
    g_mm_log_mgr = mgr;
}

void MeetingMgrLogStderr(const char* file, int line, const char* fmt, ...) {
    if (!std::getenv("ZM_MEETINGMGR_LOG")) return;
    std::fprintf(stderr, "[MeetingManager] %s:%d ", file, line);
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
}

}  // namespace meetingmanager
