#include "extension/ExtensionLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace zmext {
namespace {
std::atomic<ExtensionLogSink> g_sink{nullptr};
}

void setExtensionLogSink(ExtensionLogSink sink) { g_sink = sink; }

void extensionLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? size_t(n) : 0, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    if (ExtensionLogSink sink = g_sink.load())
        sink(text.c_str());
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace zmext
