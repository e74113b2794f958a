#include "ZODudu/avqostransfer/CongestionControllerLog.h"

#include <cstdio>

#include "ZODudu/avqostransfer/ModuleLog.h"

namespace avqos_transfer {

int32_t CongestionControllerLogCallBack(ZbMeeting::LogLevel level, const char* file, uint32_t line,
                                        const char* format, ...) {
    if (level < ZbMeeting::ZBLOG_INFO || level > ZbMeeting::ZBLOG_FATAL || format == nullptr) return 0;
    ZbMeeting::ILogMgr* mgr = g_qosLog.Mgr();
    const int64_t id = g_qosLog.Id();
    if (mgr == nullptr || id == 0 || mgr->GetLogLevel(id) > level) return 0;
    char text[kCongestionLogLineBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_qosLog.Write(level, file, int(line), "%s", text);
    return 0;
}

}  // namespace avqos_transfer
