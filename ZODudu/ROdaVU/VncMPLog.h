// The screen-share module's log: one logger of the framework's log centre, "vncmp". The module
// entry binds g_vnc_log_mgr and g_vnc_logger_id at its first component creation; until then
// lines are dropped. Every line is written at level 2 (trace) with its source path from
// "ZODudu/" on and its line number, and only while the logger's level is 2 or lower.
//
// Any thread may log; the binding is read atomically.
#pragma once

#include <atomic>
#include <cstdint>

#include "framecore/framework/log/ZbLog.h"

namespace vncmp {

extern std::atomic<ZbMeeting::ILogMgr*> g_vnc_log_mgr;
extern std::atomic<int64_t> g_vnc_logger_id;

// Writes one printf-style line from `file` and `line`.
void VncMP_LogPrint(const char* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The part of a source path from "ZODudu/" on (the whole path when it has none).
constexpr const char* VncMP_SourcePath(const char* path) {
    constexpr char kRoot[] = "ZODudu/";
    for (const char* p = path; *p != '\0'; ++p) {
        int i = 0;
        while (kRoot[i] != '\0' && p[i] == kRoot[i]) ++i;
        if (kRoot[i] == '\0') return p;
    }
    return path;
}

}  // namespace vncmp

#define VNCMP_LOG(...) ::vncmp::VncMP_LogPrint(::vncmp::VncMP_SourcePath(__FILE__), __LINE__, __VA_ARGS__)
