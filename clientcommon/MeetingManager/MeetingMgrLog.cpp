#include "clientcommon/MeetingManager/MeetingMgrLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace meetingmanager {

void MeetingMgrLog(const char* file, int line, const char* fmt, ...) {
    if (!std::getenv("ZM_MEETINGMGR_LOG")) return;
    std::fprintf(stderr, "[MeetingManager] %s:%d ", file, line);
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
}

}  // namespace meetingmanager
