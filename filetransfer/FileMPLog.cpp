#include "filetransfer/FileMPLog.h"

#include <atomic>
#include <cstdarg>

#include "framecore/framework/log/WLogAllocator.h"

namespace filetransfer {

namespace {
std::atomic<IWLog*> g_fileMPLog{nullptr};
}  // namespace

IWLog* FileMP_SetLog(IWLog* log) { return g_fileMPLog.exchange(log); }

void FileMP_LogPrint(const char* format, ...) {
    IWLog* log = g_fileMPLog.load();
    if (log == nullptr || format == nullptr) return;
    va_list args;
    va_start(args, format);
    log->RealPrintA2(format, args);
    va_end(args);
}

}  // namespace filetransfer
