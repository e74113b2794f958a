// The application's console: the debug prints of the screens and the log lines of the platform
// layer go to the standard error stream and, once enabled, to the system log as well.
//
// Thread-safe: each line is written with one call, so lines of two threads never interleave.
#pragma once

#include <string_view>

namespace zmplatform {

// Writes one line (a line feed is added when it has none).
void ConsoleWrite(std::string_view line);

// Also sends every line to the system log under ident (LOG_USER, LOG_NOTICE), or stops it.
// ident must stay valid while the system log is in use (a literal, as a rule).
void ConsoleUseSyslog(bool on, const char* ident = "zmeeting");

// Sends every line to sink (without its final line feed) instead of the standard error stream
// and the system log; nullptr restores them. For tests that read what was written.
using ConsoleSink = void (*)(const char* line);
void ConsoleSetSink(ConsoleSink sink);

}  // namespace zmplatform
