#include "filemanager/FileManagerLog.h"

#include <atomic>
#include <cstdarg>

#include "framecore/framework/log/WLogAllocator.h"

namespace filemanager {

namespace {
std::atomic<IWLog*> g_fileMgrLog{nullptr};
}  // namespace

IWLog* FileMgr_SetLog(IWLog* log) { return g_fileMgrLog.exchange(log); }

bool FileMgr_LogOpen() { return g_fileMgrLog.load() != nullptr; }

void FileMgr_LogPrint(const char* format, ...) {
    IWLog* log = g_fileMgrLog.load();
    if (log == nullptr || format == nullptr) return;
    va_list args;
    va_start(args, format);
    log->RealPrintA2(format, args);
    va_end(args);
}

}  // namespace filemanager
