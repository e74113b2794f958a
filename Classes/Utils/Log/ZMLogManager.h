// The screen layer's log set-up: the app-wide log level, the sinks of the shared Logger
// (platform/logging) and the folders the log files live in.
//
//   documents + "/log"                    the base of the screen layer's log folders
//   documents + "/log/" + kFileLogFolder  the file sink's rolling files (at most 7, owner-only)
//   documents + "/log/NSLog"              made for type 0 only (nothing asks for it)
//   documents + "/log/yyyy-MM-dd"         day folders of the cores' logs and of redirectToDocu
//
// Log calls go through the macros of ZMLog.h, which test their flag against level() before
// anything is formatted.
//
// Locks: one mutex, held by setLevel while it stores the level and queues the new sinks, so
// that two calls at once leave the level and the sinks of the same call; the Logger's own lock
// is taken inside it (never the other way round). Nothing here calls out while holding it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/logging/Logger.h"

class ZMLogManager {
public:
    // The file sink's folder under the base log folder; the report step copies it.
    static constexpr const char* kFileLogFolder = "Logs";
    static constexpr uint32_t kMaximumNumberOfLogFiles = 7;
    static constexpr uint32_t kStartLevel = zmplatform::kLogFlagError | zmplatform::kLogFlagWarning | zmplatform::kLogFlagInfo;

    // The app-wide log level: a mask of zmplatform::LogFlag, kStartLevel until setLevel.
    static uint32_t level() { return s_level.load(std::memory_order_relaxed); }

    // Stores level and replaces every sink of the shared Logger by the file sink (when its
    // folder can be made) and the system-log sink, both at level. From any thread; lines
    // logged meanwhile are written once each, by the old sinks or by the new ones.
    static void setLevel(uint32_t level);
    // Adds the rolling-file sink on createLogDir("/log", 1); nothing when that is null.
    static void addFileLoggerWithLevel(uint32_t level);
    // Adds the shared system-log sink, with a new ZMLogFormatter.
    static void addASLLoggerWithLevel(uint32_t level);
    // Adds the shared console sink, with a new ZMLogFormatter (setLevel does not add it).
    static void addTTYLoggerWithLevel(uint32_t level);

    // The folder documents + name (null or "" meaning "/log") with "/" + kFileLogFolder below it
    // for type 1 or "/NSLog" for type 0, made when missing: that folder, or the base when only
    // the base could be made; "" (null) when the base cannot be made, the documents folder is
    // unknown, name has a ".." component, or type is neither 0 nor 1.
    static std::string createLogDir(const char* name, uint32_t logType);

    // What the macros call once the flag passed level(): formats and queues one line.
    static void log(uint32_t flag, const char* file, const char* function, uint32_t line, const char* format, ...)
        __attribute__((format(printf, 5, 6)));

private:
    static inline std::atomic<uint32_t> s_level{kStartLevel};
};

// The application delegate's redirection of the standard error stream: from now on it is
// appended to documents + "/log/<yyyy-MM-dd>/LocalLog-<yyyy-MM-dd-HH-mm-ss>.log" (local time;
// the file made owner-only). The day folder is not made here: when it is missing, or the file
// cannot be opened, standard error stays as it is.
void redirectToDocu();
