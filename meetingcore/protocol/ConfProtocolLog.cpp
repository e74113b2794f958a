#include "meetingcore/protocol/ConfProtocolLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "framecore/framework/log/WLogAllocator.h"
#include "meetingcore/records/DesktopLog.h"

namespace {
std::atomic<ConfProtocolLogSink> g_sink{nullptr};

// The line goes to the log as an argument, never as a format: message texts may hold '%'.
void Emit(ConfProtocolLogSink sink, const char* line) {
    if (IWLog* log = g_pDesktopLog)
        log->PrintA(2, "%s", line);
    if (sink != nullptr)
        sink(line);
}
}  // namespace

bool ConfProtocolLogOpen() {
    if (g_sink.load() != nullptr)
        return true;
    IWLog* log = g_pDesktopLog;
    return log != nullptr && log->GetLevel() >= 2;
}

void SetConfProtocolLogSink(ConfProtocolLogSink sink) {
    g_sink.store(sink);
}

void ConfProtocolLog(const char* format, ...) {
    ConfProtocolLogSink sink = g_sink.load();
    if ((sink == nullptr && g_pDesktopLog == nullptr) || format == nullptr)
        return;
    char small[512];
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof(small), format, args);
    va_end(args);
    if (n < 0) {
        va_end(copy);
        return;
    }
    if (static_cast<size_t>(n) < sizeof(small)) {
        va_end(copy);
        Emit(sink, small);
        return;
    }
    std::string line(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(line.data(), line.size(), format, copy);
    va_end(copy);
    line.resize(static_cast<size_t>(n));
    Emit(sink, line.c_str());
}
