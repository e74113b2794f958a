// How the session layer writes its log lines (its logger is "ZMNet"). Every line goes
// through ZMNET_LOG so that the binding to the process's log manager lives in one place;
// until it is bound, lines go to a replaceable sink (none by default).
#pragma once

namespace zmsession {

// Common level of the layer's messages.
constexpr int kSessionLogLevel = 2;

// Receives one formatted line. Called on whatever thread logs; must be thread-safe.
using LogSink = void (*)(int level, const char* text, void* user);

// Installs the sink (null removes it). Set it at start-up or in a test fixture, not while
// other threads log.
void SetLogSink(LogSink sink, void* user);

// printf-style line; formatted into at most 1024 bytes.
void Log(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace zmsession

#define ZMNET_LOG(...) ::zmsession::Log(::zmsession::kSessionLogLevel, __VA_ARGS__)
