// The codec log: every plug-in writes through CodecLogPrint, which hands finished lines to the
// function the loader set (the video log).
#pragma once

#include <atomic>

// (source file, line, level, finished text).
typedef void (*PFN_CodecLog)(const char* file, int line, int level, const char* text);

// The codec log function; lines are dropped while it is null. Read on any codec thread.
extern std::atomic<PFN_CodecLog> g_funcCodecLog;

// Sets the codec log function (null stops the log); returns 0.
extern "C" int ZMVCodecSetLogFuncEx_VCodecWraper(PFN_CodecLog func);

// Formats one line (at most 1023 characters; longer text is cut) and hands it to the codec log
// function with the file, line 23 and level 0. Nothing happens without a log function.
void CodecLogPrint(const char* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
