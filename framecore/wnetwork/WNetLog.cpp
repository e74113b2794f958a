#include "framecore/wnetwork/WNetLog.h"

#include <cstdarg>

ZbMeeting::ILogMgr* g_nw_log_mgr = nullptr;
int64_t g_nw_logger_id = 0;
int32_t g_nw_log_level = 2;

namespace WNET_NETWORK {

void NetLog(int level, const char* file, int line, const char* fmt, ...) {
    ZbMeeting::ILogMgr* mgr = g_nw_log_mgr;
    const int64_t id = g_nw_logger_id;
    const auto lv = static_cast<ZbMeeting::LogLevel>(level);
    if (mgr == nullptr || id == 0 || mgr->GetLogLevel(id) > lv) return;
    ZbMeeting::ILogMessage* msg = mgr->CreateLogMsg(id, lv, file, uint32_t(line));
    if (msg == nullptr) return;
    va_list args;
    va_start(args, fmt);
    msg->Fill(fmt, args);
    va_end(args);
    delete msg;
}

void UnbindNetLog() {
    g_nw_log_mgr = nullptr;
    g_nw_logger_id = 0;
}

}  // namespace WNET_NETWORK
