#include "framecore/sessionmanager/SessionLog.h"

#include <atomic>
#include <cstdarg>

#include "framecore/base/WAddress.h"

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

std::string IpText(uint32_t ip) {
    char buf[WBASELIB::IPV4_STRING_SIZE];
    return WBASELIB::IPToString(ip, buf);
}

void SessionLog(int level, const char* file, int line, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    ZbMeeting::LogWriteV(g_mgr.load(), g_loggerId.load(), level, file, line, fmt, args);
    va_end(args);
}

}  // namespace zmsession
