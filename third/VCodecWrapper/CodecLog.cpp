#include "third/VCodecWrapper/CodecLog.h"

#include <cstdarg>
#include <cstdio>

std::atomic<PFN_CodecLog> g_funcCodecLog{nullptr};

int ZMVCodecSetLogFuncEx_VCodecWraper(PFN_CodecLog func) {
    g_funcCodecLog.store(func, std::memory_order_release);
    return 0;
}

void CodecLogPrint(const char* file, const char* format, ...) {
    // Every line carries line 23 and level 0: the receiving log files them under one place.
    constexpr int kLine = 23;
    constexpr int kLevel = 0;
    const PFN_CodecLog log = g_funcCodecLog.load(std::memory_order_acquire);
    if (log == nullptr) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) return;
    log(file, kLine, kLevel, text);
}
