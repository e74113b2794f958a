#include "onlinemanager/OnlineLog.h"

#include <atomic>
#include <cstdarg>

#include "framecore/framework/log/WLogAllocator.h"

namespace onlinemanager {

constinit avqos_transfer::LogBinding g_onlineLog;

namespace {
std::atomic<IWLog*> g_moduleLog{nullptr};
}  // namespace

IWLog* SetOnlineModuleLog(IWLog* log) { return g_moduleLog.exchange(log); }

void OnlineLogWrite(int level, const char* file, int line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    if (IWLog* log = g_moduleLog.load()) {
        va_list copy;
        va_copy(copy, args);
        log->PrintA2(level, format, copy);
        va_end(copy);
    }
    g_onlineLog.WriteV(level, file, line, format, args);
    va_end(args);
}

}  // namespace onlinemanager
