// The module log of the meeting-management web client: a logger of the framework's log centre
// that the application binds with BindModuleLog. Lines also go to stderr when ZM_MEETINGMGR_LOG
// is set in the environment. Callers never pass secrets (the OAuth secret, passwords, tokens).
#pragma once

#include <cstdint>

#include "framecore/framework/log/ZbLog.h"

namespace meetingmanager {
extern ZbMeeting::ILogMgr* g_mm_log_mgr;
extern int64_t g_mm_logger_id;
// Binds the module's lines to a logger (bind before the first Init).
void BindModuleLog(ZbMeeting::ILogMgr* mgr, int64_t loggerId);
void MeetingMgrLogStderr(const char* file, int line, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
}  // namespace meetingmanager

#define MM_LOG(...)                                                                                          \
    do {                                                                                                     \
        ZBLOG(::meetingmanager::g_mm_log_mgr, ::meetingmanager::g_mm_logger_id, ::ZbMeeting::ZBLOG_TRACE, __VA_ARGS__); \
        ::meetingmanager::MeetingMgrLogStderr(__FILE__, __LINE__, __VA_ARGS__);                              \
    } while (0)
