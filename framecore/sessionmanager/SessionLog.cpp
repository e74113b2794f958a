#include "framecore/sessionmanager/SessionLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace zmsession {
namespace {
struct SinkSlot {
    std::atomic<LogSink> sink{nullptr};
    std::atomic<void*> user{nullptr};
};
SinkSlot& Slot() {
    static SinkSlot slot;
    return slot;
}
}  // namespace

void SetLogSink(LogSink sink, void* user) {
    Slot().user.store(user);
    Slot().sink.store(sink);
}

void Log(LogChannel channel, int level, const char* format, ...) {
    LogSink sink = Slot().sink.load();
    if (!sink) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    sink(channel, level, text, Slot().user.load());
}

}  // namespace zmsession
