// Log output of the session layer. The session layer writes through its logger "ZMNet";
// the security objects write through the framework's own logger. Until those loggers are
// attached, lines go to a replaceable sink (none by default), so the texts and levels are
// fixed here and the owner decides where they end up.
#pragma once

#include <cstdint>

namespace zmsession {

enum class LogChannel : uint8_t {
    Session,    // the session layer's logger "ZMNet"
    Framework,  // the framework's own logger "FrameCore"
};

// Receives one formatted line. Called on whatever thread logs; must be thread-safe.
using LogSink = void (*)(LogChannel channel, int level, const char* text, void* user);

// Installs the sink (null removes it). Not meant to race with logging threads: set it at
// start-up or in a test fixture.
void SetLogSink(LogSink sink, void* user);

// printf-style line; formatted into at most 1024 bytes.
void Log(LogChannel channel, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

}  // namespace zmsession
