#include "framecore/sessionmanager/SessionLog.h"

#include <atomic>
#include <cstdarg>

namespace zmsession {
namespace {
std::atomic<ZbMeeting::ILogMgr*> g_mgr{nullptr};
std::atomic<int64_t> g_loggerId{0};
}  // namespace

void BindSessionLog(ZbMeeting::ILogMgr* mgr, int64_t loggerId) {
    g_loggerId.store(loggerId);
    g_mgr.store(mgr);
}

void UnbindSessionLog() {
    g_mgr.store(nullptr);
    g_loggerId.store(0);
}

void SessionLog(int level, const char* file, int line, const char* fmt, ...) {
    ZbMeeting::ILogMgr* mgr = g_mgr.load();
    const int64_t id = g_loggerId.load();
    const auto lv = static_cast<ZbMeeting::LogLevel>(level);
    if (mgr == nullptr || id == 0 || mgr->GetLogLevel(id) > lv) return;
    ZbMeeting::ILogMessage* msg = mgr->CreateLogMsg(id, lv, file, uint32_t(line));
    if (msg == nullptr) return;
    va_list args;
    va_start(args, fmt);
    msg->Fill(fmt, args);
    va_end(args);
    delete msg;  // hands the line to the logger
}

}  // namespace zmsession
