#include "multiwhiteboard/WBLog.h"

#include <atomic>
#include <cstdarg>
#include <mutex>

#include "framecore/framework/log/LogBindings.h"
#include "framecore/framework/log/WLogAllocator.h"

namespace multiwhiteboard {

namespace {
std::atomic<IWLog*> g_log{nullptr};
std::mutex g_bindLock;
int g_users = 0;  // live components that bound the log
}  // namespace

void WB_InitLog(IComponentFactory* factory) {
    std::lock_guard<std::mutex> guard(g_bindLock);
    ++g_users;
    if (factory == nullptr || g_log.load() != nullptr) return;
    IWLog* log = nullptr;
    if (SUCCEEDED(FWInitExLogger(factory, L"ZMWB", 3, 3, &log)) && log != nullptr) g_log.store(log);
}

void WB_ReleaseLog() {
    std::lock_guard<std::mutex> guard(g_bindLock);
    if (g_users > 0) --g_users;
    if (g_users > 0) return;
    IWLog* log = g_log.exchange(nullptr);
    if (log != nullptr) FWReleaseExLogger(log);
}

IWLog* WB_SetLog(IWLog* log) { return g_log.exchange(log); }

void WB_LogPrint(const char* format, ...) {
    IWLog* log = g_log.load();
    if (log == nullptr || format == nullptr) return;
    va_list args;
    va_start(args, format);
    log->RealPrintA2(format, args);
    va_end(args);
}

}  // namespace multiwhiteboard
