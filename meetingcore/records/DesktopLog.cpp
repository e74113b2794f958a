#include "meetingcore/records/DesktopLog.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "framecore/framework/log/WLogAllocator.h"

IWLog* g_pDesktopLog = nullptr;

void DesktopLogPrint(int level, const char* format, ...) {
    IWLog* log = g_pDesktopLog;
    if (log == nullptr || format == nullptr)
        return;
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n >= 0) {
        std::string line(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(line.data(), line.size(), format, copy);
        line.resize(static_cast<size_t>(n));
        log->PrintA(level, "%s", line.c_str());
    }
    va_end(copy);
}
