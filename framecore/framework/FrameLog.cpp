#include "framecore/framework/FrameLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace FRAMEWORKSDK {

namespace {
std::atomic<PFN_FrameLogSink> g_sink{nullptr};
}

PFN_FrameLogSink SetFrameLogSink(PFN_FrameLogSink sink) { return g_sink.exchange(sink); }

void FrameLogWrite(int level, const char* file, int line, const char* fmt, ...) {
    PFN_FrameLogSink sink = g_sink.load(std::memory_order_acquire);
    if (!sink) return;
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof(text), fmt, ap);
    va_end(ap);
    sink(level, file, line, text);
}

}  // namespace FRAMEWORKSDK
