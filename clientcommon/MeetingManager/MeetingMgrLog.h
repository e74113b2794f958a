// The module log of the meeting-management web client. Until the log centre is wired in, lines
// go to stderr when ZM_MEETINGMGR_LOG is set in the environment and nowhere otherwise. Callers
// never pass secrets (the OAuth secret, passwords, tokens) to it.
#pragma once

namespace meetingmanager {
void MeetingMgrLog(const char* file, int line, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
}

#define MM_LOG(...) ::meetingmanager::MeetingMgrLog(__FILE__, __LINE__, __VA_ARGS__)
