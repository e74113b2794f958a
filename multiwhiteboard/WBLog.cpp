#include "multiwhiteboard/WBLog.h"

#include <cstdarg>
#include <mutex>

#include "framecore/framework/log/ModuleLog.h"

namespace multiwhiteboard {

namespace {
CModuleLog& ModuleLog() {
    static CModuleLog log(L"ZMWB", 3, 3);
    return log;
}
std::mutex g_usersLock;  // taken before the module log's own lock
int g_users = 0;         // live components that bound the log
}  // namespace

void WB_InitLog(IComponentFactory* factory) {
    std::lock_guard<std::mutex> guard(g_usersLock);
    ++g_users;
    ModuleLog().Bind(factory);
}

void WB_ReleaseLog() {
    std::lock_guard<std::mutex> guard(g_usersLock);
    if (g_users > 0) --g_users;
    if (g_users == 0) ModuleLog().Release();
}

IWLog* WB_SetLog(IWLog* log) { return ModuleLog().Set(log); }

void WB_LogPrint(const char* format, ...) {
    va_list args;
    va_start(args, format);
    ModuleLog().PrintV(format, args);
    va_end(args);
}

}  // namespace multiwhiteboard
