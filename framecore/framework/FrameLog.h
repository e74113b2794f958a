// The framework's own log lines ("FrameCore", level 2 by default) go through this one hook,
// so that they can be pointed at the log manager once it exists. Without a sink nothing is
// written.
#pragma once

namespace FRAMEWORKSDK {

// Receives one formatted line with its level and source position.
typedef void (*PFN_FrameLogSink)(int level, const char* file, int line, const char* text);

// Installs (or, with null, removes) the sink; returns the previous one.
PFN_FrameLogSink SetFrameLogSink(PFN_FrameLogSink sink);

void FrameLogWrite(int level, const char* file, int line, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));

}  // namespace FRAMEWORKSDK

#define FRAME_LOG(level, ...) ::FRAMEWORKSDK::FrameLogWrite((level), __FILE__, __LINE__, __VA_ARGS__)
