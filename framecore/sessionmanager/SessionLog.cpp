#include "framecore/sessionmanager/SessionLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace zmsession {
namespace {
std::atomic<LogSink> g_sink{nullptr};
std::atomic<void*> g_user{nullptr};
}  // namespace

void SetLogSink(LogSink sink, void* user) {
    g_user.store(user);
    g_sink.store(sink);
}

void Log(int level, const char* format, ...) {
    LogSink sink = g_sink.load();
    if (!sink) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    sink(level, text, g_user.load());
}

}  // namespace zmsession
