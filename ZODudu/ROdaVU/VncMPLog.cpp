#include "ZODudu/ROdaVU/VncMPLog.h"

#include <cstdarg>

namespace vncmp {

std::atomic<ZbMeeting::ILogMgr*> g_vnc_log_mgr{nullptr};
std::atomic<int64_t> g_vnc_logger_id{0};

void VncMP_LogPrint(const char* file, int line, const char* format, ...) {
    if (format == nullptr) return;
    va_list args;
    va_start(args, format);
    ZbMeeting::LogWriteV(g_vnc_log_mgr.load(std::memory_order_acquire), g_vnc_logger_id.load(std::memory_order_acquire),
                         ZbMeeting::ZBLOG_TRACE, file, line, format, args);
    va_end(args);
}

}  // namespace vncmp
